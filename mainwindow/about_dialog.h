// The About box "lumenvale_searchのﾊﾞｰｼﾞｮﾝ情報": the program icon, the
// version line and an OK button. The main window shows it modally from the
// help menu ("バージョン情報(&A)..."); GTK has no system menu to hold the
// second entry point.
#pragma once

#include <wx/dialog.h>

inline constexpr char16_t kAboutCaption[] = u"lumenvale_searchのﾊﾞｰｼﾞｮﾝ情報";
inline constexpr char16_t kAboutVersionText[] = u"lumenvale_search Version 4.3";

// Dialog template number of the About box.
inline constexpr int IDD_ABOUTBOX = 100;

class CAboutDlg : public wxDialog {
 public:
  // Shows the icon of `parent`'s window when it has one.
  explicit CAboutDlg(wxWindow* parent);
};
