/*
 * Both readers get the same folder and rewrite target, so the list and the preview show each path
 * alike; the filter reset goes through CheckFileFilters over the state's filters.
 */
#include "mainwindow/reader_paths.h"

#include <string>

#include "mainwindow/program_state.h"
#include "search/filter_pattern.h"

void MapReaderPaths(CProgramState& state) {
  const std::u16string folder = state.m_fileNameDB.GetIndexFolder();
  state.m_ListDoc.SetPathMapping(folder, state.m_ChangeSearchPath);
  state.m_PreviewDoc.SetPathMapping(folder, state.m_ChangeSearchPath);
}

void ResetFileFilters(CProgramState& state) {
  CheckFileFilters(state.m_FilterCache, -2, &state.m_DirFilter, &state.m_NameFilter, state.m_FilterDirReverse,
                   state.m_FilterNameReverse, state.m_WildMatcher2);
}
