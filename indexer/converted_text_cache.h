// The converted-text cache: decoded texts kept as UTF-16LE files in the
// program's cache folder "_lv_cache", each named by the digest of the content
// it was made from and the type of the converter that made it. The document
// reader (indexer/doc_text.h) reads a text from here instead of converting
// its file again, and stores every text it decodes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/grow_buffer.h"
#include "foundation/md5.h"

class CFile64;

class CConvertedTextCache {
 public:
  // "_lv_cache" in the program folder.
  static std::u16string Folder();
  // The index open makes the folder; a reader that runs before it (a test,
  // a first display) makes it itself.
  static void EnsureFolder();
  // The same bytes give another text through another converter (an archive
  // renamed to .txt, a converter switched off): the file is named by the
  // content digest and the converter type together, as the MD5 name of the
  // digest's name and the type.
  static std::u16string FileFor(const lv::CMD5Digest& digest, int converterType);

  // Opens a cache file for reading and takes its length: false when it
  // cannot be opened or cannot hold a text of at most `maxBytes` (files
  // hold whole UTF-16 units).
  static bool OpenForReading(std::u16string_view cacheFile, int64_t maxBytes, CFile64& file, int64_t* length);
  // Appends the `length` bytes of an open cache file to `text` in pieces of
  // `pieceBytes`, whole units only (a file cut short while it is read keeps
  // those it gave). Throws lv::CFileError.
  static void ReadInto(CFile64& file, int64_t length, int32_t pieceBytes, CGrowBuffer& text);
  // Stores `bytes` as the cache file: written whole under a temporary name
  // and on the disk before it is renamed, so that a cache file exists only
  // complete, also after a crash (a cache file is trusted as it stands).
  // The folder must exist. 0, or 1 when it could not be stored.
  static int Write(std::u16string_view cacheFile, std::string_view bytes);
};
