// The console program's display: the 640 x 480 mode with two pages, the
// line and cell plotters filling the frame being built, and the copy of each
// drawn frame onto the hidden page, 1:1 inside the information screen or
// doubled to fill the screen.
#include <cstring>

#include "log.h"
#include "svga.h"
#include "uiplot.h"
#include "vdp.h"
#include "vga.h"

// Sets a 640 x 480 mode, splits its memory into two pages, and turns each emulated field into a
// picture on the hidden page before flipping to it. ui_line fills the frame being built, either
// line by line or as a whole frame at mid-screen, and ui_endfield passes it on to
// ui_svga_showfield. Three frame buffers rotate by pointer: the last entry is the one being built,
// the other two hold what was last drawn on each page. ui_svga_setmode must succeed before
// anything is drawn, because it sets the page pointers and line width.
ui_svga_screenrec ui_svga_screen;
int ui_svga_shown = 0;
int ui_svga_graphics = 0;
uint16_t ui_svga_framebuf[3][UI_SVGA_FRAMEH * UI_SVGA_FRAMEW];
uint16_t *ui_svga_frames[3] = {ui_svga_framebuf[0], ui_svga_framebuf[1], ui_svga_framebuf[2]};
vdp_pixel ui_svga_linebuf[320];
uint8_t ui_svga_fullscreen = 0;
// Used for full-screen interlaced pictures: 0 doubles the current field alone, 1 alternates rows
// of both fields, 2 blends neighbouring rows with the weave filter.
int ui_svga_interlace = 2;
uint8_t ui_svga_vsyncon = 0;
uint8_t ui_svga_plotter = 0;

namespace {

constexpr int CELL_MARGIN = 8;
// 320 pixels plus a margin of 8 on each side. Rendering starts past the margin, so cells reaching
// up to 8 pixels left of or above the picture still land inside cellbuf.
constexpr int CELL_PITCH = 336;
vdp_pixel cellbuf[256][CELL_PITCH];

// Leaves graphics mode before logging, and returns 1 so that ui_svga_setmode can return its result
// directly.
int fail(const char *a, const char *b = nullptr)
{
  ui_svga_textmode();
  ui_log_critical("%s", a);
  if (b)
    ui_log_critical("%s", b);
  return 1;
}

inline unsigned picwidth(void) { return (vdp_reg[12] & 1) ? 320 : 256; }

} // namespace

// The line width is in bytes but x is in pixels: with 1280 bytes per row, x 10 and y 2 lie 2580
// bytes into the page.
uint16_t *ui_svga_pixel(int page, int x, int y)
{
  uint8_t *base = page ? ui_svga_screen.page1 : ui_svga_screen.page0;
  return (uint16_t *)(base + y * ui_svga_screen.linewidth) + x;
}

int ui_svga_setmode(void)
{
  // Set before the mode is tried, because ui_svga_textmode does nothing while it is 0 and fail
  // relies on that call.
  ui_svga_graphics = 1;
  if (vga_setmode(G640x480x32K) != 0) {
    ui_log_critical("640x480 @ 32K colours not supported by hardware");
    ui_log_critical("Trying 640x480 @ 64K colours...");
    if (vga_setmode(G640x480x64K) != 0) {
      ui_log_critical("640x480 @ 64K colours not supported by hardware");
      return fail("Unable to change SVGA mode, mode not supported by hardware?",
                  "Check /etc/vga/libvga.config to ensure your card is not commented out");
    }
  }
  if (vga_claimvideomemory(2 * UI_SVGA_PAGEBYTES) != 0)
    return fail("Unable to allocated video memory - 2MB video card required.");
  const vga_modeinfo *mi = vga_getmodeinfo(vga_getcurrentmode());
  if (!mi)
    return fail("Unable to get current mode information");
  ui_log_verbose("Resolution %dx%d bytesperpixel %d linewidth %d", mi->width, mi->height,
                 mi->bytesperpixel, mi->linewidth);
  // A page must hold 480 rows, and the start address mask must contain the bit for page 1, or the
  // second page could not be shown.
  if (mi->width != 640 || mi->height != 480 || mi->bytesperpixel != 2 ||
      480 * mi->linewidth > UI_SVGA_PAGEBYTES ||
      (mi->startaddressrange & UI_SVGA_PAGEBYTES) != UI_SVGA_PAGEBYTES)
    return fail("Unexpected mode settings");
  ui_svga_screen.linewidth = mi->linewidth;
  if (vga_setlinearaddressing() == -1)
    return fail("Linear addressing mode not supported by hardware");
  ui_svga_screen.page0 = vga_getgraphmem();
  if (!ui_svga_screen.page0)
    return fail("Failed to find start of screen memory");
  ui_svga_screen.page1 = ui_svga_screen.page0 + UI_SVGA_PAGEBYTES;

  // Given bit positions are used only when all three are present; otherwise the colour count
  // decides.
  if (ui_svga_colours[0] != -1 && ui_svga_colours[1] != -1 && ui_svga_colours[2] != -1) {
    ui_svga_screen.red = (uint8_t)ui_svga_colours[0];
    ui_svga_screen.green = (uint8_t)ui_svga_colours[1];
    ui_svga_screen.blue = (uint8_t)ui_svga_colours[2];
  } else if (mi->colors == 32768) {
    ui_log_verbose("Assuming colour bit positions 10,5,0 for 32k colour mode");
    ui_svga_screen.red = 10;
    ui_svga_screen.green = 5;
    ui_svga_screen.blue = 0;
  } else if (mi->colors == 65536) {
    ui_log_verbose("Assuming colour bit positions 11,6,0 for 64k colour mode");
    // RGB565 has six green bits, 5 to 10; a five-bit value placed at bit 6 fills the upper five.
    ui_svga_screen.red = 11;
    ui_svga_screen.green = 6;
    ui_svga_screen.blue = 0;
  } else {
    ui_svga_textmode();
    ui_log_critical("Unknown mode - %d colours?? use -c", mi->colors);
    return 1;
  }

  // Clears and decorates both pages in turn: showing page 0 makes page 1 the drawing page, and the
  // second flip swaps them. It ends with page 1 shown and page 0 hidden.
  ui_svga_flip(0);
  ui_svga_clearpage();
  ui_svga_drawinfo();
  ui_svga_flip(-1);
  ui_svga_clearpage();
  ui_svga_drawinfo();

  // Has to follow the mode change, since keyboard_init refuses in text mode. Key states are
  // cleared before the handler goes in, so no key starts out held.
  if (keyboard_init() != 0)
    return fail("Unable to initialise keyboard");
  std::memset(ui_svga_keystate, 0, sizeof(ui_svga_keystate));
  keyboard_seteventhandler(ui_svga_keyhandler);
  return 0;
}

// Frees video memory through vga_setmode, so the page pointers must not be used until
// ui_svga_setmode has run again.
void ui_svga_textmode(void)
{
  if (!ui_svga_graphics)
    return;
  keyboard_setdefaulteventhandler();
  vga_setmode(TEXT);
  ui_svga_graphics = 0;
}

// Shows page n, or the hidden page for -1, and points drawing at the other one.
void ui_svga_flip(int n)
{
  if (n == -1)
    n = 1 - ui_svga_shown;
  vga_setdisplaystart(n ? UI_SVGA_PAGEBYTES : 0);
  ui_svga_screen.draw = n ? ui_svga_screen.page0 : ui_svga_screen.page1;
  ui_svga_shown = n;
}

int ui_svga_shownpage(void)
{
  return ui_svga_shown;
}

// Moves drawing only, not the display. ui_svga_showfield writes to the same pointer, so call
// ui_svga_drawhidden before the next field is shown.
void ui_svga_drawshown(void)
{
  ui_svga_screen.draw = ui_svga_shown ? ui_svga_screen.page1 : ui_svga_screen.page0;
}

void ui_svga_drawhidden(void)
{
  ui_svga_screen.draw = ui_svga_shown ? ui_svga_screen.page0 : ui_svga_screen.page1;
}

void ui_svga_clearpage(void)
{
  std::memset(ui_svga_screen.draw, 0, UI_SVGA_PAGEBYTES);
}

void ui_svga_cleargame(void)
{
  // Blacks out the central 320 x 240 area, columns 160 to 479, and leaves the information around
  // it alone.
  for (int y = 120; y < 360; y++)
    std::memset(ui_svga_screen.draw + y * ui_svga_screen.linewidth + 160 * 2, 0, 320 * 2);
}

void ui_svga_vsync(void)
{
  vga_waitretrace();
}

void ui_line(int line)
{
  if (!ui_svga_drawfield || line < 0 || line >= vdp_vislines)
    return;
  if (ui_svga_plotter) {
    if (line == vdp_vislines / 2)
      ui_svga_plotframe();
    return;
  }
  // The field matters only when both interlace bits of register 12 are set; otherwise 0 is passed.
  unsigned field = ((vdp_reg[12] >> 1) & 3) == 3 ? vdp_oddframe : 0;
  vdp_renderline((unsigned)line, ui_svga_linebuf, field);
  uiplot_checkpalcache(0);
  uiplot_convertdata16(ui_svga_linebuf, ui_svga_frames[2] + line * UI_SVGA_FRAMEW, picwidth());
}

void ui_svga_plotframe(void)
{
  uiplot_checkpalcache(0);
  vdp_renderframe(&cellbuf[CELL_MARGIN][CELL_MARGIN], CELL_PITCH);
  const unsigned w = picwidth();
  int lines = vdp_vislines > UI_SVGA_FRAMEH ? UI_SVGA_FRAMEH : vdp_vislines;
  for (int y = 0; y < lines; y++)
    uiplot_convertdata16(&cellbuf[CELL_MARGIN + y][CELL_MARGIN],
                         ui_svga_frames[2] + y * UI_SVGA_FRAMEW, w);
}

// Tests the same flag as ui_line, so a skipped field is neither drawn nor flipped.
void ui_endfield(void)
{
  if (ui_svga_drawfield)
    ui_svga_showfield();
}

void ui_svga_showfield(void)
{
  // Worked out before the flip below changes ui_svga_shown; the swap at the end needs this page's
  // slot.
  const int slot = ui_svga_slotof(1 - ui_svga_shown);   // the hidden page's
  uint16_t *const N = ui_svga_frames[2];
  uint16_t *const O = ui_svga_frames[slot];
  uint16_t *const P = ui_svga_frames[ui_svga_slotof(ui_svga_shown)];
  const unsigned w = picwidth();
  // Centres the picture: (320 - 256) / 2 = 32 columns, and 8 lines above and below 224 lines in
  // 240.
  const int h = w == 320 ? 0 : 32;
  const int v = (vdp_reg[1] & 8) ? 0 : 8;
  const int lw = ui_svga_screen.linewidth;
  const bool dbl = ((vdp_reg[12] >> 1) & 3) == 3;
  int lines = vdp_vislines > UI_SVGA_FRAMEH ? UI_SVGA_FRAMEH : vdp_vislines;
  uint8_t *const page = ui_svga_screen.draw;

  if (!ui_svga_fullscreen) {
    for (int y = 0; y < lines; y++) {
      uint16_t *dst = (uint16_t *)(page + (120 + v + y) * lw) + 160 + h;
      uiplot_render16_x1(N + y * UI_SVGA_FRAMEW, O + y * UI_SVGA_FRAMEW, dst, w);
    }
  } else if (!dbl) {
    for (int y = 0; y < lines; y++) {
      // Only even screen rows are addressed here; the same 256 x 224 picture starts at row 16,
      // column 64.
      uint16_t *dst = (uint16_t *)(page + 2 * (y + v) * lw) + 2 * h;
      uiplot_render16_x2h(N + y * UI_SVGA_FRAMEW, O + y * UI_SVGA_FRAMEW, dst, w);
    }
  } else {
    // E is the even field and F the odd one. The field not just built comes from the shown page's
    // frame, which is the one drawn before it.
    uint16_t *const E = vdp_oddframe ? P : N;
    uint16_t *const F = vdp_oddframe ? N : P;
    for (int y = 0; y < lines; y++) {
      uint16_t *dst = (uint16_t *)(page + 2 * (y + v) * lw) + 2 * h;
      uint16_t *dst2 = (uint16_t *)((uint8_t *)dst + lw);
      const uint16_t *ey = E + y * UI_SVGA_FRAMEW;
      const uint16_t *fy = F + y * UI_SVGA_FRAMEW;
      switch (ui_svga_interlace) {
      case 0:
        uiplot_render16_x2(N + y * UI_SVGA_FRAMEW, O + y * UI_SVGA_FRAMEW, dst, (unsigned)lw, w);
        break;
      case 1:
        // No old frame is passed, because these rows mix two fields while O holds just one.
        uiplot_render16_x2h(ey, nullptr, dst, w);
        uiplot_render16_x2h(fy, nullptr, dst2, w);
        break;
      case 2:
        // The upper row blends even line y with odd line y, the lower row odd line y with even
        // line y + 1.
        uiplot_irender16_weavefilter(ey, fy, dst, w);
        // The last line has no even line below it: its lower row is the
        // odd field's line alone.
        if (y + 1 < lines)
          uiplot_irender16_weavefilter(fy, ey + UI_SVGA_FRAMEW, dst2, w);
        else
          uiplot_render16_x2h(fy, nullptr, dst2, w);
        break;
      default:
        break;
      }
    }
  }
  ui_svga_flip(-1);
  if (ui_svga_vsyncon)
    ui_svga_vsync();
  // The new frame now records what its page holds, and the buffer it replaces is reused for
  // building. Its old pixels remain until overwritten.
  ui_svga_frames[slot] = N;
  ui_svga_frames[2] = O;
}
