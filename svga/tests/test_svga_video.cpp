// The picture on the pages: windowed and doubled geometry for 32/40 cells
// and 224/240 lines, the three de-interlacing styles, the copy of changed
// pixels only, pages drawn afresh when the picture moves, skipped fields,
// the retrace wait, the cell plotter and the 64K mode fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "cpu68k.h"
#include "kes.h"
#include "log.h"
#include "sound.h"
#include "svga.h"
#include "svgatest.h"
#include "testutil.h"
#include "ui.h"
#include "uiplot.h"
#include "vdp.h"
#include "vga.h"

namespace {

class Video : public ::testing::Test {
protected:
  void SetUp() override
  {
    svga_fresh();
    ASSERT_TRUE(svga_passes(2));   // the cartridge has set the display up
  }
  void TearDown() override { vdp_pal = 0; }

  // The picture's colour: the background, colour 1.
  static uint16_t white(void)
  {
    uiplot_checkpalcache(1);
    return (uint16_t)uiplot_palcache[1];
  }

  // Sets 32 or 40 cells and 224 or 240 lines (240 on a PAL machine).
  static void mode(bool wide, bool v30)
  {
    vdp_reg[12] = (uint8_t)((vdp_reg[12] & ~1) | (wide ? 0x81 : 0));
    vdp_reg[1] = (uint8_t)((vdp_reg[1] & ~8) | (v30 ? 8 : 0));
    if (v30)
      vdp_pal = 1;
  }

  // Both pages hold the picture after two drawn fields; three to be sure
  // that every redraw has run.
  static void settle(void) { ASSERT_TRUE(svga_passes(4)); }
};

uint16_t *row_of(uint16_t *frame, int y)
{
  return frame + y * UI_SVGA_FRAMEW;
}

void fill_row(uint16_t *frame, int y, uint16_t v)
{
  std::fill(row_of(frame, y), row_of(frame, y) + UI_SVGA_FRAMEW, v);
}

} // namespace

TEST_F(Video, WindowedPictureSitsInTheMiddle)
{
  struct Case {
    bool wide, v30;
    int x0, x1, y0, y1;   // picture area, inclusive
  } cases[] = {
      {false, false, 192, 447, 128, 351},
      {true, false, 160, 479, 128, 351},
      {false, true, 192, 447, 120, 359},
      {true, true, 160, 479, 120, 359},
  };
  for (const Case &c : cases) {
    mode(c.wide, c.v30);
    settle();
    const uint16_t w = white();
    for (int page = 0; page < 2; page++) {
      SCOPED_TRACE(testing::Message() << c.wide << c.v30 << " page " << page);
      EXPECT_EQ(vdp_vislines, c.v30 ? 240 : 224);
      for (int y : {c.y0, (c.y0 + c.y1) / 2, c.y1})
        for (int x : {c.x0, c.x0 + 1, (c.x0 + c.x1) / 2, c.x1}) {
          EXPECT_EQ(page_pixel(page, x, y), w) << x << "," << y;
        }
      // Around it the black of the centre area.
      if (c.x0 > 160) {
        EXPECT_EQ(page_pixel(page, c.x0 - 1, 200), 0);
      }
      if (c.x1 < 479) {
        EXPECT_EQ(page_pixel(page, c.x1 + 1, 200), 0);
      }
      if (c.y0 > 120) {
        EXPECT_EQ(page_pixel(page, 300, c.y0 - 1), 0);
        EXPECT_EQ(page_pixel(page, 300, c.y1 + 1), 0);
      }
    }
    vdp_pal = 0;
    mode(true, false);
  }
}

TEST_F(Video, FullScreenDoublesAcrossOnEveryOtherRow)
{
  ui_svga_fullscreen = 1;
  ui_svga_redraw = 2;
  mode(false, false);
  settle();
  const uint16_t w = white();
  for (int page = 0; page < 2; page++) {
    SCOPED_TRACE(page);
    for (int y : {16, 18, 240, 462}) {
      EXPECT_EQ(page_pixel(page, 64, y), w) << y;
      EXPECT_EQ(page_pixel(page, 575, y), w) << y;
      EXPECT_EQ(page_pixel(page, 63, y), 0) << y;
      EXPECT_EQ(page_pixel(page, 576, y), 0) << y;
      EXPECT_EQ(page_pixel(page, 300, y + 1), 0) << y + 1;
    }
    EXPECT_EQ(page_pixel(page, 300, 14), 0);
    EXPECT_EQ(page_pixel(page, 300, 464), 0);
  }
  // 320 x 240 fills the width and the height.
  mode(true, true);
  settle();
  // (The frames-per-second figure and the clock sit in the bottom corners.)
  for (int y : {0, 238, 478})
    for (int x : {20, 600})
      EXPECT_EQ(page_pixel(ui_svga_shownpage(), x, y), white()) << x << "," << y;
}

// The doubled picture of a double-interlace frame, by style: E is the even
// field and F the odd one; the field just built is N, the one before P.
TEST_F(Video, DeinterlaceStyles)
{
  mode(true, true);
  settle();
  ui_svga_fullscreen = 1;
  vdp_reg[12] |= 6;
  const int lines = vdp_vislines;
  ASSERT_EQ(lines, 240);
  for (int style = 0; style < 3; style++) {
    for (int odd = 0; odd < 2; odd++) {
      SCOPED_TRACE(testing::Message() << "style " << style << " odd " << odd);
      ui_svga_interlace = style;
      vdp_oddframe = (uint8_t)odd;
      uint16_t *N = ui_svga_frames[2];
      uint16_t *P = ui_svga_frames[ui_svga_slotof(ui_svga_shownpage())];
      uint16_t *O = ui_svga_frames[ui_svga_slotof(1 - ui_svga_shownpage())];
      for (int y = 0; y < lines; y++) {
        fill_row(N, y, screen_rgb(31, y % 32, 0));
        fill_row(P, y, screen_rgb(0, y % 32, 31));
        fill_row(O, y, 0);
      }
      uint16_t *E = odd ? P : N, *F = odd ? N : P;
      ui_svga_showfield();
      const int page = ui_svga_shownpage();
      uint16_t want[640];
      for (int y = 0; y < lines; y++) {
        uint16_t upper[640], lower[640];
        switch (style) {
        case 0:
          uiplot_render16_x2h(row_of(N, y), nullptr, upper, 320);
          std::memcpy(lower, upper, sizeof(upper));
          break;
        case 1:
          uiplot_render16_x2h(row_of(E, y), nullptr, upper, 320);
          uiplot_render16_x2h(row_of(F, y), nullptr, lower, 320);
          break;
        default:
          uiplot_irender16_weavefilter(row_of(E, y), row_of(F, y), upper, 320);
          if (y + 1 < lines)
            uiplot_irender16_weavefilter(row_of(F, y), row_of(E, y + 1), lower, 320);
          else
            uiplot_render16_x2h(row_of(F, y), nullptr, lower, 320);   // the odd line alone
          break;
        }
        std::memcpy(want, upper, sizeof(want));
        ASSERT_EQ(0, std::memcmp(ui_svga_pixel(page, 0, 2 * y), want, sizeof(want))) << y;
        std::memcpy(want, lower, sizeof(want));
        ASSERT_EQ(0, std::memcmp(ui_svga_pixel(page, 0, 2 * y + 1), want, sizeof(want))) << y;
      }
    }
  }
  vdp_reg[12] &= (uint8_t)~6;
  vdp_oddframe = 0;
}

// Windowed copies write only the pixel pairs that differ from the frame last
// copied onto the same page.
TEST_F(Video, OnlyChangedPixelsAreWritten)
{
  mode(true, false);
  settle();
  uint16_t *N = ui_svga_frames[2];
  uint16_t *O = ui_svga_frames[ui_svga_slotof(1 - ui_svga_shownpage())];
  for (int y = 0; y < 224; y++) {
    fill_row(N, y, screen_rgb(5, 5, 5));
    fill_row(O, y, screen_rgb(5, 5, 5));
  }
  row_of(N, 10)[40] = screen_rgb(31, 0, 0);   // one pixel of the pair 40/41
  row_of(N, 200)[319] = screen_rgb(0, 31, 0);
  const int page = 1 - ui_svga_shownpage();
  const uint16_t mark = 0x1234;
  for (int y = 128; y < 352; y++)
    std::fill(ui_svga_pixel(page, 160, y), ui_svga_pixel(page, 480, y), mark);
  ui_svga_showfield();
  ASSERT_EQ(ui_svga_shownpage(), page);
  EXPECT_EQ(page_pixel(page, 200, 138), screen_rgb(31, 0, 0));
  EXPECT_EQ(page_pixel(page, 201, 138), screen_rgb(5, 5, 5));
  EXPECT_EQ(page_pixel(page, 479, 328), screen_rgb(0, 31, 0));
  EXPECT_EQ(page_pixel(page, 478, 328), screen_rgb(5, 5, 5));
  int marks = 0;
  for (int y = 128; y < 352; y++)
    for (int x = 160; x < 480; x++)
      marks += page_pixel(page, x, y) == mark;
  EXPECT_EQ(marks, 320 * 224 - 4);
  // The slot of that page now holds the frame just shown.
  EXPECT_EQ(ui_svga_frames[ui_svga_slotof(page)], N);
}

// A change of width, of the 240-line bit or of double interlace moves the
// picture: both pages are drawn afresh, with no old picture left around it.
TEST_F(Video, PagesAreRedrawnWhenThePictureMoves)
{
  mode(true, true);
  settle();
  mode(true, false);   // 320 x 224: the same width, 16 lines fewer
  settle();
  for (int page = 0; page < 2; page++) {
    EXPECT_EQ(page_pixel(page, 300, 123), 0) << page;   // above the shorter picture
    EXPECT_EQ(page_pixel(page, 300, 356), 0) << page;   // below it
    EXPECT_EQ(page_pixel(page, 300, 200), white()) << page;
  }
  mode(false, false);   // 256 x 224
  settle();
  for (int page = 0; page < 2; page++) {
    EXPECT_EQ(page_pixel(page, 170, 200), 0) << page;   // left of the narrower picture
    EXPECT_EQ(page_pixel(page, 300, 200), white()) << page;
  }
  // Full screen: double interlace writes both rows; after it the odd rows
  // are black again.
  vdp_pal = 0;
  mode(true, false);
  ui_svga_fullscreen = 1;
  ui_svga_interlace = 1;
  vdp_reg[12] |= 6;
  settle();
  for (int page = 0; page < 2; page++)
    EXPECT_EQ(page_pixel(page, 300, 101), white()) << page;
  vdp_reg[12] &= (uint8_t)~6;
  settle();
  for (int page = 0; page < 2; page++) {
    EXPECT_EQ(page_pixel(page, 300, 100), white()) << page;
    EXPECT_EQ(page_pixel(page, 300, 101), 0) << page;
  }
}

TEST_F(Video, SkippedFieldsNeitherRenderNorFlip)
{
  ui_svga_framestep = 2;
  for (int i = 0; i < 6; i++) {
    long flips = vga_flips;
    const uint32_t frames = cpu68k_frames;
    ASSERT_TRUE(svga_passes(1));
    EXPECT_EQ(vga_flips - flips, frames % 2 == 0 ? 1 : 0) << frames;
    EXPECT_EQ(ui_svga_drawfield, frames % 2 == 0 ? 1 : 0);
  }
  // A skipped field leaves the frame being built alone.
  while (cpu68k_frames % 2 == 0)
    ASSERT_TRUE(svga_passes(1));
  std::fill(ui_svga_frames[2], ui_svga_frames[2] + 320 * 240, (uint16_t)0x4321);
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(ui_svga_frames[2][0], 0x4321);
}

// In an interlaced mode the odd field follows the even field's decision,
// whatever the frame step, and the step counts frames (every third even
// field is drawn); with the automatic step and sound off every field is
// drawn.
TEST_F(Video, FrameDecision)
{
  vdp_reg[12] |= 2;
  ui_svga_framestep = 3;
  int drawn_even = -1;
  int evens = 0;
  for (int i = 0; i < 12; i++) {
    const bool odd = vdp_oddframe != 0;
    const uint32_t frames = cpu68k_frames;
    ASSERT_TRUE(svga_passes(1));
    if (odd) {
      EXPECT_EQ(ui_svga_drawfield, drawn_even) << frames;
    } else {
      EXPECT_EQ(ui_svga_drawfield, evens++ % 3 == 0 ? 1 : 0) << frames;
      drawn_even = ui_svga_drawfield;
    }
  }
  vdp_reg[12] &= (uint8_t)~6;
  ui_svga_framestep = 0;
  sound_on = 0;
  ASSERT_TRUE(svga_passes(1));   // the feedback of the field before still counts
  long flips = vga_flips;
  ASSERT_TRUE(svga_passes(10));
  EXPECT_EQ(vga_flips - flips, 10);
  EXPECT_EQ(sound_feedback, 0);
  sound_on = 1;
}

// Double interlace with an even frame step: a soft reset that sets the
// field counter back to 0 while the coming field is odd puts the counter's
// parity against the fields', and the frames are still drawn, one in two.
TEST_F(Video, EvenStepInterlaceAfterSoftResetAtAnOddField)
{
  ui_svga_framestep = 2;
  vdp_reg[12] |= 6;
  while (!vdp_oddframe)
    ASSERT_TRUE(svga_passes(1));
  kes_softreset();
  ASSERT_EQ(cpu68k_frames, 0u);
  ASSERT_TRUE(svga_passes(1));   // the cartridge sets its 40-cell mode again
  vdp_reg[12] |= 6;
  ASSERT_EQ(cpu68k_frames % 2, 1u);
  ASSERT_EQ(vdp_oddframe, 0);
  long flips = vga_flips;
  int drawn_even = -1;
  for (int i = 0; i < 24; i++) {
    const bool odd = vdp_oddframe != 0;
    ASSERT_TRUE(svga_passes(1));
    if (odd)
      EXPECT_EQ(ui_svga_drawfield, drawn_even) << i;
    else
      drawn_even = ui_svga_drawfield;
  }
  EXPECT_EQ(vga_flips - flips, 12);
  vdp_reg[12] &= (uint8_t)~6;
}

// The automatic frame step on a sound device that never reports sound
// queued (the null device): at most nine fields in a row are skipped, with
// and without interlace, where the odd field still follows the even one.
TEST_F(Video, AutomaticStepDrawsAtLeastEveryTenthField)
{
  ui_svga_framestep = 0;
  for (const uint8_t interlace : {(uint8_t)0, (uint8_t)6}) {
    SCOPED_TRACE(interlace);
    vdp_reg[12] = (uint8_t)((vdp_reg[12] & ~6) | interlace);
    ASSERT_TRUE(svga_passes(1));
    int run = 0, longest = 0, drawn = 0;
    long flips = vga_flips;
    for (int i = 0; i < 60; i++) {
      ASSERT_TRUE(svga_passes(1));
      EXPECT_EQ(sound_feedback, -1) << i;   // the device is always short
      if (ui_svga_drawfield) {
        drawn++;
        run = 0;
      } else {
        longest = std::max(longest, ++run);
      }
    }
    EXPECT_LE(longest, 9);
    EXPECT_GT(longest, 0);   // the device's shortage does skip fields
    EXPECT_GE(drawn, 6);
    EXPECT_EQ(vga_flips - flips, drawn);
  }
  vdp_reg[12] &= (uint8_t)~6;
}

TEST_F(Video, RetraceWaitFollowsEachDrawnField)
{
  ui_svga_vsyncon = 1;
  ui_svga_framestep = 2;
  long waits = vga_retraces, flips = vga_flips;
  ASSERT_TRUE(svga_passes(6));
  EXPECT_EQ(vga_retraces - waits, 3);
  EXPECT_EQ(vga_flips - flips, 3);
  ui_svga_vsyncon = 0;
  waits = vga_retraces;
  ASSERT_TRUE(svga_passes(4));
  EXPECT_EQ(vga_retraces, waits);
}

TEST_F(Video, CellPlotterRendersOnceAtTheMiddleLine)
{
  mode(true, false);
  settle();
  std::vector<uint16_t> line_frame(ui_svga_frames[2], ui_svga_frames[2] + 320 * 240);
  uiplot_checkpalcache(0);
  for (int y = 0; y < 224; y++) {
    vdp_renderline((unsigned)y, ui_svga_linebuf, 0);
    uiplot_convertdata16(ui_svga_linebuf, line_frame.data() + y * 320, 320);
  }
  ui_svga_plotter = 1;
  ui_svga_drawfield = 1;
  std::fill(ui_svga_frames[2], ui_svga_frames[2] + 320 * 240, (uint16_t)0);
  for (int line = 0; line < 112; line++)
    ui_line(line);
  EXPECT_EQ(ui_svga_frames[2][100 * 320 + 100], 0);
  ui_line(112);
  EXPECT_EQ(0, std::memcmp(ui_svga_frames[2], line_frame.data(), 224 * 320 * 2));
  ui_svga_plotter = 0;
}

TEST_F(Video, SixtyFourThousandColourFallback)
{
  kes_loglevel = 3;
  vga_refusemodes = 1u << G640x480x32K;
  stdout_capture cap;
  ASSERT_EQ(ui_svga_setmode(), 0);
  std::string out = cap.end();
  EXPECT_NE(out.find("[CRIT ] 640x480 @ 32K colours not supported by hardware\n"
                     "[CRIT ] Trying 640x480 @ 64K colours...\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Assuming colour bit positions 11,6,0 for 64k colour mode"),
            std::string::npos);
  EXPECT_EQ(vga_getcurrentmode(), G640x480x64K);
  EXPECT_EQ(ui_svga_screen.red, 11);
  EXPECT_EQ(ui_svga_screen.green, 6);
  EXPECT_EQ(ui_svga_screen.blue, 0);

  // Neither mode: text mode again, the set-up fails.
  vga_refusemodes |= 1u << G640x480x64K;
  {
    stdout_capture cap2;
    EXPECT_EQ(ui_svga_setmode(), 1);
    out = cap2.end();
  }
  EXPECT_NE(out.find("[CRIT ] Unable to change SVGA mode, mode not supported by hardware?\n"),
            std::string::npos);
  EXPECT_EQ(ui_svga_graphics, 0);

  vga_refusemodes = 0;
  ASSERT_EQ(ui_svga_setmode(), 0);
  uiplot_setshifts(ui_svga_screen.red, ui_svga_screen.green, ui_svga_screen.blue);
  uiplot_checkpalcache(1);
  EXPECT_EQ(ui_svga_screen.red, 10);
  kes_loglevel = 0;
}

// The window is full screen when KES_FULLSCREEN asks for it.
TEST_F(Video, FullScreenWindowOnRequest)
{
  for (const char *value : {"1", "0", ""}) {
    SCOPED_TRACE(value);
    setenv("KES_FULLSCREEN", value, 1);
    ASSERT_EQ(ui_svga_setmode(), 0);
    ASSERT_NE(vga_window(), nullptr);
    const bool full = (SDL_GetWindowFlags(vga_window()) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                      SDL_WINDOW_FULLSCREEN_DESKTOP;
    EXPECT_EQ(full, std::string(value) == "1");
  }
  unsetenv("KES_FULLSCREEN");
  ASSERT_EQ(ui_svga_setmode(), 0);
  uiplot_setshifts(ui_svga_screen.red, ui_svga_screen.green, ui_svga_screen.blue);
}

// The shown page is presented again on expose and before every menu key
// wait (the pages live in the program's memory).
TEST_F(Video, ExposeAndKeyWaitsPresent)
{
  vga_present();
  long presents = vga_presents;
  push_event(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED);
  ui_svga_poll();
  EXPECT_EQ(vga_presents, presents + 1);
  presents = vga_presents;
  {
    menu_keys keys("0");
    EXPECT_EQ(ui_svga_getkey(), '0');
  }
  EXPECT_EQ(vga_presents, presents + 1);
}
