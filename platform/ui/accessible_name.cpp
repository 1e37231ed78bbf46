/*
 * Finds the GTK widget behind a wx control and sets its ATK name from UTF-16 text converted to
 * UTF-8.
 */
#include "platform/ui/accessible_name.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include "platform/utf16.h"

namespace lv {

void SetAccessibleName(wxWindow* control, std::u16string_view name) {
  auto* widget = static_cast<GtkWidget*>(control->GetHandle());
  // Returns quietly when the handle is not a GTK widget.
  if (!GTK_IS_WIDGET(widget)) return;
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  if (accessible) atk_object_set_name(accessible, Utf16ToUtf8(name).c_str());
}

}  // namespace lv
