// The main window: menu bar, the drawing area that SDL draws the picture
// into, and the status bar with the frames-per-second figure. Every signal
// handler forwards to one action.
#include "gtkui.h"

namespace {

// Set by create_mainwin before anything else is built. The helpers below register each widget in
// it by name, and ui_activate finds the items through it, so none of them may run earlier.
GtkWidget *ui_mw;             // the window being built
// Shared by every item that has a key and by every submenu. create_mainwin gives up its own
// reference at the end, and from then on the window keeps the group alive.
GtkAccelGroup *ui_mwaccels;   // its accelerator group

// A menu item appended to shell, with a Control accelerator when key is set.
GtkWidget *ui_item(GtkWidget *shell, const char *name, const char *label, guint key = 0)
{
  // The name is the handle that ui_activate looks up later, so it has to be unique within the
  // window. Labels may repeat: "Load" appears under ROM, State and Game genie patch with three
  // different names.
  GtkWidget *w = ui_gtk_add(ui_mw, name, gtk_menu_item_new_with_label(label));
  gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
  // Zero means no accelerator. GTK_ACCEL_VISIBLE prints the shortcut beside the label, so
  // GDK_KEY_l shows as Ctrl+L.
  if (key)
    gtk_widget_add_accelerator(w, "activate", ui_mwaccels, key, GDK_CONTROL_MASK,
                               GTK_ACCEL_VISIBLE);
  return w;
}

// A null first starts a new group; passing any existing member joins that member's group. GTK
// keeps one item of a group marked, so View and Play/Pause each need a group of their own.
GtkWidget *ui_radio(GtkWidget *shell, const char *name, const char *label, GtkWidget *first)
{
  GtkWidget *w =
      first ? gtk_radio_menu_item_new_with_label_from_widget(GTK_RADIO_MENU_ITEM(first), label)
            : gtk_radio_menu_item_new_with_label(nullptr, label);
  ui_gtk_add(ui_mw, name, w);
  gtk_check_menu_item_set_draw_as_radio(GTK_CHECK_MENU_ITEM(w), TRUE);
  gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
  return w;
}

// Hangs a new, empty menu under item and returns the menu, not the item, so that calls can be
// nested: the result is the shell for the next ui_item.
GtkWidget *ui_submenu(GtkWidget *item, const char *name)
{
  GtkWidget *m = ui_gtk_add(ui_mw, name, gtk_menu_new());
  // The menu gets the same accelerator group as its items, so GTK treats their shortcuts as
  // belonging to this menu.
  gtk_menu_set_accel_group(GTK_MENU(m), ui_mwaccels);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), m);
  return m;
}

void ui_separator(GtkWidget *shell, const char *name)
{
  GtkWidget *w = ui_gtk_add(ui_mw, name, gtk_separator_menu_item_new());
  // An insensitive separator cannot be picked or activated like an ordinary item.
  gtk_widget_set_sensitive(w, FALSE);
  gtk_menu_shell_append(GTK_MENU_SHELL(shell), w);
}

// A close asked for through GTK itself (gtk_window_close, as accessibility
// tools do) comes here; the window manager's close is taken by
// ui_mainwin_events below before GTK sees it. Unhandled, either would
// destroy the main window.
gboolean on_main_delete_event(GtkWidget *, GdkEvent *, gpointer)
{
  ui_gtk_quit();
  return TRUE;
}

// Every event passes here before GTK's own handling. A modal window (a
// message box, the information window, a question) makes GTK drop the
// window manager's close of any other window: the main window's close
// quits whatever is open.
void ui_mainwin_events(GdkEvent *event, gpointer win)
{
  // The test for a null event window is needed because gtk_widget_get_window returns null until
  // the main window is realized; two nulls would otherwise compare equal and count as a close of
  // the main window.
  if (event->type == GDK_DELETE && event->any.window &&
      event->any.window == gtk_widget_get_window(GTK_WIDGET(win))) {
    ui_gtk_quit();
    // The event is not passed on, so GTK emits no delete-event for it and ui_gtk_quit is not
    // called a second time by on_main_delete_event.
    return;
  }
  // This function stands in for GTK's own dispatcher, so whatever it does not consume has to be
  // forwarded. Without this call no widget of the program would receive input, drawing or window
  // events.
  gtk_main_do_event(event);
}

gboolean on_main_destroy_event(GtkWidget *, GdkEvent *, gpointer)
{
  ui_gtk_quit();
  return TRUE;
}

// Serves both key-press-event and key-release-event; the event type tells ui_gtk_key which one it
// is. Returning FALSE lets GTK go on with the same key, so Ctrl+O reaches ui_gtk_key and still
// opens the options.
gboolean on_mainwin_key_event(GtkWidget *, GdkEventKey *event, gpointer)
{
  ui_gtk_key(event->keyval, event->hardware_keycode, event->type == GDK_KEY_PRESS);
  return FALSE;
}

// The drawing area has a native window of its own, so moving between it and
// the rest of the window sends crossing events of every kind to the main
// window too. Only a change of whether the pointer lies inside the main
// window's rectangle is a real crossing of its edge.
bool ui_inside = false;

// Returns true when the pointer has changed sides since the last call, and records the new side in
// ui_inside. Because it changes that state, it may be called only once for an event.
bool ui_edgecrossing(GtkWidget *win, GdkEventCrossing *event)
{
  GdkWindow *gw = gtk_widget_get_window(win);
  int x, y;
  // The origin is in root window coordinates, to match x_root and y_root. The event's plain x and
  // y are relative to whichever window got the event, which may be the drawing area's.
  gdk_window_get_origin(gw, &x, &y);
  const int w = gdk_window_get_width(gw), h = gdk_window_get_height(gw);
  // The right and bottom edges are exclusive. With x 100 and w 336, a pointer at 435 is inside and
  // one at 436 is outside.
  const bool inside = event->x_root >= x && event->x_root < x + w && event->y_root >= y &&
                      event->y_root < y + h;
  if (inside == ui_inside)
    return false;
  ui_inside = inside;
  return true;
}

gboolean on_mainwin_enter_notify_event(GtkWidget *win, GdkEventCrossing *event, gpointer)
{
  // The order of the two tests matters: ui_edgecrossing has to run first, because it updates the
  // ui_inside that the second test reads.
  if (ui_edgecrossing(win, event) && ui_inside)
    ui_gtk_mainenter();
  return FALSE;
}

gboolean on_mainwin_leave_notify_event(GtkWidget *win, GdkEventCrossing *event, gpointer)
{
  // As in the enter handler, ui_inside is read only after ui_edgecrossing has brought it up to
  // date. A leave caused by moving onto the drawing area stays inside the rectangle and ends here
  // without effect.
  if (ui_edgecrossing(win, event) && !ui_inside)
    ui_gtk_mainleave();
  return FALSE;
}

gboolean on_mainwin_focus_out_event(GtkWidget *, GdkEventFocus *, gpointer)
{
  ui_gtk_mainfocusout();
  return FALSE;
}

// Connected to the "draw" signal. The cairo context is not used; the whole picture is repainted
// through ui_gtk_redraw, and TRUE stops GTK from running further draw handlers on the area.
gboolean on_drawingarea_main_expose_event(GtkWidget *, cairo_t *, gpointer)
{
  ui_gtk_redraw();
  return TRUE;
}

// In the calls below the first argument of ui_gtk_filesel picks the kind of file: 0 ROM, 1 state,
// 2 GYM, 3 KXM, 4 patch, 5 AVI. The second is 0 to load and 1 to save; starting a log or a
// recording counts as saving.
void on_load_rom_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(0, 0); }
void on_save_rom_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(0, 1); }
void on_load_state_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(1, 0); }
void on_save_state_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(1, 1); }
void on_load_patch_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(4, 0); }
void on_save_patch_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(4, 1); }
void on_save_gym_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(2, 1); }
// GYM and KXM share a single log, so both Stop items make the same call. Either one ends whichever
// log is running.
void on_stop_gym_activate(GtkMenuItem *, gpointer) { ui_gtk_closemusiclog(); }
void on_start_kxm_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(3, 1); }
void on_stop_kxm_activate(GtkMenuItem *, gpointer) { ui_gtk_closemusiclog(); }
void on_start_avi_activate(GtkMenuItem *, gpointer) { ui_gtk_filesel(5, 1); }
void on_stop_avi_activate(GtkMenuItem *, gpointer) { ui_gtk_closeavi(); }
void on_quit_activate(GtkMenuItem *, gpointer) { ui_gtk_quit(); }
void on_options_activate(GtkMenuItem *, gpointer) { ui_gtk_options(); }
void on_game_genie_codes_activate(GtkMenuItem *, gpointer) { ui_gtk_codes(); }
void on_view_activate(GtkMenuItem *, gpointer) {}

void on_100_activate(GtkMenuItem *, gpointer)
{
  // The value has to be stored before ui_gtk_newoptions is called, since that call puts the stored
  // options into force.
  gtkopts_setvalue("view", "100");
  ui_gtk_newoptions();
}

void on_200_activate(GtkMenuItem *, gpointer)
{
  gtkopts_setvalue("view", "200");
  ui_gtk_newoptions();
}

void on_play_activate(GtkMenuItem *item, gpointer)
{
  // GTK activates the radio item that loses its mark as well as the one that gains it. Choosing
  // Pause therefore also runs this handler, with Play already unmarked, and the test keeps it from
  // starting play again.
  if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)))
    ui_gtk_play();
}

void on_pause_activate(GtkMenuItem *item, gpointer)
{
  // The same test as for Play: only the item that is now marked acts.
  if (gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)))
    ui_gtk_pause();
}

void on_reset_soft_activate(GtkMenuItem *, gpointer) { ui_gtk_softreset(); }
void on_reset_hard_activate(GtkMenuItem *, gpointer) { ui_gtk_hardreset(); }
void on_console_activate(GtkMenuItem *, gpointer) { ui_gtk_console(); }

// The kind numbers follow the handlers below: 0 ROM, 1 RAM, 2 VRAM, 3 CRAM, 4 VSRAM, 5 SRAM.
// ui_gtk_newdiss may return null, and then there is no window to show.
void ui_showdiss(int kind)
{
  GtkWidget *w = ui_gtk_newdiss(kind);
  if (w)
    gtk_widget_show(w);
}

void on_disassemble_rom_activate(GtkMenuItem *, gpointer) { ui_showdiss(0); }
void on_disassemble_ram_activate(GtkMenuItem *, gpointer) { ui_showdiss(1); }
void on_disassemble_vram_activate(GtkMenuItem *, gpointer) { ui_showdiss(2); }
void on_disassemble_cram_activate(GtkMenuItem *, gpointer) { ui_showdiss(3); }
void on_disassemble_vsram_activate(GtkMenuItem *, gpointer) { ui_showdiss(4); }
void on_disassemble_sram_activate(GtkMenuItem *, gpointer) { ui_showdiss(5); }
void on_about_kestrovia_activate(GtkMenuItem *, gpointer) { ui_gtk_about(); }

// The Debug menu is hidden outside debug mode; its console accelerator
// still opens the console.
gboolean on_console_can_activate_accel(GtkWidget *, guint, gpointer)
{
  // GTK's default answer is no for an item that is hidden or sits in a hidden menu. TRUE from this
  // handler ends the signal before that default is asked.
  return TRUE;
}

// Connects by registered name, so the item must already exist and the name must match the one
// given to ui_item or ui_radio exactly.
void ui_activate(const char *name, void (*handler)(GtkMenuItem *, gpointer))
{
  g_signal_connect(ui_gtk_lookup(ui_mw, name), "activate", G_CALLBACK(handler), nullptr);
}

} // namespace

// Builds the window in a fixed order: the two globals, then the widgets, then the signals. It
// returns the window without presenting it. Handlers are connected last so that setting the
// initial radio marks does not trigger the actions behind them.
GtkWidget *create_mainwin(void)
{
  ui_mwaccels = gtk_accel_group_new();
  ui_mw = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *win = ui_mw;
  // The window is registered under its own name with itself as the root, ahead of the children
  // that are added to it.
  ui_gtk_register(win, "mainwin", win);
  gtk_window_set_title(GTK_WINDOW(win), "Kestrovia X.xx");
  gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
  // The user cannot resize the window, so its size follows what its contents request, above all
  // the drawing area.
  gtk_window_set_resizable(GTK_WINDOW(win), FALSE);

  GtkWidget *vbox_main = ui_gtk_add(ui_mw, "vbox_main", gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(win), vbox_main);
  GtkWidget *menubar = ui_gtk_add(ui_mw, "menubar_top", gtk_menu_bar_new());
  gtk_box_pack_start(GTK_BOX(vbox_main), menubar, FALSE, FALSE, 0);

  // File
  GtkWidget *file = ui_item(menubar, "file", "File");
  GtkWidget *file_menu = ui_submenu(file, "file_menu");
  GtkWidget *rom_menu = ui_submenu(ui_item(file_menu, "rom", "ROM"), "rom_menu");
  ui_item(rom_menu, "load_rom", "Load");
  ui_item(rom_menu, "save_rom", "Save");
  GtkWidget *state_menu = ui_submenu(ui_item(file_menu, "state", "State"), "state_menu");
  ui_item(state_menu, "load_state", "Load", GDK_KEY_l);
  ui_item(state_menu, "save_state", "Save", GDK_KEY_s);
  GtkWidget *patch_menu = ui_submenu(ui_item(file_menu, "game_genie_patch", "Game genie patch"),
                                     "game_genie_patch_menu");
  // The plain names "load" and "save" belong to the patch items; the ROM and state items carry a
  // suffix. The ui_activate calls below depend on this.
  ui_item(patch_menu, "load", "Load");
  ui_item(patch_menu, "save", "Save");
  GtkWidget *gym_menu = ui_submenu(ui_item(file_menu, "gym", "GYM sound log"), "gym_menu");
  ui_item(gym_menu, "save_gym", "Start");
  ui_item(gym_menu, "stop_gym", "Stop");
  GtkWidget *kxm_menu = ui_submenu(ui_item(file_menu, "kxm", "KXM sound log"), "kxm_menu");
  ui_item(kxm_menu, "start_kxm", "Start");
  ui_item(kxm_menu, "stop_kxm", "Stop");
  GtkWidget *avi_menu = ui_submenu(ui_item(file_menu, "avi", "AVI"), "avi_menu");
  ui_item(avi_menu, "start_avi", "Start");
  ui_item(avi_menu, "stop_avi", "Stop");
  ui_separator(file_menu, "separator1");
  ui_item(file_menu, "quit", "Quit");

  // Emulation
  GtkWidget *emu_menu = ui_submenu(ui_item(menubar, "emulation", "Emulation"), "emulation_menu");
  ui_item(emu_menu, "options", "Options", GDK_KEY_o);
  ui_item(emu_menu, "game_genie_codes", "Game Genie codes");
  GtkWidget *view_menu = ui_submenu(ui_item(emu_menu, "view", "View"), "view_menu");
  GtkWidget *v100 = ui_radio(view_menu, "_100", "100%", nullptr);
  GtkWidget *v200 = ui_radio(view_menu, "_200", "200%", v100);
  // Marks 200% while "_200" has no handler yet, so no option is written and ui_gtk_newoptions does
  // not run during construction.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(v200), TRUE);
  ui_separator(emu_menu, "separator2");
  GtkWidget *play = ui_radio(emu_menu, "play", "Play", nullptr);
  GtkWidget *pause = ui_radio(emu_menu, "pause", "Pause", play);
  // Pause starts out marked, again before its handler is connected, so ui_gtk_pause is not called
  // here.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(pause), TRUE);
  ui_separator(emu_menu, "separator3");
  GtkWidget *reset_menu = ui_submenu(ui_item(emu_menu, "reset1", "Reset"), "reset1_menu");
  ui_item(reset_menu, "reset_soft", "Soft");
  ui_item(reset_menu, "reset_hard", "Hard");

  // Debug
  GtkWidget *debug_menu = ui_submenu(ui_item(menubar, "debug", "Debug"), "debug_menu");
  GtkWidget *console = ui_item(debug_menu, "console", "Console", GDK_KEY_d);
  g_signal_connect(console, "can-activate-accel", G_CALLBACK(on_console_can_activate_accel),
                   nullptr);
  GtkWidget *d64 = ui_submenu(ui_item(debug_menu, "disassemble_64k", "Disassemble 64k"),
                              "disassemble_64k_menu");
  ui_item(d64, "disassemble_rom", "ROM");
  ui_item(d64, "disassemble_ram", "RAM");
  GtkWidget *dvdp = ui_submenu(ui_item(debug_menu, "disassemble_vdp", "Disassemble VDP"),
                               "disassemble_vdp_menu");
  ui_item(dvdp, "disassemble_vram", "VRAM");
  ui_item(dvdp, "disassemble_cram", "CRAM");
  ui_item(dvdp, "disassemble_vsram", "VSRAM");
  GtkWidget *dz80 = ui_submenu(ui_item(debug_menu, "disassemble_z80", "Disassemble z80"),
                               "disassemble_z80_menu");
  ui_item(dz80, "disassemble_sram", "SRAM");

  // About, at the right end of the bar
  GtkWidget *about = ui_item(menubar, "about", "About");
  // The right-justify call is deprecated in GTK 3; the macros silence the warning for this one
  // statement only.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_item_set_right_justified(GTK_MENU_ITEM(about), TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GtkWidget *about_menu = ui_submenu(about, "about_menu");
  ui_item(about_menu, "about_kestrovia", "Kestrovia");

  GtkWidget *vbox_bottom =
      ui_gtk_add(ui_mw, "vbox_bottom", gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_box_pack_start(GTK_BOX(vbox_main), vbox_bottom, TRUE, TRUE, 0);
  GtkWidget *area = ui_gtk_add(ui_mw, "drawingarea_main", gtk_drawing_area_new());
  // This is the minimum size of the picture. As the window is not resizable, changing the request
  // is what changes the window's size.
  gtk_widget_set_size_request(area, 336, 240);
  gtk_box_pack_start(GTK_BOX(vbox_bottom), area, TRUE, TRUE, 0);
  GtkWidget *hbox_bottom =
      ui_gtk_add(ui_mw, "hbox_bottom", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_box_pack_start(GTK_BOX(vbox_bottom), hbox_bottom, FALSE, FALSE, 0);
  GtkWidget *label_fps = ui_gtk_add(ui_mw, "label_fps", gtk_label_new("fps: "));
  gtk_label_set_xalign(GTK_LABEL(label_fps), 1.0f);
  gtk_box_pack_start(GTK_BOX(hbox_bottom), label_fps, FALSE, FALSE, 4);
  GtkWidget *entry_fps = ui_gtk_add(ui_mw, "entry_fps", gtk_entry_new());
  // Three characters hold a figure of up to 999; a longer text is cut to that length.
  gtk_entry_set_max_length(GTK_ENTRY(entry_fps), 3);
  gtk_entry_set_width_chars(GTK_ENTRY(entry_fps), 3);
  gtk_widget_set_size_request(entry_fps, 32, -1);
  gtk_editable_set_editable(GTK_EDITABLE(entry_fps), FALSE);
  // Together with the read-only setting, this keeps the keyboard focus from landing in the figure
  // when the user clicks it or presses Tab.
  gtk_widget_set_can_focus(entry_fps, FALSE);
  gtk_box_pack_start(GTK_BOX(hbox_bottom), entry_fps, FALSE, FALSE, 0);
  // The empty label is packed to expand, so it takes up the spare width and keeps the fps figure
  // at the left.
  GtkWidget *label79 = ui_gtk_add(ui_mw, "label79", gtk_label_new(""));
  gtk_box_pack_start(GTK_BOX(hbox_bottom), label79, TRUE, TRUE, 0);

  // Asks GDK to deliver these event kinds to the main window; the handlers connected below depend
  // on them.
  gtk_widget_add_events(win, GDK_KEY_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                 GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(win, "delete-event", G_CALLBACK(on_main_delete_event), nullptr);
  // The event handler is one for the whole program, not one per window, so ui_mainwin_events sees
  // the events of dialogs too. The window is passed as its data to compare against.
  gdk_event_handler_set(ui_mainwin_events, win, nullptr);
  g_signal_connect(win, "destroy-event", G_CALLBACK(on_main_destroy_event), nullptr);
  g_signal_connect(win, "key-press-event", G_CALLBACK(on_mainwin_key_event), nullptr);
  g_signal_connect(win, "key-release-event", G_CALLBACK(on_mainwin_key_event), nullptr);
  g_signal_connect(win, "enter-notify-event", G_CALLBACK(on_mainwin_enter_notify_event), nullptr);
  g_signal_connect(win, "leave-notify-event", G_CALLBACK(on_mainwin_leave_notify_event), nullptr);
  g_signal_connect(win, "focus-out-event", G_CALLBACK(on_mainwin_focus_out_event), nullptr);

  // From here on each name is looked up among the widgets built above, so a new item needs both
  // its ui_item call and a line here.
  ui_activate("load_rom", on_load_rom_activate);
  ui_activate("save_rom", on_save_rom_activate);
  ui_activate("load_state", on_load_state_activate);
  ui_activate("save_state", on_save_state_activate);
  ui_activate("load", on_load_patch_activate);
  ui_activate("save", on_save_patch_activate);
  ui_activate("save_gym", on_save_gym_activate);
  ui_activate("stop_gym", on_stop_gym_activate);
  ui_activate("start_kxm", on_start_kxm_activate);
  ui_activate("stop_kxm", on_stop_kxm_activate);
  ui_activate("start_avi", on_start_avi_activate);
  ui_activate("stop_avi", on_stop_avi_activate);
  ui_activate("quit", on_quit_activate);
  ui_activate("options", on_options_activate);
  ui_activate("game_genie_codes", on_game_genie_codes_activate);
  ui_activate("view", on_view_activate);
  ui_activate("_100", on_100_activate);
  ui_activate("_200", on_200_activate);
  ui_activate("play", on_play_activate);
  ui_activate("pause", on_pause_activate);
  ui_activate("reset_soft", on_reset_soft_activate);
  ui_activate("reset_hard", on_reset_hard_activate);
  ui_activate("console", on_console_activate);
  ui_activate("disassemble_rom", on_disassemble_rom_activate);
  ui_activate("disassemble_ram", on_disassemble_ram_activate);
  ui_activate("disassemble_vram", on_disassemble_vram_activate);
  ui_activate("disassemble_cram", on_disassemble_cram_activate);
  ui_activate("disassemble_vsram", on_disassemble_vsram_activate);
  ui_activate("disassemble_sram", on_disassemble_sram_activate);
  ui_activate("about_kestrovia", on_about_kestrovia_activate);
  g_signal_connect(area, "draw", G_CALLBACK(on_drawingarea_main_expose_event), nullptr);

  gtk_window_add_accel_group(GTK_WINDOW(win), ui_mwaccels);
  // The window took its own reference in the line above. Dropping the one from gtk_accel_group_new
  // leaves the group to be freed along with its users; doing it before the window had the group
  // could free it too early.
  g_object_unref(ui_mwaccels);
  return win;
}
