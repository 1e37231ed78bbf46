/*
 * Builds the build options from the settings and wires the shared character tables, n-gram limit
 * and file-type table into every tree and reader; the constructor wires them once, and the index
 * open calls WireTablesAndTrees again.
 */
#include "indexer/indexer_state.h"

#include "foundation/settings.h"
#include "storage/key_order.h"

CIndexBuildOptions CIndexBuildOptions::FromSettings(const CSettings& settings) {
  CIndexBuildOptions options;
  CopyIndexOptions(options, settings);
  // m_cacheflg is not in the CopyIndexOptions list, so it is copied here on its own.
  options.m_cacheflg = settings.m_cacheflg;
  return options;
}

CIndexerState::CIndexerState() { WireTablesAndTrees(); }

void CIndexerState::WireTablesAndTrees() {
  auto wireTree = [this](CTree& tree) {
    tree.SetCharTables(&m_WildMatcher);
    tree.m_pNgramMax = &m_NgramMax;
  };
  for (CTree& tree : m_SlotTree) {
    wireTree(tree);
    tree.SetCompareMode(COMPARE_TEXT_TAIL);
  }
  for (CTree& tree : m_WorkTree) {
    wireTree(tree);
    tree.SetCompareMode(COMPARE_TEXT_TAIL);
  }
  // The key tree gets the tables and n-gram limit but keeps whatever compare mode it already has.
  wireTree(m_KeyTree);
  auto wireReader = [this](CDocText& reader) {
    reader.SetCharTables(&m_WildMatcher);
    reader.m_pFileTypes = &m_FileTypes;
  };
  for (CDocText& reader : m_Doc) wireReader(reader);
  wireReader(m_ListDoc);
  wireReader(m_PreviewDoc);
  m_fileNameDB.m_pFileTypes = &m_FileTypes;
}

void CIndexerState::SetBuildText(std::u16string_view text) {
  CPriorityLock guard(m_BuildText.m_pLock);
  m_BuildText.SetCString(text);
}

// Returns a copy made under the lock, so the caller can read it after the lock is released.
std::u16string CIndexerState::GetBuildText() {
  CPriorityLock guard(m_BuildText.m_pLock);
  return std::u16string(m_BuildText.GetCharPtr(0), static_cast<size_t>(m_BuildText.GetLength()));
}
