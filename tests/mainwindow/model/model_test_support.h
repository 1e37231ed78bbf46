// Helpers of the column view and list model tests: a stand-in for the list
// control that records what the model tells it and runs the model's queued
// calls on the test's thread, a tiny index of files and keys in a temporary
// program folder with the window's column views over it, and a fixed time
// zone.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/grow_buffer.h"
#include "indexer/file_name_db.h"
#include "indexer/indexer_state.h"
#include "mainwindow/model/column_setup.h"
#include "mainwindow/model/column_view.h"
#include "mainwindow/model/line_rows.h"
#include "mainwindow/model/list_model.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"
#include "search/hit_listing.h"
#include "storage/little_endian.h"
#include "storage/word_db.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {

// The list control as the model sees it. Counts above m_MaxCount are
// refused; queued calls wait for RunQueuedCalls on the test's thread, which
// stands for the UI thread.
class CFakeList : public IOwnerDataList {
 public:
  bool TrySetItemCount(int32_t count) override {
    m_OfferedCounts.push_back(count);
    if (count > m_MaxCount) return false;
    m_ItemCount = count;
    return true;
  }
  void Redraw() override { ++m_Redraws; }
  int32_t GetNextSelected(int32_t row) override {
    const auto next = m_Selected.upper_bound(row);
    return next == m_Selected.end() ? -1 : *next;
  }
  bool AskYesNo(std::u16string_view question) override {
    m_Questions.emplace_back(question);
    m_QuestionThreads.push_back(std::this_thread::get_id());
    return m_Answer;
  }
  void QueueOnUiThread(std::function<void()> call) override {
    std::lock_guard lock(m_QueueLock);
    m_Queue.push_back(std::move(call));
  }
  void PostCommand(int32_t command) override { m_Commands.push_back(command); }

  // Runs the calls queued so far; their number.
  int RunQueuedCalls() {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard lock(m_QueueLock);
      calls.swap(m_Queue);
    }
    for (std::function<void()>& call : calls) call();
    return static_cast<int>(calls.size());
  }
  // Runs queued calls until `done` holds; false after 30 seconds.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (RunQueuedCalls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  int32_t m_MaxCount = INT32_MAX;
  int32_t m_ItemCount = -1;
  std::vector<int32_t> m_OfferedCounts;
  int m_Redraws = 0;
  std::set<int32_t> m_Selected;
  bool m_Answer = false;
  std::vector<std::u16string> m_Questions;
  std::vector<std::thread::id> m_QuestionThreads;
  std::vector<int32_t> m_Commands;

 private:
  std::mutex m_QueueLock;
  std::deque<std::function<void()>> m_Queue;
};

// One file of the fixture index.
struct CFixtureFile {
  std::u16string m_Path;
  int32_t m_Date = 0;
  int32_t m_Size = 0;
  int32_t m_Status = FSTAT_INDEXED;
  int32_t m_Accepted = 0;
  int32_t m_CodePage1 = 0;
  int32_t m_CodePage2 = 0;
  uint8_t m_Digest[16] = {};
};

inline void AddInt32Record(CBaseDB& store, int32_t value) {
  uint8_t bytes[4];
  PutInt32LE(bytes, value);
  store.AddRecord(bytes, sizeof bytes);
}

// A file list and a word database in a program folder of their own, a
// listing's rows, and the window's column views over them.
class CIndexFixture {
 public:
  CIndexFixture() { Open(kIndexOpenReadWrite); }

  void Open(uint32_t flags) {
    ::mkdir(Utf16ToUtf8(ProgramPath(u"_lv_index")).c_str(), 0777);
    EXPECT_EQ(m_Files.Open(kFileNameDbName, flags), 0);
    EXPECT_EQ(m_Words.Open(kWordDbName, flags), 0);
  }

  int32_t AddFile(const CFixtureFile& file) {
    const int32_t number = m_Files.m_FName.AddRecord(file.m_Path.data(), static_cast<int32_t>(2 * file.m_Path.size()));
    AddInt32Record(m_Files.m_FDate, file.m_Date);
    AddInt32Record(m_Files.m_FSize, file.m_Size);
    AddInt32Record(m_Files.m_FStatus, file.m_Status);
    AddInt32Record(m_Files.m_MKDate, file.m_Accepted);
    AddInt32Record(m_Files.m_ACode, file.m_CodePage1);
    AddInt32Record(m_Files.m_BCode, file.m_CodePage2);
    m_Files.m_MD5NUMBER.AddRecord(file.m_Digest, sizeof file.m_Digest);
    return number;
  }
  // Adds a file whose path is the program folder's path followed by `tail`.
  int32_t AddFileAt(const std::u16string& tail, CFixtureFile file = {}) {
    file.m_Path = m_Folder.Path16() + tail;
    return AddFile(file);
  }

  void AddKey(std::u16string_view key, const std::vector<int32_t>& postings) {
    CGrowBuffer record;
    for (const int32_t value : postings) record.AddInt(value);
    m_Words.AddRecord(key.data(), static_cast<int32_t>(2 * key.size()), record);
  }

  void AddLine(int32_t fileNo, int32_t lineNo, std::u16string_view text) {
    std::lock_guard lock(m_Listing.m_Lock);
    m_Listing.m_Rows.push_back({fileNo, lineNo, std::u16string(kListingKeywordInfo), std::u16string(text)});
  }

  void InitViews(bool writable = true) { InitColumnViews(Columns(), m_Files, m_Words, m_LineRows, writable); }
  CVList (&Columns())[kColumnViewCount] { return m_pViews->m_Columns; }
  // Destroys the views (saving their stored orders' headers) and makes new
  // ones, as the next run of the program does.
  void RestartViews() {
    m_pViews.reset();
    m_pViews = std::make_unique<CColumnViews>();
  }

  // The time of a source store, set so that tests do not depend on the
  // second in which they write.
  static void SetStoreTime(CBaseDB& store, int32_t time) {
    store.m_Header.m_Time = time;
    store.SaveHeader();
  }

  CTempProgramFolder m_Folder;
  CFileNameDB m_Files;
  CWordDB m_Words;
  CListingResults m_Listing;
  CListingLineRows m_LineRows{m_Listing};

 private:
  struct CColumnViews {
    CVList m_Columns[kColumnViewCount];
  };
  std::unique_ptr<CColumnViews> m_pViews = std::make_unique<CColumnViews>();
};

// The order a column holds: the row at each position from 0 to count - 1
// (the position itself where the column has none).
inline std::vector<int32_t> SortedRows(const CVList& column, int32_t count) {
  std::vector<int32_t> rows;
  for (int32_t position = 0; position < count; ++position) {
    const int32_t row = column.GetSortedRow(position);
    rows.push_back(row == -1 ? position : row);
  }
  return rows;
}

}  // namespace lv::test
