#include "mainwindow/model/cache_clear.h"

#include "platform/safe_delete.h"

ECacheClear ClearCacheFolder(bool holdsLockFile, bool buildRequested) {
  if (!holdsLockFile) return ECacheClear::RefusedReadOnly;
  if (buildRequested) return ECacheClear::RefusedBuilding;
  // Files a worker holds open, and anything that cannot be deleted, stay.
  if (lv::ClearProgramFolder(lv::kCacheFolderName, holdsLockFile).m_Refused) return ECacheClear::RefusedNotFolder;
  return ECacheClear::Cleared;
}
