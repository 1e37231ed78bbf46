/*
 * Starts a copy-only drag of file paths, sent as the "text/uri-list" text that MakeUriList builds.
 * When a hook is set, the hook gets that text and the flags, and no real drag starts.
 */
#include "mainwindow/file_drag.h"

#include <wx/toplevel.h>

#include <utility>

#include "mainwindow/model/drop_files.h"

namespace {

CFileDragHook g_FileDragHook;

}  // namespace

void DragFiles(wxWindow* source, const std::vector<std::u16string>& paths) {
  if (paths.empty()) return;
  const std::string uriList = MakeUriList(paths);
  if (g_FileDragHook) {
    g_FileDragHook(uriList, wxDrag_CopyOnly);
    return;
  }
  wxCustomDataObject data(wxDataFormat(wxT("text/uri-list")));
  data.SetData(uriList.size(), uriList.data());
  // The drag shows the program's icon.
  const auto* window = wxDynamicCast(wxGetTopLevelParent(source), wxTopLevelWindow);
  // Without a top-level parent window, the drag shows an empty icon.
  const wxIcon icon = window ? window->GetIcon() : wxIcon();
  wxDropSource drag(data, source, icon);
  drag.DoDragDrop(wxDrag_CopyOnly);
}

void SetFileDragHook(CFileDragHook hook) { g_FileDragHook = std::move(hook); }
