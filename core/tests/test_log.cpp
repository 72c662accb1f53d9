// The per-field limit of log lines: each kind of line (its format text) is
// printed at most 50 times in a field, and the field's end says how many
// lines of each kind were left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "testutil.h"
#include "vdp.h"

namespace {

int count_of(const std::string &text, const std::string &what)
{
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    n++;
  return n;
}

std::vector<std::string> lines_of(const std::string &text)
{
  std::vector<std::string> out;
  size_t p = 0;
  while (p < text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos)
      e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

struct level_scope {
  int saved = kes_loglevel;
  explicit level_scope(int level) { kes_loglevel = level; }
  ~level_scope() { kes_loglevel = saved; }
};

TEST(LogLimit, EachKindPrintsFiftyLinesAFieldThenOneCount)
{
  level_scope lv(2);
  stdout_capture cap;
  ui_log_startfield();
  for (int i = 0; i < 120; i++)
    ui_log_critical("flood %d", i);
  for (int i = 0; i < 51; i++)
    ui_log_normal("second kind %d", i);
  for (int i = 0; i < 50; i++)
    ui_log_normal("at the limit %d", i);
  for (int i = 0; i < 70; i++)
    ui_log_verbose("below the level %d", i);   // not printed, not counted
  ui_log_critical("bad %s/%s\n", "vdp", "regs");
  ui_log_endfield();
  const std::string out = cap.end();
  const std::vector<std::string> l = lines_of(out);
  // The first 50 of each kind, unchanged; then the counts in order of first use.
  ASSERT_EQ(l.size(), 50u + 50u + 50u + 2u + 2u);
  EXPECT_EQ(l[0], "[CRIT ] flood 0");
  EXPECT_EQ(l[49], "[CRIT ] flood 49");
  EXPECT_EQ(l[50], "[---- ] second kind 0");
  EXPECT_EQ(l[99], "[---- ] second kind 49");
  EXPECT_EQ(l[100], "[---- ] at the limit 0");
  EXPECT_EQ(l[149], "[---- ] at the limit 49");
  EXPECT_EQ(l[150], "[CRIT ] bad vdp/regs");
  EXPECT_EQ(l[151], "");
  EXPECT_EQ(l[152], "[CRIT ] 70 more lines of the kind \"flood %d\" left out in this field");
  EXPECT_EQ(l[153], "[---- ] 1 more lines of the kind \"second kind %d\" left out in this field");
  EXPECT_EQ(count_of(out, "flood 50"), 0);
  EXPECT_EQ(count_of(out, "below the level"), 0);

  // The next field counts afresh; outside a field nothing is held back.
  stdout_capture cap2;
  ui_log_startfield();
  for (int i = 0; i < 51; i++)
    ui_log_critical("flood %d", i);
  ui_log_endfield();
  for (int i = 0; i < 80; i++)
    ui_log_critical("outside %d", i);
  ui_log_endfield();
  const std::string out2 = cap2.end();
  EXPECT_EQ(count_of(out2, "] flood "), 50);
  EXPECT_EQ(count_of(out2, "1 more lines of the kind \"flood %d\""), 1);
  EXPECT_EQ(count_of(out2, "] outside "), 80);
  EXPECT_EQ(count_of(out2, "left out"), 1);
}

// Format texts in an array: each its own kind, by address.
char kind_text[100][20];

TEST(LogLimit, KindsBeyondTheTableAreCountedTogether)
{
  level_scope lv(1);
  for (int k = 0; k < 100; k++)
    std::snprintf(kind_text[k], sizeof(kind_text[k]), "kind %d", k);
  stdout_capture cap;
  ui_log_startfield();
  for (int k = 0; k < 100; k++)
    for (int i = 0; i < 60; i++)
      ui_log_critical(kind_text[k], 0);
  ui_log_endfield();
  const std::string out = cap.end();
  // 64 kinds with a slot each: 50 lines and a count of 10; the other 36
  // share 50 lines and one count.
  EXPECT_EQ(count_of(out, "10 more lines of the kind \"kind "), 64);
  EXPECT_EQ(count_of(out, "[CRIT ] kind"), 64 * 50 + 50);
  EXPECT_EQ(count_of(out, "[CRIT ] 2110 more lines of other kinds left out in this field\n"), 1);
  EXPECT_EQ(count_of(out, "left out"), 65);
}

// A cartridge that logs thousands of lines a field: at most 50 of each kind
// per field, then the count line at the field's end.
TEST(LogLimit, FloodingCartridgePrintsTheLimitPerFieldAndTheCount)
{
  headless_init();
  const int saved_auto = kes_autodetect;
  kes_autodetect = 0;
  vdp_pal = 0;
  ASSERT_EQ(headless_load(cart_path("log_flood.bin").c_str()), nullptr);
  level_scope lv(1);
  const std::string fetch_kind =
      "more lines of the kind \"%08X [MEM] Invalid memory fetch (byte) 0x%X\" left out in this field";
  const std::string store_kind =
      "more lines of the kind \"%08X [ROM] Invalid memory store (byte) 0x%X = %X\" left out in "
      "this field";
  // "[CRIT ] <n> <kind>": n, or -1 for another line.
  auto count_line = [](const std::string &s, const std::string &kind) -> long {
    const std::string head = "[CRIT ] ";
    if (s.compare(0, head.size(), head) != 0)
      return -1;
    char *end = nullptr;
    const long n = std::strtol(s.c_str() + head.size(), &end, 10);
    if (end == s.c_str() + head.size() || std::string(end) != " " + kind)
      return -1;
    return n;
  };
  long fetches = 0;
  for (int f = 0; f < 4; f++) {
    SCOPED_TRACE(f);
    stdout_capture cap;
    headless_run(1);
    const std::vector<std::string> l = lines_of(cap.end());
    int fl = 0, sl = 0, vl = 0;
    for (const std::string &s : l) {
      fl += s.find("Invalid memory fetch (byte) 0xB00000") != std::string::npos;
      sl += s.find("[ROM] Invalid memory store (byte) 0x100 = ") != std::string::npos;
      vl += s.find("Invalid memory fetch (word) 0xB00002") != std::string::npos;
    }
    EXPECT_EQ(fl, 50);
    EXPECT_EQ(sl, 50);
    EXPECT_EQ(vl, 1);   // the interrupt's line, far below the limit
    ASSERT_GE(l.size(), 2u);
    // The first line as it always was: pc, area and address.
    unsigned pc = 0;
    char rest[64] = {};
    EXPECT_EQ(std::sscanf(l[0].c_str(), "[CRIT ] %8X [MEM] Invalid memory fetch (byte) %63s", &pc,
                          rest),
              2)
        << l[0];
    EXPECT_STREQ(rest, "0xB00000");
    EXPECT_GE(pc, 0x200u);
    EXPECT_LT(pc, 0x240u);
    // The field's last lines: the two counts, in order of first use.
    const long held = count_line(l[l.size() - 2], fetch_kind);
    EXPECT_GT(held, 1000) << l[l.size() - 2];
    fetches += 50 + held;
    const long stores = count_line(l[l.size() - 1], store_kind);
    EXPECT_LE(std::abs(stores - held), 1) << l[l.size() - 1];
    EXPECT_EQ(l.size(), 50u + 50u + 1u + 2u);
  }
  // Every round of the loop was counted once, printed or held back.
  const uint32_t rounds = (uint32_t)(cpu68k_ram[0] << 24 | cpu68k_ram[1] << 16 | cpu68k_ram[2] << 8 | cpu68k_ram[3]);
  EXPECT_LE(std::abs((long)rounds - fetches), 1);
  kes_autodetect = saved_auto;
}

} // namespace
