// Stepping the search text through the index's keys with ↑ and ↓: from the
// nearest key of a plain text, and by pattern for a text with wildcards,
// with the end-of-keys activities at both ends.
#include "search/key_step.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/index_build.h"
#include "indexer/index_open.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "search/search_state.h"
#include "tests/search/search_engine_test.h"
#include "tests/support/temp_program_folder.h"

namespace {

class KeyStepTest : public lv::test::CSearchEngineTest {
 protected:
  void SetUp() override {
    CSearchEngineTest::SetUp();
    ASSERT_EQ(OpenIndex(*m_Workers, *m_Index, kIndexOpenReadWrite), INDEX_OPEN_OK);
  }

  // One word per line: the keys are exactly these four, in this order.
  void BuildFourKeys() {
    lv::test::WriteFile(m_Corpus / "words.txt", "apple\napricot\nbanana\ncherry\n");
    ASSERT_EQ(Build(), BUILD_DONE);
    ASSERT_EQ(m_Index->m_WordDB.GetCount(), 4);
  }

  // One step as the search worker runs it. A walk that runs off the keys
  // would show its activity for a second: the stop flag cuts that short.
  std::u16string Step(int32_t key, std::u16string_view boxText) {
    m_Workers->m_Activity = ACT_READY;
    m_Workers->m_SearchCtl.m_Stop = 0;
    std::atomic<bool> done{false};
    std::thread cutter([&] {
      while (!done.load()) {
        const int32_t activity = m_Workers->m_Activity.load();
        if (activity == ACT_KEYSTEP_BEFORE_FIRST || activity == ACT_KEYSTEP_AFTER_LAST) {
          m_Workers->m_SearchCtl.m_Stop = 1;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const std::u16string text = StepIndexKey(*m_Workers, *m_Index, *m_Search, key, boxText);
    done = true;
    cutter.join();
    return text;
  }

  struct CStep {
    int32_t m_Key;
    std::u16string m_Text;
    int32_t m_Activity;  // 0, or the end-of-keys activity shown
  };
  void Walk(std::u16string_view boxText, const std::vector<CStep>& steps) {
    m_Search->m_KeyStepPos = kKeyStepNone;
    int n = 0;
    for (const CStep& step : steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      EXPECT_EQ(Step(step.m_Key, boxText), step.m_Text);
      EXPECT_EQ(m_Workers->m_Activity.load(), step.m_Activity);
      EXPECT_EQ(m_Search->m_KeyStepProgress[1].load(), 4);
    }
  }
};

TEST_F(KeyStepTest, PlainText_StepsFromItsNearestKey_AndStaysOnTheEdgeKeys) {
  BuildFourKeys();
  Walk(u"banana", {
                      {KEYSTEP_DOWN, u"CHERRY", 0},
                      {KEYSTEP_DOWN, u"CHERRY", ACT_KEYSTEP_AFTER_LAST},  // the step is taken back
                      {KEYSTEP_UP, u"BANANA", 0},
                      {KEYSTEP_UP, u"APRICOT", 0},
                      {KEYSTEP_UP, u"APPLE", 0},
                      {KEYSTEP_UP, u"APPLE", ACT_KEYSTEP_BEFORE_FIRST},
                      {KEYSTEP_DOWN, u"APRICOT", 0},
                  });
}

TEST_F(KeyStepTest, Pattern_WalksToTheNextMatchingKey_AndKeepsTheLastMatchAtTheEnds) {
  BuildFourKeys();
  // Typed in lower case and with a full-width asterisk.
  Walk(u"ap＊", {
                    {KEYSTEP_DOWN, u"APPLE", 0},
                    {KEYSTEP_DOWN, u"APRICOT", 0},
                    {KEYSTEP_DOWN, u"APRICOT", ACT_KEYSTEP_AFTER_LAST},
                    {KEYSTEP_UP, u"APPLE", 0},
                    {KEYSTEP_UP, u"APPLE", ACT_KEYSTEP_BEFORE_FIRST},
                });
  // Not stepping yet: ↑ starts from the last key.
  Walk(u"*r*", {{KEYSTEP_UP, u"CHERRY", 0}, {KEYSTEP_UP, u"APRICOT", 0}});
  // No key matches: the box text stays.
  Walk(u"zz*", {{KEYSTEP_DOWN, u"zz*", ACT_KEYSTEP_AFTER_LAST}});
}

TEST_F(KeyStepTest, IndexWithoutKeys_ReadsNoKeyAndKeepsTheBoxText) {
  ASSERT_EQ(m_Index->m_WordDB.GetCount(), 0);
  m_Search->m_KeyStepPos = kKeyStepNone;
  for (const std::u16string box : {u"banana", u"ban*", u""}) {
    for (int32_t key : {KEYSTEP_UP, KEYSTEP_DOWN}) {
      EXPECT_EQ(Step(key, box), box);
      EXPECT_EQ(m_Search->m_KeyStepProgress[1].load(), 0);
    }
  }
  EXPECT_EQ(m_Search->m_KeyStepPos.load(), kKeyStepNone);
}

}  // namespace
