// The main window's look and placement: its icon, the compact style of its
// controls, the fixed tool tips and the margins of the path line; the
// placement of every control (mainwindow/model/main_layout.h) from the
// client size, the fonts, the splitter settings (m_ItemPos1_x, m_ItemPos1_y,
// m_ItemPos2_y, m_ItemPos3_x, clamped and written back at every layout) and
// the modes, in a panel that scrolls on a screen smaller than the window's
// least size; the texts a narrow layout cuts, shown whole in their tool
// tips; the dragging of the splitter bars; where the window starts, and its
// normal rectangle, kept through every move and size for the close.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/renderer.h>
#include <wx/scrolbar.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>
// After the platform's static text, which the generic one would keep out.
#include <wx/generic/stattextg.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "mainwindow/arrow_spin.h"
#include "mainwindow/color_cedit.h"
#include "mainwindow/extension_grid.h"
#include "mainwindow/heat_map_panel.h"
#include "mainwindow/hit_strip_window.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/line_gutter.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"
#include "mainwindow/program_icon.h"
#include "mainwindow/progress_line_window.h"
#include "mainwindow/splitter_bar.h"
#include "platform/ui/compact_style.h"
#include "platform/ui/font_face.h"
#include "platform/ui/screen_area.h"
#include "platform/ui/wx_text.h"

static_assert(kControlFrameHeight == lv::kCompactFrameHeight, "the layout gives controls the compact style's frame");

namespace {

// The widths of the texts of 編集 and 関連 (and its Shift caption) never
// make them narrower than this.
constexpr int32_t kMinOpenButtonWidth = 48;
// A text box still holds a word this many characters long; the preview
// keeps this many lines.
constexpr int32_t kMinEditChars = 10;
constexpr int32_t kPaneMinLines = 3;
// The file list keeps this many lines, the grid its header and this many
// rows.
constexpr int32_t kFileListLeastLines = 2;
constexpr int32_t kGridLeastRows = 3;
// The variant options 0 to 7 stand in pairs, the others alone.
constexpr size_t kPairedVariantOptions = 8;
// Around the grid's and the line list's rows: their frames, and the list's
// padding of a row.
constexpr int32_t kGridFrame = 2;
constexpr int32_t kListFrame = 2;
constexpr int32_t kListRowPadding = 6;
// The hit counters show "current/count".
constexpr std::u16string_view kCounterSample = u"99999/99999";
// The marking's progress on 色 goes up to "99%".
constexpr std::u16string_view kColorSample = u"99%";

int32_t TextWidthIn(const wxWindow* window, std::u16string_view text) {
  return window->GetTextExtent(lv::ToWx(text)).GetWidth();
}

int32_t ButtonWidth(const wxWindow* button) {
  return TextWidthIn(button, lv::FromWx(button->GetLabel())) + lv::kCompactButtonFrameWidth;
}

// A choice as wide as `text` needs: the text and what the toolkit puts
// around the widest item (its arrow and paddings).
int32_t ChoiceWidthFor(const wxChoice* choice, const wxString& text) {
  int32_t widest = 0;
  for (unsigned i = 0; i < choice->GetCount(); ++i)
    widest = std::max(widest, TextWidthIn(choice, lv::FromWx(choice->GetString(i))));
  return choice->GetBestSize().GetWidth() - widest + TextWidthIn(choice, lv::FromWx(text));
}

// The toolkit's own least width counts too: a check box given less draws
// its label cut and complains on the terminal.
int32_t CheckBoxWidth(const wxWindow* box) {
  return std::max(TextWidthIn(box, lv::FromWx(box->GetLabel())) + lv::kCompactCheckFrameWidth,
                  box->GetBestSize().GetWidth());
}

// The fixed tool tips: how to use the inputs and what the results show.
constexpr std::u16string_view kSearchTip =
    u"一次検索に使用する文字列。大文字小文字は区別しない。単語を入力する。英語と日本語では動きが違う。\r\n例：\r\n"
    u"「apple」は「a」ではヒットしない。 \r\n「東京都庁」は「京都」でもヒットする。";
constexpr std::u16string_view kGridTip = u"分子はヒットしたファイル数。分母はヒットするかもしれないファイル数";
constexpr std::u16string_view kAndTip = u"二次検索に使用する条件";
constexpr std::u16string_view kFilterLabelTip =
    u"二次検索に使用する条件（クリック or SHIFTキー+クリックで条件変更可能）";
constexpr std::u16string_view kFolderFilterTip = u"二次検索に使用する条件（ディレクトリ名）";
constexpr std::u16string_view kFileNameFilterTip = u"二次検索に使用する条件（ファイル名）";
constexpr std::u16string_view kLineCountTip = u"行単位での検索結果\r\n　－Ctrl+Cでコピー可\r\n　－ドラック＆ドロップ可";
constexpr std::u16string_view kFileCountTip = u"ヒットしたファイル数";
// Tool tips show after the pointer rests a second, again a second after
// the last one, and for 20 seconds.
constexpr long kTipDelayMs = 1000;
constexpr long kTipReshowMs = 1000;
constexpr long kTipShowMs = 20000;
// The path line keeps its text off its frame.
constexpr int kPathMargin = 3;
// A caption shortened to its box ends in this.
const wxString kEllipsis = wxString::FromUTF8("\u2026");
// A caption's box keeps this many characters' width around its text.
constexpr int32_t kCaptionBoxMargin = 2;

// A tool tip's lines end in LF, as the toolkit shows them.
wxString TipText(std::u16string_view text) {
  std::u16string tip(text);
  for (size_t at = tip.find(u"\r\n"); at != std::u16string::npos; at = tip.find(u"\r\n", at)) tip.erase(at, 1);
  return lv::ToWx(tip);
}

// While `control` cannot show `text` whole, its tool tip shows it, followed
// by `tip`, the tool tip it has anyway; otherwise `tip` alone.
void TipWholeText(wxWindow* control, const wxString& text, bool cut, const wxString& tip = wxString()) {
  const wxString wanted = cut && !text.empty() ? (tip.empty() ? text : text + wxT("\n") + tip) : tip;
  if (control->GetToolTipText() == wanted) return;
  if (wanted.empty()) {
    control->UnsetToolTip();
  } else {
    control->SetToolTip(wanted);
  }
}

bool LabelCut(const wxWindow* label) {
  return TextWidthIn(label, lv::FromWx(label->GetLabel())) > label->GetSize().GetWidth();
}

// The longest start of `text` that fits `room` pixels in `window` with an
// ellipsis after it; `text` itself when it fits.
wxString ShortenedToFit(const wxWindow* window, const wxString& text, int32_t room) {
  if (TextWidthIn(window, lv::FromWx(text)) <= room) return text;
  size_t low = 0;
  size_t high = text.length();
  while (low < high) {
    const size_t middle = low + (high - low + 1) / 2;
    if (TextWidthIn(window, lv::FromWx(text.Left(middle) + kEllipsis)) <= room) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return text.Left(low) + kEllipsis;
}

CSettingsRect SettingsRectOf(const wxRect& rect) {
  return {rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1};
}

}  // namespace

void CLumenvale_searchDlg::InitWindowLook() {
  SetIcons(ProgramIcons());
  lv::UseCompactControls(this);
  wxToolTip::SetDelay(kTipDelayMs);
  wxToolTip::SetReshow(kTipReshowMs);
  wxToolTip::SetAutoPop(kTipShowMs);
  const std::pair<wxWindow*, std::u16string_view> tips[] = {
      {m_SearchCaption, kSearchTip},
      {m_ExtensionGrid, kGridTip},
      {m_ExtensionGrid->GetGridWindow(), kGridTip},
      {m_AndCaption, kAndTip},
      {m_FolderLabel, kFilterLabelTip},
      {m_FileNameLabel, kFilterLabelTip},
      {m_FolderFilter, kFolderFilterTip},
      {m_FileNameFilter, kFileNameFilterTip},
      {m_LineCountLabel, kLineCountTip},
      {m_FileCountLabel, kFileCountTip},
  };
  for (const auto& [window, text] : tips) window->SetToolTip(TipText(text));
  m_PathEdit->SetMargins(kPathMargin, kPathMargin);
  SetPaneFont();
}

void CLumenvale_searchDlg::BindLayoutEvents() {
  for (size_t bar = 0; bar < m_Splitters.size(); ++bar) {
    m_Splitters[bar]->SetDragHandler(
        [this, bar](int dx, int dy) { OnSplitterDragged(static_cast<ESplitterBar>(bar), dx, dy); });
  }
  Bind(wxEVT_MOVE, [this](wxMoveEvent& event) {
    event.Skip();
    ObserveWindowRect();
  });
}

CLayoutMetrics CLumenvale_searchDlg::MeasureLayout() const {
  CLayoutMetrics metrics;
  metrics.m_RowUnit = m_FontPixels != 0 ? m_FontPixels : lv::FontPixelHeight(m_SearchEdit->GetFont());
  metrics.m_LineHeight = m_SearchEdit->GetCharHeight();
  metrics.m_FilterLabelWidth = std::max(TextWidthIn(m_FolderLabel, lv::FromWx(m_FolderLabel->GetLabel())),
                                        TextWidthIn(m_FileNameLabel, lv::FromWx(m_FileNameLabel->GetLabel())));
  metrics.m_ModeButtonWidth = std::max(ButtonWidth(m_FolderModeButton), ButtonWidth(m_FileNameModeButton));
  metrics.m_VariantButtonWidth = ButtonWidth(m_VariantButton);
  metrics.m_StopButtonWidth = ButtonWidth(m_StopButton);
  metrics.m_DistributionButtonWidth = ButtonWidth(m_DistributionButton);
  metrics.m_OpenButtonWidth =
      std::max({kMinOpenButtonWidth, ButtonWidth(m_EditButton), ButtonWidth(m_RelatedButton),
                TextWidthIn(m_RelatedButton, kRelatedShiftCaption) + lv::kCompactButtonFrameWidth});
  metrics.m_ColorButtonWidth = TextWidthIn(m_ColorButton, kColorSample) + lv::kCompactButtonFrameWidth;
  metrics.m_SpinWidth = m_FileListSpin->GetBestSize().GetWidth();
  metrics.m_MinEditWidth = kMinEditChars * m_SearchEdit->GetCharWidth();
  metrics.m_AndScopeWidth = std::max(TextWidthIn(m_AndCaption, lv::FromWx(m_AndCaption->GetLabel())),
                                     ChoiceWidthFor(m_AndScope, m_AndScope->GetString(0)));
  metrics.m_FileListMinHeight = kFileListLeastLines * metrics.m_LineHeight + kControlFrameHeight;
  metrics.m_GridMinHeight =
      m_ExtensionGrid->GetColLabelSize() + kGridLeastRows * m_ExtensionGrid->GetDefaultRowSize() + kGridFrame;
  metrics.m_LineListMinHeight = wxRendererNative::Get().GetHeaderButtonHeight(m_LineList) +
                                m_LineList->GetCharHeight() + kListRowPadding + kListFrame;
  metrics.m_PaneMinHeight = kPaneMinLines * metrics.m_LineHeight;
  metrics.m_SideButtonWidth = std::max(ButtonWidth(m_BatchButton), ButtonWidth(m_SideCloseButton));
  metrics.m_SideCaptionWidth = m_SideGroup->GetLabel().empty() ? 0 : m_SideGroup->GetBestSize().GetWidth();
  for (size_t k = 0; k < m_VariantOptions.size(); ++k) {
    int32_t& widest = k < kPairedVariantOptions ? metrics.m_PairedOptionWidth : metrics.m_SingleOptionWidth;
    widest = std::max(widest, CheckBoxWidth(m_VariantOptions[k]));
  }
  // The axes' items change with the map.
  for (wxChoice* axis : {m_HeatAxisX, m_HeatAxisY}) {
    axis->InvalidateBestSize();
    metrics.m_HeatAxisWidth = std::max(metrics.m_HeatAxisWidth, axis->GetBestSize().GetWidth());
  }
  metrics.m_ScrollBarWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
  metrics.m_StripWidth = CHitStripWindow::kCellWidth * CHitStripModel::kColumnCount + 1;
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    const CHighlightRow& row = m_HighlightRows[k];
    auto& widths = metrics.m_RowPartWidths[k];
    widths[ROW_CAPTION] = TextWidthIn(row.m_Caption, lv::FromWx(row.m_Caption->GetLabel()));
    widths[ROW_COUNTER] = TextWidthIn(row.m_Counter, kCounterSample);
    widths[ROW_WHOLE_WORD] = CheckBoxWidth(row.m_WholeWord);
    widths[ROW_MATCH_CASE] = CheckBoxWidth(row.m_MatchCase);
    widths[ROW_REGEX] = CheckBoxWidth(row.m_Regex);
    widths[ROW_LINK] = CheckBoxWidth(row.m_Link);
  }
  return metrics;
}

// A control laid out without width or height is hidden: the toolkit gives
// no control an empty size, and would draw it on at its last one.
void CLumenvale_searchDlg::PlaceControl(wxWindow* window, const CMainLayout& layout, int32_t item) {
  if (!window) return;
  const CLayoutRect& r = layout.m_Rects[item];
  const bool shown = layout.m_Shown[item] && r.m_Width > 0 && r.m_Height > 0;
  if (shown) {
    const wxPoint at = m_Panel->CalcScrolledPosition(wxPoint(r.m_X, r.m_Y));
    window->SetSize(at.x, at.y, r.m_Width, r.m_Height);
  }
  window->Show(shown);
}

// The window is never made smaller than the size at which every control
// has its least size, nor asks for more than the screen it is on; on a
// smaller screen the panel scrolls. It grows itself only when that size
// grows past it.
wxSize CLumenvale_searchDlg::KeepLeastClientSize(const CLayoutMetrics& metrics, const CLayoutModes& modes) {
  const CLayoutSize least = MinimumMainClientSize(metrics, modes);
  wxSize size(least.m_Width, least.m_Height);
  const wxSize frame = GetSize() - GetClientSize();
  size.DecTo(lv::ScreenWorkArea(this).GetSize() - frame);
  if (size != GetMinClientSize()) SetMinClientSize(size);
  const CWindowSize leastSize{size.GetWidth(), size.GetHeight()};
  const CWindowSize previous = std::exchange(m_LeastClientSize, leastSize);
  const wxSize whole(least.m_Width, least.m_Height);
  if (IsMaximized()) return whole;
  const wxSize client = GetClientSize();
  if (const std::optional<CWindowSize> asked =
          ClientSizeForNewLeast({client.GetWidth(), client.GetHeight()}, previous, leastSize))
    SetClientSize(asked->m_Width, asked->m_Height);
  return whole;
}

void CLumenvale_searchDlg::LayoutControls() {
  if (!m_Panel) return;
  CProgramState& state = m_State;
  if (state.m_SidePanelMode == SIDE_PANEL_HEAT_MAP) m_HeatMapPanel->Refresh();
  for (size_t k = 0; k < m_VariantOptions.size(); ++k) m_VariantOptions[k]->SetValue(state.m_GroupSearchFlg[k] != 0);

  CLayoutModes modes;
  modes.m_SidePanelMode = state.m_SidePanelMode;
  modes.m_HighlightRows = state.m_DistributionVisible != 0;
  modes.m_AndCondition = m_AndScope->GetSelection() > AND_SCOPE_NONE;
  CSplitterValues splitters;
  splitters.m_ItemPos1_x = state.m_ItemPos1_x;
  splitters.m_ItemPos1_y = state.m_ItemPos1_y;
  splitters.m_ItemPos2_y = state.m_ItemPos2_y;
  splitters.m_ItemPos3_x = state.m_ItemPos3_x;
  const CLayoutMetrics metrics = MeasureLayout();
  const wxSize least = KeepLeastClientSize(metrics, modes);
  const wxSize client = GetClientSize();
  m_Panel->SetSize(client);
  wxSize laidOut = client;
  laidOut.IncTo(least);
  m_Panel->SetVirtualSize(laidOut);
  const CMainLayout layout = ComputeMainLayout(laidOut.GetWidth(), laidOut.GetHeight(), metrics, modes, splitters);
  state.m_ItemPos1_y = layout.m_Splitters.m_ItemPos1_y;
  state.m_ItemPos2_y = layout.m_Splitters.m_ItemPos2_y;
  state.m_ItemPos3_x = layout.m_Splitters.m_ItemPos3_x;

  const std::pair<wxWindow*, int32_t> placed[] = {
      {m_ProgressLine, LAYOUT_PROGRESS_LINE},
      {m_SearchCaption, LAYOUT_SEARCH_CAPTION},
      {m_SearchEdit, LAYOUT_SEARCH_EDIT},
      {m_HistoryCombo, LAYOUT_HISTORY_COMBO},
      {m_AndCaption, LAYOUT_AND_CAPTION},
      {m_AndScope, LAYOUT_AND_SCOPE},
      {m_AndStringCaption, LAYOUT_AND_STRING_CAPTION},
      {m_AndEdit, LAYOUT_AND_EDIT},
      {m_AndHistoryCombo, LAYOUT_AND_HISTORY_COMBO},
      {m_FolderLabel, LAYOUT_FOLDER_LABEL},
      {m_FolderModeButton, LAYOUT_FOLDER_MODE},
      {m_FolderFilter, LAYOUT_FOLDER_FILTER},
      {m_FileNameLabel, LAYOUT_FILE_NAME_LABEL},
      {m_FileNameModeButton, LAYOUT_FILE_NAME_MODE},
      {m_FileNameFilter, LAYOUT_FILE_NAME_FILTER},
      {m_VariantButton, LAYOUT_VARIANT_BUTTON},
      {m_StopButton, LAYOUT_STOP_BUTTON},
      {m_FileCountLabel, LAYOUT_FILE_COUNT},
      {m_FileListSpin, LAYOUT_FILE_LIST_SPIN},
      {m_LineCountLabel, LAYOUT_LINE_COUNT},
      {m_FileList, LAYOUT_FILE_LIST},
      {m_Splitters[SPLITTER_FILES], LAYOUT_SPLITTER_FILES},
      {m_ExtensionGrid, LAYOUT_EXTENSION_GRID},
      {m_Splitters[SPLITTER_LINES], LAYOUT_SPLITTER_LINES},
      {m_LineList, LAYOUT_LINE_LIST},
      {m_Splitters[SPLITTER_RESULTS], LAYOUT_SPLITTER_RESULTS},
      {m_SearchTabs, LAYOUT_SEARCH_TABS},
      {m_PathEdit, LAYOUT_PATH_EDIT},
      {m_FocusOffsetSpin, LAYOUT_FOCUS_SPIN},
      {m_DistributionButton, LAYOUT_DISTRIBUTION_BUTTON},
      {m_EditButton, LAYOUT_EDIT_BUTTON},
      {m_RelatedButton, LAYOUT_RELATED_BUTTON},
      {m_LineScroll, LAYOUT_LINE_SCROLL},
      {m_HitStrip, LAYOUT_HIT_STRIP},
      {m_LineGutter, LAYOUT_LINE_GUTTER},
      {m_ColorButton, LAYOUT_COLOR_BUTTON},
      {m_StatusLine, LAYOUT_STATUS_LINE},
      {m_StatusSide, LAYOUT_STATUS_SIDE},
      {m_Splitters[SPLITTER_SIDE], LAYOUT_SPLITTER_SIDE},
      {m_SideGroup, LAYOUT_SIDE_GROUP},
      {m_BatchButton, LAYOUT_BATCH_BUTTON},
      {m_SideCloseButton, LAYOUT_SIDE_CLOSE_BUTTON},
      {m_KeyTree, LAYOUT_KEY_TREE},
      {m_HeatAxisX, LAYOUT_HEAT_AXIS_X},
      {m_HeatAxisY, LAYOUT_HEAT_AXIS_Y},
      {m_HeatMapPanel, LAYOUT_HEAT_MAP},
  };
  for (const auto& [window, item] : placed) PlaceControl(window, layout, item);
  for (size_t k = 0; k < m_HighlightRows.size(); ++k) {
    const CHighlightRow& row = m_HighlightRows[k];
    const int32_t r = static_cast<int32_t>(k);
    PlaceControl(row.m_Caption, layout, HighlightRowItem(r, ROW_CAPTION));
    PlaceControl(row.m_Edit, layout, HighlightRowItem(r, ROW_EDIT));
    PlaceControl(row.m_Up, layout, HighlightRowItem(r, ROW_UP));
    PlaceControl(row.m_Down, layout, HighlightRowItem(r, ROW_DOWN));
    PlaceControl(row.m_Counter, layout, HighlightRowItem(r, ROW_COUNTER));
    PlaceControl(row.m_WholeWord, layout, HighlightRowItem(r, ROW_WHOLE_WORD));
    PlaceControl(row.m_MatchCase, layout, HighlightRowItem(r, ROW_MATCH_CASE));
    PlaceControl(row.m_Regex, layout, HighlightRowItem(r, ROW_REGEX));
    PlaceControl(row.m_Link, layout, HighlightRowItem(r, ROW_LINK));
  }
  for (size_t k = 0; k < m_VariantOptions.size(); ++k)
    PlaceControl(m_VariantOptions[k], layout, VariantOptionItem(static_cast<int32_t>(k)));
  // Every pane stands in the one place; only the current one shows.
  const CLayoutRect& pane = layout.m_Rects[LAYOUT_PANE];
  const wxPoint paneAt = m_Panel->CalcScrolledPosition(wxPoint(pane.m_X, pane.m_Y));
  for (size_t k = 0; k < m_ViewEdit.size(); ++k) {
    m_ViewEdit[k]->SetSize(paneAt.x, paneAt.y, pane.m_Width, pane.m_Height);
    m_ViewEdit[k]->Show(static_cast<int32_t>(k) == state.m_CurSearchTab);
  }
  if (CColorCEdit* current = CurrentPane()) {
    current->UpdateMetrics();
    current->ResetColorFields();
  }
  ShowCutTextsInTips();
}

void CLumenvale_searchDlg::ShowCutTextsInTips() {
  FitSearchCaption();
  for (wxWindow* label : std::initializer_list<wxWindow*>{m_FolderLabel, m_FileNameLabel})
    TipWholeText(label, label->GetLabel(), LabelCut(label), TipText(kFilterLabelTip));
  for (wxWindow* status : std::initializer_list<wxWindow*>{m_StatusLine, m_StatusSide})
    TipWholeText(status, status->GetLabel(), LabelCut(status));
  const wxString scope = m_AndScope->GetStringSelection();
  TipWholeText(m_AndScope, scope, ChoiceWidthFor(m_AndScope, scope) > m_AndScope->GetSize().GetWidth());
}

void CLumenvale_searchDlg::ShowStatusText(wxStaticText* field, const std::u16string& text) {
  field->SetLabel(lv::ToWx(text));
  TipWholeText(field, field->GetLabel(), LabelCut(field));
}

void CLumenvale_searchDlg::SetSearchCaption(const std::u16string& text) {
  m_SearchCaptionText = text;
  FitSearchCaption();
}

// The caption over the search box ends in an ellipsis where the box cannot
// show it whole; its tool tip then shows it whole.
void CLumenvale_searchDlg::FitSearchCaption() {
  const wxString whole = lv::ToWx(m_SearchCaptionText);
  const int32_t room = m_SearchCaption->GetSize().GetWidth() - kCaptionBoxMargin * m_SearchCaption->GetCharWidth();
  const wxString shown = ShortenedToFit(m_SearchCaption, whole, room);
  if (m_SearchCaption->GetValue() != shown) m_SearchCaption->ChangeValue(shown);
  TipWholeText(m_SearchCaption, whole, shown != whole, TipText(kSearchTip));
}

void CLumenvale_searchDlg::OnSplitterDragged(ESplitterBar bar, int dx, int dy) {
  CProgramState& state = m_State;
  CSplitterValues values;
  values.m_ItemPos1_x = state.m_ItemPos1_x;
  values.m_ItemPos1_y = state.m_ItemPos1_y;
  values.m_ItemPos2_y = state.m_ItemPos2_y;
  values.m_ItemPos3_x = state.m_ItemPos3_x;
  values = DragSplitter(values, bar, dx, dy);
  state.m_ItemPos1_x = values.m_ItemPos1_x;
  state.m_ItemPos1_y = values.m_ItemPos1_y;
  state.m_ItemPos2_y = values.m_ItemPos2_y;
  state.m_ItemPos3_x = values.m_ItemPos3_x;
  LayoutControls();
}

void CLumenvale_searchDlg::ObserveWindowRect() {
  m_NormalRect.Observe(SettingsRectOf(GetRect()), IsMaximized(), IsIconized());
}

void CLumenvale_searchDlg::PlaceWindow() {
  CProgramState& state = m_State;
  std::vector<CSettingsRect> screens;
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) screens.push_back(SettingsRectOf(wxDisplay(i).GetClientArea()));
  const CWindowPlacement placement = PlaceStoredWindow(state.m_MainWindowRect, state.m_MainWindowShowCmd, screens);
  if (placement.m_BuiltInSize) {
    // Never stored: the built-in size and splitter offsets.
    SetSize(GetPosition().x, GetPosition().y, kBuiltInWindowWidth, kBuiltInWindowHeight);
    state.m_ItemPos1_x = 0;
    state.m_ItemPos1_y = -50;
    state.m_ItemPos2_x = 0;
    state.m_ItemPos2_y = 150;
    state.m_ItemPos3_x = 300;
    state.m_ItemPos3_y = 0;
  } else {
    const CSettingsRect& r = placement.m_Rect;
    SetSize(r.left, r.top, r.right - r.left, r.bottom - r.top);
  }
  m_NormalRect = CNormalWindowRect(SettingsRectOf(GetRect()));
  if (placement.m_Maximized) Maximize(true);
}
