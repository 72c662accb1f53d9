// Interim definitions of what the other windows and recorders will supply,
// so that the program links and runs before they exist. None of them does
// anything visible; each goes when its real definition arrives.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gtkui.h"
#include "ui.h"

// ---- windows not built yet: empty, hidden ----
namespace {
GtkWidget *pending_window(const char *name, const char *title)
{
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), title);
  ui_gtk_register(w, name, w);
  g_signal_connect(w, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  return w;
}
} // namespace

GtkWidget *create_about(void) { return pending_window("about", "Information"); }
GtkWidget *create_console(void) { return pending_window("console", "Debug console"); }
void ui_gtk_about(void) {}
void ui_gtk_console(void) {}
void ui_gtk_closeconsole(void) {}
// ---- recorders not built yet ----
int ui_musiclog_fd = -1;
void ui_gtk_openmusiclog(int, const char *, char *msg, size_t size)
{
  if (size)
    msg[0] = 0;
}
void ui_gtk_closemusiclog(void) {}
void ui_musiclog(uint8_t *, unsigned int) {}

avi_handle *ui_avi = nullptr;
void ui_gtk_openavi(const char *, char *msg, size_t size)
{
  if (size)
    msg[0] = 0;
}
void ui_gtk_aviaudio(void) {}
void ui_gtk_avivideo(void) {}
void ui_gtk_closeavi(void) {}
