/*
 * Runs the outside converter for one document and hands back the path it wrote to. A path that
 * parses as a part of a large file first has its bytes written into a file of their own under the
 * part's extension. The converter then writes into the output path, decoded with the code page of
 * the file type.
 */
#include "indexer/doc_converter.h"

#include "foundation/file64.h"
#include "platform/file_error.h"
#include "storage/file_part_registry.h"

namespace {

// The part's bytes in a file of their own, under the part's extension.
int CopyPartForConverter(std::u16string_view path, std::string_view bytes, std::u16string* pCopyPath) {
  *pCopyPath = lv::PartCopyPath(CFilePartRegistry::GetExtension(path));
  CFile64 copy;
  // The copy path is always created afresh, so an older copy left there cannot pass for this
  // part's bytes.
  if (!copy.Open(*pCopyPath, CFile64::genericWrite, 0, CFile64::createAlways)) return 1;
  try {
    copy.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    copy.Close();
  } catch (const lv::CFileError&) {
    // A failing write or close reports 1, which RunDocumentConverter turns into
    // kConverterNotStarted.
    return 1;
  }
  return 0;
}

}  // namespace

int RunDocumentConverter(const lv::CConverterContext& context, std::u16string_view path, int fileType,
                         std::string_view partBytes, std::u16string* pOutput) {
  std::u16string input(path);
  // For a whole file `input` stays the given path; for a part it becomes the copy's path.
  if (lv::ParsePartPath(path, nullptr, nullptr) && CopyPartForConverter(path, partBytes, &input) != 0) {
    return lv::kConverterNotStarted;
  }
  *pOutput = lv::ConverterOutputPath();
  return lv::RunConverter(context, input, *pOutput, lv::GetConverterOutputCodePage(fileType));
}
