// The OK and ｷｬﾝｾﾙ row that closes the option dialogs. The edit settings,
// separation and colour dialogs end their pages with it, so that the three
// look and answer Enter alike.
#pragma once

class wxDialog;
class wxSizer;

// Adds the OK and ｷｬﾝｾﾙ buttons, at the right, as the last row of `page`
// (with `rowFlags` and `border`), fits `dialog` to `page` and makes OK the
// default button.
void FinishWithOkCancel(wxDialog* dialog, wxSizer* page, int rowFlags, int border);
