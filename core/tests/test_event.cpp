// The line and field event scheduler, stepped clock by clock through
// event_freeze_clocks (the clock advances without the 68000 running) with the
// 68000 frozen, so that interrupt requests stay pending where the test can
// see them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "event.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "testutil.h"
#include "vdp.h"

namespace {

class Event : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    saved_pal = vdp_pal;
    saved_auto = kes_autodetect;
    kes_autodetect = 0;
    vdp_pal = 0;
    ASSERT_EQ(headless_load(cart_path("vdp_irq.bin").c_str()), nullptr);
    vdp_line = 0;   // a reset keeps the line: start the tests at a field start
    headless.render = false;
    cpu68k_frozen = 1;
    regs.pending = 0;
  }
  void TearDown() override
  {
    cpu68k_frozen = 0;
    regs.pending = 0;
    headless.render = true;
    vdp_pal = saved_pal;
    kes_autodetect = saved_auto;
    kes_reset();
    vdp_line = 0;
  }
  // One clock; returns the level requested in it (0 for none).
  int step()
  {
    event_freeze_clocks(1);
    EXPECT_GE(vdp_event, 1);
    EXPECT_LE(vdp_event, 4);
    const int p = regs.pending;
    regs.pending = 0;
    return p;
  }
  // The field clock of line `line`, clock `c` of the line.
  static uint32_t at(int line, int c) { return (uint32_t)(line * 487 + c); }
  uint8_t saved_pal = 0;
  int saved_auto = 1;
};

TEST_F(Event, NtscFieldWithoutInterrupts)
{
  const uint32_t frames = cpu68k_frames;
  const long fields = headless.fields;
  int peak_lines = 0;
  uint32_t clock_end = 0;
  uint32_t n = 0;
  uint32_t vblank_on = 0, vsync_on = 0;
  int hblank_sets = 0;
  std::set<int> levels;
  while (cpu68k_frames == frames && n < 200000) {
    const uint8_t vb = vdp_vblank, hb = vdp_hblank, vs = vdp_vsync;
    const uint32_t before = cpu68k_clocks;
    const int lv = step();
    n++;
    if (lv)
      levels.insert(lv);
    if (headless.lines_seen > peak_lines)
      peak_lines = headless.lines_seen;
    if (!vb && vdp_vblank)
      vblank_on = before + 1;
    if (!vs && vdp_vsync)
      vsync_on = before + 1;
    if (!hb && vdp_hblank)
      hblank_sets++;
    clock_end = before + 1;
  }
  EXPECT_EQ(n, 127594u);
  EXPECT_EQ(clock_end, 127594u);
  EXPECT_EQ(cpu68k_frames, frames + 1);
  EXPECT_EQ(cpu68k_clocks, 0u);
  EXPECT_EQ(vdp_line, 0);
  EXPECT_EQ(headless.fields, fields + 1);
  EXPECT_EQ(peak_lines, 262);
  EXPECT_EQ(headless.lines_seen, 0);
  EXPECT_TRUE(levels.empty());
  EXPECT_EQ(vblank_on, at(243, 38));
  EXPECT_EQ(vsync_on, at(243, 38));
  EXPECT_EQ(hblank_sets, 224);
  // After the field line 0's start event has run; the next is at clock 38.
  EXPECT_EQ(vdp_event, 1);
  EXPECT_EQ(vdp_nextevent, 38);

  // Every field lasts as long as the first; the blank ends on the line
  // before the picture.
  const uint32_t f2 = cpu68k_frames;
  uint32_t vblank_off = 0;
  n = 0;
  while (cpu68k_frames == f2 && n < 200000) {
    const uint8_t vb = vdp_vblank;
    const uint32_t before = cpu68k_clocks;
    step();
    if (vb && !vdp_vblank)
      vblank_off = before + 1;
    n++;
  }
  EXPECT_EQ(n, 127594u);
  EXPECT_EQ(vblank_off, at(18, 0));
}

TEST_F(Event, PalFieldLength)
{
  vdp_pal = 1;
  kes_reset();
  cpu68k_frozen = 1;
  uint32_t frames = cpu68k_frames;
  while (cpu68k_frames == frames)
    step();
  frames = cpu68k_frames;
  uint32_t n = 0, vblank_off = 0;
  while (cpu68k_frames == frames && n < 200000) {
    const uint8_t vb = vdp_vblank;
    const uint32_t before = cpu68k_clocks;
    step();
    if (vb && !vdp_vblank)
      vblank_off = before + 1;
    n++;
  }
  EXPECT_EQ(vdp_totlines, 312);
  EXPECT_EQ(n, 151944u);
  EXPECT_EQ(vblank_off, at(53, 0));
}

TEST_F(Event, VerticalInterrupt)
{
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    vdp_reg[1] = enabled ? 0x64 : 0x44;
    const uint32_t frames = cpu68k_frames;
    std::vector<uint32_t> requests;
    while (cpu68k_frames == frames) {
      const uint32_t before = cpu68k_clocks;
      if (step() == 6)
        requests.push_back(before + 1);
    }
    if (enabled) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0], at(243, 38));
    } else {
      EXPECT_TRUE(requests.empty());
    }
  }
}

TEST_F(Event, HorizontalInterruptLines)
{
  for (const uint8_t interval : {0, 1, 2, 5, 223, 224}) {
    SCOPED_TRACE((int)interval);
    vdp_reg[0] = 0x14;
    vdp_reg[10] = interval;
    // Start from a field start, so that the counter is loaded at line 18.
    const uint32_t frames = cpu68k_frames;
    while (cpu68k_frames == frames)
      step();
    std::vector<int> lines;
    const uint32_t f2 = cpu68k_frames;
    while (cpu68k_frames == f2) {
      const int line = vdp_line;
      const uint32_t before = cpu68k_clocks;
      if (step() == 4) {
        lines.push_back(line);
        EXPECT_EQ(before + 1, at(line, 413));
      }
    }
    std::vector<int> want;
    for (int l = 18 + interval; l <= 241; l += interval + 1)
      want.push_back(l);
    EXPECT_EQ(lines, want);
  }
  // Without the enable bit nothing counts.
  vdp_reg[0] = 0x04;
  vdp_reg[10] = 5;
  const uint32_t frames = cpu68k_frames;
  int requests = 0;
  while (cpu68k_frames == frames)
    requests += step() != 0;
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(vdp_hskip_countdown, 5);
}

TEST_F(Event, ExpiringCounterMovesClockToItsEvent)
{
  // Jump from clock 400 of line 100 to clock 450: with the counter expiring
  // the clock goes back to the horizontal-interrupt stamp (413) and the
  // display event waits; without, the clock stays and the display runs.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled);
    vdp_reg[0] = enabled ? 0x14 : 0x04;
    vdp_reg[10] = 0;
    while (!(vdp_line == 100 && cpu68k_clocks == at(100, 400)))
      step();
    const int seen = headless.lines_seen;
    event_freeze_clocks(50);
    if (enabled) {
      EXPECT_EQ(cpu68k_clocks, at(100, 413));
      EXPECT_EQ(vdp_event, 3);
      EXPECT_EQ(headless.lines_seen, seen);
      EXPECT_EQ(vdp_nextevent, 449 - 413);
    } else {
      EXPECT_EQ(cpu68k_clocks, at(100, 450));
      EXPECT_EQ(vdp_event, 4);
      EXPECT_EQ(headless.lines_seen, seen + 1);
    }
    regs.pending = 0;
  }
}

TEST_F(Event, DmaCountdownOfFillAndCopy)
{
  struct Case {
    const char *name;
    uint8_t r1, r12;
    int line;
    int32_t bytes;
    int lines_busy;   // horizontal-interrupt events until the flag drops
  };
  const Case cases[] = {
      {"display off, 32-cell", 0x04, 0x00, 30, 100, 1},
      {"display on, 40-cell", 0x44, 0x81, 30, 100, 6},    // 18 a line
      {"display on, 32-cell", 0x44, 0x00, 30, 100, 7},    // 16 a line
      {"display on, in blanking", 0x44, 0x81, 250, 410, 2},  // 205 a line
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reg[1] = c.r1;
    vdp_reg[12] = c.r12;
    while (!(vdp_line == c.line && vdp_event == 1))
      step();
    vdp_dmabytes = c.bytes;
    vdp_dmabusy = 1;
    int events = 0;
    int line = vdp_line;
    while (vdp_dmabusy && events < 1000) {
      step();
      if (vdp_line != line) {
        line = vdp_line;
        events++;
      }
    }
    // The flag drops at a horizontal-interrupt event, within the line.
    EXPECT_EQ(events, c.lines_busy - 1);
    EXPECT_EQ(vdp_dmabytes, 0);
    EXPECT_EQ(vdp_event, 3);
  }
}

TEST_F(Event, FreezeHoldsForTheTransfer)
{
  // 100 bytes with 200 clocks left in a displayed 40-cell line: 7 bytes in
  // this line (200 / 487 x 18), 5 whole lines of 18, and 3 / 18 x 487 = 81
  // clocks of the next.
  vdp_reg[1] = 0x44;
  vdp_reg[12] = 0x81;
  while (!(vdp_line == 100 && cpu68k_clocks == at(100, 287)))
    step();
  cpu68k_frozen = 0;
  event_freeze(100);
  EXPECT_EQ(cpu68k_clocks, at(106, 81));
  EXPECT_EQ(vdp_line, 106);
  EXPECT_EQ(cpu68k_frozen, 0);

  // In blanking, 205 bytes a line.
  vdp_reg[1] = 0x04;
  while (!(vdp_line == 120 && cpu68k_clocks == at(120, 0)))
    step();
  event_freeze(410);
  EXPECT_EQ(cpu68k_clocks, at(122, 0));

  // A freeze inside another leaves the outer one in force.
  cpu68k_frozen = 1;
  event_freeze(50);
  EXPECT_EQ(cpu68k_frozen, 1);
  // Interrupts raised during a freeze only become pending.
  cpu68k_frozen = 0;
  vdp_reg[1] = 0x64;
  while (!(vdp_line == 243 && cpu68k_clocks == at(243, 0)))
    step();
  regs.pending = 0;
  const uint32_t pc = regs.pc, sr = regs.sr, a7 = regs.regs[15];
  event_freeze(205);
  EXPECT_EQ(regs.pending, 6);
  EXPECT_EQ(regs.pc, pc);
  EXPECT_EQ(regs.sr, sr);
  EXPECT_EQ(regs.regs[15], a7);
  EXPECT_EQ(cpu68k_frozen, 0);
}

TEST_F(Event, FreezeSharesAreExactFractions)
{
  // The line's share and the clocks of a last partial share are exact
  // fractions truncated to whole bytes and clocks: 330 clocks left at 16
  // bytes a line are a share of 10 bytes (10.8), and 7 of them take
  // 7 / 10 x 330 = 231 clocks, not one less.
  struct Case {
    const char *name;
    uint8_t r1, r12;
    int line, clock;
    unsigned bytes;
    uint32_t clocks;
  };
  const Case cases[] = {
      {"32-cell, displayed, 330 left", 0x44, 0x00, 100, 157, 7, 231},
      {"32-cell, displayed, 363 left", 0x44, 0x00, 101, 124, 6, 198},
      {"32-cell, displayed, 363 left, 3", 0x44, 0x00, 102, 124, 3, 99},
      {"32-cell, display off, 350 left", 0x04, 0x00, 103, 137, 84, 245},
      {"32-cell, display off, 451 left", 0x04, 0x00, 104, 36, 84, 246},
      {"40-cell, displayed, 200 left", 0x44, 0x81, 105, 287, 6, 171},   // share 7
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vdp_reg[1] = c.r1;
    vdp_reg[12] = c.r12;
    while (!(vdp_line == c.line && cpu68k_clocks == at(c.line, c.clock)))
      step();
    cpu68k_frozen = 0;
    event_freeze(c.bytes);
    EXPECT_EQ(cpu68k_clocks, at(c.line, c.clock) + c.clocks);
    EXPECT_EQ(vdp_line, c.line);
    EXPECT_EQ(cpu68k_frozen, 0);
    cpu68k_frozen = 1;
    regs.pending = 0;
  }
}

TEST_F(Event, FreezeDuringLineEnd)
{
  // A DMA the Z80 starts while it catches up at a line's end meets the line
  // end under way: the clock advances by the transfer time, the line end is
  // not run again, and nothing loops.
  vdp_reg[1] = 0x04;
  vdp_reg[12] = 0x81;   // blanking, 40-cell: 205 bytes a line
  while (!(vdp_line == 50 && cpu68k_clocks == at(50, 487) - 1))
    step();
  const int line = vdp_line;
  const int32_t saved = vdp_event;
  vdp_event = 5;   // as while the line-end event is being handled
  stdout_capture cap;
  event_freeze(100);
  const std::string out = cap.end();
  EXPECT_EQ(out, "assertion failed: bad vdp_event in event_freeze_clocks: 5\n");
  EXPECT_EQ(cpu68k_clocks, at(50, 486) + (uint32_t)(100.0 / 205 * 487));
  EXPECT_EQ(vdp_line, line);
  vdp_event = saved;
  // The events then catch up: the line end, then line 51 up to its clock.
  step();
  EXPECT_EQ(vdp_line, 51);
  EXPECT_EQ(cpu68k_clocks, at(51, 237));
  EXPECT_EQ(vdp_event, 2);
}

TEST_F(Event, NextEventAndResetInMidField)
{
  // From a reset the next event is line 0's start, due at once.
  EXPECT_EQ(vdp_event, 0);
  EXPECT_EQ(vdp_nextevent, 0);
  event_nextevent();
  EXPECT_EQ(vdp_event, 1);
  EXPECT_EQ(vdp_nextevent, 38);
  // A reset in mid-field keeps the line: the field goes on from there.
  while (vdp_line != 200)
    step();
  vdp_reset();
  cpu68k_clocks = 0;
  EXPECT_EQ(vdp_line, 200);
  const uint32_t frames = cpu68k_frames;
  uint32_t n = 0;
  while (cpu68k_frames == frames) {
    step();
    n++;
  }
  EXPECT_EQ(n, 62u * 487);
}

} // namespace
