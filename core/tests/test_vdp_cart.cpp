// VDP interrupts and DMA freezes seen from 68000 code: test cartridges run
// whole fields through the scheduler and leave what they saw in work RAM.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "cpuz80.h"
#include "event.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "testutil.h"
#include "vdp.h"

namespace {

constexpr uint32_t VCNT = 0x8000, HCNT = 0x8002, VHV = 0x8004, SEQA = 0x8010, SEQB = 0x8012,
                   HTAB = 0x8100, FILLS = 0x8020, LCNT = 0x8030, LSTAT = 0x8034, LHV = 0x8038;

uint16_t ram16(uint32_t o) { return be16(cpu68k_ram + o); }
uint32_t ram32(uint32_t o) { return (uint32_t)ram16(o) << 16 | ram16(o + 2); }

class VdpCart : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    saved_auto = kes_autodetect;
    kes_autodetect = 0;
    vdp_pal = 0;
    headless.render = false;
  }
  void TearDown() override
  {
    kes_autodetect = saved_auto;
    headless.render = true;
  }
  void load(const char *name)
  {
    ASSERT_EQ(headless_load(cart_path(name).c_str()), nullptr);
    vdp_line = 0;
  }
  int saved_auto = 1;
};

TEST_F(VdpCart, VerticalInterruptOncePerFieldAtItsLine)
{
  load("vdp_irq.bin");
  regs.regs[0] = 0x8164;   // display, V-int
  regs.regs[1] = 0x8004;
  regs.regs[2] = 0x8A00;
  regs.regs[3] = 0x8C81;
  headless_run(1);
  EXPECT_EQ(ram16(VCNT), 1);
  // Taken at clock 38 of line 243: V counter 243 - 19 = 0xE0, the H counter
  // just past the line's start (182 x 38 / 413 = 16, plus the handler's
  // first instructions).
  EXPECT_EQ(ram16(VHV) >> 8, 0xE0);
  EXPECT_GE(ram16(VHV) & 0xFF, 16);
  EXPECT_LE(ram16(VHV) & 0xFF, 30);
  EXPECT_EQ(ram16(HCNT), 0);
  headless_run(4);
  EXPECT_EQ(ram16(VCNT), 5);
  EXPECT_EQ(cpu68k_clocks, 0u);
  EXPECT_EQ(regs.pending, 0);

  // Without the enable bit: none.
  load("vdp_irq.bin");
  regs.regs[0] = 0x8144;
  headless_run(3);
  EXPECT_EQ(ram16(VCNT), 0);
  EXPECT_TRUE(vdp_vsync);   // the status flag is set all the same
}

TEST_F(VdpCart, HorizontalInterruptCounter)
{
  for (const unsigned interval : {0u, 1u, 2u, 7u, 223u, 224u}) {
    SCOPED_TRACE(interval);
    load("vdp_irq.bin");
    regs.regs[0] = 0x8144;
    regs.regs[1] = 0x8014;   // H-int enable
    regs.regs[2] = 0x8A00 | interval;
    regs.regs[3] = 0x8C81;
    headless_run(1);
    std::vector<int> lines;
    for (int l = 18 + (int)interval; l <= 241; l += (int)interval + 1)
      lines.push_back(l);
    ASSERT_EQ(ram16(HCNT), lines.size());
    for (size_t i = 0; i < lines.size() && i < 256; i++) {
      // Each interrupt sees its line's V counter (line - 18 once the event
      // has been handled) and an H counter in the blanking part.
      const uint16_t hv = ram16(HTAB + 2 * (uint32_t)i);
      EXPECT_EQ(hv >> 8, lines[i] - 18) << i;
      EXPECT_GE(hv & 0xFF, 228) << i;
    }
    // The next field counts the same.
    cpu68k_ram[HCNT] = cpu68k_ram[HCNT + 1] = 0;
    headless_run(1);
    EXPECT_EQ(ram16(HCNT), lines.size());
  }
}

TEST_F(VdpCart, DmaFreezeResumesTheRunningCode)
{
  // Every vertical interrupt falls inside a 16 KB copy that holds the
  // 68000; the interrupt is taken after the copy, and the code goes on from
  // the instruction after the copy, never from where its run began.
  load("vdp_dma.bin");
  for (int f = 1; f <= 10; f++) {
    headless_run(1);
    const int a = ram16(SEQA), b = ram16(SEQB);
    EXPECT_TRUE(a - b == 0 || a - b == 1) << "field " << f << ": " << a << " / " << b;
    EXPECT_GE(ram16(VCNT), f - 1);
    EXPECT_LE(ram16(VCNT), f);
    // Between fields the 68000 is in the work-RAM loop.
    EXPECT_GE(regs.pc & 0xFFFFFF, 0xFF0000u) << "field " << f;
    EXPECT_LT(regs.pc & 0xFFFFFF, 0xFF0040u) << "field " << f;
  }
  // Each copy costs about 80 lines (16384 bytes at 205 a line): some 32 in
  // ten fields.
  const int copies = ram16(SEQB);
  EXPECT_GE(copies, 30);
  EXPECT_LE(copies, 34);
  EXPECT_EQ(cpu68k_frozen, 0);
  // The VRAM holds the cartridge's first 16 KB (zeros past its end).
  ASSERT_LT(cpu68k_romlen, 0x4000u);
  for (uint32_t a = 0; a < 0x4000; a++)
    ASSERT_EQ(vdp_vram[a], a < cpu68k_romlen ? cpu68k_rom[a] : 0) << a;
}

TEST_F(VdpCart, SingleSteps)
{
  // One instruction at a time: the clock grows by each instruction's
  // clocks and the events that fall due run after it.
  load("vdp_irq.bin");
  regs.regs[0] = regs.regs[1] = regs.regs[2] = regs.regs[3] = 0x8000;
  const uint32_t pc0 = regs.pc;
  event_dostep();   // move.w #0x2700,sr
  EXPECT_NE(regs.pc, pc0);
  EXPECT_GT(cpu68k_clocks, 0u);
  EXPECT_EQ(vdp_event, 1);   // line 0's start ran; its next event is ahead
  EXPECT_EQ(vdp_nextevent, 38 - (int32_t)cpu68k_clocks);
  int steps = 1;
  while (vdp_line == 0 && steps < 1000) {
    const uint32_t before = cpu68k_clocks;
    event_dostep();
    steps++;
    EXPECT_GT(cpu68k_clocks, before);
    EXPECT_GE(vdp_event, 1);
    EXPECT_LE(vdp_event, 4);
  }
  EXPECT_EQ(vdp_line, 1);
  EXPECT_GE(cpu68k_clocks, 487u);
  EXPECT_LT(cpu68k_clocks, 487u + 40);
  EXPECT_GT(vdp_nextevent, 0);
}

TEST_F(VdpCart, Z80DmaAtLineEndsAndInsideFreezes)
{
  // The Z80 starts DMAs while it catches up at the ends of lines, also
  // inside the 68000's own DMA freezes. Each meets the line end under way:
  // it is reported, time passes, and the line end does not run twice; the
  // outer freeze keeps the 68000 held, so the 68000 code stays intact.
  load("vdp_z80dma.bin");
  const uint32_t frames = cpu68k_frames;
  stdout_capture cap;
  headless_run(6);
  const std::string out = cap.end();
  EXPECT_EQ(cpu68k_frames, frames + 6);
  EXPECT_NE(out.find("assertion failed: bad vdp_event in event_freeze_clocks: 5"), std::string::npos);
  ASSERT_NE(cpuz80_ram, nullptr);
  EXPECT_GT(cpuz80_ram[0x1F80], 10);
  const int a = ram16(SEQA), b = ram16(SEQB);
  EXPECT_TRUE(a - b == 0 || a - b == 1) << a << " / " << b;
  EXPECT_GT(b, 5);
  EXPECT_GE(regs.pc & 0xFFFFFF, 0xFF0000u);
  EXPECT_LT(regs.pc & 0xFFFFFF, 0xFF0040u);
  EXPECT_GE(ram16(VCNT), 5);
  EXPECT_LE(ram16(VCNT), 6);
  EXPECT_EQ(cpu68k_frozen, 0);
  EXPECT_GE(vdp_event, 1);
  EXPECT_LE(vdp_event, 4);
}

TEST_F(VdpCart, ProgramWaitingForAFillAlwaysGoesOn)
{
  // Six fills, each waited for on the busy bit: into VRAM, CRAM and VSRAM,
  // cancelled by a register write, cancelled by a new command, and armed
  // with a read command. The program gets through all of them.
  load("vdp_fill.bin");
  headless_run(3);
  EXPECT_EQ(ram16(FILLS), 6);
  EXPECT_FALSE(vdp_status() & 2);
  // VRAM: the word, then the high byte at every odd byte of the next 16 words.
  EXPECT_EQ(vdp_vram[0x1000], 0xAB);
  for (unsigned a = 0x1003; a <= 0x1021; a += 2)
    EXPECT_EQ(vdp_vram[a], 0xAB) << std::hex << a;
  EXPECT_EQ(vdp_vram[0x1023], 0);
  // CRAM and VSRAM: the whole word at entries 8-16.
  for (unsigned i = 8; i <= 16; i++) {
    EXPECT_EQ(vdp_cram[2 * i] << 8 | vdp_cram[2 * i + 1], 0x0EEE) << i;
    EXPECT_EQ(vdp_vsram[2 * i] << 8 | vdp_vsram[2 * i + 1], 0x0123) << i;
  }
  EXPECT_EQ(vdp_cram[34] << 8 | vdp_cram[35], 0x0222);   // entry 17 keeps its colour
  EXPECT_EQ(vdp_vsram[34] << 8 | vdp_vsram[35], 0);
  // The cancelled fills wrote nothing but a plain word.
  for (unsigned a = 0x2000; a < 0x2040; a++)
    EXPECT_EQ(vdp_vram[a], 0) << std::hex << a;
  EXPECT_EQ(vdp_vram[0x3000], 0xEF);
  for (unsigned a = 0x3001; a < 0x3040; a++)
    EXPECT_EQ(vdp_vram[a], 0) << std::hex << a;
}

TEST_F(VdpCart, LongReadsOfStatusAndCounterSeeTheVerticalBlank)
{
  // The program waits for each vertical blank through long reads of the
  // control port: two status words, each with its own side effects.
  load("vdp_long.bin");
  headless_run(5);
  EXPECT_GE(ram16(LCNT), 4);
  EXPECT_LE(ram16(LCNT), 5);
  const uint32_t st = ram32(LSTAT);
  EXPECT_TRUE(st & 0x0008) << std::hex << st;
  EXPECT_TRUE(st & 0x00080000) << std::hex << st;
  // Bit 7 (vertical interrupt happened) is cleared by the first read: the
  // second word of the first pair read in the blank no longer has it.
  EXPECT_TRUE(st & 0x00800000) << std::hex << st;
  EXPECT_FALSE(st & 0x0080) << std::hex << st;
  // The H/V counter twice, in the blank (V from 0xE0 on an NTSC machine).
  const uint32_t hv = ram32(LHV);
  EXPECT_EQ(hv >> 16, hv & 0xFFFF);
  EXPECT_GE(hv >> 24, 0xE0u) << std::hex << hv;
}

TEST_F(VdpCart, PictureChangesUnderTheBeamFromTheLineAfterTheWrite)
{
  // From the line its field begins changing on (FIRST), each line's
  // interrupt changes one kind of thing by the line's number modulo 8 (see
  // the cartridge). Every line is drawn when it is shown: the lines above the
  // first change are the picture the field began with, the change shows from
  // the line after the interrupt that made it (two lines after for the VRAM
  // copy, which takes its time), a colour alone changes no picture byte, and
  // the last line is drawn from the VDP as the field leaves it. The sprite at
  // horizontal position 1 is logged on each of its 16 lines.
  constexpr uint32_t FIRST = 0x8040;
  const char *const kHpos = "Warning: Use of hpos = 1 in plotter";
  // By kind of the first change: the lines after its line it shows on
  // first, 0 for none (the next kind's shows).
  constexpr int kShows[8] = {1, 1, 1, 0, 2, 1, 0, 0};
  const int savedlevel = kes_loglevel;
  load("vdp_midline.bin");
  headless.render = true;
  auto draw = [](std::vector<uint8_t> &pic) {
    const int level = kes_loglevel;
    kes_loglevel = 0;
    pic.assign(224 * 320, 0);
    for (unsigned l = 0; l < 224; l++)
      vdp_renderline(l, &pic[320 * l], 0);
    kes_loglevel = level;
  };
  headless_run(6);   // the set-up's last field
  ASSERT_EQ(ram16(FIRST), 120);
  int kinds = 0;
  for (int f = 0; f < 8; f++) {
    SCOPED_TRACE(f);
    std::vector<uint8_t> before, after;
    draw(before);
    const int first = ram16(FIRST);
    ASSERT_EQ(first, 120 + f);
    kes_loglevel = 3;
    stdout_capture cap;
    headless_run(1);
    const std::string out = cap.end();
    kes_loglevel = savedlevel;
    draw(after);
    ASSERT_EQ(vdp_vislines, 224);
    int logged = 0;
    for (size_t p = out.find(kHpos); p != std::string::npos; p = out.find(kHpos, p + 1))
      logged++;
    EXPECT_EQ(logged, 16);
    int changed = 224;
    for (int l = 0; l < 224 && changed == 224; l++)
      if (std::memcmp(headless.frame[l], &before[320 * l], 320))
        changed = l;
    if (kShows[first & 7]) {
      EXPECT_EQ(changed, first + kShows[first & 7]);
      kinds++;
    } else {
      EXPECT_GT(changed, first + 1);
    }
    // Drawn as the field leaves the VDP: the last line, not all of them.
    int asleft = 0;
    for (int l = 0; l < 224; l++)
      asleft += !std::memcmp(headless.frame[l], &after[320 * l], 320);
    EXPECT_TRUE(!std::memcmp(headless.frame[223], &after[320 * 223], 320));
    EXPECT_LT(asleft, 224 - 64);
  }
  EXPECT_EQ(kinds, 5);
}

} // namespace
