// Music logs of the windowed program: started through the file selector's
// dispatcher, fed by the core at every field end, stopped from the menu. The
// files are read back record by record and compared with the headless
// runner's logs of the same cartridge.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "testfs.h"
#include "dialogs_util.h"
#include "kes.h"
#include "sound.h"
#include "vdp.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::string>;

Bytes bytes_of(const std::string &s) { return Bytes(s.begin(), s.end()); }

// One field of a log: its register-write records and, for a KXM field with
// DAC writes, one DAC entry per line (-1: no write in the line).
struct LogField {
  unsigned lines = 0;
  std::vector<Bytes> records;
  std::vector<int> dac;
  size_t size = 0;   // bytes of the field's block
};

// Reads a record of type 1, 2 or 3 at data[at]; false when there is none.
bool take_record(const Bytes &d, size_t &at, std::vector<Bytes> &out)
{
  if (at >= d.size() || d[at] < 1 || d[at] > 3)
    return false;
  const size_t n = d[at] == 3 ? 2 : 3;
  if (at + n > d.size())
    return false;
  out.emplace_back(d.begin() + (long)at, d.begin() + (long)(at + n));
  at += n;
  return true;
}

// The field blocks of a KXM body (the bytes after its 4-byte header); false
// when a block is malformed.
bool parse_kxm(const Bytes &d, std::vector<LogField> &fields)
{
  size_t at = 0;
  while (at < d.size()) {
    const size_t start = at;
    if (d[at] != 0 || at + 3 > d.size())
      return false;
    LogField f;
    f.lines = (unsigned)d[at + 1] << 8 | d[at + 2];
    at += 3;
    if (f.lines == 0) {
      while (take_record(d, at, f.records)) {
      }
    } else {
      for (unsigned l = 0; l < f.lines; l++) {
        while (take_record(d, at, f.records)) {
        }
        if (at >= d.size())
          return false;
        if (d[at] == 5) {
          f.dac.push_back(-1);
          at++;
        } else if (d[at] == 4 && at + 1 < d.size() && d[at + 1] < 16) {
          f.dac.push_back(d[at + 1]);
          at += 2;
        } else if (d[at] >= 16) {
          f.dac.push_back(d[at]);
          at++;
        } else {
          return false;
        }
      }
    }
    f.size = at - start;
    fields.push_back(f);
  }
  return true;
}

// The fields of a GYM file: records, each field ended by 0x00.
bool parse_gym(const Bytes &d, std::vector<LogField> &fields)
{
  size_t at = 0;
  while (at < d.size()) {
    const size_t start = at;
    LogField f;
    while (take_record(d, at, f.records)) {
    }
    if (at >= d.size() || d[at] != 0)
      return false;
    at++;
    f.size = at - start;
    fields.push_back(f);
  }
  return true;
}

// What the test cartridge writes in the field it counts as n.
std::vector<Bytes> cart_records(uint8_t n)
{
  return {{0x01, 0xA0, n}, {0x02, 0xB4, 0xC0}, {0x03, (uint8_t)(0x90 | (n & 15))}};
}
const std::vector<int> cart_dac = {0x00, 0x03, 0x0F, 0x10, 0x80, 0xFF, 0x04, 0x05};

class MusicLog : public ::testing::Test {
protected:
  void SetUp() override
  {
    dlg_start();
    dlg_takemessages();
    dlg_answerwith({});
    vdp_pal = 0;
    gtktest_load(gtktest_cart("rec_music.bin"));
  }
  void TearDown() override
  {
    if (ui_musiclog_fd != -1)
      ui_gtk_closemusiclog();
    ui_gtk_question_hook = nullptr;
    dlg_takemessages();
  }
  // Starts a log through the file selector's dispatcher: 2 GYM, 3 KXM.
  void start(int type, const std::string &path)
  {
    ui_gtk_filesel(type, 1);
    ui_gtk_filesel_dispatch(path.c_str());
  }
  Bytes record(int type, int fields)
  {
    const std::string path =
        dir.file("log" + std::to_string(++logs) + (type == 2 ? ".gym" : ".kxm"));
    start(type, path);
    EXPECT_EQ(dlg_takemessages(), Messages{});
    EXPECT_EQ(kes_musiclog, type == 2 ? 1 : 2);
    gtktest_field(fields);
    ui_gtk_closemusiclog();
    EXPECT_EQ(ui_musiclog_fd, -1);
    EXPECT_EQ(kes_musiclog, 0);
    return bytes_of(dlg_read(path));
  }
  dlg_tmpdir dir;
  int logs = 0;
};

} // namespace

// NTSC chosen under a 30-row picture: the fields keep PAL timing, and so
// does the log's header.
TEST_F(MusicLog, KxmRateOfAPalTimingKeptUnderNtsc)
{
  vdp_pal = 1;
  gtktest_field(3);   // the cartridge sets its registers up
  vdp_reg[1] |= 8;
  gtktest_field(1);
  ASSERT_EQ(vdp_framerate, 50);
  ASSERT_EQ(vdp_vislines, 240);
  vdp_pal = 0;
  sound_logsample = -1;
  const Bytes log = record(3, 4);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[3], 50);
  EXPECT_EQ(vdp_framerate, 50);
  vdp_reg[1] &= ~8;
  gtktest_field(1);
  EXPECT_EQ(vdp_framerate, 60);
}

// KXM: the header holds the field rate of the standard; fields without DAC
// writes are compacted to 0x00 0x00 0x00 and their records; a field with DAC
// writes has the field's line count and one DAC entry per line, values below
// 16 escaped.
TEST_F(MusicLog, KxmFieldsAndDacEntries)
{
  for (int pal : {0, 1}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    vdp_pal = (uint8_t)pal;
    gtktest_field(3);   // the cartridge is set up and the timing follows vdp_pal
    // A KXM log begins with the DAC value still pending from before it (the
    // DAC's level); none is pending here.
    sound_logsample = -1;
    const Bytes log = record(3, 24);
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(Bytes(log.begin(), log.begin() + 4), (Bytes{'K', 'X', 'M', (uint8_t)(pal ? 50 : 60)}));
    std::vector<LogField> fields;
    ASSERT_TRUE(parse_kxm(Bytes(log.begin() + 4, log.end()), fields));
    ASSERT_EQ(fields.size(), 24u);
    int withdac = 0;
    for (size_t i = 0; i < fields.size(); i++) {
      SCOPED_TRACE(testing::Message() << "field " << i);
      const LogField &f = fields[i];
      ASSERT_EQ(f.records.size(), 3u);
      const uint8_t n = f.records[0][2];
      EXPECT_EQ(f.records, cart_records(n));
      if (i > 0) {
        EXPECT_EQ(n, (uint8_t)(fields[i - 1].records[0][2] + 1));
      }
      if (n & 2) {
        withdac++;
        EXPECT_EQ(f.lines, pal ? 312u : 262u);
        std::vector<int> written;
        for (int v : f.dac)
          if (v >= 0)
            written.push_back(v);
        EXPECT_EQ(written, cart_dac);
      } else {
        EXPECT_EQ(f.lines, 0u);
        EXPECT_EQ(f.size, 3u + 3 + 3 + 2);
      }
    }
    EXPECT_EQ(withdac, 12);
  }
  vdp_pal = 0;
}

// GYM: the records in the order written, 0x00 after each field, no DAC
// samples; a field without writes is the single byte 0x00.
TEST_F(MusicLog, GymRecordsAndFieldEnds)
{
  gtktest_field(2);   // past the cartridge's start-up
  const Bytes log = record(2, 20);
  std::vector<LogField> fields;
  ASSERT_TRUE(parse_gym(log, fields));
  ASSERT_EQ(fields.size(), 20u);
  for (size_t i = 0; i < fields.size(); i++) {
    ASSERT_EQ(fields[i].records.size(), 3u) << i;
    EXPECT_EQ(fields[i].records, cart_records(fields[i].records[0][2])) << i;
  }
  gtktest_load(gtktest_cart("gtk_idle.bin"));
  EXPECT_EQ(record(2, 7), Bytes(7, 0));
  sound_logsample = -1;
  // The idle cartridge's KXM fields are all compacted and empty.
  const Bytes kxm = record(3, 5);
  Bytes expect(4 + 5 * 3, 0);
  std::memcpy(expect.data(), "KXM<", 4);
  EXPECT_EQ(kxm, expect);
}

// The same cartridge run for the same number of fields from its load gives
// the windowed program and the headless runner the same log, byte for byte.
TEST_F(MusicLog, EqualsTheHeadlessRunnersLog)
{
  for (int type : {2, 3}) {
    SCOPED_TRACE(type == 2 ? "GYM" : "KXM");
    gtktest_load(gtktest_cart("rec_music.bin"));
    // The one piece of sound state a load leaves as it was: the DAC value
    // pending for a KXM log, 0 in a program just started.
    sound_logsample = 0;
    const Bytes ours = record(type, 90);
    const std::string theirs = dir.file("headless.log");
    ASSERT_EQ(gtktest_system({gtktest_headless(), "-n", "90", type == 2 ? "-g" : "-k", theirs,
                              gtktest_cart("rec_music.bin")}),
              0);
    const Bytes ref = bytes_of(dlg_read(theirs));
    EXPECT_GT(ref.size(), 90u);
    EXPECT_TRUE(ours == ref) << "windowed " << ours.size() << " bytes, headless " << ref.size();
  }
}

TEST_F(MusicLog, StartAndStopMessages)
{
  EXPECT_EQ(ui_musiclog_fd, -1);
  ui_gtk_closemusiclog();
  EXPECT_EQ(dlg_takemessages(), Messages{"There is no log to close"});

  // A log cannot be opened: the message, and no log.
  const std::string bad = dir.file("none/x.gym");
  start(2, bad);
  EXPECT_EQ(dlg_takemessages(),
            Messages{"An error occured whilst trying to start a GYM log to '" + bad +
                     "': No such file or directory"});
  EXPECT_EQ(kes_musiclog, 0);
  EXPECT_EQ(ui_musiclog_fd, -1);
  start(3, dir.file("none/x.kxm"));
  EXPECT_EQ(dlg_takemessages().size(), 1u);
  EXPECT_EQ(kes_musiclog, 0);
  // A pipe nobody reads is refused at once.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dlg_answerwith({0});   // overwrite: yes
  start(2, fifo);
  EXPECT_EQ(dlg_takemessages(),
            Messages{"An error occured whilst trying to start a GYM log to '" + fifo +
                     "': No such device or address"});
  EXPECT_EQ(kes_musiclog, 0);

  // One log at a time; either Stop item stops it.
  const mode_t old = umask(022);
  start(3, dir.file("a.kxm"));
  umask(old);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  struct stat st;
  ASSERT_EQ(stat(dir.file("a.kxm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  start(2, dir.file("b.gym"));
  EXPECT_EQ(dlg_takemessages(), Messages{"There is already a music log in progress"});
  EXPECT_FALSE(dlg_exists(dir.file("b.gym")));
  EXPECT_EQ(kes_musiclog, 2);
  gtktest_field(2);
  gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "stop_gym")));
  EXPECT_EQ(dlg_takemessages(), Messages{});
  EXPECT_EQ(kes_musiclog, 0);
  EXPECT_EQ(ui_musiclog_fd, -1);
  gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "stop_kxm")));
  EXPECT_EQ(dlg_takemessages(), Messages{"There is no log to close"});
  std::vector<LogField> fields;
  const Bytes a = bytes_of(dlg_read(dir.file("a.kxm")));
  ASSERT_TRUE(parse_kxm(Bytes(a.begin() + 4, a.end()), fields));
  EXPECT_EQ(fields.size(), 2u);

  // A log started while paused gets its first field when the emulation runs.
  start(2, dir.file("c.gym"));
  gtktest_pump(20);
  EXPECT_EQ(dlg_read(dir.file("c.gym")), "");
  gtktest_field(1);
  EXPECT_EQ(dlg_read(dir.file("c.gym")).back(), 0);
  ui_gtk_closemusiclog();
}

// A path in a message is shown as text in the user's encoding: never a
// format, never cut at a byte that is not UTF-8.
TEST_F(MusicLog, PathsInMessagesAreShownAsText)
{
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    const std::string bad = dir.file("\xff<b>%s%n</b>/x.log");
    start(type, bad);
    char *shown = g_filename_display_name(bad.c_str());
    const std::string expect = std::string("An error occured whilst trying to start a ") +
                               (type == 2 ? "GYM" : "KXM") + " log to '" + shown +
                               "': No such file or directory";
    g_free(shown);
    EXPECT_EQ(dlg_takemessages(), Messages{expect});
    EXPECT_EQ(kes_musiclog, 0);
    EXPECT_EQ(ui_musiclog_fd, -1);
  }
}

// A file that takes no more ends the log with a message once the field is
// over; the whole fields written so far stay.
TEST_F(MusicLog, WriteFailureStopsTheLog)
{
  if (access("/dev/full", W_OK) == 0) {
    dlg_answerwith({0, 0});   // overwrite /dev/full: yes, twice
    start(3, "/dev/full");
    EXPECT_EQ(dlg_takemessages(),
              Messages{"An error occured whilst trying to start a KXM log to '/dev/full': No "
                       "space left on device"});
    EXPECT_EQ(kes_musiclog, 0);
    EXPECT_EQ(ui_musiclog_fd, -1);
    start(2, "/dev/full");   // no header: the first field's write fails
    EXPECT_EQ(dlg_takemessages(), Messages{});
    gtktest_field(1);
    EXPECT_EQ(kes_musiclog, 0);
    EXPECT_EQ(ui_musiclog_fd, -1);
    EXPECT_EQ(dlg_takemessages(),
              Messages{"The music log was stopped: writing it failed: No space left on device"});
    gtktest_field(1);
    EXPECT_EQ(dlg_takemessages(), Messages{});
  }

  const std::string path = dir.file("cut.gym");
  start(2, path);
  gtktest_field(4);
  const size_t whole = dlg_read(path).size();
  ASSERT_GT(whole, 4u);
  {
    FileSizeLimit limit(whole + 5);   // part of the next field's 9 bytes
    gtktest_field(2);
  }
  EXPECT_EQ(kes_musiclog, 0);
  EXPECT_EQ(dlg_takemessages(),
            Messages{"The music log was stopped: writing it failed: File too large"});
  const Bytes log = bytes_of(dlg_read(path));
  EXPECT_EQ(log.size(), whole);
  std::vector<LogField> fields;
  EXPECT_TRUE(parse_gym(log, fields));
  EXPECT_EQ(fields.size(), 4u);
}
