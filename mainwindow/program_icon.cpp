/*
 * Builds the icon bundle from the 16, 32 and 48 pixel XPM images, copying each into an icon so the
 * desktop can pick its size.
 */
#include "mainwindow/program_icon.h"

#include <wx/bitmap.h>

// The images that resources/make_icon.py draws.
#include "resources/lumenvale_search_16.xpm"
#include "resources/lumenvale_search_32.xpm"
#include "resources/lumenvale_search_48.xpm"

wxIconBundle ProgramIcons() {
  wxIconBundle icons;
  for (const char* const* image : {lumenvale_search_16_xpm, lumenvale_search_32_xpm, lumenvale_search_48_xpm}) {
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    icons.AddIcon(icon);
  }
  return icons;
}
