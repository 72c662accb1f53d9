// A whole machine: a 68000 cartridge loads a Z80 program through the Z80 RAM
// window and lets it run; the Z80 writes work RAM through its bank window,
// the sound chips through its ports, and takes its field interrupts.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cpu68k.h"
#include "cpuz80.h"
#include "headless.h"
#include "kes.h"
#include "testutil.h"

namespace {

bool contains(const std::vector<uint8_t> &hay, const std::vector<uint8_t> &needle)
{
  return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

TEST(Z80Cart, Z80ProgramWritesWorkRamAndSoundChips)
{
  headless_init();
  kes_musiclog = 1; // GYM: register writes as records
  ASSERT_EQ(headless_load(cart_path("z80_pattern.bin").c_str()), nullptr);
  headless_run(10);
  kes_musiclog = 0;

  EXPECT_EQ(cpuz80_active, 1);
  EXPECT_EQ(cpuz80_resetting, 0);
  EXPECT_EQ(cpuz80_bank, 0xFF8000u);
  ASSERT_NE(cpu68k_ram, nullptr);
  EXPECT_EQ(cpu68k_ram[0x8120], 0xA5);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(cpu68k_ram[0x8100 + i], 3 * i + 1) << i;

  // One interrupt a field once the Z80 has enabled them (in the first
  // field), the same count for the 68000's vertical interrupt.
  const int z80_ints = cpuz80_ram[0x1F80];
  EXPECT_GE(z80_ints, 8);
  EXPECT_LE(z80_ints, 10);
  EXPECT_GE(cpu68k_ram[0x8110], z80_ints - 1); // copied by the Z80's loop
  EXPECT_LE(cpu68k_ram[0x8110], z80_ints);
  const int m68k_ints = be16(cpu68k_ram + 0x8200);
  EXPECT_GE(m68k_ints, 9);
  EXPECT_LE(m68k_ints, 10);

  EXPECT_TRUE(contains(headless.musiclog, {0x01, 0x30, 0x71}));
  EXPECT_TRUE(contains(headless.musiclog, {0x02, 0x31, 0x5C}));
  EXPECT_TRUE(contains(headless.musiclog, {0x03, 0x9F}));
}

} // namespace
