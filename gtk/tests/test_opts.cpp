// The options dialog: the configuration shown in its pages and written
// back, key entries, OK, Save and Cancel, and the sound restart after a
// change of the buffered-field bounds.
#include <cerrno>
#include <cstring>
#include <string>

#include "dialogs_util.h"
#include "kes.h"
#include "log.h"
#include "oss.h"
#include "sound.h"
#include "vdp.h"

namespace {

// Fixture for the dialog tests. The widget helpers look names up in ui_win_opts, and conf and set
// work on the configuration list behind it. TearDown hides the dialog, so a test that stops at a
// failed ASSERT does not leave it open for the next one.
class OptsTest : public ::testing::Test {
protected:
  void SetUp() override {
    dlg_start();
    // Messages still waiting are dropped here, because tests compare the whole list that
    // dlg_takemessages returns with the exact texts they expect.
    dlg_takemessages();
    ui_loopentered = 1;
    // A fresh double clears the open counter, the granted fragments and the open error, so counts
    // such as opens == 1 depend on the running test alone.
    oss_double = oss_doubledev{};
  }
  void TearDown() override {
    gtk_widget_hide(ui_win_opts);
    dlg_takemessages();
    oss_double = oss_doubledev{};
  }
  GtkWidget *w(const char *name) { return ui_gtk_lookup(ui_win_opts, name); }
  bool active(const char *name) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w(name))); }
  // Reads a spin button or a scale. GtkSpinButton is an entry and not a GtkRange, so the two need
  // different getters. Any other widget type would fail the GTK_RANGE cast.
  double number(const char *name) {
    GtkWidget *x = w(name);
    return GTK_IS_SPIN_BUTTON(x) ? gtk_spin_button_get_value(GTK_SPIN_BUTTON(x))
                                 : gtk_range_get_value(GTK_RANGE(x));
  }
  // Gives -1 when the combo box shows no item, which the tables use as an expected value.
  int item(const char *name) { return gtk_combo_box_get_active(GTK_COMBO_BOX(w(name))); }
  std::string entry(const char *name) { return gtk_entry_get_text(GTK_ENTRY(w(name))); }
  // A key without a value reads as "(null)". That keeps a null pointer out of std::string and
  // tells a missing value from an empty one, which is what an unknown key name is stored as.
  std::string conf(const char *key) {
    const char *v = gtkopts_getvalue(key);
    return v ? v : "(null)";
  }
  void set(const char *key, const char *value) { gtkopts_setvalue(key, value); }
  // Emits the button's clicked signal directly, so its handlers have run on return. It serves
  // radio buttons too: clicking one that is already active still emits clicked but toggles
  // nothing.
  void click(const char *button) { gtk_button_clicked(GTK_BUTTON(w(button))); }
};

TEST_F(OptsTest, DialogHoldsEveryNamedWidget) {
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ui_win_opts)), "Options");
  EXPECT_EQ(w("opts"), ui_win_opts);
  const char *names[] = {
      "vbox_main", "notebook_main", "hbox_bottom", "button_save", "button_cancel", "button_ok",
      "frame_region", "radiobutton_domestic", "radiobutton_overseas", "frame_videostandard",
      "radiobutton_ntsc", "radiobutton_pal", "frame_romdetect", "checkbutton_autodetect",
      "frame_plotter", "radiobutton_line", "label_interlace", "optionmenu_interlace",
      "radiobutton_cell", "frame_skip", "checkbutton_auto", "hscale_skip", "frame_border",
      "label_hborder", "spinbutton_hborder", "label_vborder", "spinbutton_vborder",
      "checkbutton_z80", "checkbutton_sound", "frame_processing", "checkbutton_psg",
      "checkbutton_fm", "frame_bounds", "label_minfields", "spinbutton_minfields",
      "label_maxfields", "spinbutton_maxfields", "frame_filter", "label_filter",
      "spinbutton_filter", "frame_verbosity", "label_level", "optionmenu_level",
      "checkbutton_debugsound", "checkbutton_statusbar", "frame_avi", "label_aviformat",
      "optionmenu_aviformat", "label_format", "label_forcedskip", "hscale_avi", "label_quality",
      "spinbutton_jpegquality", "label_controls_help", "frame_player1", "frame_player2"};
  // Asks for the object data itself, so a name that was not registered gives a plain null and the
  // loop goes on to report the other names.
  for (const char *n : names)
    EXPECT_NE(g_object_get_data(G_OBJECT(ui_win_opts), n), nullptr) << n;
  // Builds names such as entry_player1_a from the player number and ui_gtk_keys. The same key
  // names follow "key1_" in the configuration.
  for (int p = 1; p <= 2; p++)
    for (const char *b : ui_gtk_keys) {
      std::string n = "entry_player" + std::to_string(p) + "_" + b;
      GtkWidget *e = w(n.c_str());
      ASSERT_TRUE(GTK_IS_ENTRY(e)) << n;
      // The entries refuse ordinary text editing, so what they show has to come from the
      // configuration or from a key press handled as a whole.
      EXPECT_FALSE(gtk_editable_get_editable(GTK_EDITABLE(e))) << n;
    }
  GtkNotebook *nb = GTK_NOTEBOOK(w("notebook_main"));
  // Has to stop the test on a mismatch, since the loop below fetches pages 0 to 4 by number.
  ASSERT_EQ(gtk_notebook_get_n_pages(nb), 5);
  const char *tabs[] = {"Hardware", "Video", "Sound", "Logging", "Controls"};
  for (int i = 0; i < 5; i++)
    EXPECT_STREQ(gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, i)), tabs[i]);
}

TEST_F(OptsTest, PagesShowTheConfigurationWithinTheirRanges) {
  // The rows run in order on one dialog, and some need the row before them. "ON" sets autodetect
  // so that "yes" has a tick to clear, and PAL comes before ntsc so that each has to move the
  // group. Numbers are held to the widget's range: frameskip 40 shows 10 and sound_minfields 0
  // shows 1. Text around a number is ignored, so " 12px" shows 12.
  struct {
    const char *key, *value, *widget;
    double shown;   // spin or scale value, item index, or 1/0 for toggles
  } cases[] = {
      {"region", "Domestic", "radiobutton_domestic", 1},
      {"region", "overseas", "radiobutton_overseas", 1},
      {"videostd", "PAL", "radiobutton_pal", 1},
      {"videostd", "ntsc", "radiobutton_ntsc", 1},
      {"autodetect", "ON", "checkbutton_autodetect", 1},
      {"autodetect", "yes", "checkbutton_autodetect", 0},
      {"plotter", "cell", "radiobutton_cell", 1},
      {"plotter", "line", "radiobutton_line", 1},
      {"interlace", "bob", "optionmenu_interlace", 0},
      {"interlace", "Weave", "optionmenu_interlace", 1},
      {"interlace", "sideways", "optionmenu_interlace", 2},
      {"frameskip", "auto", "checkbutton_auto", 1},
      {"frameskip", "auto", "hscale_skip", 1},
      {"frameskip", "7", "checkbutton_auto", 0},
      {"frameskip", "7", "hscale_skip", 7},
      {"frameskip", "40", "hscale_skip", 10},
      {"hborder", "-4", "spinbutton_hborder", 0},
      {"hborder", "40", "spinbutton_hborder", 32},
      {"vborder", " 12px", "spinbutton_vborder", 12},
      {"sound_minfields", "0", "spinbutton_minfields", 1},
      {"sound_minfields", "80", "spinbutton_minfields", 50},
      {"sound_maxfields", "1", "spinbutton_maxfields", 2},
      {"sound_maxfields", "500", "spinbutton_maxfields", 99},
      {"lowpassfilter", "0", "spinbutton_filter", 1},
      {"lowpassfilter", "250", "spinbutton_filter", 100},
      {"jpegquality", "0", "spinbutton_jpegquality", 1},
      {"jpegquality", "-3", "spinbutton_jpegquality", 1},
      {"loglevel", "6", "optionmenu_level", 6},
      {"loglevel", "9", "optionmenu_level", -1},
      {"statusbar", "on", "checkbutton_statusbar", 1},
      {"debugsound", "on", "checkbutton_debugsound", 1},
      {"aviformat", "RGB", "optionmenu_aviformat", 0},
      {"aviformat", "mpeg", "optionmenu_aviformat", 1},
      {"aviframeskip", "0", "hscale_avi", 1},
      {"aviframeskip", "4", "hscale_avi", 4},
      {"z80", "off", "checkbutton_z80", 0},
      {"sound", "off", "checkbutton_sound", 0},
      {"psg", "off", "checkbutton_psg", 0},
      {"fm", "on", "checkbutton_fm", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    set(c.key, c.value);
    ui_gtk_opts_from_conf();
    // The widget's type picks the comparison: item index for a combo box, on or off for check and
    // radio buttons, and the numeric value for spin buttons and scales.
    GtkWidget *x = w(c.widget);
    if (GTK_IS_COMBO_BOX(x))
      EXPECT_EQ(item(c.widget), (int)c.shown);
    else if (GTK_IS_TOGGLE_BUTTON(x))
      EXPECT_EQ(active(c.widget), c.shown != 0);
    else
      EXPECT_EQ(number(c.widget), c.shown);
  }
  // An unknown region leaves the group as it was.
  set("region", "domestic");
  // Moves the group to domestic first, as the table left it on overseas. If the unknown name fell
  // back to overseas, the check below would notice.
  ui_gtk_opts_from_conf();
  set("region", "mars");
  ui_gtk_opts_from_conf();
  EXPECT_TRUE(active("radiobutton_domestic"));

  // Key names in GDK's own form; an unknown name shows nothing.
  set("key1_a", "a");
  set("key1_start", "Return");
  set("key2_down", "KP_5");
  set("key2_up", "no-such-key");
  ui_gtk_opts_from_conf();
  EXPECT_EQ(entry("entry_player1_a"), "a");
  EXPECT_EQ(entry("entry_player1_start"), "Return");
  EXPECT_EQ(entry("entry_player2_down"), "KP_5");
  EXPECT_EQ(entry("entry_player2_up"), "");
}

// Sends each value from the configuration to the widgets and back. What returns is the widget's
// own form: "DOMESTIC" becomes "domestic", "bob" becomes the item text "Bob", and vborder 40
// becomes 32. Log level 12 matches no item and comes back as the default 1. GDK key names are
// case-sensitive, so "return" is unknown and is stored as an empty string.
TEST_F(OptsTest, WidgetsAreWrittenBackAsShown) {
  struct {
    const char *key, *value, *stored;
  } cases[] = {
      {"region", "DOMESTIC", "domestic"},
      {"videostd", "Pal", "pal"},
      {"autodetect", "On", "on"},
      {"plotter", "CELL", "cell"},
      {"interlace", "bob", "Bob"},
      {"interlace", "sideways", "Weave-filter"},
      {"frameskip", "AUTO", "auto"},
      {"frameskip", "3", "3"},
      {"frameskip", "0", "1"},
      {"hborder", "-4", "0"},
      {"vborder", "40", "32"},
      {"sound", "off", "off"},
      {"sound_minfields", "-2", "1"},
      {"sound_maxfields", "120", "99"},
      {"lowpassfilter", "0", "1"},
      {"jpegquality", "0", "1"},
      {"loglevel", "4", "4"},
      {"loglevel", "12", "1"},
      {"loglevel", "-1", "1"},
      {"aviformat", "rgb", "rgb"},
      {"aviformat", "other", "jpeg"},
      {"aviframeskip", "11", "10"},
      {"statusbar", "ON", "on"},
      {"key1_start", "Return", "Return"},
      {"key1_c", "return", ""},
      {"key2_up", "no-such-key", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    set(c.key, c.value);
    ui_gtk_opts_from_conf();
    ui_gtk_opts_to_conf();
    EXPECT_EQ(conf(c.key), c.stored);
  }
  // Option menus that show no item store the key's default, never "-1".
  gtk_combo_box_set_active(GTK_COMBO_BOX(w("optionmenu_level")), -1);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w("optionmenu_interlace")), -1);
  gtk_combo_box_set_active(GTK_COMBO_BOX(w("optionmenu_aviformat")), -1);
  ui_gtk_opts_to_conf();
  EXPECT_EQ(conf("loglevel"), "1");
  // The default is stored in lower case, while the same choice read from a shown item gives
  // "Weave-filter", as in the table above.
  EXPECT_EQ(conf("interlace"), "weave-filter");
  EXPECT_EQ(conf("aviformat"), "jpeg");
}

// Builds a key press for the toplevel window, which must be realized because its GdkWindow is
// used. The caller owns the event and releases it with gdk_event_free.
GdkEvent *key_event(GtkWidget *window, guint keyval) {
  GdkEvent *e = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference on the window, so the event needs one of its own.
  e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  e->key.send_event = TRUE;
  e->key.time = GDK_CURRENT_TIME;
  e->key.keyval = keyval;
  GdkSeat *seat = gdk_display_get_default_seat(gdk_display_get_default());
  // GTK complains about key events that carry no device, so the seat's keyboard is attached.
  gdk_event_set_device(e, gdk_seat_get_keyboard(seat));
  GdkKeymapKey *keys = nullptr;
  gint n = 0;
  // Takes the first hardware key that yields keyval. If the keymap has none, the code keeps its
  // initial value and keys may still be null, which g_free accepts.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &n) &&
      n > 0)
    e->key.hardware_keycode = (guint16)keys[0].keycode;
  g_free(keys);
  return e;
}

TEST_F(OptsTest, KeyEntriesTakeEveryKeyTabAndReturnIncluded) {
  ui_gtk_options();
  gtktest_pump(100);
  ASSERT_TRUE(gtk_widget_get_visible(ui_win_opts));
  // Page 4 is Controls, counted from 0. It is brought to the front before its entry is given the
  // focus.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(w("notebook_main")), 4);
  GtkWidget *e = w("entry_player1_b");
  gtk_widget_grab_focus(e);
  gtktest_pump(50);
  // Key presses go to the window's focus widget, so without this the loop would test some other
  // widget.
  ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(ui_win_opts)), e);
  // Most of these keys normally do something else in a dialog: Tab moves the focus, Return and
  // KP_Enter activate, and Escape may close it. The loop therefore checks the focus and the
  // visibility as well as the name shown.
  struct {
    guint keyval;
    const char *name;
  } keys[] = {{GDK_KEY_Tab, "Tab"},       {GDK_KEY_Return, "Return"},
              {GDK_KEY_Escape, "Escape"}, {GDK_KEY_space, "space"},
              {GDK_KEY_F5, "F5"},         {GDK_KEY_KP_Enter, "KP_Enter"}};
  for (const auto &k : keys) {
    SCOPED_TRACE(k.name);
    GdkEvent *ev = key_event(ui_win_opts, k.keyval);
    // Hands the event straight to GTK without a trip through the X server, so the handlers have
    // run before the event is freed.
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    gtktest_pump(20);
    EXPECT_EQ(entry("entry_player1_b"), k.name);
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(ui_win_opts)), e);
    EXPECT_TRUE(gtk_widget_get_visible(ui_win_opts));
  }
  // A number typed into a spin button counts without leaving it.
  gtk_entry_set_text(GTK_ENTRY(w("spinbutton_filter")), "42");
  // What the entries show is what OK stores and applies.
  click("button_ok");
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_opts));
  // KP_Enter was the last key of the loop, and each key replaced the one before it.
  EXPECT_EQ(conf("key1_b"), "KP_Enter");
  EXPECT_EQ(ui_keytable[0][1], (uint32_t)GDK_KEY_KP_Enter);
  // A spin button's value does not follow its text until it is updated, so OK has to take in the
  // typed 42 first.
  EXPECT_EQ(conf("lowpassfilter"), "42");
}

TEST_F(OptsTest, OkWithoutChangesResizesAndRestartsNothing) {
  ui_gtk_options();
  oss_double.enabled = true;
  // 7 is only a marker that no picture height equals, so finding it unchanged after OK shows that
  // no resize took place.
  ui_fieldlines = 7;   // ui_gtk_sizechange would set it to the picture height
  click("button_ok");
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_opts));
  EXPECT_EQ(ui_fieldlines, 7u);
  EXPECT_EQ(oss_double.opens, 0);

  // A changed border re-sizes the display.
  ui_gtk_options();
  const unsigned int h = ui_hborder;
  // Picks a border that differs from the current one, 6 if it is 4 and otherwise 4, because an
  // equal value would count as no change.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_hborder")), h == 4 ? 6 : 4);
  click("button_ok");
  EXPECT_EQ(ui_fieldlines, ui_gtk_piclines());
  EXPECT_EQ(ui_hborder, h == 4 ? 6u : 4u);
  ASSERT_NE(ui_screen, nullptr);
  // With a border of 4 the width is 2 * 4 + 320 = 328, and 656 when ui_view is non-zero and
  // doubles it.
  EXPECT_EQ(ui_screen->w, (int)(2 * ui_hborder + 320) * (ui_view ? 2 : 1));
  EXPECT_EQ(oss_double.opens, 0);
}

TEST_F(OptsTest, OkAppliesLogLevelAndChangedSoundBoundsRestartTheSoundOnce) {
  ui_gtk_options();
  gtk_combo_box_set_active(GTK_COMBO_BOX(w("optionmenu_level")), 0);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_minfields")), 3);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_maxfields")), 12);
  oss_double.enabled = true;
  click("button_ok");
  EXPECT_EQ(kes_loglevel, 0);
  EXPECT_EQ(sound_minfields, 3);
  EXPECT_EQ(sound_maxfields, 12);
  // Both bounds changed, yet the device is opened once and not once per bound.
  EXPECT_EQ(oss_double.opens, 1);
  // The upper 16 bits of an OSS fragment request hold the number of fragments, here one for each
  // field of the maximum.
  EXPECT_EQ(oss_double.frag_request >> 16, 12);
  EXPECT_EQ(dlg_takemessages(), std::vector<std::string>{});

  // A minimum above the maximum is applied as the maximum: the restart
  // works, and so does a later start with the stored values.
  ui_gtk_options();
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_minfields")), 20);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_maxfields")), 8);
  click("button_ok");
  EXPECT_EQ(oss_double.opens, 2);
  EXPECT_EQ(sound_maxfields, 8);
  EXPECT_EQ(sound_minfields, 8);
  EXPECT_TRUE(sound_active);
  EXPECT_EQ(dlg_takemessages(), std::vector<std::string>{});
  ui_gtk_newoptions();   // as a start-up with this configuration does
  EXPECT_EQ(sound_minfields, 8);
  EXPECT_EQ(sound_reset(), 0);
}

TEST_F(OptsTest, BoundsTheDeviceRefusesAreUndone) {
  set("sound_minfields", "2");
  set("sound_maxfields", "4");
  oss_double.enabled = true;
  ui_gtk_newoptions();
  ASSERT_EQ(sound_minfields, 2);
  ASSERT_TRUE(sound_active);
  // The device now holds only four fragments: ten fields cannot be queued.
  oss_double.grant_fragstotal = 4;
  // Starting the sound above has already opened the device, so only the opens made from here on
  // are counted.
  const int opens = oss_double.opens;
  ui_gtk_options();
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_minfields")), 10);
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_maxfields")), 20);
  click("button_ok");
  // One open is for 10 to 20, which four fragments cannot hold, and one is for the return to 2 to
  // 4, which fits.
  EXPECT_EQ(oss_double.opens, opens + 2);
  EXPECT_EQ(sound_minfields, 2);
  EXPECT_EQ(sound_maxfields, 4);
  EXPECT_TRUE(sound_active);
  // The configuration list goes back as well, so a later OK does not try the refused bounds again.
  EXPECT_EQ(conf("sound_minfields"), "2");
  EXPECT_EQ(conf("sound_maxfields"), "4");
  std::vector<std::string> m = dlg_takemessages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_NE(m[0].find("10 to 20"), std::string::npos) << m[0];
}

TEST_F(OptsTest, SoundFailureEndsTheProgramOnlyWhenTheOldBoundsFailToo) {
  // The threadsafe style runs the test binary again for the child instead of going on in a bare
  // fork, which matters with GTK's threads and display connection. The statement runs in that
  // child only, so its settings do not reach later tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        oss_double.enabled = true;
        oss_double.open_errno = ENODEV;
        set("sound_minfields", "6");
        set("sound_maxfields", "14");
        ui_gtk_newoptions();
      },
      ::testing::ExitedWithCode(1), "sound failure");
}

TEST_F(OptsTest, SaveWritesTheFileAndAFailureKeepsTheDialog) {
  ui_gtk_options();
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_filter")), 37);
  click("button_save");
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_opts));
  EXPECT_EQ(sound_filter, 37);
  const std::string text = dlg_read(ui_confpath);
  // The newline in front ties the match to the start of a line, so a longer key with the same
  // ending cannot match.
  EXPECT_NE(text.find("\nlowpassfilter = 37\n"), std::string::npos);
  EXPECT_EQ(dlg_takemessages(), std::vector<std::string>{});

  dlg_tmpdir dir;
  char *saved = ui_confpath;
  std::string bad = dir.file("missing/dir/.kesrc");
  // ui_confpath now points into bad's own buffer. It is put back right after the click, before the
  // checks and well before bad goes out of scope.
  ui_confpath = bad.data();
  ui_gtk_options();
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(w("spinbutton_filter")), 64);
  click("button_save");
  ui_confpath = saved;
  EXPECT_EQ(dlg_takemessages(),
            std::vector<std::string>{"Failed to save configuration to '" + bad +
                                     "': " + strerror(ENOENT)});
  EXPECT_TRUE(gtk_widget_get_visible(ui_win_opts));
  EXPECT_EQ(sound_filter, 37);          // not applied
  EXPECT_EQ(conf("lowpassfilter"), "64");   // but in the configuration list
  // Cancel and the window manager only hide the dialog.
  click("button_cancel");
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_opts));
  EXPECT_EQ(sound_filter, 37);
  ui_gtk_options();
  gtktest_pump(50);
  // The close request is delivered from the main loop and only to a realized window, hence the
  // pumping before and after it.
  gtk_window_close(GTK_WINDOW(ui_win_opts));
  gtktest_pump(50);
  // GTK's default answer to a close request destroys the window, but the dialog is opened again
  // through the same pointer.
  ASSERT_TRUE(GTK_IS_WINDOW(ui_win_opts));
  EXPECT_FALSE(gtk_widget_get_visible(ui_win_opts));
  // The next OK applies what the failed Save left in the list.
  ui_gtk_applyoptions();
  EXPECT_EQ(sound_filter, 64);
}

TEST_F(OptsTest, RegionAndStandardPickedInTheDialogWinOverTheDetection) {
  // Each row gives the button that ends the dialog, the radio buttons clicked before it, and the
  // resulting vdp_pal and vdp_overseas. The two settings count separately: clicking PAL and then
  // NTSC gives vdp_pal 0 but leaves the detected vdp_overseas at 0.
  const struct {
    const char *button;
    std::vector<const char *> clicks;
    int pal, overseas;
  } cases[] = {
      // Unchanged, the dialog does not undo the cartridge's PAL, domestic.
      {"button_ok", {}, 1, 0},
      {"button_save", {}, 1, 0},
      // Chosen while the dialog is open, they are applied, even when the
      // choice ends where the dialog started.
      {"button_ok", {"radiobutton_pal", "radiobutton_ntsc"}, 0, 0},
      {"button_ok", {"radiobutton_ntsc"}, 0, 0},
      {"button_ok", {"radiobutton_domestic", "radiobutton_overseas"}, 1, 1},
      {"button_save",
       {"radiobutton_pal", "radiobutton_ntsc", "radiobutton_domestic", "radiobutton_overseas"},
       0, 1},
      // A pick lasts for its opening only.
      {"button_cancel", {"radiobutton_ntsc", "radiobutton_overseas"}, 1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.button) + " after " + std::to_string(c.clicks.size()));
    set("videostd", "ntsc");
    set("region", "overseas");
    // Marks both settings as picked so that ui_gtk_newoptions applies NTSC and overseas. Each row
    // then starts from the same state, whatever the row before it left behind.
    ui_gtk_pickhardware(1, 1);
    ui_gtk_newoptions();
    ASSERT_EQ(vdp_pal, 0);
    ASSERT_EQ(vdp_overseas, 1);
    vdp_pal = 1;   // as the cartridge detection sets them
    vdp_overseas = 0;
    ui_gtk_options();
    // NTSC is already active here, so the row that clicks only NTSC changes no button. It still
    // counts as a pick and overrides the detected PAL.
    ASSERT_TRUE(active("radiobutton_ntsc"));
    ASSERT_TRUE(active("radiobutton_overseas"));
    for (const char *b : c.clicks)
      click(b);
    click(c.button);
    // Opens the dialog again and accepts it untouched. The picks dropped by Cancel must not come
    // back, so the detected PAL and domestic stay.
    if (std::string(c.button) == "button_cancel") {
      ui_gtk_options();
      click("button_ok");
    }
    EXPECT_FALSE(gtk_widget_get_visible(ui_win_opts));
    EXPECT_EQ(vdp_pal, c.pal);
    EXPECT_EQ(vdp_overseas, c.overseas);
    EXPECT_EQ(dlg_takemessages(), std::vector<std::string>{});
  }
  // NTSC picked under a 240-line picture says why the picture stays PAL.
  const uint8_t reg1 = vdp_reg[1];
  // Bit 3 of this register selects the 240-line picture. The old value returns before the check,
  // so the mode does not carry over into later tests.
  vdp_reg[1] |= 8;
  vdp_pal = 1;
  ui_gtk_options();
  click("radiobutton_ntsc");
  click("button_ok");
  vdp_reg[1] = reg1;
  EXPECT_EQ(dlg_takemessages(),
            std::vector<std::string>{"An NTSC machine cannot show this cartridge's 240-line "
                                     "picture: the machine stays PAL until the cartridge leaves "
                                     "240-line mode."});
}

}  // namespace
