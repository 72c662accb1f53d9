// Cartridge loading, the header record, text cleaning, checksums and the
// leveled log.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "headless.h"
#include "kes.h"
#include "log.h"
#include "testutil.h"

#include "reg68k.h"
#include "vdp.h"

namespace {

// A 512-byte header plus body, with the given country field and fields.
std::vector<uint8_t> make_image(size_t len, const char *country = "JUE")
{
  // len must be at least 0x200: the header fields are written without a bounds check, and the body
  // length len - 0x200 would wrap below that. With len equal to 0x200 the body is empty and its
  // sum is 0.
  std::vector<uint8_t> img(len, 0);
  // Writes exactly width bytes: a shorter text is padded with blanks, a longer one cut. put(0x1F0,
  // "E", 16) leaves 'E' at 0x1F0 and blanks up to 0x1FF, so an empty country gives sixteen blanks
  // and not zeros.
  auto put = [&](size_t at, const char *s, size_t width) {
    size_t n = std::strlen(s);
    for (size_t i = 0; i < width; i++)
      img[at + i] = i < n ? (uint8_t)s[i] : ' ';
  };
  put(0x100, "SEGA GENESIS    ", 16);
  put(0x110, "(C)TEST 2024.JAN", 16);
  // The double blank and the capitals come back as "Test Cartridge", so a plain load also
  // exercises the text cleaning.
  put(0x120, "TEST  CARTRIDGE", 48);
  put(0x150, "OVERSEAS NAME", 48);
  put(0x180, "GM 12345678-01", 14);
  put(0x1C8, "MEMO", 28);
  put(0x1F0, country, 16);
  // Neighbouring bytes differ (0x03 at 0x200, 0x0A at 0x201), so a loader that swaps or shifts
  // bytes fails the memcmp against the image.
  for (size_t i = 0x200; i < len; i++)
    img[i] = (uint8_t)(i * 7 + 3);
  // The sum covers the body only, so tests may rewrite header fields afterwards without causing a
  // checksum mismatch. It is stored high byte first, the byte order of the 68000.
  uint16_t sum = kes_checksum(img.data() + 0x200, (uint32_t)(len - 0x200));
  img[0x18E] = (uint8_t)(sum >> 8);
  img[0x18F] = (uint8_t)sum;
  return img;
}

// The SMD form of a BIN image whose length is a multiple of 16384.
std::vector<uint8_t> to_smd(const std::vector<uint8_t> &bin)
{
  // The 512-byte file header is zero apart from the three marks below; the loader drops it, so it
  // does not count in cpu68k_romlen.
  std::vector<uint8_t> smd(512, 0);
  smd[8] = 0xAA;
  smd[9] = 0xBB;
  smd[10] = 0x06;
  // The inner loop reads a whole 16384 bytes from b on, so a length that is no multiple of 16384
  // would read past the end of bin.
  for (size_t b = 0; b < bin.size(); b += 16384) {
    std::vector<uint8_t> blk(16384);
    // Each block holds its odd bytes first and its even bytes 8192 later. For the first block,
    // image byte 1 lands at file offset 0x200 and image byte 0 at 0x2200.
    for (size_t i = 0; i < 8192; i++) {
      blk[8192 + i] = bin[b + 2 * i];
      blk[i] = bin[b + 2 * i + 1];
    }
    smd.insert(smd.end(), blk.begin(), blk.end());
  }
  return smd;
}

// Gives each test an empty directory of its own. The loader's results are globals (cpu68k_rom,
// kes_cartinfo, kes_leafname), so a test that depends on an earlier value of one sets it first.
class Cart : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    dir = temp_dir();
  }
  void TearDown() override
  {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(0, system(cmd.c_str()));
  }
  // Writes the data into the test's directory and returns the full path, ready for kes_loadimage.
  // A failed write is reported with EXPECT, since ASSERT needs a function that returns void.
  std::string file(const std::string &name, const std::vector<uint8_t> &data)
  {
    std::string p = dir + "/" + name;
    EXPECT_TRUE(write_file(p, data));
    return p;
  }
  std::string dir;
};

TEST_F(Cart, BinLoadsWithHeaderFields)
{
  auto img = make_image(0x4000);
  ASSERT_EQ(nullptr, kes_loadimage(file("game.bin", img).c_str()));
  ASSERT_NE(nullptr, cpu68k_rom);
  EXPECT_EQ(0x4000u, cpu68k_romlen);
  EXPECT_EQ(0, std::memcmp(cpu68k_rom, img.data(), img.size()));
  // A loaded image is followed by KES_ROM_PAD zero bytes that cpu68k_romlen does not count; code
  // that reads a little past the image relies on finding them there.
  for (unsigned i = 0; i < KES_ROM_PAD; i++)
    EXPECT_EQ(0, cpu68k_rom[img.size() + i]);
  EXPECT_STREQ("game", kes_leafname);
  EXPECT_STREQ("Sega Genesis", kes_cartinfo.console);
  EXPECT_STREQ("Test Cartridge", kes_cartinfo.name_domestic);
  EXPECT_STREQ("Overseas Name", kes_cartinfo.name_overseas);
  EXPECT_EQ(1, kes_cartinfo.prodtype);
  EXPECT_STREQ("12345678-01", kes_cartinfo.version);
  EXPECT_STREQ("JUE", kes_cartinfo.country);
  EXPECT_EQ(be16(img.data() + 0x18E), kes_cartinfo.checksum);
  // 1 marks the image as the loader's own allocation; a memory load leaves 0 instead.
  EXPECT_EQ(1, kes_romalloc);
}

TEST_F(Cart, SmdLoadsToTheSameImage)
{
  // Three blocks make the loader step through the file and put each pair of halves together in its
  // place, not just the first.
  auto img = make_image(3 * 16384);
  ASSERT_EQ(nullptr, kes_loadimage(file("game.smd", to_smd(img)).c_str()));
  ASSERT_EQ(img.size(), cpu68k_romlen);
  EXPECT_EQ(0, std::memcmp(cpu68k_rom, img.data(), img.size()));
  EXPECT_STREQ("game", kes_leafname);
}

TEST_F(Cart, SmdRecognisedByEaSgMarks)
{
  auto img = make_image(16384);
  auto smd = to_smd(img);
  // With the header marks gone, only the split console name can identify the format.
  smd[8] = smd[9] = smd[10] = 0;
  // These are the letters of "SEGA" at image offset 0x100, split by the interleaving: 0x280 is
  // 0x200 + 0x80 and holds image byte 0x101 ('E'), while 0x2280 lies 8192 further and holds byte
  // 0x100 ('S').
  smd[0x280] = 'E';
  smd[0x281] = 'A';
  smd[0x2280] = 'S';
  smd[0x2281] = 'G';
  ASSERT_EQ(nullptr, kes_loadimage(file("x.smd", smd).c_str()));
  EXPECT_EQ(16384u, cpu68k_romlen);
}

TEST_F(Cart, ExtensionMismatchIsLoggedAndContentWins)
{
  auto smd = to_smd(make_image(16384));
  stdout_capture cap;
  const char *err = kes_loadimage(file("wrong.bin", smd).c_str());
  std::string out = cap.end();
  EXPECT_EQ(nullptr, err);
  EXPECT_EQ(16384u, cpu68k_romlen);
  EXPECT_NE(std::string::npos,
            out.find("[---- ] File extension (bin) does not match detected type (smd)\n"));

  stdout_capture cap2;
  // The opposite mismatch, with the extension in capitals: it is recognised all the same and
  // logged in lower case.
  EXPECT_EQ(nullptr, kes_loadimage(file("plain.SMD", make_image(1024)).c_str()));
  EXPECT_NE(std::string::npos,
            cap2.end().find("File extension (smd) does not match detected type (bin)"));
}

TEST_F(Cart, FailuresLeaveNoCartridge)
{
  auto good = file("good.bin", make_image(1024));
  // One byte more than whole blocks: 512 + 16384 + 1.
  auto smd_short = to_smd(make_image(16384));
  smd_short.push_back(0);
  // Marked as SMD but without a single block behind the header, which counts as corrupt and not as
  // an empty cartridge.
  std::vector<uint8_t> smd_empty(512, 0);
  smd_empty[8] = 0xAA;
  smd_empty[9] = 0xBB;
  smd_empty[10] = 0x06;
  struct {
    std::string path;
    const char *text;
  } cases[] = {
      {dir + "/missing.bin", "Unable to stat file."},
      {file("small.bin", std::vector<uint8_t>(511, 1)), "File is too small"},
      {file("long.smd", smd_short), "Image is corrupt."},
      {file("empty.smd", smd_empty), "Image is corrupt."},
      {dir, "Is a directory"},
  };
  for (auto &c : cases) {
    // A good load before each failure makes the null and zero checks below meaningful: they show
    // that the failed load dropped a cartridge that was really there.
    ASSERT_EQ(nullptr, kes_loadimage(good.c_str()));
    const char *err = kes_loadimage(c.path.c_str());
    ASSERT_NE(nullptr, err) << c.path;
    EXPECT_STREQ(c.text, err) << c.path;
    EXPECT_EQ(nullptr, cpu68k_rom) << c.path;
    EXPECT_EQ(0u, cpu68k_romlen) << c.path;
    EXPECT_EQ(0, kes_romalloc) << c.path;
  }
  // A later load works normally.
  EXPECT_EQ(nullptr, kes_loadimage(good.c_str()));
  EXPECT_EQ(1024u, cpu68k_romlen);
}

TEST_F(Cart, UnreadableFile)
{
  if (geteuid() == 0)
    GTEST_SKIP() << "root reads every file";
  auto p = file("locked.bin", make_image(1024));
  // Mode 0 still lets stat succeed, so the failure comes from the open. Deleting the file needs
  // rights on the directory only, so TearDown can still remove it.
  chmod(p.c_str(), 0);
  EXPECT_STREQ("Unable to open file.", kes_loadimage(p.c_str()));
  EXPECT_EQ(nullptr, cpu68k_rom);
}

TEST_F(Cart, ExactlyHeaderSizedFileLoads)
{
  // The lower limit: 512 bytes load, while the 511 of FailuresLeaveNoCartridge are too small. The
  // stored checksum 0 matches the sum of an empty body.
  std::vector<uint8_t> img(512, 0);
  ASSERT_EQ(nullptr, kes_loadimage(file("tiny", img).c_str()));
  EXPECT_EQ(512u, cpu68k_romlen);
  EXPECT_EQ(0, kes_cartinfo.checksum);
  EXPECT_STREQ("tiny", kes_leafname);
}

TEST_F(Cart, LeafNames)
{
  auto img = make_image(1024);
  // Files are written under their real names inside dir, loaded through the
  // path forms the leaf-name rule has to handle.
  mkdir((dir + "/roms").c_str(), 0755);
  // A final .bin or .smd is cut in either case, and only once; .gz stays. A name that would be
  // left empty, as with ".bin", becomes "rom".
  struct {
    std::string file, load, leaf;
  } cases[] = {
      {"roms/Game.SMD", "roms/Game.SMD", "Game"},
      {"roms/.bin", "roms/.bin", "rom"},
      {"roms/game.tar.bin", "roms/game.tar.bin", "game.tar"},
      {"roms/game.bin.gz", "roms/game.bin.gz", "game.bin.gz"},
  };
  for (auto &c : cases) {
    auto p = file(c.file, img);
    ASSERT_EQ(nullptr, kes_loadimage(p.c_str())) << c.file;
    EXPECT_STREQ(c.leaf.c_str(), kes_leafname) << c.file;
  }
  // A path without '/' uses the part after its last backslash.
  ASSERT_EQ(0, chdir(dir.c_str()));
  // On a POSIX file system the backslash is an ordinary character, so this is one file whose name
  // contains it.
  file("a\\x.bin", img);
  ASSERT_EQ(nullptr, kes_loadimage("a\\x.bin"));
  EXPECT_STREQ("x", kes_leafname);
  file("abc", img);
  ASSERT_EQ(nullptr, kes_loadimage("abc"));   // three characters: no extension check
  EXPECT_STREQ("abc", kes_leafname);
  // Leaves the directory before TearDown removes it, so later tests do not run in a deleted
  // working directory.
  ASSERT_EQ(0, chdir("/"));
}

TEST_F(Cart, AutodetectFromCountryCodes)
{
  // PAL is chosen only where E stands without J or U. An empty field gives 0, and blanks before
  // the E do not matter.
  struct {
    const char *country;
    int pal;
  } cases[] = {{"E", 1}, {"JE", 0}, {"UE", 0}, {"", 0}, {"  E", 1}, {"J", 0}};
  kes_autodetect = 1;
  for (auto &c : cases) {
    // Starts from the opposite setting, so a load that left vdp_pal alone would fail in every
    // case.
    vdp_pal = (uint8_t)!c.pal;
    ASSERT_EQ(nullptr, kes_loadimage(file("c.bin", make_image(1024, c.country)).c_str()));
    EXPECT_EQ(c.pal, vdp_pal) << '"' << c.country << '"';
  }
  // With detection off, a Japanese cartridge, which would otherwise set 0, must leave the 1 in
  // place.
  kes_autodetect = 0;
  vdp_pal = 1;
  ASSERT_EQ(nullptr, kes_loadimage(file("c.bin", make_image(1024, "J")).c_str()));
  EXPECT_EQ(1, vdp_pal);
  vdp_pal = 0;
  kes_autodetect = 1;
}

TEST_F(Cart, CountryFlagsAndHardwareDigit)
{
  // A leading '1' or 'F' is read as a hexadecimal hardware digit, 1 or 15. Flags need capitals,
  // and the displayed text drops the blanks, so "J U E" shows as "JUE".
  struct {
    const char *country;
    uint8_t hw, j, u, e;
    const char *text;
  } cases[] = {
      {"1", 1, 0, 0, 0, "1"},
      {"F", 15, 0, 0, 0, "F"},
      {"0JU", 0, 1, 1, 0, "0JU"},
      {"J U E", 0, 1, 1, 1, "JUE"},
      {"               E", 0, 0, 0, 0, "E"},   // 0x1FF shows but sets no flag
      {"j", 0, 0, 0, 0, "j"},
  };
  for (auto &c : cases) {
    ASSERT_EQ(nullptr, kes_loadimage(file("c.bin", make_image(1024, c.country)).c_str()));
    EXPECT_EQ(c.hw, kes_cartinfo.hardware) << c.country;
    EXPECT_EQ(c.j, kes_cartinfo.flag_japan) << c.country;
    EXPECT_EQ(c.u, kes_cartinfo.flag_usa) << c.country;
    EXPECT_EQ(c.e, kes_cartinfo.flag_europe) << c.country;
    EXPECT_STREQ(c.text, kes_cartinfo.country) << c.country;
  }
}

TEST_F(Cart, ProductType)
{
  struct {
    const char *field;
    int type;
  } cases[] = {{"GM", 1}, {"AI", 2}, {"gm", 0}, {"XX", 0}};
  for (auto &c : cases) {
    auto img = make_image(1024);
    // Overwrites just the two letters; the sum starts at 0x200, so the image still matches its
    // checksum. Small letters and unknown pairs give type 0.
    img[0x180] = (uint8_t)c.field[0];
    img[0x181] = (uint8_t)c.field[1];
    ASSERT_EQ(nullptr, kes_loadimage(file("p.bin", img).c_str()));
    EXPECT_EQ(c.type, kes_cartinfo.prodtype) << c.field;
  }
}

TEST_F(Cart, ChecksumWarningAndLoadedLine)
{
  auto img = make_image(1024);
  uint16_t real = be16(img.data() + 0x18E);
  // XOR with a nonzero value is sure to change the stored checksum. The warning prints this
  // altered value, while the loaded line prints the sum computed from the body, which is still
  // real.
  img[0x18E] ^= 0x12;
  stdout_capture cap;
  ASSERT_EQ(nullptr, kes_loadimage(file("w.bin", img).c_str()));
  std::string out = cap.end();
  char want[128];
  std::snprintf(want, sizeof want, "[---- ] Warning: Checksum does not match in ROM (%04X)\n",
                be16(img.data() + 0x18E));
  EXPECT_NE(std::string::npos, out.find(want)) << out;
  std::snprintf(want, sizeof want,
                "[---- ] Loaded 'Test Cartridge'/'Overseas Name' (12345678-01 %04X JUE)\n", real);
  EXPECT_NE(std::string::npos, out.find(want)) << out;
}

// Country bytes that would retitle and clear a terminal, and bytes from 0x80:
// the loaded line shows '?' for each of them (the record keeps the bytes).
TEST_F(Cart, LoadedLineShowsHeaderControlBytesAsQuestionMarks)
{
  // Fourteen bytes, so the whole text fits the 16-byte field; the two padding blanks drop out of
  // the record. In the log line, ESC, BEL, 0x80, 0xFF and 0x7F each become one '?'.
  const char country[] = "\x1b]0;t\x07\x1b[2J\x80\xff\x7fJ";
  auto img = make_image(1024, country);
  stdout_capture cap;
  ASSERT_EQ(nullptr, kes_loadimage(file("esc.bin", img).c_str()));
  const std::string out = cap.end();
  EXPECT_STREQ(country, kes_cartinfo.country);
  const size_t at = out.find("Loaded");
  ASSERT_NE(std::string::npos, at) << out;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  EXPECT_NE(std::string::npos, line.find(" ?]0;t??[2J???J)")) << line;
  for (unsigned char c : out)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << (int)c << " in " << line;
}

TEST(LogText, EveryByteOutsidePrintableAsciiBecomesAQuestionMark)
{
  // size is the room including the terminator: 6 leaves five characters, and 1 leaves an empty
  // string. 0x20 and 0x7E are the outermost bytes kept.
  const struct {
    const char *in;
    size_t size;
    const char *out;
  } cases[] = {
      {"JUE", 16, "JUE"},
      {"\x01\x1f \x7e\x7f\x80\xc3\xa9", 16, "?? ~????"},
      {"\x1b[2Jabc", 6, "?[2Ja"},   // cut to the room, still ended
      {"abc", 1, ""},
      {"", 4, ""},
  };
  for (const auto &c : cases) {
    char out[16];
    // The filler makes a missing terminator visible as trailing 'z' characters.
    std::memset(out, 'z', sizeof out);
    // The buffer itself is returned, so a call can stand directly among the arguments of a log
    // line.
    EXPECT_EQ(out, kes_logtext(out, c.size, c.in));
    EXPECT_STREQ(c.out, out) << c.in;
  }
}

TEST_F(Cart, MemoryLoadKeepsCallersImage)
{
  auto img = make_image(2048);
  // Gives the caller's buffer the layout a file load produces: the image, then KES_ROM_PAD zero
  // bytes outside the length passed.
  img.resize(img.size() + KES_ROM_PAD);
  std::strcpy(kes_leafname, "before");
  stdout_capture cap;
  EXPECT_EQ(0, kes_loadmemrom(img.data(), 2048));
  EXPECT_EQ(std::string::npos, cap.end().find("Loaded"));
  // The image is used in place, not copied, so the buffer must live as long as it is installed.
  // kes_romalloc 0 records that the loader does not own it.
  EXPECT_EQ(img.data(), cpu68k_rom);
  EXPECT_EQ(0, kes_romalloc);
  EXPECT_STREQ("before", kes_leafname);
  EXPECT_STREQ("Test Cartridge", kes_cartinfo.name_domestic);
  // A file load afterwards must not free the caller's buffer (ASan would see it).
  ASSERT_EQ(nullptr, kes_loadimage(file("f.bin", make_image(1024)).c_str()));
  EXPECT_EQ(1, kes_romalloc);
}

TEST_F(Cart, HardResetsDropAPendingInterrupt)
{
  // A hard reset, a file load and a memory load start the next program with
  // nothing pending; a reset of the 68000 alone keeps what was pending.
  auto img = make_image(2048);
  img.resize(img.size() + KES_ROM_PAD);
  const std::string path = file("p.bin", make_image(1024));
  struct {
    const char *what;
    std::function<void()> reset;
    uint16_t after;
  } cases[] = {
      {"hard reset", [] { kes_reset(); }, 0},
      {"file load", [&] { ASSERT_EQ(nullptr, kes_loadimage(path.c_str())); }, 0},
      {"memory load", [&] { ASSERT_EQ(0, kes_loadmemrom(img.data(), 2048)); }, 0},
      {"68000 reset", [] { kes_softreset(); }, 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Set afresh for each case, as the reset before it may have cleared it.
    regs.pending = 6;
    c.reset();
    EXPECT_EQ(regs.pending, c.after);
  }
  // The 68000 reset leaves 6 pending, which would reach later tests through the global registers.
  regs.pending = 0;
}

TEST(NiceText, Cleaning)
{
  // n limits the input, but a zero byte ends it sooner. Control bytes and bytes from 0x80 vanish
  // without starting a word ("ABC\tDEF" gives "Abcdef"), while '.' and '-' do start one. The blank
  // after a digit is dropped, yet the next letter stays a capital: "2Players".
  struct {
    const char *in;
    int n;
    const char *out;
  } cases[] = {
      {"SEGA GENESIS    ", 16, "Sega Genesis"},
      {"  HELLO   WORLD", 15, "Hello World"},
      {"GAME 2 PLAYERS", 14, "Game 2Players"},
      {"ABCDEFGHIJKLMNOP", 16, "Abcdefghijklmnop"},
      {"ABC\tDEF", 7, "Abcdef"},
      {"AB\0CD", 5, "Ab"},
      {"HELLO", 3, "Hel"},
      {"X\x01Y", 3, "Xy"},
      {"A.B-C", 5, "A.B-C"},
      {"\xC9T\xE9 ONE", 8, "T One"},
      {"", 4, ""},
  };
  for (auto &c : cases) {
    char out[64];
    std::memset(out, 'z', sizeof out);
    kes_nicetext(out, (const uint8_t *)c.in, c.n);
    EXPECT_STREQ(c.out, out) << '"' << c.in << '"';
  }
}

TEST(Checksum, SumOfWordsAndOddLength)
{
  // 0x1234 + 0xFFFF + 0x0002 is 0x11235, which the 16-bit sum keeps as 0x1235. With length 7 the
  // last byte, 0x77, is left out and the message names the rounded length, 6.
  const uint8_t d[] = {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x02, 0x77};
  EXPECT_EQ((uint16_t)(0x1234 + 0xFFFF + 0x0002), kes_checksum(d, 6));
  int saved = kes_loglevel;
  kes_loglevel = 3;
  stdout_capture cap;
  EXPECT_EQ((uint16_t)(0x1234 + 0xFFFF + 0x0002), kes_checksum(d, 7));
  EXPECT_EQ("[---- ] checksum routines given odd length (6)\n", cap.end());
  kes_loglevel = saved;
  EXPECT_EQ(0, kes_checksum(d, 0));
}

TEST(Log, LevelsAndTags)
{
  // Requests appear even at level 0. Critical lines need 1, normal 2, verbose 3 and user 4; level
  // 7 adds all three debug kinds, and -1 shows everything too.
  struct {
    int level;
    const char *out;
  } cases[] = {
      {0, "[---- ] r\n"},
      {1, "[CRIT ] c\n[---- ] r\n"},
      {2, "[---- ] n\n[CRIT ] c\n[---- ] r\n"},
      {3, "[---- ] v\n[---- ] n\n[CRIT ] c\n[---- ] r\n"},
      {4, "[USER ] u\n[---- ] v\n[---- ] n\n[CRIT ] c\n[---- ] r\n"},
      {7, "[DEBG ] 3\n[DEBG ] 2\n[DEBG ] 1\n[USER ] u\n[---- ] v\n[---- ] n\n[CRIT ] c\n[---- ] r\n"},
      {-1, "[DEBG ] 3\n[DEBG ] 2\n[DEBG ] 1\n[USER ] u\n[---- ] v\n[---- ] n\n[CRIT ] c\n[---- ] r\n"},
  };
  int saved = kes_loglevel;
  for (auto &c : cases) {
    kes_loglevel = c.level;
    stdout_capture cap;
    ui_log_debug3("3");
    ui_log_debug2("2");
    ui_log_debug1("1");
    ui_log_user("u");
    ui_log_verbose("v");
    ui_log_normal("n");
    ui_log_critical("c");
    ui_log_request("r");
    EXPECT_EQ(c.out, cap.end()) << c.level;
  }
  kes_loglevel = 1;
  stdout_capture cap;
  // The log adds its own line end, so a message that brings one is followed by an empty line.
  ui_log_critical("bad %s/%s\n", "vdp", "regs");
  EXPECT_EQ("[CRIT ] bad vdp/regs\n\n", cap.end());
  kes_loglevel = saved;
}

TEST(LogDeath, FatalErrorExitsWithFailure)
{
  // Runs in a child process, because ui_err does not return. The anchored pattern also demands
  // that nothing else reaches standard error.
  EXPECT_EXIT(ui_err("out of %s", "memory"), ::testing::ExitedWithCode(1), "^out of memory\n$");
}

// SIGINT, SIGTERM and SIGHUP, in debug mode or not: the handler records the
// signal and sets the quit flag, prints nothing, ends nothing and stays
// installed, so that the front end's loop ends after its field.
TEST(Signal, HandlerOnlySetsTheFlags)
{
  for (int debug : {0, 1}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::to_string(sig) + (debug ? " debug" : ""));
      kes_debugmode = debug;
      // Must be cleared before each round: with a signal still recorded, the next SIGINT would
      // count as a second one and end the test program.
      kes_quit = 0;
      kes_signal = 0;
      kes_catchsignals(kes_sighandler);
      stdout_capture cap;
      std::fflush(stderr);
      // raise returns only after the handler has run, so the flags can be read straight away.
      std::raise(sig);
      EXPECT_EQ(1, kes_quit);
      EXPECT_EQ(sig, kes_signal);
      EXPECT_EQ("", cap.end());
      struct sigaction now = {};
      ASSERT_EQ(0, sigaction(sig, nullptr, &now));
      EXPECT_EQ(now.sa_handler, &kes_sighandler);
      // With SA_RESTART, system calls that allow it resume after the handler instead of failing
      // with EINTR.
      EXPECT_NE(0, now.sa_flags & SA_RESTART);
    }
  }
  // Gives the signals back their default action, so that Ctrl+C ends the rest of the test run as
  // usual.
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    std::signal(sig, SIG_DFL);
  kes_quit = 0;
  kes_signal = 0;
  kes_debugmode = 0;
}

// A SIGHUP ignored from the start (nohup) stays ignored; the others are caught.
TEST(Signal, IgnoredHangupStaysIgnored)
{
  // Has to come before kes_catchsignals, which decides by the action it finds in place.
  std::signal(SIGHUP, SIG_IGN);
  kes_catchsignals(kes_sighandler);
  struct sigaction now = {};
  sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM}) {
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, &kes_sighandler) << sig;
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    std::signal(sig, SIG_DFL);
}

// A second signal before the loop took the first ends the process at once
// with status 0; in debug mode with the "Bye!" line, "ERROR: " on standard
// output and "Exiting" on standard error.
// A second Ctrl+C ends the program at once; a second SIGTERM or SIGHUP (a
// closed terminal sends two) leaves the end to the loop, which finishes its
// files: the first signal stays the one recorded.
TEST(SignalDeath, SecondSignalEndsAtOnce)
{
  const struct {
    int debug, first, second;
    const char *err, *out;
    int status;   // 4: the handler returned, the program went on
  } cases[] = {
      {0, SIGINT, SIGINT, "^$", "", 0},
      {0, SIGTERM, SIGINT, "^$", "", 0},
      {1, SIGINT, SIGINT, "^Exiting\n$", "[CRIT ] Bye!\nERROR: ", 0},
      {1, SIGHUP, SIGINT, "^Exiting\n$", "[CRIT ] Bye!\nERROR: ", 0},
      {0, SIGHUP, SIGHUP, "^$", "", 4},
      {0, SIGTERM, SIGHUP, "^$", "", 4},
      {1, SIGINT, SIGTERM, "^$", "", 4},
  };
  const std::string dir = temp_dir();
  const std::string outpath = dir + "/out";
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second) +
                 (c.debug ? " debug" : ""));
    // Runs in the child of EXPECT_EXIT. That macro matches standard error only, so standard output
    // goes to a file for the parent to read. Statuses 5 and 3 are not in the table, so a failed
    // setup or a wrong flag cannot pass for an expected end.
    auto twice = [&] {
      // O_TRUNC empties the file for each case, so text from the case before cannot satisfy this
      // one.
      const int fd = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0)
        std::exit(5);
      kes_debugmode = c.debug;
      kes_loglevel = 1;
      kes_quit = 0;
      kes_signal = 0;
      kes_catchsignals(kes_sighandler);
      std::raise(c.first);
      // Proves that the first signal was only recorded, before the second is sent.
      if (!kes_quit || kes_signal != c.first)
        std::exit(3);
      // Returns only when the second signal is not SIGINT; the check after it then confirms that
      // the first is still the one recorded.
      std::raise(c.second);
      if (!kes_quit || kes_signal != c.first)
        std::exit(3);
      std::exit(4);
    };
    EXPECT_EXIT(twice(), ::testing::ExitedWithCode(c.status), c.err);
    const std::vector<uint8_t> out = read_file(outpath);
    EXPECT_EQ(c.out, std::string(out.begin(), out.end()));
  }
  unlink(outpath.c_str());
  rmdir(dir.c_str());
}

#if !KES_SVGA
TEST(Initcart, HeaderAndVectors)
{
  ASSERT_GE(initcart_len, 512u);
  const uint8_t *c = initcart;
  EXPECT_EQ(0, std::memcmp(c + 0x100, "SEGA GENESIS (C) 2001 VELMOR    ", 32));
  EXPECT_EQ(0, std::memcmp(c + 0x120, "VELMOR WELCOME PROGRAM                          ", 48));
  EXPECT_EQ(0, std::memcmp(c + 0x150, "VELMOR WELCOME PROGRAM                          ", 48));
  EXPECT_EQ(0, std::memcmp(c + 0x180, "GM 00000000-00", 14));
  EXPECT_EQ(0x9292, be16(c + 0x18E));
  EXPECT_EQ(0, std::memcmp(c + 0x190, "JD              ", 16));
  EXPECT_EQ(0x00000000u, be32(c + 0x1A0));
  EXPECT_EQ(0x00020000u, be32(c + 0x1A4));
  EXPECT_EQ(0x00FF0000u, be32(c + 0x1A8));
  EXPECT_EQ(0xFFFFFFFFu, be32(c + 0x1AC));
  for (int i = 0x1B0; i < 0x1F0; i++)
    EXPECT_EQ(' ', c[i]) << i;
  EXPECT_EQ(0, std::memcmp(c + 0x1F0, "JUE             ", 16));
  EXPECT_EQ(0u, be32(c + 0));
  // Execution starts at 0x200, directly behind the vectors and the header.
  EXPECT_EQ(0x200u, be32(c + 4));
  // Vector 2 supplies the shared target the others are compared with. Counting starts there
  // because entries 0 and 1 hold the initial stack pointer and program counter.
  uint32_t rte = be32(c + 8);
  for (int v = 2; v < 64; v++) {
    uint32_t target = be32(c + v * 4);
    // Both bytes of the opcode at the target must lie inside the image, as the be16 after the loop
    // reads them.
    ASSERT_LT(target + 1, initcart_len);
    // Autovectors are numbered 24 plus the level, so 28 and 30 are interrupt levels 4 and 6,
    // horizontal and vertical on this machine. These two need handlers of their own and must not
    // point at the bare RTE.
    if (v == 28 || v == 30) {
      EXPECT_NE(rte, target) << v;
      continue;
    }
    EXPECT_EQ(rte, target) << v;
  }
  EXPECT_EQ(0x4E73, be16(c + rte));   // RTE
  for (unsigned i = 0; i < KES_ROM_PAD; i++)
    EXPECT_EQ(0, c[initcart_len + i]);
}
#endif

} // namespace
