// The index operations: every change to the index as a whole (first build,
// new index, update, deletion, the command line) stores one of these codes
// into m_IndexOperation and posts ID_INDEX_OPERATION; the main window's
// dispatcher (main_dialog_index.cpp) runs them on the UI thread once no
// worker is busy. Codes 1000 to 1003 and 1006 show the pages of the first-run
// wizard (mainwindow/index_wizard.h), whose result is the next code.
#pragma once

#include <cstdint>

struct CFoundationState;

enum : int32_t {
  IDXOP_WELCOME = 1000,         // wizard page 1
  IDXOP_LOCATION = 1001,        // wizard page 2: where the index is made
  IDXOP_CONVERTERS = 1002,      // wizard page 3: converter flags
  IDXOP_FOLDER = 1003,          // wizard page 4: the folder to index
  IDXOP_START_BUILD = 1004,     // open the index read-write and build m_IndexFolder
  IDXOP_END = 1005,             // nothing
  IDXOP_OTHER_SETTINGS = 1006,  // the wizard's other-settings page
  IDXOP_NEW = 1007,             // delete the index and start the wizard
  IDXOP_UPDATE = 1008,          // reopen the index and rebuild the recorded folder
  IDXOP_REBUILD = 1009,         // delete the index, reopen it and build m_IndexFolder
  IDXOP_DELETE = 1010,          // delete the index and close the program
};

// The result of a wizard page that abandons the wizard (Esc, the close box,
// 中断).
inline constexpr int32_t kWizardAbandoned = 2;

// True for the codes that show a wizard page.
bool IsWizardPage(int32_t operation);
// True for every code that may write or delete the index, the cache or the
// settings file: all but IDXOP_END. Only the instance that holds the lock
// file runs them.
bool IndexOperationNeedsLockFile(int32_t operation);

// True while a worker whose work an index operation would pull away still
// has a request pending: search, listing, build, index view, any slot
// worker or any merge worker. The dispatcher waits until it is false.
bool AnyIndexWorkerBusy(CFoundationState& workers);

// The index views (the overview, the index state browser) read the word
// database and the file list while they are open, and a build or a deletion
// would pull them away under their reads. While a view holds one of these,
// the dispatcher keeps every operation that comes due waiting; it runs once
// the last view has closed. UI thread only.
class CIndexOperationHold {
 public:
  CIndexOperationHold();
  ~CIndexOperationHold();
  CIndexOperationHold(const CIndexOperationHold&) = delete;
  CIndexOperationHold& operator=(const CIndexOperationHold&) = delete;
};
// True while a CIndexOperationHold lives.
bool IndexOperationsHeld();

inline constexpr char16_t kLockedOperationMessage[] =
    u"他のLumenvale Searchがファイルをロックしている、又はReadOnlyモードの為、実行できません。";
inline constexpr char16_t kNewIndexDeleteFailedMessage[] =
    u"ファイルがロックされておりインデックスの作成ができません。終了します。";
inline constexpr char16_t kNewIndexQuestion[] =
    u"インデックスを削除し新規に作成し直します。\r\n\r\n削除してもよいですか？";
inline constexpr char16_t kUpdateVersionMessage[] =
    u"インデックスのバージョンが異なる為、この機能は使用できません。\r\nインデックス削除後、再実行して下さい。";
inline constexpr char16_t kUpdateQuestion[] =
    u"次のパスを再検索し、インデックスを更新します。\r\n\r\n%s\r\n\r\nインデックスの更新を開始しますか？";
inline constexpr char16_t kDeleteIndexQuestion[] =
    u"インデックスファイルを削除して終了します。\r\n\r\nインデックスファイルを削除しても良いですか？";
inline constexpr char16_t kNoBuildRunningMessage[] = u"作成中のインデックスはありません。";
inline constexpr char16_t kIndexOperationOpenFailedMessage[] = u"ファイルのオープンに失敗しました。実行できません。";

// Whether the settings file existed when the program started. Leaving the
// wizard deletes the settings file only on a true first run; after 新規 the
// user's history, filters, rules and colours stay. The program's main notes
// it before the window opens; without a note the file counts as existing.
void NoteSettingsFileAtStart(bool existed);
bool SettingsFileExistedAtStart();
