// MD5 names: the program's way to turn a content, a path or a table key into
// a file name. A name is the 32 upper-case hexadecimal digits of an MD5
// digest (RFC 1321), digest byte 0 first. The converted-text cache, the saved
// buffers and the part tables of large files are named this way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lv {

inline constexpr size_t kMD5DigestSize = 16;
inline constexpr size_t kMD5NameLength = 32;

using CMD5Digest = std::array<uint8_t, kMD5DigestSize>;

// Incremental MD5 over OpenSSL's EVP interface, for contents read in pieces.
class CMD5 {
 public:
  CMD5();
  ~CMD5();
  CMD5(const CMD5&) = delete;
  CMD5& operator=(const CMD5&) = delete;

  void Update(const void* data, size_t size);
  // The digest of everything given since construction or the last Finish;
  // the object then starts over.
  CMD5Digest Finish();

 private:
  struct SContext;
  std::unique_ptr<SContext> m_pContext;
};

CMD5Digest MD5Digest(const void* data, size_t size);

// The 32 upper-case hexadecimal digits of a digest.
std::u16string MD5DigestToName(const CMD5Digest& digest);

// The MD5 name of a block of bytes.
std::u16string MD5Name(const void* data, size_t size);

// The MD5 name of a text and a number: the digest of the UTF-16LE bytes of
// the text formatted with "%s_%016I64X" (the text, '_', the number as 16
// upper-case hexadecimal digits).
std::u16string MD5NameOfText(std::u16string_view text, int64_t number);

}  // namespace lv
