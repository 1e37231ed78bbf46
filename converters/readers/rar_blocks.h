// The chain of blocks of a RAR archive (RAR 4 or RAR 5), walked from the
// sizes in their headers without reading their contents: whether the chain
// reaches its end within the file, and the packed size of each member.
// libarchive, which reads the members for the archive lister, takes an
// archive cut short for one that ends there and does not give packed sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lv::convert {

enum class ERarChain {
  Complete,          // up to its end-of-archive block (a RAR 4 archive may instead end with a block)
  CutShort,          // the file ends inside a block or before the end-of-archive block
  HeadersEncrypted,  // the blocks after the main header cannot be read without the password
  Broken,            // no RAR signature, or a header too short for the fields it must hold
  Unreadable,        // the file cannot be read
};

struct CRarLayout {
  ERarChain m_Chain = ERarChain::Unreadable;
  std::vector<uint64_t> m_PackedSizes;  // of each member's block, in the order of the archive
};

CRarLayout WalkRarBlocks(const std::string& path);

}  // namespace lv::convert
