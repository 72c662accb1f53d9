// Save states: the item file layer (writer, parser, lookup, malformed files),
// the machine's item walk in both directions, the checks of loaded values,
// saving without losing the old file, and the slot files.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cpu68k.h"
#include "cpuz80.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "sound.h"
#include "state.h"
#include "testutil.h"
#include "vdp.h"
#include "ym2612.h"
#include "z80kit.h"

namespace {

// --- building state files by hand ---

struct item_spec {
  std::string module;
  std::string item;
  uint8_t index;
  uint8_t width;
  uint32_t count;
  std::vector<uint32_t> values;   // count values (fewer: zero-padded)
};

void put_item(std::vector<uint8_t> &out, const item_spec &it)
{
  out.insert(out.end(), it.module.begin(), it.module.end());
  out.push_back(0);
  out.insert(out.end(), it.item.begin(), it.item.end());
  out.push_back(0);
  out.push_back(it.index);
  out.push_back(it.width);
  for (int b = 3; b >= 0; b--)
    out.push_back((uint8_t)(it.count >> (8 * b)));
  for (uint32_t i = 0; i < it.count; i++) {
    uint32_t v = i < it.values.size() ? it.values[i] : 0;
    for (int b = it.width - 1; b >= 0; b--)
      out.push_back((uint8_t)(v >> (8 * b)));
  }
}

std::vector<uint8_t> make_file(const std::vector<item_spec> &items,
                               const std::string &header = "Kestrovia 0.35 saved state\n")
{
  std::vector<uint8_t> out(header.begin(), header.end());
  for (const auto &it : items)
    put_item(out, it);
  return out;
}

// Every item of a parsed file, in file order, as "module/item/index/width/count" -> bytes.
struct parsed_item {
  std::string key;
  std::vector<uint8_t> data;
  bool operator==(const parsed_item &o) const { return key == o.key && data == o.data; }
};

std::vector<parsed_item> items_of(const std::vector<uint8_t> &file)
{
  std::vector<parsed_item> out;
  if (state_parse(file.data(), file.size(), "items") != 0)
    return out;
  for (const state_entry *e = state_statelist; e; e = e->next) {
    char key[300];
    std::snprintf(key, sizeof(key), "%s/%s/%d/%d/%d", e->module, e->item, e->index, e->width,
                  e->count);
    out.insert(out.begin(),
               parsed_item{key, std::vector<uint8_t>(e->data, e->data + e->width * e->count)});
  }
  state_freelist();
  return out;
}

// Keeps the log level at `level` for the scope (the console build logs
// nothing by default).
struct loglevel_scope {
  int saved;
  explicit loglevel_scope(int level) : saved(kes_loglevel) { kes_loglevel = level; }
  ~loglevel_scope() { kes_loglevel = saved; }
};

std::string captured_parse(const std::vector<uint8_t> &file, int *result, int *err)
{
  loglevel_scope lv(1);
  stdout_capture cap;
  errno = 0;
  *result = state_parse(file.data(), file.size(), "t.kv0");
  *err = errno;
  return cap.end();
}

// --- the file layer ---

TEST(StateFile, WriterLaysOutItemsBigEndian)
{
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  state_outputfile = f;
  state_transfermode = 0;
  uint8_t b[3] = {1, 0x80, 0xFF};
  uint16_t w[2] = {0x1234, 0xFEDC};
  uint32_t l[1] = {0x89ABCDEF};
  state_transfer8("Mod", "bytes", 0, b, 3);
  state_transfer16("Mod", "words", 2, w, 2);
  state_transfer32("YM2612.CH3.SLOT2", "phasecount", 0, l, 1);
  state_outputfile = nullptr;
  std::vector<uint8_t> got(256);
  std::rewind(f);
  got.resize(std::fread(got.data(), 1, got.size(), f));
  std::fclose(f);
  std::vector<uint8_t> want = make_file(
      {{"Mod", "bytes", 0, 1, 3, {1, 0x80, 0xFF}},
       {"Mod", "words", 2, 2, 2, {0x1234, 0xFEDC}},
       {"YM2612.CH3.SLOT2", "phasecount", 0, 4, 1, {0x89ABCDEF}}},
      "");
  EXPECT_EQ(got, want);
  // The same bytes, spelled out for the first item.
  const uint8_t first[] = {'M', 'o', 'd', 0, 'b', 'y', 't', 'e', 's', 0, 0, 1, 0, 0, 0, 3, 1, 0x80, 0xFF};
  ASSERT_GE(got.size(), sizeof(first));
  EXPECT_EQ(0, std::memcmp(got.data(), first, sizeof(first)));
}

TEST(StateFile, ParsedItemsAreFoundByNameIgnoringCaseAndByShape)
{
  std::vector<uint8_t> file = make_file({
      {"vdp", "regs", 0, 1, 25, {1, 2, 3}},
      {"VDP", "VRAM", 0, 1, 4, {0xAA, 0xBB, 0xCC, 0xDD}},
      {"YM2612", "TIMER A", 1, 4, 1, {0x3FF}},
      {"vdp", "regs", 0, 1, 24, {9, 9, 9}},      // another count: not the vdp/regs asked for
      {"ver", "major", 0, 1, 1, {2}},
      {"ver", "major", 0, 1, 1, {7}},            // a later duplicate wins
  });
  ASSERT_EQ(0, state_parse(file.data(), file.size(), "t"));
  // The list runs from the last item to the first.
  ASSERT_NE(state_statelist, nullptr);
  EXPECT_STREQ(state_statelist->module, "ver");
  EXPECT_EQ(state_statelist->data[0], 7);

  const state_entry *e = state_find("vdp", "vram", 0, 1, 4);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->data[3], 0xDD);
  e = state_find("Vdp", "Regs", 0, 1, 25);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->data[0], 1);
  EXPECT_EQ(nullptr, state_find("vdp", "regs", 0, 1, 26));
  EXPECT_EQ(nullptr, state_find("vdp", "regs", 0, 2, 25));
  EXPECT_EQ(nullptr, state_find("YM2612", "TIMER A", 0, 4, 1));   // index differs
  EXPECT_NE(nullptr, state_find("ym2612", "timer a", 1, 4, 1));
  EXPECT_EQ(nullptr, state_find("vdp", "vra", 0, 1, 4));
  state_freelist();
  EXPECT_EQ(state_statelist, nullptr);
}

TEST(StateFile, LoadingConvertsFromBigEndianAndZeroFillsMissingItems)
{
  std::vector<uint8_t> file = make_file({
      {"mine", "words", 0, 2, 3, {0x0102, 0xA0B0, 0xFFFF}},
      {"MINE", "LONGS", 3, 4, 2, {0xDEADBEEF, 0x00000001}},
      {"mine", "short", 0, 2, 2, {5, 6}},
      {"ver", "major", 0, 1, 1, {2}},
      {"ver", "major", 0, 1, 1, {3}},
  });
  ASSERT_EQ(0, state_parse(file.data(), file.size(), "t"));
  state_transfermode = 1;
  uint16_t w[3] = {};
  uint32_t l[2] = {};
  uint16_t s[3] = {1, 1, 1};
  uint8_t b[4] = {9, 9, 9, 9};
  uint8_t v = 0;
  std::string out;
  {
    loglevel_scope lv(3);
    stdout_capture cap;
    state_transfer16("mine", "words", 0, w, 3);
    state_transfer32("mine", "longs", 3, l, 2);
    state_transfer16("mine", "short", 0, s, 3);   // the file's item has 2 elements
    state_transfer8("mine", "absent", 0, b, 4);
    state_transfer8("ver", "major", 0, &v, 1);
    out = cap.end();
  }
  state_freelist();
  EXPECT_EQ(w[0], 0x0102);
  EXPECT_EQ(w[1], 0xA0B0);
  EXPECT_EQ(w[2], 0xFFFF);
  EXPECT_EQ(l[0], 0xDEADBEEFu);
  EXPECT_EQ(l[1], 1u);
  for (uint16_t x : s)
    EXPECT_EQ(x, 0);
  for (uint8_t x : b)
    EXPECT_EQ(x, 0);
  EXPECT_EQ(v, 3);
  EXPECT_NE(out.find("[---- ] Loaded mine words (0)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[---- ] Loaded mine longs (3)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[CRIT ] bad mine/short\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[CRIT ] bad mine/absent\n\n"), std::string::npos) << out;
}

// Names match ignoring the case of ASCII letters whatever the locale: in a
// Turkish locale the C library lowers 'I' to a dotless i.
TEST(StateFile, NamesMatchIgnoringAsciiCaseInAnyLocale)
{
  std::string dir = temp_dir();
  std::string cmd = "localedef -i tr_TR -f ISO-8859-9 '" + dir + "/tr_TR.ISO-8859-9' >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) {
    std::system(("rm -rf '" + dir + "'").c_str());
    GTEST_SKIP() << "no Turkish locale to build";
  }
  setenv("LOCPATH", dir.c_str(), 1);
  const char *set = setlocale(LC_CTYPE, "tr_TR.ISO-8859-9");
  std::vector<uint8_t> file = make_file({
      {"ym2612", "irq", 0, 1, 1, {1}},
      {"vdp", "VSRAM", 0, 1, 2, {5, 6}},
      {"m\xC9", "x", 0, 1, 1, {7}},
  });
  bool parsed = state_parse(file.data(), file.size(), "t") == 0;
  const state_entry *irq = state_find("YM2612", "IRQ", 0, 1, 1);
  const state_entry *vsram = state_find("VDP", "vsram", 0, 1, 2);
  const state_entry *latin = state_find("m\xE9", "x", 0, 1, 1);   // not ASCII: no folding
  state_freelist();
  setlocale(LC_CTYPE, "C");
  unsetenv("LOCPATH");
  std::system(("rm -rf '" + dir + "'").c_str());
  ASSERT_NE(set, nullptr);
  ASSERT_TRUE(parsed);
  EXPECT_NE(irq, nullptr);
  EXPECT_NE(vsram, nullptr);
  EXPECT_EQ(latin, nullptr);
}

// Files the parser must refuse, each with the reason it is malformed.
TEST(StateFile, MalformedFilesAreRefused)
{
  const std::string hdr = "Kestrovia 0.35 saved state\n";
  auto file = [&](std::vector<item_spec> items) { return make_file(items, hdr); };
  auto cut = [](std::vector<uint8_t> v, size_t n) {
    v.resize(v.size() - n);
    return v;
  };
  auto append = [](std::vector<uint8_t> v, std::vector<uint8_t> tail) {
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  };
  // An item header claiming count elements of width bytes with no data.
  auto bare = [&](uint8_t width, uint32_t count) {
    std::vector<uint8_t> v(hdr.begin(), hdr.end());
    put_item(v, {"m", "i", 0, width, 0, {}});
    v[v.size() - 4] = (uint8_t)(count >> 24);
    v[v.size() - 3] = (uint8_t)(count >> 16);
    v[v.size() - 2] = (uint8_t)(count >> 8);
    v[v.size() - 1] = (uint8_t)count;
    return append(v, {1, 2, 3, 4, 5, 6, 7, 8});
  };
  std::vector<uint8_t> good = file({{"vdp", "regs", 0, 1, 25, {}}, {"ver", "major", 0, 1, 1, {2}}});
  struct {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *message;
  } cases[] = {
      {"empty", {}, "overrun"},
      {"no line feed at all", {'K', 'e', 's', 0, 0, 0, 0, 0, 0, 0, 0}, "overrun"},
      {"header line only", std::vector<uint8_t>(hdr.begin(), hdr.end()), "overrun"},
      {"data running past the end", cut(good, 1), "overrun"},
      {"last item cut in its header", cut(good, 3), "overrun"},
      {"trailing bytes shorter than an item", append(good, {'v', 0, 'x', 0, 0, 1, 0}), "overrun"},
      {"module name without its NUL", append(good, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}),
       "overrun"},
      {"item name without its NUL", append(good, {'a', 0, 'b', 'c', 'd', 'e', 'f', 'g', 'h'}),
       "overrun"},
      {"too little after the item name", append(good, {'a', 0, 0, 0, 1, 0, 0, 0}), "overrun"},
      {"count larger than the file", bare(1, 1000), "overrun"},
      {"width * count wraps in 32 bits", bare(4, 0x40000001), "overrun"},
      {"largest count", bare(4, 0xFFFFFFFF), "overrun"},
      {"width 3", bare(3, 1), "element width 3"},
      {"width 0", bare(0, 0), "element width 0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int r, e;
    std::string out = captured_parse(c.bytes, &r, &e);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(e, EINVAL);
    EXPECT_EQ(state_statelist, nullptr);
    EXPECT_NE(out.find(std::string("[CRIT ] Invalid state file 't.kv0': ") + c.message),
              std::string::npos)
        << out;
  }
  // The well-formed file and its variants parse.
  int r, e;
  captured_parse(good, &r, &e);
  EXPECT_EQ(r, 0);
  state_freelist();
  std::vector<uint8_t> zero_count = file({{"m", "i", 0, 4, 0, {}}});
  captured_parse(zero_count, &r, &e);
  EXPECT_EQ(r, 0);
  EXPECT_NE(nullptr, state_find("m", "i", 0, 4, 0));
  state_freelist();
}

// Random and mutated files never crash the parser, and whatever it accepts
// lies within the file.
TEST(StateFile, RandomBytesNeverReadOutsideTheFile)
{
  std::mt19937 rng(1234);
  std::vector<uint8_t> seed = make_file({{"vdp", "regs", 0, 1, 25, {}}, {"z80", "pc", 0, 2, 1, {7}}});
  loglevel_scope lv(0);
  for (int n = 0; n < 3000; n++) {
    std::vector<uint8_t> f;
    if (n % 2) {
      f.resize(rng() % 64);
      for (auto &b : f)
        b = (uint8_t)(rng() % 4 == 0 ? '\n' : rng());
    } else {
      f = seed;
      for (int k = 0, m = 1 + (int)(rng() % 4); k < m; k++)
        f[rng() % f.size()] = (uint8_t)rng();
      f.resize(f.size() - rng() % 3);
    }
    // An exact-size heap copy, so that the sanitizer sees any read past it.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[f.size() ? f.size() : 1]);
    std::copy(f.begin(), f.end(), buf.get());
    if (state_parse(buf.get(), f.size(), "r") == 0) {
      for (const state_entry *e = state_statelist; e; e = e->next) {
        EXPECT_GE((const uint8_t *)e->module, buf.get());
        EXPECT_LE(e->data + (size_t)e->width * e->count, buf.get() + f.size());
        EXPECT_TRUE(e->width == 1 || e->width == 2 || e->width == 4);
      }
    }
    state_freelist();
  }
}

// --- the machine's items ---

// A cartridge image of our own, so that both builds have one.
std::vector<uint8_t> &test_image()
{
  static std::vector<uint8_t> img = [] {
    std::vector<uint8_t> v(0x10000, 0);
    v[0] = 0x00; v[1] = 0xFF; v[2] = 0x00; v[3] = 0x00;   // stack 0xFF0000
    v[4] = 0x00; v[5] = 0x00; v[6] = 0x02; v[7] = 0x00;   // pc 0x200
    std::memcpy(&v[0x100], "SEGA GENESIS    ", 16);
    for (size_t i = 0x200; i < v.size(); i += 2) {
      v[i] = 0x60;    // bra.s *
      v[i + 1] = 0xFE;
    }
    return v;
  }();
  return img;
}

class StateMachine : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    kes_loadmemrom(test_image().data(), (uint32_t)test_image().size());
    dir = temp_dir();
    saved_level = kes_loglevel;
    kes_loglevel = 0;
  }
  void TearDown() override
  {
    kes_loglevel = saved_level;
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    vdp_pal = 0;
    kes_reset();
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  std::string dir;
  int saved_level = 0;
};

// Everything the walk saves, read from the machine.
struct snapshot {
  std::vector<uint8_t> vram, cram, vsram, vreg, ram68k, ramz80, fmregs;
  uint8_t pal, overseas, ctrlflag;
  int32_t code, dmabytes;
  uint16_t first, second, address;
  regs68k r;
  uint8_t active, resetting;
  uint32_t bank;
  uint16_t z80[19];

  static snapshot take()
  {
    snapshot s;
    s.vram.assign(vdp_vram, vdp_vram + sizeof(vdp_vram));
    s.cram.assign(vdp_cram, vdp_cram + sizeof(vdp_cram));
    s.vsram.assign(vdp_vsram, vdp_vsram + sizeof(vdp_vsram));
    s.vreg.assign(vdp_reg, vdp_reg + VDP_REGS);
    s.ram68k.assign(cpu68k_ram, cpu68k_ram + 0x10000);
    s.ramz80.assign(cpuz80_ram, cpuz80_ram + CPUZ80_RAMSIZE);
    s.pal = vdp_pal;
    s.overseas = vdp_overseas;
    s.ctrlflag = vdp_ctrlflag;
    s.code = vdp_code;
    s.dmabytes = vdp_dmabytes;
    s.first = vdp_first;
    s.second = vdp_second;
    s.address = vdp_address;
    s.r = regs;
    s.active = cpuz80_active;
    s.resetting = cpuz80_resetting;
    s.bank = cpuz80_bank;
    for (int i = 0; i < 19; i++)
      s.z80[i] = (i == Z80_REG_IRQVECTOR || i == Z80_REG_IRQLINE) ? 0 : z80_get_reg(i);
    return s;
  }
  void expect_eq(const snapshot &o) const
  {
    EXPECT_TRUE(vram == o.vram);
    EXPECT_TRUE(cram == o.cram);
    EXPECT_TRUE(vsram == o.vsram);
    EXPECT_EQ(vreg, o.vreg);
    EXPECT_TRUE(ram68k == o.ram68k);
    EXPECT_TRUE(ramz80 == o.ramz80);
    EXPECT_EQ(pal, o.pal);
    EXPECT_EQ(overseas, o.overseas);
    EXPECT_EQ(ctrlflag, o.ctrlflag);
    EXPECT_EQ(code, o.code);
    EXPECT_EQ(dmabytes, o.dmabytes);
    EXPECT_EQ(first, o.first);
    EXPECT_EQ(second, o.second);
    EXPECT_EQ(address, o.address);
    EXPECT_EQ(r.pc, o.r.pc);
    EXPECT_EQ(r.sp, o.r.sp);
    EXPECT_EQ(r.sr, o.r.sr);
    EXPECT_EQ(r.stop, o.r.stop);
    EXPECT_EQ(r.pending, o.r.pending);
    for (int i = 0; i < 16; i++)
      EXPECT_EQ(r.regs[i], o.r.regs[i]) << "register " << i;
    EXPECT_EQ(active, o.active);
    EXPECT_EQ(resetting, o.resetting);
    EXPECT_EQ(bank, o.bank);
    for (int i = 0; i < 19; i++)
      EXPECT_EQ(z80[i], o.z80[i]) << "Z80 register " << i;
  }
};

// Puts arbitrary values the machine can hold into every saved variable.
void scramble(unsigned seed, bool pal)
{
  std::mt19937 rng(seed);
  auto fill = [&](uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; i++)
      p[i] = (uint8_t)rng();
  };
  fill(vdp_vram, sizeof(vdp_vram));
  fill(vdp_cram, sizeof(vdp_cram));
  fill(vdp_vsram, sizeof(vdp_vsram));
  fill(vdp_reg, VDP_REGS);
  vdp_pal = pal ? 1 : 0;
  if (!pal)
    vdp_reg[1] &= ~0x08;
  vdp_overseas = (uint8_t)(rng() & 1);
  vdp_ctrlflag = (uint8_t)(rng() & 1);
  vdp_code = (int32_t)(rng() & 15);
  vdp_first = (uint16_t)rng();
  vdp_second = (uint16_t)rng();
  vdp_dmabytes = (int32_t)(rng() % 5000);
  vdp_address = (uint16_t)rng();
  fill(cpu68k_ram, 0x10000);
  for (auto &x : regs.regs)
    x = (uint32_t)rng();
  // An even address in the 64 KB image or in the work RAM; the top byte,
  // which the 68000 does not decode, may hold anything.
  regs.pc = ((uint32_t)rng() & 0xFF000000) | ((uint32_t)rng() & 0xFFFE) |
            (rng() & 1 ? 0xFF0000 : 0);
  regs.sp = (uint32_t)rng();
  regs.sr = (uint32_t)rng() & 0xA71F;
  regs.stop = (uint16_t)(rng() & 1);
  regs.pending = (uint16_t)(rng() & 7);
  fill(cpuz80_ram, CPUZ80_RAMSIZE);
  cpuz80_active = (uint8_t)(rng() & 1);
  cpuz80_resetting = (uint8_t)(rng() & 1);
  cpuz80_bank = (uint32_t)rng() & 0xFF8000;
  static const int r16[] = {Z80_REG_AF,  Z80_REG_BC,  Z80_REG_DE,  Z80_REG_HL,
                            Z80_REG_AF2, Z80_REG_BC2, Z80_REG_DE2, Z80_REG_HL2,
                            Z80_REG_IX,  Z80_REG_IY,  Z80_REG_SP,  Z80_REG_PC,
                            Z80_REG_IR};
  for (int r : r16)
    z80_set_reg(r, (uint16_t)rng());
  z80_set_reg(Z80_REG_IFF1, (uint16_t)(rng() & 1));
  z80_set_reg(Z80_REG_IFF2, (uint16_t)(rng() & 1));
  z80_set_reg(Z80_REG_IM, (uint16_t)(rng() % 3));
}

TEST_F(StateMachine, SaveResetLoadRestoresEveryItem)
{
  for (int pal = 0; pal < 2; pal++) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    scramble(77 + pal, pal);
    snapshot before = snapshot::take();
    ASSERT_EQ(0, state_savefile(path("a.kv0").c_str()));
    kes_reset();
    scramble(999, !pal);   // unrelated values, to be replaced by the load
    ASSERT_EQ(0, state_loadfile(path("a.kv0").c_str()));
    snapshot after = snapshot::take();
    after.expect_eq(before);
    // Derived state: the timing follows the loaded standard and picture
    // height, and the DMA busy flag follows the loaded byte count.
    EXPECT_EQ(vdp_totlines, pal ? 312 : 262);
    EXPECT_EQ(vdp_vislines, (vdp_reg[1] & 8) ? 240 : 224);
    EXPECT_EQ(vdp_dmabusy, vdp_dmabytes > 0 ? 1 : 0);
    // The machine ran the other standard before the load: the sound is set
    // up again for the loaded one's field rate.
    EXPECT_EQ(vdp_framerate, pal ? 50 : 60);
    EXPECT_EQ(sound_sampsperfield, sound_speed / (pal ? 50 : 60));
  }
}

TEST_F(StateMachine, FileHoldsTheHeaderAndTheItemsInWalkOrder)
{
  scramble(5, false);
  ASSERT_EQ(0, state_savefile(path("b").c_str()));
  std::vector<uint8_t> f = read_file(path("b"));
#if KES_SVGA
  const std::string hdr = "Kestrovia 0.34 saved state\n";
#else
  const std::string hdr = "Kestrovia 0.35 saved state\n";
#endif
  ASSERT_GT(f.size(), hdr.size());
  EXPECT_EQ(std::string(f.begin(), f.begin() + (long)hdr.size()), hdr);
  std::vector<parsed_item> items = items_of(f);
  const char *want[] = {
      "ver/major/0/1/1",   "ver/minor/0/1/1",     "vdp/vram/0/1/65536", "vdp/cram/0/1/128",
      "vdp/vsram/0/1/80",  "vdp/regs/0/1/25",     "vdp/pal/0/1/1",      "vdp/overseas/0/1/1",
      "vdp/ctrlflag/0/1/1", "vdp/code/0/1/1",     "vdp/first/0/2/1",    "vdp/second/0/2/1",
      "vdp/dmabytes/0/4/1", "vdp/address/0/2/1",  "68k/ram/0/1/65536",  "68k/regs/0/4/16",
      "68k/pc/0/4/1",      "68k/sp/0/4/1",        "68k/sr/0/2/1",       "68k/stop/0/2/1",
      "68k/pending/0/2/1", "z80/ram/0/1/8192",    "z80/active/0/1/1",   "z80/resetting/0/1/1",
      "z80/bank/0/4/1",    "z80/af/0/2/1",        "z80/bc/0/2/1",       "z80/de/0/2/1",
      "z80/hl/0/2/1",      "z80/af2/0/2/1",       "z80/bc2/0/2/1",      "z80/de2/0/2/1",
      "z80/hl2/0/2/1",     "z80/ix/0/2/1",        "z80/iy/0/2/1",       "z80/sp/0/2/1",
      "z80/pc/0/2/1",      "z80/i/0/1/1",         "z80/r/0/1/1",        "z80/iff1/0/1/1",
      "z80/iff2/0/1/1",    "z80/im/0/1/1",        "z80/halted/0/1/1",
  };
  ASSERT_GE(items.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); i++)
    EXPECT_EQ(items[i].key, want[i]) << "item " << i;
  EXPECT_EQ(items[0].data, std::vector<uint8_t>{2});
  EXPECT_EQ(items[1].data, std::vector<uint8_t>{0});
  // A few values in big-endian form.
  EXPECT_EQ(be32(items[16].data.data()), regs.pc);
  EXPECT_EQ(be16(items[10].data.data()), vdp_first);
  EXPECT_EQ(be16(items[36].data.data()), z80_get_reg(Z80_REG_PC));
  EXPECT_EQ(items[37].data[0], z80_get_reg(Z80_REG_IR) >> 8);
  EXPECT_EQ(items[38].data[0], z80_get_reg(Z80_REG_IR) & 0xFF);
}

TEST_F(StateMachine, LoadingAndSavingAgainGivesTheSameItems)
{
  scramble(31, true);
  ASSERT_EQ(0, state_savefile(path("one").c_str()));
  kes_reset();
  ASSERT_EQ(0, state_loadfile(path("one").c_str()));
  ASSERT_EQ(0, state_savefile(path("two").c_str()));
  std::vector<parsed_item> a = items_of(read_file(path("one")));
  std::vector<parsed_item> b = items_of(read_file(path("two")));
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++)
    EXPECT_TRUE(a[i] == b[i]) << a[i].key;
}

TEST_F(StateMachine, ItemsMatchInAnyCaseAndMissingItemsComeBackZero)
{
  scramble(8, false);
  std::vector<uint8_t> vram(64, 0);
  for (int i = 0; i < 64; i++)
    vram[i] = (uint8_t)(i * 3 + 1);
  item_spec big_vram{"VDP", "VRAM", 0, 1, 65536, {}};
  for (int i = 0; i < 64; i++)
    big_vram.values.push_back(vram[i]);
  std::vector<uint8_t> f = make_file({
      {"Ver", "MAJOR", 0, 1, 1, {2}},
      big_vram,
      {"vdp", "regs", 0, 1, 24, {0x55}},   // wrong count: zero-filled
      {"68K", "Pc", 0, 4, 1, {0x3456}},
  });
  ASSERT_TRUE(write_file(path("case"), f));
  std::string out;
  int r;
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    r = state_loadfile(path("case").c_str());
    out = cap.end();
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(0, std::memcmp(vdp_vram, vram.data(), 64));
  EXPECT_EQ(vdp_vram[64], 0);
  EXPECT_EQ(regs.pc, 0x3456u);
  for (int i = 0; i < VDP_REGS; i++)
    EXPECT_EQ(vdp_reg[i], 0) << i;
  EXPECT_EQ(cpu68k_ram[0x100], 0);   // not in the file: zero-filled
  EXPECT_NE(out.find("[CRIT ] bad vdp/regs\n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[CRIT ] bad 68k/ram\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("bad vdp/vram"), std::string::npos) << out;
  EXPECT_EQ(out.find("bad ver/major"), std::string::npos) << out;
}

TEST_F(StateMachine, AnotherMajorVersionIsRefusedBeforeAnythingChanges)
{
  // A machine in the middle of a game: a field run, then arbitrary state.
  vdp_pal = 0;
  kes_reset();
  scramble(31, false);
  vdp_line = 100;
  vdp_event = 3;
  cpu68k_clocks = 12345;
  snapshot before = snapshot::take();
  ASSERT_EQ(0, state_savefile(path("before").c_str()));
  item_spec big_vram{"vdp", "vram", 0, 1, 65536, {}};
  for (int i = 0; i < 64; i++)
    big_vram.values.push_back(0x77);
  struct {
    const char *what;
    std::vector<item_spec> items;
    int version;
  } cases[] = {
      {"version 3",
       {{"ver", "major", 0, 1, 3, {}},   // count 3: not the item
        {"ver", "major", 0, 1, 1, {3}},
        {"68k", "pc", 0, 4, 1, {0x0200}},
        {"vdp", "pal", 0, 1, 1, {1}},
        {"vdp", "regs", 0, 1, 25, {0, 0x08}},
        {"vdp", "dmabytes", 0, 4, 1, {300}},
        big_vram},
       3},
      {"a later version 1 wins", {{"ver", "major", 0, 1, 1, {2}}, {"ver", "major", 0, 1, 1, {1}}, big_vram}, 1},
      {"no version item", {{"68k", "pc", 0, 4, 1, {0x0200}}, big_vram}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(path("other"), make_file(c.items)));
    std::string out;
    int r, e;
    {
      loglevel_scope lv(1);
      stdout_capture cap;
      r = state_loadfile(path("other").c_str());
      e = errno;
      out = cap.end();
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(e, EINVAL);
    std::string want = "[CRIT ] Save state file '" + path("other") + "' is version " +
                       std::to_string(c.version) + ", and we're version 2\n";
    EXPECT_EQ(out, want);
    // The machine is exactly as it was: every saved item, the position in
    // the field, the timing and the sound set-up.
    snapshot::take().expect_eq(before);
    EXPECT_EQ(vdp_line, 100);
    EXPECT_EQ(vdp_event, 3);
    EXPECT_EQ(cpu68k_clocks, 12345u);
    EXPECT_EQ(vdp_totlines, 262);
    EXPECT_EQ(vdp_vislines, 224);
    EXPECT_EQ(sound_sampsperfield, sound_speed / 60);
    ASSERT_EQ(0, state_savefile(path("after").c_str()));
    std::vector<parsed_item> a = items_of(read_file(path("before")));
    std::vector<parsed_item> b = items_of(read_file(path("after")));
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++)
      EXPECT_TRUE(a[i] == b[i]) << a[i].key;
  }
  vdp_line = 0;   // a reset leaves the line where it is
}

// Values the machine cannot hold are refused before anything is touched.
TEST_F(StateMachine, ImpossibleValuesAreRefusedAndTheMachineKeepsItsState)
{
  auto base = [](std::vector<item_spec> extra) {
    std::vector<item_spec> items = {{"ver", "major", 0, 1, 1, {2}},
                                    {"68k", "pc", 0, 4, 1, {0x4444}}};
    items.insert(items.end(), extra.begin(), extra.end());
    return make_file(items);
  };
  struct {
    const char *what;
    std::vector<uint8_t> file;
    const char *message;
  } cases[] = {
      {"video standard 2", base({{"vdp", "pal", 0, 1, 1, {2}}}), "vdp/pal value 2 out of range"},
      {"region 255", base({{"vdp", "overseas", 0, 1, 1, {255}}}), "vdp/overseas value 255"},
      {"NTSC with 30 rows", base({{"vdp", "pal", 0, 1, 1, {0}}, {"vdp", "regs", 0, 1, 25, {0, 0x08}}}),
       "30-row picture on an NTSC machine"},
      {"30 rows, no standard item", base({{"vdp", "regs", 0, 1, 25, {0, 0x4C}}}),
       "30-row picture on an NTSC machine"},
      {"interrupt level 8", base({{"68k", "pending", 0, 2, 1, {8}}}), "68k/pending value 8"},
      {"Z80 interrupt mode 3", base({{"z80", "im", 0, 1, 1, {3}}}), "z80/im value 3"},
      {"bank with low bits", base({{"z80", "bank", 0, 4, 1, {0x8001}}}), "z80/bank value 32769"},
      {"DMA longer than a copy", base({{"vdp", "dmabytes", 0, 4, 1, {0x20001}}}),
       "vdp/dmabytes value 131073"},
      {"negative DMA count", base({{"vdp", "dmabytes", 0, 4, 1, {0xFFFFFFFF}}}),
       "vdp/dmabytes value 4294967295"},
      {"odd program counter", base({{"68k", "pc", 0, 4, 1, {0x4445}}}),
       "68000 program counter 00004445 is odd"},
      {"odd program counter in RAM", base({{"68k", "pc", 0, 4, 1, {0xFF0001}}}),
       "68000 program counter 00FF0001 is odd"},
      {"program counter past the image", base({{"68k", "pc", 0, 4, 1, {0x10000}}}),
       "68000 program counter 00010000 is outside the cartridge and the work RAM"},
      {"program counter in the I/O area", base({{"68k", "pc", 0, 4, 1, {0xFFA10000}}}),
       "68000 program counter FFA10000 is outside the cartridge and the work RAM"},
      {"program counter below the work RAM", base({{"68k", "pc", 0, 4, 1, {0xDFFFFE}}}),
       "68000 program counter 00DFFFFE is outside the cartridge and the work RAM"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    regs.pc = 0x1000;
    cpu68k_ram[0x10] = 0x5A;
    vdp_pal = 0;
    ASSERT_TRUE(write_file(path("bad"), c.file));
    std::string out;
    int r, e;
    {
      loglevel_scope lv(1);
      stdout_capture cap;
      r = state_loadfile(path("bad").c_str());
      e = errno;
      out = cap.end();
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(e, EINVAL);
    EXPECT_EQ(regs.pc, 0x1000u);          // nothing applied, no reset
    EXPECT_EQ(cpu68k_ram[0x10], 0x5A);
    EXPECT_NE(out.find(std::string("[CRIT ] Invalid state file '") + path("bad") + "': " + c.message),
              std::string::npos)
        << out;
  }
  // The 30-row picture on a PAL machine is fine, and so is the longest DMA.
  ASSERT_TRUE(write_file(path("pal30"),
                         base({{"vdp", "pal", 0, 1, 1, {1}}, {"vdp", "regs", 0, 1, 25, {0, 0x08}},
                               {"vdp", "dmabytes", 0, 4, 1, {0x20000}}})));
  EXPECT_EQ(0, state_loadfile(path("pal30").c_str()));
  EXPECT_EQ(vdp_vislines, 240);
  EXPECT_EQ(vdp_visstartline, 46);
  EXPECT_EQ(regs.pc, 0x4444u);
  EXPECT_EQ(vdp_dmabytes, 0x20000);
  EXPECT_EQ(vdp_dmabusy, 1);
  // Program counters a running machine can hold: the last word of the
  // image, the work RAM at either end and through its mirrors, with any top
  // byte.
  for (const uint32_t pc : {0xFFFEu, 0x0u, 0xE00000u, 0xFFFFFEu, 0xFFFF8000u, 0x12000200u}) {
    SCOPED_TRACE(testing::Message() << std::hex << pc);
    ASSERT_TRUE(write_file(path("pc"), base({{"68k", "pc", 0, 4, 1, {pc}}})));
    EXPECT_EQ(0, state_loadfile(path("pc").c_str()));
    EXPECT_EQ(regs.pc, pc);
  }
}

TEST_F(StateMachine, LoadFailuresReportAndLeaveTheMachineAlone)
{
  regs.pc = 0x2222;
  struct {
    const char *what;
    std::string file;
    int err;
    const char *message;   // NULL: no line at all
  } cases[] = {
      {"no such file", path("none"), ENOENT, nullptr},
      {"empty file", path("empty"), EINVAL, "Error whilst reading save state file"},
      {"a directory", dir, EISDIR, "Error whilst reading save state file"},
      {"header only", path("hdr"), EINVAL, "overrun encountered"},
      {"a pipe", path("fifo"), EINVAL, "Error whilst reading save state file"},   // no wait
  };
  ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0644));
  FILE *ef = std::fopen(path("empty").c_str(), "wb");
  ASSERT_NE(ef, nullptr);
  std::fclose(ef);
  std::string h = "Kestrovia 0.35 saved state\n";
  ASSERT_TRUE(write_file(path("hdr"), std::vector<uint8_t>(h.begin(), h.end())));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    int r, e;
    {
      loglevel_scope lv(1);
      stdout_capture cap;
      r = state_loadfile(c.file.c_str());
      e = errno;
      out = cap.end();
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(e, c.err);
    EXPECT_EQ(regs.pc, 0x2222u);
    if (c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
  }
}

std::vector<std::string> dir_entries(const std::string &d)
{
  std::vector<std::string> out;
  DIR *dp = opendir(d.c_str());
  if (!dp)
    return out;
  while (dirent *e = readdir(dp))
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
      out.push_back(e->d_name);
  closedir(dp);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(StateMachine, AFailedSaveKeepsTheOldFile)
{
  std::vector<uint8_t> old = {'o', 'l', 'd', '\n', 1, 2, 3};
  ASSERT_TRUE(write_file(path("keep.kv1"), old));
  // Files may not grow beyond 4 KB: the save runs out of room half-way.
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  auto prev = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  std::string out;
  int r, e;
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    r = state_savefile(path("keep.kv1").c_str());
    e = errno;
    setrlimit(RLIMIT_FSIZE, &saved);
    out = cap.end();
  }
  signal(SIGXFSZ, prev);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(e, EFBIG);
  EXPECT_EQ(read_file(path("keep.kv1")), old);
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"keep.kv1"});
  EXPECT_NE(out.find("[CRIT ] Failed to write '" + path("keep.kv1") + "': "), std::string::npos)
      << out;

  // A directory that does not exist.
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    r = state_savefile(path("nodir/x.kv0").c_str());
    e = errno;
    out = cap.end();
  }
  EXPECT_EQ(r, -1);
  EXPECT_EQ(e, ENOENT);
  EXPECT_NE(out.find("Failed to open '" + path("nodir/x.kv0") + "' for writing: "),
            std::string::npos)
      << out;
}

TEST_F(StateMachine, ASuccessfulSaveReplacesTheOldFileAndKeepsItsMode)
{
  ASSERT_TRUE(write_file(path("m.kv2"), {'x'}));
  ASSERT_EQ(0, chmod(path("m.kv2").c_str(), 0640));
  ASSERT_EQ(0, state_savefile(path("m.kv2").c_str()));
  struct stat st;
  ASSERT_EQ(0, stat(path("m.kv2").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_GT(st.st_size, 65536 + 8192);
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"m.kv2"});
  // A new file gets the usual permissions.
  mode_t mask = umask(022);
  ASSERT_EQ(0, state_savefile(path("new.kv2").c_str()));
  umask(mask);
  ASSERT_EQ(0, stat(path("new.kv2").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// What opening the file for writing would refuse is refused: a directory,
// and a file we may not write (the user's way of keeping a save), even
// where the directory would let a new file be renamed over it.
TEST_F(StateMachine, ADirectoryOrAReadOnlyFileIsNotReplaced)
{
  ASSERT_EQ(0, mkdir(path("slot.kv0").c_str(), 0755));
  std::string out;
  int r, e;
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    r = state_savefile(path("slot.kv0").c_str());
    e = errno;
    out = cap.end();
  }
  EXPECT_EQ(r, -1);
  EXPECT_EQ(e, EISDIR);
  EXPECT_NE(out.find("[CRIT ] Failed to open '" + path("slot.kv0") + "' for writing: "),
            std::string::npos)
      << out;
  struct stat st;
  ASSERT_EQ(0, stat(path("slot.kv0").c_str(), &st));
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"slot.kv0"});

  // A read-only file in a directory anyone may write. The superuser may
  // write any file, so the save runs as another user.
  std::vector<uint8_t> old = {'k', 'e', 'p', 't', '\n'};
  ASSERT_TRUE(write_file(path("ro.kv1"), old));
  ASSERT_EQ(0, chmod(path("ro.kv1").c_str(), 0444));
  ASSERT_EQ(0, chmod(dir.c_str(), 0777));
  std::fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(3);
    int res = state_savefile(path("ro.kv1").c_str());
    _exit(res == -1 && errno == EACCES ? 0 : res == 0 ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: another error, 3: no other user";
  EXPECT_EQ(read_file(path("ro.kv1")), old);
  EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"ro.kv1", "slot.kv0"}));
}

TEST_F(StateMachine, ASaveThroughALinkReplacesTheFileItNames)
{
  ASSERT_EQ(0, mkdir(path("saves").c_str(), 0755));
  ASSERT_TRUE(write_file(path("saves/game.kv0"), {'o', 'l', 'd'}));
  ASSERT_EQ(0, chmod(path("saves/game.kv0").c_str(), 0600));
  ASSERT_EQ(0, symlink("saves/game.kv0", path("game.kv0").c_str()));
  scramble(12, false);
  ASSERT_EQ(0, state_savefile(path("game.kv0").c_str()));
  struct stat st;
  ASSERT_EQ(0, lstat(path("game.kv0").c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(0, stat(path("saves/game.kv0").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_GT(st.st_size, 65536 + 8192);
  EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"game.kv0", "saves"}));
  EXPECT_EQ(dir_entries(path("saves")), std::vector<std::string>{"game.kv0"});
  snapshot before = snapshot::take();
  scramble(13, false);
  ASSERT_EQ(0, state_loadfile(path("saves/game.kv0").c_str()));
  snapshot::take().expect_eq(before);
}

// A device holds no old save to keep: it is written in place and stays a
// device.
TEST_F(StateMachine, ADeviceIsWrittenInPlace)
{
  if (mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  ASSERT_EQ(0, state_savefile(path("null").c_str()));
  struct stat st;
  ASSERT_EQ(0, lstat(path("null").c_str(), &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"null"});
}

TEST_F(StateMachine, SlotFilesAreNamedAfterTheCartridge)
{
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(0, chdir(dir.c_str()));
  char saved_leaf[128];
  std::memcpy(saved_leaf, kes_leafname, sizeof(saved_leaf));
  std::snprintf(kes_leafname, sizeof(kes_leafname), "%s", "Some Game");

  EXPECT_EQ(0, state_date(3));
  scramble(3, false);
  snapshot before = snapshot::take();
  time_t t0 = time(nullptr);
  ASSERT_EQ(0, state_save(3));
  struct stat st;
  ASSERT_EQ(0, stat("Some Game.kv3", &st));
  EXPECT_EQ(state_date(3), st.st_mtime);
  EXPECT_GE(state_date(3), t0 - 1);
  EXPECT_EQ(state_date(4), 0);
  EXPECT_EQ(-1, state_load(4));
  EXPECT_EQ(errno, ENOENT);
  scramble(4, false);
  ASSERT_EQ(0, state_load(3));
  snapshot::take().expect_eq(before);

  std::memcpy(kes_leafname, saved_leaf, sizeof(saved_leaf));
  ASSERT_EQ(0, chdir(cwd));
}

} // namespace

// --- a running machine ---


// The FM chip's record: every field a state restores, saved in an item or
// rebuilt from the saved registers. Not compared: what no item holds - the
// envelope and LFO clocks, operator 2's last output (heard by operator 3 in
// algorithms 0-2), the status-read latch - and the output filter behind the
// chip.
void expect_same_chip(const ym2612_chip &a, const ym2612_chip &b)
{
#define SAME(f) EXPECT_EQ(a.f, b.f) << #f
  EXPECT_EQ(0, std::memcmp(a.regs, b.regs, sizeof(a.regs)));
  SAME(address);
  SAME(irq);
  SAME(status);
  SAME(mode);
  SAME(fnumlatch);
  SAME(fnum3latch);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    SAME(fnum3[i]);
    SAME(block3[i]);
    SAME(kc3[i]);
    SAME(phasestep3[i]);
  }
  SAME(timera);
  SAME(timeracnt);
  SAME(timerb);
  SAME(timerbcnt);
  SAME(lfoon);
  SAME(lforate);
  SAME(dac);
  SAME(dacon);
  for (int c = 0; c < 6; c++) {
    SCOPED_TRACE("channel " + std::to_string(c));
    SAME(ch[c].fnum);
    SAME(ch[c].block);
    SAME(ch[c].kc);
    SAME(ch[c].fb);
    SAME(ch[c].alg);
    SAME(ch[c].left);
    SAME(ch[c].right);
    SAME(ch[c].ams);
    SAME(ch[c].pms);
    SAME(ch[c].phasestep);
    SAME(ch[c].fbout[0]);
    SAME(ch[c].fbout[1]);
    for (int o = 0; o < 4; o++) {
      SCOPED_TRACE("operator " + std::to_string(o + 1));
      SAME(ch[c].slot[o].dt);
      SAME(ch[c].slot[o].mul);
      SAME(ch[c].slot[o].ks);
      SAME(ch[c].slot[o].ar);
      SAME(ch[c].slot[o].d1r);
      SAME(ch[c].slot[o].d2r);
      SAME(ch[c].slot[o].rr);
      SAME(ch[c].slot[o].am);
      SAME(ch[c].slot[o].ssg);
      SAME(ch[c].slot[o].sl);
      SAME(ch[c].slot[o].tl);
      SAME(ch[c].slot[o].phase);
      SAME(ch[c].slot[o].inc);
      SAME(ch[c].slot[o].state);
      SAME(ch[c].slot[o].volume);
      SAME(ch[c].slot[o].ksr);
    }
  }
#undef SAME
}

// Every register of every channel with its own value, the special mode's
// frequencies, the LFO, timers and DAC, keys on some operators, then the
// chip runs a while so that phases, envelopes and feedback are under way.
// The last channel of each part (registers +2 up to 0x9E and 0xB6) counts as
// much as the others.
TEST_F(StateMachine, TheFmChipComesBackWithEveryChannelsSettings)
{
  std::mt19937 rng(2612);
  auto wr = [](int part, uint8_t reg, uint8_t v) {
    YM2612Write(0, part * 2, reg);
    YM2612Write(0, part * 2 + 1, v);
  };
  for (int part = 0; part < 2; part++) {
    for (int r = 0x30; r < 0xA0; r++)
      if ((r & 3) != 3)
        wr(part, (uint8_t)r, (uint8_t)rng());
    for (int n = 0; n < 3; n++) {
      wr(part, (uint8_t)(0xA4 + n), (uint8_t)rng());
      wr(part, (uint8_t)(0xA0 + n), (uint8_t)rng());
      wr(part, (uint8_t)(0xB0 + n), (uint8_t)rng());
      // every channel heard on the right, the last ones on the right only
      wr(part, (uint8_t)(0xB4 + n), (uint8_t)((rng() | 0x40) & (n == 2 ? 0x7F : 0xFF)));
    }
  }
  for (int n = 0; n < 3; n++) {
    wr(0, (uint8_t)(0xAC + n), (uint8_t)rng());
    wr(0, (uint8_t)(0xA8 + n), (uint8_t)rng());
  }
  wr(0, 0xA4, 0x2B);   // latched for a later A0 write
  wr(0, 0x22, 0x0D);
  wr(0, 0x24, 0xF0);
  wr(0, 0x25, 0x02);
  wr(0, 0x26, 0xC8);
  wr(0, 0x27, 0x4F);   // special mode, both timers running and reporting
  wr(0, 0x2A, 0x9C);
  wr(0, 0x2B, 0x80);
  for (uint8_t k : {0xF0, 0x51, 0xF2, 0xA4, 0x35, 0xF6})
    wr(0, 0x28, k);
  std::vector<int16_t> l(1000), r(1000);
  int16_t *bufs[2] = {l.data(), r.data()};
  YM2612UpdateOne(0, bufs, 1000);
  wr(0, 0x28, 0x01);   // a key off: release under way
  YM2612UpdateOne(0, bufs, 100);

  ym2612_chip before = ym2612_chips[0];
  ASSERT_EQ(0, state_savefile(path("fm.kv0").c_str()));
  // Saving rebuilds the chip from its registers: nothing changes.
  expect_same_chip(ym2612_chips[0], before);
  kes_reset();
  ASSERT_EQ(ym2612_chips[0].regs[0x9E], 0);
  ASSERT_EQ(0, state_loadfile(path("fm.kv0").c_str()));
  expect_same_chip(ym2612_chips[0], before);
}

// Everything a test can see of a running machine after some fields.
struct run_result {
  snapshot s;
  ym2612_chip chip;
  std::vector<int16_t> samples;
  std::vector<uint8_t> picture;
  std::vector<uint8_t> musiclog;
};

// Root-mean-square difference of two runs of interleaved samples from
// sample `from` on, relative to the level of the first.
double relative_difference(const std::vector<int16_t> &ref, const std::vector<int16_t> &got,
                           size_t from)
{
  double diff = 0, level = 0;
  for (size_t i = from; i < ref.size() && i < got.size(); i++) {
    double d = (double)ref[i] - got[i];
    diff += d * d;
    level += (double)ref[i] * ref[i];
  }
  return level > 0 ? std::sqrt(diff / level) : 1.0;
}

run_result run_fields(int fields)
{
  headless_clear();
  headless.capture_sound = true;
  headless.render = true;
  headless_run(fields);
  run_result r;
  r.s = snapshot::take();
  r.chip = ym2612_chips[0];
  r.samples = headless.samples;
  const uint8_t *p = &headless.frame[0][0];
  r.picture.assign(p, p + sizeof(headless.frame));
  r.musiclog = headless.musiclog;
  return r;
}

class StateRun : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    saved_level = kes_loglevel;
    kes_loglevel = 0;
#if !KES_SVGA
    // The mixer's filter carries its last output across a load; without it
    // the samples depend on the machine alone.
    saved_filter = sound_filter;
    sound_filter = 0;
#endif
    dir = temp_dir();
    // The chips' register writes are logged (KXM: with a DAC entry per line).
    saved_musiclog = kes_musiclog;
    kes_musiclog = 2;
    ASSERT_EQ(headless_load(cart_path("state_run.bin").c_str()), nullptr);
  }
  void TearDown() override
  {
    kes_loglevel = saved_level;
    kes_musiclog = saved_musiclog;
#if !KES_SVGA
    sound_filter = saved_filter;
#endif
    headless.capture_sound = false;
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  std::string dir;
  int saved_level = 0;
  int saved_filter = 0;
  int saved_musiclog = 0;
};

// The FM chip's record is compared where it was saved and loaded; after
// that only its registers, and the samples only as close: the chip's output
// filter (its last 64 chip samples and its position between two chip
// samples) is not part of a state and cannot be derived from one, so after a
// load the filter starts from silence and the chip's samples fall up to one
// chip sample apart from the saved run's. Past the filter's length the sound
// differs by that offset alone.
TEST_F(StateRun, TheMachineContinuesExactlyAsAfterTheSave)
{
  headless_run(40);
  ASSERT_EQ(0, state_savefile(path("run.kv0").c_str()));
  ym2612_chip at_save = ym2612_chips[0];
  run_result after_save = run_fields(1);
  run_result later = run_fields(3);

  // The cartridge is busy: fields are counted, the Z80 and FM run, the
  // picture and the sound change from field to field.
  EXPECT_EQ(be16(&after_save.s.ram68k[0]), 41);
  EXPECT_GT(after_save.s.ramz80[0x1F80], 0);
  EXPECT_EQ(after_save.chip.regs[0x28], 0xF0);
  EXPECT_EQ(after_save.chip.regs[0x2B], 0x80);
  EXPECT_NE(after_save.chip.regs[0xA0], later.chip.regs[0xA0]);
  EXPECT_NE(after_save.samples,
            std::vector<int16_t>(after_save.samples.size(), after_save.samples[0]));
  EXPECT_NE(after_save.s.vram, later.s.vram);
  EXPECT_NE(after_save.s.ramz80, later.s.ramz80);
  EXPECT_NE(after_save.picture, later.picture);
  EXPECT_GT(after_save.musiclog.size(), 262u);

  headless_run(5);   // somewhere else entirely
  ASSERT_EQ(0, state_loadfile(path("run.kv0").c_str()));
  expect_same_chip(ym2612_chips[0], at_save);
  run_result again = run_fields(1);
  again.s.expect_eq(after_save.s);
  EXPECT_EQ(0, std::memcmp(again.chip.regs, after_save.chip.regs, 512));
  EXPECT_EQ(again.picture, after_save.picture);
  EXPECT_EQ(again.musiclog, after_save.musiclog);
  ASSERT_EQ(again.samples.size(), after_save.samples.size());
  // past the filter's 64 chip samples: 27 output samples, 54 values
  EXPECT_LT(relative_difference(after_save.samples, again.samples, 64), 0.05);

  run_result again_later = run_fields(3);
  again_later.s.expect_eq(later.s);
  EXPECT_EQ(0, std::memcmp(again_later.chip.regs, later.chip.regs, 512));
  EXPECT_EQ(again_later.picture, later.picture);
  EXPECT_EQ(again_later.musiclog, later.musiclog);
  ASSERT_EQ(again_later.samples.size(), later.samples.size());
  EXPECT_LT(relative_difference(later.samples, again_later.samples, 0), 0.05);
}

// A save changes nothing in the running machine: run on from a save, it is
// the same machine, sample for sample and record for record, as one that
// never saved.
TEST_F(StateRun, SavingLeavesTheRunningMachineAsItWas)
{
  headless_run(33);
  ASSERT_EQ(0, state_savefile(path("mid.kv0").c_str()));
  run_result saved = run_fields(3);
  ym2612_chip chip_saved = ym2612_chips[0];

  ASSERT_EQ(headless_load(cart_path("state_run.bin").c_str()), nullptr);
  headless_run(33);
  run_result plain = run_fields(3);
  ym2612_chip chip_plain = ym2612_chips[0];

  plain.s.expect_eq(saved.s);
  expect_same_chip(chip_saved, chip_plain);
  EXPECT_EQ(chip_saved.egcnt, chip_plain.egcnt);
  EXPECT_EQ(chip_saved.egtimer, chip_plain.egtimer);
  EXPECT_EQ(saved.picture, plain.picture);
  EXPECT_EQ(saved.musiclog, plain.musiclog);
  EXPECT_GT(saved.musiclog.size(), 3u * 262);
  EXPECT_EQ(saved.samples, plain.samples);
  EXPECT_EQ(saved.samples.size(), 3u * 2 * (unsigned)sound_sampsperfield);
}

TEST_F(StateRun, SavingRightAfterALoadWritesTheSameItems)
{
  headless_run(25);
  ASSERT_EQ(0, state_savefile(path("first").c_str()));
  headless_run(3);
  ASSERT_EQ(0, state_loadfile(path("first").c_str()));
  ASSERT_EQ(0, state_savefile(path("second").c_str()));
  std::vector<parsed_item> a = items_of(read_file(path("first")));
  std::vector<parsed_item> b = items_of(read_file(path("second")));
  ASSERT_GT(a.size(), 43u);   // the FM chip's items follow the Z80's
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i++)
    EXPECT_TRUE(a[i] == b[i]) << a[i].key;
}
