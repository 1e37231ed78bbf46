/*
 * Connects the platform services to wx. InstallWxServices makes the calling thread the UI thread;
 * its wake-up has wxTheApp run DrainUiCalls through CallAfter. It also installs a message box
 * backend that shows each dialog on the UI thread, over the window last given to
 * SetMessageBoxParent.
 */
#include "platform/ui/wx_services.h"

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/stockitem.h>

#include <atomic>
#include <memory>

#include "platform/message_box.h"
#include "platform/ui/wx_text.h"
#include "platform/ui_thread.h"

namespace lv {

namespace {

std::atomic<wxWindow*> g_MessageBoxParent{nullptr};

class CWxWakeup : public IUiWakeup {
 public:
  void Wake() override {
    // Before the wx application exists, a wake-up is dropped and the queued calls wait for the
    // next drain.
    if (wxTheApp) wxTheApp->CallAfter([] { DrainUiCalls(); });
  }
};

class CWxMessageBox : public IMessageBoxBackend {
 public:
  int Show(std::u16string_view text, std::u16string_view caption, unsigned style) override {
    int answer = IDOK;
    const std::u16string textCopy(text);
    const std::u16string captionCopy(caption);
    // Waits until the dialog is answered; on the UI thread itself the dialog runs at once.
    RunOnUiThread([&] { answer = ShowHere(textCopy, captionCopy, style); }, true);
    return answer;
  }

 private:
  static int ShowHere(const std::u16string& text, const std::u16string& caption, unsigned style) {
    long wxStyle = 0;
    // Only yes/no is told apart from the other button sets; every other set shows a single OK
    // button.
    const bool yesNo = (style & 0xF) == MB_YESNO;
    wxStyle |= yesNo ? wxYES_NO : wxOK;
    if (yesNo && (style & MB_DEFBUTTON2)) wxStyle |= wxNO_DEFAULT;
    if ((style & 0xF0) == MB_ICONERROR)
      wxStyle |= wxICON_ERROR;
    else if ((style & 0xF0) == MB_ICONWARNING)
      wxStyle |= wxICON_WARNING;
    else if ((style & 0xF0) == MB_ICONINFORMATION)
      wxStyle |= wxICON_INFORMATION;
    wxMessageDialog dialog(g_MessageBoxParent.load(), ToWx(text), ToWx(caption), wxStyle);
    // The toolkit's own labels would follow the desktop's language; these
    // come from its catalog, in the program's language.
    if (yesNo) {
      dialog.SetYesNoLabels(wxGetStockLabel(wxID_YES), wxGetStockLabel(wxID_NO));
    } else {
      dialog.SetOKLabel(wxGetStockLabel(wxID_OK));
    }
    const int result = dialog.ShowModal();
    if (result == wxID_YES) return IDYES;
    if (result == wxID_NO) return IDNO;
    // Closing a yes/no dialog without an answer counts as no; closing an OK box gives IDCANCEL.
    if (result == wxID_CANCEL) return yesNo ? IDNO : IDCANCEL;
    return IDOK;
  }
};

}  // namespace

void InstallWxServices() {
  // Static, because the UI thread queue keeps this pointer for the rest of the program.
  static CWxWakeup wakeup;
  SetUiThread(&wakeup);
  SetMessageBoxBackend(std::make_shared<CWxMessageBox>());
}

void SetMessageBoxParent(wxWindow* parent) { g_MessageBoxParent.store(parent); }

}  // namespace lv
