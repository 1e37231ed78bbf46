// The index build and an update on a disk that fails: the calls the build
// makes on the index's files failed in turn (a full disk, an I/O error, a
// failed rename or sync), and a crash right after each sync point. The build
// never reports success after a failure that cost anything; the index opens
// as it was (or, once the new index has taken its place, as the new one), or
// says it is damaged and offers the rebuild; the indexed files are never
// touched; and the next build without faults completes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "foundation/status_texts.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/file_system.h"
#include "platform/utf16.h"
#include "tests/indexer/file_list_fixture.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/recording_message_box.h"
#include "tests/support/temp_program_folder.h"

namespace {

using lv::EFileCall;
using lv::test::CFaultFileSystem;
using lv::test::CFileFault;
using lv::test::CTempProgramFolder;

// The corpus before and after the change an update indexes: one file
// changed, one added. The files are dated kCorpusTime; the changed and
// added ones get the time they are written at.
constexpr int64_t kCorpusTime = 1700000000;
using CCorpus = std::map<std::string, std::string>;
const CCorpus kOldCorpus = {
    {"a.txt", "alphaword sharedword\n2020/1/2 meeting\n"},
    {"sub/b.txt", "bravoword sharedword\n"},
    {"sub/c.txt", "charlieword\n"},
};
const CCorpus kNewCorpus = {
    {"a.txt", "alphaword sharedword\n2020/1/2 meeting\n"},
    {"sub/b.txt", "deltaword sharedword tail\n"},
    {"sub/c.txt", "charlieword\n"},
    {"e.txt", "echoword sharedword\n"},
};
// Stored upper-cased, as the tokenizer keeps them.
const char16_t* const kSearchedWords[] = {u"ALPHAWORD", u"BRAVOWORD", u"CHARLIEWORD",
                                          u"DELTAWORD", u"ECHOWORD",  u"SHAREDWORD"};

// What a search for each word finds: the corpus paths of the indexed files
// whose postings hold it.
using CAnswers = std::map<std::u16string, std::set<std::string>>;

CAnswers ExpectedAnswers(const CCorpus& corpus) {
  CAnswers answers;
  for (const char16_t* word : kSearchedWords) {
    std::set<std::string>& files = answers[word];
    std::string lower = lv::Utf16ToUtf8(word);
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [path, text] : corpus) {
      if (text.find(lower) != std::string::npos) files.insert(path);
    }
  }
  return answers;
}

// The user's files as they are on disk: bytes and modification times.
struct CFileState {
  std::string m_Bytes;
  int64_t m_Seconds = 0;
  int64_t m_Nanoseconds = 0;
  bool operator==(const CFileState&) const = default;
};

// A program state over the current program folder with the index open
// read-write through the file system installed now. No slot or merge
// workers: the build runs on this thread, so that its calls come in the
// same order every time.
class CIndexSession {
 public:
  CIndexSession() { m_OpenResult = OpenIndex(m_Workers, m_State, kIndexOpenReadWrite); }

  int32_t Build(const std::string& folder, IIndexBuildObserver* observer = nullptr) {
    m_Workers.m_BuildCtl.m_Stop = 0;
    m_State.m_IndexFolder = lv::Utf8ToUtf16(folder);
    return RunIndexBuild(m_Workers, m_State, CSettings(), observer);
  }

  // What the open index answers, with the paths relative to `corpus`.
  CAnswers Answers(const std::string& corpus) {
    CAnswers answers;
    for (const char16_t* word : kSearchedWords) {
      std::set<std::string>& files = answers[word];
      const std::u16string key(word);
      const int32_t record = m_State.m_WordDB.Find(key.data(), static_cast<int32_t>(key.size()));
      if (record < 0) continue;
      CGrowBuffer found;
      CGrowBuffer numbers;
      if (m_State.m_WordDB.GetFileNumbers(record, found, numbers) == 0) continue;
      for (int32_t i = 0; i < numbers.GetIntCount(); ++i) {
        const int32_t file = numbers.GetInt(i);
        if ((m_State.m_fileNameDB.GetStatus(file) & kStatusResultMask) != FSTAT_INDEXED) continue;
        std::u16string path;
        m_State.m_fileNameDB.GetName(file, path);
        files.insert(lv::Utf16ToUtf8(path).substr(corpus.size() + 1));
      }
    }
    return answers;
  }

  int m_OpenResult = INDEX_OPEN_FAILED;
  CIndexerState m_State;
  CFoundationState m_Workers;
};

// Where each phase of the build began, in calls of each kind made before it.
class CPhaseMarks : public IIndexBuildObserver {
 public:
  explicit CPhaseMarks(CFaultFileSystem& fs) : m_FileSystem(fs) {}
  void OnBuildActivity(int32_t activity) override {
    CMark mark;
    mark.m_Activity = activity;
    for (int32_t kind = 0; kind < lv::kFileCallKinds; ++kind) {
      mark.m_CallsBefore[kind] = m_FileSystem.GetCallCount(static_cast<EFileCall>(kind));
    }
    m_Marks.push_back(mark);
  }
  // The phase in which a call was made (-1 before the first).
  int32_t PhaseOf(const CFaultFileSystem::CCall& call) const {
    int32_t phase = -1;
    for (const CMark& mark : m_Marks) {
      if (mark.m_CallsBefore[static_cast<int32_t>(call.m_Kind)] < call.m_Ordinal) phase = mark.m_Activity;
    }
    return phase;
  }

 private:
  struct CMark {
    int32_t m_Activity = 0;
    int64_t m_CallsBefore[lv::kFileCallKinds] = {};
  };
  CFaultFileSystem& m_FileSystem;
  std::vector<CMark> m_Marks;
};

// The path of the call that `fault` failed, for the messages.
std::string FailedCallPath(const CFaultFileSystem& fs, const CFileFault& fault) {
  for (const CFaultFileSystem::CCall& call : fs.GetCalls()) {
    if (call.m_Kind == fault.m_Kind && call.m_Ordinal == fault.m_First) return lv::Utf16ToUtf8(call.m_Path);
  }
  return std::string();
}

class IndexBuildFaults : public ::testing::Test {
 protected:
  IndexBuildFaults() { m_Disk.SkipDiskSyncs(); }
  lv::IFileSystem& Disk() { return m_Disk; }

  // The corpus as its user left it, well before the build (a file read
  // within the second of its time is read again by every update).
  void WriteCorpus(const CCorpus& corpus) {
    for (const auto& [path, text] : corpus) lv::test::WriteFileAt(m_Corpus / path, text, kCorpusTime);
  }

  std::map<std::string, CFileState> UserFiles() const {
    std::map<std::string, CFileState> files;
    for (const auto& [path, text] : kNewCorpus) {
      struct stat info {};
      CFileState file;
      if (stat((m_Corpus / path).c_str(), &info) == 0) {
        file.m_Bytes = lv::test::ReadFile(m_Corpus / path);
        file.m_Seconds = info.st_mtim.tv_sec;
        file.m_Nanoseconds = info.st_mtim.tv_nsec;
      }
      files[path] = file;
    }
    return files;
  }

  // The index the faulted build starts from, built in the current program
  // folder, and the corpus as the faulted build is to find it; the files
  // an update does not change keep their times.
  void MakePreviousIndex(bool update) {
    lv::test::RemoveTree(m_Corpus.Path() + "/sub");
    for (const auto& [path, text] : kNewCorpus) std::remove((m_Corpus / path).c_str());
    if (!update) return WriteCorpus(kNewCorpus);
    WriteCorpus(kOldCorpus);
    {
      CIndexSession session;
      ASSERT_EQ(session.m_OpenResult, INDEX_OPEN_OK);
      ASSERT_EQ(session.Build(m_Corpus.Path()), BUILD_DONE);
    }
    for (const auto& [path, text] : kNewCorpus) {
      const auto old = kOldCorpus.find(path);
      if (old == kOldCorpus.end() || old->second != text) lv::test::WriteFile(m_Corpus / path, text);
    }
  }

  // What the index may answer after a build that failed or crashed: the
  // previous answers; the previous ones without the changed files, once
  // the scan has written the file list (a changed file's old record is
  // retired, its new one waits to be read); or the new answers, once the
  // new word database took the old one's place.
  static std::vector<CAnswers> SoundAnswers(bool update) {
    const CCorpus previous = update ? kOldCorpus : CCorpus();
    CCorpus unchanged;
    for (const auto& [path, text] : previous) {
      const auto now = kNewCorpus.find(path);
      if (now != kNewCorpus.end() && now->second == text) unchanged[path] = text;
    }
    return {ExpectedAnswers(previous), ExpectedAnswers(unchanged), ExpectedAnswers(kNewCorpus)};
  }
  static CAnswers NewAnswers() { return ExpectedAnswers(kNewCorpus); }

  // Runs the build under test through `fs`; its result.
  int32_t BuildThrough(CFaultFileSystem& fs, const std::function<void()>& armed,
                       IIndexBuildObserver* observer = nullptr) {
    lv::CScopedFileSystem scope(fs);
    CIndexSession session;
    EXPECT_EQ(session.m_OpenResult, INDEX_OPEN_OK);
    armed();
    // The build runs on a worker thread of the program, where an exception
    // would end the program.
    try {
      return session.Build(m_Corpus.Path(), observer);
    } catch (const std::exception& error) {
      ADD_FAILURE() << "the build threw: " << error.what();
      return BUILD_FAILED;
    }
  }

  // The index after a build that reported success: it opens and answers
  // for every file as it is now.
  void ExpectCompleteIndex() {
    CIndexSession reopened;
    ASSERT_EQ(reopened.m_OpenResult, INDEX_OPEN_OK);
    EXPECT_EQ(reopened.Answers(m_Corpus.Path()), NewAnswers());
  }

  // The index after a failed or crashed build: it opens with one of the
  // `sound` answers, or reports itself damaged with the rebuild offered and
  // is deleted, as the user's yes would. Then a build without faults
  // completes and answers.
  void ExpectUsableOrDamagedThenRebuilt(const std::vector<CAnswers>& sound) {
    {
      const size_t shownBefore = m_Boxes.Shown().size();
      CIndexSession reopened;
      if (reopened.m_OpenResult == INDEX_OPEN_OK) {
        const CAnswers answers = reopened.Answers(m_Corpus.Path());
        EXPECT_NE(std::find(sound.begin(), sound.end(), answers), sound.end()) << ::testing::PrintToString(answers);
      } else {
        EXPECT_EQ(reopened.m_OpenResult, INDEX_OPEN_DAMAGED);
        const auto shown = m_Boxes.Shown();
        ASSERT_GT(shown.size(), shownBefore);
        EXPECT_EQ(shown.back().m_Text, kIndexDamagedMessage);
        ASSERT_EQ(DeleteIndex(reopened.m_State, true), 0);
      }
    }
    CIndexSession next;
    ASSERT_EQ(next.m_OpenResult, INDEX_OPEN_OK);
    EXPECT_EQ(next.Build(m_Corpus.Path()), BUILD_DONE);
    EXPECT_EQ(next.Answers(m_Corpus.Path()), NewAnswers());
  }

  // A fault for the first call of each kind on each file in each phase of
  // the build, the errnos of the kind taken in turn: every store, run and
  // step meets each kind of failure, in a few hundred builds. The calls on
  // the indexed files, the walk's and the reader's, are left out: the build
  // records their failures per file. The sync points of the clean build go
  // into *firstSync .. *lastSync.
  std::vector<CFileFault> FaultsOfACleanBuild(bool update, int64_t* firstSync, int64_t* lastSync) {
    CTempProgramFolder program;
    MakePreviousIndex(update);
    CFaultFileSystem fs(Disk());
    CPhaseMarks phases(fs);
    EXPECT_EQ(BuildThrough(
                  fs,
                  [&] {
                    *firstSync = fs.GetSyncCount();
                    fs.RecordCalls();
                  },
                  &phases),
              BUILD_DONE);
    *lastSync = fs.GetSyncCount();
    std::vector<CFileFault> faults;
    std::set<std::tuple<EFileCall, std::u16string, int32_t>> seen;
    std::map<EFileCall, size_t> turns;
    for (const CFaultFileSystem::CCall& call : fs.GetCalls()) {
      const std::string path = lv::Utf16ToUtf8(call.m_Path);
      if (path == m_Corpus.Path() || path.rfind(m_Corpus.Path() + "/", 0) == 0) continue;
      const auto errnos = kBuildFaults.find(call.m_Kind);
      if (errnos == kBuildFaults.end() || !seen.insert({call.m_Kind, call.m_Path, phases.PhaseOf(call)}).second) {
        continue;
      }
      const size_t turn = turns[call.m_Kind]++;
      faults.push_back({call.m_Kind, call.m_Ordinal, 1, errnos->second[turn % errnos->second.size()]});
    }
    return faults;
  }

  void SweepFaults(bool update) {
    int64_t firstSync = 0;
    int64_t lastSync = 0;
    const std::vector<CFileFault> faults = FaultsOfACleanBuild(update, &firstSync, &lastSync);
    std::set<EFileCall> kinds;
    for (const CFileFault& fault : faults) kinds.insert(fault.m_Kind);
    EXPECT_EQ(kinds.size(), kBuildFaults.size());
    for (const CFileFault& fault : faults) {
      SCOPED_TRACE(lv::test::DescribeFault(fault));
      CTempProgramFolder program;
      MakePreviousIndex(update);
      const auto userFiles = UserFiles();
      CFaultFileSystem fs(Disk());
      const int32_t result = BuildThrough(fs, [&] {
        fs.RecordCalls();
        fs.AddFault(fault);
      });
      ASSERT_EQ(fs.GetFailedCallCount(), 1);
      SCOPED_TRACE(FailedCallPath(fs, fault));
      EXPECT_EQ(UserFiles(), userFiles);
      // Success may be reported only where the failed call cost nothing
      // (measuring the statistics, deleting what is not there): the index
      // is then complete and opens as such.
      if (result == BUILD_DONE) {
        ExpectCompleteIndex();
      } else {
        ExpectUsableOrDamagedThenRebuilt(SoundAnswers(update));
      }
    }
  }

  void SweepCrashes(bool update) {
    int64_t firstSync = 0;
    int64_t lastSync = 0;
    FaultsOfACleanBuild(update, &firstSync, &lastSync);
    ASSERT_GT(lastSync, firstSync);
    for (int64_t crashPoint = firstSync; crashPoint <= lastSync; ++crashPoint) {
      SCOPED_TRACE(crashPoint);
      CTempProgramFolder program;
      MakePreviousIndex(update);
      const auto userFiles = UserFiles();
      CFaultFileSystem fs(Disk());
      fs.TrackDurability();
      BuildThrough(fs, [&] { fs.CrashAfterSync(crashPoint); });
      fs.SimulateCrash();
      EXPECT_EQ(UserFiles(), userFiles);
      ExpectUsableOrDamagedThenRebuilt(SoundAnswers(update));
    }
  }

  // Every kind of call that writes or makes durable, with the errnos a
  // failing disk gives.
  const std::map<EFileCall, std::vector<int>> kBuildFaults = {
      {EFileCall::Open, {ENOSPC, EIO}}, {EFileCall::Write, {ENOSPC, EIO}}, {EFileCall::Sync, {EIO}},
      {EFileCall::SyncFolder, {EIO}},   {EFileCall::Rename, {EIO}},        {EFileCall::Unlink, {EIO}},
  };

  CTempProgramFolder m_Corpus;
  lv::test::CRecordingMessageBox m_Boxes;
  // Every build of the test, the faulted ones through a stand-in over it.
  CFaultFileSystem m_Disk;
  lv::CScopedFileSystem m_DiskScope{m_Disk};
};

TEST_F(IndexBuildFaults, FirstBuildWithAnyCallFailed_DoneOnlyWhenCompleteAndTheNextBuildCompletes) {
  SweepFaults(false);
}

TEST_F(IndexBuildFaults, UpdateWithAnyCallFailed_KeepsThePreviousIndexOrOffersTheRebuild) { SweepFaults(true); }

TEST_F(IndexBuildFaults, FirstBuildCrashedAtEachSyncPoint_OpensUsableOrDamaged) { SweepCrashes(false); }

TEST_F(IndexBuildFaults, UpdateCrashedAtEachSyncPoint_OpensWithOldOrNewAnswersOrDamaged) { SweepCrashes(true); }

}  // namespace
