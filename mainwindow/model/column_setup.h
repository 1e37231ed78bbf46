// The window's set of column views: the 29 views over the file list, the
// word database and the listed rows that the index dialogs and the result
// line list show, configured after every open of the index. The window's
// InitListColumns calls InitColumnViews and then AdoptLineListColumns; the
// index deletion calls DeleteColumnOrders. Neither may run while a model
// sorts one of the views: the owner stops its sorts first
// (CVListModel::StopSort).
#pragma once

#include <cstdint>

class CFileNameDB;
class CVList;
class CVListModel;
class CWordDB;
class ILineRows;

// Column views of the window, indexed by column number (0, 2 and 31 stay
// unconfigured).
inline constexpr int kColumnViewCount = 32;
// The line list's columns in display order: No, フルパス, ファイル名, 行数,
// 内容, サイズ（登録時）, 日付(登録時), MD5(登録時).
inline constexpr int32_t kLineListColumns[] = {23, 29, 24, 25, 30, 27, 26, 28};

// Gives each of the 29 views its kind, caption, alignment, width and storage,
// its source and second store; the line-list views read `lineRows` (by row,
// or through its file numbers). `writable`: this instance may write stored
// orders into the index (it holds the lock file).
void InitColumnViews(CVList (&columns)[kColumnViewCount], CFileNameDB& files, CWordDB& words, ILineRows& lineRows,
                     bool writable);

// Resets `model`'s columns and adopts the line list's columns in display
// order.
void AdoptLineListColumns(CVListModel& model, CVList (&columns)[kColumnViewCount]);

// Deletes the stored order of every view (before the index folder goes).
void DeleteColumnOrders(CVList (&columns)[kColumnViewCount]);
