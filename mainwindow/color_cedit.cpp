#include "mainwindow/color_cedit.h"

#include <wx/settings.h>
#include <wx/thread.h>

#include <algorithm>
#include <cmath>

#include "mainwindow/model/highlight_scan.h"
#include "mainwindow/model/text_offsets.h"
#include "mainwindow/model/tint_color.h"
#include "platform/utf16.h"

namespace {

CColorRef ToColorRef(const wxColour& colour) { return MakeColorRef(colour.Red(), colour.Green(), colour.Blue()); }

wxColour ToColour(CColorRef color) { return wxColour(ColorRefRed(color), ColorRefGreen(color), ColorRefBlue(color)); }

// Scintilla's margins: line numbers, symbols, folding and two spare ones.
constexpr int kMarginCount = 5;
// A translucent selection stays visible over the marks under the text.
constexpr int kSelectionAlpha = 96;
// The longest UTF-8 form of one UTF-16 unit.
constexpr int kMaxBytesPerUnit = 3;
// The editor takes the text of a load in blocks of at most this many bytes:
// each insertion costs it a fixed amount besides the bytes.
constexpr size_t kFeedBytes = 0x100000;
// Bytes of the first stride of the search for where a wrapped line goes on.
constexpr int kFirstWrapStride = 64;

// The end of the bytes from `start` that hold `units` UTF-16 units or
// more, not beyond `end`.
int BytesEnd(int start, int end, int32_t units) {
  return static_cast<int>(std::min<int64_t>(end, start + int64_t{units} * kMaxBytesPerUnit));
}

}  // namespace

CColorCEdit::CColorCEdit(wxWindow* parent, wxWindowID id, bool wrapLines)
    : wxStyledTextCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_SUNKEN) {
  SetCodePage(wxSTC_CP_UTF8);
  StyleSetForeground(wxSTC_STYLE_DEFAULT, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  StyleSetBackground(wxSTC_STYLE_DEFAULT, wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  StyleClearAll();
  for (int margin = 0; margin < kMarginCount; ++margin) SetMarginWidth(margin, 0);
  SetWrapMode(wrapLines ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
  SetUseHorizontalScrollBar(!wrapLines);
  SetScrollWidth(1);
  SetScrollWidthTracking(true);
  // The editor keeps the layout of every line shown, not only the caret's:
  // laying a line of a million characters out again took half a second,
  // and with only the caret's kept, any repaint of the whole view did.
  SetLayoutCache(wxSTC_CACHE_PAGE);
  SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  SetSelAlpha(kSelectionAlpha);
  for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) {
    IndicatorSetStyle(kFirstBoxIndicator + slot, wxSTC_INDIC_FULLBOX);
    IndicatorSetAlpha(kFirstBoxIndicator + slot, wxSTC_ALPHA_OPAQUE);
    IndicatorSetOutlineAlpha(kFirstBoxIndicator + slot, wxSTC_ALPHA_OPAQUE);
    IndicatorSetUnder(kFirstBoxIndicator + slot, true);
    IndicatorSetStyle(kFirstTextIndicator + slot, wxSTC_INDIC_TEXTFORE);
  }
  ApplyTints();
  Bind(wxEVT_STC_UPDATEUI, &CColorCEdit::OnUpdateUi, this);
  Bind(wxEVT_STC_MODIFIED, &CColorCEdit::OnModified, this);
  Bind(wxEVT_SIZE, &CColorCEdit::OnSize, this);
}

// ------------------------------------------------------------------ text

void CColorCEdit::SetPaneText(std::u16string_view text) {
  // The toolkit copies the text of every change into its change event,
  // which for a text of many megabytes took longer than the editor's own
  // work: the load tells no one, and the offsets and marks start over.
  const int eventMask = GetModEventMask();
  SetModEventMask(0);
  SetUndoCollection(false);
  ClearAll();
  m_Offsets.Reset();
  // The editor's buffer is made once, not grown (and copied) piece by
  // piece; the reader's texts stay far below 2 GiB of UTF-8, its limit.
  Allocate(static_cast<int>(Utf8LengthOfUtf16(text)) + 1);
  std::string feed;
  feed.reserve(kFeedBytes);
  COffsetPair end;
  ForEachUtf8Piece(text, [&](std::string_view utf8, int32_t units) {
    if (feed.size() + utf8.size() > kFeedBytes) {
      AddTextRaw(feed.data(), static_cast<int>(feed.size()));
      feed.clear();
    }
    feed.append(utf8);
    end.m_Offset += units;
    end.m_Position += static_cast<int32_t>(utf8.size());
    m_Offsets.Append(end);
  });
  AddTextRaw(feed.data(), static_cast<int>(feed.size()));
  SetUndoCollection(true);
  SetModEventMask(eventMask);
  m_TextModified = true;
  EmptyUndoBuffer();
  SetSavePoint();
  GotoPos(0);
}

std::u16string CColorCEdit::GetPaneText() {
  const wxCharBuffer bytes = GetTextRaw();
  return lv::Utf8ToUtf16(std::string_view(bytes.data(), bytes.length()));
}

void CColorCEdit::SetPaneFont(const wxFont& font) {
  StyleSetFont(wxSTC_STYLE_DEFAULT, font);
  // The editor rounds the font to whole points: a pixel height needs the
  // fraction.
  StyleSetSizeFractional(wxSTC_STYLE_DEFAULT,
                         static_cast<int>(std::lround(font.GetFractionalPointSize() * wxSTC_FONT_SIZE_MULTIPLIER)));
  StyleClearAll();
  UpdateMetrics();
  ResetColorFields();
}

// ------------------------------------------------------------------ lines and offsets

int32_t CColorCEdit::GetFirstDisplayLine() const { return GetFirstVisibleLine(); }

int32_t CColorCEdit::GetDisplayLineCount() {
  if (GetWrapMode() == wxSTC_WRAP_NONE) return GetLineCount();
  const int last = GetLineCount() - 1;
  return VisibleFromDocLine(last) + WrapCount(last);
}

int32_t CColorCEdit::GetDisplayLineStart(int32_t line) {
  const int position = DisplayLineStartPosition(line);
  return position < 0 ? -1 : ToOffset(position);
}

int32_t CColorCEdit::GetDisplayLineOf(int32_t offset) { return DisplayLineOfPosition(ToPosition(offset)); }

std::u16string CColorCEdit::GetDisplayLineText(int32_t line, int32_t limit) {
  const int start = DisplayLineStartPosition(line);
  if (start < 0) return {};
  return TextBetween(start, DisplayLineEndPosition(start, NextDisplayLineStart(line, start)), limit);
}

std::u16string CColorCEdit::TextBetween(int start, int end, int32_t limit) {
  const wxCharBuffer bytes = GetTextRangeRaw(start, BytesEnd(start, end, limit));
  std::u16string text = lv::Utf8ToUtf16(std::string_view(bytes.data(), bytes.length()));
  if (static_cast<int32_t>(text.size()) > limit) {
    // Never keep half of a surrogate pair.
    text.resize(limit);
    if (!text.empty() && lv::IsHighSurrogate(text.back())) text.pop_back();
  }
  return text;
}

void CColorCEdit::ScrollDisplayLines(int32_t lines) { LineScroll(0, lines); }

void CColorCEdit::SetTextSelection(int32_t start, int32_t end) {
  // Unlike a selection command, this leaves the scrolling to the caller.
  // The selection starts empty: every selection is offered to other
  // programs as the primary selection, and one from the old caret to the
  // new anchor would copy up to the whole text.
  SetEmptySelection(ToPosition(start));
  SetCurrentPos(ToPosition(end));
}

void CColorCEdit::GetTextSelection(int32_t* start, int32_t* end) {
  *start = ToOffset(GetSelectionStart());
  *end = ToOffset(GetSelectionEnd());
}

int CColorCEdit::ToPosition(int32_t offset) {
  if (offset <= 0) return 0;
  // Only the text from the place before the offset up to it is read.
  const COffsetPair from = m_Offsets.BeforeOffset(offset);
  const int32_t units = offset - from.m_Offset;
  const wxCharBuffer head = GetTextRangeRaw(from.m_Position, BytesEnd(from.m_Position, GetLength(), units));
  m_ConvertedLength += head.length();
  return from.m_Position + Utf8PrefixOfUtf16Units(std::string_view(head.data(), head.length()), units);
}

int32_t CColorCEdit::ToOffset(int position) {
  position = std::clamp(position, 0, GetLength());
  const COffsetPair from = m_Offsets.BeforePosition(position);
  return from.m_Offset + UnitsBetween(from.m_Position, position);
}

int32_t CColorCEdit::UnitsBetween(int from, int to) {
  const wxCharBuffer bytes = GetTextRangeRaw(from, to);
  m_ConvertedLength += bytes.length();
  return Utf16LengthOfUtf8(std::string_view(bytes.data(), bytes.length()));
}

int CColorCEdit::DisplayLineStartPosition(int32_t line) {
  if (line < 0 || line >= GetDisplayLineCount()) return -1;
  if (GetWrapMode() == wxSTC_WRAP_NONE) return PositionFromLine(line);
  const int docLine = DocLineFromVisible(line);
  int low = PositionFromLine(docLine);
  if (line == VisibleFromDocLine(docLine)) return low;
  if (const int shown = ShownLineStart(line); shown >= 0) return shown;
  // The first position shown on `line`: the editor tells the line of a
  // position, not where a wrapped line's parts begin.
  int high = GetLineEndPosition(docLine);
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (DisplayLineOfPosition(middle) >= line) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

int32_t CColorCEdit::DisplayLineOfPosition(int position) {
  const int docLine = LineFromPosition(position);
  if (GetWrapMode() == wxSTC_WRAP_NONE) return docLine;
  const int height = std::max(1, TextHeight(docLine));
  const int below = PointFromPosition(position).y - PointFromPosition(PositionFromLine(docLine)).y;
  return VisibleFromDocLine(docLine) + below / height;
}

int CColorCEdit::ShownLineStart(int32_t line) {
  const int32_t first = GetFirstVisibleLine();
  if (line < first || line > first + LinesOnScreen()) return -1;
  const int height = std::max(1, TextHeight(0));
  return PositionFromPoint(wxPoint(0, (line - first) * height + height / 2));
}

int CColorCEdit::NextDisplayLineStart(int32_t line, int start) {
  if (GetWrapMode() != wxSTC_WRAP_NONE && line + 1 < GetDisplayLineCount()) {
    if (const int shown = ShownLineStart(line + 1); shown >= 0) return shown;
  }
  const int docLine = LineFromPosition(start);
  const int lineEnd = GetLineEndPosition(docLine);
  if (GetWrapMode() == wxSTC_WRAP_NONE || DisplayLineOfPosition(lineEnd) <= line)
    return docLine + 1 < GetLineCount() ? PositionFromLine(docLine + 1) : -1;
  // The first position beyond `line`. A line as shown is short beside a
  // long document line: the search strides out from its start, then halves.
  int low = start;
  int high = lineEnd;
  for (int stride = kFirstWrapStride; stride < lineEnd - start; stride *= 2) {
    if (DisplayLineOfPosition(start + stride) > line) {
      high = start + stride;
      break;
    }
    low = start + stride;
  }
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    if (DisplayLineOfPosition(middle) > line) {
      high = middle;
    } else {
      low = middle;
    }
  }
  return high;
}

int CColorCEdit::DisplayLineEndPosition(int start, int next) {
  const int docLine = LineFromPosition(start);
  return next >= 0 && LineFromPosition(next) == docLine ? next : GetLineEndPosition(docLine);
}

// ------------------------------------------------------------------ highlight slots

int CColorCEdit::SetHighlightPattern(std::u16string_view text, int32_t slot) {
  if (slot < 0 || slot >= kHighlightSlotCount) return 0;
  CMarkSlot& target = m_Slots[slot];
  target.m_Pattern.assign(text);
  target.m_Regex = CompileSlotPattern(text);
  m_RegexValid[slot] = target.m_Regex ? 1 : 0;
  ResetColorFields();
  return m_RegexValid[slot] == 1 ? 0 : 1;
}

void CColorCEdit::SetSlotOptions(int32_t slot, int32_t matchCase, int32_t wholeWord, int32_t useRegex) {
  if (slot < 0 || slot >= kHighlightSlotCount) return;
  m_Slots[slot].m_MatchCase = matchCase;
  m_Slots[slot].m_WholeWord = wholeWord;
  m_Slots[slot].m_UseRegex = useRegex;
  ResetColorFields();
}

void CColorCEdit::SetTints(int32_t colorPoint, const std::array<int32_t, kHighlightSlotCount>& masks) {
  // A new colour lays every line out again, which takes long for a long
  // line: a tab switch sets the same colours.
  if (colorPoint == m_ColorPoint && masks == m_ColorMask) return;
  m_ColorPoint = colorPoint;
  m_ColorMask = masks;
  ApplyTints();
  Refresh();
}

void CColorCEdit::ApplyTints() {
  const CColorRef text = ToColorRef(StyleGetForeground(wxSTC_STYLE_DEFAULT));
  const CColorRef background = ToColorRef(StyleGetBackground(wxSTC_STYLE_DEFAULT));
  for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) {
    IndicatorSetForeground(kFirstBoxIndicator + slot, ToColour(TintColor(background, m_ColorPoint, m_ColorMask[slot])));
    IndicatorSetForeground(kFirstTextIndicator + slot, ToColour(TintColor(text, m_ColorPoint, m_ColorMask[slot])));
  }
}

void CColorCEdit::ClearColor(int32_t slot) {
  if (slot < 0 || slot >= kHighlightSlotCount) return;
  for (const int indicator : {kFirstBoxIndicator + slot, kFirstTextIndicator + slot}) {
    SetIndicatorCurrent(indicator);
    IndicatorClearRange(0, GetLength());
  }
}

void CColorCEdit::ClearAllColors() {
  if (!wxThread::IsMain()) {
    // Dropped with the pane when it is gone before the UI thread gets to it.
    CallAfter([this] { ClearAllColors(); });
    return;
  }
  for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) ClearColor(slot);
}

void CColorCEdit::ResetColorFields() {
  m_RescanRequest = true;
  CallAfter([this] { Repaint(); });
}

int32_t CColorCEdit::GetMarkSlotAt(int32_t offset) {
  const int position = ToPosition(offset);
  if (offset < 0 || position >= GetLength()) return -1;
  for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) {
    if (IndicatorValueAt(kFirstBoxIndicator + slot, position) != 0) return slot;
  }
  return -1;
}

// ------------------------------------------------------------------ passes

void CColorCEdit::Repaint() {
  if (!m_pCharTables) return;
  const int32_t first = GetFirstVisibleLine();
  if (!m_TextModified && !m_RescanRequest && first == m_ScannedFirstLine) return;
  // After scrolling down the lines are scanned from the bottom up.
  const bool bottomUp = m_ScannedFirstLine >= 0 && m_ScannedFirstLine < first;
  m_TextModified = false;
  m_RescanRequest = false;
  m_ScannedFirstLine = first;
  UpdateMetrics();
  RescanVisibleLines(bottomUp);
}

void CColorCEdit::UpdateMetrics() {
  m_LineHeight = TextHeight(0);
  if (m_LineHeight <= 0) m_LineHeight = 8;
  m_FirstVisibleLine = GetFirstVisibleLine();
  // The partly shown line at the bottom counts too.
  const int32_t shown = LinesOnScreen() + 1;
  m_VisibleLineCount = std::clamp(std::min(shown, GetDisplayLineCount() - m_FirstVisibleLine), 0, kMaxScannedLines);
}

void CColorCEdit::RescanVisibleLines(bool bottomUp) {
  const int64_t convertedBefore = m_ConvertedLength;
  // The line after the last visible one is read too, for a word that wraps
  // into it. Offsets are counted once: each line's from the start of the
  // line before or from the place of the offset index before it, whichever
  // is nearer (a line of many megabytes lies between two lines as shown);
  // the marks from the text read.
  std::vector<CScanLine> lines;
  std::vector<int32_t> starts;
  int start = DisplayLineStartPosition(m_FirstVisibleLine);
  for (int32_t c = 0; c <= m_VisibleLineCount && start >= 0; ++c) {
    const int next = NextDisplayLineStart(m_FirstVisibleLine + c, start);
    const COffsetPair place = m_Offsets.BeforePosition(start);
    const bool walkOn = !starts.empty() && start - starts.back() <= start - place.m_Position;
    const int32_t offset = walkOn ? lines.back().m_Start + UnitsBetween(starts.back(), start)
                                  : place.m_Offset + UnitsBetween(place.m_Position, start);
    lines.push_back({offset, TextBetween(start, DisplayLineEndPosition(start, next), kScanLineLimit)});
    starts.push_back(start);
    start = next;
  }
  CRegexBudget budget{kScanExpressionSteps};
  const std::vector<CHighlightRun> runs =
      ::ScanVisibleLines(lines, m_VisibleLineCount, bottomUp, m_Slots, m_pCharTables, budget);
  std::vector<int32_t> offsets;
  offsets.reserve(runs.size() * 2);
  for (const CHighlightRun& run : runs) offsets.insert(offsets.end(), {run.m_Start, run.m_Start + run.m_Length});
  const std::vector<int32_t> positions = PositionsInScannedLines(lines, starts, offsets);
  for (const CScanLine& line : lines) m_ConvertedLength += static_cast<int64_t>(line.m_Text.size());

  for (int32_t slot = 0; slot < kHighlightSlotCount; ++slot) ClearColor(slot);
  for (size_t i = 0; i < runs.size(); ++i) {
    const int from = positions[2 * i];
    const int to = positions[2 * i + 1];
    if (from < 0 || to < 0) continue;
    for (const int indicator : {kFirstBoxIndicator + runs[i].m_Slot, kFirstTextIndicator + runs[i].m_Slot}) {
      SetIndicatorCurrent(indicator);
      IndicatorFillRange(from, to - from);
    }
  }
  m_LastRescanWork = {m_ConvertedLength - convertedBefore, budget.m_Steps};
}

// ------------------------------------------------------------------ events

void CColorCEdit::OnUpdateUi(wxStyledTextEvent& event) {
  event.Skip();
  Repaint();
}

void CColorCEdit::OnModified(wxStyledTextEvent& event) {
  event.Skip();
  const int type = event.GetModificationType();
  const int position = event.GetPosition();
  const int length = event.GetLength();
  // The text before the change is as it was: the offset of its place is
  // read from the places before it.
  if ((type & wxSTC_MOD_BEFOREDELETE) != 0) {
    const COffsetPair at{ToOffset(position), position};
    m_Offsets.Remove(at, length, ToOffset(position + length) - at.m_Offset);
  }
  if ((type & wxSTC_MOD_INSERTTEXT) != 0) {
    const wxCharBuffer inserted = GetTextRangeRaw(position, position + length);
    m_Offsets.Insert({ToOffset(position), position}, std::string_view(inserted.data(), inserted.length()));
  }
  if ((type & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT)) != 0) m_TextModified = true;
}

void CColorCEdit::OnSize(wxSizeEvent& event) {
  event.Skip();
  ResetColorFields();
}
