// Index open with its version check and being-built mark, deletion through
// the safe deletion of the program's folders, and the key-bit index.
#include "indexer/index_open.h"

#include <fcntl.h>

#include <cerrno>
#include <span>

#include "foundation/char_tables.h"
#include "foundation/md5.h"
#include "indexer/code_page.h"
#include "indexer/date_tokens.h"
#include "indexer/indexer_state.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/safe_delete.h"
#include "platform/utf16.h"
#include "storage/file_part_registry.h"
#include "storage/little_endian.h"
#include "storage/record_blocks.h"

namespace {

constexpr std::u16string_view kBuildMarkName = u"m_BuildRunning.mark";
// The fingerprint of the character tables the index was made with: the 32
// digits of CharTablesFingerprint as UTF-16LE.
constexpr std::u16string_view kTablesFingerprintName = u"m_CharTables.md5";
constexpr size_t kFingerprintBytes = 2 * lv::kMD5NameLength;

void MakeProgramSubfolder(std::u16string_view name) {
  lv::FileSystem().MakeFolder(lv::ProgramPath(name));  // an existing folder is no error
}

// Reads up to `capacity` bytes from the start of the file at `path` into
// `bytes`, *done of them; 0 or the errno that stopped it.
int ReadFileStart(const std::u16string& path, bool followLink, uint8_t* bytes, size_t capacity, size_t* done) {
  lv::IFileSystem& fileSystem = lv::FileSystem();
  *done = 0;
  int fd = -1;
  int result = fileSystem.Open(path, followLink ? O_RDONLY : O_RDONLY | O_NOFOLLOW, 0, &fd);
  if (result != 0) return result;
  result = fileSystem.ReadAt(fd, bytes, capacity, 0, done);
  fileSystem.Close(fd);
  return result;
}

CBaseDB* FileListColumn(CFileNameDB& list, int index) {
  CBaseDB* columns[CFileNameDB::kColumnCount] = {&list.m_FName,  &list.m_FDate, &list.m_FSize, &list.m_FStatus,
                                                 &list.m_MKDate, &list.m_ACode, &list.m_BCode, &list.m_MD5NUMBER};
  return columns[index];
}

// Closes every store of the index without writing a header, so that a store
// found damaged or half-built keeps its files as they were.
void CloseIndexStores(CIndexerState& state) {
  state.m_WordDB.m_WordStore.Close();
  state.m_WordDB.m_PostingStore.Close();
  for (int i = 0; i < CFileNameDB::kColumnCount; ++i) FileListColumn(state.m_fileNameDB, i)->Close();
}

bool IsReadWrite(uint32_t openFlags) { return (openFlags & 0x3) != 0; }

// A damaged index, or one made with other character tables, is closed and
// never used; the instance that may rebuild it is offered that.
int RefuseIndex(CIndexerState& state, uint32_t openFlags, std::u16string_view offer, std::u16string_view readOnly) {
  CloseIndexStores(state);
  state.m_IndexOpenMode = kIndexOpenFailed;
  if (!IsReadWrite(openFlags)) {
    lv::ShowMessageBox(readOnly, lv::MB_OK | lv::MB_ICONWARNING);
    return INDEX_OPEN_DAMAGED;
  }
  const int answer = lv::ShowMessageBox(offer, lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2);
  return answer == lv::IDYES ? INDEX_OPEN_REBUILD : INDEX_OPEN_DAMAGED;
}

int RefuseDamagedIndex(CIndexerState& state, uint32_t openFlags) {
  return RefuseIndex(state, openFlags, kIndexDamagedMessage, kIndexDamagedReadOnlyMessage);
}

std::u16string IndexFilePath(std::u16string_view name) {
  std::u16string relative(lv::kIndexFolderName);
  relative += u'/';
  relative += name;
  return lv::ProgramPath(relative);
}

// True when a store of the word database has no header file: the store was
// removed (a new one has at least an empty header file).
bool IsWordStoreMissing() {
  for (std::u16string_view suffix : {CWordDB::kWordSuffix, CWordDB::kPostingSuffix}) {
    std::u16string relative(kWordDbName);
    relative += suffix;
    relative += u'/';
    relative += CBaseDB::kHeaderFileName;
    if (lv::GetPathKind(lv::ProgramPath(relative)) != lv::PATH_FILE) return true;
  }
  return false;
}

enum ETablesFingerprint { TABLES_UNRECORDED, TABLES_SAME, TABLES_OTHER };

// Whether the index was made with the character tables of this run.
ETablesFingerprint CheckTablesFingerprint() {
  uint8_t bytes[kFingerprintBytes + 1] = {};
  size_t got = 0;
  const int result = ReadFileStart(IndexFilePath(kTablesFingerprintName), false, bytes, sizeof bytes, &got);
  if (result == ENOENT) return TABLES_UNRECORDED;
  const std::u16string& current = CharTablesFingerprint();
  if (result != 0 || got != kFingerprintBytes) return TABLES_OTHER;
  for (size_t i = 0; i < current.size(); ++i) {
    if (lv::GetUInt16LE(bytes + 2 * i) != current[i]) return TABLES_OTHER;
  }
  return TABLES_SAME;
}

// Records the tables of this run in the index, written whole under a
// temporary name and renamed into place. A failure leaves the index without
// the record, and the next read-write open tries again.
void RecordTablesFingerprint() {
  const std::u16string& fingerprint = CharTablesFingerprint();
  uint8_t bytes[kFingerprintBytes];
  for (size_t i = 0; i < fingerprint.size(); ++i) lv::PutUInt16LE(bytes + 2 * i, fingerprint[i]);
  lv::FileSystem().ReplaceFile(IndexFilePath(kTablesFingerprintName),
                               {std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)});
}

// The format version in the header of the word store on disk, or the
// current version when there is no header yet (a new index). The store
// itself refuses another version as damaged; this tells the user why.
int32_t StoredWordStoreVersion() {
  std::u16string relative(kWordDbName);
  relative += CWordDB::kWordSuffix;
  relative += u'/';
  relative += CBaseDB::kHeaderFileName;
  uint8_t bytes[4] = {};
  size_t got = 0;
  if (ReadFileStart(lv::ProgramPath(relative), true, bytes, sizeof bytes, &got) != 0 || got != sizeof bytes) {
    return CBaseDBHeader::kVersion;
  }
  return lv::GetInt32LE(bytes + CBaseDBHeader::kVersionOffset);
}

// The code page a part's bytes get from the reader's decoding, the one the
// part registry cuts a line too long for a part with.
int32_t PartDecodingCodePage(lv::CCodePageDetector& detector, std::span<const uint8_t> partBytes, int32_t tableCodePage,
                             lv::ETextWindow partWindow) {
  lv::CDecodeContext context;
  context.m_pDetector = &detector;
  return lv::DecodeText(context, partBytes, tableCodePage, partWindow).m_TextCodePage;
}

// Parts the listing or a preview still has open stay readable: the reset
// only lets go of the registry's own hold. The registry detects code pages
// with a detector of its own, and borrows the decoding here.
void ResetPartRegistry() {
  g_FilePartRegistry.SetPartDecoding(&PartDecodingCodePage);
  g_FilePartRegistry.Reset();
}

}  // namespace

int OpenIndexDB(CFoundationState& workers, CIndexerState& state, uint32_t openFlags, CTree* pKeyParser) {
  MakeProgramSubfolder(lv::kIndexFolderName);
  MakeProgramSubfolder(lv::kCacheFolderName);
  state.m_IndexUpdateRunning = 0;
  const bool buildMarked = HasBuildMark();
  if (StoredWordStoreVersion() != CBaseDBHeader::kVersion) {
    CloseIndexStores(state);
    state.m_IndexOpenMode = kIndexOpenFailed;
    lv::ShowMessageBox(kIndexVersionMessage, lv::MB_OK | lv::MB_ICONINFORMATION);
    return INDEX_OPEN_FAILED;
  }

  const ETablesFingerprint tables = CheckTablesFingerprint();
  if (tables == TABLES_OTHER) return RefuseIndex(state, openFlags, kIndexTablesMessage, kIndexTablesReadOnlyMessage);

  const int listResult = state.m_fileNameDB.Open(kFileNameDbName, openFlags);
  if (listResult == CBaseDB::OPEN_DAMAGED) return RefuseDamagedIndex(state, openFlags);
  if (listResult != CBaseDB::OPEN_OK) {
    CloseIndexStores(state);
    state.m_IndexOpenMode = kIndexOpenFailed;
    return INDEX_OPEN_FAILED;
  }
  // A read-write open would make a missing word database anew and empty:
  // the indexed files would silently find nothing.
  if (IsWordStoreMissing() && state.m_fileNameDB.HoldsIndexedFiles()) return RefuseDamagedIndex(state, openFlags);
  const int wordResult = state.m_WordDB.Open(kWordDbName, openFlags);
  if (wordResult == CBaseDB::OPEN_DAMAGED) return RefuseDamagedIndex(state, openFlags);
  if (wordResult != CBaseDB::OPEN_OK) {
    CloseIndexStores(state);
    state.m_IndexOpenMode = kIndexOpenFailed;
    return INDEX_OPEN_FAILED;
  }

  state.WireTablesAndTrees();
  if (pKeyParser) {
    pKeyParser->SetCharTables(&state.m_WildMatcher);
    pKeyParser->m_pNgramMax = &state.m_NgramMax;
    pKeyParser->SetCompareMode(COMPARE_INSERTION);
  }
  for (CWorkerControl* worker : {&workers.m_SearchCtl, &workers.m_DisplayCtl}) {
    worker->m_Stop = 0;
    worker->m_Request = 0;
  }

  if (buildMarked) {
    // The instance that holds the lock file runs every build, so a mark it
    // finds was left by a build that never finished. Another instance sees
    // a build in progress and reads the stores as last saved.
    if (IsReadWrite(openFlags)) return RefuseDamagedIndex(state, openFlags);
    state.m_IndexUpdateRunning = 1;
  }
  // An index without the record was made before indexes kept one: the
  // tables of this run are the only ones it can be checked against, so it
  // is taken as made with them, and checked from now on.
  if (tables == TABLES_UNRECORDED && IsReadWrite(openFlags)) RecordTablesFingerprint();
  state.m_NgramMax = 3;
  state.m_IndexOpenMode = static_cast<int32_t>(openFlags);
  return INDEX_OPEN_OK;
}

int OpenIndex(CFoundationState& workers, CIndexerState& state, uint32_t openFlags, IIndexViews* pViews,
              CTree* pKeyParser) {
  if (pViews) pViews->ClearLineList();
  const int result = OpenIndexDB(workers, state, openFlags, pKeyParser);
  ResetPartRegistry();
  if (pViews) pViews->ResetFileFilters();
  if (result == INDEX_OPEN_OK && pViews) pViews->InitListColumns();
  return result;
}

int DeleteIndex(CIndexerState& state, bool holdsLockFile, IIndexViews* pViews,
                std::vector<std::u16string>* pRemaining) {
  if (pRemaining) pRemaining->clear();
  if (!holdsLockFile) return -1;
  if (pViews) pViews->ResetFileFilters();
  state.m_PreviewDoc.ClearStateText();
  if (pViews) pViews->ClearLineList();
  for (CTree& tree : state.m_WorkTree) tree.Clear();
  // Dirty part tables are written back by the reset: before the folder goes.
  ResetPartRegistry();
  if (pViews) pViews->DeleteListOrders();
  state.m_WordDB.DeleteFiles();
  state.m_fileNameDB.DeleteFiles();
  state.m_IndexUpdateRunning = 0;
  const lv::CDeleteResult result = lv::DeleteProgramFolderTree(lv::kIndexFolderName, holdsLockFile);
  if (pRemaining) *pRemaining = result.m_Remaining;
  return result.Complete() ? 0 : -1;
}

std::u16string FormatDeleteRemainingMessage(const std::vector<std::u16string>& remaining) {
  std::u16string text(kDeleteRemainingMessage);
  for (const std::u16string& path : remaining) {
    text += u"\r\n";
    text += path;
  }
  return text;
}

bool BuildKeyBitIndex(CFoundationState& workers, CIndexerState& state) {
  CKeyBitDB& keyBits = state.m_KeyBitDB;
  keyBits.m_Buckets.SetBufferCount(0);
  const int32_t count = state.m_WordDB.GetCount();
  state.m_BuildCount = 0;
  state.m_BuildTotal = count;
  // The words are read in key order, many in each read.
  CRecordBlockReader words(state.m_WordDB.m_WordStore);
  std::u16string text;
  try {
    for (int32_t i = 0; i < count; ++i) {
      if (workers.m_TerminateFLG.load(std::memory_order_acquire) == 1) {
        // An index cut short would look complete to every later scan: the
        // one written last stays instead.
        keyBits.m_Buckets.SetBufferCount(0);
        return true;
      }
      state.m_BuildCount = i;
      const std::span<const uint8_t> bytes = words.Record(i);
      text.resize(bytes.size() / 2);
      for (size_t unit = 0; unit < text.size(); ++unit) text[unit] = lv::GetUInt16LE(&bytes[2 * unit]);
      if (text.empty() || text.find(kDateTokenPrefix) != std::u16string::npos) continue;
      // The keys are in no-case order: once one starts above U+00FF, so do
      // all that follow, and none of them can be filed.
      if (text[0] > 0x00FF) break;
      keyBits.AddWord(text.data(), static_cast<int32_t>(text.size()));
    }
  } catch (const lv::CFileError&) {
    // An index without the words that could not be read would look complete.
    keyBits.m_Buckets.SetBufferCount(0);
    return false;
  }
  return keyBits.WriteBinaryDB() == 0;
}

std::u16string BuildMarkPath() { return IndexFilePath(kBuildMarkName); }

bool SetBuildMark() {
  MakeProgramSubfolder(lv::kIndexFolderName);
  lv::IFileSystem& fileSystem = lv::FileSystem();
  int fd = -1;
  if (fileSystem.Open(BuildMarkPath(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0666, &fd) != 0) return false;
  // The mark must be on disk before any store changes, or a crash could
  // leave changed stores without it.
  const bool synced = fileSystem.Sync(fd, lv::ESync::All) == 0;
  fileSystem.Close(fd);
  return synced && CBaseDB::SyncFolder(lv::ProgramPath(lv::kIndexFolderName));
}

bool ClearBuildMark() {
  const int removed = lv::FileSystem().Unlink(BuildMarkPath());
  // Until the folder is on disk a crash could bring the mark back, which
  // only makes the next open offer a rebuild.
  const bool synced = CBaseDB::SyncFolder(lv::ProgramPath(lv::kIndexFolderName));
  return (removed == 0 || removed == ENOENT) && synced;
}

bool HasBuildMark() {
  lv::CFileInfo info;
  return lv::FileSystem().LinkStat(BuildMarkPath(), &info) == 0;
}
