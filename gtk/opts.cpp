// The options dialog: a notebook of five pages that shows the configuration
// and writes it back. OK and Save apply it; Cancel only hides the dialog.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>

#include "gtkui.h"
#include "log.h"
#include "sound.h"

namespace {

// The order is fixed by ui_gtk_opts_from_conf, which selects 0 for bob, 1 for weave and 2 for
// anything else. The texts matter too, because store_itemtext writes the shown text as the
// option's value.
const char *const opts_interlace_items[] = {"Bob", "Weave", "Weave-filter"};
// The position is the log level: "verbose" is stored as 3. Adding or moving an entry changes what
// saved levels mean, and the 0 to 7 checks and the count of 8 in build_logging have to follow.
const char *const opts_level_items[] = {"request", "critical", "normal", "verbose",
                                        "user",    "debug1",   "debug2", "debug3"};
// ui_gtk_opts_from_conf selects these by index, 0 for rgb and 1 otherwise, while store_itemtext
// writes back the text.
const char *const opts_aviformat_items[] = {"rgb", "jpeg"};

// Set while the widgets are filled from the configuration. Otherwise a
// click on a region or video-standard button is the user's pick, which
// OK and Save apply over the cartridge detection's choice.
bool opts_filling = false;
// The two picks are kept apart, so a click on a region button leaves the detected video standard
// alone. They are cleared when the dialog is filled and once they have been applied.
bool opts_picked_region = false;
bool opts_picked_videostd = false;

// The user data tells the groups apart: null for the region buttons, non-null for the video
// standard. Filling the widgets also emits "clicked", because GTK sends it when a toggle is set by
// code, hence the test of opts_filling.
void on_hardware_clicked(GtkButton *, gpointer videostd) {
  if (opts_filling)
    return;
  (videostd ? opts_picked_videostd : opts_picked_region) = true;
}

// Applies the configuration, the user's picks of this opening included.
void opts_apply(void) {
  // The picks are handed over before they are cleared, and before ui_gtk_newoptions puts the rest
  // into force. Once cleared, a later apply without a new click does not count as a pick.
  ui_gtk_pickhardware(opts_picked_region, opts_picked_videostd);
  opts_picked_region = opts_picked_videostd = false;
  ui_gtk_newoptions();
  ui_gtk_viewsync();
}

// Needs lo to be no greater than hi. For example, clamp(12, 1, 10) gives 10 and clamp(0, 1, 10)
// gives 1.
long clamp(long v, long lo, long hi) { return v < lo ? lo : v > hi ? hi : v; }

// Looks a widget up by the name it was registered under. It relies on ui_win_opts, so create_opts
// must have run; callers treat a null result as a missing widget.
GtkWidget *opt(const char *name) { return ui_gtk_lookup(ui_win_opts, name); }

// For a radio button only true is useful: it unmarks the rest of the group, whereas passing false
// to the marked button cannot leave the group without a choice.
void set_active(const char *name, bool on) {
  GtkWidget *w = opt(name);
  if (w)
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on);
}

// A widget that is not found counts as off, so store_onoff then writes "off".
bool is_active(const char *name) {
  GtkWidget *w = opt(name);
  return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}

// Serves both spin buttons and scales. GTK clamps the number to the widget's own range, so what is
// shown can differ from what was passed in.
void set_number(const char *name, long v) {
  GtkWidget *w = opt(name);
  if (!w)
    return;
  if (GTK_IS_SPIN_BUTTON(w))
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), (double)v);
  else
    gtk_range_set_value(GTK_RANGE(w), (double)v);
}

// The counterpart of set_number; a widget that is not found reads as 0.
int get_number(const char *name) {
  GtkWidget *w = opt(name);
  if (!w)
    return 0;
  if (GTK_IS_SPIN_BUTTON(w)) {
    // A number still being typed counts as entered.
    gtk_spin_button_update(GTK_SPIN_BUTTON(w));
    // The update above has to come first, because a spin button otherwise still reports the value
    // from before the typing.
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(w));
  }
  // The scales run from 1 to 10 in whole steps, so the cast drops no fraction.
  return (int)gtk_range_get_value(GTK_RANGE(w));
}

// An index of -1 clears the selection, which is how an unusable log level is shown.
void set_item(const char *name, int index) {
  GtkWidget *w = opt(name);
  if (w)
    gtk_combo_box_set_active(GTK_COMBO_BOX(w), index);
}

void store_onoff(const char *key, const char *widget) {
  gtkopts_setvalue(key, is_active(widget) ? "on" : "off");
}

void store_number(const char *key, int v) {
  // Sixteen bytes are enough for any 32-bit int: the longest, -2147483648, takes 11 characters and
  // the terminating zero.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", v);
  gtkopts_setvalue(key, buf);
}

// The text of the item an option menu shows; the key's default when none
// is shown.
void store_itemtext(const char *key, const char *widget) {
  GtkWidget *w = opt(widget);
  // GTK returns a newly allocated copy, or null when nothing is selected. The copy is owned here
  // and freed once it has been stored.
  char *text = w ? gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(w)) : nullptr;
  if (text) {
    gtkopts_setvalue(key, text);
    g_free(text);
  } else if (const char *def = gtkopts_default(key)) {
    gtkopts_setvalue(key, def);
  }
}

// ---- Building the dialog ----

GtkWidget *frame(const char *name, const char *label) {
  // The builders below create a named widget through ui_gtk_add, so that opt can find it later by
  // that name. Widgets nobody needs to look up are made with plain GTK calls.
  GtkWidget *f = ui_gtk_add(ui_win_opts, name, gtk_frame_new(label));
  gtk_container_set_border_width(GTK_CONTAINER(f), 4);
  return f;
}

// The box has no name and is added to its parent at once, so callers must not pack it again. GTK 3
// widgets start out hidden, which is why it is shown here.
GtkWidget *vbox(GtkWidget *parent, int border = 4) {
  GtkWidget *b = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(b), border);
  gtk_widget_show(b);
  gtk_container_add(GTK_CONTAINER(parent), b);
  return b;
}

GtkWidget *label(const char *name, const char *text) {
  GtkWidget *l = ui_gtk_add(ui_win_opts, name, gtk_label_new(text));
  gtk_widget_set_halign(l, GTK_ALIGN_START);
  return l;
}

GtkWidget *spin(const char *name, double lo, double hi, double first) {
  // Steps of 1 by arrow and 10 by page. The last argument, the page size, has to be 0, because GTK
  // lowers the highest reachable value by it.
  GtkAdjustment *adj = gtk_adjustment_new(first, lo, hi, 1, 10, 0);
  GtkWidget *s = ui_gtk_add(ui_win_opts, name, gtk_spin_button_new(adj, 1, 0));
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(s), TRUE);
  return s;
}

GtkWidget *scale(const char *name, double first) {
  // Both scales, frame skip and AVI frame skip, share the range 1 to 10. The clamps in
  // ui_gtk_opts_from_conf use the same limits.
  GtkWidget *s = ui_gtk_add(ui_win_opts, name,
                            gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 1, 10, 1));
  gtk_scale_set_digits(GTK_SCALE(s), 0);
  gtk_range_set_value(GTK_RANGE(s), first);
  return s;
}

// n must not exceed the length of items, as nothing here checks it. The first entry is selected
// until the configuration is loaded.
GtkWidget *menu(const char *name, const char *const *items, int n) {
  GtkWidget *m = ui_gtk_add(ui_win_opts, name, gtk_combo_box_text_new());
  for (int i = 0; i < n; i++)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(m), items[i]);
  gtk_combo_box_set_active(GTK_COMBO_BOX(m), 0);
  return m;
}

GtkWidget *check(const char *name, const char *text, bool active) {
  GtkWidget *c = ui_gtk_add(ui_win_opts, name, gtk_check_button_new_with_label(text));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(c), active);
  return c;
}

// A null group begins a new set of buttons, and GTK marks its first button. Later buttons pass any
// member of the set they belong to.
GtkWidget *radio(const char *name, GtkWidget *group, const char *text) {
  GtkWidget *r =
      group ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(group), text)
            : gtk_radio_button_new_with_label(nullptr, text);
  return ui_gtk_add(ui_win_opts, name, r);
}

// Returned without a parent; the caller adds it to a frame and attaches the cells.
GtkWidget *grid(void) {
  GtkWidget *g = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(g), 2);
  gtk_grid_set_column_spacing(GTK_GRID(g), 6);
  gtk_container_set_border_width(GTK_CONTAINER(g), 4);
  gtk_widget_show(g);
  return g;
}

// Pages appear in the order of these calls. The tab label is a widget of its own and has to be
// shown separately from the page's box.
GtkWidget *page(GtkWidget *notebook, const char *tab) {
  GtkWidget *b = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_container_set_border_width(GTK_CONTAINER(b), 4);
  gtk_widget_show(b);
  GtkWidget *l = gtk_label_new(tab);
  gtk_widget_show(l);
  gtk_notebook_append_page(GTK_NOTEBOOK(notebook), b, l);
  return b;
}

// The one flag sets both expand and fill, so an expanding widget also grows into the space it is
// given.
void pack(GtkWidget *box, GtkWidget *w, bool expand = false) {
  gtk_box_pack_start(GTK_BOX(box), w, expand, expand, 0);
}

void build_hardware(GtkWidget *nb) {
  GtkWidget *p = page(nb, "Hardware");
  GtkWidget *f = frame("frame_region", "Region");
  pack(p, f);
  GtkWidget *b = vbox(f);
  GtkWidget *r = radio("radiobutton_domestic", nullptr, "Domestic (Japan)");
  pack(b, r);
  GtkWidget *r2 = radio("radiobutton_overseas", r, "Overseas (US/Europe)");
  pack(b, r2);
  // Null user data marks these two as region buttons in on_hardware_clicked. Both buttons are
  // connected, so a click on the one already marked counts as a pick as well.
  g_signal_connect(r, "clicked", G_CALLBACK(on_hardware_clicked), nullptr);
  g_signal_connect(r2, "clicked", G_CALLBACK(on_hardware_clicked), nullptr);
  f = frame("frame_videostandard", "Video Standard");
  pack(p, f);
  b = vbox(f);
  // The variable is reused, but the null group makes this a new set, independent of the region
  // buttons.
  r = radio("radiobutton_ntsc", nullptr, "NTSC");
  pack(b, r);
  r2 = radio("radiobutton_pal", r, "PAL");
  pack(b, r2);
  // Any non-null pointer would do; on_hardware_clicked only tests it to choose
  // opts_picked_videostd.
  g_signal_connect(r, "clicked", G_CALLBACK(on_hardware_clicked), GINT_TO_POINTER(1));
  g_signal_connect(r2, "clicked", G_CALLBACK(on_hardware_clicked), GINT_TO_POINTER(1));
  f = frame("frame_romdetect", "ROM auto-detect");
  pack(p, f);
  b = vbox(f);
  pack(b, check("checkbutton_autodetect",
                "Select most suitable region/video standard on ROM load", false));
}

void build_video(GtkWidget *nb) {
  GtkWidget *p = page(nb, "Video");
  GtkWidget *f = frame("frame_plotter", "Plotter");
  pack(p, f);
  GtkWidget *b = vbox(f);
  GtkWidget *line = radio("radiobutton_line", nullptr, "Line-based (slow)");
  pack(b, line);
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  // The indent places the interlace choice visually under the line-based plotter above it.
  gtk_widget_set_margin_start(row, 32);
  gtk_widget_show(row);
  pack(row, label("label_interlace", "Interlace mode:"));
  pack(row, menu("optionmenu_interlace", opts_interlace_items, 3));
  pack(b, row);
  // Packed after the interlace row, yet still in one group with the line-based button, because it
  // is given line as its group.
  pack(b, radio("radiobutton_cell", line, "Cell-based (fast)"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(line), TRUE);

  f = frame("frame_skip", "Frame skip");
  pack(p, f);
  b = vbox(f);
  pack(b, check("checkbutton_auto", "Automatic", true));
  pack(b, scale("hscale_skip", 1));

  f = frame("frame_border", "Borders");
  pack(p, f);
  GtkWidget *g = grid();
  gtk_container_add(GTK_CONTAINER(f), g);
  gtk_grid_attach(GTK_GRID(g), label("label_hborder", "Horizontal over-scan border:"), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(g), spin("spinbutton_hborder", 0, 100, 0), 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(g), label("label_vborder", "Vertical retrace border:"), 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(g), spin("spinbutton_vborder", 0, 100, 0), 1, 1, 1, 1);
}

void build_sound(GtkWidget *nb) {
  GtkWidget *p = page(nb, "Sound");
  pack(p, check("checkbutton_z80", "Z80 (this may affect emulation)", true));
  pack(p, check("checkbutton_sound", "Sound (turning off will disable auto frame skip)", true));
  GtkWidget *col = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_margin_start(col, 16);
  gtk_widget_show(col);
  pack(p, col);

  GtkWidget *f = frame("frame_processing", "Processing");
  pack(col, f);
  GtkWidget *b = vbox(f);
  pack(b, check("checkbutton_psg", "Programmable Sound Generator (PSG)", true));
  pack(b, check("checkbutton_fm", "Frequency Modulator (FM)", true));

  f = frame("frame_bounds", "Bounds");
  pack(col, f);
  GtkWidget *g = grid();
  gtk_container_add(GTK_CONTAINER(f), g);
  gtk_grid_attach(GTK_GRID(g), label("label_minfields", "Try to buffer this many fields of sound:"),
                  0, 0, 1, 1);
  // The two bounds are independent widgets, so a user can enter a minimum of 10 and a maximum of
  // 5. ui_gtk_soundbounds settles that when the values are put to use.
  gtk_grid_attach(GTK_GRID(g), spin("spinbutton_minfields", 1, 50, 1), 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(g),
                  label("label_maxfields", "Make sound buffer this many fields of sound:"), 0, 1,
                  1, 1);
  gtk_grid_attach(GTK_GRID(g), spin("spinbutton_maxfields", 2, 99, 2), 1, 1, 1, 1);

  f = frame("frame_filter", "Filter");
  pack(col, f);
  g = grid();
  gtk_container_add(GTK_CONTAINER(f), g);
  gtk_grid_attach(GTK_GRID(g), label("label_filter", "Low-pass filter factor:"), 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(g), spin("spinbutton_filter", 0, 100, 0), 1, 0, 1, 1);
}

void build_logging(GtkWidget *nb) {
  GtkWidget *p = page(nb, "Logging");
  GtkWidget *f = frame("frame_verbosity", "Verbosity");
  pack(p, f);
  GtkWidget *b = vbox(f);
  GtkWidget *row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_show(row);
  pack(row, label("label_level", "Level:"));
  // The count must match opts_level_items, since the index of the selected entry is what gets
  // stored as the level.
  pack(row, menu("optionmenu_level", opts_level_items, 8));
  pack(b, row);
  pack(b, check("checkbutton_debugsound", "Turn on sound debugging", false));
  pack(p, check("checkbutton_statusbar", "Turn on status bar (frames per second indicator)",
                false));

  f = frame("frame_avi", "AVI output settings");
  pack(p, f);
  b = vbox(f);
  row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_show(row);
  pack(row, label("label_aviformat", "Format:"));
  pack(row, menu("optionmenu_aviformat", opts_aviformat_items, 2));
  pack(row, label("label_format", "NB: rgb is uncompressed"));
  pack(b, row);
  pack(b, label("label_forcedskip", "Forced frame skip during recording: 2 is 30fps"));
  // The 3 only stands until the dialog is first filled from the configuration, as do the other
  // starting values given in these builders.
  pack(b, scale("hscale_avi", 3));
  row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_show(row);
  pack(row, label("label_quality", "JPEG quality"));
  pack(row, spin("spinbutton_jpegquality", 0, 100, 95));
  pack(b, row);
}

// Table layout of one player's keys: label, entry, label, entry per row.
struct keycell {
  // The tail of the widget names "label_playerN_" and "entry_playerN_". It must be spelled as in
  // ui_gtk_keys, which the load and store loops use to find the entries; an entry that is not
  // found is stored as an empty key.
  const char *button;
  // The label shown to the user; it takes no part in any lookup.
  const char *text;
};
const keycell opts_keycells[4][2] = {
    {{"a", "Button A"}, {"b", "Button B"}},
    {{"c", "Button C"}, {"start", "Start"}},
    {{"left", "Left"}, {"right", "Right"}},
    {{"up", "Up"}, {"down", "Down"}},
};

void build_controls(GtkWidget *nb) {
  GtkWidget *p = page(nb, "Controls");
  pack(p, label("label_controls_help", "Select the entry you wish to change and press the new key"));
  // Players are counted from 1, because the number goes into the titles, the widget names and the
  // configuration keys alike.
  for (int player = 1; player <= 2; player++) {
    char name[40];
    snprintf(name, sizeof name, "frame_player%d", player);
    char title[24];
    snprintf(title, sizeof title, "Player %d", player);
    GtkWidget *f = frame(name, title);
    pack(p, f);
    GtkWidget *g = grid();
    gtk_container_add(GTK_CONTAINER(f), g);
    for (int row = 0; row < 4; row++)
      for (int col = 0; col < 2; col++) {
        const keycell &k = opts_keycells[row][col];
        snprintf(name, sizeof name, "label_player%d_%s", player, k.button);
        // Each key takes two grid columns. For col 1, such as "start" in row 1, the label goes
        // into column 2 and its entry into column 3.
        gtk_grid_attach(GTK_GRID(g), label(name, k.text), col * 2, row, 1, 1);
        snprintf(name, sizeof name, "entry_player%d_%s", player, k.button);
        GtkWidget *e = ui_gtk_add(ui_win_opts, name, gtk_entry_new());
        // Typing does not edit the text; the entry changes only when on_keyval_press_event puts a
        // key name into it.
        gtk_editable_set_editable(GTK_EDITABLE(e), FALSE);
        gtk_widget_set_size_request(e, 100, -1);
        gtk_entry_set_width_chars(GTK_ENTRY(e), 8);
        g_signal_connect(e, "key-press-event", G_CALLBACK(on_keyval_press_event), nullptr);
        gtk_grid_attach(GTK_GRID(g), e, col * 2 + 1, row, 1, 1);
      }
  }
}

void on_button_opts_save_clicked(GtkButton *, gpointer) { ui_gtk_saveoptions(); }
void on_button_opts_ok_clicked(GtkButton *, gpointer) { ui_gtk_applyoptions(); }
// The widgets keep the abandoned edits while hidden. Nothing has been written to the
// configuration, and ui_gtk_options refills the dialog the next time it opens.
void on_button_opts_cancel_clicked(GtkButton *, gpointer) { gtk_widget_hide(ui_win_opts); }

}  // namespace

// Shows the name of the pressed key in the entry, where ui_gtk_opts_to_conf later reads it. GDK
// owns the name, so it is not freed; a key without a name leaves the old text.
gboolean on_keyval_press_event(GtkWidget *widget, GdkEventKey *event, gpointer) {
  const char *name = gdk_keyval_name(event->keyval);
  if (name)
    gtk_entry_set_text(GTK_ENTRY(widget), name);
  // TRUE ends the handling of the key, so Tab and the arrow keys can be assigned instead of moving
  // the focus or the cursor.
  return TRUE;
}

// Builds the dialog once and leaves it to ui_gtk_options to fill and present it. It must run
// before any function that looks up a widget through opt.
GtkWidget *create_opts(void) {
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Set before the first child is made, since the builder functions register their widgets in
  // ui_win_opts rather than taking a window argument.
  ui_win_opts = w;
  gtk_window_set_title(GTK_WINDOW(w), "Options");
  ui_gtk_register(w, "opts", w);
  GtkWidget *vb = ui_gtk_add(ui_win_opts, "vbox_main", gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(w), vb);
  GtkWidget *nb = ui_gtk_add(ui_win_opts, "notebook_main", gtk_notebook_new());
  pack(vb, nb, true);
  build_hardware(nb);
  build_video(nb);
  build_sound(nb);
  build_logging(nb);
  build_controls(nb);

  GtkWidget *bottom =
      ui_gtk_add(ui_win_opts, "hbox_bottom", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4));
  gtk_container_set_border_width(GTK_CONTAINER(bottom), 4);
  pack(vb, bottom);
  GtkWidget *save = ui_gtk_add(ui_win_opts, "button_save", gtk_button_new_with_label("Save"));
  pack(bottom, save);
  // The empty label expands and so pushes Cancel and OK to the right, away from Save. It has no
  // name, and the gtk_widget_show_all below makes it visible.
  pack(bottom, gtk_label_new(""), true);
  gtk_widget_show_all(bottom);
  GtkWidget *cancel = ui_gtk_add(ui_win_opts, "button_cancel", gtk_button_new_with_label("Cancel"));
  pack(bottom, cancel);
  GtkWidget *ok = ui_gtk_add(ui_win_opts, "button_ok", gtk_button_new_with_label("OK"));
  pack(bottom, ok);

  g_signal_connect(save, "clicked", G_CALLBACK(on_button_opts_save_clicked), nullptr);
  g_signal_connect(ok, "clicked", G_CALLBACK(on_button_opts_ok_clicked), nullptr);
  g_signal_connect(cancel, "clicked", G_CALLBACK(on_button_opts_cancel_clicked), nullptr);
  // Closing the window hides it just as Cancel does. GTK's default would destroy it, and
  // ui_win_opts would then point to a dead window the next time the options are opened.
  g_signal_connect(w, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  return w;
}

// Copies the configuration into the widgets and forgets earlier picks. opts_filling stays set
// throughout, so the "clicked" signals caused by the radio buttons are not mistaken for the user's
// choices.
void ui_gtk_opts_from_conf(void) {
  opts_filling = true;
  opts_picked_region = opts_picked_videostd = false;
  // A value that is neither of the two leaves the buttons as they were; the same goes for the
  // video standard and the plotter.
  if (gtkopts_is("region", "domestic"))
    set_active("radiobutton_domestic", true);
  else if (gtkopts_is("region", "overseas"))
    set_active("radiobutton_overseas", true);
  if (gtkopts_is("videostd", "pal"))
    set_active("radiobutton_pal", true);
  else if (gtkopts_is("videostd", "ntsc"))
    set_active("radiobutton_ntsc", true);
  set_active("checkbutton_autodetect", gtkopts_on("autodetect"));
  if (gtkopts_is("plotter", "line"))
    set_active("radiobutton_line", true);
  else if (gtkopts_is("plotter", "cell"))
    set_active("radiobutton_cell", true);
  // Anything other than bob or weave selects entry 2, Weave-filter.
  set_item("optionmenu_interlace",
           gtkopts_is("interlace", "bob") ? 0 : gtkopts_is("interlace", "weave") ? 1 : 2);
  set_active("checkbutton_auto", gtkopts_is("frameskip", "auto"));
  // The scale is set even when frame skip is automatic, so the clamp makes sure it gets a number
  // from 1 to 10 whatever the option holds.
  set_number("hscale_skip", clamp(gtkopts_number("frameskip"), 1, 10));
  set_number("spinbutton_hborder", clamp(gtkopts_number("hborder"), 0, 32));
  set_number("spinbutton_vborder", clamp(gtkopts_number("vborder"), 0, 32));
  set_active("checkbutton_z80", gtkopts_on("z80"));
  set_active("checkbutton_sound", gtkopts_on("sound"));
  set_active("checkbutton_psg", gtkopts_on("psg"));
  set_active("checkbutton_fm", gtkopts_on("fm"));
  // Pairs of configuration key and spin button that are all filled by the same rule in the loop
  // below.
  static const char *const counts[][2] = {{"sound_minfields", "spinbutton_minfields"},
                                          {"sound_maxfields", "spinbutton_maxfields"},
                                          {"lowpassfilter", "spinbutton_filter"},
                                          {"jpegquality", "spinbutton_jpegquality"}};
  for (const auto &c : counts) {
    long v = gtkopts_number(c[0]);
    // Numbers above a spin button's limit are cut by GTK: a jpegquality of 120 shows as 100.
    set_number(c[1], v <= 0 ? 1 : v);
  }
  // An out-of-range level shows no item; OK then stores the default.
  long level = gtkopts_number("loglevel");
  set_item("optionmenu_level", level >= 0 && level <= 7 ? (int)level : -1);
  set_active("checkbutton_debugsound", gtkopts_on("debugsound"));
  set_active("checkbutton_statusbar", gtkopts_on("statusbar"));
  // Everything except rgb is shown as jpeg.
  set_item("optionmenu_aviformat", gtkopts_is("aviformat", "rgb") ? 0 : 1);
  set_number("hscale_avi", clamp(gtkopts_number("aviframeskip"), 1, 10));

  for (int player = 1; player <= 2; player++)
    for (const char *button : ui_gtk_keys) {
      char key[32], name[40];
      snprintf(key, sizeof key, "key%d_%s", player, button);
      snprintf(name, sizeof name, "entry_player%d_%s", player, button);
      const char *v = gtkopts_getvalue(key);
      // An unset key is treated like an unknown name, for which GDK returns GDK_KEY_VoidSymbol.
      // Both end up as an empty entry.
      guint keyval = v ? gdk_keyval_from_name(v) : GDK_KEY_VoidSymbol;
      // The key's name is taken from GDK again instead of echoing the stored text, so the entry
      // shows the same spelling that a key press would produce.
      const char *shown =
          keyval != GDK_KEY_VoidSymbol && keyval != 0 ? gdk_keyval_name(keyval) : nullptr;
      if (GtkWidget *e = opt(name))
        gtk_entry_set_text(GTK_ENTRY(e), shown ? shown : "");
    }
  // Cleared only after the last widget is filled; from here on a click counts as the user's pick.
  opts_filling = false;
}

// Writes each widget's state back to the configuration in memory. It neither saves the file nor
// puts anything into force; ui_gtk_applyoptions and ui_gtk_saveoptions do that afterwards.
void ui_gtk_opts_to_conf(void) {
  gtkopts_setvalue("region", is_active("radiobutton_domestic") ? "domestic" : "overseas");
  gtkopts_setvalue("videostd", is_active("radiobutton_pal") ? "pal" : "ntsc");
  store_onoff("autodetect", "checkbutton_autodetect");
  gtkopts_setvalue("plotter", is_active("radiobutton_line") ? "line" : "cell");
  store_itemtext("interlace", "optionmenu_interlace");
  // Automatic and a fixed number share the one option, so the position of the scale is not kept
  // while Automatic is checked.
  if (is_active("checkbutton_auto"))
    gtkopts_setvalue("frameskip", "auto");
  else
    store_number("frameskip", get_number("hscale_skip"));
  store_number("hborder", get_number("spinbutton_hborder"));
  store_number("vborder", get_number("spinbutton_vborder"));
  store_onoff("z80", "checkbutton_z80");
  store_onoff("sound", "checkbutton_sound");
  store_onoff("psg", "checkbutton_psg");
  store_onoff("fm", "checkbutton_fm");
  store_number("sound_minfields", get_number("spinbutton_minfields"));
  store_number("sound_maxfields", get_number("spinbutton_maxfields"));
  store_number("lowpassfilter", get_number("spinbutton_filter"));
  GtkWidget *level = opt("optionmenu_level");
  // GTK reports -1 when no entry is selected, and so does this line when the menu is not found.
  // Both cases fall through to the default level.
  int index = level ? gtk_combo_box_get_active(GTK_COMBO_BOX(level)) : -1;
  if (index >= 0 && index <= 7)
    store_number("loglevel", index);
  else if (const char *def = gtkopts_default("loglevel"))
    gtkopts_setvalue("loglevel", def);
  store_onoff("debugsound", "checkbutton_debugsound");
  store_onoff("statusbar", "checkbutton_statusbar");
  store_itemtext("aviformat", "optionmenu_aviformat");
  store_number("aviframeskip", get_number("hscale_avi"));
  store_number("jpegquality", get_number("spinbutton_jpegquality"));
  for (int player = 1; player <= 2; player++)
    for (const char *button : ui_gtk_keys) {
      char key[32], name[40];
      snprintf(key, sizeof key, "key%d_%s", player, button);
      snprintf(name, sizeof name, "entry_player%d_%s", player, button);
      GtkWidget *e = opt(name);
      // The text belongs to the entry and must not be freed. An empty entry is stored as an empty
      // string, which leaves the key unassigned in the dialog.
      gtkopts_setvalue(key, e ? gtk_entry_get_text(GTK_ENTRY(e)) : "");
    }
}

// Filling before presenting discards edits left over from a cancelled opening. If the dialog is
// already open, this also resets it to the configuration and raises it.
void ui_gtk_options(void) {
  ui_gtk_opts_from_conf();
  gtk_window_present(GTK_WINDOW(ui_win_opts));
}

// The widgets are stored first, because opts_apply works from the configuration and not from the
// dialog. Nothing is written to disk, so the choices last for this run unless they are saved.
void ui_gtk_applyoptions(void) {
  ui_gtk_opts_to_conf();
  gtk_widget_hide(ui_win_opts);
  opts_apply();
}

void ui_gtk_saveoptions(void) {
  ui_gtk_opts_to_conf();
  // On failure the dialog stays open and opts_apply is not reached. The configuration in memory
  // already holds the new values, and the user can try again or press OK to use them unsaved.
  if (gtkopts_save(ui_confpath) != 0) {
    // Copied at once, since the GLib and formatting calls that follow may change errno before
    // strerror needs it.
    int e = errno;
    char *name = g_filename_display_name(ui_confpath ? ui_confpath : "");
    char text[256];
    snprintf(text, sizeof text, "Failed to save configuration to '%s': %s", name, strerror(e));
    g_free(name);
    // A long path can make snprintf stop in the middle of a multi-byte character, while GTK only
    // accepts valid UTF-8 text.
    ui_gtk_utf8cut(text);
    ui_gtk_msgbox(text);
    return;
  }
  gtk_widget_hide(ui_win_opts);
  opts_apply();
}

// Expects the new bounds in sound_minfields and sound_maxfields already, with the earlier ones as
// arguments. It restarts the sound with the new pair and returns to the old pair if that fails.
void ui_gtk_soundbounds(int old_min, int old_max) {
  // A minimum above the maximum can never be met: the device would be
  // asked to keep queued more than it may hold.
  if (sound_minfields > sound_maxfields)
    sound_minfields = sound_maxfields;
  // The comparison comes after the minimum was lowered: a request of 10 and 5 becomes 5 and 5, and
  // if those were the old bounds nothing is restarted. Before the main loop is entered the values
  // are only kept, without a reset.
  if ((sound_minfields == old_min && sound_maxfields == old_max) || !ui_loopentered)
    return;
  // sound_reset returns 0 on success, so the new bounds stay and there is nothing to report.
  if (sound_reset() == 0)
    return;
  // The refused bounds are remembered for the message, because the next two lines overwrite them.
  const int new_min = sound_minfields, new_max = sound_maxfields;
  sound_minfields = old_min;
  sound_maxfields = old_max;
  // The failed attempt may have left the sound stopped, so it is started again with the old
  // bounds. If even that fails, the error goes to ui_err.
  if (sound_reset() != 0)
    ui_err("sound failure");
  // The configuration keeps what works, so that a later Save stores it.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", old_min);
  gtkopts_setvalue("sound_minfields", buf);
  snprintf(buf, sizeof buf, "%d", old_max);
  gtkopts_setvalue("sound_maxfields", buf);
  char text[256];
  snprintf(text, sizeof text,
           "The sound output cannot buffer %d to %d fields; the previous bounds (%d to %d) "
           "are kept.",
           new_min, new_max, old_min, old_max);
  ui_gtk_msgbox(text);
}
