// The shared file selector and its dispatcher, the message box and the
// question dialog.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include <gtk/gtk.h>

#include "file.h"
#include "gtkui.h"
#include "kes.h"
#include "patch.h"
#include "state.h"

// Together with ui_filesel_dir this picks the action that ui_gtk_filesel_dispatch runs, as type *
// 2 + dir: type 4 with dir 1 gives 9, saving a patch. ui_gtk_filesel sets both, and they hold
// until its next call.
int ui_filesel_type = 0;
// 1 marks the saving actions, for which the dispatcher asks before it overwrites a file.
int ui_filesel_dir = 0;
// The last answer given in the question dialog: 0 for the first button, -1 for the second or a
// closed window.
int ui_answer = -1;
// When set, it answers in place of the dialog and no window is built. Its result is narrowed to
// the same two answers: 0 stays 0, and anything else, such as 1, becomes -1.
int (*ui_gtk_question_hook)(const char *text, int style) = nullptr;

namespace {

// Titles by action index (type * 2 + direction), one for each action; the
// pairs no menu item opens get the selector's own title.
const char *const filesel_titles[12] = {
    "Choose ROM file (BIN or SMD format) to load",
    "Choose filename to save ROM file (BIN format) to",
    "Choose state file to load",
    "Choose filename to save state to",
    "Select file...",
    "Choose where to start GYM logging",
    "Select file...",
    "Choose where to start KXM logging",
    "Choose the patch file to load",
    "Choose the patch file to save to",
    "Select file...",
    "Choose where to start AVI recording",
};

// A path as it can be shown in a label (valid UTF-8 whatever the file
// system's encoding).
struct display_name {
  explicit display_name(const char *path) : text(g_filename_display_name(path)) {}
  ~display_name() { g_free(text); }
  // The text is freed by the destructor, so a copy would free it twice.
  display_name(const display_name &) = delete;
  display_name &operator=(const display_name &) = delete;
  char *text;
};

// The dispatcher's message: at most 511 characters, cut on a character
// boundary so that the label gets valid UTF-8.
struct message {
  // Empty means that there is nothing to report: the dispatcher shows a box only when something
  // was written here.
  char buf[512] = "";
  // The format string counts as argument 2 because the hidden this pointer is argument 1.
  void set(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    ui_gtk_utf8cut(buf);
  }
  // A failure on path: fmt takes the path as it displays, then the cause.
  void fail(const char *fmt, const char *path, const char *cause) {
    // The converted name lives until set has copied it into buf.
    display_name name(path);
    set(fmt, name.text, cause);
  }
};

// Writes the image in memory to path; 0, or -1 with errno set. The file is
// replaced only when the image is written whole: a failed save leaves the
// old file as it was and no new file.
int filesel_writerom(const char *path) {
  file_replace out;
  if (!out.open(path))
    return -1;
  out.write(cpu68k_rom, cpu68k_romlen);
  // The caller turns errno into text, so nothing that could change it may come between a failed
  // commit and the return.
  return out.commit() ? 0 : -1;
}

// The cause is looked up as an argument, before fail allocates the display name, so it is still
// the error that the save left in errno. The other savers and loaders below rely on the same
// order.
void filesel_savestate(const char *path, message &msg) {
  if (state_savefile(path) != 0) {
    msg.fail("An error occured whilst trying to save state to '%s': %s", path,
             strerror(errno));
  }
}

// kes_loadimage reports by a text, not by errno: null means that the image was loaded.
void filesel_loadrom(const char *path, message &msg) {
  const char *err = kes_loadimage(path);
  if (!err)
    return;
  msg.fail("An error occured whilst tring to load the ROM '%s': %s", path, err);
  // The failed load left no cartridge: the playing stops, as Pause does,
  // so that no field runs without one.
  if (ui_playing) {
    if (GtkWidget *pause = ui_gtk_lookup(ui_win_main, "pause"))
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(pause), TRUE);
    // Set directly as well, so that playing stops even when the menu item is not found or was
    // already active and its state does not change.
    ui_playing = 0;
  }
}

// Refusing the question about a modified ROM returns with the message empty, so no box follows.
// The test for an empty memory comes first, to avoid asking about a ROM that is not there.
void filesel_saverom(const char *path, message &msg) {
  if (!cpu68k_rom || cpu68k_romlen == 0) {
    msg.set("There is no ROM currently in memory to save!");
    return;
  }
  if (kes_modifiedrom &&
      ui_gtk_question("The ROM in memory has been modified by cheat codes - are you really "
                      "sure you want to savethis ROM?",
                      0) == -1)
    return;
  if (filesel_writerom(path) != 0) {
    msg.fail("An error occured whilst trying to save the ROM as '%s': %s", path,
             strerror(errno));
  }
}

// Loading a state or a patch file first checks that the file is there.
bool filesel_exists(const char *path, message &msg) {
  struct stat st;
  // A symbolic link is followed, so one whose target is gone counts as missing. A directory passes
  // this test and is left to the loader.
  if (stat(path, &st) == 0)
    return true;
  msg.fail("%s: %s", path, strerror(errno));
  return false;
}

void filesel_loadstate(const char *path, message &msg) {
  if (!filesel_exists(path, msg))
    return;
  if (state_loadfile(path) != 0) {
    msg.fail("An error occured whilst trying to load state from '%s': %s", path,
             strerror(errno));
  }
}

void filesel_loadpatch(const char *path, message &msg) {
  if (!filesel_exists(path, msg))
    return;
  // A patch can be refused for its contents with no system call failing. Clearing errno first
  // keeps an older error from being named as the cause; a 0 afterwards selects the fixed text.
  errno = 0;
  if (patch_loadfile(path) != 0) {
    msg.fail("An error occured whilst trying to load the patch file '%s': %s", path,
             errno ? strerror(errno) : "Invalid patch file");
  }
}

void filesel_savepatch(const char *path, message &msg) {
  if (patch_savefile(path) != 0) {
    msg.fail("An error occured whilst trying to save the patch file '%s': %s", path,
             strerror(errno));
  }
}

void on_msgbox_response(GtkDialog *dialog, gint, gpointer) {
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// TRUE stops GTK from destroying the dialog here: ui_gtk_question still holds it and destroys it
// once its loop has ended.
gboolean on_question_delete_event(GtkWidget *, GdkEvent *, gpointer) {
  ui_gtk_question_answer(nullptr, GINT_TO_POINTER(-1));
  return TRUE;
}

}  // namespace

// Ends the text in place at its first invalid byte and leaves valid text alone. A two-byte
// character cut after its first byte loses that byte too: "ab" and half a character become "ab".
// The text must be writable and end in NUL.
void ui_gtk_utf8cut(char *text) {
  const char *end;
  if (!g_utf8_validate(text, -1, &end))
    text[end - text] = '\0';
}

// Records the action even when there is no selector window, so the dispatcher can still be called
// with a path. An index outside 0 to 11 leaves the title as it was.
void ui_gtk_filesel(int type, int dir) {
  ui_filesel_type = type;
  ui_filesel_dir = dir;
  int index = type * 2 + dir;
  if (!ui_win_filesel)
    return;
  if (index >= 0 && index < 12)
    gtk_window_set_title(GTK_WINDOW(ui_win_filesel), filesel_titles[index]);
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(ui_win_filesel);
  gtk_file_chooser_set_action(chooser,
                              dir ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN);
  // The dispatcher asks about overwriting itself; with the chooser's own check on, the user would
  // be asked twice.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);
  gtk_window_present(GTK_WINDOW(ui_win_filesel));
}

namespace {

// The selector is hidden, not destroyed, because the same window serves every later choice.
void on_filesel_response(GtkDialog *dialog, gint response, gpointer) {
  if (response == GTK_RESPONSE_ACCEPT)
    ui_gtk_filesel_ok();
  else
    gtk_widget_hide(GTK_WIDGET(dialog));
}

}  // namespace

GtkWidget *create_filesel(void) {
  GtkWidget *w = gtk_file_chooser_dialog_new("Select file...", nullptr,
                                             GTK_FILE_CHOOSER_ACTION_OPEN, "Cancel",
                                             GTK_RESPONSE_CANCEL, "OK", GTK_RESPONSE_ACCEPT,
                                             nullptr);
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(w), FALSE);
  // Keeps the choice to files that have a local path, which the chooser's filename call needs.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(w), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(w), GTK_RESPONSE_ACCEPT);
  g_signal_connect(w, "response", G_CALLBACK(on_filesel_response), nullptr);
  // Hides the window and reports the event as handled, so that closing it does not destroy it.
  g_signal_connect(w, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  return w;
}

void ui_gtk_filesel_ok(void) {
  if (!ui_win_filesel)
    return;
  // Read before the window is hidden. The path is a fresh allocation to free here, or null when
  // nothing is chosen; g_free accepts null.
  char *path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(ui_win_filesel));
  gtk_widget_hide(ui_win_filesel);
  if (path)
    ui_gtk_filesel_dispatch(path);
  g_free(path);
}

// Runs the recorded action on path and reports at most one message. A refused overwrite returns
// before anything is touched.
void ui_gtk_filesel_dispatch(const char *path) {
  if (ui_win_filesel)
    gtk_widget_hide(ui_win_filesel);
  struct stat st;
  if (ui_filesel_dir == 1 && stat(path, &st) == 0) {
    display_name name(path);
    char text[512];
    snprintf(text, sizeof text, "The file '%s' already exists - overwrite?", name.text);
    ui_gtk_utf8cut(text);
    if (ui_gtk_question(text, 0) == -1)
      return;
  }
  message msg;
  // Indexes 4, 6 and 10 have no action and reach the default, as does anything out of range.
  switch (ui_filesel_type * 2 + ui_filesel_dir) {
  case 0:
    filesel_loadrom(path, msg);
    break;
  case 1:
    filesel_saverom(path, msg);
    break;
  case 2:
    filesel_loadstate(path, msg);
    break;
  case 3:
    filesel_savestate(path, msg);
    break;
  case 5:
    // The two log types share one function, told apart by its first argument. It gets the raw
    // buffer, not the message object.
    ui_gtk_openmusiclog(0, path, msg.buf, sizeof msg.buf);
    break;
  case 7:
    ui_gtk_openmusiclog(1, path, msg.buf, sizeof msg.buf);
    break;
  case 8:
    filesel_loadpatch(path, msg);
    break;
  case 9:
    filesel_savepatch(path, msg);
    break;
  case 11:
    ui_gtk_openavi(path, msg.buf, sizeof msg.buf);
    break;
  default:
    msg.set("Not implemented.");
    break;
  }
  // Needed for the calls that filled the buffer directly, without the cut that set makes.
  ui_gtk_utf8cut(msg.buf);
  if (msg.buf[0])
    ui_gtk_msgbox(msg.buf);
}

// Returns at once, with the box still open; its response handler destroys it later. The caller's
// text may go away after the call, and more than 511 bytes are cut.
GtkWidget *ui_gtk_msgbox(const char *text) {
  char buf[512];
  snprintf(buf, sizeof buf, "%s", text);
  ui_gtk_utf8cut(buf);
  GtkWidget *dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), "Kestrovia");
  GtkWidget *label = gtk_label_new(buf);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_vexpand(label, TRUE);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label, TRUE,
                     TRUE, 0);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  // The OK button and a close by the window manager both end the box.
  g_signal_connect(dialog, "response", G_CALLBACK(on_msgbox_response), nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  ui_gtk_transient(dialog);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 350, 150);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_widget_show_all(dialog);
  return dialog;
}

// Serves both buttons, each carrying its answer as signal data, and the close handler. The quit
// ends the innermost main loop; with none running, only the answer is stored.
void ui_gtk_question_answer(GtkWidget *, gpointer value) {
  ui_answer = GPOINTER_TO_INT(value);
  if (gtk_main_level() > 0)
    gtk_main_quit();
}

// Blocks in a main loop of its own until answered, so other events are handled meanwhile. Returns
// 0 for the first button and -1 otherwise; style only changes the button labels.
int ui_gtk_question(const char *text, int style) {
  if (ui_gtk_question_hook)
    return ui_gtk_question_hook(text, style) == 0 ? 0 : -1;
  char buf[512];
  snprintf(buf, sizeof buf, "%s", text);
  ui_gtk_utf8cut(buf);
  GtkWidget *dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), "Kestrovia");
  GtkWidget *label = gtk_label_new(buf);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_widget_set_vexpand(label, TRUE);
  GtkWidget *first = gtk_button_new_with_label(style == 1 ? "Yes" : "OK");
  GtkWidget *second = gtk_button_new_with_label(style == 1 ? "No" : "Cancel");
  g_signal_connect(first, "clicked", G_CALLBACK(ui_gtk_question_answer), GINT_TO_POINTER(0));
  g_signal_connect(second, "clicked", G_CALLBACK(ui_gtk_question_answer), GINT_TO_POINTER(-1));
  GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
  gtk_box_pack_start(GTK_BOX(box), first, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), second, TRUE, TRUE, 0);
  GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(content), box, FALSE, FALSE, 4);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(on_question_delete_event), nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  ui_gtk_transient(dialog);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 350, 150);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_widget_show_all(dialog);
  // Starts from a refusal, so that a loop ended by anything but a button does not count as
  // consent.
  ui_answer = -1;
  gtk_main();
  gtk_widget_destroy(dialog);
  return ui_answer;
}
