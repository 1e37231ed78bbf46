// The user settings and the statistics of the last index build, one member
// per section of the settings file, each under the name of its section and
// with its default as the member's initial value. The program state holds one
// CSettings; every layer reads its settings from it. foundation/settings_file.h
// loads, saves and resets it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/atomic_value.h"

// Sizes of the numbered families (section = name followed by the number).
inline constexpr size_t kKeyMemoCount = 20;
inline constexpr size_t kKeyHistoryCount = 200;
inline constexpr size_t kSeparationRuleCount = 16;
inline constexpr size_t kSearchTabCount = 12;
inline constexpr size_t kGroupSearchFlagCount = 10;
inline constexpr size_t kBuildPhaseCount = 32;
inline constexpr size_t kListWidthCount = 10;
// Converter types with settings: 0 xdoc2txt (documents), 1 xdocitxt,
// 2 Glyphsift (executables), 3 pack lister (archives), 4 OCR (images).
inline constexpr size_t kConverterSettingCount = 5;
// Highest number of slot workers of the index build.
inline constexpr int32_t kMaxSlotWorkers = 32;

namespace lv::detail {
template <size_t N, typename T>
std::array<T, N> Filled(const T& value) {
  std::array<T, N> items;
  items.fill(value);
  return items;
}
}  // namespace lv::detail

// A window rectangle in screen coordinates (sections m_MainWindowRect_left,
// _top, _right and _bottom).
struct CSettingsRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct CSettings {
  // Search inputs and filters.
  std::u16string m_SearchStr;
  std::u16string m_FilterNameStr = u"*;";
  std::u16string m_FilterDirStr = u"*;";
  int32_t m_FilterNameReverse = 0;  // 0 include, 1 exclude, 2 regular expression
  int32_t m_FilterDirReverse = 0;
  std::array<std::u16string, kSearchTabCount> m_FilterNameStrN =
      lv::detail::Filled<kSearchTabCount>(std::u16string(u"*;"));
  std::array<std::u16string, kSearchTabCount> m_FilterDirStrN =
      lv::detail::Filled<kSearchTabCount>(std::u16string(u"*;"));
  std::array<std::u16string, kSearchTabCount> m_EditTabwithSStrN;
  std::array<std::u16string, kKeyHistoryCount> m_KeyHistory;
  // Carried from load to save unchanged.
  std::array<std::u16string, kKeyMemoCount> m_KeyMemo;
  // Options of the variant search, one unit per option box (0 = off).
  std::array<uint16_t, kGroupSearchFlagCount> m_GroupSearchFlg{};

  // Editor, path rewrite, preview and display.
  // '@': the desktop's default application for text/plain opens the file.
  std::u16string m_EditerStr = u"@";
  std::u16string m_ChangeSearchPath;
  std::u16string m_FontName = u"ＭＳ ゴシック";
  int32_t m_FontSize = -12;     // font height; negative = character height
  int32_t m_FontCharSet = 128;  // character set of the pane font
  // Effects of the pane font: the font dialog chooses the weight and the
  // slant; underline and strike-out, which GTK's chooser does not offer,
  // are set in the settings file only. 0 leaves the face as it is drawn
  // without them, which is what a file written before these keys existed
  // gives.
  int32_t m_FontWeight = 0;  // 100 (thin) to 900 (heavy), 400 normal, 700 bold
  int32_t m_FontItalic = 0;
  int32_t m_FontUnderline = 0;
  int32_t m_FontStrikeOut = 0;
  int32_t m_cacheflg = 0;  // keep every converted text in _lv_cache
  int32_t m_EditScrollChange = 0;
  int32_t m_FileViewOffset = 0;
  int32_t m_FileFocusOffset = 4;
  int32_t m_ColorBarColorPoint = 300;
  int32_t m_ColorBarColor1 = 1;  // channels: bit 0 red, bit 1 green, bit 2 blue
  int32_t m_ColorBarColor2 = 2;
  int32_t m_ColorBarColor3 = 4;

  // Extension grid rules.
  std::array<std::u16string, kSeparationRuleCount> m_CKeySeparationColumnView;
  std::array<std::u16string, kSeparationRuleCount> m_CKeySeparationColumnKey;
  int32_t m_CKeySeparationFontSize = 80;  // percent of the pane font
  int32_t m_CKeySeparationIconViewFlg = 1;

  // Index options.
  int32_t m_SymbolicFLG = -1;  // follow shortcuts; non-zero = on
  int32_t m_TimeIndexFLG = 0;
  int32_t m_TimeIndexFLG2 = 0;
  int32_t m_KeyBITDB_SKIP = 0;
  int32_t m_NonIndexDirFLG = 1;
  std::u16string m_NonIndexDirStr = u"_lv_index;_lv_cache;_lv_greplist;.svn";
  std::u16string m_NonIndexFileStr = u"*.bin;*.ncb;*.obj;";
  int32_t m_WordMakeTHREADMAX = 0;  // slot workers; 0 = chosen from the memory size
  // Indexed by converter type (sections m_CDCW_e_TYPE_* and m_CDCW_c_TYPE_*).
  std::array<int32_t, kConverterSettingCount> m_ConverterUseFlag = {1, 1, 1, 1, 0};
  std::array<int32_t, kConverterSettingCount> m_ConverterCacheFlag = {1, 1, 1, 1, 1};

  // Statistics of the last build, written by the build (MiB or counts).
  lv::CAtomicValue<int32_t> m_PeakWorkingSetSize = 0;
  lv::CAtomicValue<int32_t> m_LVTotalDirSize = 0;
  lv::CAtomicValue<int32_t> m_LVTotalFileCount = 0;
  lv::CAtomicValue<int32_t> m_LVWriteTransferCount = 0;
  lv::CAtomicValue<int32_t> m_LVReadTransferCount = 0;
  // time() at the start of each build phase, indexed by activity code; 0 = not set.
  std::array<lv::CAtomicValue<int64_t>, kBuildPhaseCount> m_StartTime{};

  // Window layout.
  CSettingsRect m_MainWindowRect;  // all 0 = the built-in window size
  int32_t m_MainWindowShowCmd = 5;
  int32_t m_ItemPos1_x = 154;
  int32_t m_ItemPos1_y = 154;
  int32_t m_ItemPos2_x = 50;
  int32_t m_ItemPos2_y = 150;
  int32_t m_ItemPos3_x = 300;
  int32_t m_ItemPos3_y = 0;
  // Column widths of the line list; 1 = keep the built-in width.
  std::array<int32_t, kListWidthCount> m_ListWidthYume = lv::detail::Filled<kListWidthCount>(int32_t{1});
};
