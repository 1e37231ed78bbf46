// The heat maps of the side panel: the date and the body-measurement map of
// the 表示 menu, their axis choices, and the click on a cell. Opening a map
// or changing an axis sets the grid's labels and searches again with the
// heat-map kind; a click on a cell searches again listing that cell only; a
// map the index cannot serve closes. The cells themselves are painted by
// CHeatMapPanel on the refresh.
#include <wx/choice.h>

#include "mainwindow/control_ids.h"
#include "mainwindow/heat_map_panel.h"
#include "mainwindow/main_dialog.h"
#include "platform/format.h"
#include "platform/ui/wx_text.h"

namespace {

// Trigger codes of the pending inputs.
constexpr int32_t kTriggerInput = 0;
constexpr int32_t kTriggerHeatCell = 1;
constexpr int32_t kTriggerHeatAxes = 2;
// The axes a map opens with: X month and Y year 2000-2030 for dates, X bust
// and Y waist for body measurements.
constexpr int32_t kDateAxisX = 1;
constexpr int32_t kDateAxisY = 4;
constexpr int32_t kBodyAxisX = 0;
constexpr int32_t kBodyAxisY = 1;
// The axis choices list at most this many axes.
constexpr int32_t kMaxAxisChoices = 10;

constexpr std::u16string_view kAxisXFormat = u"X軸：%s";
constexpr std::u16string_view kAxisYFormat = u"Y軸：%s";

void FillAxisChoice(wxChoice* choice, std::u16string_view format, int32_t searchKind, int32_t selected) {
  choice->Clear();
  for (int32_t axis = 0; axis < kMaxAxisChoices; ++axis) {
    const std::u16string_view name = GetHeatAxisName(searchKind, axis);
    if (name.empty()) break;
    choice->Append(lv::ToWx(lv::FormatText(format, name)));
  }
  choice->SetSelection(selected >= 0 && selected < static_cast<int32_t>(choice->GetCount()) ? selected : wxNOT_FOUND);
}

}  // namespace

void CLumenvale_searchDlg::OnShowDateHeatMap(wxCommandEvent&) {
  ShowHeatMap(SEARCH_DATE_HEATMAP, kDateAxisX, kDateAxisY);
}

void CLumenvale_searchDlg::OnShowBwhHeatMap(wxCommandEvent&) {
  ShowHeatMap(SEARCH_BODY_HEATMAP, kBodyAxisX, kBodyAxisY);
}

void CLumenvale_searchDlg::ShowHeatMap(int32_t searchKind, int32_t axisX, int32_t axisY) {
  CProgramState& state = m_State;
  EnableClosePanelItem(true);
  state.m_SidePanelMode = SIDE_PANEL_HEAT_MAP;
  state.m_SearchInputs.m_SearchKind = searchKind;
  FillHeatAxisCombos(searchKind, axisX, axisY);
  LayoutControls();
  SetupHeatMap(searchKind, axisX, axisY);
}

void CLumenvale_searchDlg::FillHeatAxisCombos(int32_t searchKind, int32_t axisX, int32_t axisY) {
  if (searchKind < SEARCH_DATE_HEATMAP) return;
  FillAxisChoice(m_HeatAxisX, kAxisXFormat, searchKind, axisX);
  FillAxisChoice(m_HeatAxisY, kAxisYFormat, searchKind, axisY);
}

void CLumenvale_searchDlg::SetupHeatMap(int32_t searchKind, int32_t axisX, int32_t axisY) {
  if (searchKind < SEARCH_DATE_HEATMAP) return;
  CProgramState& state = m_State;
  m_HeatMapPanel->SetAxes(searchKind, axisX, axisY);
  // Rows counted on the old axes must not be painted on the new ones; the
  // search fills the grid again.
  state.m_HeatMap.ClearValues();
  CSearchRequest& inputs = state.m_SearchInputs;
  inputs.m_HeatAxisX = axisX;
  inputs.m_HeatAxisY = axisY;
  inputs.m_SearchTrigger = kTriggerHeatAxes;
  PostRunSearch();
}

void CLumenvale_searchDlg::OnHeatMapRefused() {
  CProgramState& state = m_State;
  if (state.m_SidePanelMode == SIDE_PANEL_HEAT_MAP) ClosePanel();
  state.m_SearchInputs.m_SearchTrigger = kTriggerInput;
  PostRunSearch();
}

void CLumenvale_searchDlg::OnCbnSelchangeHeatAxis(wxCommandEvent&) {
  SetupHeatMap(m_State.m_SearchInputs.m_SearchKind, m_HeatAxisX->GetSelection(), m_HeatAxisY->GetSelection());
}

void CLumenvale_searchDlg::OnHeatCellClick(int32_t column, int32_t row) {
  CProgramState& state = m_State;
  if (state.m_SidePanelMode != SIDE_PANEL_HEAT_MAP) return;
  state.m_HeatCellCol = column;
  state.m_HeatCellRow = row;
  CSearchRequest& inputs = state.m_SearchInputs;
  inputs.m_HeatCellCol = column;
  inputs.m_HeatCellRow = row;
  inputs.m_SearchTrigger = kTriggerHeatCell;
  PostRunSearch();
}
