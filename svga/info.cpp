// The console program's information screen around the windowed picture, the
// menus' background, the logo and the text drawing with the built-in font.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kes.h"
#include "svga.h"
#include "vdp.h"

// Draws the fixed parts of the 640 by 480 page as 16-bit pixels on the page that
// ui_svga_screen.draw points to. ui_svga_unpackfont has to run first: it expands the font bits to
// whole pixels and paints the logo, and the text and logo drawing then work from those two
// buffers. The information screen and the menus share one frame and title. ui_svga_newframe later
// writes the changing figures over the places this layout leaves for them.
uint16_t *ui_svga_font = nullptr;
// Stored with red in bits 0 to 4, green in 5 to 9 and blue in 10 to 14, whatever the screen uses;
// logo() moves the parts to the screen's positions at each draw.
uint16_t ui_svga_logo[40 * 282];

namespace {

constexpr int PAGE_W = 640;
constexpr int PAGE_H = 480;
constexpr int LOGO_W = 282;
constexpr int LOGO_H = 40;
constexpr char TITLE[] = "Kestrovia - console edition";

// The line width counts bytes, so the offset is added before the cast to pixels. There is no range
// check here: callers keep y within 0 to 479.
inline uint16_t *row(int y)
{
  return (uint16_t *)(ui_svga_screen.draw + y * ui_svga_screen.linewidth);
}

uint16_t red(void)
{
  return (uint16_t)(24u << ui_svga_screen.red);
}

uint16_t grey(void)
{
  return (uint16_t)((24u << ui_svga_screen.red) | (24u << ui_svga_screen.green) |
                    (24u << ui_svga_screen.blue));
}

void box(int x0, int y0, int x1, int y1, uint16_t colour)
{
  for (int x = x0; x <= x1; x++) {
    row(y0)[x] = colour;
    row(y1)[x] = colour;
  }
  for (int y = y0; y <= y1; y++) {
    row(y)[x0] = colour;
    row(y)[x1] = colour;
  }
}

void rule(int y, uint16_t colour)
{
  uint16_t *r = row(y);
  for (int x = 0; x < PAGE_W; x++)
    r[x] = colour;
}

void logo(int x0, int y0)
{
  const unsigned rs = ui_svga_screen.red, gs = ui_svga_screen.green, bs = ui_svga_screen.blue;
  for (int y = 0; y < LOGO_H; y++) {
    uint16_t *r = row(y0 + y) + x0;
    const uint16_t *src = ui_svga_logo + y * LOGO_W;
    for (int x = 0; x < LOGO_W; x++) {
      unsigned p = src[x];
      r[x] = (uint16_t)(((p & 31) << rs) | (((p >> 5) & 31) << gs) | (((p >> 10) & 31) << bs));
    }
  }
}

// Boxes, logos, title and version: what the information screen and the
// menus share.
void frame(void)
{
  // The logos go on last because they cross the box lines: the upper one fills rows 80 to 119 over
  // the lines at 100 and 101, the lower one rows 360 to 399 over those at 378 and 379.
  box(140, 100, 499, 379, red());
  box(141, 101, 498, 378, grey());
  logo(179, 80);
  logo(179, 360);
}

void title(void)
{
  ui_svga_drawtext(TITLE, 0, 0);
  ui_svga_drawtext(UI_SVGA_VERSION, 616, 0);
}

} // namespace

int ui_svga_unpackfont(void)
{
  if (!ui_svga_font) {
    // 128 glyphs of 10 rows by 6 pixels at 2 bytes each make 120 bytes a glyph. The buffer is
    // kept, so a later call refills it without allocating again.
    ui_svga_font = (uint16_t *)std::malloc(128 * 120);
    if (!ui_svga_font)
      return -1;
  }
  for (int g = 0; g < 128; g++)
    for (int r = 0; r < 10; r++)
      for (int c = 0; c < 6; c++)
        ui_svga_font[g * 60 + r * 6 + c] =
            (ui_svga_fontbits[g * 10 + r] & (0x80 >> c)) ? 0xFFFF : 0;
  ui_svga_makelogo();
  return 0;
}

// The logo: the program's name in the font at three times its size, amber
// fading to red from top to bottom, on a band of deep blue darkening towards
// its edges.
void ui_svga_makelogo(void)
{
  static const char name[] = "KESTROVIA";
  const int len = (int)sizeof(name) - 1;
  const int scale = 3;
  // Nine letters of 18 pixels are 162 wide, so x0 is 60; y0 is 7, and the 30 letter rows end at
  // row 36.
  const int x0 = (LOGO_W - len * 6 * scale) / 2;
  const int y0 = (LOGO_H - 10 * scale) / 2 + 2;
  for (int y = 0; y < LOGO_H; y++) {
    int d = y < LOGO_H / 2 ? y : LOGO_H - 1 - y;   // distance from the edge
    uint16_t back = (uint16_t)((2 + d / 4) << 10 | (d / 6) << 5);
    for (int x = 0; x < LOGO_W; x++)
      ui_svga_logo[y * LOGO_W + x] = back;
  }
  for (int i = 0; i < len; i++) {
    const uint8_t *glyph = ui_svga_fontbits + (unsigned char)name[i] * 10;
    for (int r = 0; r < 10; r++)
      for (int c = 0; c < 6; c++) {
        if (!(glyph[r] & (0x80 >> c)))
          continue;
        for (int sy = 0; sy < scale; sy++) {
          int y = y0 + r * scale + sy;
          if (y < 0 || y >= LOGO_H)
            continue;
          // Green falls by one every two rows, from 23 at row 7 to 8 at row 36, while red stays at
          // 31.
          unsigned green = 26 - (unsigned)(y * 20 / LOGO_H);
          uint16_t ink = (uint16_t)(31 | green << 5 | 2 << 10);
          for (int sx = 0; sx < scale; sx++)
            ui_svga_logo[y * LOGO_W + x0 + (i * 6 + c) * scale + sx] = ink;
        }
      }
  }
}

// Writes background pixels as well as ink, so new text wipes out what it covers. Whatever lies off
// the page is skipped, yet x still advances, and the result is the column after the last
// character.
int ui_svga_drawtext(const char *text, int x, int y)
{
  for (const unsigned char *p = (const unsigned char *)text; *p; p++, x += 6) {
    if (x >= PAGE_W || x + 6 <= 0 || y >= PAGE_H || y + 10 <= 0)
      continue;
    // Bytes from 128 up have no glyph and show as a dot.
    const uint16_t *glyph = ui_svga_font + (*p < 128 ? *p : '.') * 60;
    for (int r = 0; r < 10; r++) {
      int py = y + r;
      if (py < 0 || py >= PAGE_H)
        continue;
      uint16_t *dst = row(py);
      for (int c = 0; c < 6; c++) {
        int px = x + c;
        if (px >= 0 && px < PAGE_W)
          dst[px] = glyph[r * 6 + c];
      }
    }
  }
  return x;
}

void ui_svga_drawtoggles(void)
{
  // Both texts of a toggle are padded to the same length, so either one fully covers the other
  // when drawn over it.
  ui_svga_drawtext(ui_svga_info ? "On " : "Off", 342, 20);
  ui_svga_drawtext(vdp_pal ? "Pal " : "NTSC", 342, 30);
  ui_svga_drawtext(vdp_overseas ? "USA/Europe" : "Japan     ", 342, 40);
  ui_svga_drawtext(ui_svga_plotter ? "Cell (fast)  " : "Raster (slow)", 342, 50);
  ui_svga_drawtext(ui_svga_vsyncon ? "On " : "Off", 558, 20);
}

void ui_svga_drawinfo(void)
{
  if (!ui_svga_info) {
    if (!ui_svga_fullscreen) {
      box(140, 100, 499, 379, red());
      box(141, 101, 498, 378, grey());
    }
    return;
  }
  if (ui_svga_fullscreen) {
    // The colon of the clock: ui_svga_newframe puts the hours in columns 610 to 621 and the
    // minutes from 628.
    ui_svga_drawtext(":", 622, 470);
    return;
  }
  frame();
  rule(415, red());
  rule(416, grey());
  rule(65, red());
  rule(66, grey());
  title();

  static const char *const keys0[] = {"[A]       A button", "[S]       B button",
                                      "[D]       C button", "[RETURN]  Start",
                                      "[ARROWS]  D-pad",    "[ESCAPE]  QUIT"};
  static const char *const keys12[] = {"[ZXC]     1) A B C", "[DGRF]    1) D-pad",
                                       "[V]       1) Start", "[,./]     2) A B C",
                                       "[ARROWS]  2) D-pad", "[RETURN]  2) Start"};
  if (ui_svga_pads[0].joystick >= 0) {
    ui_svga_drawtext("Joystick", 0, 420);
  } else {
    // Position 0 has its own key list because checkpads refuses it beside a second keyboard pad.
    const char *const *keys = ui_svga_pads[0].keyboard == 0 ? keys0 : keys12;
    for (int i = 0; i < 6; i++)
      ui_svga_drawtext(keys[i], 0, 420 + 10 * i);
  }
  ui_svga_drawtext("FPS:  00", 120, 420);
  ui_svga_drawtext("Skip: 00", 120, 430);
  ui_svga_drawtext(":", 622, 470);

  static const struct {
    int x, y;
    const char *text;
  } labels[] = {
      {0, 20, "[F1] License"},           {0, 30, "[F2] Load/Save state"},
      {0, 40, "[F3] -"},                 {0, 50, "[F4] Save image"},
      {216, 20, "[F5] Toggle info:"},    {216, 30, "[F6] Toggle video:"},
      {216, 40, "[F7] Toggle country:"}, {216, 50, "[F8] Toggle plotter:"},
      {432, 20, "[F9] Toggle vsync:"},   {432, 30, "[F10] Full screen"},
      {432, 40, "[F11] -"},              {432, 50, "[F12] Reset"},
  };
  for (const auto &l : labels)
    ui_svga_drawtext(l.text, l.x, l.y);
  ui_svga_drawtoggles();

  char line[64];
  std::snprintf(line, sizeof(line), "%s %X %s", kes_cartinfo.version,
                (unsigned)kes_cartinfo.checksum, kes_cartinfo.country);
  ui_svga_drawtext(line, 216, 420);
  ui_svga_drawtext(kes_cartinfo.name_domestic, 216, 430);
  ui_svga_drawtext(kes_cartinfo.name_overseas, 216, 440);
}

void ui_svga_drawmenuframe(void)
{
  title();
  frame();
}
