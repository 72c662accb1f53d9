// Interim definitions of what the other windows and recorders will supply,
// so that the program links and runs before they exist. None of them does
// anything visible; each goes when its real definition arrives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "gtkui.h"
#include "ui.h"

// ---- configuration store stand-in: pairs read from the file, then defaults ----
namespace {

struct pending_pair {
  pending_pair *next;
  char *key;
  char *value;
};
pending_pair *pending_conf = nullptr;

const char *const pending_defaults[][2] = {
    {"view", "100"}, {"region", "overseas"}, {"videostd", "ntsc"}, {"autodetect", "on"},
    {"plotter", "line"}, {"interlace", "weave-filter"}, {"frameskip", "auto"}, {"hborder", "8"},
    {"vborder", "8"}, {"sound", "on"}, {"z80", "on"}, {"fm", "on"}, {"psg", "on"},
    {"sound_minfields", "5"}, {"sound_maxfields", "10"}, {"loglevel", "1"},
    {"debugsound", "off"}, {"statusbar", "off"}, {"key1_a", "a"}, {"key1_b", "s"},
    {"key1_c", "d"}, {"key1_up", "Up"}, {"key1_down", "Down"}, {"key1_left", "Left"},
    {"key1_right", "Right"}, {"key1_start", "Return"}, {"key2_a", "KP_Divide"},
    {"key2_b", "KP_Multiply"}, {"key2_c", "KP_Subtract"}, {"key2_up", "KP_8"},
    {"key2_down", "KP_5"}, {"key2_left", "KP_4"}, {"key2_right", "KP_6"},
    {"key2_start", "KP_Enter"}, {"aviframeskip", "2"}, {"aviformat", "jpeg"},
    {"jpegquality", "100"}, {"lowpassfilter", "50"},
};

pending_pair *pending_find(const char *key)
{
  for (pending_pair *p = pending_conf; p; p = p->next)
    if (strcasecmp(p->key, key) == 0)
      return p;
  return nullptr;
}

} // namespace

int gtkopts_load(const char *filename)
{
  FILE *f = std::fopen(filename, "r");
  if (!f)
    return -1;
  char line[1024];
  pending_pair **tail = &pending_conf;
  while (*tail)
    tail = &(*tail)->next;
  while (std::fgets(line, sizeof(line), f)) {
    char *s = g_strstrip(line);
    char *eq = std::strchr(s, '=');
    if (!*s || *s == '#' || *s == ';' || !eq)
      continue;
    *eq = 0;
    pending_pair *p = g_new0(pending_pair, 1);
    p->key = g_strdup(g_strstrip(s));
    p->value = g_strdup(g_strstrip(eq + 1));
    *tail = p;
    tail = &p->next;
  }
  std::fclose(f);
  return 0;
}

int gtkopts_save(const char *) { return -1; }

const char *gtkopts_default(const char *key)
{
  for (const auto &d : pending_defaults)
    if (strcasecmp(d[0], key) == 0)
      return d[1];
  return nullptr;
}

const char *gtkopts_getvalue(const char *key)
{
  if (pending_pair *p = pending_find(key))
    return p->value;
  return gtkopts_default(key);
}

int gtkopts_setvalue(const char *key, const char *value)
{
  if (pending_pair *p = pending_find(key)) {
    g_free(p->value);
    p->value = g_strdup(value);
    return 0;
  }
  pending_pair *p = g_new0(pending_pair, 1);
  p->key = g_strdup(key);
  p->value = g_strdup(value);
  p->next = pending_conf;
  pending_conf = p;
  return 0;
}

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
