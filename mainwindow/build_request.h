// Starting an index build: the window's index operations and the headless
// -initC build hand the build worker what it reads from the settings (the
// converter flags of the file types and the build options) and then raise
// its request, so that the build never reads settings that the UI thread may
// be editing meanwhile.
#pragma once

struct CFoundationState;
struct CIndexerState;
struct CSettings;
class CFileTypeTable;

// The use and cache flags of the converter types 0 to 4 from the settings.
void ApplyConverterSettings(const CSettings& settings, CFileTypeTable& fileTypes);

// Copies the converter flags and the build options, clears the build
// worker's stop flag and sets its request. The caller has made sure that no
// build runs and that state.m_IndexFolder names the folder to build.
void RequestIndexBuild(const CSettings& settings, CFoundationState& workers, CIndexerState& state);
