/*
 * Lays out the build progress dialog by hand and refreshes it from the build's state. A 200 ms
 * timer queues the hidden REFRESH button's command, whose handler collects the numbers and sets
 * each text only when it changed. Every resize places the controls from the client size, with
 * vertical measures scaled by the font height. When the build is done, one last refresh shows the
 * summary and stops the timer, and with closeWhenDone the dialog then ends itself. Ending by the
 * button or the window's close stops the timer, then ends the modal loop or hides the dialog.
 */
#include "mainwindow/build_progress_dialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <ctime>
#include <utility>

#include "foundation/build_progress_texts.h"
#include "foundation/foundation_state.h"
#include "foundation/status_texts.h"
#include "indexer/indexer_state.h"
#include "mainwindow/build_progress_numbers.h"
#include "mainwindow/control_ids.h"
#include "mainwindow/dialog_fit.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr int kRefreshPeriodMs = 200;
// The layout in pixels of a 15-pixel text line; taller fonts scale the
// vertical measures. The lines start 120 pixels from the left and keep the
// labels' margin on the right, where 閉じる ends too.
constexpr int kLineLeft = 120;
constexpr int kLabelLeft = 10;
// Lines are the client width less this, so 10 pixels stay free right of them. For example, a
// 600-pixel client gives 470-pixel lines.
constexpr int kLineMargin = kLineLeft + kLabelLeft;
constexpr int kHeadlineTop = 10;
constexpr int kFolderTop = 34;
constexpr int kProgressTop = 52;
constexpr int kLineHeight = 15;
constexpr int kStepTimesTop = 73;
constexpr int kStepTimesHeight = 88;
constexpr int kDetailTop = 164;
// The detail box is the client height less this scaled margin, never below kMinimumDetailHeight.
constexpr int kDetailHeightMargin = 249;
constexpr int kMinimumDetailHeight = 40;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 21;
constexpr int kButtonBottom = 51;

constexpr char16_t kReading[] = u"読み取り中．．．";

// Set by SetBuildProgressDialogHook and read only by RunBuildProgressDialog.
std::function<void(CLumenvale4Setting&)> g_DialogHook;

// The build's texts break lines with CR LF (the summary) or CR alone (the
// path tree); the window breaks them with LF.
std::u16string WithLineFeeds(std::u16string_view text) {
  std::u16string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR followed by LF is dropped and the LF is kept on the next pass, while a lone CR, even at
    // the end, becomes LF. For example, "a\r\nb\rc" gives "a\nb\nc".
    if (text[i] != u'\r') {
      lines.push_back(text[i]);
    } else if (i + 1 >= text.size() || text[i + 1] != u'\n') {
      lines.push_back(u'\n');
    }
  }
  return lines;
}

}  // namespace

CLumenvale4Setting::CLumenvale4Setting(wxWindow* parent, CFoundationState& workers, CIndexerState& state,
                                       bool closeWhenDone)
    : wxDialog(parent, wxID_ANY, lv::ToWx(u"インデックスファイル更新"), wxDefaultPosition, wxSize(680, 640),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_Workers(workers),
      m_State(state),
      m_CloseWhenDone(closeWhenDone),
      m_RefreshTimer(this) {
  CreateControls();
  Bind(wxEVT_TIMER, &CLumenvale4Setting::OnTimer, this, m_RefreshTimer.GetId());
  Bind(wxEVT_BUTTON, &CLumenvale4Setting::OnRefreshCommand, this, IDC_BUILD_PROGRESS_REFRESH);
  Bind(wxEVT_BUTTON, &CLumenvale4Setting::OnCloseButton, this, wxID_OK);
  Bind(wxEVT_CLOSE_WINDOW, &CLumenvale4Setting::OnCloseWindow, this);
  Bind(wxEVT_SIZE, &CLumenvale4Setting::OnSize, this);
  // The timer starts last, after every handler is bound, so its first tick finds the bindings in
  // place.
  m_RefreshTimer.Start(kRefreshPeriodMs);
}

CLumenvale4Setting::~CLumenvale4Setting() { m_RefreshTimer.Stop(); }

bool CLumenvale4Setting::Destroy() {
  m_RefreshTimer.Stop();
  return wxDialog::Destroy();
}

void CLumenvale4Setting::CreateControls() {
  const wxFont fixed(wxFontInfo().Family(wxFONTFAMILY_TELETYPE));
  m_Headline =
      new wxStaticText(this, IDC_PROGRESS_HEADLINE, lv::ToWx(u"インデックスファイル更新中です。しばらくお待ち下さい。"),
                       wxPoint(kLabelLeft, kHeadlineTop));
  m_FolderLabel = new wxStaticText(this, wxID_ANY, lv::ToWx(u"検索パス  ："), wxPoint(kLabelLeft, kFolderTop));
  m_FolderLine = new wxStaticText(this, IDC_PROGRESS_FOLDER, lv::ToWx(kReading), wxPoint(kLineLeft, kFolderTop),
                                  wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  m_ProgressLabel = new wxStaticText(this, wxID_ANY, lv::ToWx(u"進捗　　　："), wxPoint(kLabelLeft, kProgressTop));
  m_ProgressLine = new wxStaticText(this, IDC_PROGRESS_LINE, lv::ToWx(kReading), wxPoint(kLineLeft, kProgressTop),
                                    wxDefaultSize, wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
  m_StepTimesLabel = new wxStaticText(this, wxID_ANY, lv::ToWx(u"処理時間　："), wxPoint(kLabelLeft, kStepTimesTop));
  m_StepTimes =
      new wxStaticText(this, IDC_PROGRESS_STEP_TIMES,
                       lv::ToWx(std::u16string(kReading) + u"\n" + kReading + u"\n" + kReading + u"\n" + kReading),
                       wxPoint(kLineLeft, kStepTimesTop), wxDefaultSize, wxST_NO_AUTORESIZE);
  m_StepTimes->SetFont(fixed);
  m_DetailLabel =
      new wxStaticText(this, IDC_PROGRESS_DETAIL_LABEL, lv::ToWx(u"詳細　　　："), wxPoint(kLabelLeft, kDetailTop));
  m_Detail = new wxTextCtrl(this, IDC_PROGRESS_DETAIL, wxEmptyString, wxPoint(kLineLeft, kDetailTop), wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  m_Detail->SetFont(fixed);
  auto* refresh = new wxButton(this, IDC_BUILD_PROGRESS_REFRESH, wxT("REFRESH"));
  refresh->Hide();
  m_CloseButton = new wxButton(this, wxID_OK, lv::ToWx(u"閉じる"));
  SetAffirmativeId(wxID_OK);
  SetEscapeId(wxID_OK);
  wxSizeEvent initial(GetSize());
  // Places the controls for the starting size by calling the resize handler directly.
  OnSize(initial);
}

void CLumenvale4Setting::OnSize(wxSizeEvent& event) {
  // Skip lets the base class see the size event too.
  event.Skip();
  // Does nothing until the detail box exists, since every control is moved below.
  if (!m_Detail) return;
  // The scale is the character height plus 3 over 15, never below 1. For example, a 20-pixel
  // character height gives 23/15 ≈ 1.53, which moves kDetailTop from 164 to 251.
  const double scale = std::max(1.0, (GetCharHeight() + 3) / static_cast<double>(kLineHeight));
  const auto y = [scale](int pixels) { return static_cast<int>(pixels * scale); };
  const wxSize client = GetClientSize();
  const int width = std::max(client.GetWidth() - kLineMargin, 10);
  m_Headline->Move(kLabelLeft, y(kHeadlineTop));
  m_FolderLabel->Move(kLabelLeft, y(kFolderTop));
  m_ProgressLabel->Move(kLabelLeft, y(kProgressTop));
  m_StepTimesLabel->Move(kLabelLeft, y(kStepTimesTop));
  m_DetailLabel->Move(kLabelLeft, y(kDetailTop));
  m_FolderLine->SetSize(kLineLeft, y(kFolderTop), width, y(kLineHeight));
  m_ProgressLine->SetSize(kLineLeft, y(kProgressTop), width, y(kLineHeight));
  m_StepTimes->SetSize(kLineLeft, y(kStepTimesTop), width, y(kStepTimesHeight));
  m_Detail->SetSize(kLineLeft, y(kDetailTop), width,
                    std::max(client.GetHeight() - y(kDetailHeightMargin), kMinimumDetailHeight));
  const wxSize button = m_CloseButton->GetBestSize();
  const int buttonWidth = std::max(kButtonWidth, button.GetWidth());
  // The button's right edge meets the lines' right edge, with its top a scaled 51 pixels above the
  // client's bottom, and it is never smaller than its best size.
  m_CloseButton->SetSize(kLineLeft + width - buttonWidth, client.GetHeight() - y(kButtonBottom), buttonWidth,
                         std::max(y(kButtonHeight), button.GetHeight()));
}

void CLumenvale4Setting::ShowText(wxWindow* control, const std::u16string& text) {
  const auto shown = m_ShownTexts.find(control);
  if (shown != m_ShownTexts.end() && shown->second == text) return;
  // The cache is keyed by control, so the first text given to each control is always set.
  m_ShownTexts[control] = text;
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) {
    // ChangeValue, unlike SetValue, sends no text-change event. Static texts take SetLabel
    // instead.
    edit->ChangeValue(lv::ToWx(text));
  } else {
    control->SetLabel(lv::ToWx(text));
  }
  // A line shortened for the dialog's width shows itself whole here.
  if (control == m_FolderLine || control == m_ProgressLine) control->SetToolTip(lv::ToWx(text));
}

void CLumenvale4Setting::OnTimer(wxTimerEvent&) {
  // The refresh runs later from the event queue, through the same command that the hidden REFRESH
  // button carries.
  wxQueueEvent(this, new wxCommandEvent(wxEVT_BUTTON, IDC_BUILD_PROGRESS_REFRESH));
}

void CLumenvale4Setting::OnRefreshCommand(wxCommandEvent&) { OnRefresh(); }

void CLumenvale4Setting::OnRefresh() {
  // Once ending has begun, refresh commands still waiting in the queue do nothing.
  if (m_Ending) return;
  // The same time serves both the collected numbers and the step times, so they agree.
  const int64_t now = static_cast<int64_t>(time(nullptr));
  const CBuildProgressNumbers numbers = CollectBuildProgress(m_Workers, m_State, now);
  // The folder the build covers: what its scan records in the file list,
  // read without racing the scan that writes it.
  ShowText(m_FolderLine, m_State.m_IndexFolder);
  const bool done = numbers.m_Activity == ACT_BUILD_DONE;
  // The finished build is shown once more, then the numbers stay.
  if (done) m_RefreshTimer.Stop();
  ShowText(m_ProgressLine, FormatBuildProgressLine(numbers));
  if (done) {
    ShowText(m_Headline, std::u16string(kBuildDoneHeadline));
    ShowText(m_DetailLabel, std::u16string(kBuildDoneDetailLabel));
    ShowText(m_Detail, WithLineFeeds(CollectBuildSummary(m_State)));
  } else {
    ShowText(m_Detail, WithLineFeeds(FormatBuildDetail(numbers)));
  }
  ShowText(m_StepTimes, FormatBuildStepTimes(numbers.m_StartTime, now));
  if (done && m_CloseWhenDone) {
    // m_Ending is set at once so that queued refreshes stop, and the dialog ends only after this
    // handler returns.
    m_Ending = true;
    CallAfter([this] { EndDialog(wxID_OK); });
  }
}

void CLumenvale4Setting::OnCloseButton(wxCommandEvent&) { EndDialog(wxID_OK); }

// Closing the window only ends or hides the dialog, with wxID_CANCEL instead of OK.
void CLumenvale4Setting::OnCloseWindow(wxCloseEvent&) { EndDialog(wxID_CANCEL); }

void CLumenvale4Setting::EndDialog(int result) {
  m_Ending = true;
  m_RefreshTimer.Stop();
  // A modal dialog ends its loop with `result`; a modeless one is only hidden.
  if (IsModal()) {
    EndModal(result);
  } else {
    Hide();
  }
}

int RunBuildProgressDialog(CLumenvale4Setting& dialog) {
  FitDialogToScreen(dialog);
  if (g_DialogHook) {
    // The hook is copied into the queued call, so changing g_DialogHook afterwards does not affect
    // this dialog. It runs once the modal loop dispatches events.
    auto hook = g_DialogHook;
    dialog.CallAfter([hook, &dialog] { hook(dialog); });
  }
  return dialog.ShowModal();
}

void SetBuildProgressDialogHook(std::function<void(CLumenvale4Setting& dialog)> hook) {
  g_DialogHook = std::move(hook);
}
