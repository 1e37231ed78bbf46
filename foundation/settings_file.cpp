/*
 * Binds every CSettings member to its section or numbered family of sections in the settings file
 * through one table of entries. Each entry carries accessors for a text or a number, the number's
 * range and the load pass it belongs to. Loading walks the table for one pass (the window layout,
 * or everything else with the Full entries skipped in reset mode), reads each section with a
 * default or the current value as fallback, and clamps numbers into range. Saving walks the same
 * table, first shortening the marked strings in the members themselves, then writing every
 * section. Reset relies on this split: after the file is deleted, a reset-mode load leaves the
 * Full and Layout members as memory holds them, and the following save puts them back into the
 * file.
 */
#include "foundation/settings_file.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/utf16.h"

namespace {

// Which load pass reads an entry; LoadsIn decides. Saving ignores it and writes every entry.
enum class ELoad {
  Both,    // full and reset mode
  Full,    // full mode only: a reset keeps the member
  Layout,  // only LoadWindowLayout
};

// Unwraps lv::CAtomicValue so that the accessors cast to and from the plain value type; any other
// member type passes through unchanged.
template <typename T>
struct CNumberType {
  using Type = T;
};
template <typename T>
struct CNumberType<lv::CAtomicValue<T>> {
  using Type = T;
};

// Reads and writes one number of a setting (element `index` of a family).
struct CNumberAccess {
  // Both take the element index, which single members ignore. Numbers travel as int64_t, so one
  // pair of function pointers serves int32_t, uint16_t and int64_t members alike.
  int64_t (*m_Get)(const CSettings&, size_t index);
  void (*m_Set)(CSettings&, size_t index, int64_t value);
};

template <auto Member>
constexpr CNumberAccess Scalar() {
  using Value = typename CNumberType<std::remove_cvref_t<decltype(std::declval<CSettings>().*Member)>>::Type;
  // Captureless lambdas, so they convert to the plain function pointers of CNumberAccess. Set
  // narrows with static_cast; LoadEntries clamps into the entry's range first, so the value fits
  // the member.
  return {[](const CSettings& settings, size_t) -> int64_t { return static_cast<Value>(settings.*Member); },
          [](CSettings& settings, size_t, int64_t value) { settings.*Member = static_cast<Value>(value); }};
}

template <auto Member>
constexpr CNumberAccess Element() {
  using Value = typename CNumberType<std::remove_cvref_t<decltype((std::declval<CSettings>().*Member)[0])>>::Type;
  // Value is the element type of the array member, e.g. uint16_t for m_GroupSearchFlg. The index
  // is not checked here; it comes from ElementIndex, within the family's count or the entry's
  // fixed index.
  return {
      [](const CSettings& settings, size_t index) -> int64_t { return static_cast<Value>((settings.*Member)[index]); },
      [](CSettings& settings, size_t index, int64_t value) { (settings.*Member)[index] = static_cast<Value>(value); }};
}

template <auto Side>
constexpr CNumberAccess RectSide() {
  // The only setting inside a nested struct: reaches into m_MainWindowRect through a pointer to a
  // CSettingsRect member.
  return {[](const CSettings& settings, size_t) -> int64_t { return settings.m_MainWindowRect.*Side; },
          [](CSettings& settings, size_t, int64_t value) {
            settings.m_MainWindowRect.*Side = static_cast<int32_t>(value);
          }};
}

using CTextAccess = std::u16string& (*)(CSettings&, size_t index);

// Returns a reference, so that one accessor reads the defaults object, assigns the loaded text and
// lets Save shorten the member in place.
template <auto Member>
std::u16string& TextScalar(CSettings& settings, size_t) {
  return settings.*Member;
}

template <auto Member>
std::u16string& TextElement(CSettings& settings, size_t index) {
  return (settings.*Member)[index];
}

// One section, or a numbered family of sections (the name followed by the
// number in decimal, from 0).
struct CSettingEntry {
  std::u16string_view m_Section;
  // True: m_Count sections numbered from 0, each bound to the element with the same number.
  bool m_IsFamily;
  size_t m_Count;  // sections of a family; 1 for a single section
  size_t m_Index;  // element of the member that a single section stands for
  ELoad m_Load;
  // When set, the entry is a text and m_Number, m_Min and m_Max are unused.
  CTextAccess m_Text;  // null for a number
  // Read only by Save. Every family is cut; of the single texts, all but m_FontName,
  // m_NonIndexDirStr and m_NonIndexFileStr.
  bool m_CutOnSave;
  CNumberAccess m_Number;
  // Inclusive bounds, applied with std::clamp on load only; Save writes whatever the member holds.
  int64_t m_Min;
  int64_t m_Max;
  bool m_DefaultIsCurrentValue;  // a missing section keeps what the member holds
};

// Single texts always load in both passes, and their fallback is always the built-in value.
CSettingEntry Text(std::u16string_view section, CTextAccess text, bool cutOnSave) {
  return {section, false, 1, 0, ELoad::Both, text, cutOnSave, {}, 0, 0, false};
}
CSettingEntry TextFamily(std::u16string_view section, size_t count, CTextAccess text) {
  return {section, true, count, 0, ELoad::Both, text, true, {}, 0, 0, false};
}
// Loads in both modes by default; the statistics and worker count pass ELoad::Full, the window
// layout ELoad::Layout.
CSettingEntry Number(std::u16string_view section, CNumberAccess number, int64_t min, int64_t max,
                     ELoad load = ELoad::Both) {
  return {section, false, 1, 0, load, nullptr, false, number, min, max, false};
}
// A single section for one element of an array member.
CSettingEntry NumberAt(std::u16string_view section, CNumberAccess number, size_t index, int64_t min, int64_t max) {
  return {section, false, 1, index, ELoad::Both, nullptr, false, number, min, max, false};
}
CSettingEntry NumberFamily(std::u16string_view section, size_t count, CNumberAccess number, int64_t min, int64_t max,
                           ELoad load = ELoad::Both) {
  return {section, true, count, 0, load, nullptr, false, number, min, max, false};
}
// For the statistics and phase start times: when the section is missing, the member keeps what
// memory holds instead of returning to its default of 0.
CSettingEntry KeptWhenMissing(CSettingEntry entry) {
  entry.m_DefaultIsCurrentValue = true;
  return entry;
}

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// Window coordinates and sizes stay within the 16-bit range of the display.
constexpr int64_t kCoordMin = -32768;
constexpr int64_t kCoordMax = 32767;

// Every section, in the order a new file receives them, with the range that
// the users of each number can handle.
const std::vector<CSettingEntry>& SettingEntries() {
  using S = CSettings;
  // Built once on first use and shared by every load and save. The converter flags are single
  // entries with a fixed index, so each element gets its own named section instead of a numbered
  // family.
  static const std::vector<CSettingEntry> entries = {
      Text(u"m_SearchStr", TextScalar<&S::m_SearchStr>, true),
      Text(u"m_FilterNameStr", TextScalar<&S::m_FilterNameStr>, true),
      Text(u"m_FilterDirStr", TextScalar<&S::m_FilterDirStr>, true),
      Text(u"m_EditerStr", TextScalar<&S::m_EditerStr>, true),
      Text(u"m_FontName", TextScalar<&S::m_FontName>, false),
      Text(u"m_ChangeSearchPath", TextScalar<&S::m_ChangeSearchPath>, true),
      Number(u"m_FilterNameReverse", Scalar<&S::m_FilterNameReverse>(), 0, 2),
      Number(u"m_FilterDirReverse", Scalar<&S::m_FilterDirReverse>(), 0, 2),
      Number(u"m_FileViewOffset", Scalar<&S::m_FileViewOffset>(), 0, 4096),
      Number(u"m_FileFocusOffset", Scalar<&S::m_FileFocusOffset>(), 0, 1000),
      Number(u"m_ColorBarColorPoint", Scalar<&S::m_ColorBarColorPoint>(), 100, 1000),
      Number(u"m_ColorBarColor1", Scalar<&S::m_ColorBarColor1>(), 0, 7),
      Number(u"m_ColorBarColor2", Scalar<&S::m_ColorBarColor2>(), 0, 7),
      Number(u"m_ColorBarColor3", Scalar<&S::m_ColorBarColor3>(), 0, 7),
      Number(u"m_FontCharSet", Scalar<&S::m_FontCharSet>(), 0, 255),
      Number(u"m_FontSize", Scalar<&S::m_FontSize>(), -400, 400),
      Number(u"m_FontWeight", Scalar<&S::m_FontWeight>(), 0, 1000),
      Number(u"m_FontItalic", Scalar<&S::m_FontItalic>(), 0, 1),
      Number(u"m_FontUnderline", Scalar<&S::m_FontUnderline>(), 0, 1),
      Number(u"m_FontStrikeOut", Scalar<&S::m_FontStrikeOut>(), 0, 1),
      Number(u"m_SymbolicFLG", Scalar<&S::m_SymbolicFLG>(), -1, 1),
      Number(u"m_TimeIndexFLG", Scalar<&S::m_TimeIndexFLG>(), 0, 1),
      Number(u"m_TimeIndexFLG2", Scalar<&S::m_TimeIndexFLG2>(), 0, 1),
      Number(u"m_KeyBITDB_SKIP", Scalar<&S::m_KeyBITDB_SKIP>(), 0, 1),
      Number(u"m_NonIndexDirFLG", Scalar<&S::m_NonIndexDirFLG>(), 0, 1),
      Text(u"m_NonIndexDirStr", TextScalar<&S::m_NonIndexDirStr>, false),
      Text(u"m_NonIndexFileStr", TextScalar<&S::m_NonIndexFileStr>, false),
      Number(u"m_WordMakeTHREADMAX", Scalar<&S::m_WordMakeTHREADMAX>(), 0, kMaxSlotWorkers, ELoad::Full),
      Number(u"m_cacheflg", Scalar<&S::m_cacheflg>(), 0, 1),
      Number(u"m_EditScrollChange", Scalar<&S::m_EditScrollChange>(), 0, 1),
      NumberAt(u"m_CDCW_e_TYPE_XDOC2TXT", Element<&S::m_ConverterUseFlag>(), 0, 0, 1),
      NumberAt(u"m_CDCW_c_TYPE_XDOC2TXT", Element<&S::m_ConverterCacheFlag>(), 0, 0, 1),
      NumberAt(u"m_CDCW_e_TYPE_XDOCITXT", Element<&S::m_ConverterUseFlag>(), 1, 0, 1),
      NumberAt(u"m_CDCW_c_TYPE_XDOCITXT", Element<&S::m_ConverterCacheFlag>(), 1, 0, 1),
      NumberAt(u"m_CDCW_e_TYPE_GLYPHSIFT", Element<&S::m_ConverterUseFlag>(), 2, 0, 1),
      NumberAt(u"m_CDCW_c_TYPE_GLYPHSIFT", Element<&S::m_ConverterCacheFlag>(), 2, 0, 1),
      NumberAt(u"m_CDCW_e_TYPE_PACKLISTER", Element<&S::m_ConverterUseFlag>(), 3, 0, 1),
      NumberAt(u"m_CDCW_c_TYPE_PACKLISTER", Element<&S::m_ConverterCacheFlag>(), 3, 0, 1),
      NumberAt(u"m_CDCW_e_TYPE_OCR", Element<&S::m_ConverterUseFlag>(), 4, 0, 1),
      NumberAt(u"m_CDCW_c_TYPE_OCR", Element<&S::m_ConverterCacheFlag>(), 4, 0, 1),
      NumberFamily(u"m_ListWidthYume", kListWidthCount, Element<&S::m_ListWidthYume>(), 0, kCoordMax, ELoad::Layout),
      TextFamily(u"m_KeyMemo", kKeyMemoCount, TextElement<&S::m_KeyMemo>),
      TextFamily(u"m_KeyHistory", kKeyHistoryCount, TextElement<&S::m_KeyHistory>),
      TextFamily(u"m_CKeySeparationColumnView", kSeparationRuleCount, TextElement<&S::m_CKeySeparationColumnView>),
      TextFamily(u"m_CKeySeparationColumnKey", kSeparationRuleCount, TextElement<&S::m_CKeySeparationColumnKey>),
      TextFamily(u"m_FilterNameStrN", kSearchTabCount, TextElement<&S::m_FilterNameStrN>),
      TextFamily(u"m_FilterDirStrN", kSearchTabCount, TextElement<&S::m_FilterDirStrN>),
      TextFamily(u"m_EditTabwithSStrN", kSearchTabCount, TextElement<&S::m_EditTabwithSStrN>),
      KeptWhenMissing(
          NumberFamily(u"m_StartTime", kBuildPhaseCount, Element<&S::m_StartTime>(), 0, kInt64Max, ELoad::Full)),
      NumberFamily(u"m_GroupSearchFlg", kGroupSearchFlagCount, Element<&S::m_GroupSearchFlg>(), 0, 1),
      Number(u"m_MainWindowRect_top", RectSide<&CSettingsRect::top>(), kCoordMin, kCoordMax, ELoad::Layout),
      Number(u"m_MainWindowRect_bottom", RectSide<&CSettingsRect::bottom>(), kCoordMin, kCoordMax, ELoad::Layout),
      Number(u"m_MainWindowRect_left", RectSide<&CSettingsRect::left>(), kCoordMin, kCoordMax, ELoad::Layout),
      Number(u"m_MainWindowRect_right", RectSide<&CSettingsRect::right>(), kCoordMin, kCoordMax, ELoad::Layout),
      // Show commands of a window: hide (0) to force-minimise (11).
      Number(u"m_MainWindowShowCmd", Scalar<&S::m_MainWindowShowCmd>(), 0, 11, ELoad::Layout),
      // Static bounds of the splitter offsets; the layout clamps them further to the window.
      Number(u"m_ItemPos1_x", Scalar<&S::m_ItemPos1_x>(), kCoordMin, kCoordMax, ELoad::Layout),
      Number(u"m_ItemPos1_y", Scalar<&S::m_ItemPos1_y>(), -90, kCoordMax, ELoad::Layout),
      Number(u"m_ItemPos2_x", Scalar<&S::m_ItemPos2_x>(), kCoordMin, kCoordMax, ELoad::Layout),
      Number(u"m_ItemPos2_y", Scalar<&S::m_ItemPos2_y>(), 0, kCoordMax, ELoad::Layout),
      Number(u"m_ItemPos3_x", Scalar<&S::m_ItemPos3_x>(), 50, kCoordMax, ELoad::Layout),
      Number(u"m_ItemPos3_y", Scalar<&S::m_ItemPos3_y>(), kCoordMin, kCoordMax, ELoad::Layout),
      Number(u"m_CKeySeparationFontSize", Scalar<&S::m_CKeySeparationFontSize>(), 0, 100),
      Number(u"m_CKeySeparationIconViewFlg", Scalar<&S::m_CKeySeparationIconViewFlg>(), 0, 1),
      KeptWhenMissing(Number(u"m_PeakWorkingSetSize", Scalar<&S::m_PeakWorkingSetSize>(), 0, kInt32Max, ELoad::Full)),
      KeptWhenMissing(Number(u"m_LVTotalDirSize", Scalar<&S::m_LVTotalDirSize>(), 0, kInt32Max, ELoad::Full)),
      KeptWhenMissing(Number(u"m_LVTotalFileCount", Scalar<&S::m_LVTotalFileCount>(), 0, kInt32Max, ELoad::Full)),
      KeptWhenMissing(Number(u"m_LVReadTransferCount", Scalar<&S::m_LVReadTransferCount>(), 0, kInt32Max, ELoad::Full)),
      KeptWhenMissing(
          Number(u"m_LVWriteTransferCount", Scalar<&S::m_LVWriteTransferCount>(), 0, kInt32Max, ELoad::Full)),
  };
  return entries;
}

// Example: m_KeyHistory with number 12 gives the section m_KeyHistory12. A single entry ignores
// the number, which is always 0 for it since its m_Count is 1.
std::u16string SectionName(const CSettingEntry& entry, size_t number) {
  if (!entry.m_IsFamily) return std::u16string(entry.m_Section);
  return std::u16string(entry.m_Section) + lv::AsciiToUtf16(std::to_string(number));
}

size_t ElementIndex(const CSettingEntry& entry, size_t number) { return entry.m_IsFamily ? number : entry.m_Index; }

// Example: m_WordMakeTHREADMAX (Full) loads in a Both pass in SETTINGS_LOAD_FULL but is skipped in
// SETTINGS_LOAD_RESET, keeping its value; m_ItemPos1_x (Layout) loads only in the Layout pass,
// whatever the mode.
bool LoadsIn(const CSettingEntry& entry, ELoad wanted, ESettingsLoadMode mode) {
  if (wanted == ELoad::Layout) return entry.m_Load == ELoad::Layout;
  if (entry.m_Load == ELoad::Layout) return false;
  return entry.m_Load == ELoad::Both || mode == SETTINGS_LOAD_FULL;
}

void LoadEntries(const lv::CIniFile& file, CSettings& settings, ELoad wanted, ESettingsLoadMode mode) {
  // A fresh CSettings holds the built-in initial values that serve as fallbacks.
  CSettings defaults;
  for (const CSettingEntry& entry : SettingEntries()) {
    if (!LoadsIn(entry, wanted, mode)) continue;
    for (size_t number = 0; number < entry.m_Count; ++number) {
      const std::u16string section = SectionName(entry, number);
      const size_t index = ElementIndex(entry, number);
      if (entry.m_Text != nullptr) {
        // The fallback of a text is the built-in value even when the entry is marked
        // KeptWhenMissing.
        entry.m_Text(settings, index) = file.GetProfileString(section, kSettingsKeyText, entry.m_Text(defaults, index));
        continue;
      }
      // Example: a file without m_PeakWorkingSetSize keeps the peak already in memory; a file
      // without m_FontSize falls back to -12.
      const int64_t fallback = entry.m_Number.m_Get(entry.m_DefaultIsCurrentValue ? settings : defaults, index);
      const int64_t value = file.GetProfileInt64(section, kSettingsKeyNumber, fallback);
      // The file's value or the fallback is clamped before the narrowing set: m_ColorBarColorPoint
      // 50 becomes 100, m_FontCharSet 300 becomes 255, m_ColorBarColor1 9 becomes 7.
      entry.m_Number.m_Set(settings, index, std::clamp(value, entry.m_Min, entry.m_Max));
    }
  }
}

}  // namespace

CSettingsFile::CSettingsFile() : m_Path(lv::ProgramPath(kSettingsFileName)) {}

CSettingsFile::CSettingsFile(std::u16string path) : m_Path(std::move(path)) {}

// The mode argument has no effect here: LoadsIn answers for the Layout pass before looking at the
// mode.
void CSettingsFile::LoadWindowLayout(CSettings& settings) const {
  lv::CIniFile file(m_Path);
  file.Load();
  LoadEntries(file, settings, ELoad::Layout, SETTINGS_LOAD_FULL);
}

void CSettingsFile::Load(CSettings& settings, ESettingsLoadMode mode) const {
  lv::CIniFile file(m_Path);
  file.Load();
  LoadEntries(file, settings, ELoad::Both, mode);
  // An empty filter passes every file in every mode; only in include mode
  // (0) is it written as the pattern that says so.
  if (settings.m_FilterNameStr.empty() && settings.m_FilterNameReverse == 0) settings.m_FilterNameStr = u"*;";
  if (settings.m_FilterDirStr.empty() && settings.m_FilterDirReverse == 0) settings.m_FilterDirStr = u"*;";
  // The two completion options of the variant search are always on.
  settings.m_GroupSearchFlg[0] = 1;
  settings.m_GroupSearchFlg[1] = 1;
}

// Takes a non-const reference because the first pass shortens the members themselves, so memory
// and file agree after the save.
bool CSettingsFile::Save(CSettings& settings) const {
  for (const CSettingEntry& entry : SettingEntries()) {
    if (entry.m_Text == nullptr || !entry.m_CutOnSave) continue;
    for (size_t number = 0; number < entry.m_Count; ++number) {
      std::u16string& text = entry.m_Text(settings, ElementIndex(entry, number));
      // Counts UTF-16 code units: a search string of 1500 units keeps its first 1024.
      if (text.size() > kSavedStringLimit) text.resize(kSavedStringLimit);
    }
  }
  // Creates the file first whenever the path is not a regular file.
  if (lv::GetPathKind(m_Path) != lv::PATH_FILE) lv::CIniFile::CreateEmpty(m_Path);
  lv::CIniFile file(m_Path);
  file.Load();
  // Every entry is written whatever its ELoad, so the window layout, statistics, phase start times
  // and worker count reach the file too.
  for (const CSettingEntry& entry : SettingEntries()) {
    for (size_t number = 0; number < entry.m_Count; ++number) {
      const std::u16string section = SectionName(entry, number);
      const size_t index = ElementIndex(entry, number);
      if (entry.m_Text != nullptr) {
        file.WriteProfileString(section, kSettingsKeyText, entry.m_Text(settings, index));
      } else {
        // The int64_t phase start times go through the same call as the 32-bit values.
        file.WriteProfileInt(section, kSettingsKeyNumber, entry.m_Number.m_Get(settings, index));
      }
    }
  }
  // Only this final write can make Save return false.
  return file.Save();
}

// True only when Unlink returns 0.
bool CSettingsFile::Delete() const { return lv::FileSystem().Unlink(m_Path) == 0; }

bool CSettingsFile::ConfirmAndReset(CSettings& settings) const {
  // MB_DEFBUTTON2 makes No the default answer, so pressing Enter keeps the settings.
  const int answer = lv::ShowMessageBox(kResetSettingsQuestion, lv::MB_YESNO | lv::MB_ICONWARNING | lv::MB_DEFBUTTON2);
  if (answer != lv::IDYES) return false;
  Reset(settings);
  return true;
}

void CSettingsFile::Reset(CSettings& settings) const {
  // Indices into the converter arrays, in the order given at kConverterSettingCount.
  constexpr size_t kXdoc2txt = 0, kXdocitxt = 1, kOcr = 4;
  // Read before Delete and Load, which would replace them with the built-in values (1 for the
  // document converter, 0 for OCR use).
  const int32_t documentUse = settings.m_ConverterUseFlag[kXdoc2txt];
  const int32_t documentCache = settings.m_ConverterCacheFlag[kXdoc2txt];
  const int32_t imageUse = settings.m_ConverterUseFlag[kOcr];
  const int32_t imageCache = settings.m_ConverterCacheFlag[kOcr];
  Delete();
  // With the file gone, every Both entry returns to its default. Full entries are skipped in reset
  // mode and Layout entries are outside this pass, so both keep what memory holds.
  Load(settings, SETTINGS_LOAD_RESET);
  // xdocitxt takes the document converter's flags rather than its own; the flags of Glyphsift and
  // the pack lister (2 and 3) keep the defaults just loaded.
  settings.m_ConverterUseFlag[kXdoc2txt] = settings.m_ConverterUseFlag[kXdocitxt] = documentUse;
  settings.m_ConverterCacheFlag[kXdoc2txt] = settings.m_ConverterCacheFlag[kXdocitxt] = documentCache;
  settings.m_ConverterUseFlag[kOcr] = imageUse;
  settings.m_ConverterCacheFlag[kOcr] = imageCache;
  // The statistics and the worker count live only in memory until the next
  // save, and a program that ends without saving would lose them.
  Save(settings);
}

int32_t AutomaticSlotWorkerCount(uint64_t physicalMemoryBytes) {
  // Shifting by 31 counts whole 2 GiB units. Example: 16 GiB (2^34 bytes) gives 8 + 1 = 9, 3 GiB
  // gives 2, 0 gives 1, and 64 GiB gives 33, cut to 32.
  const uint64_t count = (physicalMemoryBytes >> 31) + 1;
  // The minimum is taken before the cast, so the result always fits int32_t.
  return static_cast<int32_t>(std::min<uint64_t>(count, kMaxSlotWorkers));
}

void ApplyAutomaticSlotWorkerCount(CSettings& settings, uint64_t physicalMemoryBytes) {
  // Any non-zero value, whether set by the user or by an earlier call, is left unchanged.
  if (settings.m_WordMakeTHREADMAX == 0) settings.m_WordMakeTHREADMAX = AutomaticSlotWorkerCount(physicalMemoryBytes);
}
