// The state codes of a document reader (CDocText::m_StateCode): what the
// reader is doing, one number that the reader, the decoder, the converter run,
// the index build and the preview write and that the reader's status text and
// the build progress dialog turn into text (foundation/status_texts.h). The
// number is the index of its text, so the codes are fixed.
#pragma once

#include <cstdint>

enum : int32_t {
  DOCSTATE_IDLE = 0,                 // "指示を待っています..."
  DOCSTATE_LOAD_STARTED = 1,         // "読み込み中..."
  DOCSTATE_READING = 2,              // "読み込み中..."
  DOCSTATE_READ_DONE = 3,            // "読み込み完了"
  DOCSTATE_DETECTING = 4,            // "文字コード識別中..."
  DOCSTATE_CONVERTING_CHARS = 5,     // "文字変換中..."
  DOCSTATE_VIEW_TEXT = 6,            // "シーク中..."
  DOCSTATE_COLLECTING_LINES = 7,     // "読み込み中"
  DOCSTATE_DRAWING = 8,              // "描画中..."
  DOCSTATE_DRAWN = 9,                // "描画完了"
  DOCSTATE_SHUFFLING = 10,           // "ソート中."
  DOCSTATE_SPLITTING_WORDS = 11,     // "単語に分解中.."
  DOCSTATE_WORDS_REGISTERED = 12,    // "単語登録待ち.."
  DOCSTATE_EXTRACTING_DATES = 13,    // "日付取得"
  DOCSTATE_DATE_TOKENS = 14,         // "日付登録"
  DOCSTATE_DATE_POSITIONS = 15,      // "日付位置取得"
  DOCSTATE_CONVERTER_STARTING = 16,  // "コンバーター起動待ち.."
  DOCSTATE_CONVERTER_RUNNING = 17,   // "コンバーターによる変換中.."
  DOCSTATE_DECODED = 18,             // "処理完了"
  DOCSTATE_WRITING_RUN = 19,         // "DB書き込み中..."
  DOCSTATE_FREEING = 20,             // "メモリ開放中..."
  DOCSTATE_TIDYING = 21,             // "バッファ整理中"
  DOCSTATE_CHECKING_TEXT = 22,       // "ファイル種別チェック中..."
  DOCSTATE_WRITING_CACHE = 23,       // "キャッシュファイル書き出し中.."
  DOCSTATE_READING_CACHE = 24,       // "キャッシュファイル書き出し中.."
  DOCSTATE_NONE = 25,                // no text: the reader's status text is cleared
};

inline constexpr int32_t kReaderStateCount = DOCSTATE_NONE + 1;
