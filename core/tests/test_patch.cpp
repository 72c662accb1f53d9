// Cheat codes: applying address:data codes to the cartridge image and the
// work RAM, the code list and code files, and the Game Genie conversions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <signal.h>
#include <sys/resource.h>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "patch.h"
#include "testutil.h"

#if KES_SVGA

// A weak reference that nothing defines still links, and its address is then null. With ordinary
// declarations the three functions would be unresolved symbols and this test program would not
// link.
int patch_apply(const char *text) __attribute__((weak));
int patch_loadfile(const char *path) __attribute__((weak));
void patch_addcode(const char *code, const char *description) __attribute__((weak));

// Only the addresses are compared and nothing is called, since a call through an undefined weak
// function would jump to address 0. Linking in a module that defines one of the three makes its
// address non-null and fails the test.
TEST(PatchConsole, TheConsoleProgramHasNoCheatCodeModule)
{
  EXPECT_EQ(&patch_apply, nullptr);
  EXPECT_EQ(&patch_loadfile, nullptr);
  EXPECT_EQ(&patch_addcode, nullptr);
}

#else

namespace {

// Sets kes_loglevel for one block and puts the old value back in the destructor, so the level is
// also restored when an ASSERT leaves the test early.
struct loglevel_scope {
  int saved;
  explicit loglevel_scope(int level) : saved(kes_loglevel) { kes_loglevel = level; }
  ~loglevel_scope() { kes_loglevel = saved; }
};

// The image is built on the first call and shared by reference from then on. Its first eight bytes
// are the 68000 reset vectors, high byte first: 00 FF 00 00 is the stack and 00 00 02 00 the start
// address.
std::vector<uint8_t> &megabyte_image()
{
  static std::vector<uint8_t> img = [] {
    std::vector<uint8_t> v(0x100000, 0);
    v[1] = 0xFF;          // stack 0xFF0000
    v[6] = 0x02;          // pc 0x200
    // A changing pattern makes a misplaced write visible: bytes 0x200 and 0x201 hold 0x05 and
    // 0x12, so the word there is 0x0512 until a code replaces it.
    for (size_t i = 0x200; i < v.size(); i++)
      v[i] = (uint8_t)(i * 13 + 5);
    return v;
  }();
  return img;
}

class PatchApply : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    kes_loadmemrom(megabyte_image().data(), (uint32_t)megabyte_image().size());
    kes_modifiedrom = 0;
    // An untouched work RAM word reads 0x1111, which is not the data of any code below.
    std::memset(cpu68k_ram, 0x11, 0x10000);
  }
  // Reads as the 68000 would, through the handler table with one entry per 4 KB: 0xFF1234 uses
  // entry 0xFF1. The direct array checks alone would not show that the running program sees the
  // patch.
  uint16_t word68k(uint32_t a) { return mem68k_fetch_word[a >> 12](a); }
};

TEST_F(PatchApply, CodesPatchTheCartridgeWordAndTheWorkRamWord)
{
  // The read-back address differs from the code's own only for the mirror, where E01234 lands in
  // the word at FF1234. The printed line keeps the address as entered, in upper-case hexadecimal
  // without leading zeros, so 00FF appears as FF.
  struct {
    const char *code;
    uint32_t address;   // read back through the memory map
    uint16_t word;
    bool rom;
    const char *printed;
  } cases[] = {
      {"FF1234:00FF", 0xFF1234, 0x00FF, false, "applied FF1234 = FF\n"},
      {"E01234:00FF", 0xFF1234, 0x00FF, false, "applied E01234 = FF\n"},   // a mirror
      {"FFFFFE:8001", 0xFFFFFE, 0x8001, false, "applied FFFFFE = 8001\n"},
      {"000200:4E71", 0x000200, 0x4E71, true, "applied 200 = 4E71\n"},
      {"0FFFFE:ABCD", 0x0FFFFE, 0xABCD, true, "applied FFFFE = ABCD\n"},   // the image's last word
      {"0x000300:0x1", 0x000300, 0x0001, true, "applied 300 = 1\n"},
      {" 000400: 4e75", 0x000400, 0x4E75, true, "applied 400 = 4E75\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    // The refill is needed in every pass because the first two codes put the same data into the
    // same word; without it the mirror code could pass without writing anything. The flag is reset
    // so that an earlier cartridge code cannot set it for a later one.
    std::memset(cpu68k_ram, 0x11, 0x10000);
    kes_modifiedrom = 0;
    std::string out;
    int r;
    {
      // The capture lives in its own block and ends before the checks, so that failure messages
      // still reach the real output.
      stdout_capture cap;
      r = patch_apply(c.code);
      out = cap.end();
    }
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, c.printed);
    EXPECT_EQ(word68k(c.address), c.word);
    // The high byte of the word is at the even address, as on the 68000. Only a cartridge code may
    // set kes_modifiedrom.
    if (c.rom) {
      EXPECT_EQ(cpu68k_rom[c.address], c.word >> 8);
      EXPECT_EQ(cpu68k_rom[c.address + 1], c.word & 0xFF);
      EXPECT_EQ(kes_modifiedrom, 1);
    } else {
      // The low 16 bits index the 64 KB array, so FFFFFE means its last two bytes, 0xFFFE and
      // 0xFFFF.
      EXPECT_EQ(cpu68k_ram[c.address & 0xFFFF], c.word >> 8);
      EXPECT_EQ(cpu68k_ram[(c.address & 0xFFFF) + 1], c.word & 0xFF);
      EXPECT_EQ(kes_modifiedrom, 0);
    }
  }
}

TEST_F(PatchApply, BadCodesAreRefusedAndWriteNothing)
{
  // Several rows would look valid if the number were cut to 24 bits before the range check:
  // 100000200 would become 000200, and -2 would become FFFFFE, a work RAM word. The check
  // therefore has to see the full value and its sign.
  const char *cases[] = {
      "000201:0000",            // odd address
      "1000000:0000",           // 25 bits
      "000200:10000",           // 17 bits of data
      "000200:12G4",            // not hexadecimal
      "000200:-1",              // negative data
      "100000:1234",            // just past the 1 MB image
      "800000:1234",            // neither image nor work RAM
      "C00000:0000",            // VDP ports are not patched
      ":1234",                  // no address
      "000200:",                // no data
      "000200: ",               // blank data
      "000200",                 // no colon
      "000200;1234",            // another separator
      "000200:1234 ",           // trailing blank
      "",                       // nothing
      "-100000000:0000",        // negative, with the low 24 bits and bit 0 clear
      "100000200:4E71",         // more than 24 bits, low bits inside the image
      "FFFFFFFFFF0200:4E71",    // the same, wider
      "-2:0000",                // negative
      "99999999999999999999:0", // beyond a long
      "000200:99999999999999999999",
  };
  // Both memories are copied before the first code and compared once after the last, so a stray
  // write by any row fails the test, though the failure does not say which row made it.
  std::vector<uint8_t> rom_before(cpu68k_rom, cpu68k_rom + cpu68k_romlen);
  std::vector<uint8_t> ram_before(cpu68k_ram, cpu68k_ram + 0x10000);
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    std::string out;
    int r;
    {
      stdout_capture cap;
      r = patch_apply(c);
      out = cap.end();
    }
    EXPECT_EQ(r, -1);
    EXPECT_EQ(out, "");
  }
  EXPECT_EQ(patch_apply(nullptr), -1);
  EXPECT_TRUE(std::equal(rom_before.begin(), rom_before.end(), cpu68k_rom));
  EXPECT_TRUE(std::equal(ram_before.begin(), ram_before.end(), cpu68k_ram));
  EXPECT_EQ(kes_modifiedrom, 0);
}

// --- the list and code files ---

std::vector<std::pair<std::string, std::string>> list_now()
{
  // Copies the strings from the head of the list onward, so the result can be compared as a whole
  // and stays usable after the list is cleared.
  std::vector<std::pair<std::string, std::string>> out;
  for (const patch_entry *e = patch_patchlist; e; e = e->next)
    out.push_back({e->code, e->description});
  return out;
}

using code_list = std::vector<std::pair<std::string, std::string>>;

// The list is global, so it is emptied before and after each test; otherwise entries would leak
// into the next one. Each test works in its own temporary directory, which TearDown deletes.
class PatchFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = temp_dir();
    patch_clearlist();
  }
  void TearDown() override
  {
    patch_clearlist();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  // The text is passed by its full length, so line ends and an embedded NUL reach the file
  // unchanged.
  bool write_text(const char *name, const std::string &s)
  {
    return write_file(path(name), std::vector<uint8_t>(s.begin(), s.end()));
  }
  std::string dir;
};

TEST_F(PatchFiles, TheListKeepsEntryOrderAndCopiesAtMost31Characters)
{
  // Adding does not check the form of a code: the second one has 35 characters and no colon, and
  // its first 31 are kept. A null description becomes an empty string, and overwriting desc after
  // the call shows that the text was copied.
  patch_addcode("FF1234:00FF", "Infinite lives");
  patch_addcode("0123456789ABCDEF0123456789ABCDEFXYZ", nullptr);
  char desc[] = "changes later";
  patch_addcode("000200:4E71", desc);
  std::strcpy(desc, "CHANGED");
  EXPECT_EQ(list_now(), (code_list{{"FF1234:00FF", "Infinite lives"},
                                   {"0123456789ABCDEF0123456789ABCDE", ""},
                                   {"000200:4E71", "changes later"}}));
  patch_clearlist();
  EXPECT_EQ(patch_patchlist, nullptr);
}

TEST_F(PatchFiles, CodeFileLinesGiveCodeAndDescription)
{
  // The first 11 characters are the code, blanks and tabs after it are skipped, and the rest is
  // the description, so Extra needs no separator. Only the CR directly before the line feed is
  // dropped; trailing blanks and an inner CR stay.
  ASSERT_TRUE(write_text("codes.pat", "FF1234:00FF    Infinite lives\r\n"
                                      "000200:4E71\r\n"
                                      "E00010:0001 \t  Lots of blanks  \n"
                                      "123456:789AExtra\r\n"
                                      "ABCDEF:0123    CR inside\rkept\r\n"));
  // This entry must be gone afterwards: a successful load replaces the list instead of adding to
  // it.
  patch_addcode("old", "entry");
  ASSERT_EQ(0, patch_loadfile(path("codes.pat").c_str()));
  EXPECT_EQ(list_now(), (code_list{{"FF1234:00FF", "Infinite lives"},
                                   {"000200:4E71", ""},
                                   {"E00010:0001", "Lots of blanks  "},
                                   {"123456:789A", "Extra"},
                                   {"ABCDEF:0123", "CR inside\rkept"}}));
}

TEST_F(PatchFiles, BadCodeFilesAreRefusedAndTheListStays)
{
  // That makes 11 + 4 + 300 = 315 characters before the line end.
  std::string long_line = "FF1234:00FF    " + std::string(300, 'x') + "\r\n";
  // Rows that begin with a good line check that entries read before the bad one do not reach the
  // list. The NUL row gives its length, 18, because a string built from the bare literal would
  // stop at the NUL.
  struct {
    const char *what;
    std::string text;
    const char *message;
  } cases[] = {
      {"a line of 10 characters", "FF1234:00FF    ok\r\nFF1234:00F\r\n", "Invalid patch file"},
      {"no colon as the seventh", "FF12340:0FF    x\r\n", "Invalid patch file"},
      {"an empty line", "FF1234:00FF    ok\r\n\r\n", "Invalid patch file"},
      {"a line of 256 characters", long_line, "Line too long in"},
      {"a last line without a line feed", "FF1234:00FF    ok\r\nFF1234:00FF    no end",
       "Line too long in"},
      {"a NUL inside a line", std::string("FF1234:00FF  \0 x\r\n", 18), "Line too long in"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    patch_clearlist();
    patch_addcode("E00000:0001", "mine");
    ASSERT_TRUE(write_text("bad.pat", c.text));
    std::string out;
    int r;
    {
      loglevel_scope lv(1);
      stdout_capture cap;
      r = patch_loadfile(path("bad.pat").c_str());
      out = cap.end();
    }
    EXPECT_EQ(r, -1);
    EXPECT_NE(out.find(std::string("[CRIT ] ") + c.message + " '" + path("bad.pat") + "'"),
              std::string::npos)
        << out;
    EXPECT_EQ(list_now(), (code_list{{"E00000:0001", "mine"}}));
  }
  std::string out;
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    EXPECT_EQ(-1, patch_loadfile(path("missing.pat").c_str()));
    out = cap.end();
  }
  // The system's reason after the colon is not compared.
  EXPECT_NE(out.find("[CRIT ] Failed to open '" + path("missing.pat") + "': "), std::string::npos)
      << out;
  EXPECT_EQ(list_now(), (code_list{{"E00000:0001", "mine"}}));
  // An empty file is an empty list.
  FILE *ef = std::fopen(path("empty.pat").c_str(), "wb");
  ASSERT_NE(ef, nullptr);
  std::fclose(ef);
  // The entry "mine" is still in the list here, so the null head shows that loading an empty file
  // succeeds and clears it.
  EXPECT_EQ(0, patch_loadfile(path("empty.pat").c_str()));
  EXPECT_EQ(patch_patchlist, nullptr);
}

TEST_F(PatchFiles, SavedFilesHoldCrLfLinesAndLoadBack)
{
  code_list codes = {{"FF1234:00FF", "Infinite lives"},
                     {"000200:4E71", ""},
                     {"E0FFFE:FFFF", "Level select (press A)"}};
  for (const auto &c : codes)
    patch_addcode(c.first.c_str(), c.second.c_str());
  ASSERT_EQ(0, patch_savefile(path("out.pat").c_str()));
  std::vector<uint8_t> f = read_file(path("out.pat"));
  // The four blanks are written even when the description is empty; loading skips them, so the
  // description comes back empty.
  EXPECT_EQ(std::string(f.begin(), f.end()), "FF1234:00FF    Infinite lives\r\n"
                                             "000200:4E71    \r\n"
                                             "E0FFFE:FFFF    Level select (press A)\r\n");
  patch_clearlist();
  ASSERT_EQ(0, patch_loadfile(path("out.pat").c_str()));
  EXPECT_EQ(list_now(), codes);

  // A longer code is written in full and read back as its first 11 characters.
  patch_clearlist();
  // The file line is this code, four blanks and x. Loading cuts after 11 characters, and as the
  // remainder starts with A, no blanks are skipped and the inner ones stay.
  patch_addcode("FF1234:00FFAB", "x");
  ASSERT_EQ(0, patch_savefile(path("long.pat").c_str()));
  ASSERT_EQ(0, patch_loadfile(path("long.pat").c_str()));
  EXPECT_EQ(list_now(), (code_list{{"FF1234:00FF", "AB    x"}}));
}

TEST_F(PatchFiles, AFailedSaveKeepsTheOldFile)
{
  ASSERT_TRUE(write_text("keep.pat", "FF0000:0001    old\r\n"));
  // The long description pushes the output past the 4096-byte file limit set below, which makes
  // the save fail while writing instead of at opening.
  patch_addcode("FF0000:0002", std::string(20000, 'd').c_str());
  struct rlimit saved, small;
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
  // Only the soft limit is lowered; with the hard limit unchanged, the process may raise it again.
  small = saved;
  small.rlim_cur = 4096;
  // SIGXFSZ would by default end the test program at the limit. When it is ignored, the write
  // returns an error that patch_savefile can report.
  auto prev = signal(SIGXFSZ, SIG_IGN);
  std::string out;
  int r;
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    r = patch_savefile(path("keep.pat").c_str());
    // The limit applies to the whole process, so it is lifted right after the save, before other
    // files are written.
    setrlimit(RLIMIT_FSIZE, &saved);
    out = cap.end();
  }
  signal(SIGXFSZ, prev);
  EXPECT_EQ(r, -1);
  std::vector<uint8_t> f = read_file(path("keep.pat"));
  EXPECT_EQ(std::string(f.begin(), f.end()), "FF0000:0001    old\r\n");
  EXPECT_NE(out.find("[CRIT ] Failed to close '" + path("keep.pat") + "': "), std::string::npos)
      << out;
  {
    loglevel_scope lv(1);
    stdout_capture cap;
    EXPECT_EQ(-1, patch_savefile(path("no/dir.pat").c_str()));
    out = cap.end();
  }
  EXPECT_NE(out.find("[CRIT ] Failed to open '" + path("no/dir.pat") + "' for writing: "),
            std::string::npos)
      << out;
}

// --- Game Genie ---

TEST(PatchGenie, SingleBitsLandWhereTheCodeLayoutPutsThem)
{
  // Eight characters of five bits carry 40 bits: 24 of address and 16 of data. Setting single bits
  // pins down the place of each field. In the 0x0000FF row the low eight address bits split into
  // three and five: H is 7, 9 is 31, and 7 * 32 + 31 = 255.
  struct {
    int address;
    uint16_t data;
    const char *code;
  } cases[] = {
      {0x000000, 0x0000, "AAAA-AAAA"},
      {0x800000, 0x0000, "AAAJ-AAAA"},   // address bit 23: 4th character, value 8
      {0x000001, 0x0000, "AAAA-AAAB"},   // address bit 0: last character, value 1
      {0x000000, 0x8000, "AAAA-ABAA"},   // data bit 15: 6th character, value 1
      {0x000000, 0x0080, "TAAA-AAAA"},   // data bit 7: 1st character, value 16
      {0x000000, 0x0001, "AEAA-AAAA"},   // data bit 0: 2nd character, value 4
      {0x0000FF, 0x0000, "AAAA-AAH9"},   // Q..X straddle the last two characters
      {0xFFFFFF, 0xFFFF, "9999-9999"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    char out[10];
    // The tenth byte is a guard: patch_rawtogenie writes no terminating NUL, so callers must give
    // the length themselves, as the string built below does.
    std::memset(out, '#', sizeof(out));
    ASSERT_EQ(0, patch_rawtogenie(c.address, c.data, out));
    EXPECT_EQ(std::string(out, 9), c.code);
    EXPECT_EQ(out[9], '#');   // exactly nine characters
    // The start values occur in no row, so a result that was never stored cannot pass.
    int a = -1;
    uint16_t d = 0x5555;
    ASSERT_EQ(0, patch_genietoraw(c.code, &a, &d));
    EXPECT_EQ(a, c.address);
    EXPECT_EQ(d, c.data);
  }
}

TEST(PatchGenie, ConversionsAreExactInversesBothWays)
{
  // The fixed seed gives the same 5000 rounds in every run, so a failure can be repeated.
  std::mt19937 rng(42);
  for (int n = 0; n < 5000; n++) {
    char code[10];
    for (int i = 0; i < 9; i++)
      code[i] = i == 4 ? '-' : patch_geniechars[rng() % 32];
    code[9] = '\0';
    int a;
    uint16_t d;
    ASSERT_EQ(0, patch_genietoraw(code, &a, &d)) << code;
    ASSERT_GE(a, 0);
    ASSERT_LE(a, 0xFFFFFF);
    char back[9];
    ASSERT_EQ(0, patch_rawtogenie(a, d, back));
    ASSERT_EQ(std::string(back, 9), code);

    // The second half starts from raw values, masked to the 24 bits a code can hold; together the
    // halves show that no two codes share an address and data pair.
    int addr = (int)(rng() & 0xFFFFFF);
    uint16_t data = (uint16_t)rng();
    char enc[9];
    ASSERT_EQ(0, patch_rawtogenie(addr, data, enc));
    std::string s(enc, 9);
    ASSERT_EQ(0, patch_genietoraw(s.c_str(), &a, &d)) << s;
    ASSERT_EQ(a, addr);
    ASSERT_EQ(d, data);
  }
}

TEST(PatchGenie, MalformedCodesAreRefused)
{
  // The rows cover lower case, the letters I, O, Q and U, a missing, moved or wrong separator, too
  // few or too many characters, and a blank or line feed in place of a character.
  const char *bad[] = {"aaaa-aaaa", "AAAI-AAAA", "AAAO-AAAA", "AAAA-QAAA", "AAAA-AAAU",
                       "AAAAAAAAA", "AAA-AAAAA", "AAAA-AAA",  "AAAA-AAAAA", "AAAA_AAAA",
                       "",          "AAAA-",     "AAAA-AA A", "1234-567-", "AAAA-AAA\n"};
  for (const char *c : bad) {
    SCOPED_TRACE(c);
    int a = 7;
    uint16_t d = 7;
    EXPECT_EQ(-1, patch_genietoraw(c, &a, &d));
  }
  int a;
  uint16_t d;
  EXPECT_EQ(-1, patch_genietoraw(nullptr, &a, &d));
  char out[9];
  // 0x1000000 is the first address that no longer fits in 24 bits.
  EXPECT_EQ(-1, patch_rawtogenie(0x1000000, 0, out));
  EXPECT_EQ(-1, patch_rawtogenie(-1, 0, out));
}

} // namespace

#endif
