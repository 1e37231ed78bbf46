/*
 * Computes MD5 digests through OpenSSL's EVP interface and turns them into uppercase hexadecimal
 * names. CMD5 hashes incrementally: construct it, call Update any number of times, then Finish,
 * which also resets the context for a new message. MD5Digest hashes one block at once. MD5Name and
 * MD5NameOfText build names from those digests.
 */
#include "foundation/md5.h"

#include <openssl/evp.h>

#include <new>
#include <vector>

#include "platform/format.h"

namespace lv {

struct CMD5::SContext {
  EVP_MD_CTX* m_pContext = nullptr;
};

// Throws bad_alloc if the context cannot be made or initialised, freeing it first; EVP_MD_CTX_free
// accepts null.
CMD5::CMD5() : m_pContext(std::make_unique<SContext>()) {
  m_pContext->m_pContext = EVP_MD_CTX_new();
  if (m_pContext->m_pContext == nullptr || EVP_DigestInit_ex(m_pContext->m_pContext, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(m_pContext->m_pContext);
    throw std::bad_alloc();
  }
}

CMD5::~CMD5() { EVP_MD_CTX_free(m_pContext->m_pContext); }

void CMD5::Update(const void* data, size_t size) {
  if (size > 0) EVP_DigestUpdate(m_pContext->m_pContext, data, size);
}

CMD5Digest CMD5::Finish() {
  CMD5Digest digest{};
  unsigned length = 0;
  EVP_DigestFinal_ex(m_pContext->m_pContext, digest.data(), &length);
  // Resets so the same object can hash the next message.
  EVP_DigestInit_ex(m_pContext->m_pContext, EVP_md5(), nullptr);
  return digest;
}

CMD5Digest MD5Digest(const void* data, size_t size) {
  CMD5Digest digest{};
  unsigned length = 0;
  EVP_Digest(data, size, digest.data(), &length, EVP_md5(), nullptr);
  return digest;
}

std::u16string MD5DigestToName(const CMD5Digest& digest) {
  static constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
  std::u16string name;
  name.reserve(kMD5NameLength);
  for (uint8_t byte : digest) {
    // Two digits per byte, high nibble first.
    name.push_back(kHexDigits[byte >> 4]);
    name.push_back(kHexDigits[byte & 0x0F]);
  }
  return name;
}

std::u16string MD5Name(const void* data, size_t size) { return MD5DigestToName(MD5Digest(data, size)); }

std::u16string MD5NameOfText(std::u16string_view text, int64_t number) {
  const std::u16string formatted = FormatText(u"%s_%016I64X", text, number);
  // Hashes the formatted text as UTF-16 bytes with the low byte first, whatever the host byte
  // order.
  std::vector<uint8_t> bytes;
  bytes.reserve(formatted.size() * 2);
  for (char16_t unit : formatted) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return MD5Name(bytes.data(), bytes.size());
}

}  // namespace lv
