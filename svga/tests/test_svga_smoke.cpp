// The program on a real X display (a private Xvfb at 24 and at 16 bits per
// pixel, no window manager): the window opens, F4 saves a screenshot of the
// whole screen, F2 saves state slot 1, ESC ends the program with status 0;
// a full-screen window covers the whole display, the picture letterboxed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "svgatest.h"
#include "testutil.h"

namespace {

// A private X server for this test process, on the display number it picks.
class xvfb {
public:
  explicit xvfb(int depth, const std::string &size = "1024x768")
  {
    const std::string screen = size + "x" + std::to_string(depth);
    int fds[2];
    if (pipe(fds) != 0)
      return;
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      dup2(fds[1], 3);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", (char *)nullptr);
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = 0, got = 0;
    while (got < (ssize_t)sizeof(buf) - 1 && (n = read(fds[0], buf + got, 1)) == 1 &&
           buf[got] != '\n')
      got++;
    close(fds[0]);
    if (got > 0)
      display.assign(1, ':').append(buf, (size_t)got);
  }
  ~xvfb()
  {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  std::string display;

private:
  pid_t pid = -1;
};

std::string output_of(const std::string &cmd)
{
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[256];
  while (fgets(buf, sizeof(buf), p))
    out += buf;
  pclose(p);
  return out;
}

// Starts the program on the cartridge svga_idle.bin under the X display,
// with "-k 1 -w dir" (full screen when asked), and finds its window; an empty
// window id when none appeared.
struct program {
  pid_t pid = -1;
  std::string win;
};

program start_program(const std::string &display, const std::string &dir, bool fullscreen)
{
  program p;
  p.pid = fork();
  if (p.pid == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("KES_AUDIO_DEVICE", "null", 1);
    if (fullscreen)
      setenv("KES_FULLSCREEN", "1", 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execl(KES_SVGA_BIN, KES_SVGA_BIN, "-k", "1", "-w", dir.c_str(),
          cart_path("svga_idle.bin").c_str(), (char *)nullptr);
    _exit(126);
  }
  const std::string find =
      "DISPLAY=" + display + " xdotool search --name '^Kestrovia$' 2>/dev/null | head -1";
  for (int i = 0; i < 300 && p.win.empty(); i++) {
    p.win = output_of(find);
    while (!p.win.empty() && (p.win.back() == '\n' || p.win.back() == ' '))
      p.win.pop_back();
    if (p.win.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!p.win.empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return p;
}

} // namespace

class Smoke : public ::testing::TestWithParam<int> {};

TEST_P(Smoke, ScreenshotStateSaveAndQuitOnX)
{
  xvfb x(GetParam());
  ASSERT_FALSE(x.display.empty());
  std::string dir = temp_dir();
  const program prog = start_program(x.display, dir, false);
  const pid_t pid = prog.pid;
  const std::string &win = prog.win;
  ASSERT_FALSE(win.empty()) << "no window";
  const std::string xd = "DISPLAY=" + x.display + " xdotool ";
  auto key = [&](const char *k) {
    std::system((xd + "key --window " + win + " " + k).c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  };
  key("F4");      // screenshot menu
  key("1");       // whole screen
  key("space");   // past the report
  key("0");       // back to the game
  key("F2");      // state menu
  key("2");       // save
  key("1");       // slot 1
  // Escape ends the program while it is held: no release is sent to a
  // window that is gone by then.
  std::system((xd + "keydown --window " + win + " Escape").c_str());
  int st = 0;
  if (!wait_exit(pid, 10000, st))
    FAIL() << "still running after ESC";
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  std::vector<uint8_t> shot = read_file(dir + "/svga_idle.ss1");
  ASSERT_EQ(shot.size(), 921600u);
  // The information screen: the red rule under the picture, the picture's
  // white background in the middle.
  EXPECT_EQ(shot[(415 * 640 + 5) * 3], 192);
  EXPECT_EQ(shot[(415 * 640 + 5) * 3 + 2], 0);
  EXPECT_GT(shot[(240 * 640 + 320) * 3], 200);
  struct stat sb;
  EXPECT_EQ(stat((dir + "/svga_idle.kv1").c_str(), &sb), 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Depth, Smoke, ::testing::Values(24, 16));

// Without a window manager nobody makes a full-screen window cover the
// display: it is as large as the display, and the 640 x 480 screen is scaled
// by 2 to 1280 x 960 between black bars of 32 rows.
TEST(SmokeFullScreen, CoversABareDisplayLetterboxed)
{
  xvfb x(24, "1280x1024");
  ASSERT_FALSE(x.display.empty());
  std::string dir = temp_dir();
  const program prog = start_program(x.display, dir, true);
  const pid_t pid = prog.pid;
  const std::string &win = prog.win;
  ASSERT_FALSE(win.empty()) << "no window";
  const std::string env = "DISPLAY=" + x.display + " ";
  const std::string geometry = output_of(env + "xwininfo -id " + win);
  EXPECT_NE(geometry.find("Absolute upper-left X:  0\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Absolute upper-left Y:  0\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Width: 1280\n"), std::string::npos) << geometry;
  EXPECT_NE(geometry.find("Height: 1024\n"), std::string::npos) << geometry;

  const std::string shot = dir + "/root.rgb";
  EXPECT_EQ(std::system((env + "import -window root -depth 8 rgb:'" + shot + "'").c_str()), 0);
  std::system((env + "xdotool keydown --window " + win + " Escape").c_str());
  int st = 0;
  if (!wait_exit(pid, 10000, st))
    ADD_FAILURE() << "still running after ESC";
  std::vector<uint8_t> d = read_file(shot);
  ASSERT_EQ(d.size(), 1280u * 1024u * 3u);
  auto px = [&](int px_x, int px_y, int c) { return d[((size_t)px_y * 1280 + px_x) * 3 + c]; };
  for (int y : {0, 31, 992, 1023})
    for (int xx : {0, 640, 1279})
      EXPECT_EQ(px(xx, y, 0) + px(xx, y, 1) + px(xx, y, 2), 0) << xx << "," << y;
  // The red rule of screen row 415 on rows 862 and 863, the grey one below.
  for (int y : {862, 863}) {
    EXPECT_GT(px(10, y, 0), 150) << y;
    EXPECT_EQ(px(10, y, 1), 0) << y;
  }
  EXPECT_EQ(px(10, 861, 0), 0);
  EXPECT_GT(px(10, 864, 1), 150);
  // The picture's white background at the middle of the display.
  EXPECT_GT(px(640, 512, 0), 200);
  EXPECT_GT(px(640, 512, 2), 200);
  std::system(("rm -rf '" + dir + "'").c_str());
}
