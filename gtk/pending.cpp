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
GtkWidget *create_opts(void) { return pending_window("opts", "Options"); }
GtkWidget *create_codes(void) { return pending_window("codes", "Game Genie patch file manager"); }
GtkWidget *create_filesel(void) { return pending_window("filesel", "Select file..."); }
void ui_gtk_about(void) {}
void ui_gtk_console(void) {}
void ui_gtk_closeconsole(void) {}
void ui_gtk_options(void) {}
void ui_gtk_opts_from_conf(void) {}
void ui_gtk_opts_to_conf(void) {}
void ui_gtk_applyoptions(void) {}
void ui_gtk_saveoptions(void) {}

int ui_filesel_type = 0, ui_filesel_dir = 0, ui_answer = -1;
void ui_gtk_filesel(int, int) {}
void ui_gtk_filesel_ok(void) {}
GtkWidget *ui_gtk_msgbox(const char *text)
{
  std::fprintf(stderr, "%s\n", text);
  return nullptr;
}
int ui_gtk_question(const char *text, int)
{
  std::fprintf(stderr, "%s\n", text);
  return -1;
}
void ui_gtk_question_answer(GtkWidget *, gpointer) {}

void ui_gtk_codes(void) {}
void ui_gtk_codes_refresh(void) {}
void ui_gtk_codes_add(void) {}
void ui_gtk_codes_delete(void) {}
void ui_gtk_codes_deleteall(void) {}
void ui_gtk_codes_clearsel(void) {}
void ui_gtk_codes_ok(void) {}
void ui_gtk_codes_apply(void) {}

GtkWidget *ui_disswins[64];
GtkWidget *create_diss(void) { return nullptr; }
GtkWidget *ui_gtk_newdiss(int) { return nullptr; }
void ui_gtk_redrawdiss(GtkWidget *, cairo_t *) {}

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
