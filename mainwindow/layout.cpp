// Placement of the main window's controls from the window size and the
// splitter settings (m_ItemPos1_x, m_ItemPos1_y, m_ItemPos2_y, m_ItemPos3_x),
// which are clamped and written back at every layout.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
// After the platform's static text, which the generic one would keep out.
#include <wx/generic/stattextg.h>

#include <algorithm>

#include "mainwindow/extension_grid.h"
#include "mainwindow/heat_map_panel.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/line_list_ctrl.h"
#include "mainwindow/main_dialog.h"

namespace {

void Place(wxWindow* window, int x, int y, int width, int height) {
  if (window) window->SetSize(x, y, std::max(width, 0), std::max(height, 0));
}

}  // namespace

void CLumenvale_searchDlg::LayoutControls() {
  if (!m_Panel) return;
  CProgramState& state = m_State;
  const wxSize client = GetClientSize();
  m_Panel->SetSize(client);
  const int H = client.GetHeight() + 10;
  const int d = std::max(12, m_SearchEdit->GetCharHeight());
  const int sideWidth = state.m_SidePanelMode != 0 ? state.m_ItemPos3_x : 0;
  const int W = client.GetWidth() - sideWidth - 6;
  const int S = sideWidth;

  // Splitter values, clamped and written back.
  state.m_ItemPos1_y = std::clamp(state.m_ItemPos1_y, -90, std::max(-90, H - 320));
  state.m_ItemPos2_y = std::clamp(state.m_ItemPos2_y, 0, state.m_ItemPos1_y + 154);
  state.m_ItemPos3_x = std::clamp(std::max(state.m_ItemPos3_x, 50), 50, std::max(50, client.GetWidth() * 2 / 3));
  const int offset = std::min(state.m_ItemPos1_x, W - 279);
  const int split = std::clamp(W / 2 + offset, 20, std::max(20, W - 14));

  // Search row: the search box takes 83 % of the shared width, or 60 % with
  // the AND condition box beside it.
  const int rowHeight = d + 8;
  const int shared = std::max(W - 332, 60);
  const bool withAnd = m_AndScope->GetSelection() > AND_SCOPE_NONE;
  const int searchWidth = shared * (withAnd ? 60 : 83) / 100;
  const int scopeWidth = shared * (withAnd ? 20 : 17) / 100;
  int x = S + 4;
  Place(m_SearchCaption, x, 2, searchWidth, d + 2);
  Place(m_SearchEdit, x, d + 6, searchWidth - 24, rowHeight);
  Place(m_HistoryCombo, x + searchWidth - 24, d + 6, 24, rowHeight);
  x += searchWidth + 4;
  Place(m_AndCaption, x, 2, scopeWidth, d + 2);
  Place(m_AndScope, x, d + 6, scopeWidth, rowHeight);
  x += scopeWidth + 4;
  m_AndEdit->Show(withAnd);
  m_AndHistoryCombo->Show(withAnd);
  m_AndStringCaption->Show(withAnd);
  if (withAnd) {
    const int andWidth = shared - searchWidth - scopeWidth;
    Place(m_AndStringCaption, x, 2, andWidth, d + 2);
    Place(m_AndEdit, x, d + 6, andWidth - 24, rowHeight);
    Place(m_AndHistoryCombo, x + andWidth - 24, d + 6, 24, rowHeight);
    x += andWidth + 4;
  }
  // Each filter label shares its row with the filter's mode button.
  const int filterWidth = std::max((S + W - x - 140) / 2, 40);
  const int modeWidth = d + 6;
  Place(m_FolderLabel, x, 2, filterWidth - modeWidth, d + 2);
  Place(m_FolderModeButton, x + filterWidth - modeWidth, 0, modeWidth, d + 5);
  Place(m_FolderFilter, x, d + 6, filterWidth, rowHeight);
  x += filterWidth + 4;
  Place(m_FileNameLabel, x, 2, filterWidth - modeWidth, d + 2);
  Place(m_FileNameModeButton, x + filterWidth - modeWidth, 0, modeWidth, d + 5);
  Place(m_FileNameFilter, x, d + 6, filterWidth, rowHeight);
  x += filterWidth + 4;
  Place(m_VariantButton, x, d + 6, 64, rowHeight);
  Place(m_StopButton, x + 66, d + 6, 64, rowHeight);

  // Result area.
  const int top = 3 * d + 22;
  Place(m_FileCountLabel, S + 1, 2 * d + 20 - 4, split, d + 2);
  Place(m_LineCountLabel, S + split + 7, 2 * d + 20 - 4, W - split - 7, d + 2);
  Place(m_FileList, S + 1, top, split, state.m_ItemPos2_y);
  Place(m_Splitters[2], S + 1, top + state.m_ItemPos2_y, split, 6);
  Place(m_ExtensionGrid, S + 1, top + state.m_ItemPos2_y + 6, split, state.m_ItemPos1_y - state.m_ItemPos2_y + 148);
  Place(m_Splitters[0], S + 1 + split, top, 6, state.m_ItemPos1_y + 154);
  Place(m_LineList, S + split + 7, top, W - split - 22, state.m_ItemPos1_y + 154);
  Place(m_Splitters[1], S + 1, state.m_ItemPos1_y + 3 * d + 174, W, 7);

  // Preview area.
  const int tabsTop = state.m_ItemPos1_y + 3 * d + 182;
  // GTK draws no tabs (and complains) below the notebook's own least height;
  // its empty page area lies under the path row, which is drawn over it.
  Place(m_SearchTabs, S + 1, tabsTop, W, std::max(d + 10, m_SearchTabs->GetBestSize().GetHeight()));
  LayoutPreviewControls(S, W, H, d, split);

  // Status line.
  const int statusTop = H - d - 59 + 40;
  Place(m_StatusLine, S + 1, statusTop, 3 * (W - 9) / 4, d + 4);
  Place(m_StatusSide, S + 1 + 3 * (W - 9) / 4, statusTop, (W - 9) / 4 + 1, d + 4);

  LayoutSidePanel(S, client.GetHeight(), d);
}

void CLumenvale_searchDlg::LayoutSidePanel(int sideWidth, int clientHeight, int rowUnit) {
  const CProgramState& state = m_State;
  const int32_t mode = state.m_SidePanelMode;
  const bool treeShown = mode == 1 || mode == 3;
  const bool heatMapShown = mode == 2;
  for (wxWindow* control : std::initializer_list<wxWindow*>{m_SideGroup, m_KeyTree, m_BatchButton, m_SideCloseButton})
    control->Show(treeShown);
  for (size_t k = 0; k < m_VariantOptions.size(); ++k) {
    m_VariantOptions[k]->Show(mode == 3);
    m_VariantOptions[k]->SetValue(state.m_GroupSearchFlg[k] != 0);
  }
  m_HeatAxisX->Show(heatMapShown);
  m_HeatAxisY->Show(heatMapShown);
  m_HeatMapPanel->Show(heatMapShown);
  m_Splitters[3]->Show(mode != 0);
  if (mode == 0) return;

  const int d = rowUnit;
  const int width = sideWidth - 12;
  const int bottom = clientHeight - 7;
  Place(m_Splitters[3], sideWidth - 9, 3, 9, bottom - 3);
  if (heatMapShown) {
    // The axis choices share the top; the map takes the rest.
    const int choiceHeight = m_HeatAxisX->GetBestSize().GetHeight();
    Place(m_HeatAxisX, 3, 3, width / 2, choiceHeight);
    Place(m_HeatAxisY, 3 + width / 2, 3, width - width / 2, choiceHeight);
    const int mapTop = std::max(28, choiceHeight + 5);
    Place(m_HeatMapPanel, 3, mapTop, width - 3, clientHeight - 5 - mapTop);
    return;
  }
  Place(m_SideGroup, 3, 3, width, bottom - 3);
  const int inner = width - 12;
  const int buttonTop = d + 11;
  const int buttonHeight = d + 10;
  Place(m_BatchButton, 9, buttonTop, inner / 2 - 2, buttonHeight);
  Place(m_SideCloseButton, 9 + inner / 2 + 2, buttonTop, inner - inner / 2 - 2, buttonHeight);
  int treeBottom = bottom - 6;
  if (mode == 3) {
    // Options 0 to 7 in pairs, the two long distance options on rows of
    // their own.
    const int optionHeight = d + 8;
    const int optionsTop = treeBottom - 6 * optionHeight;
    for (size_t k = 0; k < m_VariantOptions.size(); ++k) {
      const int row = k < 8 ? static_cast<int>(k) / 2 : static_cast<int>(k) - 4;
      const bool paired = k < 8;
      const int left = paired && k % 2 == 1 ? 9 + inner / 2 : 9;
      Place(m_VariantOptions[k], left, optionsTop + row * optionHeight, paired ? inner / 2 : inner, optionHeight);
    }
    treeBottom = optionsTop - 4;
  }
  const int treeTop = buttonTop + buttonHeight + 4;
  Place(m_KeyTree, 9, treeTop, inner, treeBottom - treeTop);
}
