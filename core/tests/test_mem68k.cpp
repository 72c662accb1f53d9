// The 68000 memory map: page tables, every region's reads and writes, the
// pads, the Z80 lines and the log lines of invalid accesses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpuz80.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "testutil.h"

#include "cpu68k.h"
#include "reg68k.h"
#include "vdp.h"

namespace {

// The seven helpers go through the page tables as the 68000 core's addresses would: the top 12 of
// 24 address bits pick the entry, the handler gets the full address. 0xA10003 uses entry 0xA10. An
// address of 0x1000000 or more would index past the 0x1000 entries.
uint8_t fb(uint32_t a) { return mem68k_fetch_byte[a >> 12](a); }
uint16_t fw(uint32_t a) { return mem68k_fetch_word[a >> 12](a); }
uint32_t fl(uint32_t a) { return mem68k_fetch_long[a >> 12](a); }
void sb(uint32_t a, uint8_t v) { mem68k_store_byte[a >> 12](a, v); }
void sw(uint32_t a, uint16_t v) { mem68k_store_word[a >> 12](a, v); }
void sl(uint32_t a, uint32_t v) { mem68k_store_long[a >> 12](a, v); }
uint8_t *mp(uint32_t a) { return mem68k_memptr[a >> 12](a); }

// The expected log lines begin with this value as eight hex digits, "00012340", so changing it
// means changing the texts too.
constexpr uint32_t TEST_PC = 0x00012340;
constexpr uint32_t ROMLEN = 0x1001; // odd on purpose: the last word is half outside

// Puts small buffers of its own behind the global ROM, RAM and Z80 RAM pointers for the length of
// one test. The handlers look at those globals at each access, not just at init, so a test may
// swap or null a pointer midway without calling mem68k_init again.
class Mem68kTest : public ::testing::Test {
protected:
  std::vector<uint8_t> rom;
  // Holds 64 KiB plus four spare bytes. An access at offset 0xFFFF of up to four bytes ends at
  // 0x10002 and stays inside; with a plain 0x10000 bytes it would run off the vector.
  std::vector<uint8_t> ram;
  std::vector<uint8_t> zram;
  uint8_t *saved_rom = nullptr;
  uint32_t saved_romlen = 0;
  uint8_t *saved_ram = nullptr;
  uint8_t *saved_zram = nullptr;
  int saved_level = 0;

  // Saves the globals first, then points them at the buffers. The vectors must not be resized
  // afterwards, since the globals hold raw pointers to their storage.
  void SetUp() override
  {
    saved_rom = cpu68k_rom;
    saved_romlen = cpu68k_romlen;
    saved_ram = cpu68k_ram;
    saved_zram = cpuz80_ram;
    saved_level = kes_loglevel;

    rom.assign(ROMLEN, 0);
    // The step of 7 is odd, so 256 neighbouring bytes are all different (3, 10, 17, ...). A
    // handler that reads one byte off or swaps the byte order therefore gives a wrong value.
    for (uint32_t i = 0; i < ROMLEN; i++)
      rom[i] = (uint8_t)(i * 7 + 3);
    ram.assign(0x10004, 0);
    zram.assign(0x2000, 0);
    cpu68k_rom = rom.data();
    cpu68k_romlen = ROMLEN;
    cpu68k_ram = ram.data();
    cpuz80_ram = zram.data();
    regs.pc = TEST_PC;
    kes_loglevel = 2; // critical and normal lines
    // Builds the page tables and clears the pads and port latches, so no pad state leaks from the
    // previous test. Zero means success; anything else ends the setup and the test body is not
    // run.
    ASSERT_EQ(mem68k_init(), 0);
  }

  // The buffers die with the fixture object right after this, so the globals have to be back on
  // their old memory before then.
  void TearDown() override
  {
    cpu68k_rom = saved_rom;
    cpu68k_romlen = saved_romlen;
    cpu68k_ram = saved_ram;
    cpuz80_ram = saved_zram;
    kes_loglevel = saved_level;
  }
};

// Builds an expected critical line, which is printed from log level 1 up. Its sibling below builds
// a normal line, which needs level 2.
std::string crit(const std::string &text) { return "[CRIT ] " + text + "\n"; }
std::string norm(const std::string &text) { return "[---- ] " + text + "\n"; }

// ---- tables ----------------------------------------------------------------

TEST_F(Mem68kTest, RowsAppliedInOrderGiveTheMap)
{
  // Representative pages of each region; every page of a region must carry
  // the same seven functions as its representative, and regions differ.
  struct span { unsigned first, last, rep; };
  // The spans join end to end from page 0 to 0xFFF. A representative may lie in another span: page
  // 0xA05 must match 0xA00, because the Z80 RAM window continues on both sides of the YM2612 and
  // bank pages.
  const span spans[] = {
      {0x000, 0x3FF, 0x000}, // cartridge
      {0x400, 0x9FF, 0x400}, // invalid
      {0xA00, 0xA03, 0xA00}, // Z80 RAM
      {0xA04, 0xA04, 0xA04}, // YM2612
      {0xA05, 0xA05, 0xA00},
      {0xA06, 0xA06, 0xA06}, // bank
      {0xA07, 0xA0B, 0xA00},
      {0xA0C, 0xA0F, 0x400},
      {0xA10, 0xA10, 0xA10}, // I/O
      {0xA11, 0xA11, 0xA11}, // Z80 lines
      {0xA12, 0xBFF, 0x400},
      {0xC00, 0xC00, 0xC00}, // VDP
      {0xC01, 0xDFF, 0x400},
      {0xE00, 0xFFF, 0xE00}, // work RAM
  };
  unsigned covered = 0;
  for (const span &s : spans) {
    // The page count advances together with the page, so it ends as the sum of the span lengths.
    for (unsigned p = s.first; p <= s.last; p++, covered++) {
      SCOPED_TRACE(testing::Message() << "page " << std::hex << p);
      EXPECT_EQ(mem68k_memptr[p], mem68k_memptr[s.rep]);
      EXPECT_EQ(mem68k_fetch_byte[p], mem68k_fetch_byte[s.rep]);
      EXPECT_EQ(mem68k_fetch_word[p], mem68k_fetch_word[s.rep]);
      EXPECT_EQ(mem68k_fetch_long[p], mem68k_fetch_long[s.rep]);
      EXPECT_EQ(mem68k_store_byte[p], mem68k_store_byte[s.rep]);
      EXPECT_EQ(mem68k_store_word[p], mem68k_store_word[s.rep]);
      EXPECT_EQ(mem68k_store_long[p], mem68k_store_long[s.rep]);
    }
  }
  // A page left out of the spans, or listed twice, would move the sum away from the table size.
  EXPECT_EQ(covered, MEM68K_PAGES);
  // One page per distinct region. Comparing them pairwise shows that no two regions share a byte
  // handler, which the check against a representative alone could not tell.
  const unsigned reps[] = {0x000, 0x400, 0xA00, 0xA04, 0xA06, 0xA10, 0xA11, 0xC00, 0xE00};
  for (unsigned a : reps)
    for (unsigned b : reps)
      if (a != b) {
        EXPECT_NE(mem68k_fetch_byte[a], mem68k_fetch_byte[b]) << std::hex << a << " " << b;
        EXPECT_NE(mem68k_store_byte[a], mem68k_store_byte[b]) << std::hex << a << " " << b;
      }
  // Only the cartridge and the work RAM have their own memptr.
  EXPECT_NE(mem68k_memptr[0x000], mem68k_memptr[0x400]);
  EXPECT_NE(mem68k_memptr[0xE00], mem68k_memptr[0x400]);
  // These regions share the invalid area's memptr, so asking for a pointer there is logged and
  // answered with the image start.
  for (unsigned p : {0xA00u, 0xA04u, 0xA06u, 0xA10u, 0xA11u, 0xC00u})
    EXPECT_EQ(mem68k_memptr[p], mem68k_memptr[0x400]);
  // The terminating row is empty.
  const mem68k_region *r = mem68k_def;
  int rows = 0;
  // Both fields are tested because a row starting at page 0 has a zero start and must not end the
  // walk.
  while (r->start || r->end)
    r++, rows++;
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(r->fetch_byte, nullptr);
}

// Dirties both port latches and both pads, then expects a second init to wipe them.
TEST_F(Mem68kTest, InitClearsPadsAndPorts)
{
  sb(0xA10003, 0x40);
  sb(0xA10009, 0x40);
  mem68k_cont[0].a = 1;
  mem68k_cont[1].start = 1;
  ASSERT_EQ(mem68k_init(), 0);
  // The OR of the eight buttons is zero only if none of them is still set.
  for (const mem68k_buttons &b : mem68k_cont)
    EXPECT_EQ(b.a | b.b | b.c | b.up | b.down | b.left | b.right | b.start, 0);
  EXPECT_EQ(fb(0xA10009), 0);
  // Control 0 and data 0 (TH low), nothing pressed: up, down, a, start released.
  EXPECT_EQ(fb(0xA10003), 0x33);
}

// ---- cartridge image -------------------------------------------------------

TEST_F(Mem68kTest, RomReadsAtEvenAndOddAddresses)
{
  // 0xFFD is the last address at which a long still fits: it takes 0xFFD to 0x1000, and 0x1000 is
  // the final byte of the image. The long also crosses from page 0 to page 1, but only the page of
  // its first byte chooses the handler.
  struct { uint32_t a; } cases[] = {{0}, {1}, {0x100}, {0x7FF}, {0xFFC}, {0xFFD}};
  for (auto c : cases) {
    const uint32_t a = c.a;
    SCOPED_TRACE(a);
    EXPECT_EQ(fb(a), rom[a]);
    EXPECT_EQ(fw(a), (uint16_t)(rom[a] << 8 | rom[a + 1]));
    EXPECT_EQ(fl(a), (uint32_t)rom[a] << 24 | rom[a + 1] << 16 | rom[a + 2] << 8 | rom[a + 3]);
  }
  stdout_capture cap;
  // Bytes past the image read 0 without a message when the access starts inside.
  EXPECT_EQ(fw(0x1000), rom[0x1000] << 8);
  // Two bytes remain from 0xFFF, so they fill the upper half of the long and the lower half is
  // zero.
  EXPECT_EQ(fl(0xFFF), (uint32_t)rom[0xFFF] << 24 | rom[0x1000] << 16);
  EXPECT_EQ(fl(0xFFE), (uint32_t)rom[0xFFE] << 24 | rom[0xFFF] << 16 | rom[0x1000] << 8);
  EXPECT_EQ(cap.end(), "");
}

// The image length is the first bad address, so 0x1001 already fails. Stores fail everywhere in
// the region, also inside the image at 0x10, and the comparison with the copy shows that they are
// dropped after being logged.
TEST_F(Mem68kTest, RomPastTheEndAndStoresAreLogged)
{
  const std::vector<uint8_t> before = rom;
  stdout_capture cap;
  EXPECT_EQ(fb(0x1001), 0);
  EXPECT_EQ(fw(0x3FFFFE), 0);
  EXPECT_EQ(fl(0x2000), 0u);
  sb(0x10, 0xAB);
  sw(0x11, 0x1234);
  sl(0x3FFFFF, 0xDEADBEEF);
  EXPECT_EQ(cap.end(),
            crit("00012340 [ROM] Invalid memory fetch (byte) 0x1001") +
                crit("00012340 [ROM] Invalid memory fetch (word) 0x3FFFFE") +
                crit("00012340 [ROM] Invalid memory fetch (long) 0x2000") +
                crit("00012340 [ROM] Invalid memory store (byte) 0x10 = AB") +
                crit("00012340 [ROM] Invalid memory store (word) 0x11 = 1234") +
                crit("00012340 [ROM] Invalid memory store (long) 0x3FFFFF = DEADBEEF"));
  EXPECT_EQ(rom, before);
}

// With a length of 0 no access can start inside the image, so the null pointer is not followed.
// Level 0 keeps log lines out of the test output.
TEST_F(Mem68kTest, RomWithoutImageReadsZero)
{
  cpu68k_rom = nullptr;
  cpu68k_romlen = 0;
  kes_loglevel = 0;
  EXPECT_EQ(fb(0), 0);
  EXPECT_EQ(fw(0), 0);
  EXPECT_EQ(fl(4), 0u);
}

// ---- memptr ----------------------------------------------------------------

TEST_F(Mem68kTest, MemptrPointsIntoTheMemories)
{
  stdout_capture cap;
  // Away from the end of a memory the result points straight into it, with no copy. For work RAM
  // the low 16 bits are the offset: 0xE01234 gives 0x1234.
  EXPECT_EQ(mp(0x200), rom.data() + 0x200);
  EXPECT_EQ(mp(0xFF0000), ram.data());
  EXPECT_EQ(mp(0xE01234), ram.data() + 0x1234);
  EXPECT_EQ(mp(0xFFFFF0), ram.data() + 0xFFF0);
  EXPECT_EQ(cap.end(), "");
}

TEST_F(Mem68kTest, MemptrNearTheEndGivesZeroPaddedBytes)
{
  // Each pointer must carry MEM68K_MEMPTR_BYTES readable bytes: the memory's
  // own bytes while they last, then zeros.
  ram[0xFFFE] = 0x4E;
  // The marks in the first and last spare byte show that the four bytes past 64 KiB count as the
  // memory's own, and zeros start only after them.
  ram[0xFFFF] = 0x71;
  ram[0x10000] = 0x12;
  ram[0x10003] = 0x34;
  struct {
    uint32_t addr;
    const uint8_t *src;
    // Bytes left from the address to the end of the buffer: 0x1001 - 0xFFA = 7 for the first row,
    // and 0x10004 - 0xFFFE = 6 for the first RAM row.
    uint32_t have;
  } cases[] = {
      {0x0FFA, rom.data() + 0xFFA, ROMLEN - 0xFFA},
      {0x1000, rom.data() + 0x1000, 1},
      {0xFFFFFE, ram.data() + 0xFFFE, 6},
      {0xFEFFF8, ram.data() + 0xFFF8, 12},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.addr);
    const uint8_t *p = mp(c.addr);
    ASSERT_NE(p, nullptr);
    // The source is read only while i is below the bytes left, so the check itself stays within
    // the buffer.
    for (uint32_t i = 0; i < MEM68K_MEMPTR_BYTES; i++)
      EXPECT_EQ(p[i], i < c.have ? c.src[i] : 0) << i;
  }
}

// A bad address still yields readable memory, the start of the image, so a caller fetching code
// needs no null check. An address past the image has a message of its own; the VDP page gives the
// same message as an unmapped page.
TEST_F(Mem68kTest, MemptrForBadAddressesGivesImageStartAndLogs)
{
  stdout_capture cap;
  EXPECT_EQ(mp(0x1001), rom.data());
  EXPECT_EQ(mp(0x500000), rom.data());
  EXPECT_EQ(mp(0xC00004), rom.data());
  EXPECT_EQ(cap.end(), crit("00012340 [MEM] Invalid memory access to ROM 0x1001") +
                           crit("00012340 [MEM] Invalid memory access 0x500000") +
                           crit("00012340 [MEM] Invalid memory access 0xC00004"));
}

// Even with nothing loaded the caller gets a full run of MEM68K_MEMPTR_BYTES zeros, both for the
// missing memory itself and for the fallback to the image start.
TEST_F(Mem68kTest, MemptrWithoutImageOrRamIsNeverNull)
{
  cpu68k_rom = nullptr;
  cpu68k_romlen = 0;
  cpu68k_ram = nullptr;
  kes_loglevel = 0;
  for (uint32_t a : {0x000000u, 0x000200u, 0x500000u, 0xA10000u, 0xFF0000u, 0xFFFFFEu}) {
    const uint8_t *p = mp(a);
    ASSERT_NE(p, nullptr) << std::hex << a;
    for (uint32_t i = 0; i < MEM68K_MEMPTR_BYTES; i++)
      EXPECT_EQ(p[i], 0) << std::hex << a << " " << i;
  }
  // A tiny image: the pointer still has a full zero-padded area.
  uint8_t tiny[2] = {0x60, 0xFE};
  cpu68k_rom = tiny;
  // The image is now shorter than a full pointer area. The fallback for 0x400000 must therefore
  // give a padded area, because reading on from the image itself would leave the two-byte array.
  cpu68k_romlen = 2;
  const uint8_t *p = mp(0x400000);
  EXPECT_EQ(p[0], 0x60);
  EXPECT_EQ(p[1], 0xFE);
  for (uint32_t i = 2; i < MEM68K_MEMPTR_BYTES; i++)
    EXPECT_EQ(p[i], 0);
}

// ---- invalid areas ---------------------------------------------------------

TEST_F(Mem68kTest, InvalidAreasReadZeroAndLog)
{
  // Picks addresses at or near both ends of the unmapped stretches, so a region row that is a page
  // too long or too short is caught.
  const uint32_t addrs[] = {0x400000, 0x9FFFFF, 0xA0C000, 0xA0FFFE, 0xA12000, 0xB00000,
                            0xC01000, 0xDFFFFC};
  for (uint32_t a : addrs) {
    char hex[16];
    // Upper-case hex without leading zeros, the form the log lines use for addresses.
    std::snprintf(hex, sizeof hex, "%X", a);
    stdout_capture cap;
    EXPECT_EQ(fb(a), 0);
    EXPECT_EQ(fw(a), 0);
    EXPECT_EQ(fl(a), 0u);
    sb(a, 0x12);
    sw(a, 0x3456);
    sl(a, 0x789ABCDE);
    const std::string h = hex;
    // The order of the expected lines is the order of the six calls above. Stored values appear at
    // their own width, byte, word or long.
    EXPECT_EQ(cap.end(), crit("00012340 [MEM] Invalid memory fetch (byte) 0x" + h) +
                             crit("00012340 [MEM] Invalid memory fetch (word) 0x" + h) +
                             crit("00012340 [MEM] Invalid memory fetch (long) 0x" + h) +
                             crit("00012340 [MEM] Invalid memory store (byte) 0x" + h + " = 12") +
                             crit("00012340 [MEM] Invalid memory store (word) 0x" + h + " = 3456") +
                             crit("00012340 [MEM] Invalid memory store (long) 0x" + h +
                                  " = 789ABCDE"));
  }
}

// Makes the same two accesses at levels 0 and 1: one logs a critical line, the other a normal one.
// The level is looked at when a line is logged, so changing it between accesses takes effect at
// once.
TEST_F(Mem68kTest, LogLinesFollowTheLevel)
{
  kes_loglevel = 0;
  stdout_capture cap;
  EXPECT_EQ(fb(0xB00000), 0);
  sb(0xA10007, 1); // normal level
  EXPECT_EQ(cap.end(), "");
  kes_loglevel = 1;
  // The first capture was closed by reading it, so the second pass needs a new one.
  stdout_capture cap2;
  EXPECT_EQ(fb(0xB00000), 0);
  sb(0xA10007, 1);
  EXPECT_EQ(cap2.end(), crit("00012340 [MEM] Invalid memory fetch (byte) 0xB00000"));
}

// ---- work RAM --------------------------------------------------------------

TEST_F(Mem68kTest, WorkRamMirrorsAndByteOrder)
{
  // Big-endian: the highest byte goes to the lowest offset.
  sl(0xFF0010, 0x11223344);
  EXPECT_EQ(ram[0x10], 0x11);
  EXPECT_EQ(ram[0x13], 0x44);
  // Work RAM repeats every 64 KiB from 0xE00000 to 0xFFFFFF, so one store shows up under each of
  // these bases.
  for (uint32_t base : {0xE00000u, 0xE10000u, 0xF70000u, 0xFF0000u}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(fl(base + 0x10), 0x11223344u);
    // The handlers accept odd addresses and work byte by byte: offsets 0x11 and 0x12 hold 0x22 and
    // 0x33. A 68000 address error is not their business.
    EXPECT_EQ(fw(base + 0x11), 0x2233);
    EXPECT_EQ(fb(base + 0x13), 0x44);
  }
  sw(0xE00021, 0xABCD); // odd address: offsets 0x21 and 0x22
  EXPECT_EQ(ram[0x21], 0xAB);
  EXPECT_EQ(ram[0x22], 0xCD);
  sb(0xE8FFFF, 0x5A);
  EXPECT_EQ(ram[0xFFFF], 0x5A);
}

// A long at offset 0xFFFE runs on into the spare bytes at 0x10000 instead of wrapping to offset 0.
// The Z80 RAM window below does wrap, so the two must not share this rule.
TEST_F(Mem68kTest, WorkRamLongAtTheEndUsesSpareBytes)
{
  sl(0xFFFFFE, 0xCAFEBABE);
  EXPECT_EQ(ram[0xFFFE], 0xCA);
  EXPECT_EQ(ram[0xFFFF], 0xFE);
  EXPECT_EQ(ram[0x10000], 0xBA);
  EXPECT_EQ(ram[0x10001], 0xBE);
  // Offsets 0 and 1 would hold 0xBA and 0xBE if the access wrapped.
  EXPECT_EQ(ram[0], 0);
  EXPECT_EQ(ram[1], 0);
  EXPECT_EQ(fl(0xFFFFFE), 0xCAFEBABEu);
  // An odd word at the very last offset puts its low byte in the first spare byte, over the 0xBA
  // from before.
  sw(0xFFFFFF, 0x1234);
  EXPECT_EQ(ram[0xFFFF], 0x12);
  EXPECT_EQ(ram[0x10000], 0x34);
  EXPECT_EQ(fw(0xFFFFFF), 0x1234);
}

// Without RAM the reads give 0 and the stores are dropped. For the stores, getting to the end
// without a crash is the whole check.
TEST_F(Mem68kTest, WorkRamBeforeAllocationIsHarmless)
{
  cpu68k_ram = nullptr;
  EXPECT_EQ(fb(0xFF0000), 0);
  EXPECT_EQ(fw(0xFF0000), 0);
  EXPECT_EQ(fl(0xFF0000), 0u);
  sb(0xFF0000, 1);
  sw(0xFF0000, 1);
  sl(0xFF0000, 1);
}

// ---- Z80 RAM window --------------------------------------------------------

TEST_F(Mem68kTest, Z80RamWindow)
{
  zram[0] = 0x12;
  zram[1] = 0x34;
  zram[2] = 0x56;
  zram[3] = 0x78;
  // One byte appears in both halves, so the word at offset 0 is 0x1212 and not 0x1234.
  EXPECT_EQ(fw(0xA00000), 0x1212);
  EXPECT_EQ(fw(0xA00001), 0x3434);
  EXPECT_EQ(fl(0xA02000), 0x12345678u);
  zram[0x1003] = 0x5C;
  EXPECT_EQ(fb(0xA05003), 0x5C);    // 0xA05000-0xA05FFF: offsets 0x1000-0x1FFF
  EXPECT_EQ(fb(0xA09003), 0x5C);
  EXPECT_EQ(fb(0xA0BFFF), zram[0x1FFF]);
  // Only 0xAB is written; the 0x34 at offset 1 must survive.
  sw(0xA00000, 0xABCD);
  EXPECT_EQ(zram[0], 0xAB);
  EXPECT_EQ(zram[1], 0x34);
  sb(0xA07005, 0x99);
  EXPECT_EQ(zram[0x1005], 0x99);
  sb(0xA0A005, 0x98);
  EXPECT_EQ(zram[0x0005], 0x98);
  // A long at 0x1FFE runs round to offsets 0 and 1.
  sl(0xA01FFE, 0x01020304);
  EXPECT_EQ(zram[0x1FFE], 0x01);
  EXPECT_EQ(zram[0x1FFF], 0x02);
  EXPECT_EQ(zram[0], 0x03);
  EXPECT_EQ(zram[1], 0x04);
  // 0xA03FFE is the mirror of 0xA01FFE, and the read wraps to offsets 0 and 1 just as the store
  // did.
  EXPECT_EQ(fl(0xA03FFE), 0x01020304u);
}

// The window works whether or not the Z80 has its bus, so neither reads nor stores depend on
// cpuz80_active.
TEST_F(Mem68kTest, Z80RamWindowIgnoresTheBusLines)
{
  cpuz80_active = 1;
  sb(0xA00010, 0x77);
  EXPECT_EQ(fb(0xA00010), 0x77);
  cpuz80_active = 0;
  sb(0xA00011, 0x88);
  EXPECT_EQ(fb(0xA00011), 0x88);
  EXPECT_EQ(zram[0x10], 0x77);
}

// ---- YM2612 ports ----------------------------------------------------------

TEST_F(Mem68kTest, YamInvalidAccessesLogOffsets)
{
  stdout_capture cap;
  EXPECT_EQ(fb(0xA04004), 0);
  sb(0xA04FFF, 0x10);
  EXPECT_EQ(fw(0xA04000), 0);
  EXPECT_EQ(fl(0xA04002), 0u);
  sw(0xA04000, 0x2A80);
  sl(0xA04001, 0x01020304);
  EXPECT_EQ(cap.end(), crit("00012340 [YAM] Invalid YAM fetch (byte) 0x4") +
                           crit("00012340 [YAM] Invalid YAM store (byte) 0xFFF") +
                           crit("00012340 [YAM] Invalid memory fetch (word) 0x0") +
                           crit("00012340 [YAM] Invalid memory fetch (long) 0x2") +
                           crit("00012340 [YAM] Invalid memory store (word) 0x0 = 2A80") +
                           crit("00012340 [YAM] Invalid memory store (long) 0x1 = 1020304"));
}

// ---- bank register ---------------------------------------------------------

TEST_F(Mem68kTest, BankInvalidAccessesLog)
{
  stdout_capture cap;
  EXPECT_EQ(fb(0xA06000), 0);
  EXPECT_EQ(fw(0xA06002), 0);
  EXPECT_EQ(fl(0xA06FFC), 0u);
  sb(0xA06001, 1);
  sw(0xA06002, 1);
  sl(0xA06000, 0x100);
  EXPECT_EQ(cap.end(), crit("00012340 [BANK] Invalid memory fetch (byte) 0xA06000") +
                           crit("00012340 [BANK] Invalid memory fetch (word) 0xA06002") +
                           crit("00012340 [BANK] Invalid memory fetch (long) 0xA06FFC") +
                           crit("00012340 [BANK] Invalid memory store (byte) 0x1") +
                           crit("00012340 [BANK] Invalid memory store (word) 0x2") +
                           crit("00012340 [BANK] Invalid memory store (long) 0x0 = 100"));
}

// ---- I/O registers and pads ------------------------------------------------

TEST_F(Mem68kTest, VersionRegister)
{
  const uint8_t saved_pal = vdp_pal, saved_overseas = vdp_overseas;
  struct { uint8_t pal, overseas, expect; } cases[] = {
      {0, 0, 0x20}, {1, 0, 0x60}, {0, 1, 0xA0}, {1, 1, 0xE0}};
  for (auto c : cases) {
    vdp_pal = c.pal;
    vdp_overseas = c.overseas;
    EXPECT_EQ(fb(0xA10001), c.expect);
    EXPECT_EQ(fw(0xA10000), c.expect);
  }
  vdp_pal = saved_pal;
  vdp_overseas = saved_overseas;
}

// Bits set in the control latch read back the data latch, the others read the pad, where a pressed
// button is 0. Data bit 6 (TH) picks the half: high gives up, down, left, right, b, c in bits 0 to
// 5; low gives up, down, two zeros, a, start. Up, b and c with TH high: 0x7F - 0x01 - 0x10 - 0x20
// = 0x4E. With control 0, TH still picks the half but reads as 0, hence 0x3F.
TEST_F(Mem68kTest, PadProtocol)
{
  struct pad_case {
    const char *name;
    uint8_t data, ctrl;
    mem68k_buttons pressed;
    uint8_t expect;
  };
  // a, b, c, up, down, left, right, start
  const pad_case cases[] = {
      {"TH1 right", 0x40, 0x40, {0, 0, 0, 0, 0, 0, 1, 0}, 0x77},
      {"TH0 start", 0x00, 0x40, {0, 0, 0, 0, 0, 0, 0, 1}, 0x13},
      {"ctrl0 TH1 none", 0x40, 0x00, {}, 0x3F},
      {"TH1 none", 0x40, 0x40, {}, 0x7F},
      {"TH0 none", 0x00, 0x40, {}, 0x33},
      {"TH1 up b c", 0x40, 0x40, {0, 1, 1, 1, 0, 0, 0, 0}, 0x4E},
      {"TH1 a start ignored", 0x40, 0x40, {1, 0, 0, 0, 0, 0, 0, 1}, 0x7F},
      {"TH0 down a", 0x00, 0x40, {1, 0, 0, 0, 1, 0, 0, 0}, 0x21},
      {"TH0 left right b c ignored", 0x00, 0x40, {0, 1, 1, 0, 0, 1, 1, 0}, 0x33},
      {"TH1 all", 0x40, 0x40, {1, 1, 1, 1, 1, 1, 1, 1}, 0x40},
      {"TH0 all", 0x00, 0x40, {1, 1, 1, 1, 1, 1, 1, 1}, 0x00},
      {"ctrl 0x41 data 0x41", 0x41, 0x41, {0, 0, 0, 1, 0, 0, 0, 0}, 0x7F},
      {"ctrl 0x41 data 0x40 up released", 0x40, 0x41, {}, 0x7E},
      {"ctrl 0xFF reads data", 0xA5, 0xFF, {1, 1, 1, 1, 1, 1, 1, 1}, 0xA5},
      {"bit 7 from data only", 0xC0, 0x40, {}, 0x7F},
      {"bit 7 via ctrl", 0xC0, 0xC0, {}, 0xFF},
  };
  // Control values such as 0x41 are logged as unknown settings, which is not the point here.
  kes_loglevel = 0;
  for (int port = 0; port < 2; port++) {
    // The ports lie two bytes apart, so port 2 has its data at 0xA10005 and its control at
    // 0xA1000B.
    const uint32_t data_addr = 0xA10003 + 2 * port;
    const uint32_t ctrl_addr = 0xA10009 + 2 * port;
    for (const pad_case &c : cases) {
      SCOPED_TRACE(testing::Message() << "port " << port + 1 << ": " << c.name);
      mem68k_cont[port] = c.pressed;
      // The other pad has every button down, so reading the wrong pad would clear bits that should
      // be set.
      mem68k_cont[1 - port] = mem68k_buttons{1, 1, 1, 1, 1, 1, 1, 1};
      sb(data_addr, c.data);
      sb(ctrl_addr, c.ctrl);
      EXPECT_EQ(fb(data_addr), c.expect);
      EXPECT_EQ(fw(data_addr - 1), c.expect);
      EXPECT_EQ(fb(ctrl_addr), c.ctrl);
    }
    mem68k_cont[0] = mem68k_cont[1] = mem68k_buttons{};
  }
}

TEST_F(Mem68kTest, IoReadsAndLogs)
{
  mem68k_cont[0].right = 1;
  sb(0xA10003, 0x40);
  sb(0xA10009, 0x40);
  stdout_capture cap;
  // A byte read at an even offset is invalid, although a word read there is fine and returns the
  // odd byte in its low half.
  EXPECT_EQ(fb(0xA10000), 0);       // even offset
  EXPECT_EQ(fw(0xA10002), 0x0077);  // pad 1 byte in the low half
  // A long is the words at offsets 2 and 4 side by side: pad 1 in the upper half, pad 2 in the
  // lower.
  EXPECT_EQ(fl(0xA10002), 0x00770000u | fb(0xA10005));
  EXPECT_EQ(fb(0xA1000F), 0);
  EXPECT_EQ(fb(0xA10FFF), 0);
  EXPECT_EQ(cap.end(), crit("00012340 [IO] Invalid memory fetch (byte) 0x0") +
                           crit("00012340 [IO] Invalid memory fetch (byte) 0xF") +
                           crit("00012340 [IO] Invalid memory fetch (byte) 0xFFF"));
}

TEST_F(Mem68kTest, IoStores)
{
  stdout_capture cap;
  // An unusual setting is logged but stored all the same, as the read further down shows. 0x40 is
  // the value taken without a message.
  sb(0xA10009, 0x41);
  sb(0xA1000B, 0x40);
  sb(0xA1000B, 0x00);
  sb(0xA10001, 0x12);
  sb(0xA10007, 0xF0);
  sb(0xA1000D, 0x3C);
  // The EXT port mixes its latches as the pads do: output 0xF0 masked with control 0x3C leaves
  // 0x30. The control write therefore has to come before this read.
  EXPECT_EQ(fb(0xA10007), 0x30);
  EXPECT_EQ(fb(0xA10009), 0x41);
  EXPECT_EQ(fb(0xA1000B), 0x00);
  EXPECT_EQ(fb(0xA1000D), 0x3C);
  EXPECT_EQ(cap.end(), crit("00012340 [IO] Unknown controller 1 setting (0x41)") +
                           crit("00012340 [IO] Unknown controller 2 setting (0x0)") +
                           crit("00012340 [IO] Invalid memory store (byte) 0x1") +
                           norm("00012340 [IO] EXT port output set to F0") +
                           norm("00012340 [IO] EXT port ctrl set to 3C") +
                           norm("00012340 [IO] EXT port read"));
}

TEST_F(Mem68kTest, IoWordAndLongStores)
{
  stdout_capture cap;
  sw(0xA10008, 0x0040);   // port 1 control, no message
  sw(0xA10002, 0x1240);   // high byte set: logged, then the low byte is stored
  // A long counts as two word stores, so one instruction sets the control of port 1 at offset 9
  // and of port 2 at offset 0xB.
  sl(0xA10008, 0x00400040);
  // The low byte of a word goes to the odd address after it, which is why the message names offset
  // 0xF and not 0xE.
  sw(0xA1000E, 0x0001);   // offset 0xF: invalid
  EXPECT_EQ(cap.end(), crit("00012340 [IO] Word store to A10002 of 1240") +
                           crit("00012340 [IO] Invalid memory store (byte) 0xF"));
  EXPECT_EQ(fb(0xA10009), 0x40);
  EXPECT_EQ(fb(0xA1000B), 0x40);
  EXPECT_EQ(fb(0xA10003) & 0x40, 0x40); // TH written as 1
}

// ---- Z80 bus request and reset ---------------------------------------------

TEST_F(Mem68kTest, BusRequestReadsActiveLine)
{
  const uint8_t saved = cpuz80_active;
  cpuz80_active = 1;
  EXPECT_EQ(fb(0xA11100), 1);
  EXPECT_EQ(fw(0xA11100), 0x0100);
  cpuz80_active = 0;
  EXPECT_EQ(fb(0xA11100), 0);
  EXPECT_EQ(fw(0xA11100), 0);
  cpuz80_active = saved;
}

TEST_F(Mem68kTest, BusAndResetLineWrites)
{
  const uint8_t saved_active = cpuz80_active, saved_resetting = cpuz80_resetting;
  cpu68k_clocks = 0; // the line changes sync the Z80, which then has no time to run
  cpuz80_active = 0;
  cpuz80_resetting = 1;
  struct step {
    bool word;
    uint32_t addr;
    uint16_t value;
    uint8_t active, resetting;
  };
  // The rows build on each other: each expects both lines after its write, including the one it
  // did not touch. The two registers decode words differently: bus request wants exactly 0x0100,
  // so 0x0101 releases the bus, while reset looks at bit 8 alone, so 0x01FE still releases the
  // reset.
  const step steps[] = {
      {true, 0xA11100, 0x0000, 1, 1},  // bus released
      {true, 0xA11100, 0x0100, 0, 1},  // bus requested
      {true, 0xA11100, 0x0101, 1, 1},  // only exactly 0x0100 requests
      {false, 0xA11100, 0x01, 0, 1},
      {false, 0xA11100, 0xFE, 1, 1},   // byte: bit 0
      {true, 0xA11100, 0x0001, 1, 1},
      {false, 0xA11101, 0x01, 1, 1},   // ignored
      {false, 0xA11200, 0x01, 1, 0},   // reset released
      {false, 0xA11200, 0x00, 1, 1},   // held
      {true, 0xA11200, 0x0100, 1, 0},
      {true, 0xA11200, 0x00FF, 1, 1},  // word: bit 8
      {true, 0xA11200, 0x01FE, 1, 0},
      {false, 0xA11201, 0x00, 1, 0},   // ignored
      {true, 0xA11000, 0x0000, 1, 0},  // ignored
  };
  stdout_capture cap;
  for (const step &s : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << s.addr << " = " << s.value);
    if (s.word)
      sw(s.addr, s.value);
    else
      sb(s.addr, (uint8_t)s.value);
    EXPECT_EQ(cpuz80_active, s.active);
    EXPECT_EQ(cpuz80_resetting, s.resetting);
    // The status read is checked after each step, since it has to follow the active line and not
    // the last value written.
    EXPECT_EQ(fb(0xA11100), s.active);
    EXPECT_EQ(fw(0xA11100), s.active << 8);
  }
  // The ignored writes are silent as well, unlike the invalid ones in
  // CtrlInvalidAccessesLogOffsets.
  EXPECT_EQ(cap.end(), "");
  cpuz80_active = saved_active;
  cpuz80_resetting = saved_resetting;
}

// The bank is filled serially: each write shifts it right by one and puts its bit in at bit 23.
// Writing 1, 0, 1, 0 to an empty bank gives 0x800000, 0x400000, 0xA00000, 0x500000. A byte write
// supplies its bit 0, a word write its bit 8.
TEST_F(Mem68kTest, BankRegisterWrites)
{
  const uint32_t saved = cpuz80_bank;
  cpuz80_bank = 0;
  sb(0xA06000, 0x01);
  EXPECT_EQ(cpuz80_bank, 0x800000u);
  sw(0xA06000, 0x00FF);  // the high byte's bit 0 is shifted in
  EXPECT_EQ(cpuz80_bank, 0x400000u);
  sw(0xA06000, 0x0100);
  EXPECT_EQ(cpuz80_bank, 0xA00000u);
  sb(0xA06000, 0xFE);
  EXPECT_EQ(cpuz80_bank, 0x500000u);
  kes_loglevel = 0;
  sb(0xA06001, 1);       // other addresses leave it alone
  sw(0xA06002, 0x100);
  // A long is refused even at the register's own address, so it shifts in nothing.
  sl(0xA06000, 0x01000100);
  EXPECT_EQ(cpuz80_bank, 0x500000u);
  cpuz80_bank = saved;
}

// What is valid depends on width and direction: 0xA11200 takes a word store but not a word fetch,
// and 0xA11100 gives a word but not a long. Stores to 0xA11000 and to the odd bytes next to the
// registers leave no line.
TEST_F(Mem68kTest, CtrlInvalidAccessesLogOffsets)
{
  stdout_capture cap;
  EXPECT_EQ(fb(0xA11101), 0);
  EXPECT_EQ(fw(0xA11200), 0);
  EXPECT_EQ(fl(0xA11100), 0u);
  sb(0xA11000, 1); // ignored silently
  sb(0xA11001, 1);
  sb(0xA11101, 1);
  sb(0xA11201, 1);
  sw(0xA11000, 1);
  sb(0xA11300, 1);
  sw(0xA11002, 1);
  sl(0xA11100, 0x01000100);
  EXPECT_EQ(cap.end(), crit("00012340 [CTRL] Invalid memory fetch (byte) 0x101") +
                           crit("00012340 [CTRL] Invalid memory fetch (word) 0x200") +
                           crit("00012340 [CTRL] Invalid memory fetch (long) 0x100") +
                           crit("00012340 [CTRL] Invalid memory store (byte) 0x300") +
                           crit("00012340 [CTRL] Invalid memory store (word) 0x2") +
                           crit("00012340 [CTRL] Invalid memory store (long) 0x100 = 1000100"));
}

// ---- VDP ports -------------------------------------------------------------

TEST_F(Mem68kTest, VdpInvalidAccessesLog)
{
  stdout_capture cap;
  EXPECT_EQ(fw(0xC00010), 0);
  EXPECT_EQ(fb(0xC00011), 0);          // byte read = word read at 0x10
  EXPECT_EQ(fw(0xC0000C), 0);
  // A long fetch from the data port is valid at offset 0 but not at 2, and its message carries the
  // word label.
  EXPECT_EQ(fl(0xC00002), 0u);
  sb(0xC00008, 1);
  sb(0xC00010, 0x9F);
  sw(0xC00009, 1);
  sw(0xC00010, 0x9F);
  sw(0xC00020, 1);
  sl(0xC00008, 1);
  // Unlike a long read, which is accepted at offset 6, a long store to the control port is refused
  // there.
  sl(0xC00006, 1);
  EXPECT_EQ(cap.end(), crit("00012340 [VDP] PSG/prohibited word fetch.") +
                           crit("00012340 [VDP] PSG/prohibited word fetch.") +
                           crit("00012340 [VDP] Invalid memory fetch (word) 0xC") +
                           crit("00012340 [VDP] Invalid memory fetch (word) 0x2") +
                           crit("00012340 [VDP] Byte store to hv counter 0x8") +
                           crit("00012340 [VDP] Invalid memory store (byte) 0x10") +
                           crit("00012340 [VDP] Word store to hv counter 0x9") +
                           crit("00012340 [VDP] PSG/prohibited word store.") +
                           crit("00012340 [VDP] Invalid memory store (word) 0x20") +
                           crit("00012340 [VDP] Long store to hv/prohibited 0x8") +
                           crit("00012340 [VDP] Invalid memory store (long) 0x6"));
}

TEST_F(Mem68kTest, VdpPortsReachTheVdp)
{
  uint8_t saved_reg[sizeof vdp_reg];
  std::memcpy(saved_reg, vdp_reg, sizeof vdp_reg);
  // Eight bytes are enough: the data writes below cover VRAM 0 to 7 and nothing more.
  uint8_t saved_vram[8];
  std::memcpy(saved_vram, vdp_vram, sizeof saved_vram);
  kes_loglevel = 0;
  fw(0xC00004);           // a status read ends any half-written command
  sb(0xC00004, 0x81);     // the byte doubled: 0x8181 sets register 1
  EXPECT_EQ(vdp_reg[1], 0x81);
  sb(0xC00007, 0x94);     // any control-port offset
  EXPECT_EQ(vdp_reg[20], 0x94);
  // A register command is 0x8000 plus the number in bits 8 to 12 and the value in the low byte.
  // Register 15 gets 2, so the VRAM address moves on by one word per data access; the writes and
  // reads below depend on it.
  sl(0xC00004, 0x8F028C00); // two register writes in one long
  EXPECT_EQ(vdp_reg[15], 0x02);
  EXPECT_EQ(vdp_reg[12], 0x00);
  sw(0xC00006, 0x8D3F);
  EXPECT_EQ(vdp_reg[13], 0x3F);
  // VRAM write at 0, then read back through the data port.
  sl(0xC00004, 0x40000000);
  // Offset 2 is a second address of the data port, so this lands at VRAM 0 and the next two stores
  // at 2 and at 4 to 7.
  sw(0xC00002, 0xBEEF);
  sb(0xC00001, 0x12);     // 0x1212 at VRAM 2
  sl(0xC00000, 0xCAFE0BAD);
  // Sets the address back to 0 for reading. The three reads must then come in the order of the
  // writes, because each moves the address on.
  sl(0xC00004, 0x00000000);
  EXPECT_EQ(fw(0xC00000), 0xBEEF);
  EXPECT_EQ(fb(0xC00003), 0x12);  // a byte read is a whole word read: VRAM 2
  EXPECT_EQ(fl(0xC00000), 0xCAFE0BADu);
  // A byte read of the status port gives one half of the status word (the
  // first read clears the flags that reading clears).
  fw(0xC00004);
  const uint16_t status = fw(0xC00004);
  // The even address gives the high half and the odd one the low half. No clock runs between the
  // reads, so the status word stays the same.
  EXPECT_EQ(fb(0xC00004), status >> 8);
  EXPECT_EQ(fb(0xC00005), status & 0xFF);
  std::memcpy(vdp_reg, saved_reg, sizeof vdp_reg);
  std::memcpy(vdp_vram, saved_vram, sizeof saved_vram);
}

TEST_F(Mem68kTest, LongReadsOfStatusAndCounterAreTwoWordReads)
{
  // A long read of the control port is two status reads, high half first,
  // each with its side effects; one of the H/V counter gives it twice. No
  // line is logged for either.
  const int32_t line = vdp_line, event = vdp_event;
  const uint8_t vblank = vdp_vblank, vsync = vdp_vsync, ctrlflag = vdp_ctrlflag;
  kes_loglevel = 2;   // critical and normal lines, not the verbose status-read line
  for (const uint32_t a : {0xC00004u, 0xC00005u, 0xC00006u, 0xC00007u}) {
    SCOPED_TRACE(testing::Message() << std::hex << a);
    // Sets the state that a status read reports or changes: vblank is bit 3 and survives the read,
    // vsync is bit 7 and is cleared by it, as is the flag of a half-written command.
    vdp_vblank = 1;
    vdp_vsync = 1;
    vdp_ctrlflag = 1;
    stdout_capture cap;
    const uint32_t v = fl(a);
    EXPECT_EQ(cap.end(), "");
    EXPECT_EQ(v & 0x00880008u, 0x00880008u) << std::hex << v;   // vblank in both, vsync in the first
    EXPECT_EQ(v & 0x80, 0u) << std::hex << v;                   // cleared by the first read
    // Apart from the vsync bit the two halves agree. The shift binds tighter than the mask, so the
    // bit is removed from the upper word only after it has moved down.
    EXPECT_EQ(v >> 16 & ~0x80u, v & 0xFFFF) << std::hex << v;
    EXPECT_EQ(vdp_vsync, 0);
    EXPECT_EQ(vdp_ctrlflag, 0);
  }
  vdp_line = 100;
  vdp_event = 3;
  // Line and event are fixed and no clock passes, so both halves of the long reads below must
  // equal this one word.
  const uint16_t hv = fw(0xC00008);
  for (const uint32_t a : {0xC00008u, 0xC00009u}) {
    stdout_capture cap;
    EXPECT_EQ(fl(a), (uint32_t)hv << 16 | hv) << std::hex << a;
    EXPECT_EQ(cap.end(), "");
  }
  vdp_line = line;
  vdp_event = event;
  vdp_vblank = vblank;
  vdp_vsync = vsync;
  vdp_ctrlflag = ctrlflag;
}

TEST_F(Mem68kTest, VCounter)
{
  // The trailing underscore matters: a local named sl would hide the long store helper in this
  // scope.
  const int32_t sl_ = vdp_line, sv = vdp_visstartline, se = vdp_event;
  const uint8_t r12 = vdp_reg[12];
  struct { int32_t line, start, event; uint8_t reg12, expect_v; } cases[] = {
      {19, 19, 0, 0, 0x00},   // first picture line before its h-interrupt event
      {19, 19, 2, 0, 0x00},
      {19, 19, 3, 0, 0x01},   // after it
      {18, 19, 0, 0, 0xFF},   // above the picture
      {0, 19, 4, 0, 0xEE},
      {20, 19, 3, 2, 0x02},   // interlace: bit 0 cleared
      {21, 19, 0, 4, 0x02},
      {21, 19, 0, 6, 0x02},
      {21, 19, 0, 1, 0x02},   // bit 0 of reg 12 is not interlace
      {22, 19, 0, 1, 0x03},
      {54 + 255, 54, 3, 0, 0x00}, // wraps at 256
  };
  for (auto c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " " << c.event << " " << int(c.reg12));
    vdp_line = c.line;
    vdp_visstartline = c.start;
    vdp_event = c.event;
    vdp_reg[12] = c.reg12;
    EXPECT_EQ(fw(0xC00008) >> 8, c.expect_v);
    // The odd address reads the same word, so the counter's high byte does not change with bit 0
    // of the address.
    EXPECT_EQ(fw(0xC00009) >> 8, c.expect_v);
    EXPECT_EQ(fb(0xC00008), c.expect_v);
    EXPECT_EQ(fb(0xC00009), fw(0xC00008) & 0xFF);
  }
  vdp_line = sl_;
  vdp_visstartline = sv;
  vdp_event = se;
  vdp_reg[12] = r12;
}

} // namespace
