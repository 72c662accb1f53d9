// Helpers of the dialog tests: the open message boxes, scripted answers to
// questions, files in a scratch directory.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "gtktest.h"
#include "gtkui.h"

// The front end and the core, started once per test process.
inline void dlg_start(void) {
  static const int started = gtktest_init();
  ASSERT_EQ(started, 0);
}

inline void dlg_pump(void) {
  while (gtk_events_pending())
    gtk_main_iteration_do(FALSE);
}

// The dialogs that hold a label as their only text: message boxes and
// questions, in no particular order.
inline std::vector<GtkWidget *> dlg_boxes(void) {
  std::vector<GtkWidget *> out;
  GList *tops = gtk_window_list_toplevels();
  for (GList *l = tops; l; l = l->next) {
    GtkWidget *w = GTK_WIDGET(l->data);
    if (GTK_IS_DIALOG(w) && !GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(w))
      out.push_back(w);
  }
  g_list_free(tops);
  return out;
}

inline std::string dlg_label(GtkWidget *dialog) {
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  std::string text;
  GList *kids = gtk_container_get_children(GTK_CONTAINER(content));
  for (GList *l = kids; l; l = l->next)
    if (GTK_IS_LABEL(l->data))
      text = gtk_label_get_text(GTK_LABEL(l->data));
  g_list_free(kids);
  return text;
}

// Texts of the open message boxes; closes them.
inline std::vector<std::string> dlg_takemessages(void) {
  dlg_pump();
  std::vector<std::string> out;
  for (GtkWidget *w : dlg_boxes()) {
    out.push_back(dlg_label(w));
    gtk_widget_destroy(w);
  }
  dlg_pump();
  return out;
}

// Questions answered from a script (0 first button, -1 second); every
// question asked is recorded. An unscripted question fails the test.
struct dlg_answers {
  std::deque<int> script;
  std::vector<std::string> asked;
  std::vector<int> styles;
};
inline dlg_answers dlg_script;

inline int dlg_answer(const char *text, int style) {
  dlg_script.asked.push_back(text);
  dlg_script.styles.push_back(style);
  if (dlg_script.script.empty()) {
    ADD_FAILURE() << "unexpected question: " << text;
    return -1;
  }
  int a = dlg_script.script.front();
  dlg_script.script.pop_front();
  return a;
}

inline void dlg_answerwith(std::initializer_list<int> answers) {
  dlg_script = {};
  dlg_script.script.assign(answers);
  ui_gtk_question_hook = dlg_answer;
}

// A scratch directory removed with its files at the end of a test.
struct dlg_tmpdir {
  std::string path;
  dlg_tmpdir() {
    char tmpl[] = "/tmp/kesdlgXXXXXX";
    path = mkdtemp(tmpl);
  }
  ~dlg_tmpdir() {
    std::string cmd = "rm -rf '" + path + "'";
    if (std::system(cmd.c_str()) != 0)
      std::fprintf(stderr, "could not remove %s\n", path.c_str());
  }
  std::string file(const std::string &name) const { return path + "/" + name; }
};

inline bool dlg_exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string dlg_read(const std::string &path) {
  std::string out;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    out.append(buf, n);
  std::fclose(f);
  return out;
}

inline void dlg_write(const std::string &path, const std::string &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}
