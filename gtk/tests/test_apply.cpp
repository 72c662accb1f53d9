// Applying the configuration in the program's own process: every key's rule,
// the re-size only on a changed view, border or status bar, region and video
// standard applied only when their configured values change, the View menu
// and its sync, and the Debug menu in debug mode.
#include <gtest/gtest.h>

#include <string>

#include <gdk/gdkx.h>

#include "cpuz80.h"
#include "gtktest.h"
#include "gtkui.h"
#include "kes.h"
#include "log.h"
#include "sound.h"
#include "vdp.h"

namespace {

// All tests share one running program and its options, so a value set in one test is still there
// in the next. That is why tests put changed keys back at their end.
class Apply : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The suite set-up can run again in the same process, for example with --gtest_repeat, while
    // the program may be started only once here. The "-d" starts it in debug mode, which the last
    // test relies on.
    static bool started = false;
    if (!started) {
      ASSERT_EQ(gtktest_init({"-d"}), 0);
      started = true;
    }
  }
  static void set(const char *key, const char *value)
  {
    gtkopts_setvalue(key, value);
  }
};

TEST_F(Apply, NumbersWordsAndSwitchesFollowTheirRules)
{
  // The rows run in order on the same options. Expected results include wrapping to eight bits for
  // frameskip (256 gives 0, -1 gives 255), a border limit of 32 that -4 also ends at, a leading
  // number read from " 12xyz", and words matched without regard to case.
  const struct {
    const char *key, *value;
    int (*read)();
    int want;
  } cases[] = {
      {"frameskip", "auto", [] { return (int)ui_frameskip; }, 0},
      {"frameskip", "3", [] { return (int)ui_frameskip; }, 3},
      {"frameskip", "256", [] { return (int)ui_frameskip; }, 0},
      {"frameskip", "-1", [] { return (int)ui_frameskip; }, 255},
      {"hborder", "-4", [] { return (int)ui_hborder; }, 32},
      {"hborder", "40", [] { return (int)ui_hborder; }, 32},
      {"hborder", " 12xyz", [] { return (int)ui_hborder; }, 12},
      {"vborder", "0", [] { return (int)ui_vborder; }, 0},
      {"plotter", "CELL", [] { return (int)ui_cellplotter; }, 1},
      {"plotter", "line", [] { return (int)ui_cellplotter; }, 0},
      {"interlace", "Weave", [] { return ui_interlace; }, 1},
      {"interlace", "weave-filter", [] { return ui_interlace; }, 2},
      {"interlace", "other", [] { return ui_interlace; }, 0},
      {"sound", "On", [] { return sound_on; }, 1},
      {"sound", "yes", [] { return sound_on; }, 0},
      {"z80", "off", [] { return (int)cpuz80_on; }, 0},
      {"z80", "on", [] { return (int)cpuz80_on; }, 1},
      {"fm", "off", [] { return sound_fm; }, 0},
      {"psg", "off", [] { return sound_psg; }, 0},
      {"autodetect", "off", [] { return kes_autodetect; }, 0},
      {"lowpassfilter", "20", [] { return sound_filter; }, 20},
      {"loglevel", "3", [] { return kes_loglevel; }, 3},
      {"statusbar", "on", [] { return (int)ui_statusbar; }, 1},
      {"view", "200", [] { return ui_view; }, 1},
      {"view", "150", [] { return ui_view; }, 0},
  };
  for (const auto &c : cases) {
    set(c.key, c.value);
    // Each row is applied on its own, so a later row for the same key has to replace the result of
    // the earlier one.
    ui_gtk_newoptions();
    EXPECT_EQ(c.read(), c.want) << c.key << " = " << c.value;
  }
  set("loglevel", "1");
  set("hborder", "8");
  set("vborder", "8");
  ui_gtk_newoptions();
}

TEST_F(Apply, KeysAreGdkKeyvals)
{
  set("key1_a", "q");
  set("key2_start", "KP_Enter");
  set("key1_start", "NoSuchKeyName");
  ui_gtk_newoptions();
  // The first index is the player less one, the second the button: key1_a is [0][0] and key2_start
  // is [1][7].
  EXPECT_EQ(ui_keytable[0][0], (uint32_t)GDK_KEY_q);
  EXPECT_EQ(ui_keytable[1][7], (uint32_t)GDK_KEY_KP_Enter);
  // GDK itself answers an unknown key name with GDK_KEY_VoidSymbol, but the table must hold 0 for
  // it.
  EXPECT_EQ(ui_keytable[0][7], 0u);
  EXPECT_EQ(ui_keytable[0][3], (uint32_t)GDK_KEY_Up);   // default
  set("key1_a", "a");
  set("key1_start", "Return");
  ui_gtk_newoptions();
}

TEST_F(Apply, DisplayIsResizedOnlyWhenItsSettingsChange)
{
  set("view", "100");
  set("hborder", "8");
  set("vborder", "8");
  set("statusbar", "off");
  ui_gtk_newoptions();
  SDL_Surface *before = ui_screen;
  // 320 pixels of picture and two borders of 8 make 336.
  ASSERT_EQ(ui_screen->w, 336);
  // Unrelated settings: the same surface stays.
  set("plotter", "cell");
  set("frameskip", "2");
  ui_gtk_newoptions();
  EXPECT_EQ(ui_screen, before);
  EXPECT_EQ(ui_screen->w, 336);
  set("view", "200");
  ui_gtk_newoptions();
  // View 200 doubles everything: 2 * (320 + 16) = 672 wide and 2 * (224 + 16) = 480 high.
  EXPECT_EQ(ui_screen->w, 672);
  EXPECT_EQ(ui_screen->h, 480);
  set("hborder", "0");
  ui_gtk_newoptions();
  EXPECT_EQ(ui_screen->w, 640);
  set("statusbar", "on");
  ui_gtk_newoptions();
  gtktest_pump(50);
  EXPECT_TRUE(gtk_widget_get_visible(ui_gtk_lookup(ui_win_main, "hbox_bottom")));
  set("statusbar", "off");
  set("view", "100");
  set("hborder", "8");
  set("plotter", "line");
  set("frameskip", "1");
  ui_gtk_newoptions();
  EXPECT_FALSE(gtk_widget_get_visible(ui_gtk_lookup(ui_win_main, "hbox_bottom")));
  EXPECT_EQ(ui_screen->w, 336);
}

TEST_F(Apply, RegionAndStandardChangeOnlyWithTheirConfiguredValues)
{
  set("region", "overseas");
  set("videostd", "ntsc");
  ui_gtk_newoptions();
  EXPECT_EQ(vdp_pal, 0);
  EXPECT_EQ(vdp_overseas, 1);
  // The cartridge detection chose PAL and domestic behind the options' back:
  // a change of view or of any other option keeps that choice.
  vdp_pal = 1;
  vdp_overseas = 0;
  set("view", "200");
  ui_gtk_newoptions();
  set("view", "100");
  set("frameskip", "1");
  ui_gtk_newoptions();
  EXPECT_EQ(vdp_pal, 1);
  EXPECT_EQ(vdp_overseas, 0);
  // A changed configured value is applied.
  set("videostd", "PAL");
  set("region", "domestic");
  // Both variables already hold these values. The pass makes PAL and domestic the configured ones,
  // so that going back to ntsc and overseas below counts as a change and must flip both.
  ui_gtk_newoptions();
  EXPECT_EQ(vdp_pal, 1);
  EXPECT_EQ(vdp_overseas, 0);
  set("videostd", "ntsc");
  set("region", "overseas");
  ui_gtk_newoptions();
  EXPECT_EQ(vdp_pal, 0);
  EXPECT_EQ(vdp_overseas, 1);
}

// The main window's place and size on the screen, frame included.
GdkRectangle main_frame(void)
{
  GdkRectangle r;
  gdk_window_get_frame_extents(gtk_widget_get_window(ui_win_main), &r);
  return r;
}

// Pumps events until the main window's frame satisfies done (at most 2 s).
template <typename F> void pump_until(F done)
{
  // The condition is tested before each pump, so one that already holds costs no time. Running out
  // of rounds is not reported; callers check the frame themselves afterwards.
  for (int i = 0; i < 100 && !done(main_frame()); i++)
    gtktest_pump(20);
}

TEST_F(Apply, AGrownMainWindowIsMovedBackOntoTheScreen)
{
  GdkRectangle work;
  gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(
                               gdk_display_get_default(), gtk_widget_get_window(ui_win_main)),
                           &work);
  const struct {
    int x, y;
    // The grown picture is 2 * (320 + 64) = 768 by 2 * (240 + 64) = 608. From the second position
    // only 400 by 330 remain up to the edges of the work area, so the window has to move; from 10,
    // 10 it fits on a large enough screen and must stay.
    bool moves;
  } cases[] = {{10, 10, false}, {work.width - 400, work.height - 330, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    set("view", "100");
    set("hborder", "0");
    set("vborder", "0");
    ui_gtk_newoptions();
    // The window manager resizes in its own time, and the second round starts from the large
    // window of the first.
    pump_until([](GdkRectangle r) { return r.width < 400 && r.height < 400; });
    ASSERT_LT(main_frame().height, 400);
    // With GTK's default gravity the position is that of the frame's corner, which is what
    // main_frame() reports. The work area need not start at 0, 0, so its origin is added.
    gtk_window_move(GTK_WINDOW(ui_win_main), work.x + c.x, work.y + c.y);
    pump_until([&](GdkRectangle r) { return r.x == work.x + c.x && r.y == work.y + c.y; });
    ASSERT_EQ(main_frame().x, work.x + c.x);
    // View 200, tall borders and a 240-line picture.
    set("view", "200");
    set("hborder", "32");
    set("vborder", "32");
    ui_gtk_newoptions();
    // The 240-line mode is set directly in the video state after the options are applied.
    // vdp_setupvideo() must take it in before ui_gtk_sizechange() fits the window to it.
    vdp_pal = 1;
    vdp_reg[1] |= 8;
    vdp_setupvideo();
    ui_gtk_sizechange();
    pump_until([](GdkRectangle r) { return r.height > 600; });
    // The height can be reached before the window is moved, so a correcting move gets time to
    // arrive.
    gtktest_pump(200);
    const GdkRectangle r = main_frame();
    // The picture alone is 608 high; menu bar and frame come on top.
    EXPECT_GT(r.height, 608);
    EXPECT_GE(r.x, work.x);
    EXPECT_GE(r.y, work.y);
    EXPECT_LE(r.x + r.width, work.x + work.width);
    EXPECT_LE(r.y + r.height, work.y + work.height);
    if (!c.moves) {
      EXPECT_EQ(r.x, work.x + c.x);
      EXPECT_EQ(r.y, work.y + c.y);
    }
    vdp_reg[1] &= ~8;
    vdp_setupvideo();
  }
  set("view", "100");
  set("hborder", "8");
  set("vborder", "8");
  ui_gtk_newoptions();
  ui_gtk_sizechange();
}

TEST_F(Apply, ViewMenuSetsTheViewAndFollowsIt)
{
  GtkWidget *i100 = ui_gtk_lookup(ui_win_main, "_100");
  GtkWidget *i200 = ui_gtk_lookup(ui_win_main, "_200");
  set("view", "100");
  ui_gtk_newoptions();
  ui_gtk_viewsync();
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(i100)));
  EXPECT_FALSE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(i200)));
  // Choosing 200% runs both items' handlers; the chosen value stays.
  gtk_menu_item_activate(GTK_MENU_ITEM(i200));
  EXPECT_STREQ(gtkopts_getvalue("view"), "200");
  EXPECT_EQ(ui_view, 1);
  EXPECT_EQ(ui_screen->w, 672);
  gtk_menu_item_activate(GTK_MENU_ITEM(i100));
  EXPECT_STREQ(gtkopts_getvalue("view"), "100");
  EXPECT_EQ(ui_screen->w, 336);
  // The sync decides both items from one reading of "view".
  set("view", "200");
  // Without a call of ui_gtk_newoptions(), ui_view has to follow the option through the sync
  // alone.
  ui_gtk_viewsync();
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(i200)));
  EXPECT_STREQ(gtkopts_getvalue("view"), "200");
  EXPECT_EQ(ui_view, 1);
  set("view", "100");
  ui_gtk_viewsync();
  EXPECT_EQ(ui_view, 0);
}

TEST_F(Apply, DebugModeShowsTheDebugMenuAndItsAccelerator)
{
  EXPECT_EQ(kes_debugmode, 1);
  GtkWidget *debug = ui_gtk_lookup(ui_win_main, "debug");
  EXPECT_TRUE(gtk_widget_get_visible(debug));
  // Control+D, the console item's accelerator, as a real key event.
  const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(ui_win_main)));
  // The key press goes to the window with the focus, so --sync waits until the main window has it.
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", id}), 0);
  ASSERT_EQ(gtktest_system({"xdotool", "key", "ctrl+d"}), 0);
  // xdotool returns before GTK has handled the key; the pump lets the accelerator open the
  // console.
  gtktest_pump(100);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
}

} // namespace
