/*
 * Routes each call either to an open part of a large file, through g_FilePartRegistry, or to a
 * file on disk through CFile64; whether m_pPart is set picks the route. Close, which the
 * destructor also runs, hands the part back so the registry can close the shared file once no part
 * holds it.
 */
#include "storage/file_lv.h"

CFileLV::~CFileLV() {
  try {
    Close();
  } catch (const lv::CFileError&) {
    // A file that was only read loses nothing when its close fails.
  }
}

bool CFileLV::Open(std::u16string_view path, uint32_t openFlags, lv::CFileError* error) {
  Close();
  if (CFilePartRegistry::IsPartPath(path)) {
    m_pPart = g_FilePartRegistry.OpenPart(path, 0);
    return m_pPart != nullptr;
  }
  // Clears the top four bits, the program's own flags, before the framework sees them.
  return m_File.OpenWithFlags(path, openFlags & 0x0FFFFFFF, error);
}

uint32_t CFileLV::Read(void* buffer, uint32_t count) {
  if (m_pPart) return g_FilePartRegistry.ReadPart(m_pPart.get(), buffer, count);
  return m_File.Read(buffer, count);
}

void CFileLV::Write(const void* buffer, uint32_t count) {
  if (m_pPart) return;
  m_File.Write(buffer, count);
}

int64_t CFileLV::Seek(int64_t offset, int origin) {
  if (m_pPart) {
    switch (origin) {
      case CFile64::begin:
        m_pPart->m_Position = offset;
        break;
      case CFile64::current:
        m_pPart->m_Position += offset;
        break;
      case CFile64::end:
        m_pPart->m_Position = m_pPart->m_PartLength + offset;
        break;
      default:
        break;
    }
    return m_pPart->m_Position;
  }
  const bool forward = offset >= 0;
  // CFile64 takes a distance and a direction: an offset of -10 becomes distance 10 with direction
  // 0.
  const uint64_t distance = forward ? uint64_t(offset) : uint64_t(0) - uint64_t(offset);
  return m_File.Seek(distance, origin, forward ? 1 : 0);
}

int64_t CFileLV::GetLength() {
  if (m_pPart) return m_pPart->m_PartLength;
  return m_File.GetLength();
}

bool CFileLV::GetInfo(lv::CFileInfo* info) const { return !m_pPart && m_File.GetInfo(info); }

void CFileLV::Close() {
  CPriorityLock lock(&m_Lock);
  if (m_pPart) {
    g_FilePartRegistry.ClosePart(std::move(m_pPart));
    m_pPart.reset();
    return;
  }
  if (m_File.IsOpen()) m_File.Close();
}
