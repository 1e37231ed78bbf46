/*
 * Turns the numeric activity and reader-state codes into their status texts through bounds-checked
 * table lookups. It also builds the duration, elapsed-time, percent, remaining-time and path-tree
 * texts. Arithmetic on 64-bit inputs runs in 128 bits and goes through Saturate, so sums and
 * products are clamped instead of wrapping. FormatElapsedLeader pads the text of FormatDuration
 * with dots. The remaining-time estimator keeps its running sums per phase under a mutex, and one
 * static instance serves every caller of EstimateRemainingTime.
 */
#include "foundation/status_texts.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <limits>

#include "platform/format.h"

namespace {

// Indexed by activity code; an empty entry has no text.
constexpr std::array<std::u16string_view, kActivityCodeCount> kActivityTexts = {
    u"レディ",
    u"キャンセル中...",
    u"キャンセル",
    u"検索キーを解析中...",
    u"単語を展開中...",
    u"ファイル一覧作成中...",
    u"対象ファイル検索中...",
    u"ファイル名をキャッシュ中...",
    u"ファイル内検索中...",
    u"キー情報を検索しています。",
    u"最初のキーまで検索しました",
    u"最後のキーまで検索しました",
    u"ファイルパスの表示開始位置を変更しました。",
    u"一度に検索する量を変更しました。",
    u"正規表現不正",
    u"正規表現が複雑すぎます",
    u"フォーカス行を変更しました。",
    u"インデックスが作成されていない為、この機能は使用できません。",
    u"詳細なインデックスが作成されていない為、この機能は使用できません。",
    u"インデックスファイルの更新が完了しました。",
    u"【ステップ１／６】ファイル一覧作成...",
    u"【ステップ２／６】単語の抽出...",
    u"【ステップ３／６】単語のマージ１...",
    u"",
    u"【ステップ４／６】単語のマージ２...",
    u"",
    u"ファイル名ソート中...",
    u"【ステップ５／６】既存DBへのマージ...",
    u"",
    u"【ステップ６／６】単語拡張DB作成...",
    u"",
    u"インデックスファイル生成...",
};

// Indexed by reader state code.
constexpr std::array<std::u16string_view, kReaderStateCount> kReaderStateTexts = {
    u"指示を待っています...",
    u"読み込み中...",
    u"読み込み中...",
    u"読み込み完了",
    u"文字コード識別中...",
    u"文字変換中...",
    u"シーク中...",
    u"読み込み中",
    u"描画中...",
    u"描画完了",
    u"ソート中.",
    u"単語に分解中..",
    u"単語登録待ち..",
    u"日付取得",
    u"日付登録",
    u"日付位置取得",
    u"コンバーター起動待ち..",
    u"コンバーターによる変換中..",
    u"処理完了",
    u"DB書き込み中...",
    u"メモリ開放中...",
    u"バッファ整理中",
    u"ファイル種別チェック中...",
    u"キャッシュファイル書き出し中..",
    u"キャッシュファイル書き出し中..",
    u"",
};

template <size_t N>
std::u16string_view TextOf(const std::array<std::u16string_view, N>& table, int32_t code) {
  // A negative code is rejected before the cast, so it cannot turn into a huge index.
  if (code < 0 || static_cast<size_t>(code) >= N) return {};
  return table[static_cast<size_t>(code)];
}

// Products of two 64-bit counts can exceed 64 bits; the results are brought
// back into range.
int64_t Saturate(__int128 value) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  return value > kMax ? kMax : value < kMin ? kMin : static_cast<int64_t>(value);
}

// Half-width columns of a duration text: digits take one, the rest two.
int64_t DisplayColumns(std::u16string_view text) {
  const auto digits =
      std::count_if(text.begin(), text.end(), [](char16_t unit) { return unit >= u'0' && unit <= u'9'; });
  // Example: "5分3秒" has 4 units, 2 of them digits, so it takes 2·4 − 2 = 6 columns.
  return 2 * static_cast<int64_t>(text.size()) - digits;
}

}  // namespace

std::u16string_view FormatStatusText(int32_t activity) { return TextOf(kActivityTexts, activity); }

std::u16string_view FormatReaderStateText(int32_t state) { return TextOf(kReaderStateTexts, state); }

std::u16string FormatDuration(int64_t seconds) {
  if (seconds < 0) return {};
  // Example: 3725 s gives 3725/3600 = 1 hour and 3725 % 3600 / 60 = 2 minutes. The leftover 5
  // seconds are dropped.
  if (seconds >= 3600) return lv::FormatText(u"%I64d時間%I64d分", seconds / 3600, seconds % 3600 / 60);
  if (seconds >= 60) return lv::FormatText(u"%I64d分%I64d秒", seconds / 60, seconds % 60);
  return lv::FormatText(u"%I64d秒", seconds);
}

std::u16string FormatElapsedLeader(int64_t end, int64_t start, int64_t now) {
  if (end == 0) end = now;
  // The subtraction is done in 128 bits, so end − start cannot overflow before it is saturated.
  const int64_t elapsed = start == 0 ? 0 : Saturate(static_cast<__int128>(end) - start);
  const std::u16string duration = FormatDuration(elapsed);
  // Example: "5分3秒" takes 6 columns and gets 6 dots. A text wider than 12 columns gets none.
  const int64_t dots = std::clamp<int64_t>(12 - DisplayColumns(duration), 0, 20);
  return std::u16string(static_cast<size_t>(dots), u'.') + duration;
}

std::u16string FormatElapsedLeader(int64_t end, int64_t start) {
  return FormatElapsedLeader(end, start, static_cast<int64_t>(time(nullptr)));
}

CProgressPercent ProgressPercent(int64_t done, int64_t total) {
  // This prevents division by zero, and with the clamp below the percent stays between 0 and 100.
  if (total <= 0) total = 1;
  done = std::clamp<int64_t>(done, 0, total);
  // Example: done 1 of total 3 gives 100/3 = 33 and 1000/3 = 333, and 333 % 10 = 3, so 33.3.
  return {Saturate(static_cast<__int128>(done) * 100 / total),
          Saturate(static_cast<__int128>(done) * 1000 / total % 10)};
}

std::u16string CRemainingTimeEstimate::Estimate(int64_t done, int64_t total, int64_t phaseStart, int64_t now) {
  if (total <= 0) return u"-";
  done = std::clamp<int64_t>(done, 0, total);
  if (done == 0) return u"-";
  // A clock set back gives no negative time.
  const __int128 elapsed = std::max<__int128>(static_cast<__int128>(now) - phaseStart, 0);
  // This scales elapsed time to the whole run and subtracts what has passed. Example: elapsed 60,
  // total 100, done 25 gives 60·100/25 − 60 = 180.
  const __int128 naive = elapsed * total / done - elapsed;
  // Continuing the example: (150 − 25)·180/100 = 225.
  const int64_t estimate = Saturate((static_cast<__int128>(total) * 3 / 2 - done) * naive / total);

  std::lock_guard<std::mutex> guard(m_Lock);
  // A new phase start drops the partial window, so estimates from different phases are never
  // averaged together.
  if (phaseStart != m_PhaseStart) {
    m_PhaseStart = phaseStart;
    m_Sum = m_Count = m_Average = 0;
  }
  m_Sum = Saturate(static_cast<__int128>(m_Sum) + estimate);
  // m_Average holds its value between windows. Only the 30th call of a window replaces it and
  // restarts the sum.
  if (++m_Count % kCallsPerAverage == 0) {
    m_Average = m_Sum / m_Count;
    m_Sum = m_Count = 0;
  }
  return m_Average == 0 ? std::u16string(u"-") : FormatDuration(m_Average);
}

std::u16string EstimateRemainingTime(int64_t done, int64_t total, int64_t phaseStart, int64_t now) {
  // This function-local static is initialised once and shared by all callers, with its phase
  // state.
  static CRemainingTimeEstimate s_Estimate;
  return s_Estimate.Estimate(done, total, phaseStart, now);
}

std::u16string FormatPathTree(std::u16string_view path) {
  // The first two units are copied as they are, so a '/' among them opens no level. substr
  // shortens the copy when the path is shorter than two units.
  std::u16string tree(path.substr(0, 2));
  size_t depth = 0;
  // The limit is checked before each unit, so the last step can add a '/', a CR and indentation
  // past it. Example: "C:/x/y" becomes "C:/", CR, " x/", CR, "  y".
  for (size_t i = 2; i < path.size() && tree.size() <= kPathTreeLimit; ++i) {
    tree.push_back(path[i]);
    if (path[i] == u'/') {
      ++depth;
      tree.push_back(u'\r');
      tree.append(depth, u' ');
    }
  }
  return tree;
}
