// The frame decision, the frames-per-second figure, the video set-up before
// each field, the main loop and the Play, Pause, Quit and Reset actions, in
// the program's own process.
#include <gtest/gtest.h>

#include <string>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include "cpu68k.h"
#include "gtktest.h"
#include "gtkui.h"
#include "kes.h"
#include "reg68k.h"
#include "sound.h"
#include "ui.h"
#include "vdp.h"

namespace {

// Finds a shown message dialog whose label holds text; destroys every dialog.
bool take_message(const std::string &text)
{
  bool found = false;
  GList *all = gtk_window_list_toplevels();
  for (GList *l = all; l; l = l->next) {
    GtkWidget *w = GTK_WIDGET(l->data);
    if (!GTK_IS_DIALOG(w) || !gtk_widget_get_visible(w))
      continue;
    GtkWidget *area = gtk_dialog_get_content_area(GTK_DIALOG(w));
    GList *kids = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList *k = kids; k; k = k->next)
      if (GTK_IS_LABEL(k->data) && text == gtk_label_get_text(GTK_LABEL(k->data)))
        found = true;
    g_list_free(kids);
    gtk_widget_destroy(w);
  }
  g_list_free(all);
  return found;
}

class Frame : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_EQ(gtktest_initonce(), 0); }
  void SetUp() override
  {
    gtktest_load(gtktest_cart("gtk_idle.bin"));
    vdp_pal = 0;
    ui_lastv30 = ui_lastpal = -1;
    vdp_reg[1] = 0x44;
    vdp_reg[12] = 0x81;
    vdp_oddframe = 0;
    ui_frameskip = 1;
    ui_autoskipped = 0;
    ui_evencount = 0;
    sound_feedback = 0;
    kes_quit = 0;
    ui_playing = 0;
  }
  // Decides one field with the given field counter and odd-field flag.
  static int decide(uint32_t frames, int odd = 0)
  {
    cpu68k_frames = frames;
    vdp_oddframe = (uint8_t)odd;
    ui_gtk_newframe();
    return ui_drawfield;
  }
  static std::string fps()
  {
    return gtk_entry_get_text(GTK_ENTRY(ui_gtk_lookup(ui_win_main, "entry_fps")));
  }
};

TEST_F(Frame, FixedSkipDrawsFieldsWhoseCounterIsAMultiple)
{
  for (int n : {1, 2, 3, 7}) {
    ui_frameskip = (uint8_t)n;
    for (uint32_t f = 0; f < 20; f++)
      EXPECT_EQ(decide(f), f % n == 0 ? 1 : 0) << "skip " << n << " field " << f;
  }
}

TEST_F(Frame, AutomaticSkipFollowsTheSoundQueueButNeverSkipsTenInARow)
{
  ui_frameskip = 0;
  sound_feedback = 0;
  for (uint32_t f = 0; f < 5; f++)
    EXPECT_EQ(decide(f), 1);
  // A device that never fills: nine fields skipped, the tenth drawn.
  sound_feedback = -1;
  std::string pattern;
  for (uint32_t f = 0; f < 30; f++)
    pattern += decide(f) ? 'D' : '.';
  EXPECT_EQ(pattern, ".........D.........D.........D");
  // Interlaced: even and odd field together never exceed the bound either.
  vdp_reg[12] = 0x87;
  pattern.clear();
  for (uint32_t f = 0; f < 20; f++)
    pattern += decide(f, f & 1) ? 'D' : '.';
  EXPECT_EQ(pattern, "........DD........DD");
}

TEST_F(Frame, InterlacedOddFieldFollowsItsEvenField)
{
  vdp_reg[12] = 0x87;   // double resolution
  // With an even skip the frames alternate whatever the counter's parity
  // (a soft reset can leave every even field on an odd count).
  for (uint32_t first : {0u, 1u}) {
    ui_frameskip = 2;
    ui_evencount = 0;
    std::string pattern;
    for (uint32_t f = first; f < first + 12; f++)
      pattern += decide(f, (int)((f - first) & 1)) ? 'D' : '.';
    EXPECT_EQ(pattern, "DD..DD..DD..") << "first count " << first;
  }
  // The odd field keeps the even field's decision although the rule would
  // decide otherwise for it.
  ui_frameskip = 0;
  sound_feedback = -1;
  ui_autoskipped = 0;
  EXPECT_EQ(decide(0, 0), 0);
  sound_feedback = 0;
  EXPECT_EQ(decide(1, 1), 0);
  EXPECT_EQ(decide(2, 0), 1);
  sound_feedback = -1;
  EXPECT_EQ(decide(3, 1), 1);
}

TEST_F(Frame, FieldsPerSecondFigureCountsTheLastSecond)
{
  ui_statusbar = 1;
  ui_fpspos = 0;
  std::fill(std::begin(ui_fpsring), std::end(ui_fpsring), 0);
  for (uint32_t f = 0; f <= 60; f++)
    decide(f);
  EXPECT_EQ(vdp_framerate, 60);
  EXPECT_EQ(fps(), "60");
  // Every other field drawn: 30.
  ui_frameskip = 2;
  for (uint32_t f = 0; f < 120; f++)
    decide(f);
  EXPECT_EQ(fps(), "30");
  // PAL: the ring shrinks to 50 entries.
  ui_frameskip = 1;
  vdp_pal = 1;
  for (uint32_t f = 0; f <= 50; f++)
    decide(f);
  EXPECT_EQ(vdp_framerate, 50);
  EXPECT_EQ(fps(), "50");
}

TEST_F(Frame, VideoSetUpRunsBeforeEveryFieldAndOnlyOnAChange)
{
  ui_frameskip = 3;
  decide(0);
  EXPECT_EQ(vdp_vislines, 224);
  EXPECT_EQ(ui_screen->h, 224 + 2 * (int)ui_vborder);
  // A switch to PAL and 30 rows while the field is skipped is set up at once,
  // and the display grows to the taller picture.
  vdp_pal = 1;
  vdp_reg[1] |= 8;
  EXPECT_EQ(decide(1), 0);
  EXPECT_EQ(vdp_vislines, 240);
  EXPECT_EQ(vdp_framerate, 50);
  EXPECT_EQ(ui_screen->h, 240 + 2 * (int)ui_vborder);
  // Nothing changed: the set-up is not run again.
  vdp_vislines = 232;
  decide(3);
  EXPECT_EQ(vdp_vislines, 232);
  vdp_reg[1] &= ~8;
  decide(4);
  EXPECT_EQ(vdp_vislines, 224);
  EXPECT_EQ(ui_screen->h, 224 + 2 * (int)ui_vborder);
}

// The dialog's video standard chosen and confirmed with OK.
void choose_standard(const char *radio)
{
  ui_gtk_options();
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(ui_gtk_lookup(ui_win_opts, radio)), TRUE);
  gtk_button_clicked(GTK_BUTTON(ui_gtk_lookup(ui_win_opts, "button_ok")));
}

TEST_F(Frame, NtscUnderA30RowPictureWaitsUntilThePictureAllowsIt)
{
  const std::string told = "An NTSC machine cannot show this cartridge's 240-line picture: the "
                           "machine stays PAL until the cartridge leaves 240-line mode.";
  gtkopts_setvalue("videostd", "pal");
  ui_gtk_newoptions();
  // Europe alone: the detection picks PAL; the cartridge turns on 30 rows.
  gtktest_load(gtktest_cart("gtk_pal240.bin"));
  ASSERT_EQ(vdp_pal, 1);
  ui_playing = 1;
  gtktest_field(3);
  ASSERT_NE(vdp_reg[1] & 8, 0);
  EXPECT_EQ(vdp_vislines, 240);
  EXPECT_EQ(vdp_framerate, 50);
  // NTSC chosen: the user is told once, the machine keeps its timing and
  // goes on running.
  choose_standard("radiobutton_ntsc");
  EXPECT_TRUE(take_message(told));
  const uint32_t before = cpu68k_frames;
  gtktest_field(3);
  EXPECT_EQ(cpu68k_frames - before, 3u);
  EXPECT_EQ(vdp_pal, 0);
  EXPECT_EQ(vdp_vislines, 240);
  EXPECT_EQ(vdp_framerate, 50);
  EXPECT_EQ(ui_screen->h, 240 + 2 * (int)ui_vborder);
  choose_standard("radiobutton_ntsc");
  EXPECT_FALSE(take_message(told));
  // The cartridge leaves 30 rows: NTSC from the next field on.
  vdp_reg[1] &= ~8;
  gtktest_field(1);
  EXPECT_EQ(vdp_vislines, 224);
  EXPECT_EQ(vdp_framerate, 60);
  EXPECT_EQ(ui_screen->h, 224 + 2 * (int)ui_vborder);
  // 30 rows again on the NTSC machine: the timing stays.
  vdp_reg[1] |= 8;
  gtktest_field(2);
  EXPECT_EQ(vdp_vislines, 224);
  EXPECT_EQ(vdp_framerate, 60);
  // PAL chosen: the 30-row picture is set up at once, without a word.
  choose_standard("radiobutton_pal");
  EXPECT_FALSE(take_message(told));
  gtktest_field(1);
  EXPECT_EQ(vdp_vislines, 240);
  EXPECT_EQ(vdp_framerate, 50);
  EXPECT_EQ(ui_screen->h, 240 + 2 * (int)ui_vborder);
  // The same without the dialog, straight from the configuration.
  gtkopts_setvalue("videostd", "ntsc");
  ui_gtk_newoptions();
  EXPECT_TRUE(take_message(told));
  gtktest_field(1);
  EXPECT_EQ(vdp_framerate, 50);
  vdp_reg[1] &= ~8;
  gtktest_field(1);
  EXPECT_EQ(vdp_framerate, 60);
  ui_playing = 0;
}

TEST_F(Frame, PlayPauseAndResetActions)
{
  // No image in memory: Play is refused.
  EXPECT_NE(kes_loadimage("/nonexistent/cart.bin"), nullptr);
  ui_gtk_play();
  EXPECT_EQ(ui_playing, 0);
  EXPECT_TRUE(take_message("You must load a ROM into Kestrovia"));
  gtktest_load(gtktest_cart("gtk_idle.bin"));
  ui_gtk_pause();
  EXPECT_EQ(ui_playing, 0);
  EXPECT_TRUE(take_message("Kestrovia is not playing a ROM"));
  ui_gtk_play();
  EXPECT_EQ(ui_playing, 1);
  EXPECT_FALSE(take_message("Kestrovia is already playing a ROM"));
  ui_gtk_play();
  EXPECT_EQ(ui_playing, 1);
  EXPECT_TRUE(take_message("Kestrovia is already playing a ROM"));
  gtktest_field(3);
  EXPECT_EQ(cpu68k_frames, 3u);
  ui_gtk_softreset();
  EXPECT_EQ(regs.pc, 0x200u);
  EXPECT_EQ(ui_playing, 1);
  gtktest_field(2);
  ui_gtk_hardreset();
  EXPECT_EQ(regs.pc, 0x200u);
  EXPECT_EQ(cpu68k_frames, 0u);
  EXPECT_EQ(ui_playing, 1);
  ui_gtk_pause();
  EXPECT_EQ(ui_playing, 0);
}

TEST_F(Frame, MenuItemsPlayAndPause)
{
  GtkWidget *play = ui_gtk_lookup(ui_win_main, "play");
  GtkWidget *pause = ui_gtk_lookup(ui_win_main, "pause");
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(pause)));
  gtk_menu_item_activate(GTK_MENU_ITEM(play));
  EXPECT_EQ(ui_playing, 1);
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(pause)));
  gtk_menu_item_activate(GTK_MENU_ITEM(pause));
  EXPECT_EQ(ui_playing, 0);
}

gboolean quit_now(gpointer)
{
  ui_gtk_quit();
  return G_SOURCE_REMOVE;
}

TEST_F(Frame, QuitEndsTheLoopAfterTheCurrentFieldOrAtOnceWhenPaused)
{
  // Paused: the loop returns at once.
  ui_gtk_quit();
  EXPECT_EQ(kes_quit, 1);
  EXPECT_EQ(ui_loop(), 0);
  // Playing: the pass that sees Quit still runs its field.
  kes_quit = 0;
  ui_playing = 1;
  g_idle_add(quit_now, nullptr);
  const uint32_t before = cpu68k_frames;
  EXPECT_EQ(ui_loop(), 0);
  EXPECT_EQ(cpu68k_frames - before, 1u);
}

TEST_F(Frame, CartridgeThatCannotBeLoadedLeavesNoImage)
{
  // The loader's message is shown and the welcome cartridge is not put in
  // its place, so Play refuses.
  ui_rompath = g_strdup("/nonexistent/cart.bin");
  kes_quit = 1;
  EXPECT_EQ(ui_loop(), 0);
  EXPECT_TRUE(take_message("Unable to stat file."));
  EXPECT_EQ(cpu68k_rom, nullptr);
  kes_quit = 0;
  ui_gtk_play();
  EXPECT_EQ(ui_playing, 0);
  EXPECT_TRUE(take_message("You must load a ROM into Kestrovia"));
  g_free(ui_rompath);
  ui_rompath = nullptr;
}

// What a failed load from the file selector while playing leaves behind.
struct failedload {
  std::string path, error;
  bool told = false;           // the load's message was shown
  uint32_t frames_after = 0;   // cpu68k_frames just after the load
  int playing_after = -1;      // ui_playing when the loop had blocked again
  bool pause_selected = false;
  int playing_after_play = -1; // ui_playing after choosing Play then
};

TEST_F(Frame, FailedLoadWhilePlayingStopsThePlaying)
{
  const std::string dir = gtktest_home();
  std::string smd(512, '\0');
  smd[8] = (char)0xAA;
  smd[9] = (char)0xBB;
  smd[10] = 0x06;
  const struct {
    const char *name;
    std::string data;
    const char *error;
  } cases[] = {
      {"short.bin", std::string(100, 'x'), "File is too small"},
      {"header.smd", smd, "Image is corrupt."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    failedload f;
    f.path = dir + "/" + c.name;
    f.error = c.error;
    {
      std::FILE *out = std::fopen(f.path.c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(c.data.data(), 1, c.data.size(), out);
      std::fclose(out);
    }
    ui_rompath = g_strdup(gtktest_cart("gtk_idle.bin").c_str());
    // Play through the menu, the load after some fields, then Play again
    // and Quit once the loop has had time to run fields.
    g_idle_add([](gpointer) {
      gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "play")));
      return G_SOURCE_REMOVE;
    }, nullptr);
    g_timeout_add(50, [](gpointer p) {
      failedload &f = *(failedload *)p;
      EXPECT_EQ(ui_playing, 1);
      ui_gtk_filesel(0, 0);
      ui_gtk_filesel_dispatch(f.path.c_str());
      f.frames_after = cpu68k_frames;
      f.told = take_message("An error occured whilst tring to load the ROM '" + f.path + "': " +
                            f.error);
      return G_SOURCE_REMOVE;
    }, &f);
    g_timeout_add(200, [](gpointer p) {
      failedload &f = *(failedload *)p;
      f.playing_after = ui_playing;
      f.pause_selected =
          gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "pause")));
      gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "play")));
      f.playing_after_play = ui_playing;
      ui_gtk_quit();
      return G_SOURCE_REMOVE;
    }, &f);
    EXPECT_EQ(ui_loop(), 0);
    EXPECT_EQ(cpu68k_rom, nullptr);
    EXPECT_EQ(f.playing_after, 0);
    EXPECT_TRUE(f.pause_selected);
    EXPECT_EQ(cpu68k_frames, f.frames_after);   // no field ran without a cartridge
    EXPECT_EQ(f.playing_after_play, 0);
    EXPECT_TRUE(f.told);
    EXPECT_TRUE(take_message("You must load a ROM into Kestrovia"));
    g_free(ui_rompath);
    ui_rompath = nullptr;
    kes_quit = 0;
    // The menu shows the refused Play; selecting Pause again says so.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "pause")), TRUE);
    EXPECT_TRUE(take_message("Kestrovia is not playing a ROM"));
  }
}

TEST_F(Frame, ClosingTheMainWindowQuits)
{
  gtk_window_close(GTK_WINDOW(ui_win_main));
  gtktest_pump(50);
  EXPECT_EQ(kes_quit, 1);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_main));
}

// What a window manager sends when the user closes the main window.
void send_delete_main(void)
{
  EXPECT_TRUE(gtktest_senddelete(gdk_x11_window_get_xid(gtk_widget_get_window(ui_win_main))));
}

TEST_F(Frame, ClosingTheMainWindowQuitsWhileAnotherWindowIsOpen)
{
  const struct {
    const char *what;
    GtkWidget *(*open)();
  } cases[] = {
      {"nothing", [] { return (GtkWidget *)nullptr; }},
      {"message box", [] { return ui_gtk_msgbox("Unable to stat file."); }},
      {"information window", [] { ui_gtk_about(); return ui_win_about; }},
      {"options", [] { ui_gtk_options(); return ui_win_opts; }},
      {"cheat codes", [] { ui_gtk_codes(); return ui_win_codes; }},
      {"file selector", [] { ui_gtk_filesel(0, 0); return ui_win_filesel; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    kes_quit = 0;
    GtkWidget *w = c.open();
    gtktest_pump(50);
    send_delete_main();
    for (int i = 0; i < 100 && !kes_quit; i++)
      gtktest_pump(10);
    EXPECT_EQ(kes_quit, 1);
    EXPECT_TRUE(gtk_widget_get_visible(ui_win_main));
    if (w && w != ui_win_about && w != ui_win_opts && w != ui_win_codes && w != ui_win_filesel)
      gtk_widget_destroy(w);
    else if (w)
      gtk_widget_hide(w);
  }
  // The question's own loop ends, answered as by its second button.
  kes_quit = 0;
  g_timeout_add(100, [](gpointer) { send_delete_main(); return G_SOURCE_REMOVE; }, nullptr);
  // Should the close be lost, the first button ends the question after a while.
  const guint fallback = g_timeout_add(3000, [](gpointer) {
    ui_gtk_question_answer(nullptr, GINT_TO_POINTER(0));
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_EQ(ui_gtk_question("Overwrite?", 1), -1);
  EXPECT_EQ(kes_quit, 1);
  if (kes_quit)
    g_source_remove(fallback);
  kes_quit = 0;
}

} // namespace
