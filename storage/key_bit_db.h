// CKeyBitDB, the key-bit substring index: every key of the word database made
// only of ASCII letters, digits and '_' is filed in one of 0x80000 buckets
// chosen by which character groups occur in it, so that the variant-spelling
// search scans only the buckets whose keys can hold the characters it looks
// for. The index build fills it and writes it once per build; the variant
// search reads the file through the bucket table and the code tables.
//
// BinaryDB_00000.cdb in _lv_index: buckets 0 to 0x7FFFF back to back, no
// header. A bucket is a sequence of keys in the order they were added, each
// one byte per character (its character code) followed by the byte 0xFF.
//
// Bucket table: a CPersistBuffer in _lv_cache of kBucketCount + 1 int64
// (little-endian) entries; entry 0 is 0 and entry k + 1 the end offset of
// bucket k, so bucket k occupies the bytes from entry k to entry k + 1. A
// table that does not describe the file (wrong size, or a last entry other
// than the file's length) is stale and is not used.
//
// A rewrite replaces the file and the table together under the table's lock,
// under which readers take their view (CKeyBitReader), so no reader ever
// pairs a new file with an old table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/grow_buffer.h"
#include "storage/persist_buffer.h"

namespace lv {
class IFileSystem;
}

// A reader's view of the key-bit index: BinaryDB_00000.cdb open for reading
// and a copy of the bucket table that describes it. The file stays readable
// as it was when the view was taken, even after a rewrite has replaced it.
// Any number of threads may read through one view at once.
class CKeyBitReader {
 public:
  CKeyBitReader() = default;
  ~CKeyBitReader();
  CKeyBitReader(const CKeyBitReader&) = delete;
  CKeyBitReader& operator=(const CKeyBitReader&) = delete;

  // Number of buckets the table describes; 0 when there is nothing to read
  // (no table, or no file).
  int32_t GetBucketCount() const;
  // The bytes [start, end) of bucket k. False for an empty bucket and for
  // entries that fall or pass the file's end (a damaged or stale table):
  // that bucket is skipped, the others are still read.
  bool GetBucket(int32_t k, int64_t& start, int64_t& end) const;
  // Reads up to `count` bytes at `offset`; the number read, 0 at the end of
  // the file or on an error.
  int64_t ReadAt(uint8_t* buffer, int64_t count, int64_t offset) const;

 private:
  friend class CKeyBitDB;
  lv::IFileSystem* m_pFileSystem = nullptr;  // the one that opened m_File
  int m_File = -1;
  int64_t m_FileSize = 0;
  std::vector<int64_t> m_BucketEnds;
};

class CKeyBitDB {
 public:
  // Signatures have 19 bits: digits d bit d, letters and '_' one bit per
  // group of three codes from bit 10 (A-C bit 10 ... Y, Z and '_' bit 18).
  static constexpr int32_t kBucketCount = 0x80000;
  static constexpr int32_t kBucketTableEntries = kBucketCount + 1;
  // Character codes: '0'-'9' 0-9, letters 10-35 (case folded), '_' 36.
  static constexpr uint8_t kCodeUnderscore = 36;
  static constexpr uint8_t kNotIndexable = 255;
  static constexpr uint8_t kKeyEnd = 0xFF;
  // Keys of more characters are not filed (the tokenizer cuts tokens there).
  static constexpr int32_t kMaxKeyChars = 99999;
  // The bucket table is saved under the MD5 name of this text with the
  // number kBucketTableNumberA + kBucketTableNumberB.
  static constexpr char16_t kBucketTableKey[] = u"lumenvale_search/KeyBitDB/BucketEnds";
  static constexpr int64_t kBucketTableNumberA = 161;
  static constexpr int32_t kBucketTableNumberB = 161;

  // Builds the code tables and loads the bucket table of the last build.
  CKeyBitDB();
  // Saves the bucket table when dirty.
  ~CKeyBitDB();
  CKeyBitDB(const CKeyBitDB&) = delete;
  CKeyBitDB& operator=(const CKeyBitDB&) = delete;

  // Files one key (n units) in the bucket of its signature. Keys holding a
  // unit other than an ASCII letter, digit or '_', and keys of more than
  // kMaxKeyChars units, are ignored. Returns 0.
  int AddWord(const char16_t* units, int32_t n);
  // Writes BinaryDB_00000.cdb (under a temporary name, synced, then renamed)
  // and the bucket table, and empties the buckets. 0 on success; 1 when the
  // file could not be written, in which case the previous file and table
  // stay, or when the new file or table could not be made durable.
  // The variant scan reads the file: whoever asks for a rewrite stops the
  // scan first (search/variant_search.h StopVariantScan).
  int WriteBinaryDB();

  // A view for reading, taken under the table's lock. Without a table of a
  // build, or without the file, the view has no buckets; a missing file is
  // never created.
  std::shared_ptr<const CKeyBitReader> OpenReader() const;
  // True when no build has written the index that this table describes (the
  // table is missing or stale): the variant search needs it built first.
  bool IsEmpty() const;

  // The path of BinaryDB_00000.cdb below the program folder.
  static std::u16string BinaryDBPath();
  // The signature of one key: the OR of the bits of its units, or -1 when
  // a unit is not indexable.
  int32_t Signature(const char16_t* units, int32_t n) const;

  // One byte buffer per bucket, created on first use, while the index is
  // being filled (a list of owned buffers).
  CGrowBuffer m_Buckets;
  uint8_t m_CharCode[0x10000];
  int32_t m_CodeChar[256];
  int32_t m_CharBit[0x10000];
  int32_t m_TotalChars = 0;
  // The bucket table; readers take bucket bounds from its int64 entries.
  std::unique_ptr<CPersistBuffer> m_pBucketEnds;

 private:
  void BuildCodeTables();
  void CreateBucketTable();
  // Whether the loaded table describes the file on disk.
  bool BucketTableMatchesFile() const;
  // Writes the buckets into the file at `path` and their end offsets into
  // `ends`; false (and no file left) when it could not be written.
  bool WriteBuckets(const std::u16string& path, std::vector<int64_t>& ends);

  // The character codes of the key being added.
  std::basic_string<uint8_t> m_Codes;
};
