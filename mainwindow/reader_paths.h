// What the window redoes for the document readers and the filter verdicts
// when the index, or the settings they follow, change: the index's open, the
// option dialog and the settings reset.
#pragma once

struct CProgramState;

// The list and preview readers show paths of the indexed folder under the
// rewrite target m_ChangeSearchPath (none while it is empty).
void MapReaderPaths(CProgramState& state);

// Forgets every cached filter verdict, so that the next search judges each
// file under the current filters again.
void ResetFileFilters(CProgramState& state);
