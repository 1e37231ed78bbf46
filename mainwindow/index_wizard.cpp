/*
 * Builds the first-run wizard's pages as modal dialogs that are run one at a time. Every page
 * derives from CWizardPage, which sends result buttons, Esc and the close box through EndPage, so
 * a page's return code is the next index operation or kWizardAbandoned. Page 3 writes the
 * converter flags straight into the shared settings when it ends forward or back. Page 4 trims the
 * typed or picked folder and enables 開始 only while CheckIndexFolder accepts it. The other-settings
 * page keeps its options in public members that the caller fills before ShowValues and reads
 * afterwards. Two file-scope hooks stand in for the user: RunWizardPage queues the page hook once
 * the modal loop runs, and Browse takes the folder hook's answer instead of showing a dialog.
 */
#include "mainwindow/index_wizard.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <utility>

#include "foundation/settings.h"
#include "indexer/file_types.h"
#include "mainwindow/dialog_fit.h"
#include "mainwindow/index_folder_check.h"
#include "mainwindow/index_operations.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/program_folder.h"
#include "platform/ui/wx_text.h"
#include "platform/utf16.h"

using lv::ToWx;

namespace {

// These stay empty until set, and while they are empty the pages and the picker wait for the user.
CWizardPageHook g_PageHook;
CFolderPickerHook g_FolderPickerHook;

// The size in pixels of the drawn band at the left of page 1.
constexpr int kPictureWidth = 120;
constexpr int kPictureHeight = 280;
// AddText does not wrap at this width; it sets the width of page 2's location box, the converter
// list's wrap (less 20) and page 4's folder edit (less 90).
constexpr int kTextWrapWidth = 460;
// Texts keep this much more room on their right, off the page's edge.
constexpr int kTextRightMargin = 6;
// The labels of the other settings' text boxes line up at this width.
constexpr int kEditLabelWidth = 90;

// Stands for picture 140 on the welcome page: a band in the program's colours.
wxBitmap MakeWelcomePicture() {
  wxBitmap bitmap(kPictureWidth, kPictureHeight);
  wxMemoryDC dc(bitmap);
  // Fills from dark at the top to light at the bottom, then writes the program name turned 90
  // degrees so it reads upward from near the bottom, about the band's middle.
  dc.GradientFillLinear(wxRect(0, 0, kPictureWidth, kPictureHeight), wxColour(30, 60, 120), wxColour(120, 170, 230),
                        wxSOUTH);
  dc.SetTextForeground(*wxWHITE);
  dc.DrawRotatedText(wxT("lumenvale search"), kPictureWidth / 2 - 8, kPictureHeight - 20, 90);
  // Detaches the bitmap from the memory DC so the returned bitmap holds the finished drawing.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Puts each text in its own row with a 6-pixel border and a spacer of kTextRightMargin after it.
// The label is not wrapped, so the line breaks in the text decide its width. A heading is the same
// text in bold.
wxStaticText* AddText(wxWindow* parent, wxSizer* sizer, const char16_t* text, bool heading = false) {
  auto* label = new wxStaticText(parent, wxID_ANY, ToWx(text));
  if (heading) label->SetFont(label->GetFont().Bold());
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(label, 0, wxALL, 6);
  row->AddSpacer(kTextRightMargin);
  sizer->Add(row);
  return label;
}

// These are the blanks trimmed from folder texts: the ASCII white-space characters plus the
// ideographic space U+3000.
bool IsBlank(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u'\v' || unit == u'\f' ||
         unit == u'\u3000';
}

// Text of a thread count 1 to 32, or -1 for anything else.
int32_t ParseThreadCount(std::u16string_view text) {
  // Only one or two decimal digits pass, so signs, blanks and longer texts such as "007" give -1.
  // For example, "16" gives 1*10+6 = 16, while "0" gives 0, which is out of range, so -1. Values
  // above kMaxSlotWorkers also give -1.
  if (text.empty() || text.size() > 2) return -1;
  int32_t value = 0;
  for (char16_t unit : text) {
    if (unit < u'0' || unit > u'9') return -1;
    value = value * 10 + (unit - u'0');
  }
  return value >= 1 && value <= kMaxSlotWorkers ? value : -1;
}

}  // namespace

// --- CWizardPage ---

CWizardPage::CWizardPage(wxWindow* parent, const char16_t* caption)
    : wxDialog(parent, wxID_ANY, ToWx(caption), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
  // With no escape or affirmative id, wxDialog's own handling ends the page neither on Esc nor on
  // its wxID_OK button. Pages end through EndPage, with the operation codes that the bound
  // handlers supply.
  SetEscapeId(wxID_NONE);
  SetAffirmativeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, &CWizardPage::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CWizardPage::OnCloseWindow, this);
}

// Works for a page shown either way. A modal page leaves its loop with `result`. A page shown
// without a modal loop is hidden and keeps `result` as its return code for GetReturnCode.
void CWizardPage::EndPage(int32_t result) {
  if (IsModal()) {
    EndModal(result);
  } else {
    SetReturnCode(result);
    Hide();
  }
}

void CWizardPage::SetCloseBehaviour(bool askFirst, int32_t closeResult) {
  m_AskOnClose = askFirst;
  m_CloseResult = closeResult;
}

// Only No keeps the page open; Yes ends it as abandoned before returning. The false return lets
// OnCloseWindow veto the close.
bool CWizardPage::ConfirmQuit() {
  if (lv::ShowMessageBox(kWizardQuitQuestion, lv::MB_YESNO | lv::MB_ICONINFORMATION) == lv::IDNO) return false;
  EndPage(kWizardAbandoned);
  return true;
}

// The handler is bound on the page for `id` and does not skip, so the button's click, travelling
// up to the page, ends it with `result`. The caller still places the button in a sizer.
wxButton* CWizardPage::AddResultButton(wxWindow* parent, int id, const char16_t* label, int32_t result) {
  auto* button = new wxButton(parent, id, ToWx(label));
  Bind(
      wxEVT_BUTTON, [this, result](wxCommandEvent&) { EndPage(result); }, id);
  return button;
}

// Esc abandons at once with no question, even on pages whose close box asks. Every other key goes
// on to normal processing.
void CWizardPage::OnCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE) {
    EndPage(kWizardAbandoned);
    return;
  }
  event.Skip();
}

// On pages that ask, No vetoes the close when wx allows a veto; Yes has already ended the page
// inside ConfirmQuit. Other pages end with the result given to SetCloseBehaviour.
void CWizardPage::OnCloseWindow(wxCloseEvent& event) {
  if (m_AskOnClose) {
    if (!ConfirmQuit() && event.CanVeto()) event.Veto();
    return;
  }
  EndPage(m_CloseResult);
}

// --- Page 1 ---

CLumenvale1Setting::CLumenvale1Setting(wxWindow* parent) : CWizardPage(parent, u"lumenvale searchへ ようこそ(1/4)") {
  auto* columns = new wxBoxSizer(wxHORIZONTAL);
  columns->Add(new wxStaticBitmap(this, 140, MakeWelcomePicture()), 0, wxALL, 8);
  auto* text = new wxBoxSizer(wxVERTICAL);
  AddText(this, text, u"検索の世界へようこそ", true);
  AddText(this, text,
          u"lumenvale searchは全文検索ツールです。\n"
          u"あらかじめ作成したインデックスを使うので、大量のファイルの中からでも\n"
          u"言葉をすばやく見つけ出せます。");
  AddText(this, text,
          u"・インデックスの作成と検索を一つのツールで行えます。\n"
          u"・ヒットした行をその場で一覧表示します。\n"
          u"・ファイルの文字コードを自動で判別します。\n"
          u"・Unicodeのファイル名に対応しています。");
  // The stretch spacer pushes the button row to the bottom of the text column when the picture
  // makes the column taller than the texts.
  text->AddStretchSpacer();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  // 次へ ends the page with IDXOP_LOCATION, the operation that shows page 2.
  wxButton* next = AddResultButton(this, wxID_OK, u"次へ", IDXOP_LOCATION);
  buttons->Add(next, 0, wxALL, 6);
  text->Add(buttons, 0, wxEXPAND);
  columns->Add(text, 1, wxEXPAND);
  SetSizerAndFit(columns);
  next->SetDefault();
  SetCloseBehaviour(true, kWizardAbandoned);
}

// --- Page 2 ---

CLumenvale2Setting::CLumenvale2Setting(wxWindow* parent, const std::u16string& location)
    : CWizardPage(parent, u"lumenvale searchへ ようこそ(2/4)") {
  auto* page = new wxBoxSizer(wxVERTICAL);
  AddText(this, page, u"【インデックスファイル作成位置の確認】", true);
  AddText(this, page,
          u"インデックスファイルはlumenvale_searchの実行ファイルと同じフォルダに作成されます。\n"
          u"別の場所に作成する場合は[中断]を選択し、\n"
          u"lumenvale_searchをその場所にインストールし直して下さい。\n"
          u"インデックスファイルはサイズが大きくなる為、十分な空き容量が必要です。");
  AddText(this, page, u"インデックスファイル作成位置");
  // The box is read-only, and the constructor fills it once through ChangeValue, which sends no
  // text event.
  m_LocationEdit = new wxTextCtrl(this, IDC_WIZARD_LOCATION_EDIT, wxEmptyString, wxDefaultPosition,
                                  wxSize(kTextWrapWidth, -1), wxTE_READONLY);
  m_LocationEdit->ChangeValue(ToWx(location));
  page->Add(m_LocationEdit, 0, wxALL | wxEXPAND, 6);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* quit = new wxButton(this, IDC_WIZARD_QUIT, ToWx(u"中断"));
  // 中断 asks before abandoning; on No the wizard stays on this page.
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { ConfirmQuit(); }, IDC_WIZARD_QUIT);
  buttons->Add(quit, 0, wxALL, 6);
  buttons->AddStretchSpacer();
  wxButton* next = AddResultButton(this, wxID_OK, u"次へ", IDXOP_CONVERTERS);
  buttons->Add(next, 0, wxALL, 6);
  page->Add(buttons, 0, wxEXPAND);
  SetSizerAndFit(page);
  next->SetDefault();
  SetCloseBehaviour(true, kWizardAbandoned);
}

// --- Page 3 ---

CLumenvale6Setting::CLumenvale6Setting(wxWindow* parent, CSettings& settings)
    : CWizardPage(parent, u"lumenvale searchへ ようこそ(3/4)"), m_Settings(settings) {
  auto* page = new wxBoxSizer(wxVERTICAL);
  AddText(this, page, u"【コンバーターの指定】", true);
  AddText(this, page, u"ファイルの拡張子が次の場合はコンバータを使用してテキスト化を試みます。");
  auto* documents = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(u"ドキュメント系"));
  // Shows kDocExtensions with each '.' turned into a space, so a text ".a.b" reads " a b".
  std::u16string extensions(lv::kDocExtensions);
  for (char16_t& unit : extensions) {
    if (unit == u'.') unit = u' ';
  }
  auto* list = new wxStaticText(documents->GetStaticBox(), wxID_ANY, ToWx(extensions));
  // Wraps 20 pixels narrower than the page width so the list fits inside the box's borders.
  list->Wrap(kTextWrapWidth - 20);
  documents->Add(list, 0, wxALL, 4);
  m_UseDocConverter = new wxCheckBox(documents->GetStaticBox(), IDC_WIZARD_USE_DOC_CONVERTER,
                                     ToWx(u"xdoc2txtを使用してテキスト化する"));
  documents->Add(m_UseDocConverter, 0, wxALL, 4);
  page->Add(documents, 0, wxALL | wxEXPAND, 6);
  // The other flags ride on hidden boxes, as the page has always kept them.
  m_CacheDocConverter = new wxCheckBox(this, IDC_WIZARD_CACHE_DOC_CONVERTER, ToWx(u"キャッシュ"));
  m_UseOcr = new wxCheckBox(this, IDC_WIZARD_USE_OCR, ToWx(u"OCR"));
  m_CacheOcr = new wxCheckBox(this, IDC_WIZARD_CACHE_OCR, ToWx(u"OCRキャッシュ"));
  // These boxes are never added to a sizer. They only carry the document cache flag and the OCR
  // flags from the settings to StoreFlags.
  for (wxCheckBox* hidden : {m_CacheDocConverter, m_UseOcr, m_CacheOcr}) hidden->Hide();
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* back = new wxButton(this, IDC_WIZARD_CONVERTERS_BACK, ToWx(u"戻る"));
  auto* next = new wxButton(this, IDC_WIZARD_CONVERTERS_NEXT, ToWx(u"次へ"));
  buttons->Add(back, 0, wxALL, 6);
  buttons->Add(next, 0, wxALL, 6);
  page->Add(buttons, 0, wxEXPAND);
  SetSizerAndFit(page);
  next->SetDefault();

  // The boxes start from the flags of TYPE_XDOCITXT and TYPE_OCR only. StoreFlags later writes the
  // document values to all four document types.
  m_UseDocConverter->SetValue(settings.m_ConverterUseFlag[TYPE_XDOCITXT] != 0);
  m_CacheDocConverter->SetValue(settings.m_ConverterCacheFlag[TYPE_XDOCITXT] != 0);
  m_UseOcr->SetValue(settings.m_ConverterUseFlag[TYPE_OCR] != 0);
  m_CacheOcr->SetValue(settings.m_ConverterCacheFlag[TYPE_OCR] != 0);
  // The documents' cache flag follows their use flag.
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_CacheDocConverter->SetValue(m_UseDocConverter->GetValue()); },
      IDC_WIZARD_USE_DOC_CONVERTER);
  // Both 戻る and 次へ store the flags before ending, so the choice survives a trip back to page 2.
  // The close box, set up below, abandons without storing.
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        StoreFlags();
        EndPage(IDXOP_LOCATION);
      },
      IDC_WIZARD_CONVERTERS_BACK);
  Bind(
      wxEVT_BUTTON,
      [this](wxCommandEvent&) {
        StoreFlags();
        EndPage(IDXOP_FOLDER);
      },
      IDC_WIZARD_CONVERTERS_NEXT);
  SetCloseBehaviour(false, kWizardAbandoned);
}

void CLumenvale6Setting::StoreFlags() {
  // Every document type gets the same pair of values from the two document boxes. After this page,
  // the four types therefore share one use flag and one cache flag.
  for (int type : {TYPE_XDOC2TXT, TYPE_XDOCITXT, TYPE_GLYPHSIFT, TYPE_PACKLISTER}) {
    m_Settings.m_ConverterUseFlag[type] = m_UseDocConverter->GetValue() ? 1 : 0;
    m_Settings.m_ConverterCacheFlag[type] = m_CacheDocConverter->GetValue() ? 1 : 0;
  }
  m_Settings.m_ConverterUseFlag[TYPE_OCR] = m_UseOcr->GetValue() ? 1 : 0;
  m_Settings.m_ConverterCacheFlag[TYPE_OCR] = m_CacheOcr->GetValue() ? 1 : 0;
}

// --- Page 4 ---

std::u16string TrimFolderText(std::u16string_view text) {
  // Trims blanks at both ends, then trailing slashes unless the text is exactly "/". For example,
  // "  /home/docs/ " gives "/home/docs", "/" stays "/", and a text of blanks only gives an empty
  // text.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  std::u16string folder(text.substr(begin, end - begin));
  // The root is the one folder whose name ends in '/'.
  if (folder != u"/") {
    while (!folder.empty() && folder.back() == u'/') folder.pop_back();
  }
  return folder;
}

CLumenvale3Setting::CLumenvale3Setting(wxWindow* parent, const std::u16string& folder)
    : CWizardPage(parent, u"lumenvale searchへ ようこそ(4/4)") {
  auto* page = new wxBoxSizer(wxVERTICAL);
  AddText(this, page, u"【インデックスファイルの生成】", true);
  AddText(this, page, u"検索対象とするディレクトリを指定してください。");
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  m_FolderEdit =
      new wxTextCtrl(this, IDC_WIZARD_FOLDER_EDIT, wxEmptyString, wxDefaultPosition, wxSize(kTextWrapWidth - 90, -1));
  row->Add(m_FolderEdit, 1, wxALL | wxALIGN_CENTER_VERTICAL, 6);
  row->Add(new wxButton(this, IDC_WIZARD_BROWSE, ToWx(u"参照...")), 0, wxALL, 6);
  page->Add(row, 0, wxEXPAND);
  AddText(this, page, u"[開始]を選択すると、インデックスファイルが作成されます。\n※時間が掛かります。");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(AddResultButton(this, IDC_WIZARD_OTHER_SETTINGS, u"その他設定", IDXOP_OTHER_SETTINGS), 0, wxALL, 6);
  buttons->AddStretchSpacer();
  buttons->Add(AddResultButton(this, IDC_WIZARD_FOLDER_BACK, u"戻る", IDXOP_CONVERTERS), 0, wxALL, 6);
  // 開始 starts disabled and is enabled further down only when the initial folder passes
  // CheckIndexFolder.
  m_StartButton = AddResultButton(this, wxID_OK, u"開始", IDXOP_START_BUILD);
  m_StartButton->Disable();
  buttons->Add(m_StartButton, 0, wxALL, 6);
  page->Add(buttons, 0, wxEXPAND);
  SetSizerAndFit(page);
  // Typing re-checks the folder on every change. ChangeValue sends no text event, so the
  // constructor and OnBrowse update m_FolderText and 開始 themselves.
  Bind(wxEVT_TEXT, &CLumenvale3Setting::OnFolderChanged, this, IDC_WIZARD_FOLDER_EDIT);
  Bind(wxEVT_BUTTON, &CLumenvale3Setting::OnBrowse, this, IDC_WIZARD_BROWSE);
  SetCloseBehaviour(true, kWizardAbandoned);
  // The folder text keeps the exact path; the edit only shows it.
  m_FolderText = TrimFolderText(folder);
  // The edit shows the folder as passed in, untrimmed.
  m_FolderEdit->ChangeValue(ToWx(folder));
  m_StartButton->Enable(CheckIndexFolder(m_FolderText) == INDEX_FOLDER_OK);
}

void CLumenvale3Setting::OnFolderChanged(wxCommandEvent&) {
  m_FolderText = TrimFolderText(lv::FromWx(m_FolderEdit->GetValue()));
  m_StartButton->Enable(CheckIndexFolder(m_FolderText) == INDEX_FOLDER_OK);
}

void CLumenvale3Setting::OnBrowse(wxCommandEvent&) {
  // The picker starts at the program folder, not at the folder already typed. Any result but 1
  // leaves the edit, m_FolderText and 開始 as they were.
  CBrowseForFolder picker(this, lv::ProgramFolder());
  if (picker.Browse() != 1) return;
  m_FolderEdit->ChangeValue(ToWx(picker.m_Path));
  m_FolderText = TrimFolderText(picker.m_Path);
  m_StartButton->Enable(CheckIndexFolder(m_FolderText) == INDEX_FOLDER_OK);
  m_FolderEdit->SetFocus();
}

// --- Other settings ---

CLumenvale7Setting::CLumenvale7Setting(wxWindow* parent)
    : CWizardPage(parent, u"lumenvale searchへ ようこそ(その他設定)") {
  auto* page = new wxBoxSizer(wxVERTICAL);
  // Each group box is added below the previous one and stretches to the page's width.
  const auto group = [this, page](const char16_t* caption) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, ToWx(caption));
    page->Add(box, 0, wxALL | wxEXPAND, 4);
    return box;
  };
  const auto checkBox = [](wxStaticBoxSizer* box, int id, const char16_t* label) {
    auto* check = new wxCheckBox(box->GetStaticBox(), id, ToWx(label));
    box->Add(check, 0, wxALL, 3);
    return check;
  };
  // Each label is at least kEditLabelWidth wide, so the folder and file edits start at the same x
  // while both labels are shorter than that. A longer label keeps its own best width and shifts
  // only its own row.
  const auto edit = [](wxStaticBoxSizer* box, int id, const char16_t* label) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* caption = new wxStaticText(box->GetStaticBox(), wxID_ANY, ToWx(label));
    caption->SetMinSize(wxSize(std::max(kEditLabelWidth, caption->GetBestSize().GetWidth()), -1));
    row->Add(caption, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    auto* text = new wxTextCtrl(box->GetStaticBox(), id, wxEmptyString, wxDefaultPosition, wxSize(360, -1));
    row->Add(text, 1, wxALL, 3);
    box->Add(row, 0, wxEXPAND);
    return text;
  };

  wxStaticBoxSizer* links = group(u"ショートカットファイルの扱い");
  m_FollowLinks = checkBox(links, IDC_WIZARD_FOLLOW_LINKS, u"ショートカット先を辿る");

  wxStaticBoxSizer* exclusion = group(u"除外フォルダ/ファイルの設定");
  m_Exclude = checkBox(exclusion, IDC_WIZARD_EXCLUDE, u"該当するディレクトリ/ファイルをインデックスから外す。");
  m_ExcludedFolders = edit(exclusion, IDC_WIZARD_EXCLUDED_FOLDERS, u"ディレクトリ");
  m_ExcludedFiles = edit(exclusion, IDC_WIZARD_EXCLUDED_FILES, u"ファイル");
  auto* example = new wxStaticText(exclusion->GetStaticBox(), 1153,
                                   ToWx(u"例）BAK;ORG;OLD; … この名前のフォルダ/ファイルを外します。\n"
                                        u"　　B*; … Bで始まる名前を外します。大文字と小文字は区別しません。"));
  exclusion->Add(example, 0, wxALL, 3);

  wxStaticBoxSizer* dates = group(u"日付情報、BWH情報の扱い");
  m_Dates = checkBox(dates, IDC_WIZARD_DATES, u"インデックスに含める");
  auto* finerRow = new wxBoxSizer(wxHORIZONTAL);
  m_FinerDates = new wxCheckBox(dates->GetStaticBox(), IDC_WIZARD_FINER_DATES, ToWx(u"より細かくインデックスに含める"));
  finerRow->Add(m_FinerDates, 0, wxALL, 3);
  finerRow->Add(new wxStaticText(dates->GetStaticBox(), wxID_ANY, ToWx(u"※処理時間とDBサイズが大きく増加します。")), 0,
                wxALL, 3);
  finerRow->AddSpacer(kTextRightMargin);
  dates->Add(finerRow);

  wxStaticBoxSizer* threads = group(u"単語を分解する際に使用するスレッド数(1～32)");
  auto* threadRow = new wxBoxSizer(wxHORIZONTAL);
  m_Threads =
      new wxTextCtrl(threads->GetStaticBox(), IDC_WIZARD_THREADS, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
  threadRow->Add(m_Threads, 0, wxALL, 3);
  threadRow->Add(new wxStaticText(threads->GetStaticBox(), wxID_ANY, ToWx(u"※メモリ実装サイズ（GByte）÷2がお勧め")), 0,
                 wxALL | wxALIGN_CENTER_VERTICAL, 3);
  threadRow->AddSpacer(kTextRightMargin);
  threads->Add(threadRow);

  wxStaticBoxSizer* keyBits = group(u"抽出した単語を元にしたDB作成");
  m_SkipKeyBit = checkBox(keyBits, IDC_WIZARD_SKIP_KEYBIT, u"一部のDB作成をスキップする");

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* set = new wxButton(this, IDC_WIZARD_OTHER_SET, ToWx(u"設定"));
  buttons->Add(set, 0, wxALL, 6);
  buttons->Add(AddResultButton(this, IDC_WIZARD_OTHER_CANCEL, u"キャンセル", IDXOP_FOLDER), 0, wxALL, 6);
  page->Add(buttons, 0, wxEXPAND);
  SetSizerAndFit(page);
  set->SetDefault();

  // The finer-date value changes on every click, so it is already changed when the page ends by
  // キャンセル or the close box. OnSet writes it again from the box.
  Bind(
      wxEVT_CHECKBOX, [this](wxCommandEvent&) { m_TimeIndexFLG2 = m_FinerDates->GetValue() ? 1 : 0; },
      IDC_WIZARD_FINER_DATES);
  Bind(wxEVT_TEXT, &CLumenvale7Setting::OnThreadsChanged, this, IDC_WIZARD_THREADS);
  Bind(wxEVT_BUTTON, &CLumenvale7Setting::OnSet, this, IDC_WIZARD_OTHER_SET);
  // The close box returns to page 4 without a question and without storing the boxes.
  SetCloseBehaviour(false, IDXOP_FOLDER);
}

// ChangeValue fills the edits without text events, so showing the thread count does not run
// OnThreadsChanged.
void CLumenvale7Setting::ShowValues() {
  m_FollowLinks->SetValue(m_SymbolicFLG != 0);
  m_Exclude->SetValue(m_NonIndexDirFLG != 0);
  m_ExcludedFolders->ChangeValue(ToWx(m_NonIndexDirStr));
  m_ExcludedFiles->ChangeValue(ToWx(m_NonIndexFileStr));
  m_Dates->SetValue(m_TimeIndexFLG != 0);
  m_FinerDates->SetValue(m_TimeIndexFLG2 != 0);
  m_Threads->ChangeValue(ToWx(lv::FormatText(u"%d", m_WordMakeTHREADMAX)));
  m_SkipKeyBit->SetValue(m_KeyBITDB_SKIP != 0);
}

// An empty edit is allowed while typing and leaves the count as it was. A valid text is taken at
// once. Anything else, such as "0", "123" or "3a", puts back the last accepted count with the
// cursor at its end; for example, with the count 8, typing "8x" shows "8" again.
void CLumenvale7Setting::OnThreadsChanged(wxCommandEvent&) {
  const std::u16string text = lv::FromWx(m_Threads->GetValue());
  if (text.empty()) return;
  const int32_t count = ParseThreadCount(text);
  if (count > 0) {
    m_WordMakeTHREADMAX = count;
    return;
  }
  m_Threads->ChangeValue(ToWx(lv::FormatText(u"%d", m_WordMakeTHREADMAX)));
  m_Threads->SetInsertionPointEnd();
}

void CLumenvale7Setting::OnSet(wxCommandEvent&) {
  // Copies each box back to its member. The thread count is not read here, because
  // OnThreadsChanged already keeps m_WordMakeTHREADMAX in step with valid input.
  m_SymbolicFLG = m_FollowLinks->GetValue() ? 1 : 0;
  m_NonIndexDirFLG = m_Exclude->GetValue() ? 1 : 0;
  m_TimeIndexFLG = m_Dates->GetValue() ? 1 : 0;
  m_TimeIndexFLG2 = m_FinerDates->GetValue() ? 1 : 0;
  m_KeyBITDB_SKIP = m_SkipKeyBit->GetValue() ? 1 : 0;
  // Exclusion lists are kept exactly as typed, lone surrogates included.
  m_NonIndexDirStr = lv::FromWx(m_ExcludedFolders->GetValue());
  m_NonIndexFileStr = lv::FromWx(m_ExcludedFiles->GetValue());
  // Ends with IDXOP_FOLDER, which goes back to page 4.
  EndPage(IDXOP_FOLDER);
}

// --- Folder picker ---

CBrowseForFolder::CBrowseForFolder(wxWindow* owner, std::u16string initialFolder)
    : m_pOwner(owner), m_InitialFolder(std::move(initialFolder)) {}

int CBrowseForFolder::Browse() {
  // With the hook set, no dialog is shown. The hook's answer becomes m_Path even when it is empty,
  // so an empty answer clears m_Path and returns 2.
  if (g_FolderPickerHook) {
    m_Path = g_FolderPickerHook(m_InitialFolder);
    return m_Path.empty() ? 2 : 1;
  }
  // wxDD_DIR_MUST_EXIST keeps the dialog from returning a folder that does not exist. On cancel or
  // an empty path, m_Path keeps its earlier value.
  wxDirDialog dialog(m_pOwner, ToWx(kFolderPickerTitle), ToWx(m_InitialFolder),
                     wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return 2;
  const std::u16string path = lv::FromWx(dialog.GetPath());
  if (path.empty()) return 2;
  m_Path = path;
  return 1;
}

// --- Running pages ---

int32_t RunWizardPage(CWizardPage& page, int32_t operation) {
  // The hook is copied so that the queued call keeps this hook even if SetWizardPageHook replaces
  // it first. CallAfter runs the hook from the event loop that ShowModal starts, so the hook sees
  // a shown page and can end it with EndPage.
  FitDialogToScreen(page);
  if (g_PageHook) {
    CWizardPageHook hook = g_PageHook;
    page.CallAfter([hook, &page, operation] { hook(page, operation); });
  }
  return page.ShowModal();
}

void SetWizardPageHook(CWizardPageHook hook) { g_PageHook = std::move(hook); }

void SetFolderPickerHook(CFolderPickerHook hook) { g_FolderPickerHook = std::move(hook); }
