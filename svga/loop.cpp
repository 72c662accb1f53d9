// The console program's main loop: input, function keys, the video set-up
// following the cartridge, the frame decision and the figures of the
// information screen, then one field of the machine.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "cpu68k.h"
#include "event.h"
#include "kes.h"
#include "sound.h"
#include "svga.h"
#include "ui.h"
#include "vdp.h"

uint8_t ui_svga_drawfield = 0;
uint8_t ui_svga_framestep = 0;
uint8_t ui_svga_info = 1;
int ui_svga_redraw = 0;
int ui_svga_lastwide = -1;
uint8_t ui_svga_fpsring[64];
int ui_svga_fpsindex = 0;
uint8_t ui_svga_skipped = 0;
unsigned ui_svga_autoskipped = 0;
unsigned ui_svga_evencount = 0;
long ui_svga_fieldlimit = 0;

namespace {

// The timing values last handed to vdp_setupvideo. The -1 equals neither the register bit (0 or 8)
// nor the machine flag (0 or 1), so the first check sees a change.
int lastv30 = -1;
int lastpal = -1;
int lastgeometry = -1;   // geometry() at the last redraw
long fields_run = 0;

// Besides the width, what decides where and how the picture lies on a page:
// the 240-line bit, double interlace and the picture lines. A change moves
// the picture, so both pages are drawn afresh.
int geometry(void)
{
  // The three parts occupy separate bits, so no change in one can cancel another. With 240 lines,
  // the bit set and no double interlace the result is 0xF008; with 224 lines and neither bit it is
  // 0xE000.
  return (vdp_reg[1] & 8) | (((vdp_reg[12] >> 1) & 3) == 3 ? 2 : 0) |
         (vdp_vislines << 8);
}

void twodigits(int value, int x, int y)
{
  // Keeps the last two digits of a value that is not negative: 7 gives "07" and 123 gives "23".
  char t[3] = {(char)('0' + (value % 100) / 10), (char)('0' + value % 10), 0};
  ui_svga_drawtext(t, x, y);
}

// Restarts the sound at a new field length only when the samples per field no longer fit the rate.
// At a sound_speed of 44100 that is 735 samples at 60 fields and 882 at 50.
void follow_rate(void)
{
  if (vdp_framerate > 0 && sound_sampsperfield != sound_speed / vdp_framerate)
    sound_newrate();
}

} // namespace

void ui_svga_checkvideo(void)
{
  const int v30 = vdp_reg[1] & 8;
  const int pal = vdp_pal ? 1 : 0;
  if (v30 == lastv30 && pal == lastpal)
    return;
  // The last values stay untouched here, so the mismatch is seen again at the next field.
  if (v30 && !pal)
    return;   // no 240-line picture on an NTSC machine: the timing stays
  vdp_setupvideo();
  lastv30 = v30;
  lastpal = pal;
  follow_rate();
}

int ui_svga_togglepal(void)
{
  if (vdp_pal && (vdp_reg[1] & 8)) {
    std::fprintf(stderr, "An NTSC machine cannot show this cartridge's 240-line picture: the "
                         "machine stays PAL.\n");
    return 0;
  }
  vdp_pal ^= 1;
  vdp_setupvideo();
  // Recorded here so that ui_svga_checkvideo, called later in the same pass, does not set the
  // video up twice.
  lastv30 = vdp_reg[1] & 8;
  lastpal = vdp_pal;
  follow_rate();
  return 1;
}

void ui_svga_newframe(void)
{
  time_t now = std::time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);

  if (ui_svga_fpsindex >= vdp_framerate)
    ui_svga_fpsindex = 0;

  ui_svga_drawfield = (uint8_t)event_drawfield(ui_svga_drawfield, ui_svga_framestep,
                                               &ui_svga_autoskipped, &ui_svga_evencount);
  // Leaving before the redraw count is touched makes that count one of drawn fields, so a skipped
  // field cannot use up a page's redraw.
  if (!ui_svga_drawfield) {
    ui_svga_fpsring[ui_svga_fpsindex++] = 0;
    ui_svga_skipped++;
    return;
  }

  const int wide = vdp_reg[12] & 1;
  const int geom = geometry();
  if (wide != ui_svga_lastwide || geom != lastgeometry)
    ui_svga_redraw = 2;
  // Counts from 2 because there are two pages and each drawn field clears only the hidden one,
  // along with the frame kept for it.
  if (ui_svga_redraw) {
    ui_svga_redraw--;
    ui_svga_lastwide = wide;
    lastgeometry = geom;
    uint16_t *old = ui_svga_frames[ui_svga_slotof(1 - ui_svga_shownpage())];
    std::fill(old, old + UI_SVGA_FRAMEW * UI_SVGA_FRAMEH, (uint16_t)0);
    ui_svga_clearpage();
    ui_svga_drawinfo();
  }

  int fps = 0;
  // Summed before this field is stored: the slot about to be overwritten still holds the oldest
  // field.
  for (int i = 0; i < vdp_framerate && i < 64; i++)
    fps += ui_svga_fpsring[i];
  ui_svga_fpsring[ui_svga_fpsindex++] = 1;

  if (ui_svga_info) {
    if (ui_svga_fullscreen) {
      twodigits(fps, 0, 470);
    } else {
      twodigits(fps, 156, 420);
      twodigits(ui_svga_skipped + 1, 156, 430);
      ui_svga_skipped = 0;
    }
    twodigits(lt.tm_hour, 610, 470);
    twodigits(lt.tm_min, 628, 470);
  }
}

int ui_svga_pass(void)
{
  if (ui_svga_poll() || kes_quit)
    return 0;
  const unsigned r = ui_svga_requests;
  if (r & (1u << 1))
    ui_svga_license();
  if (r & (1u << 2))
    ui_svga_dostatemenu();
  if (r & (1u << 4))
    ui_svga_doimagemenu();
  if (r & (1u << 5))
    ui_svga_info ^= 1;
  if (r & (1u << 6))
    ui_svga_togglepal();
  if (r & (1u << 7))
    vdp_overseas ^= 1;
  if (r & (1u << 8))
    ui_svga_plotter ^= 1;
  if (r & (1u << 9))
    ui_svga_vsyncon ^= 1;
  if (r & (1u << 10))
    ui_svga_fullscreen ^= 1;
  if (r & (1u << 12))
    ui_svga_doresetmenu();
  // Bits 5 to 10 are the switches above that need no menu; the menus ask for their own redraw in
  // close_menu.
  if (r & 0x7E0u)
    ui_svga_redraw = 2;
  // Cleared after the menus have run, so a request bit set during a menu is dropped with the
  // handled ones.
  ui_svga_requests = 0;
  ui_svga_checkvideo();
  ui_svga_newframe();
  event_doframe();
  fields_run++;
  if (ui_svga_fieldlimit > 0 && fields_run >= ui_svga_fieldlimit)
    return 0;
  return 1;
}

int ui_loop(void)
{
  int status = 0;
  if (ui_svga_startplay(&status))
    return status;
  const char *limit = std::getenv("KES_SVGA_FIELDS");
  // Text that is not a number reads as 0, which, like a negative value, means no limit.
  if (limit && *limit)
    ui_svga_fieldlimit = std::strtol(limit, nullptr, 10);
  fields_run = 0;
  while (ui_svga_pass()) {
  }
  return 0;
}

void ui_musiclog(uint8_t *, unsigned int)
{
}
