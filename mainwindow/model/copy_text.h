// The text that Ctrl+C puts on the clipboard for selected result rows: per
// row the cells of the copied columns, separated by ',', with '/' instead
// between a folder column and the file-name column right after it, so that
// the two read as one path. Cells are neither quoted nor escaped. Used by the
// line list of the main window and by the list of the index state browser.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CVListModel;

// Column kinds whose cells join into one path.
inline constexpr int32_t kFolderColumnKind = 11;
inline constexpr int32_t kFileNameColumnKind = 12;

// The display columns of the line list that a copy takes until the user
// chooses others: ファイル名, 行数 and 内容.
inline constexpr std::array<int32_t, 3> kLineListCopyColumns = {2, 3, 4};

// The copy text of `rows` (each the cell texts of the copied columns, in
// display order) whose copied columns have the kinds `columnKinds`: cells
// joined by ',' or, from a folder cell to the name cell after it, by '/';
// every row ends with a line feed. No rows: an empty text (nothing to copy).
std::u16string MakeCopyText(std::span<const int32_t> columnKinds, const std::vector<std::vector<std::u16string>>& rows);

// The copy text of data rows `rows` of `model`, in that order, with the
// model's columns flagged for copying (CVList::m_CopyFlag 1) in display
// order.
std::u16string MakeModelCopyText(const CVListModel& model, std::span<const int32_t> rows);
