/*
 * Turns the selected rows' file numbers into distinct draggable paths, then writes those paths as
 * file URIs, each ending in CR LF.
 */
#include "mainwindow/model/drop_files.h"

#include <unordered_set>

#include "platform/file_uri.h"
#include "storage/file_part_registry.h"

std::vector<std::u16string> MakeDropFiles(std::span<const int32_t> fileNumbers,
                                          const std::function<std::u16string(int32_t)>& pathOfFile) {
  std::vector<std::u16string> paths;
  std::unordered_set<int32_t> seen;
  for (const int32_t fileNumber : fileNumbers) {
    // insert reports false for a number already seen, so each file is looked up only once, at its
    // first row.
    if (!seen.insert(fileNumber).second) continue;
    std::u16string path = pathOfFile(fileNumber);
    std::u16string filePath;
    int32_t partNumber = 0;
    // Empty paths and part paths are dropped; filePath and partNumber only receive ParsePartPath's
    // outputs.
    if (path.empty() || lv::ParsePartPath(path, &filePath, &partNumber)) continue;
    paths.push_back(std::move(path));
  }
  return paths;
}

std::string MakeUriList(const std::vector<std::u16string>& paths) {
  std::string list;
  for (const std::u16string& path : paths) {
    list += lv::FileUri(path);
    list += "\r\n";
  }
  return list;
}
