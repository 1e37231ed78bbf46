// CColorCEdit, the preview pane: an editor that shows a document's text and
// marks every occurrence of the three highlight slots (強調1 to 強調3) in the
// lines that are visible, each slot in its tint of the pane's text and
// background colours. The main window holds one per search tab; the preview
// reader clears its marks when it loads, and the hit marking reads its slots
// through a snapshot. Offsets and lines are those of the text as the
// program holds it (UTF-16 units, lines as shown, so a wrapped line counts
// as several), whatever the editor counts in.
#pragma once

#include <wx/stc/stc.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "indexer/doc_text_observer.h"
#include "indexer/hit_marking.h"
#include "mainwindow/model/text_offsets.h"

class CWildMatcher;

class CColorCEdit : public wxStyledTextCtrl, public IDocTextHighlight {
 public:
  // Indicators of the slots' marks: a box under the text in the tinted
  // background, then the tinted text colour. Scintilla leaves the
  // indicators from 8 on to its containers.
  static constexpr int kFirstBoxIndicator = 8;
  static constexpr int kFirstTextIndicator = kFirstBoxIndicator + kHighlightSlotCount;
  // At most this many lines are scanned at once.
  static constexpr int32_t kMaxScannedLines = 500;

  // A pane whose long lines wrap (`wrapLines`) or scroll sideways.
  CColorCEdit(wxWindow* parent, wxWindowID id, bool wrapLines);

  // --- Text ---
  // Replaces the text, whole (a lone surrogate shows as U+FFFD, one unit as
  // well), and scrolls to its start. The editor takes it in pieces
  // (kPanePieceUnits), the pane's offset index with it.
  void SetPaneText(std::u16string_view text);
  std::u16string GetPaneText();
  // The text's font; the line height follows it.
  void SetPaneFont(const wxFont& font);

  // --- Lines as shown and UTF-16 offsets ---
  int32_t GetFirstDisplayLine() const;
  int32_t GetDisplayLineCount();
  // The offset of the first character shown on `line`; -1 for no such line.
  int32_t GetDisplayLineStart(int32_t line);
  // The line that shows the character at `offset`.
  int32_t GetDisplayLineOf(int32_t offset);
  // The text shown on `line` without its line end, at most `limit` units.
  std::u16string GetDisplayLineText(int32_t line, int32_t limit);
  // Scrolls by `lines` (negative: up), as far as the text allows.
  void ScrollDisplayLines(int32_t lines);
  void SetTextSelection(int32_t start, int32_t end);
  void GetTextSelection(int32_t* start, int32_t* end);
  // The editor's byte position of a UTF-16 offset, and back.
  int ToPosition(int32_t offset);
  int32_t ToOffset(int position);

  // --- Highlight slots ---
  // Stores the text of slot 0 to 2 and compiles it as an expression whatever
  // the slot's mode; non-zero when it is not a valid one. The marks follow
  // at the next pass.
  int SetHighlightPattern(std::u16string_view text, int32_t slot);
  void SetSlotOptions(int32_t slot, int32_t matchCase, int32_t wholeWord, int32_t useRegex);
  const std::array<CMarkSlot, kHighlightSlotCount>& GetSlots() const { return m_Slots; }
  // The tint divisor (the setting m_ColorBarColorPoint) and the slots'
  // colour numbers (m_ColorBarColor1 to 3).
  void SetTints(int32_t colorPoint, const std::array<int32_t, kHighlightSlotCount>& masks);
  // Removes the marks of one slot, or of all.
  void ClearColor(int32_t slot);
  // Any thread (the preview reader calls it when it loads): queued to the
  // UI thread.
  void ClearAllColors() override;
  // The next pass scans the visible lines anew.
  void ResetColorFields();
  // One pass: rescans the visible lines when the view scrolled, the text
  // changed or a slot changed since the last scan. The window's refresh
  // calls it on every tick; scrolling and editing call it too.
  void Repaint();
  // Measures the line height and the visible lines.
  void UpdateMetrics();
  // The slot whose mark covers the character at `offset`; -1 for none.
  int32_t GetMarkSlotAt(int32_t offset);

  // The work of the last rescan: the length of text run through offset
  // conversions (UTF-8 bytes read back and UTF-16 units walked) and the
  // steps of the expression engine (at most kScanExpressionSteps). Tests
  // and the benchmark read it.
  struct CRescanWork {
    int64_t m_ConvertedLength = 0;
    int64_t m_ExpressionSteps = 0;
  };
  CRescanWork GetLastRescanWork() const { return m_LastRescanWork; }
  // The text run through offset conversions since the pane was made.
  int64_t GetConvertedLength() const { return m_ConvertedLength; }

  // Tables of the plain search; without them nothing is marked.
  const CWildMatcher* m_pCharTables = nullptr;
  int32_t m_ColorPoint = 300;
  std::array<int32_t, kHighlightSlotCount> m_ColorMask{1, 2, 4};
  // 0 when the slot's text did not compile at the last SetHighlightPattern.
  std::array<int32_t, kHighlightSlotCount> m_RegexValid{1, 1, 1};
  // Pixel height of a line, the first visible line and the lines scanned.
  int32_t m_LineHeight = 8;
  int32_t m_FirstVisibleLine = 0;
  int32_t m_VisibleLineCount = 0;

 private:
  void OnUpdateUi(wxStyledTextEvent& event);
  void OnModified(wxStyledTextEvent& event);
  void OnSize(wxSizeEvent& event);
  void ApplyTints();
  void RescanVisibleLines(bool bottomUp);
  // Byte position where `line` (as shown) starts; -1 for no such line.
  int DisplayLineStartPosition(int32_t line);
  // The line (as shown) of a byte position.
  int32_t DisplayLineOfPosition(int position);
  // Byte position where `line` (as shown) starts when it is on the screen
  // or the one just below it, found where it is drawn; -1 otherwise. The
  // editor finds the part of a wrapped line that a height shows at once,
  // but the height of a position only through the parts before it, which
  // for a line of many megabytes are many.
  int ShownLineStart(int32_t line);
  // Byte position where the line after `line` (as shown), which starts at
  // `start`, starts; -1 for none.
  int NextDisplayLineStart(int32_t line, int start);
  // Byte position where the line (as shown) from `start` ends, before any
  // line end; `next` is where the line after it starts.
  int DisplayLineEndPosition(int start, int next);
  // The text between two byte positions, at most `limit` units.
  std::u16string TextBetween(int start, int end, int32_t limit);
  // UTF-16 units of the text between two byte positions.
  int32_t UnitsBetween(int from, int to);

  std::array<CMarkSlot, kHighlightSlotCount> m_Slots;
  bool m_RescanRequest = true;
  bool m_TextModified = false;
  // First visible line at the last scan (-1: none yet).
  int32_t m_ScannedFirstLine = -1;
  // Places of the text in both counts, made with the load and moved with
  // every edit: a conversion walks at most one piece of text.
  COffsetIndex m_Offsets;
  // Text run through offset conversions since the pane was made.
  int64_t m_ConvertedLength = 0;
  CRescanWork m_LastRescanWork;
};
