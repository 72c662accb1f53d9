// The file selector's actions, its questions and messages, and the message
// box and question dialogs themselves.
#include <cerrno>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <string>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testfs.h"
#include "dialogs_util.h"
#include "kes.h"
#include "patch.h"

namespace {

// Runs the file selector's actions by choosing one with ui_gtk_filesel and handing a path to
// ui_gtk_filesel_dispatch, then checks the files, the questions asked and the messages shown. In
// most tests scripted answers replace the question dialog: dlg_answerwith sets them and starts a
// new record in dlg_script. dlg_takemessages empties the pending messages, so each check sees only
// what came since the last. Later tests use the real dialogs, and the final one drives the whole
// program with keys. Cartridge, patch list and selector are global, so SetUp resets what the tests
// rely on.
class FileselTest : public ::testing::Test {
protected:
  void SetUp() override {
    dlg_start();
    dlg_takemessages();
    dlg_answerwith({});
    kes_loadmemrom(initcart, initcart_len);
    kes_modifiedrom = 0;
    patch_clearlist();
  }
  void TearDown() override {
    // Takes the script away, so that no answer from this test reaches a question asked later.
    ui_gtk_question_hook = nullptr;
    dlg_takemessages();
  }
  // Runs the OK dispatch of an action for a path.
  void act(int type, int dir, const std::string &path) {
    // Must come first: the dispatch is given only a path, and what to do with it is set by this
    // call.
    ui_gtk_filesel(type, dir);
    ui_gtk_filesel_dispatch(path.c_str());
  }
  // Built with an explicit length because the image may hold zero bytes. A cartridge must be
  // loaded, since cpu68k_rom is null after a failed load.
  std::string rom(void) const { return std::string((const char *)cpu68k_rom, cpu68k_romlen); }
  std::string overwrite(const std::string &path) const {
    return "The file '" + path + "' already exists - overwrite?";
  }
  dlg_tmpdir dir;
};

using Messages = std::vector<std::string>;

TEST_F(FileselTest, TitlesActionsAndHiding) {
  // Every action names itself, whatever the selector showed before.
  struct {
    // Type 0 is a ROM, 1 a state, 2 a GYM log, 3 a KXM log, 4 a patch file and 5 an AVI; dir is 0
    // to load and 1 to save.
    int type, dir;
    const char *title;
  } cases[] = {
      {0, 0, "Choose ROM file (BIN or SMD format) to load"},
      {0, 1, "Choose filename to save ROM file (BIN format) to"},
      {4, 1, "Choose the patch file to save to"},
      {1, 0, "Choose state file to load"},
      {4, 0, "Choose the patch file to load"},
      {1, 1, "Choose filename to save state to"},
      {5, 1, "Choose where to start AVI recording"},
      {2, 1, "Choose where to start GYM logging"},
      {5, 1, "Choose where to start AVI recording"},
      {3, 1, "Choose where to start KXM logging"},
      {4, 0, "Choose the patch file to load"},
  };
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(ui_win_filesel));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_filesel)), "Select file...");
  for (const auto &c : cases) {
    // One number for both values: type 4 with dir 1 is traced as 9, and halving it gives the type
    // back.
    SCOPED_TRACE(c.type * 2 + c.dir);
    ui_gtk_filesel(c.type, c.dir);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_filesel)), c.title);
    EXPECT_EQ(ui_filesel_type, c.type);
    EXPECT_EQ(ui_filesel_dir, c.dir);
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(ui_win_filesel)),
              c.dir ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN);
    // The dispatch asks about overwriting itself, so with the chooser's own confirmation on the
    // user would be asked twice.
    EXPECT_FALSE(gtk_file_chooser_get_do_overwrite_confirmation(GTK_FILE_CHOOSER(ui_win_filesel)));
    EXPECT_TRUE(gtk_widget_get_visible(ui_win_filesel));
  }
  // Cancel hides it; so does the window manager's close, which keeps it.
  gtk_dialog_response(GTK_DIALOG(ui_win_filesel), GTK_RESPONSE_CANCEL);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_filesel));
  ui_gtk_filesel(1, 0);
  // The window has to be on screen before it can be closed, and the close is only queued, hence a
  // pump on either side.
  dlg_pump();
  gtk_window_close(GTK_WINDOW(ui_win_filesel));
  dlg_pump();
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(ui_win_filesel));
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_filesel));
  ui_gtk_filesel(1, 0);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_filesel));
  gtk_widget_hide(ui_win_filesel);
  EXPECT_EQ(dlg_takemessages(), Messages{});
}

TEST_F(FileselTest, OkTakesThePathFromTheSelector) {
  const std::string path = dir.file("picked.bin");
  dlg_write(path, rom());
  ui_gtk_filesel(0, 0);
  ASSERT_TRUE(gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(ui_win_filesel), path.c_str()));
  // The chooser takes the name once it has read the folder.
  for (int i = 0; i < 500; i++) {
    // Returns a new string, or null while no file is chosen. The comparison is made before the
    // string is freed, and g_free accepts null.
    char *now = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(ui_win_filesel));
    bool there = now && path == now;
    g_free(now);
    if (there)
      break;
    dlg_pump();
    // 500 rounds of 10 ms allow about five seconds before the test goes on regardless.
    g_usleep(10000);
  }
  // A failed load leaves no cartridge, so a ROM found after the response can only come from the
  // picked file.
  kes_loadimage("/nonexistent");
  ASSERT_EQ(cpu68k_rom, nullptr);
  gtk_dialog_response(GTK_DIALOG(ui_win_filesel), GTK_RESPONSE_ACCEPT);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_filesel));
  ASSERT_NE(cpu68k_rom, nullptr);
  // The leaf name has lost both the directory and the extension.
  EXPECT_STREQ(kes_leafname, "picked");
  EXPECT_EQ(dlg_takemessages(), Messages{});
}

TEST_F(FileselTest, LoadRom) {
  const std::string good = dir.file("game.bin");
  dlg_write(good, rom());
  const std::string small = dir.file("tiny.bin");
  dlg_write(small, "abc");
  kes_loadimage("/nonexistent");
  act(0, 0, good);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  EXPECT_EQ(cpu68k_romlen, initcart_len);
  EXPECT_STREQ(kes_leafname, "game");

  act(0, 0, dir.file("missing.bin"));
  // Messages are compared whole, so a change of wording in the program has to be made here as
  // well.
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst tring to load the ROM '" +
                                         dir.file("missing.bin") + "': Unable to stat file."});
  act(0, 0, small);
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst tring to load the ROM '" +
                                         small + "': File is too small"});
  EXPECT_TRUE(dlg_script.asked.empty());
}

TEST_F(FileselTest, SaveRomWritesTheImageAndAsksBeforeOverwriting) {
  const std::string path = dir.file("out.bin");
  // Fixes the mode the new file gets: 0666 without the bits of 022 is 0644, whatever mask the
  // tests were started with.
  mode_t old = umask(022);
  act(0, 1, path);
  umask(old);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  EXPECT_TRUE(dlg_script.asked.empty());
  EXPECT_EQ(dlg_read(path), rom());
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // An existing file: Cancel keeps it and says nothing; OK replaces it.
  dlg_write(path, "old contents");
  // In a script -1 stands for Cancel or No and 0 for OK or Yes, the values ui_gtk_question
  // returns.
  dlg_answerwith({-1});
  act(0, 1, path);
  EXPECT_EQ(dlg_script.asked, std::vector<std::string>{overwrite(path)});
  // Style 0 is the question with OK and Cancel; style 1 has Yes and No.
  EXPECT_EQ(dlg_script.styles, std::vector<int>{0});
  EXPECT_EQ(dlg_read(path), "old contents");
  EXPECT_EQ(dlg_takemessages(), Messages{});
  dlg_answerwith({0});
  act(0, 1, path);
  EXPECT_EQ(dlg_read(path), rom());
  EXPECT_EQ(dlg_takemessages(), Messages{});

  // The written image loads back as the same cartridge.
  act(0, 0, path);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  EXPECT_EQ(rom(), std::string((const char *)initcart, initcart_len));
}

TEST_F(FileselTest, SaveRomWithoutImageOrAfterCheats) {
  kes_loadimage("/nonexistent");
  const std::string path = dir.file("none.bin");
  // With no image the save ends in a message and does not even create the file.
  act(0, 1, path);
  EXPECT_EQ(dlg_takemessages(), Messages{"There is no ROM currently in memory to save!"});
  EXPECT_FALSE(dlg_exists(path));

  const std::string cart = dir.file("cart.bin");
  dlg_write(cart, std::string((const char *)initcart, initcart_len));
  ASSERT_EQ(kes_loadimage(cart.c_str()), nullptr);
  // Overwrites the first word of the cartridge, which also sets kes_modifiedrom.
  ASSERT_EQ(patch_apply("000000:0000"), 0);
  ASSERT_EQ(kes_modifiedrom, 1);
  const char *question = "The ROM in memory has been modified by cheat codes - are you really "
                         "sure you want to savethis ROM?";
  dlg_answerwith({-1});
  act(0, 1, path);
  // The path does not exist yet, so the question about cheats is the only one.
  EXPECT_EQ(dlg_script.asked, std::vector<std::string>{question});
  EXPECT_FALSE(dlg_exists(path));
  EXPECT_EQ(dlg_takemessages(), Messages{});
  dlg_answerwith({0});
  act(0, 1, path);
  std::string saved = dlg_read(path);
  ASSERT_EQ(saved.size(), cpu68k_romlen);
  // The file holds the patched image: its first two bytes are the zeros the cheat wrote, not the
  // original ones.
  EXPECT_EQ(saved.substr(0, 2), std::string(2, '\0'));
  EXPECT_EQ(saved, rom());
  EXPECT_EQ(dlg_takemessages(), Messages{});
}

TEST_F(FileselTest, SaveRomFailuresAreReportedAndLeaveNoPartialFile) {
  // A file size limit below the image: the write stops short.
  const std::string path = dir.file("short.bin");
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit lim = old;
  // Only the soft limit is lowered, since a process without privileges could not raise the hard
  // one again.
  lim.rlim_cur = 1000;
  // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with EFBIG, so this must come before the limit is set.
  auto oldsig = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  act(0, 1, path);
  // Lifted before the checks, so that nothing else the test writes is cut short.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldsig);
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to save the ROM as '" +
                                         path + "': " + strerror(EFBIG)});
  EXPECT_FALSE(dlg_exists(path));

  // A full device, and a directory that does not exist.
  dlg_answerwith({0});
  // The device exists, so the overwrite question comes first and takes the scripted OK; the write
  // then fails with ENOSPC.
  act(0, 1, "/dev/full");
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to save the ROM as "
                                         "'/dev/full': " +
                                         std::string(strerror(ENOSPC))});
  // A failed save removes its partial file, but must not remove a device that was there before.
  EXPECT_TRUE(dlg_exists("/dev/full"));
  // A pipe nobody reads is refused without waiting.
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dlg_answerwith({0});
  // ENXIO is what a non-blocking open for writing gives when a pipe has no reader. A blocking open
  // would hang the test here.
  act(0, 1, fifo);
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to save the ROM as '" +
                                         fifo + "': " + strerror(ENXIO)});
  const std::string nodir = dir.file("no/such.bin");
  act(0, 1, nodir);
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to save the ROM as '" +
                                         nodir + "': " + strerror(ENOENT)});
}

TEST_F(FileselTest, AFailedSaveRomKeepsTheFileItWouldReplace) {
  const std::string path = dir.file("old.bin");
  dlg_write(path, "old contents");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  {
    FileSizeLimit limit(1000);   // below the image: the write stops short
    dlg_answerwith({0});
    act(0, 1, path);
  }
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to save the ROM as '" +
                                         path + "': " + strerror(EFBIG)});
  EXPECT_EQ(dlg_read(path), "old contents");
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"old.bin"});

  // A save that succeeds replaces it whole and keeps its permissions.
  dlg_answerwith({0});
  act(0, 1, path);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  EXPECT_EQ(dlg_read(path), rom());
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"old.bin"});
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Save State and the patch-file save onto a pipe nobody reads are refused at
// once. A save that would wait is cut short by an alarm (its open then
// fails with EINTR) so that the test fails instead of hanging.
TEST_F(FileselTest, SavesOntoAPipeNobodyReadsAreRefusedAtOnce) {
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  patch_addcode("FF0000:1234", "lives");
  const struct {
    int type;
    const char *message;
  } cases[] = {
      {1, "An error occured whilst trying to save state to '"},
      {4, "An error occured whilst trying to save the patch file '"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    dlg_answerwith({0});
    {
      AlarmGuard guard;
      act(c.type, 1, fifo);
    }
    EXPECT_EQ(dlg_takemessages(), Messages{c.message + fifo + "': " + strerror(ENXIO)});
  }
  EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"pipe"});
}

TEST_F(FileselTest, States) {
  const std::string path = dir.file("slot.kv");
  act(1, 1, path);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  ASSERT_TRUE(dlg_exists(path));
  act(1, 0, path);
  EXPECT_EQ(dlg_takemessages(), Messages{});

  dlg_answerwith({-1});
  std::string before = dlg_read(path);
  act(1, 1, path);
  EXPECT_EQ(dlg_script.asked, std::vector<std::string>{overwrite(path)});
  EXPECT_EQ(dlg_read(path), before);

  // A missing file is reported before the loader runs.
  const std::string missing = dir.file("missing.kv");
  act(1, 0, missing);
  // The path followed by the reason is the form of the check made before loading. A failure in the
  // loader itself has the longer sentence expected below.
  EXPECT_EQ(dlg_takemessages(), Messages{missing + ": " + strerror(ENOENT)});
  const std::string bad = dir.file("bad.kv");
  dlg_write(bad, "not a state\n");
  act(1, 0, bad);
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to load state from '" +
                                         bad + "': " + strerror(EINVAL)});
  const std::string nodir = dir.file("no/slot.kv");
  act(1, 1, nodir);
  EXPECT_EQ(dlg_takemessages(), Messages{"An error occured whilst trying to save state to '" +
                                         nodir + "': " + strerror(ENOENT)});
}

TEST_F(FileselTest, PatchFiles) {
  patch_addcode("FF0000:1234", "lives");
  patch_addcode("000200:4E71", "skip");
  const std::string path = dir.file("codes.pat");
  act(4, 1, path);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  // One line for each code in list order: the code, four spaces, the description, then CR and LF.
  EXPECT_EQ(dlg_read(path), "FF0000:1234    lives\r\n000200:4E71    skip\r\n");

  // Emptied so that the entries found afterwards must come from the file.
  patch_clearlist();
  act(4, 0, path);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  ASSERT_NE(patch_patchlist, nullptr);
  EXPECT_STREQ(patch_patchlist->code, "FF0000:1234");
  ASSERT_NE(patch_patchlist->next, nullptr);
  EXPECT_STREQ(patch_patchlist->next->description, "skip");

  const std::string missing = dir.file("none.pat");
  act(4, 0, missing);
  EXPECT_EQ(dlg_takemessages(), Messages{missing + ": " + strerror(ENOENT)});
  const std::string nodir = dir.file("no/codes.pat");
  act(4, 1, nodir);
  Messages m = dlg_takemessages();
  // Stops the test before m[0] is read from an empty list.
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].find("'" + nodir + "'"), std::string::npos) << m[0];
  EXPECT_NE(m[0].find(strerror(ENOENT)), std::string::npos) << m[0];

  dlg_answerwith({-1});
  act(4, 1, path);
  EXPECT_EQ(dlg_script.asked, std::vector<std::string>{overwrite(path)});
}

TEST_F(FileselTest, RecordingsAskBeforeOverwritingAndLoadsAreNotImplemented) {
  const std::string path = dir.file("exists.log");
  dlg_write(path, "keep");
  for (int type : {2, 3, 5}) {
    dlg_answerwith({-1});
    act(type, 1, path);
    EXPECT_EQ(dlg_script.asked, std::vector<std::string>{overwrite(path)}) << type;
    EXPECT_EQ(dlg_read(path), "keep");
  }
  EXPECT_EQ(dlg_takemessages(), Messages{});
  // A new script, so that no answer is left over from the saves; the loads end in a message.
  dlg_answerwith({});
  for (int type : {2, 3, 5}) {
    act(type, 0, path);
    EXPECT_EQ(dlg_takemessages(), Messages{"Not implemented."}) << type;
  }
}

TEST_F(FileselTest, PathsAreShownAsTextNeverAsFormatOrMarkup) {
  // Holds markup, printf conversions and a byte that is not valid UTF-8. Reading it as a format or
  // as markup would change the text or fail.
  const std::string odd = dir.file("<b>%s%n%x</b>\xff.kv");
  act(1, 0, odd);
  char *shown = g_filename_display_name(odd.c_str());
  const std::string expect = std::string(shown) + ": " + strerror(ENOENT);
  g_free(shown);
  EXPECT_TRUE(g_utf8_validate(expect.c_str(), -1, nullptr));
  // The label is read from the box itself, before dlg_takemessages clears the boxes away.
  std::vector<GtkWidget *> boxes = dlg_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(dlg_label(boxes[0]), expect);
  EXPECT_EQ(dlg_takemessages().size(), 1u);

  // A long message is cut to 511 bytes, on a character boundary.
  std::string longname = dir.file(std::string(150, 'a'));
  for (int i = 0; i < 200; i++)
    longname += "\xc3\xa9";   // é
  act(1, 0, longname);
  Messages m = dlg_takemessages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_LE(m[0].size(), 511u);
  // Each é takes two bytes. If the 511th byte is the first half of one, that half is dropped as
  // well and 510 remain; which case occurs depends on the length of the directory's path.
  EXPECT_GE(m[0].size(), 510u);
  EXPECT_TRUE(g_utf8_validate(m[0].c_str(), -1, nullptr));
  EXPECT_EQ(m[0].compare(0, 20, longname.substr(0, 20)), 0);
}

// The real dialogs: a message box returns at once; a question waits in a
// nested main loop for a button or the window manager's close.
struct dlg_click {
  const char *label;   // button to click, or NULL to close the window
  std::string seen;    // the question's text
  std::vector<std::string> buttons;
};

// Runs from a timer inside the question's nested main loop. It tries again until a dialog is
// there, records its text and buttons, answers it and removes itself.
gboolean dlg_clickidle(gpointer data) {
  auto *c = static_cast<dlg_click *>(data);
  std::vector<GtkWidget *> boxes = dlg_boxes();
  if (boxes.empty())
    return G_SOURCE_CONTINUE;
  GtkWidget *d = boxes[0];
  c->seen = dlg_label(d);
  // Walks the dialog's widgets with an explicit stack, since the buttons lie inside nested
  // containers.
  std::vector<GtkWidget *> stack = {d};
  GtkWidget *target = nullptr;
  while (!stack.empty()) {
    GtkWidget *w = stack.back();
    stack.pop_back();
    if (GTK_IS_BUTTON(w)) {
      const char *l = gtk_button_get_label(GTK_BUTTON(w));
      if (l) {
        c->buttons.push_back(l);
        if (c->label && std::strcmp(l, c->label) == 0)
          target = w;
      }
    }
    if (GTK_IS_CONTAINER(w)) {
      GList *kids = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList *l = kids; l; l = l->next)
        stack.push_back(GTK_WIDGET(l->data));
      // The list belongs to the caller, but the widgets in it stay with their container.
      g_list_free(kids);
    }
  }
  // Answers only after the whole walk, because the click can end the dialog and its widgets with
  // it.
  if (c->label && target)
    gtk_button_clicked(GTK_BUTTON(target));
  else if (!c->label)
    gtk_window_close(GTK_WINDOW(d));
  return G_SOURCE_REMOVE;
}

TEST_F(FileselTest, QuestionDialogWaitsForItsAnswer) {
  ui_gtk_question_hook = nullptr;
  struct {
    int style;
    const char *click;
    int answer;
  } cases[] = {
      {0, "OK", 0}, {0, "Cancel", -1}, {1, "Yes", 0}, {1, "No", -1}, {0, nullptr, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.click ? c.click : "window manager");
    dlg_click click{c.click, {}, {}};
    // Set up before the question, which does not return until something answers it.
    g_timeout_add(10, dlg_clickidle, &click);
    EXPECT_EQ(ui_gtk_question("Really <i>%s</i>?", c.style), c.answer);
    // The timer holds a pointer to click, a local of this round. If it is still pending it must go
    // before click does; if it already removed itself this finds nothing.
    g_source_remove_by_user_data(&click);
    EXPECT_EQ(click.seen, "Really <i>%s</i>?");
    // The walk meets the buttons in an order set by the layout, so they are sorted to match the
    // alphabetical lists below.
    std::sort(click.buttons.begin(), click.buttons.end());
    std::vector<std::string> expect = c.style == 1 ? std::vector<std::string>{"No", "Yes"}
                                                   : std::vector<std::string>{"Cancel", "OK"};
    EXPECT_EQ(click.buttons, expect);
    dlg_pump();
    EXPECT_TRUE(dlg_boxes().empty());
  }
}

TEST_F(FileselTest, MessageBoxReturnsAtOnce) {
  GtkWidget *box = ui_gtk_msgbox("Nothing to <b>report</b> 100%");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(box));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(box)));
  int w = 0, h = 0;
  gtk_window_get_default_size(GTK_WINDOW(box), &w, &h);
  EXPECT_EQ(w, 350);
  EXPECT_EQ(h, 150);
  EXPECT_EQ(dlg_label(box), "Nothing to <b>report</b> 100%");
  GtkWidget *second = ui_gtk_msgbox("second");
  // Both boxes are up at once, so the first call did not wait for an answer.
  EXPECT_EQ(dlg_boxes().size(), 2u);
  // OK destroys the box it belongs to.
  g_object_add_weak_pointer(G_OBJECT(box), (gpointer *)&box);
  GtkWidget *ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  ASSERT_TRUE(GTK_IS_BUTTON(ok));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "OK");
  gtk_button_clicked(GTK_BUTTON(ok));
  dlg_pump();
  // The weak pointer added above sets box to null when the object is finalized, so this also shows
  // that no reference to it is left.
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(dlg_boxes(), std::vector<GtkWidget *>{second});
}

}  // namespace

namespace {

// The real program: File > ROM > Load reached from the keyboard (F10 opens
// the menu bar), a path typed into the selector, Return; then File > Quit.
TEST(FileselProgram, LoadsACartridgeChosenThroughTheMenu) {
  gtktest_startx();
  const std::string cart = gtktest_cart("gtk_idle.bin");
  ASSERT_TRUE(dlg_exists(cart));
  gtktest_proc prog;
  prog.start({gtktest_program(), "-c", gtktest_conf()});
  const unsigned long win = gtktest_findwindow("Kestrovia/gtk 0.35");
  ASSERT_NE(win, 0u) << prog.err();
  const std::string id = std::to_string(win);
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", id}), 0);
  for (const char *key : {"F10", "Down", "Right", "Return"}) {
    ASSERT_EQ(gtktest_system({"xdotool", "key", key}), 0);
    // The key is handled by another process, so each step gets 200 ms for the menu to react.
    usleep(200000);
  }
  // The parentheses are escaped because the title is searched for as a pattern.
  const unsigned long chooser = gtktest_findwindow("Choose ROM file \\(BIN or SMD format\\) to load");
  ASSERT_NE(chooser, 0u) << prog.err();
  usleep(500000);
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", std::to_string(chooser)}), 0);
  // Opens the GTK chooser's location entry, so that the path typed next is taken as text.
  ASSERT_EQ(gtktest_system({"xdotool", "key", "ctrl+l"}), 0);
  usleep(300000);
  ASSERT_EQ(gtktest_system({"xdotool", "type", "--delay", "10", cart}), 0);
  usleep(300000);
  ASSERT_EQ(gtktest_system({"xdotool", "key", "Return"}), 0);
  // The selector goes away once OK has run the load.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; i++) {
    // xdotool search fails when no visible window matches, so a nonzero result means the selector
    // is gone.
    gone = gtktest_system({"xdotool", "search", "--onlyvisible", "--name", "^Choose ROM"}) != 0;
    if (!gone)
      usleep(50000);
  }
  EXPECT_TRUE(gone) << prog.err();
  // File > Quit, the last item of the menu.
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", id}), 0);
  // Up goes from the opened menu straight to its last item.
  for (const char *key : {"F10", "Up", "Return"}) {
    ASSERT_EQ(gtktest_system({"xdotool", "key", key}), 0);
    usleep(200000);
  }
  if (!prog.wait(10000)) {
    ADD_FAILURE() << "File > Quit did not end the program";
    // Recorded as a failure without leaving the test, so that a program which does not end is
    // still killed and waited for.
    prog.kill(SIGKILL);
    prog.wait(5000);
  }
  EXPECT_EQ(prog.status, 0) << prog.err();
  // The load is confirmed by the program's own output, which names the cartridge.
  EXPECT_NE(prog.out().find("Loaded 'Idle Test'/'Idle Test'"), std::string::npos) << prog.out();
}

}  // namespace
