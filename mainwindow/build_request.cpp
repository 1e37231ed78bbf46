/*
 * Hands the build worker its inputs, which are the converter flags, the build options and the job
 * kind, before raising its request.
 */
#include "mainwindow/build_request.h"

#include "foundation/foundation_state.h"
#include "foundation/settings.h"
#include "indexer/file_types.h"
#include "indexer/indexer_state.h"

void ApplyConverterSettings(const CSettings& settings, CFileTypeTable& fileTypes) {
  for (size_t type = 0; type < kConverterSettingCount; ++type) {
    fileTypes.m_UseFlag[type] = settings.m_ConverterUseFlag[type];
    fileTypes.m_CacheFlag[type] = settings.m_ConverterCacheFlag[type];
  }
}

void RequestIndexBuild(const CSettings& settings, CFoundationState& workers, CIndexerState& state) {
  ApplyConverterSettings(settings, state.m_FileTypes);
  state.m_BuildOptions = CIndexBuildOptions::FromSettings(settings);
  // The relaxed store comes before the release store of the stop flag. A worker that acquires the
  // cleared flag therefore also sees this job kind and the options written above.
  workers.m_BuildCtl.m_JobKind.store(BUILD_JOB_INDEX, std::memory_order_relaxed);
  workers.m_BuildCtl.m_Stop.store(0, std::memory_order_release);
  // The request is raised last, after every input is in place.
  workers.m_BuildCtl.Request();
}
