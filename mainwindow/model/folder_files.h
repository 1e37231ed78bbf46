// The files of one folder that a wildcard pattern names, in name order: the
// batch search reads its key files from the list ListFolderFiles makes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Empties `files`, then appends "<folder>/<name>" for every regular file (or
// link to one) in the pattern's folder whose name matches the pattern's last
// element as a whole ('*' any run, '?' any one unit, ASCII letters without
// case), in name order: the folder is the pattern up to its last '/',
// without trailing '/'. Folders and other entries are left out; a pattern
// whose folder is missing lists nothing.
void ListFolderFiles(std::u16string_view pattern, std::vector<std::u16string>& files);
