/*
 * Adds one CSS provider at application priority to the default screen, the first time any window
 * asks for it. Each window that calls UseCompactControls is then tagged with a style class, and
 * the rules match only descendants of windows carrying that class.
 */
#include "platform/ui/compact_style.h"

#include <gtk/gtk.h>

namespace lv {

namespace {

constexpr char kCompactClass[] = "lv-compact";

// Borders of 1 pixel and paddings of 2 above and below the text give
// kCompactFrameHeight; buttons keep 4 pixels beside their text.
constexpr char kCompactCss[] = R"(
window.lv-compact entry { min-height: 0; padding-top: 2px; padding-bottom: 2px; }
window.lv-compact button { min-height: 0; min-width: 0; padding: 2px 4px; }
window.lv-compact notebook tab { min-height: 0; padding: 2px 8px; }
window.lv-compact checkbutton { min-height: 0; padding: 0; }
window.lv-compact checkbutton check { min-width: 12px; min-height: 12px; margin: 0 4px 0 0; }
)";

void InstallCompactCss() {
  // The function-local static runs this lambda once, so the provider is added only once however
  // many windows call.
  static const bool installed = [] {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, kCompactCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference, so dropping this one leaves the provider installed.
    g_object_unref(provider);
    return true;
  }();
  (void)installed;
}

}  // namespace

void UseCompactControls(wxTopLevelWindow* window) {
  InstallCompactCss();
  // The class goes on the top-level window; the selectors' descendant form then reaches every
  // child control.
  gtk_style_context_add_class(gtk_widget_get_style_context(static_cast<GtkWidget*>(window->GetHandle())),
                              kCompactClass);
}

}  // namespace lv
