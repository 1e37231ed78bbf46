// The copy-column chooser "コピーするアイテムを選択" (LumenvaleSelectCopyItem):
// four rows, each a column of the list model and a box saying whether a
// text copy takes it. A tick changes the column's copy flag at once; a
// column chosen in one row moves another row that showed it. While no
// column is flagged the chooser flags the usual ones (folder and file name,
// the key, or the line list's file name, line and text). OK and Ctrl+C
// close it; the copy then follows the flags whatever closed it. The index
// state browser and the line list run it before every text copy.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>
#include <vector>

class CVListModel;
class wxCheckBox;
class wxChoice;
class wxListCtrl;

inline constexpr int IDD_SELECT_COPY_ITEM = 148;

enum : int {
  IDC_COPYITEM_COLUMN1 = 1073,  // combos 1073 to 1076
  IDC_COPYITEM_CHECK1 = 1077,   // boxes 1077 to 1080
};

inline constexpr size_t kCopyItemRows = 4;

class LumenvaleSelectCopyItem : public wxDialog {
 public:
  LumenvaleSelectCopyItem(wxWindow* parent, CVListModel& model);

  std::array<wxChoice*, kCopyItemRows> m_pColumnCombo{};
  std::array<wxCheckBox*, kCopyItemRows> m_CopyCheck{};

 private:
  // 0: the boxes show the flags of the rows' columns; 1: the flags take the
  // boxes. Either way, the usual columns are flagged first when none is.
  void SyncChecks(int mode);
  void OnSelectColumn(size_t row);
  void OnCharHook(wxKeyEvent& event);
  std::vector<int32_t> RowColumns() const;

  CVListModel& m_Model;
};

// Runs the chooser modally on `model`'s columns.
void ChooseCopyColumns(wxWindow* parent, CVListModel& model);

// Ctrl+C of a list that shows `model`: the chooser, then the rows selected
// in `list` go onto the clipboard as text with the columns the chooser left
// flagged, however it closed. With nothing selected the clipboard keeps
// what it holds.
void ChooseAndCopyRows(wxWindow* parent, CVListModel& model, const wxListCtrl& list);
