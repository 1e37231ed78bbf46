/*
 * Builds the clipboard text for selected rows. MakeModelCopyText takes the model's columns whose
 * copy flag is exactly 1, in index order, and gathers each requested row's cell texts from them.
 * It then hands the column kinds and those cells to MakeCopyText, which joins them into lines.
 */
#include "mainwindow/model/copy_text.h"

#include "mainwindow/model/column_view.h"
#include "mainwindow/model/list_model.h"

std::u16string MakeCopyText(std::span<const int32_t> columnKinds,
                            const std::vector<std::vector<std::u16string>>& rows) {
  std::u16string text;
  for (const std::vector<std::u16string>& cells : rows) {
    for (size_t column = 0; column < cells.size(); ++column) {
      if (column > 0) {
        // A cell beyond the end of columnKinds always gets ','. For example, kinds {11, 12, 4} and
        // cells {"a", "b", "c"} give "a/b,c\n".
        const bool joinsPath = column < columnKinds.size() && columnKinds[column] == kFileNameColumnKind &&
                               columnKinds[column - 1] == kFolderColumnKind;
        text.push_back(joinsPath ? u'/' : u',');
      }
      text += cells[column];
    }
    text.push_back(u'\n');
  }
  return text;
}

std::u16string MakeModelCopyText(const CVListModel& model, std::span<const int32_t> rows) {
  std::vector<int32_t> kinds;
  std::vector<const CVList*> copied;
  for (int32_t i = 0; i < model.GetColumnCount(); ++i) {
    const CVList* column = model.GetColumn(i);
    // Any flag value other than 1 leaves the column out of the copy.
    if (column->m_CopyFlag != 1) continue;
    copied.push_back(column);
    kinds.push_back(column->m_Kind);
  }
  std::vector<std::vector<std::u16string>> cells;
  for (const int32_t row : rows) {
    std::vector<std::u16string>& rowCells = cells.emplace_back();
    for (const CVList* column : copied) rowCells.push_back(column->GetCellText(row));
  }
  return MakeCopyText(kinds, cells);
}
