// Driving the wizard pages and the option dialogs in UI tests: clicks, spin
// arrows, Esc and the close box as the user gives them, and hooks that answer
// each wizard page and each modal dialog from a script.
#pragma once

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>

#include <deque>
#include <functional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "mainwindow/index_wizard.h"
#include "mainwindow/modal_dialog_hook.h"

namespace lv::test {

// A click on control `id` of `page`: the event the control sends; a
// disabled control takes no click.
inline void ClickControl(wxWindow& page, int id) {
  wxWindow* control = page.FindWindow(id);
  ASSERT_NE(control, nullptr) << "no control " << id;
  ASSERT_TRUE(control->IsEnabled()) << "control " << id << " is disabled";
  if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, id);
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->ProcessWindowEvent(event);
    return;
  }
  if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
    check->SetValue(!check->GetValue());
    wxCommandEvent event(wxEVT_CHECKBOX, id);
    event.SetEventObject(check);
    event.SetInt(check->GetValue() ? 1 : 0);
    check->ProcessWindowEvent(event);
    return;
  }
  wxCommandEvent event(wxEVT_BUTTON, id);
  event.SetEventObject(control);
  control->ProcessWindowEvent(event);
}

// Control `id` of `dialog` as a T; null (and a test failure) when it has none.
template <typename T>
T* Control(wxWindow& dialog, int id) {
  auto* control = dynamic_cast<T*>(dialog.FindWindow(id));
  EXPECT_NE(control, nullptr) << "no control " << id;
  return control;
}

// A click on the up or the down arrow of spin button `id`.
inline void ClickSpin(wxWindow& dialog, int id, bool up) {
  auto* spin = Control<wxSpinButton>(dialog, id);
  wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, id);
  event.SetEventObject(spin);
  spin->ProcessWindowEvent(event);
}

inline void PressEscape(wxWindow& page) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = WXK_ESCAPE;
  key.SetEventObject(&page);
  page.ProcessWindowEvent(key);
}

// Result a page ends with when a step left it open.
inline constexpr int kPageStillOpen = 999;

// Answers the wizard's pages in order: each step gets the page and the
// operation it stands for. A page left open by its step is ended with
// kPageStillOpen, so a wrong expectation fails instead of hanging.
class CPageScript {
 public:
  using CStep = std::function<void(CWizardPage& page, int32_t operation)>;

  explicit CPageScript(std::vector<CStep> steps) : m_Steps(steps.begin(), steps.end()) {
    SetWizardPageHook([this](CWizardPage& page, int32_t operation) {
      m_Shown.push_back(operation);
      if (m_Steps.empty()) {
        ADD_FAILURE() << "no step left for page " << operation;
        page.EndPage(kPageStillOpen);
        return;
      }
      CStep step = std::move(m_Steps.front());
      m_Steps.pop_front();
      step(page, operation);
      if (page.IsShown()) page.EndPage(kPageStillOpen);
    });
  }
  ~CPageScript() { SetWizardPageHook({}); }
  CPageScript(const CPageScript&) = delete;
  CPageScript& operator=(const CPageScript&) = delete;

  // Operations of the pages shown so far.
  const std::vector<int32_t>& Shown() const { return m_Shown; }
  bool Done() const { return m_Steps.empty(); }

  static CStep Click(int id) {
    return [id](CWizardPage& page, int32_t) { ClickControl(page, id); };
  }
  static CStep Escape() {
    return [](CWizardPage& page, int32_t) { PressEscape(page); };
  }

 private:
  std::deque<CStep> m_Steps;
  std::vector<int32_t> m_Shown;
};

// Runs `steps` on every modal dialog once it is shown; a dialog the steps
// leave open is cancelled, so a wrong expectation fails instead of hanging.
class CDialogScript {
 public:
  explicit CDialogScript(std::function<void(wxDialog&)> steps) {
    SetModalDialogHook([this, steps](wxDialog& dialog) {
      m_Shown.push_back(&typeid(dialog));
      steps(dialog);
      if (dialog.IsModal()) {
        ADD_FAILURE() << "the steps left " << typeid(dialog).name() << " open";
        dialog.EndModal(wxID_CANCEL);
      }
    });
  }
  ~CDialogScript() { SetModalDialogHook({}); }
  CDialogScript(const CDialogScript&) = delete;
  CDialogScript& operator=(const CDialogScript&) = delete;

  // The types of the dialogs shown so far.
  std::vector<const std::type_info*> m_Shown;
};

}  // namespace lv::test
