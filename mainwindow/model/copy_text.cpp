#include "mainwindow/model/copy_text.h"

std::u16string MakeCopyText(std::span<const int32_t> columnKinds,
                            const std::vector<std::vector<std::u16string>>& rows) {
  std::u16string text;
  for (const std::vector<std::u16string>& cells : rows) {
    for (size_t column = 0; column < cells.size(); ++column) {
      if (column > 0) {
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
