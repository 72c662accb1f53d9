// Start-up of the windowed program in-process: the main window and the
// picture surface inside its drawing area.
#include <gtest/gtest.h>

#include <string>

#include <gdk/gdkx.h>

#include "gtktest.h"
#include "gtkui.h"
#include "kes.h"


TEST(MainStart, WindowAndSurfaceFollowTheConfiguration)
{
  ASSERT_EQ(gtktest_initonce(), 0);
  gtktest_pump(100);
  ASSERT_NE(ui_win_main, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_main));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_main)), "Kestrovia/gtk 0.35");
  EXPECT_FALSE(gtk_widget_get_visible(ui_gtk_lookup(ui_win_main, "debug")));
  // frameskip = 1 from the test configuration, 100% with borders of 8.
  EXPECT_EQ(ui_frameskip, 1);
  EXPECT_EQ(ui_view, 0);
  ASSERT_NE(ui_screen, nullptr);
  EXPECT_EQ(ui_screen->w, 336);
  EXPECT_EQ(ui_screen->h, 240);
  EXPECT_EQ(ui_screen->format->BytesPerPixel, GTKTEST_DEPTH == 16 ? 2 : 4);
  int w, h;
  gtk_widget_get_size_request(ui_gtk_lookup(ui_win_main, "drawingarea_main"), &w, &h);
  EXPECT_EQ(w, 336);
  EXPECT_EQ(h, 240);
}

TEST(MainStart, ConsoleAcceleratorWorksWhileTheDebugMenuIsHidden)
{
  ASSERT_EQ(gtktest_initonce(), 0);
  gtktest_pump(100);
  ASSERT_FALSE(gtk_widget_get_visible(ui_gtk_lookup(ui_win_main, "debug")));
  ASSERT_FALSE(gtk_widget_get_visible(ui_win_console));
  // Control+D as a real key event from the server.
  const std::string id = std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(ui_win_main)));
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", id}), 0);
  ASSERT_EQ(gtktest_system({"xdotool", "key", "ctrl+d"}), 0);
  gtktest_pump(200);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
}
