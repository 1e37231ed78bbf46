// Dragging files out of a list to a file manager or another program: the
// paths travel as file URIs ("text/uri-list", mainwindow/model/drop_files.h)
// and the drag offers copy only, so that nothing moves the indexed files
// away. Tests answer the drag through SetFileDragHook.
#pragma once

#include <wx/dnd.h>

#include <functional>
#include <string>
#include <vector>

// Starts a drag of `paths` from `source`; nothing without paths.
void DragFiles(wxWindow* source, const std::vector<std::u16string>& paths);

// The hook gets the "text/uri-list" data and the wxDrag flags of the drag
// that would start; an empty function removes it.
using CFileDragHook = std::function<void(const std::string& uriList, int flags)>;
void SetFileDragHook(CFileDragHook hook);
