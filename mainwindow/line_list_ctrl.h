// CLineListCtrl: the virtual list control that shows a list model
// (mainwindow/model/list_model.h), used for the result line list. It stores
// no rows: each visible cell is asked for when drawn, mapped through the
// model and formatted by the model's column. It is also the model's
// IOwnerDataList, and refuses item counts whose rows would not fit the
// control's pixel coordinates, so that the model lowers them.
#pragma once

#include <wx/listctrl.h>

#include <cstdint>
#include <functional>

#include "mainwindow/model/list_model.h"

class CVList;

// A report list's column of `width` pixels that shows `view`, widened to
// show its caption whole in `list`'s font, and a status column every status
// text; a folded column (kFoldedColumnWidth pixels or less, which the user
// opens by dragging) stays folded.
inline constexpr int kFoldedColumnWidth = 5;
int FittedColumnWidth(const wxListCtrl& list, const CVList& view, int width);

class CLineListCtrl : public wxListCtrl, public IOwnerDataList {
 public:
  static constexpr long kStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_HRULES | wxLC_VRULES;
  // Longer cell texts are cut.
  static constexpr size_t kMaxCellUnits = 99999;

  CLineListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

  // The model whose rows and columns the list shows (not owned); the list
  // must outlive the model's sort (CVListModel::StopSort).
  void SetModel(CVListModel* model);
  CVListModel* GetModel() const { return m_pModel; }
  // Deletes every list column and inserts one per model column with its
  // caption, alignment and width.
  void ShowModelColumns();
  // Widens every column narrower than FittedColumnWidth.
  void FitColumnCaptions();
  // Widens every shown column of whole numbers (mainwindow/model/number_column.h)
  // to numbers up to `largestOf` its column kind, in the list's font.
  void FitNumberColumns(const std::function<int64_t(int32_t kind)>& largestOf);
  // The most rows the list can show: their total height must stay well
  // inside the control's int pixel coordinates.
  int32_t GetMaxItemCount() const;

  // IOwnerDataList.
  bool TrySetItemCount(int32_t count) override;
  void Redraw() override;
  int32_t GetNextSelected(int32_t row) override;
  bool AskYesNo(std::u16string_view question) override;
  void QueueOnUiThread(std::function<void()> call) override;
  // Queued to the parent window as the menu command `command`.
  void PostCommand(int32_t command) override;

 protected:
  wxString OnGetItemText(long item, long column) const override;

 private:
  CVListModel* m_pModel = nullptr;
};
