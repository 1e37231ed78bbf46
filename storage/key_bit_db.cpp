/*
 * Fills one byte buffer per signature as keys are added, then writes the buffers back to back into
 * a temporary file and publishes their end offsets as the new bucket table once a rename puts that
 * file in place. The constructor builds the tables that map each UTF-16 unit to a code and a
 * signature bit. It then loads the saved table and clears it unless its last entry matches the
 * file's size. Readers copy the table and open the file under the table's lock, which
 * WriteBinaryDB also holds while it renames and fills the table, so each view pairs one file with
 * its own table.
 */
#include "storage/key_bit_db.h"

#include <fcntl.h>

#include <bit>
#include <cstring>
#include <vector>

#include "foundation/file64.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/program_folder.h"

// The bucket table is read and written as native int64 elements of a
// CGrowBuffer; its file format is little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int32_t kDigitCount = 10;
constexpr int32_t kLetterCount = 26;
constexpr int32_t kFirstLetterBit = 10;
// Letters and '_' (codes 10 to 36) share one bit per three codes: 'D' (code 13) gives 10 + 3 / 3 =
// bit 11, and '_' (36) gives 10 + 26 / 3 = bit 18.
constexpr int32_t kCodesPerLetterBit = 3;
// Bucket bytes are gathered into writes of about this size.
constexpr size_t kWriteChunk = 4 << 20;

int32_t BitOfCode(int32_t code) {
  // A digit keeps a bit of its own: code 5 gives 1 << 5.
  if (code < kDigitCount) return 1 << code;
  return 1 << (kFirstLetterBit + (code - kDigitCount) / kCodesPerLetterBit);
}

}  // namespace

CKeyBitReader::~CKeyBitReader() {
  if (m_File >= 0) m_pFileSystem->Close(m_File);
}

int32_t CKeyBitReader::GetBucketCount() const {
  // A view whose file failed to open reports no buckets, so callers never read through an invalid
  // descriptor.
  if (m_File < 0 || m_BucketEnds.empty()) return 0;
  return static_cast<int32_t>(m_BucketEnds.size() - 1);
}

bool CKeyBitReader::GetBucket(int32_t k, int64_t& start, int64_t& end) const {
  if (k < 0 || k >= GetBucketCount()) return false;
  start = m_BucketEnds[k];
  end = m_BucketEnds[k + 1];
  // Equal bounds mean an empty bucket and give false, as do bounds past the size the file had when
  // the view was taken.
  return start >= 0 && start < end && end <= m_FileSize;
}

int64_t CKeyBitReader::ReadAt(uint8_t* buffer, int64_t count, int64_t offset) const {
  if (m_File < 0 || count <= 0) return 0;
  size_t done = 0;
  // A failed read returns 0, the same as the end of the file, so a caller stops at the first
  // error.
  if (m_pFileSystem->ReadAt(m_File, buffer, static_cast<size_t>(count), offset, &done) != 0) return 0;
  return static_cast<int64_t>(done);
}

CKeyBitDB::CKeyBitDB() {
  BuildCodeTables();
  CreateBucketTable();
}

CKeyBitDB::~CKeyBitDB() {
  m_pBucketEnds->Save();
  m_Buckets.SetBufferCount(0);
}

void CKeyBitDB::BuildCodeTables() {
  // Every unit starts unindexable with bit 0; Signature relies on that 0 bit to reject a key.
  for (size_t unit = 0; unit < 0x10000; ++unit) {
    m_CharCode[unit] = kNotIndexable;
    m_CharBit[unit] = 0;
  }
  for (int32_t code = 0; code < 256; ++code) m_CodeChar[code] = 0;
  const auto define = [this](char16_t unit, uint8_t code) {
    m_CharCode[unit] = code;
    m_CharBit[unit] = BitOfCode(code);
  };
  for (int32_t d = 0; d < kDigitCount; ++d) {
    define(static_cast<char16_t>(u'0' + d), static_cast<uint8_t>(d));
    m_CodeChar[d] = u'0' + d;
  }
  for (int32_t l = 0; l < kLetterCount; ++l) {
    const uint8_t code = static_cast<uint8_t>(kDigitCount + l);
    define(static_cast<char16_t>(u'A' + l), code);
    define(static_cast<char16_t>(u'a' + l), code);
    // Upper and lower case share one code, and the code maps back to the upper-case letter.
    m_CodeChar[code] = u'A' + l;
  }
  define(u'_', kCodeUnderscore);
  m_CodeChar[kCodeUnderscore] = u'_';
}

std::u16string CKeyBitDB::BinaryDBPath() {
  return lv::FormatText(u"%s/_lv_index/BinaryDB_%05x.cdb", lv::ProgramFolder(), 0);
}

void CKeyBitDB::CreateBucketTable() {
  m_pBucketEnds = std::make_unique<CPersistBuffer>();
  m_pBucketEnds->Load(kBucketTableKey, kBucketTableNumberA, kBucketTableNumberB, CPersistBuffer::FOLDER_CACHE);
  // A stale table is cleared, so IsEmpty reports true and OpenReader gives a view with no buckets
  // until the next build writes both again.
  if (!BucketTableMatchesFile()) m_pBucketEnds->m_Data.Clear();
}

bool CKeyBitDB::BucketTableMatchesFile() const {
  CGrowBuffer& table = m_pBucketEnds->m_Data;
  if (table.GetInt64Count() != kBucketTableEntries || table.GetInt64(0) != 0) return false;
  for (int32_t k = 0; k < kBucketCount; ++k) {
    // Entries must not decrease, so each bucket's end lies at or past its start.
    if (table.GetInt64NoLock(k + 1) < table.GetInt64NoLock(k)) return false;
  }
  lv::CFileInfo status;
  if (lv::FileSystem().Stat(BinaryDBPath(), &status) != 0) return false;
  return table.GetInt64(kBucketCount) == status.m_Size;
}

std::shared_ptr<const CKeyBitReader> CKeyBitDB::OpenReader() const {
  auto reader = std::make_shared<CKeyBitReader>();
  CGrowBuffer& table = m_pBucketEnds->m_Data;
  CPriorityLock lock(table.m_pLock);
  const int32_t entries = table.GetInt64Count();
  if (entries == 0) return reader;
  lv::IFileSystem& fileSystem = lv::FileSystem();
  int fd = -1;
  // Returning here leaves the view with no descriptor and no buckets.
  if (fileSystem.Open(BinaryDBPath(), O_RDONLY, 0, &fd) != 0) return reader;
  reader->m_pFileSystem = &fileSystem;
  reader->m_File = fd;
  lv::CFileInfo status;
  if (fileSystem.StatOpen(fd, &status) != 0) return reader;
  reader->m_FileSize = status.m_Size;
  // The entries are copied under the lock, so a later rewrite does not change this view's bounds.
  const int64_t* ends = reinterpret_cast<const int64_t*>(table.GetBytePtr(0));
  reader->m_BucketEnds.assign(ends, ends + entries);
  return reader;
}

bool CKeyBitDB::IsEmpty() const {
  CGrowBuffer& table = m_pBucketEnds->m_Data;
  CPriorityLock lock(table.m_pLock);
  return table.GetInt64Count() == 0;
}

int32_t CKeyBitDB::Signature(const char16_t* units, int32_t n) const {
  int32_t signature = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t bit = m_CharBit[units[i]];
    // Example: "a1" gives bit 10 | bit 1 = 1026; any unit outside the tables has bit 0 and makes
    // the whole key -1.
    if (bit == 0) return -1;
    signature |= bit;
  }
  return signature;
}

int CKeyBitDB::AddWord(const char16_t* units, int32_t n) {
  if (n < 0 || n > kMaxKeyChars) return 0;
  const int32_t signature = Signature(units, n);
  if (signature < 0) return 0;
  m_Codes.resize(static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i < n; ++i) m_Codes[i] = m_CharCode[units[i]];
  // The key end byte 0xFF differs from every character code, the highest of which is 36.
  m_Codes[n] = kKeyEnd;
  CGrowBuffer* bucket = m_Buckets.GetOrCreateList(signature);
  if (bucket == nullptr || bucket->AppendBytes(m_Codes.data(), n + 1) != 0) return 0;
  m_TotalChars += n;
  return 0;
}

int CKeyBitDB::WriteBinaryDB() {
  lv::IFileSystem& fileSystem = lv::FileSystem();
  const std::u16string path = BinaryDBPath();
  const std::u16string temporary = lv::IFileSystem::TemporaryPathBeside(path);
  std::vector<int64_t> ends(kBucketTableEntries, 0);
  const bool written = WriteBuckets(temporary, ends);
  // The buckets are freed whether or not the write succeeded, so after a failed write their keys
  // are gone.
  m_Buckets.SetBufferCount(0);
  CGrowBuffer& table = m_pBucketEnds->m_Data;
  bool replaced = false;
  {
    // Readers take the file and the table under this lock: both change
    // here, or neither does. The table's room is made before the rename,
    // so that nothing can fail between the two.
    CPriorityLock lock(table.m_pLock);
    if (written && table.Reserve(static_cast<int32_t>(ends.size() * sizeof(int64_t))) == 0 &&
        fileSystem.Rename(temporary, path) == 0) {
      table.SetInt64Count(kBucketTableEntries);
      std::memcpy(table.GetBytePtr(0), ends.data(), ends.size() * sizeof(int64_t));
      replaced = true;
    }
  }
  if (!replaced) {
    // Only a finished temporary file is removed here; WriteBuckets removes one it could not
    // finish.
    if (written) fileSystem.Unlink(temporary);
    return 1;
  }
  // The table describes the file now in place, durable or not.
  const bool folderSynced = fileSystem.SyncFolder(lv::ParentFolder(path)) == 0;
  // Marked dirty so that Save writes the new entries; 1 is still returned when the folder or table
  // could not be synced, although the new file is already in place.
  m_pBucketEnds->m_Dirty = 1;
  const bool tableSaved = m_pBucketEnds->Save() == 0;
  return folderSynced && tableSaved ? 0 : 1;
}

bool CKeyBitDB::WriteBuckets(const std::u16string& path, std::vector<int64_t>& ends) {
  CFile64 file;
  if (!file.Open(path, CFile64::genericWrite, 0, CFile64::createAlways)) return false;
  try {
    std::vector<uint8_t> chunk;
    chunk.reserve(kWriteChunk);
    int64_t offset = 0;
    const int32_t listed = m_Buckets.GetPtrCount();
    for (int32_t k = 0; k < kBucketCount; ++k) {
      // Buckets past the list's count were never created and count as empty, but still get an end
      // entry, so every one of the kBucketCount + 1 entries is set.
      auto* bucket = k < listed ? static_cast<CGrowBuffer*>(m_Buckets.GetPtr(k)) : nullptr;
      if (bucket != nullptr && bucket->GetByteSize() > 0) {
        const uint8_t* bytes = bucket->GetBytePtr(0);
        chunk.insert(chunk.end(), bytes, bytes + bucket->GetByteSize());
        offset += bucket->GetByteSize();
      }
      ends[k + 1] = offset;
      // Whole buckets are gathered until at least 4 MiB are pending, so one write may exceed
      // kWriteChunk by up to one bucket.
      if (chunk.size() >= kWriteChunk) {
        file.Write(chunk.data(), static_cast<uint32_t>(chunk.size()));
        chunk.clear();
      }
    }
    if (!chunk.empty()) file.Write(chunk.data(), static_cast<uint32_t>(chunk.size()));
    // On disk before it takes the real name: a crash must not leave the
    // name on a file the disk never got the bytes of.
    file.Flush();
    file.Close();
    return true;
  } catch (const lv::CFileError&) {
    // A write error from CFile64 removes the partial file; the caller then discards whatever
    // offsets `ends` received.
    lv::FileSystem().Unlink(path);
    return false;
  }
}
