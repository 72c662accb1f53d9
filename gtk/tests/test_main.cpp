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
  // 336 by 240 is a 320 by 224 picture with 8 pixels of border on each side: 320 + 2 * 8 and 224 +
  // 2 * 8.
  EXPECT_EQ(ui_screen->w, 336);
  EXPECT_EQ(ui_screen->h, 240);
  // At a depth of 16 a pixel takes 2 bytes; any other depth is expected to use 4.
  EXPECT_EQ(ui_screen->format->BytesPerPixel, GTKTEST_DEPTH == 16 ? 2 : 4);
  int w, h;
  // The area has to request the surface's exact size, or the layout could give it less room than
  // the picture needs.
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
  // The key goes to whichever window has the X focus, so --sync waits for the focus change before
  // it is sent.
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", id}), 0);
  ASSERT_EQ(gtktest_system({"xdotool", "key", "ctrl+d"}), 0);
  gtktest_pump(200);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
}

TEST(MainStart, EveryOtherWindowIsTransientForTheMainWindow)
{
  ASSERT_EQ(gtktest_initonce(), 0);
  const struct {
    const char *what;
    // Lambdas without captures convert to this plain function pointer. Each one opens its window
    // before reading the global, so the pointer is current.
    GtkWidget *(*open)();
    bool destroy;   // made for the occasion, else kept and hidden
  } cases[] = {
      {"information", [] { ui_gtk_about(); return ui_win_about; }, false},
      {"console", [] { ui_gtk_console(); return ui_win_console; }, false},
      {"options", [] { ui_gtk_options(); return ui_win_opts; }, false},
      {"file selector", [] { ui_gtk_filesel(0, 0); return ui_win_filesel; }, false},
      {"cheat codes", [] { ui_gtk_codes(); return ui_win_codes; }, false},
      {"message box", [] { return ui_gtk_msgbox("Unable to stat file."); }, true},
      {"disassembly", [] { return ui_gtk_newdiss(1); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    GtkWidget *w = c.open();
    ASSERT_NE(w, nullptr);
    gtk_widget_show(w);
    gtktest_pump(30);
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(w)), GTK_WINDOW(ui_win_main));
    // Windows with a ui_win_ global are only hidden, which leaves that pointer valid for later
    // use.
    if (c.destroy)
      gtk_widget_destroy(w);
    else
      gtk_widget_hide(w);
  }
  // The question, looked at while it waits for its answer.
  static GtkWindow *parent;
  // A GSourceFunc cannot capture, so the result travels through a static. It is reset here because
  // its initialiser runs only once, even if the test is repeated in one process.
  parent = nullptr;
  // The timer must be set before the question is asked: that call returns only once answered, and
  // the callback runs while it waits.
  g_timeout_add(100, [](gpointer) {
    GList *tops = gtk_window_list_toplevels();
    for (GList *l = tops; l; l = l->next)
      if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        parent = gtk_window_get_transient_for(GTK_WINDOW(l->data));
    // Only the list belongs to the caller, not the windows in it.
    g_list_free(tops);
    // Answer 0 ends the wait and comes back as the return value checked below.
    ui_gtk_question_answer(nullptr, GINT_TO_POINTER(0));
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_EQ(ui_gtk_question("Overwrite?", 0), 0);
  // With no visible dialog found, parent would still be null and this would fail.
  EXPECT_EQ(parent, GTK_WINDOW(ui_win_main));
}
