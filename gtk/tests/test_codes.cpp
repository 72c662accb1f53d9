// The cheat-code window: the rows copied from and to the core's list,
// the editing buttons, selection by clicking and APPLY in selection order.
#include <string>
#include <utility>
#include <vector>

#include "cpu68k.h"
#include "dialogs_util.h"
#include "kes.h"
#include "patch.h"

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;
using Messages = std::vector<std::string>;

// Drives the cheat-code window through its real widgets and compares three things: the rows of the
// list, the core's list headed by patch_patchlist, and the bytes that APPLY leaves in cpu68k_ram
// and cpu68k_rom. A test types codes into the two entries, clicks the buttons, then reads back
// rows, selection, captured standard output and message boxes. The window, the core's list and the
// loaded cartridge are global, so SetUp brings them to a known state before each test and TearDown
// gives the built-in cartridge back.
const char *const invalid_message =
    "Unable to apply one or more cheats (either invalid cheat code or out of bounds for "
    "currently loaded ROM)";

class CodesTest : public ::testing::Test {
protected:
  void SetUp() override {
    dlg_start();
    dlg_takemessages();
    patch_clearlist();
    // A copy of the welcome cartridge, so that patches leave the built-in one alone.
    image.assign(initcart, initcart + initcart_len);
    image.resize(initcart_len + KES_ROM_PAD);
    kes_loadmemrom(image.data(), initcart_len);
    kes_modifiedrom = 0;
    ui_gtk_codes();
    ui_gtk_codes_deleteall();
  }
  void TearDown() override {
    gtk_widget_hide(ui_win_codes);
    dlg_takemessages();
    kes_loadmemrom(initcart, initcart_len);
  }
  GtkWidget *w(const char *name) { return ui_gtk_lookup(ui_win_codes, name); }
  GtkTreeView *view() { return GTK_TREE_VIEW(w("clist_codes")); }
  GtkTreeModel *model() { return gtk_tree_view_get_model(view()); }
  GtkTreeSelection *sel() { return gtk_tree_view_get_selection(view()); }
  Rows rows() {
    Rows out;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model(), &it); ok;
         ok = gtk_tree_model_iter_next(model(), &it)) {
      char *a = nullptr, *b = nullptr;
      gtk_tree_model_get(model(), &it, 0, &a, 1, &b, -1);
      out.emplace_back(a, b);
      g_free(a);
      g_free(b);
    }
    return out;
  }
  Rows corelist() {
    Rows out;
    for (patch_entry *p = patch_patchlist; p; p = p->next)
      out.emplace_back(p->code, p->description);
    return out;
  }
  void add(const char *code, const char *action) {
    gtk_entry_set_text(GTK_ENTRY(w("entry_code")), code);
    gtk_entry_set_text(GTK_ENTRY(w("entry_action")), action);
    gtk_button_clicked(GTK_BUTTON(w("button_add")));
  }
  // A fresh list of rows "FF0000:000A" to the given letter, actions "a", "b",
  // ..., shown on the screen so that they can be clicked.
  void shown_rows(char last) {
    ui_gtk_codes_deleteall();
    for (char c = 'a'; c <= last; c++) {
      const std::string code = std::string("FF0000:000") + (char)(c - 'a' + 'A');
      const std::string action(1, c);
      add(code.c_str(), action.c_str());
    }
    gtktest_pump(200);
    ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(view())));
  }
  void select(int row) {
    GtkTreePath *p = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(sel(), p);
    gtk_tree_path_free(p);
  }
  std::vector<int> selected() {
    std::vector<int> out;
    GList *l = gtk_tree_selection_get_selected_rows(sel(), nullptr);
    for (GList *i = l; i; i = i->next)
      out.push_back(gtk_tree_path_get_indices((GtkTreePath *)i->data)[0]);
    g_list_free_full(l, (GDestroyNotify)gtk_tree_path_free);
    return out;
  }
  uint16_t ramword(uint32_t offset) {
    return (uint16_t)(cpu68k_ram[offset] << 8 | cpu68k_ram[offset + 1]);
  }
  // APPLY; returns what it printed.
  std::string apply() {
    testing::internal::CaptureStdout();
    gtk_button_clicked(GTK_BUTTON(w("button_apply")));
    return testing::internal::GetCapturedStdout();
  }
  std::vector<uint8_t> image;
};

TEST_F(CodesTest, WindowAndRefreshFromTheCoreList) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_codes)), "Game Genie patch file manager");
  EXPECT_EQ(w("codes"), ui_win_codes);
  EXPECT_TRUE(gtk_tree_view_get_reorderable(view()));
  EXPECT_EQ(gtk_tree_selection_get_mode(sel()), GTK_SELECTION_MULTIPLE);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("entry_code"))), "000000:0000");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("label_code"))), "Code");
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(w("label_name"))), "Action");

  patch_addcode("FF0000:1234", "lives");
  patch_addcode("000200:4E71", "skip check");
  ui_gtk_codes();
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_codes));
  EXPECT_EQ(rows(), (Rows{{"FF0000:1234", "lives"}, {"000200:4E71", "skip check"}}));
  // Opening again refills, dropping unsaved edits.
  add("FF0010:0001", "extra");
  ui_gtk_codes();
  EXPECT_EQ(rows().size(), 2u);
  // Cancel and the window manager hide the window and keep it.
  gtk_button_clicked(GTK_BUTTON(w("button_cancel")));
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_codes));
  ui_gtk_codes();
  gtktest_pump(50);
  // The close is only queued here and needs the main loop to run, hence the pump after it. GTK
  // would destroy the window by default, so finding it still valid shows that the close was
  // handled.
  gtk_window_close(GTK_WINDOW(ui_win_codes));
  gtktest_pump(50);
  ASSERT_TRUE(GTK_IS_WINDOW(ui_win_codes));
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_codes));
}

TEST_F(CodesTest, ListShowsSeveralRowsAndWholeCodes) {
  // Sizes are allocated only once the main loop has laid the window out.
  gtktest_pump(100);
  GtkWidget *sw = w("scrolledwindow_codes");
  EXPECT_GE(gtk_widget_get_allocated_width(sw), 360);
  EXPECT_GE(gtk_widget_get_allocated_height(sw), 192);
  // Every 11-character code fits its column, in the list's own font.
  GtkTreeViewColumn *column = gtk_tree_view_get_column(view(), 0);
  GList *cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  ASSERT_NE(cells, nullptr);
  GtkCellRenderer *cell = GTK_CELL_RENDERER(cells->data);
  g_list_free(cells);
  const char *const codes[] = {"FF0000:1234", "DDDDDD:DDDD", "000000:0000", "BEDBED:ABCD",
                               "ffffff:ffff"};
  int row = 0;
  for (const char *code : codes) {
    SCOPED_TRACE(code);
    add(code, "x");
    gtktest_pump(20);
    // Rows are appended, so the n-th code of the table is row n and the counter follows the loop.
    GtkTreePath *path = gtk_tree_path_new_from_indices(row++, -1);
    GdkRectangle area;
    gtk_tree_view_get_cell_area(view(), path, column, &area);
    gtk_tree_path_free(path);
    // Sets the text on the renderer directly, to ask how wide this one code would like to be in
    // the list's font.
    g_object_set(cell, "text", code, nullptr);
    int min = 0, natural = 0;
    gtk_cell_renderer_get_preferred_width(cell, GTK_WIDGET(view()), &min, &natural);
    EXPECT_GE(area.width, natural);
  }
}

TEST_F(CodesTest, EditingButtonsAndOk) {
  add("FF0000:0001", "one");
  add("FF0002:0002", "two");
  add("FF0004:0003", "three");
  add("not a code", "");
  EXPECT_EQ(rows(), (Rows{{"FF0000:0001", "one"},
                          {"FF0002:0002", "two"},
                          {"FF0004:0003", "three"},
                          {"not a code", ""}}));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(w("entry_code"))), "not a code");

  select(1);
  select(3);
  EXPECT_EQ(selected(), (std::vector<int>{1, 3}));
  // One press removes rows 1 and 3 together; the former row 2 moves up to row 1.
  gtk_button_clicked(GTK_BUTTON(w("button_delete")));
  EXPECT_EQ(rows(), (Rows{{"FF0000:0001", "one"}, {"FF0004:0003", "three"}}));
  EXPECT_TRUE(selected().empty());

  select(0);
  select(1);
  gtk_button_clicked(GTK_BUTTON(w("button_clearsel")));
  EXPECT_TRUE(selected().empty());
  EXPECT_EQ(rows().size(), 2u);

  // A new order (as dragging makes it) is the order OK stores.
  GtkTreeIter first, second;
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &first, nullptr, 0));
  ASSERT_TRUE(gtk_tree_model_iter_nth_child(model(), &second, nullptr, 1));
  gtk_list_store_swap(GTK_LIST_STORE(model()), &first, &second);
  // Goes into the core's list behind the window's back. If OK appended instead of replacing, this
  // entry would still be there below.
  patch_addcode("000000:FFFF", "old");
  gtk_button_clicked(GTK_BUTTON(w("button_ok")));
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_codes));
  EXPECT_EQ(corelist(), (Rows{{"FF0004:0003", "three"}, {"FF0000:0001", "one"}}));

  // Delete all, then OK, empties the core's list.
  ui_gtk_codes();
  gtk_button_clicked(GTK_BUTTON(w("button_deleteall")));
  EXPECT_TRUE(rows().empty());
  gtk_button_clicked(GTK_BUTTON(w("button_ok")));
  EXPECT_EQ(patch_patchlist, nullptr);
}

TEST_F(CodesTest, ApplyUsesTheOrderOfSelection) {
  // All three codes write the same word, so the value left in RAM tells which was applied last:
  // the order 2, 0 writes 3333, then 1111.
  add("FF0000:1111", "first");
  add("FF0000:2222", "second");
  add("FF0000:3333", "third");
  struct {
    std::vector<int> order;
    uint16_t last;
    std::string printed;
  } cases[] = {
      {{2, 0}, 0x1111, "applied FF0000 = 3333\napplied FF0000 = 1111\n"},
      {{0, 2}, 0x3333, "applied FF0000 = 1111\napplied FF0000 = 3333\n"},
      {{1, 2, 0}, 0x1111,
       "applied FF0000 = 2222\napplied FF0000 = 3333\napplied FF0000 = 1111\n"},
  };
  for (const auto &c : cases) {
    gtk_button_clicked(GTK_BUTTON(w("button_clearsel")));
    for (int r : c.order)
      select(r);
    EXPECT_EQ(apply(), c.printed);
    EXPECT_EQ(ramword(0), c.last);
    EXPECT_EQ(dlg_takemessages(), Messages{});
    EXPECT_TRUE(gtk_widget_get_visible(ui_win_codes));
  }
  // Unselecting and selecting again moves a row to the end of the order.
  gtk_button_clicked(GTK_BUTTON(w("button_clearsel")));
  select(0);
  select(1);
  // The last case selected 1, 2, 0. Had clearing kept that order, row 1 would still come before
  // row 0 and 2222 would be printed first.
  EXPECT_EQ(apply(), "applied FF0000 = 1111\napplied FF0000 = 2222\n");
}

TEST_F(CodesTest, ApplyRefusesInvalidCodesAndAppliesTheRest) {
  add("FF0001:1234", "odd address");
  // One more than FFFFFF, the highest address that fits 24 bits.
  add("1000000:1234", "too far");
  add("FF0000:12345", "too much data");
  add("FF00001234", "no colon");
  add("FF0010:BEEF", "good");
  add("000000:0000", "cartridge");
  for (int r = 0; r < 6; r++)
    select(r);
  const std::string out = apply();
  // The four refused codes print nothing and do not stop the two after them. Numbers are printed
  // without leading zeros, so 000000:0000 appears as 0 = 0.
  EXPECT_EQ(out, "applied FF0010 = BEEF\napplied 0 = 0\n");
  EXPECT_EQ(ramword(0x10), 0xBEEF);
  EXPECT_EQ(cpu68k_rom[0], 0);
  EXPECT_EQ(cpu68k_rom[1], 0);
  EXPECT_EQ(kes_modifiedrom, 1);
  // Four refusals give one message, not one each.
  EXPECT_EQ(dlg_takemessages(), Messages{invalid_message});
}

TEST_F(CodesTest, ApplyWithNothingSelectedStillDropsTheDecodedCode) {
  add("FF0000:1234", "x");
  // A marker: the row exists but is not selected, and applying it would turn this byte into 12.
  cpu68k_ram[0] = 0x55;
  // Decode something so that the cache holds a block.
  gtktest_field(1);
  bool cached = false;
  for (unsigned int i = 0; i < CPU68K_IPCLIST_SIZE; i++)
    cached = cached || ipclist[i];
  // Without a cached block beforehand, the loop at the end would pass even if APPLY dropped
  // nothing.
  ASSERT_TRUE(cached);
  EXPECT_EQ(apply(), "");
  EXPECT_EQ(cpu68k_ram[0], 0x55);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  for (unsigned int i = 0; i < CPU68K_IPCLIST_SIZE; i++)
    ASSERT_EQ(ipclist[i], nullptr) << i;
}

// A real click on a row of the shown list.
void click_row(GtkTreeView *view, int row, int button = 1) {
  GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle r;
  // The cell area is in coordinates of the bin window, which is why the event names that window
  // and not the widget's own.
  gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &r);
  gtk_tree_path_free(path);
  GdkWindow *bin = gtk_tree_view_get_bin_window(view);
  GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent *e = gdk_event_new(type);
    // gdk_event_free drops a reference to the window, so the event must own one.
    e->button.window = GDK_WINDOW(g_object_ref(bin));
    e->button.send_event = TRUE;
    e->button.time = GDK_CURRENT_TIME;
    e->button.x = r.x + 4;
    e->button.y = r.y + r.height / 2;
    e->button.button = (guint)button;
    gdk_event_set_device(e, gdk_seat_get_pointer(seat));
    gtk_main_do_event(e);
    gdk_event_free(e);
    // Lets the handlers finish after the press before the release is sent.
    dlg_pump();
  }
}

TEST_F(CodesTest, ClickingAddsRowsToTheSelectionAndTogglesThemOff) {
  shown_rows('c');
  click_row(view(), 2);
  EXPECT_EQ(selected(), (std::vector<int>{2}));
  click_row(view(), 0);
  EXPECT_EQ(selected(), (std::vector<int>{0, 2}));
  click_row(view(), 1);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
  click_row(view(), 0);
  EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
  // The order of the clicks is the order APPLY uses: c, then b.
  EXPECT_EQ(apply(), "applied FF0000 = C\napplied FF0000 = B\n");
  // Once the click is over, the row it unselected can be selected again.
  select(0);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1, 2}));
}

}  // namespace

namespace {

// Runs xdotool with the real pointer, handling GTK's events while it runs.
void xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  gtktest_proc p;
  p.start(args);
  while (!p.wait(0))
    gtktest_pump(5);
  EXPECT_EQ(p.status, 0) << args[1];
  gtktest_pump(30);
}

// The screen position of a row's code cell, y at offset from its middle.
void row_point(GtkTreeView *view, int row, int offset, int &x, int &y) {
  GtkTreePath *path = gtk_tree_path_new_from_indices(row, -1);
  GdkRectangle r;
  gtk_tree_view_get_cell_area(view, path, gtk_tree_view_get_column(view, 0), &r);
  gtk_tree_path_free(path);
  int ox, oy;
  gdk_window_get_origin(gtk_tree_view_get_bin_window(view), &ox, &oy);
  x = ox + r.x + 10;
  y = oy + r.y + r.height / 2 + offset;
}

// Drags a row with the real pointer and drops it at the top of the list.
void drag_to_top(GtkTreeView *view, int row) {
  int x, y, tx, ty;
  row_point(view, row, 0, x, y);
  row_point(view, 0, -4, tx, ty);
  xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  xdo({"mousedown", "1"});
  for (int i = 1; i <= 10; i++)
    xdo({"mousemove", std::to_string(x), std::to_string(y + (ty - y) * i / 10)});
  xdo({"mouseup", "1"});
  gtktest_pump(200);
}

std::string names(const Rows &rows) {
  std::string s;
  for (const auto &r : rows)
    s += r.second;
  return s;
}

TEST_F(CodesTest, DraggingARowKeepsTheSelectionAndItsOrder) {
  struct {
    std::vector<int> clicks;   // rows clicked before the drag, in this order
    int dragged;
    std::string after;         // the actions after the drop, top down
    std::vector<int> selected;
    std::string applied;
  } cases[] = {
      // Nothing selected: the drag selects nothing either.
      {{}, 3, "dabc", {}, ""},
      // The selected rows stay selected where they now stand, in the order
      // they were chosen: c, then a.
      {{2, 0}, 3, "dabc", {1, 3}, "applied FF0000 = C\napplied FF0000 = A\n"},
      // A selected row dragged keeps its place in that order.
      {{2, 0}, 2, "cabd", {0, 1}, "applied FF0000 = C\napplied FF0000 = A\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.after);
    shown_rows('d');
    for (int r : c.clicks)
      click_row(view(), r);
    drag_to_top(view(), c.dragged);
    EXPECT_EQ(names(rows()), c.after);
    EXPECT_EQ(selected(), c.selected);
    EXPECT_EQ(apply(), c.applied);
  }
}

TEST_F(CodesTest, DeleteSelectsNoOtherRow) {
  // A click puts the list's cursor on the row too; the cursor row going away
  // must not select its neighbour.
  struct {
    std::vector<int> clicks;
    std::string after;
  } cases[] = {{{1}, "ac"}, {{2}, "ab"}, {{2, 0}, "b"}, {{0, 1}, "c"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.after);
    shown_rows('c');
    for (int r : c.clicks)
      click_row(view(), r);
    EXPECT_EQ(selected().size(), c.clicks.size());
    gtk_button_clicked(GTK_BUTTON(w("button_delete")));
    EXPECT_EQ(names(rows()), c.after);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(apply(), "");
  }
}

}  // namespace
