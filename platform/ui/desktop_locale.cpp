#include "platform/ui/desktop_locale.h"

#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

#include <clocale>
#include <memory>

namespace lv {

void UseDesktopLocale() {
  wxUILocale::UseDefault();
  // Decimal points and digit groups as the settings file and the stored
  // files have them, whatever the desktop writes.
  std::setlocale(LC_NUMERIC, "C");
  auto translations = std::make_unique<wxTranslations>();
  translations->SetLanguage(wxLANGUAGE_JAPANESE);
  translations->AddStdCatalog();
  wxTranslations::Set(translations.release());
}

}  // namespace lv
