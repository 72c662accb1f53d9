// The console program's menus (about screen, resets, state slots,
// screenshots), drawn on the page being shown while the machine stands
// still, and the raw 24-bit screenshot files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "file.h"
#include "kes.h"
#include "log.h"
#include "sound.h"
#include "state.h"
#include "svga.h"
#include "vdp.h"

namespace {

// The menus' key; end of input (a closed window, the quit flag) reads as 255.
constexpr int END = 255;

// Prepares the shown page for a menu. Drawing is switched to that page before it is cleared,
// because no field runs during a menu and so nothing would bring a hidden page into view. Each
// call must be paired with close_menu, which restarts the sound.
void open_menu(void)
{
  sound_stop();
  ui_svga_drawshown();
  ui_svga_clearpage();
  ui_svga_drawmenuframe();
}

void close_menu(void)
{
  ui_svga_drawhidden();
  // The menu has overwritten the shown page, so both pages are drawn afresh over the next two
  // drawn fields.
  ui_svga_redraw = 2;
  sound_start();
}

void lines(const char *const *text, const int *rows, int n)
{
  for (int i = 0; i < n; i++)
    ui_svga_drawtext(text[i], 160, rows[i]);
}

void wait_any_key(void)
{
  ui_svga_getkey();
}

// Widens each 5-bit colour to a byte by shifting, so the low three bits stay 0: 31 becomes 248,
// not 255. The shifts come from the screen record because the colour positions depend on the video
// mode.
inline void rgb(uint16_t p, uint8_t *out)
{
  out[0] = (uint8_t)(((p >> ui_svga_screen.red) & 31) << 3);
  out[1] = (uint8_t)(((p >> ui_svga_screen.green) & 31) << 3);
  out[2] = (uint8_t)(((p >> ui_svga_screen.blue) & 31) << 3);
}

} // namespace

void ui_svga_license(void)
{
  open_menu();
  static const char *const text[] = {
      "Kestrovia console edition version " UI_SVGA_VERSION,
      "A 16-bit cartridge console emulator",
      "68000 emulation: Kestrovia's own pre-decoding core",
      "Z80 emulation: the z80ex library",
      "FM and tone chips: Kestrovia's own sound emulation",
      "This program is free software; you can",
      "redistribute it and/or modify it under the",
      "terms of the licence that comes with its",
      "source. It comes with NO WARRANTY.",
      "See the project's source repository",
      "[0] Return to game",
  };
  static const int rows[] = {120, 130, 150, 160, 170, 200, 210, 220, 230, 250, 290};
  lines(text, rows, 11);
  // Other keys are ignored. END has to leave as well, or a closed input would keep this loop going
  // for good.
  for (;;) {
    int k = ui_svga_getkey();
    if (k == '0' || k == END)
      break;
  }
  close_menu();
}

// Expects open_menu to have been called. Either reset returns straight to the game; an unknown key
// draws the menu again.
void ui_svga_resetmenu(void)
{
  static const char *const text[] = {"Reset menu", "----------", "[1] Soft reset",
                                     "[2] Hard reset", "[0] Return to game"};
  static const int rows[] = {120, 130, 140, 150, 170};
  for (;;) {
    ui_svga_cleargame();
    lines(text, rows, 5);
    int k = ui_svga_getkey();
    if (k == '1') {
      kes_softreset();
      return;
    }
    if (k == '2') {
      kes_reset();
      return;
    }
    if (k == '0' || k == END)
      return;
  }
}

void ui_svga_statemenu(void)
{
  static const char *const text[] = {"Load / Save state menu", "----------------------",
                                     "[1] Load state", "[2] Save state", "[0] Return to game"};
  static const int rows[] = {120, 130, 140, 150, 170};
  for (;;) {
    ui_svga_cleargame();
    lines(text, rows, 5);
    int k = ui_svga_getkey();
    if (k == '1' || k == '2') {
      // A nonzero result means a state was loaded or saved, and the game goes on. On 0 the user
      // backed out, so this menu is shown again.
      if (ui_svga_slotmenu(k == '2'))
        return;
    } else if (k == '0' || k == END) {
      return;
    }
  }
}

// Returns 1 once a state was saved or loaded, 0 when the user goes back. After a failure it shows
// a message and then lists the slots again, so another one can be tried. The dates are read anew
// on each turn.
int ui_svga_slotmenu(int save)
{
  for (;;) {
    ui_svga_cleargame();
    ui_svga_drawtext(save ? "Save state" : "Load state", 160, 120);
    ui_svga_drawtext("----------", 160, 130);
    for (int n = 1; n <= 9; n++) {
      char label[16], date[64];
      std::snprintf(label, sizeof(label), "[%d]", n);
      // Slot 1 lands on row 150 and slot 9 on row 230, which leaves row 250 free for the way back.
      ui_svga_drawtext(label, 160, 140 + 10 * n);
      time_t t = state_date(n);
      struct tm lt;
      // A date of 0 marks an empty slot. A time that cannot be converted or formatted is shown the
      // same way, so date is never drawn unfilled.
      if (t && localtime_r(&t, &lt) && std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &lt))
        ui_svga_drawtext(date, 184, 140 + 10 * n);
      else
        ui_svga_drawtext("empty slot", 184, 140 + 10 * n);
    }
    ui_svga_drawtext("[0] ...back", 160, 250);
    int k = ui_svga_getkey();
    if (k == '0' || k == END)
      return 0;
    // Refused before the subtraction below, so n stays within 1 to 9.
    if (k < '1' || k > '9')
      continue;
    int n = k - '0';
    if ((save ? state_save(n) : state_load(n)) == 0)
      return 1;
    ui_svga_cleargame();
    ui_svga_drawtext(save ? "Failed to save file." : "Failed to load file.", 160, 120);
    ui_svga_drawtext("Press any key to continue", 160, 140);
    wait_any_key();
  }
}

// Unlike the reset and state menus, this one comes back after a picture was saved, so several can
// be taken in one visit; only 0 or END leaves it.
void ui_svga_imagemenu(void)
{
  static const char *const text[] = {"Save screen shot menu", "---------------------",
                                     "[1] Save svga screen (640x480)", "[2] Save game screen",
                                     "[0] Return to game"};
  static const int rows[] = {120, 130, 140, 150, 170};
  for (;;) {
    ui_svga_cleargame();
    lines(text, rows, 5);
    int k = ui_svga_getkey();
    if (k == '0' || k == END)
      return;
    if (k != '1' && k != '2')
      continue;
    char name[256];
    int w = 0, h = 0;
    int r = ui_svga_saveimage(k == '1' ? "svga" : "game", name, sizeof(name), &w, &h);
    ui_svga_cleargame();
    if (r != 0) {
      ui_svga_drawtext("Failed to save image.", 160, 120);
      ui_svga_drawtext("Press any key to continue", 160, 140);
    } else {
      char line[300];
      // The line has room for the longest name: 19 characters of text, up to 255 of name and the
      // end byte make 275 of 300.
      std::snprintf(line, sizeof(line), "Successfully saved %s", name);
      ui_svga_drawtext(line, 160, 120);
      std::snprintf(line, sizeof(line), "(%d x %d 24 bit raw image)", w, h);
      ui_svga_drawtext(line, 160, 130);
      ui_svga_drawtext("Press any key to continue", 160, 150);
    }
    if (ui_svga_getkey() == END)
      return;
  }
}

void ui_svga_dostatemenu(void)
{
  open_menu();
  ui_svga_statemenu();
  close_menu();
}

void ui_svga_doimagemenu(void)
{
  open_menu();
  ui_svga_imagemenu();
  close_menu();
}

void ui_svga_doresetmenu(void)
{
  open_menu();
  ui_svga_resetmenu();
  close_menu();
}

// Writes a picture as bare red, green and blue bytes, without a header, under the first free name
// from .ss1 to .ss9 in the current directory. Returns 0 with name, width and height filled in, or
// -1 with the reason logged; width and height are then left unset.
int ui_svga_saveimage(const char *kind, char *name, unsigned size, int *width, int *height)
{
  const bool svga = strcasecmp(kind, "svga") == 0;
  const bool game = strcasecmp(kind, "game") == 0;
  int fd = -1;
  for (int n = 1; n <= 9; n++) {
    std::snprintf(name, size, "%s.ss%d", kes_leafname, n);
    // O_EXCL makes creation fail on an existing file, so an earlier picture is not overwritten and
    // no separate test for existence is needed.
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd != -1)
      break;
    // Only a name already in use is a reason to try the next number. Another error, such as a
    // directory without write permission, would most likely repeat for all nine.
    if (errno != EEXIST) {
      ui_log_critical("Failed to create '%s': %s", name, std::strerror(errno));
      name[0] = '\0';
      return -1;
    }
  }
  if (fd == -1) {
    name[0] = '\0';
    ui_log_critical("Error - there are already 9 saved images");
    return -1;
  }
  // The file already exists at this point, so a wrong kind has to remove it again or it would use
  // up one of the nine names.
  if (!svga && !game) {
    ui_log_critical("Invalid image type '%s' passed to image save routine", kind);
    close(fd);
    unlink(name);
    return -1;
  }

  int w, h;
  if (svga) {
    w = 640;
    h = 480;
  } else {
    w = (vdp_reg[12] & 1) ? 320 : 256;
    // Limited to the rows a kept frame has, since the loop below would otherwise read past its
    // end.
    h = vdp_vislines > UI_SVGA_FRAMEH ? UI_SVGA_FRAMEH : vdp_vislines;
  }
  // The whole screen from the page not drawn on; the game picture from the
  // frame last copied to the page shown.
  const uint8_t *page =
      ui_svga_screen.draw == ui_svga_screen.page0 ? ui_svga_screen.page1 : ui_svga_screen.page0;
  // The slot is looked up through the shown page, as the hidden page has a different frame.
  const uint16_t *frame = ui_svga_frames[ui_svga_slotof(ui_svga_shownpage())];
  uint8_t line[640 * 3];
  for (int y = 0; y < h; y++) {
    // The page is addressed in bytes, so its rows are linewidth bytes apart; the frame is
    // addressed in 16-bit pixels, so its rows are UI_SVGA_FRAMEW pixels apart, even when only 256
    // of them are used.
    const uint16_t *src = svga ? (const uint16_t *)(page + y * ui_svga_screen.linewidth)
                               : frame + y * UI_SVGA_FRAMEW;
    for (int x = 0; x < w; x++)
      rgb(src[x], line + 3 * x);
    if (!file_writeall(fd, line, (size_t)w * 3)) {
      // The error text is taken before close and unlink, which may change errno.
      ui_log_critical("Error whilst writing to output image file: %s", std::strerror(errno));
      close(fd);
      unlink(name);
      return -1;
    }
  }
  // Some file systems report a failed write only on close, so the picture counts as saved only
  // after this succeeds.
  if (close(fd) != 0) {
    ui_log_critical("Close returned error whilst writing image");
    unlink(name);
    return -1;
  }
  *width = w;
  *height = h;
  return 0;
}
