#include "mainwindow/dialog_fit.h"

#include <wx/dialog.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <vector>

#include "platform/ui/screen_area.h"

namespace {

// Besides the title, a title bar holds up to three buttons and a margin,
// each about two lines of text wide.
constexpr int kTitleBarExtraLines = 8;
// A scrolled body moves by this many pixels a step.
constexpr int kScrollStep = 10;
constexpr char kBodyName[] = "dialog_body";

}  // namespace

int TitleBarWidth(const wxTopLevelWindow& window) {
  const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Bold();
  int width = 0;
  int height = 0;
  window.GetTextExtent(window.GetTitle(), &width, &height, nullptr, nullptr, &font);
  return window.GetTitle().empty() ? 0 : width + kTitleBarExtraLines * height;
}

bool HasScrollingBody(const wxDialog& dialog) { return dialog.FindWindow(kBodyName) != nullptr; }

wxScrolledWindow* ScrollingBodyOf(wxDialog& dialog) {
  if (auto* body = dynamic_cast<wxScrolledWindow*>(dialog.FindWindow(kBodyName))) return body;
  std::vector<wxWindow*> children;
  for (wxWindow* child : dialog.GetChildren())
    if (!child->IsTopLevel()) children.push_back(child);
  auto* body =
      new wxScrolledWindow(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL, kBodyName);
  body->SetScrollRate(kScrollStep, kScrollStep);
  for (wxWindow* child : children) child->Reparent(body);
  if (wxSizer* page = dialog.GetSizer()) {
    dialog.SetSizer(nullptr, false);
    body->SetSizer(page);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(body, 1, wxEXPAND);
    dialog.SetSizer(whole);
  }
  return body;
}

void FitDialogToScreen(wxDialog& dialog) {
  wxSize size = dialog.GetSize();
  const int titleWidth = TitleBarWidth(dialog);
  if (size.GetWidth() < titleWidth) {
    size.SetWidth(titleWidth);
    dialog.SetMinSize(wxSize(titleWidth, dialog.GetMinSize().GetHeight()));
  }
  const wxSize room = lv::ScreenWorkArea(&dialog).GetSize();
  if (size.GetWidth() <= room.GetWidth() && size.GetHeight() <= room.GetHeight()) {
    if (size != dialog.GetSize()) dialog.SetSize(size);
    return;
  }
  // A dialog laid out by a sizer scrolls in a body; one that places its
  // controls itself from its size keeps them within it.
  if (wxSizer* page = dialog.GetSizer()) {
    const wxSize content = page->GetMinSize();
    const wxSize frame = dialog.GetSize() - dialog.GetClientSize();
    wxScrolledWindow* body = ScrollingBodyOf(dialog);
    body->SetMinSize(wxSize(std::min(content.GetWidth(), room.GetWidth() - frame.GetWidth()),
                            std::min(content.GetHeight(), room.GetHeight() - frame.GetHeight())));
    dialog.SetMinSize(wxDefaultSize);
    dialog.GetSizer()->SetSizeHints(&dialog);
    size = dialog.GetSize();
    size.IncTo(wxSize(std::min(titleWidth, room.GetWidth()), 0));
  }
  size.DecTo(room);
  dialog.SetSize(size);
}
