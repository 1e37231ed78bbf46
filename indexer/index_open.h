// Opening, checking and deleting the index, and rebuilding its key-bit index.
// The window opens the index at start-up and after every index operation,
// deletes it on request, and the index build rebuilds the key-bit index once
// the new word database is in place. The being-built mark kept here tells an
// interrupted build (damaged index) from a running one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct CFoundationState;
struct CIndexerState;
class CTree;

// What the window does around an open or a deletion of the index; the
// engine calls it on the thread that opens or deletes (the UI thread).
class IIndexViews {
 public:
  virtual ~IIndexViews() = default;
  // Empties the line list, whose rows point into the old index.
  virtual void ClearLineList() = 0;
  // Forgets the verdicts of the folder and file-name filters.
  virtual void ResetFileFilters() = 0;
  // Sets up the list columns over the freshly opened file list.
  virtual void InitListColumns() = 0;
  // Deletes the stored orders of the list columns, which live inside the
  // index's store folders; called before the index's files go.
  virtual void DeleteListOrders() {}
};

// Results of OpenIndex and OpenIndexDB.
enum EIndexOpenResult : int {
  INDEX_OPEN_OK = 0,
  INDEX_OPEN_FAILED = 1,   // a store could not be opened, or another format version (message shown)
  INDEX_OPEN_DAMAGED = 2,  // damaged or interrupted build; the user declined the rebuild; stores closed
  INDEX_OPEN_REBUILD = 3,  // as DAMAGED, and the user asked to delete and rebuild the index
};

inline constexpr std::u16string_view kIndexVersionMessage =
    u"インデックスのバージョンが異なる為、起動できません。\r\nインデックス削除後、再実行して下さい。";
// Shown to the instance that holds the lock file (Yes/No, No by default).
inline constexpr std::u16string_view kIndexDamagedMessage =
    u"インデックスが壊れています。前回のインデックス作成が中断されたか、インデックスのファイルが損傷しています。"
    u"\r\n\r\nインデックスを削除して作り直しますか？";
// Shown to a read-only instance, which may not rebuild.
inline constexpr std::u16string_view kIndexDamagedReadOnlyMessage =
    u"インデックスが壊れている為、使用できません。\r\nインデックスを作成しているlumenvale_searchで作り直して下さい。";
// The index was made with other character tables (another ICU): its keys
// would not be found. Shown to the instance that holds the lock file (Yes/No,
// No by default) and to a read-only instance.
inline constexpr std::u16string_view kIndexTablesMessage =
    u"インデックスは別の文字テーブル（ICUの版）で作成されている為、正しく検索できません。"
    u"\r\n\r\nインデックスを削除して作り直しますか？";
inline constexpr std::u16string_view kIndexTablesReadOnlyMessage =
    u"インデックスは別の文字テーブル（ICUの版）で作成されている為、使用できません。"
    u"\r\nインデックスを作成しているlumenvale_searchで作り直して下さい。";
// The index could not be opened at start-up or for a build from the command
// line: the program cannot run.
inline constexpr std::u16string_view kIndexOpenFailedMessage = u"ファイルのオープンに失敗しました。実行できません。";
// Followed by one line per path that could not be deleted.
inline constexpr std::u16string_view kDeleteRemainingMessage = u"次のファイルを削除できませんでした。";

// Creates "_lv_index" and "_lv_cache", opens the file list and the word
// database with the open flags (kIndexOpenReadWrite or kIndexOpenReadOnly),
// wires the tables and compare modes (the key parser of the search, when
// given, gets COMPARE_INSERTION), clears the stop and request flags of the
// search and listing workers, checks the word store's version (3) and sets
// m_NgramMax to 3 and m_IndexOpenMode to the flags.
//
// A store found damaged, a word store missing while the file list holds
// indexed files, or the being-built mark found by a read-write open (a build
// was interrupted), shows kIndexDamagedMessage and returns
// INDEX_OPEN_REBUILD or INDEX_OPEN_DAMAGED with every store closed: the
// index is never half used. A read-only open that finds the mark uses the
// stores as last saved and sets m_IndexUpdateRunning.
//
// The index records the fingerprint of the character tables it was made
// with; an index made with other tables is refused the same way with
// kIndexTablesMessage. An index without the record (made before indexes
// kept one, or new) is taken as made with the current tables, and a
// read-write open records them.
int OpenIndexDB(CFoundationState& workers, CIndexerState& state, uint32_t openFlags, CTree* pKeyParser = nullptr);

// OpenIndexDB with its surroundings: empties the line list, resets the
// large-file part registry (parts still open stay valid), resets the filter
// verdicts, and on success sets up the list columns. `pViews` may be null.
int OpenIndex(CFoundationState& workers, CIndexerState& state, uint32_t openFlags, IIndexViews* pViews = nullptr,
              CTree* pKeyParser = nullptr);

// Deletes the index: resets the filter verdicts, the preview reader's state
// text, the line list and the work trees, deletes the stores' files, then the
// folder "_lv_index" through the program's safe deletion (links removed, not
// followed; only with the lock file held). Returns 0 when everything is gone,
// -1 otherwise, with the paths that remain in `pRemaining` (may be null).
// Without the lock file nothing is deleted (-1).
int DeleteIndex(CIndexerState& state, bool holdsLockFile, IIndexViews* pViews = nullptr,
                std::vector<std::u16string>* pRemaining = nullptr);

// kDeleteRemainingMessage followed by the paths, one per line.
std::u16string FormatDeleteRemainingMessage(const std::vector<std::u16string>& remaining);

// Rebuilds the key-bit index from the word database: every word up to the
// first one that starts above U+00FF, date tokens left out; then writes the
// key-bit file. Progress in m_BuildCount / m_BuildTotal. The terminate flag
// ends it without writing: the file and table written last stay. False when
// a word could not be read, or the file or its table could not be written
// (or made durable).
bool BuildKeyBitIndex(CFoundationState& workers, CIndexerState& state);

// The being-built mark: a file in "_lv_index" that a build creates before it
// changes any store and removes once the stores are consistent again.
std::u16string BuildMarkPath();
// Creates the mark (written through to disk); false when it could not be.
bool SetBuildMark();
// Removes the mark; false when it could not be removed, or its removal not
// made durable (a crash could then bring it back).
bool ClearBuildMark();
bool HasBuildMark();
