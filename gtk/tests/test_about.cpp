// The information window and the debug console, in the running front end.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gtktest.h"
#include "gtkui.h"

namespace {

// Runs the tests against one front end started in this process. The windows live on from test to
// test, so each test must find both of them hidden, and TearDown() sees to that. The static
// helpers look widgets up by name in either window and turn their contents into strings that can
// be compared.
class AboutTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    gtktest_startx();
    // A failed start ends the set-up here, before a cartridge is loaded into a core that was not
    // initialised.
    ASSERT_EQ(gtktest_init(), 0);
    gtktest_load();
  }

  // Runs after a failed assertion too, so a test that stops halfway does not leave a window open
  // or a modal grab in force for the next one. The layout tests depend on this, as they begin by
  // expecting a hidden window in whatever order the tests run.
  void TearDown() override
  {
    gtk_widget_hide(ui_win_about);
    gtk_widget_hide(ui_win_console);
    gtktest_pump(20);
  }

  static GtkWidget *about(const char *name) { return ui_gtk_lookup(ui_win_about, name); }
  static GtkWidget *console(const char *name) { return ui_gtk_lookup(ui_win_console, name); }

  // A missing widget or one of another type gives a placeholder that matches no expected text. The
  // comparison then fails with a readable message, and an expected empty text still proves that a
  // label is there.
  static std::string label_text(GtkWidget *w)
  {
    return w && GTK_IS_LABEL(w) ? gtk_label_get_text(GTK_LABEL(w)) : "<not a label>";
  }
  // Follows the same rule as label_text(), for entries.
  static std::string entry_text(GtkWidget *w)
  {
    return w && GTK_IS_ENTRY(w) ? gtk_entry_get_text(GTK_ENTRY(w)) : "<not an entry>";
  }

  // The texts of every entry of the console, by name.
  static std::map<std::string, std::string> console_texts()
  {
    // The snapshot holds 58 texts: 19 registers, 14 internals, 24 VDP registers and the breakpoint
    // text. Comparing two snapshots with == shows whether anything in the console changed, and a
    // widget that has gone missing shows up as its placeholder.
    std::map<std::string, std::string> texts;
    const char *regs[] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1",
                          "a2", "a3", "a4", "a5", "a6", "a7", "sp", "sr", "pc"};
    for (const char *r : regs)
      texts[r] = entry_text(console((std::string("entry_") + r).c_str()));
    // These entries are reached by their place in the grid, column 1, so the keys "internal0" to
    // "internal13" follow the row order that ConsoleLayout checks.
    GtkWidget *internals = console("table_internals");
    for (int row = 0; row < 14; row++)
      texts["internal" + std::to_string(row)] =
          entry_text(gtk_grid_get_child_at(GTK_GRID(internals), 1, row));
    for (int row = 0; row < 24; row++)
      texts["vdp" + std::to_string(row)] =
          entry_text(console(("entry_vdpreg" + std::to_string(row)).c_str()));
    GtkTextBuffer *buf = gtk_text_view_get_buffer(GTK_TEXT_VIEW(console("text_breakpoints")));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(buf, &a, &b);
    // GTK returns a newly allocated copy here, unlike the label and entry getters, so it has to be
    // freed.
    char *bp = gtk_text_buffer_get_text(buf, &a, &b, FALSE);
    texts["breakpoints"] = bp;
    g_free(bp);
    return texts;
  }

  // gtk_window_close() only queues the request, and the window's delete handler runs from the main
  // loop. Without the pump the caller would still see the window open.
  static void close_by_window_manager(GtkWidget *window)
  {
    gtk_window_close(GTK_WINDOW(window));
    gtktest_pump(50);
  }
};

TEST_F(AboutTest, InformationWindowLayout)
{
  ASSERT_NE(ui_win_about, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_about));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_about)), "Information");
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(ui_win_about)));
  EXPECT_FALSE(gtk_window_get_resizable(GTK_WINDOW(ui_win_about)));
  GtkWindowPosition pos;
  // GTK has a setter for the position but no getter, so it is read as a property.
  g_object_get(ui_win_about, "window-position", &pos, nullptr);
  EXPECT_EQ(pos, GTK_WIN_POS_CENTER);

  // Name, rights, empty, licence, empty, and the project's home: the
  // project has no web site, so that line is empty and names no address.
  std::vector<std::string> lines;
  const std::string all = label_text(about("label_maintxt"));
  // Splits at newlines and keeps empty pieces, including the one after a final newline: "a\n"
  // gives "a" and "". Six lines therefore mean exactly five newlines, and an empty last line means
  // the text ends with one.
  for (size_t at = 0;;) {
    const size_t nl = all.find('\n', at);
    lines.push_back(all.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
    if (nl == std::string::npos)
      break;
    at = nl + 1;
  }
  // Must stop the test on a mismatch, since the lines below index up to 5.
  ASSERT_EQ(lines.size(), 6u) << all;
  EXPECT_EQ(lines[0], "Kestrovia");
  EXPECT_EQ(lines[1], "Copyright (C) 2026 the Kestrovia developers");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], "Provided as is, without any warranty.");
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(all.find("://"), std::string::npos) << all;

  EXPECT_EQ(label_text(about("label76")), "");
  GtkWidget *ok = about("button_ok");
  ASSERT_TRUE(GTK_IS_BUTTON(ok));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(ok)), "OK");
  EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(ok)), 4u);
  // Comparing parents pins the nesting: the button sits in hbox_bottom, which sits in vbox beside
  // the text.
  EXPECT_EQ(gtk_widget_get_parent(ok), about("hbox_bottom"));
  EXPECT_EQ(gtk_widget_get_parent(about("hbox_bottom")), about("vbox"));
  EXPECT_EQ(gtk_widget_get_parent(about("label_maintxt")), about("vbox"));
}

// Takes the window through its ways of opening and closing: a direct call, the OK button, the
// window manager and the menu. After each close it checks both that the window is hidden and that
// the grab is gone, because a grab left behind would block input to the main window.
TEST_F(AboutTest, InformationWindowIsModalFixedSizeAndHides)
{
  ui_gtk_about();
  gtktest_pump(100);
  ASSERT_TRUE(gtk_widget_get_visible(ui_win_about));
  // It takes the input of the program's other windows while shown.
  EXPECT_EQ(gtk_grab_get_current(), ui_win_about);
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(ui_win_about), &w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 150);
  // The request should have no effect on a window that is not resizable, so the size is read again
  // after the events have been handled.
  gtk_window_resize(GTK_WINDOW(ui_win_about), 600, 400);
  gtktest_pump(100);
  gtk_window_get_size(GTK_WINDOW(ui_win_about), &w, &h);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 150);

  // Showing it again changes nothing.
  ui_gtk_about();
  gtktest_pump(20);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_about));

  gtk_button_clicked(GTK_BUTTON(about("button_ok")));
  gtktest_pump(20);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_about));
  EXPECT_NE(gtk_grab_get_current(), ui_win_about);

  // Closed by the window manager, it is hidden and shown again as it was.
  GtkWidget *before = ui_win_about;
  std::string text = label_text(about("label_maintxt"));
  ui_gtk_about();
  gtktest_pump(50);
  close_by_window_manager(ui_win_about);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_about));
  EXPECT_NE(gtk_grab_get_current(), ui_win_about);
  // The About menu shows it again.
  gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "about_kestrovia")));
  gtktest_pump(50);
  EXPECT_EQ(ui_win_about, before);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_about));
  EXPECT_EQ(label_text(about("label_maintxt")), text);
}

// One row of the 68000 register table: label, entry text, length limit,
// width, and whether column 2 holds a "GO" button (else a drawing area).
struct reg_row {
  // For the sixteen D and A rows, label and name are only prefixes, and the loop adds the number.
  const char *label, *name, *text;
  // The limit counts characters; the width is the requested one in pixels, not what the layout
  // finally gives.
  int maxlen, width;
  bool go;
};

// Checks the console as built, without showing it. Widgets are reached both by name and by grid
// position, and the two are compared in places, so that a lookup by name is known to give the
// entry beside the right label.
TEST_F(AboutTest, ConsoleLayout)
{
  ASSERT_NE(ui_win_console, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_console));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_console)), "Debug console");

  // The three frames side by side.
  GtkWidget *hbox = console("hbox_main");
  const char *frames[3][2] = {
      {"frame_68kregs", "68k registers"}, {"frame_internals", "Internals"}, {"frame_vdpregs", "VDP registers"}};
  // The list belongs to the caller and is freed below, while the widgets in it stay with the
  // container.
  GList *children = gtk_container_get_children(GTK_CONTAINER(hbox));
  ASSERT_EQ(g_list_length(children), 3u);
  for (int i = 0; i < 3; i++) {
    GtkWidget *f = console(frames[i][0]);
    EXPECT_EQ(g_list_nth_data(children, i), f);
    EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(f)), frames[i][1]);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(f)), 4u);
    // The shadow type is checked for the first two frames alone.
    if (i < 2) {
      EXPECT_EQ(gtk_frame_get_shadow_type(GTK_FRAME(f)), GTK_SHADOW_ETCHED_OUT) << frames[i][0];
    }
  }
  g_list_free(children);

  // The order here is the row order of the grid: D0 to D7 in rows 0 to 7, A0 to A7 in rows 8 to
  // 15, then SP, SR and PC in rows 16 to 18.
  std::vector<reg_row> regs;
  for (int i = 0; i < 8; i++)
    regs.push_back({"D", "d", "00000000", 8, 64, true});
  for (int i = 0; i < 8; i++)
    regs.push_back({"A", "a", "00000000", 8, 64, true});
  regs.push_back({"(SP):", "sp", "00000000", 8, 64, true});
  regs.push_back({"SR:", "sr", "0000", 4, 40, false});
  regs.push_back({"PC:", "pc", "00000000", 8, 64, true});
  GtkWidget *left = console("table_68kregs_left");
  for (int row = 0; row < 19; row++) {
    const reg_row &r = regs[row];
    std::string label = r.label, name = r.name;
    // Row 10, for example, gives the label "A2:" and the entry "entry_a2".
    if (row < 16) {
      label += std::to_string(row % 8) + ":";
      name += std::to_string(row % 8);
    }
    SCOPED_TRACE(label);
    EXPECT_EQ(label_text(gtk_grid_get_child_at(GTK_GRID(left), 0, row)), label);
    GtkWidget *entry = gtk_grid_get_child_at(GTK_GRID(left), 1, row);
    EXPECT_EQ(entry, console(("entry_" + name).c_str()));
    EXPECT_EQ(entry_text(entry), r.text);
    EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), r.maxlen);
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
    int w = 0;
    gtk_widget_get_size_request(entry, &w, nullptr);
    EXPECT_EQ(w, r.width);
    GtkWidget *cell = gtk_grid_get_child_at(GTK_GRID(left), 2, row);
    if (r.go) {
      ASSERT_TRUE(GTK_IS_BUTTON(cell));
      EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(cell)), "GO");
      EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(cell)), 1u);
    } else {
      EXPECT_TRUE(GTK_IS_DRAWING_AREA(cell));
    }
  }
  // An empty cell just past the last row shows that the table has no twentieth row.
  EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(left), 0, 19), nullptr);

  EXPECT_EQ(label_text(gtk_bin_get_child(GTK_BIN(console("frame_sr")))), "SXNZVC");
  EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(console("frame_sr"))), "Status registers");
  EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(console("frame_controls"))), "Controls");
  EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(console("frame_breakpoints"))), "Breakpoints");
  GtkWidget *vbox = gtk_bin_get_child(GTK_BIN(console("frame_controls")));
  children = gtk_container_get_children(GTK_CONTAINER(vbox));
  const char *controls[] = {"Step one instruction", "Continue to breakpoint", "Stop"};
  ASSERT_EQ(g_list_length(children), 3u);
  for (int i = 0; i < 3; i++) {
    GtkWidget *b = GTK_WIDGET(g_list_nth_data(children, i));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(b)), controls[i]);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(b)), 4u);
  }
  g_list_free(children);
  GtkWidget *text = console("text_breakpoints");
  EXPECT_TRUE(gtk_text_view_get_editable(GTK_TEXT_VIEW(text)));
  GtkPolicyType hp, vp;
  gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(gtk_widget_get_parent(text)), &hp, &vp);
  EXPECT_EQ(hp, GTK_POLICY_NEVER);
  EXPECT_EQ(vp, GTK_POLICY_NEVER);

  struct internal_row {
    const char *label, *text;
    int maxlen;
  };
  // A limit of 0 is GTK's value for no limit at all. The row order also fixes the "internalN" keys
  // of console_texts(), so "Next event:" in row 5 is "internal5".
  const internal_row internals[14] = {
      {"VDP first:", "0000", 4},    {"VDP second:", "0000", 4},  {"VDP code:", "0", 3},
      {"VDP ctrl flag:", "0", 1},   {"DMA bytes left:", "0", 8}, {"Next event:", "0 (start)", 0},
      {"Current clock:", "0", 8},   {"Line start @:", "0", 0},   {"Line vint @:", "0", 0},
      {"Line hint @:", "0", 0},     {"Line hdisplay @:", "0", 0}, {"Line end @:", "0", 0},
      {"Current line:", "0", 0},    {"H-int countdown:", "0", 0},
  };
  GtkWidget *itable = console("table_internals");
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(console("frame_internals"))), itable);
  for (int row = 0; row < 14; row++) {
    SCOPED_TRACE(internals[row].label);
    EXPECT_EQ(label_text(gtk_grid_get_child_at(GTK_GRID(itable), 0, row)), internals[row].label);
    GtkWidget *entry = gtk_grid_get_child_at(GTK_GRID(itable), 1, row);
    EXPECT_EQ(entry_text(entry), internals[row].text);
    EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), internals[row].maxlen);
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
    int w = 0;
    gtk_widget_get_size_request(entry, &w, nullptr);
    EXPECT_EQ(w, 64);
  }
  EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(itable), 0, 14), nullptr);

  GtkWidget *vtable = gtk_bin_get_child(GTK_BIN(console("frame_vdpregs")));
  for (int row = 0; row < 24; row++) {
    SCOPED_TRACE(row);
    EXPECT_EQ(label_text(gtk_grid_get_child_at(GTK_GRID(vtable), 0, row)), std::to_string(row) + ":");
    GtkWidget *entry = gtk_grid_get_child_at(GTK_GRID(vtable), 1, row);
    EXPECT_EQ(entry_text(entry), "00");
    EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), 2);
    EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(entry)));
    int w = 0;
    gtk_widget_get_size_request(entry, &w, nullptr);
    EXPECT_EQ(w, 24);
    // Used rows must hold a label too, an empty one: with no widget there, label_text() would
    // return its placeholder and not "".
    bool unused = row == 6 || row == 8 || row == 9 || row == 14;
    EXPECT_EQ(label_text(gtk_grid_get_child_at(GTK_GRID(vtable), 2, row)), unused ? "(unused)" : "");
  }
  EXPECT_EQ(gtk_grid_get_child_at(GTK_GRID(vtable), 0, 24), nullptr);
}

// Takes one snapshot of the console and compares it again after every button has been pressed and
// after the machine has run. The first values are checked by themselves, so that two snapshots
// full of placeholders could not pass as equal.
TEST_F(AboutTest, ConsoleButtonsAndEmulationChangeNothing)
{
  ui_gtk_console();
  gtktest_pump(100);
  ASSERT_TRUE(gtk_widget_get_visible(ui_win_console));
  const auto before = console_texts();
  EXPECT_EQ(before.at("d0"), "00000000");
  EXPECT_EQ(before.at("internal5"), "0 (start)");

  GtkWidget *left = console("table_68kregs_left");
  int pressed = 0;
  for (int row = 0; row < 19; row++) {
    GtkWidget *cell = gtk_grid_get_child_at(GTK_GRID(left), 2, row);
    if (GTK_IS_BUTTON(cell)) {
      gtk_button_clicked(GTK_BUTTON(cell));
      pressed++;
    }
  }
  // Nineteen rows less SR, which has a drawing area in place of a button. The count guards against
  // the loop passing because it found no buttons.
  EXPECT_EQ(pressed, 18);
  for (const char *name : {"button_step", "button_continue", "button_stop"})
    gtk_button_clicked(GTK_BUTTON(console(name)));
  gtktest_pump(20);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
  EXPECT_EQ(console_texts(), before);

  // The machine runs; nothing fills the console.
  ui_gtk_play();
  // Thirty passes of the main loop, driven from here because ui_loop() is not running.
  gtktest_field(30);
  ui_gtk_pause();
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
  EXPECT_EQ(console_texts(), before);
}

TEST_F(AboutTest, ConsoleClosedByWindowManagerShowsAgain)
{
  // The address is compared after reopening, to show that the same window came back.
  GtkWidget *before = ui_win_console;
  ui_gtk_console();
  gtktest_pump(100);
  ASSERT_TRUE(gtk_widget_get_visible(ui_win_console));
  // Showing it again changes nothing.
  ui_gtk_console();
  gtktest_pump(20);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
  // Taken after the second showing, for comparison with the texts once the window has been closed
  // and reopened.
  auto texts = console_texts();

  close_by_window_manager(ui_win_console);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_console));
  // Debug/Console shows it again.
  gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "console")));
  gtktest_pump(100);
  EXPECT_EQ(ui_win_console, before);
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_console));
  EXPECT_EQ(console_texts(), texts);

  // Hides the console by the program's own call, the other way besides the window manager.
  ui_gtk_closeconsole();
  gtktest_pump(20);
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_console));
}

}  // namespace
