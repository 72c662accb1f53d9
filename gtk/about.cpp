// The information window and the debug console: fixed layouts, built once at
// start-up and only shown and hidden. The console is a display-only frame:
// nothing fills its entries and its buttons do nothing.

#include <cstdio>
#include <cstring>

#include "gtkui.h"

namespace {

// The information window's text, one item a line: name, rights, licence and
// the project's home. The project has no web site of its own, so the last
// line stays empty rather than name an address that does not exist.
constexpr const char *ABOUT_TEXT =
    "Kestrovia\n"
    "Copyright (C) 2026 the Kestrovia developers\n"
    "\n"
    "Provided as is, without any warranty.\n"
    "\n";

// ---- information window ----

void on_button_about_ok_clicked(GtkButton *button, gpointer)
{
  // The button's top-level widget is the information window itself. It is hidden, not destroyed,
  // so ui_gtk_about can show the same window again.
  gtk_widget_hide(gtk_widget_get_toplevel(GTK_WIDGET(button)));
}

// ---- debug console ----

gboolean on_console_remove(GtkWidget *, GdkEvent *, gpointer)
{
  // Closing from the window manager takes the same path as ui_gtk_closeconsole. Returning TRUE
  // then stops GTK's default handling, which would destroy a window that is built once and still
  // needed by ui_gtk_console.
  ui_gtk_closeconsole();
  return TRUE;
}

// These three share the signature of "clicked", so console_68kframe can pick one by the row's go
// value; the register number it connects arrives in the unnamed gpointer.
void on_button_68kregs_clicked(GtkButton *, gpointer) {}
void on_button_68ksp_clicked(GtkButton *, gpointer) {}
void on_button_68kpc_clicked(GtkButton *, gpointer) {}

// Like the other console_ helpers, this records the widget under name on the window top, shows it
// and returns it without a parent; the caller must pack or attach it.
GtkWidget *console_label(GtkWidget *top, const char *name, const char *text)
{
  GtkWidget *label = gtk_label_new(text);
  ui_gtk_register(top, name, label);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_widget_show(label);
  return label;
}

// A read-only entry holding text, at most maxlen characters (0: no limit),
// at least width pixels wide and wide enough to show its text whole.
GtkWidget *console_entry(GtkWidget *top, const char *name, const char *text, int maxlen, int width)
{
  // strlen counts bytes, which equals characters here because the texts passed in are plain ASCII.
  int chars = static_cast<int>(std::strlen(text));
  GtkWidget *entry = gtk_entry_new();
  ui_gtk_register(top, name, entry);
  // A new GtkEntry has no length limit, so for 0 the call is simply left out.
  if (maxlen > 0)
    gtk_entry_set_max_length(GTK_ENTRY(entry), maxlen);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  gtk_editable_set_editable(GTK_EDITABLE(entry), FALSE);
  // The larger of limit and text length wins: "VDP code:" with limit 3 and text "0" gets 3
  // characters, while "0 (start)" with limit 0 gets 9.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), maxlen > chars ? maxlen : chars);
  // The size request is only a minimum, so the width in characters can still make the entry wider;
  // -1 leaves the height to GTK.
  gtk_widget_set_size_request(entry, width, -1);
  gtk_widget_show(entry);
  return entry;
}

// A GtkFrame holds a single child, so callers that need several widgets inside put a box or a grid
// in it first.
GtkWidget *console_frame(GtkWidget *top, const char *name, const char *title, GtkShadowType shadow)
{
  GtkWidget *frame = gtk_frame_new(title);
  ui_gtk_register(top, name, frame);
  gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), shadow);
  gtk_widget_show(frame);
  return frame;
}

GtkWidget *console_table(GtkWidget *top, const char *name)
{
  GtkWidget *grid = gtk_grid_new();
  ui_gtk_register(top, name, grid);
  gtk_widget_show(grid);
  return grid;
}

// The register rows of the 68000 frame: label, entry, and "GO" or nothing.
struct console_regrow {
  // Shown in the first column; the widget names are built from the name field instead.
  const char *label;
  const char *name;      // suffix of the row's widget names
  const char *text;
  int maxlen, width;
  int go;                // 0 no button, 1 data register or address register, 2 (SP), 3 PC
};

// The order matters, as a row's index becomes its button's data: D0 to D7 are 0 to 7, A0 to A7 are
// 8 to 15 and (SP) is 16. SR takes row 17, which puts PC in row 18. The row count is repeated in
// the loop of console_68kframe and must change with the table.
constexpr console_regrow console_68kregs[19] = {
    {"D0:", "d0", "00000000", 8, 64, 1},   {"D1:", "d1", "00000000", 8, 64, 1},
    {"D2:", "d2", "00000000", 8, 64, 1},   {"D3:", "d3", "00000000", 8, 64, 1},
    {"D4:", "d4", "00000000", 8, 64, 1},   {"D5:", "d5", "00000000", 8, 64, 1},
    {"D6:", "d6", "00000000", 8, 64, 1},   {"D7:", "d7", "00000000", 8, 64, 1},
    {"A0:", "a0", "00000000", 8, 64, 1},   {"A1:", "a1", "00000000", 8, 64, 1},
    {"A2:", "a2", "00000000", 8, 64, 1},   {"A3:", "a3", "00000000", 8, 64, 1},
    {"A4:", "a4", "00000000", 8, 64, 1},   {"A5:", "a5", "00000000", 8, 64, 1},
    {"A6:", "a6", "00000000", 8, 64, 1},   {"A7:", "a7", "00000000", 8, 64, 1},
    {"(SP):", "sp", "00000000", 8, 64, 2}, {"SR:", "sr", "0000", 4, 40, 0},
    {"PC:", "pc", "00000000", 8, 64, 3},
};

// Unlike in console_regrow, name is the entry's full widget name, from which the label's name is
// derived. A maxlen of 0 means no limit.
struct console_internal {
  const char *label;
  const char *name;
  const char *text;
  int maxlen;
};

// Each name must begin with the six characters "entry_", because console_internalsframe skips that
// many to name the label. Its loop also repeats the row count.
constexpr console_internal console_internals[14] = {
    {"VDP first:", "entry_vdp_first", "0000", 4},
    {"VDP second:", "entry_vdp_second", "0000", 4},
    {"VDP code:", "entry_vdp_code", "0", 3},
    {"VDP ctrl flag:", "entry_vdp_ctrlflag", "0", 1},
    {"DMA bytes left:", "entry_dma_left", "0", 8},
    {"Next event:", "entry_next_event", "0 (start)", 0},
    {"Current clock:", "entry_clock", "0", 8},
    {"Line start @:", "entry_line_start", "0", 0},
    {"Line vint @:", "entry_line_vint", "0", 0},
    {"Line hint @:", "entry_line_hint", "0", 0},
    {"Line hdisplay @:", "entry_line_hdisplay", "0", 0},
    {"Line end @:", "entry_line_end", "0", 0},
    {"Current line:", "entry_line", "0", 0},
    {"H-int countdown:", "entry_hint_countdown", "0", 0},
};

// Builds the register grid on the left and a column with status, controls and breakpoints on the
// right. Widgets are registered on the console window, not on the frame, so their names must be
// unique across all three console frames.
GtkWidget *console_68kframe(GtkWidget *console)
{
  GtkWidget *frame = console_frame(console, "frame_68kregs", "68k registers", GTK_SHADOW_ETCHED_OUT);
  GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  ui_gtk_register(console, "hbox_68kregs", hbox);
  gtk_widget_show(hbox);
  gtk_container_add(GTK_CONTAINER(frame), hbox);

  GtkWidget *table = console_table(console, "table_68kregs_left");
  gtk_box_pack_start(GTK_BOX(hbox), table, FALSE, FALSE, 0);
  char name[32];
  for (int row = 0; row < 19; row++) {
    const console_regrow &r = console_68kregs[row];
    // One buffer serves all names of a row and is rewritten before each widget: row 0 gives
    // label_d0, entry_d0 and button_d0 in turn.
    std::snprintf(name, sizeof name, "label_%s", r.name);
    gtk_grid_attach(GTK_GRID(table), console_label(console, name, r.label), 0, row, 1, 1);
    std::snprintf(name, sizeof name, "entry_%s", r.name);
    gtk_grid_attach(GTK_GRID(table), console_entry(console, name, r.text, r.maxlen, r.width), 1,
                    row, 1, 1);
    GtkWidget *cell;
    if (r.go) {
      std::snprintf(name, sizeof name, "button_%s", r.name);
      cell = gtk_button_new_with_label("GO");
      ui_gtk_register(console, name, cell);
      gtk_container_set_border_width(GTK_CONTAINER(cell), 1);
      auto handler = r.go == 1   ? G_CALLBACK(on_button_68kregs_clicked)
                     : r.go == 2 ? G_CALLBACK(on_button_68ksp_clicked)
                                 : G_CALLBACK(on_button_68kpc_clicked);
      // The buttons' data: register 0 to 15, 16 for (SP), 17 for PC.
      g_signal_connect(cell, "clicked", handler, GINT_TO_POINTER(r.go == 3 ? 17 : row));
    } else {
      // Only SR has go 0. A drawing area takes the button's place, so its row also has a widget in
      // the third column.
      std::snprintf(name, sizeof name, "drawingarea_%s", r.name);
      cell = gtk_drawing_area_new();
      ui_gtk_register(console, name, cell);
    }
    gtk_widget_show(cell);
    gtk_grid_attach(GTK_GRID(table), cell, 2, row, 1, 1);
  }

  GtkWidget *right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  ui_gtk_register(console, "vbox_68kright", right);
  gtk_widget_show(right);
  // The right column expands and takes the spare width; the register grid keeps its natural width.
  gtk_box_pack_start(GTK_BOX(hbox), right, TRUE, TRUE, 0);

  GtkWidget *srframe = console_frame(console, "frame_sr", "Status registers", GTK_SHADOW_ETCHED_IN);
  gtk_container_add(GTK_CONTAINER(srframe), console_label(console, "label_srflags", "SXNZVC"));
  gtk_box_pack_start(GTK_BOX(right), srframe, FALSE, FALSE, 0);

  GtkWidget *controls = console_frame(console, "frame_controls", "Controls", GTK_SHADOW_ETCHED_IN);
  GtkWidget *cbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  ui_gtk_register(console, "vbox_controls", cbox);
  gtk_widget_show(cbox);
  gtk_container_add(GTK_CONTAINER(controls), cbox);
  // Each pair is the widget name followed by the button's caption.
  static const char *const control_names[3][2] = {
      {"button_step", "Step one instruction"},
      {"button_continue", "Continue to breakpoint"},
      {"button_stop", "Stop"},
  };
  for (const auto &c : control_names) {
    GtkWidget *b = gtk_button_new_with_label(c[1]);
    ui_gtk_register(console, c[0], b);
    gtk_container_set_border_width(GTK_CONTAINER(b), 4);
    gtk_widget_show(b);
    gtk_box_pack_start(GTK_BOX(cbox), b, FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(right), controls, FALSE, FALSE, 0);

  GtkWidget *bpframe = console_frame(console, "frame_breakpoints", "Breakpoints", GTK_SHADOW_ETCHED_IN);
  GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  ui_gtk_register(console, "scrolledwindow_breakpoints", scrolled);
  // Without scroll bars in either direction the content determines the size, so the text view asks
  // for its full size.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
  gtk_widget_show(scrolled);
  gtk_container_add(GTK_CONTAINER(bpframe), scrolled);
  GtkWidget *text = gtk_text_view_new();
  ui_gtk_register(console, "text_breakpoints", text);
  gtk_text_view_set_editable(GTK_TEXT_VIEW(text), TRUE);
  gtk_widget_show(text);
  gtk_container_add(GTK_CONTAINER(scrolled), text);
  // This is the only expanding child of the right column, so spare height goes to the breakpoints.
  gtk_box_pack_start(GTK_BOX(right), bpframe, TRUE, TRUE, 0);
  return frame;
}

GtkWidget *console_internalsframe(GtkWidget *console)
{
  GtkWidget *frame = console_frame(console, "frame_internals", "Internals", GTK_SHADOW_ETCHED_OUT);
  GtkWidget *table = console_table(console, "table_internals");
  gtk_container_add(GTK_CONTAINER(frame), table);
  char name[40];
  for (int row = 0; row < 14; row++) {
    const console_internal &r = console_internals[row];
    // Skipping "entry_" turns entry_vdp_first into vdp_first, and so into label_vdp_first.
    std::snprintf(name, sizeof name, "label_%s", r.name + 6);
    gtk_grid_attach(GTK_GRID(table), console_label(console, name, r.label), 0, row, 1, 1);
    gtk_grid_attach(GTK_GRID(table), console_entry(console, r.name, r.text, r.maxlen, 64), 1, row,
                    1, 1);
  }
  return frame;
}

// One row per register, 0 to 23, with number, value and a remark. Row 6, for example, makes
// label_vdpreg6, entry_vdpreg6 and label_vdpreg6_use.
GtkWidget *console_vdpframe(GtkWidget *console)
{
  GtkWidget *frame = console_frame(console, "frame_vdpregs", "VDP registers", GTK_SHADOW_ETCHED_IN);
  GtkWidget *table = console_table(console, "table_vdpregs");
  gtk_container_add(GTK_CONTAINER(frame), table);
  char name[40], text[16];
  for (int row = 0; row < 24; row++) {
    std::snprintf(name, sizeof name, "label_vdpreg%d", row);
    std::snprintf(text, sizeof text, "%d:", row);
    gtk_grid_attach(GTK_GRID(table), console_label(console, name, text), 0, row, 1, 1);
    std::snprintf(name, sizeof name, "entry_vdpreg%d", row);
    gtk_grid_attach(GTK_GRID(table), console_entry(console, name, "00", 2, 24), 1, row, 1, 1);
    // Rows 6, 8, 9 and 14 are marked as unused; the other rows still get a label under their _use
    // name, so the grid stays regular.
    bool unused = row == 6 || row == 8 || row == 9 || row == 14;
    std::snprintf(name, sizeof name, "label_vdpreg%d_use", row);
    gtk_grid_attach(GTK_GRID(table), console_label(console, name, unused ? "(unused)" : ""), 2, row,
                    1, 1);
  }
  return frame;
}

}  // namespace

// Shows the children but not the window, which stays invisible until ui_gtk_about. That function
// works on ui_win_about, which is not set here.
GtkWidget *create_about(void)
{
  GtkWidget *about = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window's own name holds no reference: it would keep itself alive.
  g_object_set_data(G_OBJECT(about), "about", about);
  gtk_window_set_title(GTK_WINDOW(about), "Information");
  gtk_window_set_default_size(GTK_WINDOW(about), 300, 150);
  // As a minimum size this still holds when the window cannot be resized; longer text can make the
  // window larger.
  gtk_widget_set_size_request(about, 300, 150);
  gtk_window_set_position(GTK_WINDOW(about), GTK_WIN_POS_CENTER);
  // While visible, the window keeps input from the application's other windows, so it must be
  // hidden before they can be used again.
  gtk_window_set_modal(GTK_WINDOW(about), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(about), FALSE);

  GtkWidget *vbox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  ui_gtk_register(about, "vbox", vbox);
  gtk_widget_show(vbox);
  gtk_container_add(GTK_CONTAINER(about), vbox);

  GtkWidget *text = gtk_label_new(ABOUT_TEXT);
  ui_gtk_register(about, "label_maintxt", text);
  gtk_label_set_justify(GTK_LABEL(text), GTK_JUSTIFY_CENTER);
  gtk_widget_show(text);
  gtk_box_pack_start(GTK_BOX(vbox), text, TRUE, TRUE, 0);

  GtkWidget *bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  ui_gtk_register(about, "hbox_bottom", bottom);
  gtk_widget_show(bottom);
  gtk_box_pack_start(GTK_BOX(vbox), bottom, FALSE, FALSE, 0);

  GtkWidget *space = gtk_label_new("");
  ui_gtk_register(about, "label76", space);
  gtk_widget_show(space);
  // This label expands over the spare width and so pushes the OK button, packed after it, to the
  // end of the row.
  gtk_box_pack_start(GTK_BOX(bottom), space, TRUE, TRUE, 0);

  GtkWidget *ok = gtk_button_new_with_label("OK");
  ui_gtk_register(about, "button_ok", ok);
  gtk_container_set_border_width(GTK_CONTAINER(ok), 4);
  gtk_widget_show(ok);
  gtk_box_pack_start(GTK_BOX(bottom), ok, FALSE, FALSE, 0);

  g_signal_connect(ok, "clicked", G_CALLBACK(on_button_about_ok_clicked), nullptr);
  // gtk_widget_hide_on_delete hides the window and returns TRUE, which keeps GTK from destroying
  // it; a later ui_gtk_about then finds it intact.
  g_signal_connect(about, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  g_signal_connect(about, "destroy-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  return about;
}

// The window is returned hidden, with its three frames already filled and shown, so ui_gtk_console
// has only the window itself to show.
GtkWidget *create_console(void)
{
  GtkWidget *console = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set directly rather than through ui_gtk_register for the same reason as in create_about: the
  // window must not hold a reference to itself.
  g_object_set_data(G_OBJECT(console), "console", console);
  gtk_window_set_title(GTK_WINDOW(console), "Debug console");

  GtkWidget *hbox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  ui_gtk_register(console, "hbox_main", hbox);
  gtk_widget_show(hbox);
  gtk_container_add(GTK_CONTAINER(console), hbox);
  gtk_box_pack_start(GTK_BOX(hbox), console_68kframe(console), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(hbox), console_internalsframe(console), FALSE, FALSE, 0);
  // Only the VDP frame expands, so widening the window leaves the other two frames at their
  // natural width.
  gtk_box_pack_start(GTK_BOX(hbox), console_vdpframe(console), TRUE, TRUE, 0);

  g_signal_connect(console, "delete-event", G_CALLBACK(on_console_remove), nullptr);
  g_signal_connect(console, "destroy-event", G_CALLBACK(on_console_remove), nullptr);
  return console;
}

// ui_win_about must already hold the built window. Showing it while it is visible changes nothing.
void ui_gtk_about(void)
{
  gtk_widget_show(ui_win_about);
}

void ui_gtk_console(void)
{
  gtk_widget_show(ui_win_console);
}

// Also the path for the window manager's close. It acts on ui_win_console rather than on the
// widget that got the event, and hiding keeps the contents for the next ui_gtk_console.
void ui_gtk_closeconsole(void)
{
  gtk_widget_hide(ui_win_console);
}
