/*
 * Builds the search state with its variant scanner and an insertion-ordered key parser. It stops
 * the variant scan before any member is destroyed, and guards the request with m_RequestLock so
 * that each reader copies it whole.
 */
#include "search/search_state.h"

#include "storage/key_order.h"

CSearchState::CSearchState() : m_pScanner(std::make_unique<CParallelScanner>()) {
  m_KeyParser.SetCompareMode(COMPARE_INSERTION);
}

CSearchState::~CSearchState() { StopVariantScan(*this); }

CSearchRequest CSearchState::GetRequest() const {
  std::lock_guard<std::mutex> lock(m_RequestLock);
  return m_Request;
}

void CSearchState::SetRequest(const CSearchRequest& request) {
  std::lock_guard<std::mutex> lock(m_RequestLock);
  m_Request = request;
}

void CSearchState::SetRequestSearchText(const std::u16string& text) {
  std::lock_guard<std::mutex> lock(m_RequestLock);
  m_Request.m_SearchText = text;
}
