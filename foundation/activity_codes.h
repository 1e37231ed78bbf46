// The activity codes of the program state (CFoundationState::m_Activity):
// what the program is doing, one number that the searches, the index build
// and the window write and that the status line, the title and the build
// progress dialog turn into text (foundation/status_texts.h). The number is
// the index of its text, so the codes are fixed.
#pragma once

#include <cstdint>

enum EActivity : int32_t {
  ACT_READY = 0,                       // "レディ"
  ACT_CANCELLING = 1,                  // "キャンセル中...": a new search waits for the old one to stop
  ACT_CANCELLED = 2,                   // "キャンセル"
  ACT_SEARCH_PARSING_KEYS = 3,         // "検索キーを解析中..."
  ACT_SEARCH_EXPANDING_WORDS = 4,      // "単語を展開中..."
  ACT_SEARCH_LISTING_FILES = 5,        // "ファイル一覧作成中..."
  ACT_SEARCH_MATCHING = 6,             // "対象ファイル検索中..."
  ACT_SEARCH_CACHING_NAMES = 7,        // "ファイル名をキャッシュ中..."
  ACT_SEARCH_IN_FILES = 8,             // "ファイル内検索中...": the hit lines are listed
  ACT_SEARCH_KEY_STEP = 9,             // "キー情報を検索しています。"
  ACT_KEYSTEP_BEFORE_FIRST = 10,       // "最初のキーまで検索しました"
  ACT_KEYSTEP_AFTER_LAST = 11,         // "最後のキーまで検索しました"
  ACT_FILE_VIEW_OFFSET_CHANGED = 12,   // "ファイルパスの表示開始位置を変更しました。"
  ACT_ZOOM_ITEMS_CHANGED = 13,         // "一度に検索する量を変更しました。"
  ACT_SEARCH_REGEX_INVALID = 14,       // "正規表現不正"
  ACT_SEARCH_REGEX_RUNAWAY = 15,       // "正規表現が複雑すぎます"
  ACT_FOCUS_OFFSET_CHANGED = 16,       // "フォーカス行を変更しました。"
  ACT_HEATMAP_NO_DATE_INDEX = 17,      // the index holds no dates
  ACT_HEATMAP_NO_DETAILED_INDEX = 18,  // the index holds no per-word date groups
  // The index build. Codes from ACT_BUILD_LIST_FILES on mean that a build
  // runs and owns the code; ACT_BUILD_DONE that one has ended.
  ACT_BUILD_DONE = 19,
  ACT_BUILD_LIST_FILES = 20,
  ACT_BUILD_WORDS = 21,
  ACT_BUILD_MERGE1 = 22,
  ACT_BUILD_MERGE1_END = 23,
  ACT_BUILD_MERGE2 = 24,
  ACT_BUILD_OPEN_NEW = 25,
  ACT_BUILD_SORT_NAMES_TEXT = 26,
  ACT_BUILD_MERGE_OLD = 27,
  ACT_BUILD_SORT_DATES = 28,
  ACT_BUILD_KEYBIT = 29,
  ACT_BUILD_STATS = 30,
  ACT_BUILD_SORT_NAMES = 31,
};

// Number of activity codes (the size of the tables indexed by them).
inline constexpr int32_t kActivityCodeCount = ACT_BUILD_SORT_NAMES + 1;

// True when `activity` belongs to a running index build: nothing else may
// replace it until the build ends.
inline constexpr bool IsBuildActivity(int32_t activity) { return activity >= ACT_BUILD_LIST_FILES; }

// True for the build phases that rewrite the index and whose progress only
// the build progress dialog and the title show: the status line stays
// empty and the search inputs are closed.
inline constexpr bool IsDialogBuildPhase(int32_t activity) {
  return (activity >= ACT_BUILD_LIST_FILES && activity <= ACT_BUILD_OPEN_NEW) || activity == ACT_BUILD_MERGE_OLD ||
         activity == ACT_BUILD_SORT_DATES;
}
