// Black-box runs of the real program on the private X server: command line
// and its failures, the configuration file, the picture against the headless
// runner's, keys and accelerators sent with xdotool, and SIGINT.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "gtktest.h"

namespace {

using strings = std::vector<std::string>;

// The tests look for this text as one unbroken piece of standard error, so a change of a single
// space or line break in the program's help has to be made here too.
const char *const USAGE =
    "kestrovia [options] [<rom>]\n\n"
    "  -d                     debug mode\n"
    "  -w <work dir>          set work directory\n"
    "  -c <config file>       use alternative config file\n\n"
    "  ROM types supported: .rom or .smd interleaved (autodetected)\n";

bool contains(const std::string &text, const std::string &part)
{
  return text.find(part) != std::string::npos;
}

// Waits until the process's standard error holds text.
bool wait_err(const gtktest_proc &p, const std::string &text, int ms = 20000)
{
  // Standard error is read afresh every 20 ms. Only the sleeps count towards ms, so the default of
  // 20000 means 1000 looks and somewhat more than 20 seconds when the text never comes.
  for (int t = 0; t < ms; t += 20) {
    if (contains(p.err(), text))
      return true;
    usleep(20000);
  }
  return false;
}

// The id printed by the test hook for the picture's X window.
std::string picture_window(const gtktest_proc &p)
{
  const std::string key = "kestrovia: picture window ";
  if (!wait_err(p, key))
    return "";
  // Standard error may have grown since the wait, so it is fetched again. The id is what stands
  // between the key and the end of that line; a wait that timed out has already returned an empty
  // string, which callers must check for.
  std::string e = p.err();
  size_t at = e.find(key) + key.size();
  return e.substr(at, e.find('\n', at) - at);
}

// Reads one pixel of an X window with import; false when that fails.
bool window_pixel(const std::string &id, int x, int y, unsigned char rgb[3])
{
  const std::string path = gtktest_home() + "/pixel.ppm";
  // For x = 2 and y = 2 the crop is "1x1+2+2". The +repage drops the offset that the crop leaves
  // behind, and the "ppm:" prefix with depth 8 gives one byte for each of the three components.
  if (gtktest_system({"import", "-window", id, "-crop",
                      "1x1+" + std::to_string(x) + "+" + std::to_string(y), "+repage",
                      "-depth", "8", "ppm:" + path}) != 0)
    return false;
  int w, h;
  std::vector<unsigned char> px;
  // The size check guards the copy of three bytes below. On any failure rgb keeps what it held, so
  // callers look at it only after true.
  if (!gtktest_readppm(path, w, h, px) || px.size() < 3)
    return false;
  std::copy(px.begin(), px.begin() + 3, rgb);
  return true;
}

class Program : public ::testing::Test {
protected:
  void SetUp() override { gtktest_startx(); }
  static std::string conf(const std::string &text)
  {
    // Each call uses the same name, so a test that needs several texts must be done with one
    // before it asks for the next.
    return gtktest_writeconf("test.rc", text);
  }
};

TEST_F(Program, UsageErrorsEndWithStatusOne)
{
  // Two ROM names, options without their argument and unknown options. Every case needs at least
  // one word, because c[0] labels the failures.
  const strings cases[] = {{"a.bin", "b.bin"}, {"-c"}, {"-x"}, {"-?"}, {"-w"}};
  for (const strings &c : cases) {
    strings args = {gtktest_program()};
    args.insert(args.end(), c.begin(), c.end());
    gtktest_proc p;
    p.start(args);
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.status, 1) << c[0];
    EXPECT_TRUE(contains(p.err(), USAGE)) << c[0] << ": " << p.err();
    // A normal start prints this line, and other tests wait for it; its absence shows that the
    // program gave up before getting that far.
    EXPECT_FALSE(contains(p.err(), "Please use the GTK menu"));
  }
}

TEST_F(Program, SdlThatCannotStartEndsWith255)
{
  gtktest_proc p;
  // SDL takes the name of its video driver from this variable, and a name it does not know makes
  // its initialisation fail even though the X server is there.
  p.start({gtktest_program(), "-c", conf("frameskip = 1\n")}, {"SDL_VIDEODRIVER=bogus"});
  ASSERT_TRUE(p.wait());
  EXPECT_EQ(p.status, 255);
  EXPECT_TRUE(contains(p.err(), "Couldn't initialise SDL: ")) << p.err();
}

TEST_F(Program, ConfigurationFileMissingOrMalformed)
{
  const struct {
    std::string text;   // empty: no file
    const char *message;
  } cases[] = {
      {"", "No configuration file found, using defaults.\n"},
      {"frameskip = 1\nthis line has no equals sign\n",
       "Error loading configuration file, using defaults.\n"},
      {"frameskip = 1\n", nullptr},
  };
  for (const auto &c : cases) {
    std::string path = gtktest_home() + "/absent.rc";
    if (!c.text.empty())
      path = conf(c.text);
    gtktest_proc p;
    p.start({gtktest_program(), "-c", path}, {"KES_GTK_FIELDS=3"});
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.status, 0) << p.err();
    // Each message that the case does not expect must be absent. In the first case "No
    // configuration file found" is skipped and "Error loading configuration file" is checked; in
    // the last both are. The null test comes first because contains cannot build a string from a
    // null pointer.
    for (const char *m : {"No configuration file found", "Error loading configuration file"}) {
      if (!c.message || !contains(c.message, m)) {
        EXPECT_FALSE(contains(p.err(), m)) << p.err();
      }
    }
    if (c.message) {
      EXPECT_TRUE(contains(p.err(), c.message)) << p.err();
    }
    EXPECT_TRUE(contains(p.err(), "Please use the GTK menu to quit this program properly.\n"));
  }
}

TEST_F(Program, ConfigurationFileThatIsNoRegularFileIsNotRead)
{
  const std::string dir = gtktest_home() + "/conf.d";
  const std::string fifo = gtktest_home() + "/conf.fifo";
  // A directory or pipe left by an earlier run is accepted; errno is read only when the call has
  // failed.
  ASSERT_TRUE(mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST);
  ASSERT_TRUE(mkfifo(fifo.c_str(), 0644) == 0 || errno == EEXIST);
  const struct {
    std::string path;
    const char *reason;
  } cases[] = {
      {dir, "Is a directory"},
      {"/dev/zero", "Invalid argument"},
      {fifo, "Invalid argument"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    gtktest_proc p;
    p.start({gtktest_program(), "-c", c.path}, {"KES_GTK_FIELDS=3"});
    // Opening a pipe that has no writer blocks, and /dev/zero never reaches an end, so reading
    // either could go on for ever. The process is then killed and reaped, and the remaining cases
    // still run.
    if (!p.wait(20000)) {
      ADD_FAILURE() << "start-up hangs";
      p.kill(SIGKILL);
      p.wait(5000);
      continue;
    }
    EXPECT_EQ(p.status, 0) << p.err();
    // Both lines are sought as one string, so the reason must be followed directly by the fallback
    // message.
    EXPECT_TRUE(contains(p.err(), std::string("kestrovia: error whilst reading conf: ") +
                                      c.reason + "\nError loading configuration file, using "
                                                 "defaults.\n"))
        << p.err();
    EXPECT_TRUE(contains(p.err(), "Please use the GTK menu to quit this program properly.\n"));
  }
}

TEST_F(Program, WorkDirectoriesApplyInOrderBeforeFilesAreOpened)
{
  const std::string dir = gtktest_home() + "/work";
  std::filesystem::create_directories(dir);
  gtktest_writeconf("work/k.rc", "frameskip = 1\n");
  // The name k.rc is relative and is found only from the work directory. The second case needs -w
  // to act before the file named earlier is opened, and the third needs a directory that cannot be
  // entered to leave the previous one in force.
  const strings cases[] = {
      {"-w", dir, "-c", "k.rc"},
      {"-c", "k.rc", "-w", dir},
      {"-w", dir, "-w", "/nonexistent/dir", "-c", "k.rc"},
  };
  for (const strings &c : cases) {
    strings args = {gtktest_program()};
    args.insert(args.end(), c.begin(), c.end());
    gtktest_proc p;
    p.start(args, {"KES_GTK_FIELDS=2"});
    ASSERT_TRUE(p.wait());
    EXPECT_EQ(p.status, 0);
    EXPECT_FALSE(contains(p.err(), "No configuration file found")) << p.err();
  }
}

TEST_F(Program, UserWithoutPasswordEntryFallsBackToHome)
{
  if (getuid() != 0)
    GTEST_SKIP() << "needs root to run as a user id without a password entry";
  const std::string home = gtktest_home();
  // A user id nobody has: the home directory comes from HOME.
  const strings as_stranger = {"setpriv", "--reuid=54321", "--regid=54321", "--clear-groups",
                               gtktest_program()};
  gtktest_proc p;
  // setpriv replaces itself with the program, so the status and standard error are the program's
  // own.
  p.start(as_stranger, {"KES_GTK_FIELDS=2", "HOME=" + home});
  ASSERT_TRUE(p.wait());
  EXPECT_EQ(p.status, 0) << p.err();
  EXPECT_FALSE(contains(p.err(), "No configuration file found")) << p.err();
  EXPECT_FALSE(contains(p.err(), "Who are you?"));
  gtktest_proc q;
  // HOME without an equals sign removes the variable, which leaves neither a password entry nor a
  // fallback.
  q.start(as_stranger, {"KES_GTK_FIELDS=2", "HOME"});
  ASSERT_TRUE(q.wait());
  EXPECT_EQ(q.status, 1);
  EXPECT_TRUE(contains(q.err(), "Who are you? (getpwent failed)\n")) << q.err();
}

TEST_F(Program, PictureEqualsTheHeadlessRunnersField)
{
  // Full size and no borders make the window 320 x 224, the size of the headless picture, so the
  // two can be compared byte by byte.
  const std::string rc = conf("view = 100\nhborder = 0\nvborder = 0\nframeskip = 1\nsound = off\n");
  const std::string ref = gtktest_home() + "/headless.ppm";
  ASSERT_EQ(gtktest_system({gtktest_headless(), "-n", "40", "-p", ref}), 0);
  gtktest_proc p;
  // The field count must equal the runner's -n 40. Pausing there keeps the window open on that
  // field while it is captured.
  p.start({gtktest_program(), "-c", rc}, {"KES_GTK_FIELDS=40", "KES_GTK_PAUSE=1"});
  const std::string id = picture_window(p);
  ASSERT_FALSE(id.empty()) << p.err();
  ASSERT_TRUE(wait_err(p, "kestrovia: paused after 40 fields")) << p.err();
  const std::string shot = gtktest_home() + "/shot.ppm";
  ASSERT_EQ(gtktest_system({"import", "-window", id, "-depth", "8", "ppm:" + shot}), 0);
  int w, h, rw, rh;
  std::vector<unsigned char> got, want;
  ASSERT_TRUE(gtktest_readppm(shot, w, h, got));
  ASSERT_TRUE(gtktest_readppm(ref, rw, rh, want));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 224);
  ASSERT_EQ(rw, 320);
  ASSERT_EQ(rh, 224);
  // Both carry 5 bits of each component; the screen's depth widens them.
  int wrong = 0;
  // The loop counts components, not pixels. A full component may read 248 in one picture and 255
  // in the other; both give 31 after the shift.
  for (size_t i = 0; i < got.size(); i++)
    wrong += (got[i] >> 3) != (want[i] >> 3);
  EXPECT_EQ(wrong, 0);
  // SIGINT while paused: the loop ends and the program exits with status 0.
  p.kill(SIGINT);
  ASSERT_TRUE(p.wait(10000));
  EXPECT_EQ(p.status, 0);
}

TEST_F(Program, KeysDriveThePadOfTheRunningCartridge)
{
  const std::string rc = conf("view = 200\nframeskip = 1\nsound = off\n");
  gtktest_proc p;
  p.start({gtktest_program(), "-c", rc, gtktest_cart("gtk_pads.bin")},
          {"KES_GTK_FIELDS=100000000"});
  const std::string id = picture_window(p);
  ASSERT_FALSE(id.empty()) << p.err();
  const unsigned long top = gtktest_findwindow("Kestrovia/gtk 0.35");
  ASSERT_NE(top, 0u);
  // xdotool sends keys to the window that has the focus, so the top-level window gets it first;
  // the colour is read from the picture window inside it.
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", std::to_string(top)}), 0);
  // The background is blue, and red while pad 1's A (key "a") is held.
  auto colour_is = [&](bool red) {
    // Up to 100 looks with 50 ms between them. A pixel that could not be read counts as not yet
    // right, and the wide limits leave room for the screen's colour depth.
    for (int t = 0; t < 100; t++) {
      unsigned char rgb[3];
      if (window_pixel(id, 2, 2, rgb) && (red ? rgb[0] > 200 && rgb[2] < 50
                                                : rgb[2] > 200 && rgb[0] < 50))
        return true;
      usleep(50000);
    }
    return false;
  };
  // Blue before the key is pressed shows that the cartridge is already running, so the later red
  // comes from the key.
  EXPECT_TRUE(colour_is(false));
  ASSERT_EQ(gtktest_system({"xdotool", "keydown", "a"}), 0);
  // This does not stop the test when it fails, so the keyup below is still sent and the key is not
  // left held on the X server.
  EXPECT_TRUE(colour_is(true));
  ASSERT_EQ(gtktest_system({"xdotool", "keyup", "a"}), 0);
  EXPECT_TRUE(colour_is(false));
  // SIGINT while playing: the loop ends at its next pass, status 0.
  p.kill(SIGINT);
  ASSERT_TRUE(p.wait(10000));
  EXPECT_EQ(p.status, 0);
}


TEST_F(Program, ClosingTheWindowEndsTheProgram)
{
  const struct {
    const char *what, *fields, *rom;
  } cases[] = {
      {"paused", "", nullptr},
      {"playing", "100000000", nullptr},
      {"message box open", "", "/nonexistent/cart.bin"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    gtktest_proc p;
    strings args = {gtktest_program(), "-c", conf("frameskip = 1\nsound = off\n")};
    if (c.rom)
      args.push_back(c.rom);
    p.start(args, {std::string("KES_GTK_FIELDS=") + c.fields});
    ASSERT_TRUE(wait_err(p, "Please use the GTK menu")) << p.err();
    const unsigned long top = gtktest_findwindow("Kestrovia/gtk 0.35");
    ASSERT_NE(top, 0u);
    if (c.rom) {
      ASSERT_NE(gtktest_findwindow("Kestrovia"), 0u);   // "Unable to stat file."
    }
    // The request goes to the main window in every case, even with the message box open, and no
    // signal is sent: the exit must come from the close itself.
    ASSERT_TRUE(gtktest_senddelete(top));
    ASSERT_TRUE(p.wait(10000));
    EXPECT_EQ(p.status, 0);
  }
}

TEST_F(Program, AcceleratorsOpenTheirWindows)
{
  gtktest_proc p;
  p.start({gtktest_program(), "-c", conf("frameskip = 1\n")});
  ASSERT_TRUE(wait_err(p, "Please use the GTK menu")) << p.err();
  const unsigned long top = gtktest_findwindow("Kestrovia/gtk 0.35");
  ASSERT_NE(top, 0u);
  const struct {
    const char *keys;
    const char *title;
  } cases[] = {
      {"ctrl+o", "Options"},
      {"ctrl+l", "Choose state file to load"},
      {"ctrl+s", "Choose filename to save state to"},
  };
  for (const auto &c : cases) {
    // The windows opened by earlier passes are not closed, so the focus has to return to the main
    // window before the next accelerator.
    ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", std::to_string(top)}), 0);
    ASSERT_EQ(gtktest_system({"xdotool", "key", c.keys}), 0);
    const unsigned long w = gtktest_findwindow(c.title);
    EXPECT_NE(w, 0u) << c.keys;
  }
  // The signal arrives while the windows opened above are still up, and they must not hold back
  // the exit.
  p.kill(SIGINT);
  ASSERT_TRUE(p.wait(10000));
  EXPECT_EQ(p.status, 0);
}

} // namespace
