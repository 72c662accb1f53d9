// Applying the configuration: every key that has an effect is read from the
// store and written into the core's settings and the front end's state.
#include <cstdio>
#include <cstring>

#include "cpuz80.h"
#include "gtkui.h"
#include "kes.h"
#include "log.h"
#include "sound.h"
#include "vdp.h"

namespace {

// Region and video standard as last applied (-1 before the first time):
// they are written into the core only when their configured values change,
// so that the cartridge detection's choice survives other settings.
int ui_applied_overseas = -1;
int ui_applied_pal = -1;

unsigned int ui_border(const char *key)
{
  const unsigned long n = (unsigned long)gtkopts_number(key);
  return n > 32 ? 32 : (unsigned int)n;
}

} // namespace

void ui_gtk_newoptions(void)
{
  const int old_view = ui_view;
  const unsigned int old_hborder = ui_hborder, old_vborder = ui_vborder;
  const uint8_t old_statusbar = ui_statusbar;
  const int old_minfields = sound_minfields, old_maxfields = sound_maxfields;

  ui_view = gtkopts_number("view") == 200 ? 1 : 0;
  const int overseas = gtkopts_is("region", "overseas") ? 1 : 0;
  if (overseas != ui_applied_overseas) {
    vdp_overseas = (uint8_t)overseas;
    ui_applied_overseas = overseas;
  }
  const int pal = gtkopts_is("videostd", "pal") ? 1 : 0;
  if (pal != ui_applied_pal) {
    // The frame decision sets NTSC up only once the picture has 28 rows.
    if (!pal && vdp_pal && (vdp_reg[1] & 8))
      ui_gtk_msgbox("An NTSC machine cannot show this cartridge's 240-line picture: the "
                    "machine stays PAL until the cartridge leaves 240-line mode.");
    vdp_pal = (uint8_t)pal;
    ui_applied_pal = pal;
  }
  kes_autodetect = gtkopts_on("autodetect");
  ui_cellplotter = gtkopts_is("plotter", "cell") ? 1 : 0;
  ui_interlace = gtkopts_is("interlace", "weave")          ? 1
                 : gtkopts_is("interlace", "weave-filter") ? 2
                                                           : 0;
  ui_frameskip = gtkopts_is("frameskip", "auto") ? 0 : (uint8_t)gtkopts_number("frameskip");
  if (ui_avi)
    ui_frameskip = ui_avi_skip;   // a recording keeps its forced skip until it stops
  ui_hborder = ui_border("hborder");
  ui_vborder = ui_border("vborder");
  cpuz80_on = gtkopts_on("z80");
  sound_on = gtkopts_on("sound");
  sound_fm = gtkopts_on("fm");
  sound_psg = gtkopts_on("psg");
  sound_minfields = (int)gtkopts_number("sound_minfields");
  sound_maxfields = (int)gtkopts_number("sound_maxfields");
  sound_filter = (int)gtkopts_number("lowpassfilter");
  kes_loglevel = (int)gtkopts_number("loglevel");
  ui_statusbar = gtkopts_on("statusbar") ? 1 : 0;
  static const char *const order[8] = {"a", "b", "c", "up", "down", "left", "right", "start"};
  for (int player = 0; player < 2; player++) {
    for (int b = 0; b < 8; b++) {
      char key[32];
      std::snprintf(key, sizeof(key), "key%d_%s", player + 1, order[b]);
      guint k = gdk_keyval_from_name(gtkopts_text(key));
      ui_keytable[player][b] = k == GDK_KEY_VoidSymbol ? 0 : k;
    }
  }

  if (ui_view != old_view || ui_hborder != old_hborder || ui_vborder != old_vborder ||
      ui_statusbar != old_statusbar)
    ui_gtk_sizechange();
  ui_gtk_soundbounds(old_minfields, old_maxfields);
}

void ui_gtk_pickhardware(int region, int videostd)
{
  if (region)
    ui_applied_overseas = -1;
  if (videostd)
    ui_applied_pal = -1;
}

void ui_gtk_viewsync(void)
{
  const char *view = gtkopts_text("view");
  const bool v100 = std::strcmp(view, "100") == 0;
  const bool v200 = std::strcmp(view, "200") == 0;
  GtkWidget *i100 = ui_gtk_lookup(ui_win_main, "_100");
  GtkWidget *i200 = ui_gtk_lookup(ui_win_main, "_200");
  if (i100)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(i100), v100);
  if (i200)
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(i200), v200);
}
