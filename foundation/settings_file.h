// The settings file "Lumenvale_search.ini" in the program folder: loading it
// into CSettings (full or reset), saving every section, the settings reset,
// and the worker count chosen from the memory size. The file is a UTF-16LE
// private-profile file (platform/ini_file.h) with one section per setting,
// named like the member, holding the key "int" or "wchar_t".
//
// Loading never trusts the file: every number is brought into its valid
// range. All functions run on the UI thread; a save after an index build is
// handed to the UI thread (or made from a copy taken there), since the save
// shortens string members in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/settings.h"

inline constexpr std::u16string_view kSettingsFileName = u"Lumenvale_search.ini";
inline constexpr std::u16string_view kSettingsKeyNumber = u"int";
inline constexpr std::u16string_view kSettingsKeyText = u"wchar_t";
// Strings marked for it (and every string family) are cut to this many
// characters when saved.
inline constexpr size_t kSavedStringLimit = 1024;

// Question of the settings reset (Yes/No, exclamation icon, No the default).
inline constexpr std::u16string_view kResetSettingsQuestion =
    u"エディター設定及び、\r\nファイルのフィルター設定を初期化します。\r\n宜しいですか？";

enum ESettingsLoadMode : int {
  SETTINGS_LOAD_FULL = 0,   // start-up and the wizard's abandon: everything but the window layout
  SETTINGS_LOAD_RESET = 1,  // the settings reset: keeps statistics, worker count and phase start times
};

class CSettingsFile {
 public:
  // The file "Lumenvale_search.ini" in the program folder.
  CSettingsFile();
  explicit CSettingsFile(std::u16string path);

  const std::u16string& Path() const { return m_Path; }

  // Reads the window layout sections (rectangle, show command, splitter
  // offsets, line-list column widths); a missing value gives the default.
  void LoadWindowLayout(CSettings& settings) const;

  // Reads every other section; a missing value gives the default (for the
  // statistics and the phase start times: the member's current value). Then
  // an empty m_FilterNameStr or m_FilterDirStr in include mode becomes "*;",
  // and units 0 and 1 of m_GroupSearchFlg become 1.
  void Load(CSettings& settings, ESettingsLoadMode mode) const;

  // Cuts the strings marked for it to 1024 characters (the members too),
  // creates the file holding only the byte-order mark when there is none,
  // and writes all 394 sections. Returns false when the file could not be
  // written; that is no error for the user.
  bool Save(CSettings& settings) const;

  // Deletes the file (settings reset, wizard abandon).
  bool Delete() const;

  // The settings reset behind the menu command: asks kResetSettingsQuestion
  // and, on Yes, deletes the file, loads in reset mode, keeps the converter
  // flags of xdoc2txt (also given to xdocitxt) and of OCR, and saves the
  // result at once, so that the file holds the defaults together with the
  // kept statistics, worker count and window layout. Returns true when the
  // reset happened; the window then shows the new values.
  bool ConfirmAndReset(CSettings& settings) const;
  // The same without the question.
  void Reset(CSettings& settings) const;

 private:
  std::u16string m_Path;
};

// Worker count for m_WordMakeTHREADMAX 0: one per whole 2 GiB of physical
// memory plus one, at most kMaxSlotWorkers.
int32_t AutomaticSlotWorkerCount(uint64_t physicalMemoryBytes);
// When m_WordMakeTHREADMAX is 0, stores the automatic count into it, so that
// the next save writes the count.
void ApplyAutomaticSlotWorkerCount(CSettings& settings, uint64_t physicalMemoryBytes);
