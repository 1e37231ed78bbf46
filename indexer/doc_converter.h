// The outside converter run for one document of the document reader
// (indexer/doc_text.h): documents, archives, images and executables become
// text through the converter of their type (indexer/converter_run.h), which
// writes it into the converter's output file.
#pragma once

#include <string>
#include <string_view>

#include "indexer/converter_run.h"

// Runs the converter of `fileType` on the file at `path` into
// lv::ConverterOutputPath(), returned in *pOutput. The converter reads
// files only: a part of a large file, whose bytes `partBytes` holds, is
// first copied into a file of its own. The converter's exit code
// (lv::kConverterReady when its text is ready), or lv::kConverterNotStarted
// when the copy of a part could not be written.
int RunDocumentConverter(const lv::CConverterContext& context, std::u16string_view path, int fileType,
                         std::string_view partBytes, std::u16string* pOutput);
