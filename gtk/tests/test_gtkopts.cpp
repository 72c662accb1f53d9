// The configuration store: reading the file, lookups, setting values and
// writing the file, including its failures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gtkopts.h"

namespace {

using pairs = std::vector<std::pair<std::string, std::string>>;

// The file a save writes while every key has its default.
const char *const defaults_file = R"KESRC(; Kestrovia 0.35 configuration file

; for GTK keysyms see include/gtk-1.2/gdk/gdkkeysyms.h

; view mode to use in percent
; values: 100, 200
view = 100

; hardware region
; values: domestic, overseas
region = overseas

; video standard
; values: ntsc, pal
videostd = ntsc

; automatic region, videostd detection
; values: on, off
autodetect = on

; plotter style - line is slower but much more accurate
; values: line, cell
plotter = line

; style of de-interlacing to use in 200% view mode
; values: bob, weave, weave-filter
interlace = weave-filter

; skip frames to keep up - auto setting needs sound turned on
; values: auto, 1..10
frameskip = auto

; horizontal over-scan border surrounding main playing area
; values: 0..32
hborder = 8

; vertical retrace border surrounding main playing area
; values: 0..32
vborder = 8

; sound system toggle, also turns off fm and psg (not z80)
; values: on, off
sound = on

; z80 cpu
; values: on, off
z80 = on

; frequency modulation sound generation
; values: on, off
fm = on

; programmable sound generation
; values: on, off
psg = on

; try to buffer this many fields of sound
; values: integer
sound_minfields = 5

; maximum buffered sound fields before blocking (waiting)
; values: integer
sound_maxfields = 10

; logging level
; values: integer (0-7)
loglevel = 1

; extra sound debug logging
; values: on, off
debugsound = off

; status bar on main window (fps counter)
; values: on, off
statusbar = off

; keyboard player 1 'A' button
; values: gdk keysym
key1_a = a

; keyboard player 1 'B' button
; values: gdk keysym
key1_b = s

; keyboard player 1 'C' button
; values: gdk keysym
key1_c = d

; keyboard player 1 up
; values: gdk keysym
key1_up = Up

; keyboard player 1 down
; values: gdk keysym
key1_down = Down

; keyboard player 1 left
; values: gdk keysym
key1_left = Left

; keyboard player 1 right
; values: gdk keysym
key1_right = Right

; keyboard player 1 start button
; values: gdk keysym
key1_start = Return

; keyboard player 2 'A' button
; values: gdk keysym
key2_a = KP_Divide

; keyboard player 2 'B' button
; values: gdk keysym
key2_b = KP_Multiply

; keyboard player 2 'C' button
; values: gdk keysym
key2_c = KP_Subtract

; keyboard player 2 up
; values: gdk keysym
key2_up = KP_8

; keyboard player 2 down
; values: gdk keysym
key2_down = KP_5

; keyboard player 2 left
; values: gdk keysym
key2_left = KP_4

; keyboard player 2 right
; values: gdk keysym
key2_right = KP_6

; keyboard player 2 start button
; values: gdk keysym
key2_start = KP_Enter

; AVI forced skip, e.g. 2 is 30fps
; values: integer
aviframeskip = 2

; Type of output to be written to AVI
; values: rgb, jpeg
aviformat = jpeg

; JPEG quality - 100 is least compression but best picture
; values: 0-100
jpegquality = 100

; Low-pass sound filter - 0 turns it off, 100 filters too much
; values: 0-100
lowpassfilter = 50

)KESRC";

// Gives each test its own temporary directory and an empty pair list. The list hangs off the
// global gtkopts_conf, so pairs left by one test would change the lookups of the next one in the
// same process.
class GtkOpts : public ::testing::Test {
protected:
  std::string dir;

  void SetUp() override
  {
    clear();
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/kes-gtkopts-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }

  void TearDown() override
  {
    clear();
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // The store never frees its pairs; each test starts from an empty list.
  static void clear()
  {
    // The head moves on to the next entry before the current one is freed, because e->next cannot
    // be read afterwards. Key, value and entry are three separate heap blocks.
    while (gtkopts_conf) {
      gtkopts_entry *e = gtkopts_conf;
      gtkopts_conf = e->next;
      std::free(e->key);
      std::free(e->value);
      std::free(e);
    }
  }

  // Copies the pairs in list order, so a test can compare order, spelling and duplicates in one go
  // and keep the result after the store changes.
  static pairs list()
  {
    pairs p;
    for (gtkopts_entry *e = gtkopts_conf; e; e = e->next)
      p.emplace_back(e->key, e->value);
    return p;
  }

  std::string path(const char *name) const { return dir + "/" + name; }

  // Binary mode keeps every byte as given, including an embedded NUL. A failed ASSERT here returns
  // only from this helper, and the calling test carries on.
  static void write_file(const std::string &p, const std::string &text)
  {
    std::ofstream f(p, std::ios::binary);
    f << text;
    ASSERT_TRUE(f.good());
  }

  // A file that cannot be opened reads as an empty string, so a missing file shows up as a content
  // mismatch in the caller.
  static std::string read_file(const std::string &p)
  {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Names in the test directory, so that a stray new file shows.
  std::vector<std::string> names() const
  {
    std::vector<std::string> v;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened leaves d null, which ends the loop at once and gives an
    // empty list.
    while (dirent *de = d ? readdir(d) : nullptr)
      if (std::strcmp(de->d_name, ".") != 0 && std::strcmp(de->d_name, "..") != 0)
        v.push_back(de->d_name);
    if (d)
      closedir(d);
    // readdir promises no order, and the callers compare with a fixed list.
    std::sort(v.begin(), v.end());
    return v;
  }

  // Loads text from a file; the result, with standard error in err.
  int load_text(const std::string &text, std::string &err)
  {
    // Overwrites the same kesrc on each call but does not clear the store, so a second call in one
    // test adds to the pairs of the first.
    std::string p = path("kesrc");
    write_file(p, text);
    testing::internal::CaptureStderr();
    int r = gtkopts_load(p.c_str());
    err = testing::internal::GetCapturedStderr();
    return r;
  }
};

// One configuration text with everything a load of it must produce: return value, pairs in list
// order and messages.
struct load_case {
  const char *name;
  // A std::string rather than a C string, so that a case can carry a NUL inside its text.
  std::string text;
  int result;
  pairs stored;
  std::string err;   // standard error exactly
};

// Test lists show a case by its name.
void PrintTo(const load_case &c, std::ostream *os) { *os << c.name; }

std::string repeat(char c, size_t n) { return std::string(n, c); }

// The cases fix the reading rules. Spaces around key and value are trimmed but tabs are kept. A
// line without an equals sign stops the load with -1, and later lines are not stored; an overlong
// line is only reported and skipped. The limit is 1022 characters before the newline: "k=" plus
// 1020 fits, "k=" plus 1021 does not. The NUL case passes its length of 14 because a plain literal
// would end at the NUL.
const std::vector<load_case> load_cases = {
    {"spaces_around_key_and_value", "   Region =   Domestic   \n", 0, {{"Region", "Domestic"}}, ""},
    {"first_equals_splits", "a=b=c\n", 0, {{"a", "b=c"}}, ""},
    {"comments_and_blank_lines",
     "# hash\n; semicolon\n    # indented hash\n   ;indented\n     \n\nview = 200\n", 0,
     {{"view", "200"}}, ""},
    {"tabs_only_line_is_not_understood", "view = 200\n\t\t\nregion = domestic\n", -1,
     {{"view", "200"}}, "kestrovia: line 2 not understood in conf file\n"},
    {"tabs_are_kept", "\tkey\t =\tvalue\t\n", 0, {{"\tkey\t", "\tvalue\t"}}, ""},
    {"repeated_key_kept_in_file_order", "view = 200\nview = 100\n", 0,
     {{"view", "200"}, {"view", "100"}}, ""},
    {"empty_key_and_empty_value", "= x\nkey =\nother=   \n", 0,
     {{"", "x"}, {"key", ""}, {"other", ""}}, ""},
    {"unknown_keys_are_stored", "nosuchkey = 1\n", 0, {{"nosuchkey", "1"}}, ""},
    {"long_line_skipped_with_true_line_numbers",
     "view = 200\n" + repeat('x', 2000) + "\nregion = domestic\n\njunk\n", -1,
     {{"view", "200"}, {"region", "domestic"}},
     "kestrovia: line 2 too long in conf file, ignoring.\n"
     "kestrovia: line 5 not understood in conf file\n"},
    {"two_long_lines_each_reported_once",
     repeat('y', 5000) + "\n" + repeat('z', 1023) + "\nfm = off\n", 0, {{"fm", "off"}},
     "kestrovia: line 1 too long in conf file, ignoring.\n"
     "kestrovia: line 2 too long in conf file, ignoring.\n"},
    {"longest_line_fits", "k=" + repeat('v', 1020) + "\nz80 = off\n", 0,
     {{"k", repeat('v', 1020)}, {"z80", "off"}}, ""},
    {"longest_last_line_without_newline", "k=" + repeat('v', 1020), 0, {{"k", repeat('v', 1020)}},
     ""},
    {"one_over_is_too_long", "k=" + repeat('v', 1021) + "\nz80 = off\n", 0, {{"z80", "off"}},
     "kestrovia: line 1 too long in conf file, ignoring.\n"},
    {"last_line_without_newline", "fm = off\nview = 200", 0, {{"fm", "off"}, {"view", "200"}}, ""},
    {"text_ends_at_nul", std::string("view = 2\0junk\n", 14) + "psg = off\n", 0,
     {{"view", "2"}, {"psg", "off"}}, ""},
    {"earlier_pairs_kept_on_failure", "sound = off\nno equals sign\nfm = off\n", -1,
     {{"sound", "off"}}, "kestrovia: line 2 not understood in conf file\n"},
    {"empty_file", "", 0, {}, ""},
};

class GtkOptsLoad : public GtkOpts, public ::testing::WithParamInterface<load_case> {};

// The load has to come first, as it fills both the store and err. The remaining checks are
// EXPECTs, so a wrong result still shows which pairs and messages came out.
TEST_P(GtkOptsLoad, Reads)
{
  const load_case &c = GetParam();
  std::string err;
  EXPECT_EQ(load_text(c.text, err), c.result);
  EXPECT_EQ(list(), c.stored);
  EXPECT_EQ(err, c.err);
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, GtkOptsLoad, ::testing::ValuesIn(load_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GtkOpts, LookupIgnoresCaseAndFirstPairWins)
{
  std::string err;
  ASSERT_EQ(load_text("   Region =   Domestic   \nVIEW = 200\nview = 100\n", err), 0);
  EXPECT_STREQ(gtkopts_getvalue("region"), "Domestic");
  EXPECT_STREQ(gtkopts_getvalue("REGION"), "Domestic");
  // VIEW = 200 stands before view = 100 in the file. The earlier pair wins even though the later
  // one matches the requested spelling exactly.
  EXPECT_STREQ(gtkopts_getvalue("view"), "200");
  // Keys not in the file give their defaults.
  EXPECT_STREQ(gtkopts_getvalue("interlace"), "weave-filter");
  // Defaults are matched without regard to case too.
  EXPECT_STREQ(gtkopts_getvalue("Key2_Start"), "KP_Enter");
}

TEST_F(GtkOpts, UnknownKeyWarnsOnStandardOutput)
{
  testing::internal::CaptureStdout();
  const char *v = gtkopts_getvalue("nosuchkey");
  // This warning goes to standard output, unlike the load and save messages, which go to standard
  // error.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: invalid option 'nosuchkey' requested.\n");
  EXPECT_EQ(v, nullptr);

  // A default lookup alone warns of nothing; a pair of any key is found.
  testing::internal::CaptureStdout();
  EXPECT_EQ(gtkopts_default("nosuchkey"), nullptr);
  EXPECT_STREQ(gtkopts_default("LowPassFilter"), "50");
  // Setting accepts a key that has no default. Once stored, it is found like any other and the
  // lookup stays silent.
  ASSERT_EQ(gtkopts_setvalue("nosuchkey", "x"), 0);
  EXPECT_STREQ(gtkopts_getvalue("NoSuchKey"), "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(GtkOpts, SetReplacesFirstMatchOrAddsAtFront)
{
  std::string err;
  ASSERT_EQ(load_text("view = 200\nfm = off\nVIEW = 100\n", err), 0);
  // Only the first match changes, and it keeps its stored spelling: view = 200 becomes view = 100
  // under the key "view", while the later VIEW pair stays as it was.
  ASSERT_EQ(gtkopts_setvalue("View", "100"), 0);
  ASSERT_EQ(gtkopts_setvalue("Sound", "off"), 0);
  ASSERT_EQ(gtkopts_setvalue("psg", "off"), 0);
  // Each new key goes in front of the list, so psg, set last, comes before Sound.
  EXPECT_EQ(list(), (pairs{{"psg", "off"}, {"Sound", "off"}, {"view", "100"}, {"fm", "off"},
                           {"VIEW", "100"}}));
  EXPECT_STREQ(gtkopts_getvalue("sound"), "off");

  // A later load appends behind what is there.
  ASSERT_EQ(load_text("sound = on\nz80 = off\n", err), 0);
  // Five pairs were there and the file adds two.
  EXPECT_EQ(list().size(), 7u);
  EXPECT_EQ(list().back(), (std::pair<std::string, std::string>{"z80", "off"}));
  // The loaded sound = on sits behind the earlier Sound = off and is hidden by it. z80 has no
  // earlier pair, so its loaded value counts.
  EXPECT_STREQ(gtkopts_getvalue("sound"), "off");
  EXPECT_STREQ(gtkopts_getvalue("z80"), "off");
}

TEST_F(GtkOpts, LoadFailuresName)
{
  std::string missing = path("missing");
  testing::internal::CaptureStderr();
  EXPECT_EQ(gtkopts_load(missing.c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrovia: unable to open conf '" + missing + "' for reading: No such file or directory\n");

  // A directory opens but cannot be read.
  testing::internal::CaptureStderr();
  // On Linux, opening a directory for reading succeeds and the first read fails with EISDIR, which
  // reaches the read error branch rather than the open one.
  EXPECT_EQ(gtkopts_load(dir.c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kestrovia: error whilst reading conf: Is a directory\n");
  EXPECT_EQ(gtkopts_conf, nullptr);
}

TEST_F(GtkOpts, DefaultsFileIsExact)
{
  std::string p = path("kesrc");
  ASSERT_EQ(gtkopts_save(p.c_str()), 0);
  EXPECT_EQ(read_file(p), defaults_file);

  // Loading it back gives every key its default again.
  ASSERT_EQ(gtkopts_load(p.c_str()), 0);
  // Exactly one pair per known key: the file names each key once, and the save before it added
  // nothing to the store.
  EXPECT_EQ(list().size(), static_cast<size_t>(GTKOPTS_KNOWN));
  // The table of defaults ends with an entry whose key is null.
  for (const gtkopts_known *k = gtkopts_defaults; k->key; k++)
    EXPECT_STREQ(gtkopts_getvalue(k->key), k->def) << k->key;
  // The first save wrote defaults from an empty store; this one writes the same values from stored
  // pairs and must give identical bytes.
  ASSERT_EQ(gtkopts_save(p.c_str()), 0);
  EXPECT_EQ(read_file(p), defaults_file);
}

TEST_F(GtkOpts, SaveWritesCurrentValuesOnly)
{
  std::string p = path("kesrc");
  std::string err;
  // The user's comment and the unknown key are dropped by the save, and VIEW is written under the
  // table's spelling, view.
  ASSERT_EQ(load_text("# my settings\nnosuchkey = 1\nVIEW = 200\n", err), 0);
  ASSERT_EQ(gtkopts_setvalue("key1_a", "KP_0"), 0);
  // An empty value counts as set. It is written as such and does not fall back to the default 50.
  ASSERT_EQ(gtkopts_setvalue("lowpassfilter", ""), 0);
  ASSERT_EQ(gtkopts_save(p.c_str()), 0);

  std::string expect = defaults_file;
  // Edits the expected text. The newlines around each pattern tie it to a whole line, and the
  // check on find stops replace from throwing when a pattern is absent. Its ASSERT leaves only the
  // lambda.
  auto swap = [&](const std::string &from, const std::string &to) {
    size_t at = expect.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expect.replace(at, from.size(), to);
  };
  swap("\nview = 100\n", "\nview = 200\n");
  swap("\nkey1_a = a\n", "\nkey1_a = KP_0\n");
  swap("\nlowpassfilter = 50\n", "\nlowpassfilter = \n");
  EXPECT_EQ(read_file(p), expect);
}

// ---- writing the file safely ----

struct mode_case {
  const char *name;
  // The umask in force during the save.
  mode_t mask;
  int old_mode;   // -1: no old file
  mode_t mode;
};

// A new file gets 0666 less the umask, so 022 gives 0644 and 077 gives 0600. An existing file
// keeps its mode whatever the umask: 0640 under 077 stays 0640 and does not shrink to 0600.
const std::vector<mode_case> mode_cases = {
    {"new_file_umask_022", 022, -1, 0644},
    {"new_file_umask_077", 077, -1, 0600},
    {"new_file_umask_0", 0, -1, 0666},
    {"old_file_keeps_0600", 022, 0600, 0600},
    {"old_file_keeps_0640", 077, 0640, 0640},
};

void PrintTo(const mode_case &c, std::ostream *os) { *os << c.name; }

class GtkOptsMode : public GtkOpts, public ::testing::WithParamInterface<mode_case> {};

TEST_P(GtkOptsMode, Permissions)
{
  const mode_case &c = GetParam();
  std::string p = path("kesrc");
  if (c.old_mode >= 0) {
    write_file(p, "old\n");
    // Set with chmod, since the mode given at creation depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(chmod(p.c_str(), static_cast<mode_t>(c.old_mode)), 0);
  }
  // The umask belongs to the whole process, so it is changed for the save alone and put back
  // before an ASSERT can leave the test.
  mode_t saved = umask(c.mask);
  int r = gtkopts_save(p.c_str());
  umask(saved);
  ASSERT_EQ(r, 0);
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission and special bits.
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_EQ(read_file(p), defaults_file);
  // No helper file may remain beside the saved one.
  EXPECT_EQ(names(), std::vector<std::string>{"kesrc"});
}

INSTANTIATE_TEST_SUITE_P(Save, GtkOptsMode, ::testing::ValuesIn(mode_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(GtkOpts, WriteFailureKeepsOldFile)
{
  std::string p = path("kesrc");
  write_file(p, "view = 200\n");
  // The new file may not grow past 100 bytes: the write fails half way.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Only the soft limit drops. The hard limit stays, so the process may raise the soft one again
  // afterwards.
  small.rlim_cur = 100;
  // Passing the limit raises SIGXFSZ, which kills the process by default. When it is ignored, the
  // write fails with EFBIG instead.
  auto oldsig = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The capture goes to a file as well and falls under the same limit; the expected message is 53
  // bytes and fits within the 100.
  testing::internal::CaptureStderr();
  int r = gtkopts_save(p.c_str());
  // Kept at once, because the calls that restore the limit and the signal may change errno.
  int e = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldsig);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "kestrovia: error whilst writing conf: File too large\n");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(e, EFBIG);
  // A failed save leaves the old contents whole and no half-written file in the directory.
  EXPECT_EQ(read_file(p), "view = 200\n");
  EXPECT_EQ(names(), std::vector<std::string>{"kesrc"});
}

TEST_F(GtkOpts, OpenFailuresKeepEverything)
{
  std::string nodir = path("nodir/kesrc");
  testing::internal::CaptureStderr();
  EXPECT_EQ(gtkopts_save(nodir.c_str()), -1);
  // errno is checked before the captured text is fetched, since fetching it makes system calls of
  // its own.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrovia: unable to open conf '" + nodir + "' for writing: No such file or directory\n");

  std::string sub = path("sub");
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gtkopts_save(sub.c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrovia: unable to open conf '" + sub + "' for writing: Is a directory\n");
  struct stat st {};
  ASSERT_EQ(stat(sub.c_str(), &st), 0);
  // The refused save must neither replace the directory nor leave a file next to it.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(names(), std::vector<std::string>{"sub"});
}

TEST_F(GtkOpts, UnwritablePlacesRefused)
{
  if (geteuid() == 0)
    GTEST_SKIP() << "permissions do not bind the superuser";
  std::string p = path("kesrc");
  write_file(p, "view = 200\n");
  // The directory still allows new files here, so a save that merely renamed a new file over the
  // old one would succeed. The read-only mode of the file itself has to be respected.
  ASSERT_EQ(chmod(p.c_str(), 0444), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gtkopts_save(p.c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrovia: unable to open conf '" + p + "' for writing: Permission denied\n");
  EXPECT_EQ(read_file(p), "view = 200\n");

  // A writable file in a directory that takes no new file.
  ASSERT_EQ(chmod(p.c_str(), 0644), 0);
  // The reverse case: the file could be written in place, but the save refuses rather than do so.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  testing::internal::CaptureStderr();
  int r = gtkopts_save(p.c_str());
  int e = errno;
  std::string err = testing::internal::GetCapturedStderr();
  // Restored before any check, as TearDown needs write permission on the directory to remove the
  // file in it.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(e, EACCES);
  EXPECT_EQ(err, "kestrovia: unable to open conf '" + p + "' for writing: Permission denied\n");
  EXPECT_EQ(read_file(p), "view = 200\n");
}

TEST_F(GtkOpts, DevicesWrittenInPlace)
{
  testing::internal::CaptureStderr();
  // /dev/full opens normally and fails each write with ENOSPC, so the error comes from the writing
  // stage.
  EXPECT_EQ(gtkopts_save("/dev/full"), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrovia: error whilst writing conf: No space left on device\n");

  EXPECT_EQ(gtkopts_save("/dev/null"), 0);
  struct stat st {};
  ASSERT_EQ(stat("/dev/null", &st), 0);
  // Still a character device, so the save wrote to it and did not put a regular file in its place.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(GtkOpts, SymbolicLinkKept)
{
  std::string real = path("real");
  std::string link = path("kesrc");
  write_file(real, "view = 200\n");
  // The relative target is resolved from the directory of the link, not from the working
  // directory.
  ASSERT_EQ(symlink("real", link.c_str()), 0);
  ASSERT_EQ(gtkopts_save(link.c_str()), 0);
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report the regular file.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The new text has to land in the file the link points to, with both names still present and
  // nothing added.
  EXPECT_EQ(read_file(real), defaults_file);
  EXPECT_EQ(names(), (std::vector<std::string>{"kesrc", "real"}));
}

}  // namespace
