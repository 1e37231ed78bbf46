// The base fixture of the search tests: a corpus folder and a program folder
// of their own, and the index, workers and search state that the tests run on
// their own thread, as the workers would.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/index_build.h"
#include "indexer/indexer_state.h"
#include "platform/utf16.h"
#include "search/search_state.h"
#include "tests/support/temp_program_folder.h"

namespace lv::test {

class CSearchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Index = std::make_unique<CIndexerState>();
    m_Workers = std::make_unique<CFoundationState>();
    m_Search = std::make_unique<CSearchState>();
  }
  void TearDown() override {
    // The workers borrow the other parts: they end first.
    m_Workers.reset();
    m_Search.reset();
    m_Index.reset();
  }

  // Builds the index of the corpus folder with m_Settings.
  int32_t Build(IIndexBuildObserver* observer = nullptr) {
    m_Workers->m_BuildCtl.m_Stop = 0;
    m_Index->m_IndexFolder = Utf8ToUtf16(m_Corpus.Path());
    return RunIndexBuild(*m_Workers, *m_Index, m_Settings, observer);
  }

  CTempProgramFolder m_Corpus;  // made first: the program folder is the later one
  CTempProgramFolder m_Program;
  CSettings m_Settings;
  std::unique_ptr<CIndexerState> m_Index;
  std::unique_ptr<CFoundationState> m_Workers;
  std::unique_ptr<CSearchState> m_Search;
};

}  // namespace lv::test
