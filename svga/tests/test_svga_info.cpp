// The information screen (labels, values, key help, cartridge, figures and
// clock), text drawing at the page edges, the menus' texts, the slot list
// with its file times, and the screenshot files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include "kes.h"
#include "log.h"
#include "svga.h"
#include "svgatest.h"
#include "testutil.h"
#include "vdp.h"
#include "vga.h"

namespace {

class Info : public ::testing::Test {
protected:
  void SetUp() override
  {
    svga_fresh();
    ASSERT_TRUE(svga_passes(70));   // a second of fields for the figures
  }
  void TearDown() override
  {
    std::snprintf(kes_leafname, sizeof(kes_leafname), "svga_idle");
    std::system(("rm -f '" + svga_workdir() + "'/*.ss* '" + svga_workdir() + "'/*.kv*").c_str());
  }
  static int page(void) { return ui_svga_shownpage(); }
};

std::string two(int v)
{
  char t[3] = {(char)('0' + (v % 100) / 10), (char)('0' + v % 10), 0};
  return t;
}

std::vector<uint8_t> file(const std::string &name)
{
  return read_file(svga_workdir() + "/" + name);
}

} // namespace

TEST_F(Info, LabelsValuesAndCartridge)
{
  struct Text {
    int x, y;
    const char *text;
  } texts[] = {
      {0, 20, "[F1] License"},          {0, 30, "[F2] Load/Save state"},
      {0, 40, "[F3] -"},                {0, 50, "[F4] Save image"},
      {216, 20, "[F5] Toggle info:"},   {216, 30, "[F6] Toggle video:"},
      {216, 40, "[F7] Toggle country:"}, {216, 50, "[F8] Toggle plotter:"},
      {432, 20, "[F9] Toggle vsync:"},  {432, 30, "[F10] Full screen"},
      {432, 40, "[F11] -"},             {432, 50, "[F12] Reset"},
      {342, 20, "On "},                 {342, 30, "NTSC"},
      {342, 50, "Raster (slow)"},       {558, 20, "Off"},
      {120, 420, "FPS:  60"},           {120, 430, "Skip: 01"},
      {0, 420, "[A]       A button"},   {0, 470, "[ESCAPE]  QUIT"},
      {216, 420, "12345678-01 "},       {216, 430, "Svga Idle Domestic"},
      {216, 440, "Svga Idle Overseas"}, {622, 470, ":"},
      {616, 0, UI_SVGA_VERSION},
  };
  for (int p = 0; p < 2; p++)
    for (const Text &t : texts)
      EXPECT_TRUE(text_at(p, t.x, t.y, t.text)) << p << ": " << t.text;
  char cart[64];
  std::snprintf(cart, sizeof(cart), "12345678-01 %X JUE", (unsigned)kes_cartinfo.checksum);
  EXPECT_TRUE(text_at(page(), 216, 420, cart));
  EXPECT_TRUE(text_at(page(), 342, 40, vdp_overseas ? "USA/Europe" : "Japan     "));
  // "[F9] Toggle vsync:" ends at x 539.
  EXPECT_EQ(ui_svga_drawtext("[F9] Toggle vsync:", 432, 20), 540);
  // Red and grey rules and boxes.
  const uint16_t red = screen_rgb(24, 0, 0), grey = screen_rgb(24, 24, 24);
  EXPECT_EQ(page_pixel(page(), 5, 415), red);
  EXPECT_EQ(page_pixel(page(), 635, 416), grey);
  EXPECT_EQ(page_pixel(page(), 5, 65), red);
  EXPECT_EQ(page_pixel(page(), 140, 200), red);
  EXPECT_EQ(page_pixel(page(), 141, 200), grey);
  EXPECT_EQ(page_pixel(page(), 499, 379), red);

  // Toggled values after the keys, drawn over the old ones.
  tap_key(SDL_SCANCODE_F8);
  tap_key(SDL_SCANCODE_F9);
  tap_key(SDL_SCANCODE_F6);
  ASSERT_TRUE(svga_passes(3));
  for (int p = 0; p < 2; p++) {
    EXPECT_TRUE(text_at(p, 342, 50, "Cell (fast)  ")) << p;
    EXPECT_TRUE(text_at(p, 558, 20, "On ")) << p;
    EXPECT_TRUE(text_at(p, 342, 30, "Pal ")) << p;
  }
  ui_svga_vsyncon = 0;
  vdp_pal = 0;
}

TEST_F(Info, KeyHelpFollowsPadOne)
{
  ui_svga_pads[0] = {-1, 1};
  ui_svga_pads[1] = {-1, 2};
  ui_svga_redraw = 2;
  ASSERT_TRUE(svga_passes(2));
  const char *keys[] = {"[ZXC]     1) A B C", "[DGRF]    1) D-pad", "[V]       1) Start",
                        "[,./]     2) A B C", "[ARROWS]  2) D-pad", "[RETURN]  2) Start"};
  for (int i = 0; i < 6; i++)
    EXPECT_TRUE(text_at(page(), 0, 420 + 10 * i, keys[i])) << keys[i];
  ui_svga_pads[0] = {0, -1};
  ui_svga_redraw = 2;
  ASSERT_TRUE(svga_passes(2));
  EXPECT_TRUE(text_at(page(), 0, 420, "Joystick  "));
  EXPECT_TRUE(text_at(page(), 0, 430, "      "));
  ui_svga_pads[0] = {-1, 0};
}

TEST_F(Info, FiguresAndClock)
{
  // Every other field drawn: half the field rate, each frame for two fields.
  ui_svga_framestep = 2;
  ASSERT_TRUE(svga_passes(130));
  EXPECT_TRUE(text_at(page(), 120, 420, "FPS:  30"));
  EXPECT_TRUE(text_at(page(), 120, 430, "Skip: 02"));
  time_t now = std::time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  std::string hh = two(lt.tm_hour), mm = two(lt.tm_min);
  ASSERT_TRUE(svga_passes(2));
  bool clock = (text_at(page(), 610, 470, hh) && text_at(page(), 628, 470, mm));
  if (!clock) {   // the minute may have turned in between
    now = std::time(nullptr);
    localtime_r(&now, &lt);
    clock = text_at(page(), 610, 470, two(lt.tm_hour)) && text_at(page(), 628, 470, two(lt.tm_min));
  }
  EXPECT_TRUE(clock);

  // PAL: 50 fields a second.
  ui_svga_framestep = 1;
  vdp_pal = 1;
  ASSERT_TRUE(svga_passes(60));
  EXPECT_TRUE(text_at(page(), 120, 420, "FPS:  50"));
  vdp_pal = 0;

  // Full screen: the figure at the bottom left, nothing else of the screen.
  ui_svga_fullscreen = 1;
  ui_svga_redraw = 2;
  ASSERT_TRUE(svga_passes(65));
  EXPECT_TRUE(text_at(page(), 0, 470, "60"));
  EXPECT_TRUE(text_at(page(), 622, 470, ":"));
  EXPECT_FALSE(text_at(page(), 0, 20, "[F1] License"));

  // Information off: windowed, only the boxes around the picture.
  ui_svga_fullscreen = 0;
  ui_svga_info = 0;
  ui_svga_redraw = 2;
  ASSERT_TRUE(svga_passes(3));
  for (int p = 0; p < 2; p++) {
    EXPECT_EQ(page_pixel(p, 140, 200), screen_rgb(24, 0, 0)) << p;
    EXPECT_TRUE(text_at(p, 0, 20, "            ")) << p;
    EXPECT_TRUE(text_at(p, 120, 420, "        ")) << p;
    EXPECT_EQ(page_pixel(p, 5, 415), 0) << p;
  }
  // Without the figures the skipped fields keep being counted.
  ui_svga_framestep = 2;
  uint8_t skipped = ui_svga_skipped;
  ASSERT_TRUE(svga_passes(10));
  EXPECT_EQ(ui_svga_skipped, (uint8_t)(skipped + 5));
  ui_svga_framestep = 1;
  ui_svga_info = 1;
}

// Text is cut at the page edges; bytes from 128 show as a full stop.
TEST_F(Info, TextAtTheEdges)
{
  ui_svga_drawshown();
  EXPECT_EQ(ui_svga_drawtext("ABCDEFGH", 630, 475), 630 + 48);
  EXPECT_EQ(ui_svga_drawtext("ABCD", -9, -5), -9 + 24);
  // The visible parts: the left columns of 'A' at (630, 475).
  const uint8_t *a = ui_svga_fontbits + 'A' * 10;
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 6; c++)
      EXPECT_EQ(page_pixel(page(), 630 + c, 475 + r), (a[r] & (0x80 >> c)) ? 0xFFFF : 0);
  const char high[] = {'x', (char)0xE9, (char)0x80, 'y', 0};
  ui_svga_drawtext(high, 300, 300);
  EXPECT_TRUE(text_at(page(), 300, 300, "x..y"));
  ui_svga_drawhidden();
}

TEST_F(Info, SlotListShowsFileTimes)
{
  setenv("TZ", "UTC", 1);
  tzset();
  const time_t t1 = 1700000000, t2 = 1600000000, t4 = 1500000123;
  for (auto [n, t] : {std::pair{1, t1}, std::pair{2, t2}, std::pair{4, t4}}) {
    std::string f = svga_workdir() + "/svga_idle.kv" + std::to_string(n);
    write_file(f, {1, 2, 3});
    struct utimbuf ub = {t, t};
    utime(f.c_str(), &ub);
  }
  {
    menu_keys keys("0");
    ui_svga_drawshown();
    EXPECT_EQ(ui_svga_slotmenu(0), 0);
  }
  const int p = page();
  EXPECT_TRUE(text_at(p, 160, 120, "Load state"));
  EXPECT_TRUE(text_at(p, 160, 130, "----------"));
  EXPECT_TRUE(text_at(p, 160, 150, "[1] 2023-11-14 22:13:20"));
  EXPECT_TRUE(text_at(p, 160, 160, "[2] 2020-09-13 12:26:40"));
  EXPECT_TRUE(text_at(p, 160, 170, "[3] empty slot"));
  EXPECT_TRUE(text_at(p, 160, 180, "[4] 2017-07-14 02:42:03"));
  for (int n = 5; n <= 9; n++) {
    char line[16];
    std::snprintf(line, sizeof line, "[%d] empty slot", n);
    EXPECT_TRUE(text_at(p, 160, 140 + 10 * n, line)) << n;
  }
  EXPECT_TRUE(text_at(p, 160, 250, "[0] ...back"));

  // A slot that cannot be loaded: the failure text, then the list again.
  bool failure_shown = false;
  {
    menu_keys keys("1 0", [&](size_t i) {
      if (i == 1)
        failure_shown = text_at(page(), 160, 120, "Failed to load file.") &&
                        text_at(page(), 160, 140, "Press any key to continue");
    });
    EXPECT_EQ(ui_svga_slotmenu(0), 0);
  }
  EXPECT_TRUE(failure_shown);
  // Saving slot 9 through the menus (F2, 2, 9) writes its file.
  tap_key(SDL_SCANCODE_F2);
  {
    menu_keys keys("29");
    ASSERT_TRUE(svga_passes(1));
  }
  struct stat st;
  EXPECT_EQ(stat((svga_workdir() + "/svga_idle.kv9").c_str(), &st), 0);
  // And loading it back (F2, 1, 9) takes the menu back to the game.
  tap_key(SDL_SCANCODE_F2);
  long waits = vga_keywaits.load();
  {
    menu_keys keys("19");
    ASSERT_TRUE(svga_passes(1));
  }
  EXPECT_EQ(vga_keywaits.load(), waits + 2);
  ui_svga_drawhidden();
  unsetenv("TZ");
  tzset();
}

TEST_F(Info, Screenshots)
{
  char name[256];
  int w = 0, h = 0;
  // Game picture, 40 cells 224 lines, from the frame of the shown page.
  ASSERT_EQ(ui_svga_saveimage("game", name, sizeof(name), &w, &h), 0);
  EXPECT_STREQ(name, "svga_idle.ss1");
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 224);
  std::vector<uint8_t> img = file("svga_idle.ss1");
  ASSERT_EQ(img.size(), 320u * 224 * 3);
  const uint16_t *frame = ui_svga_frames[ui_svga_slotof(ui_svga_shownpage())];
  for (int i : {0, 1000, 320 * 224 - 1}) {
    uint16_t p = frame[(i / 320) * 320 + i % 320];
    EXPECT_EQ(img[3 * i], ((p >> 10) & 31) << 3) << i;
    EXPECT_EQ(img[3 * i + 1], ((p >> 5) & 31) << 3) << i;
    EXPECT_EQ(img[3 * i + 2], (p & 31) << 3) << i;
  }
  // 32 cells: 256 wide.
  vdp_reg[12] &= (uint8_t)~1;
  ASSERT_TRUE(svga_passes(3));
  ASSERT_EQ(ui_svga_saveimage("GAME", name, sizeof(name), &w, &h), 0);
  EXPECT_STREQ(name, "svga_idle.ss2");
  EXPECT_EQ(file(name).size(), 172032u);

  // The whole screen, from the page not drawn on; white is 248.
  *ui_svga_pixel(1 - (ui_svga_screen.draw == ui_svga_screen.page1), 3, 2) = 0x7FFF;
  ASSERT_EQ(ui_svga_saveimage("svga", name, sizeof(name), &w, &h), 0);
  EXPECT_STREQ(name, "svga_idle.ss3");
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  img = file(name);
  ASSERT_EQ(img.size(), 921600u);
  EXPECT_EQ(img[(2 * 640 + 3) * 3], 248);
  EXPECT_EQ(img[(2 * 640 + 3) * 3 + 1], 248);
  EXPECT_EQ(img[(2 * 640 + 3) * 3 + 2], 248);
  // The red rule of the information screen.
  EXPECT_EQ(img[(415 * 640 + 5) * 3], 192);
  EXPECT_EQ(img[(415 * 640 + 5) * 3 + 1], 0);

  // Numbering goes on after the files there; with nine the save fails.
  unlink((svga_workdir() + "/svga_idle.ss2").c_str());
  ASSERT_EQ(ui_svga_saveimage("svga", name, sizeof(name), &w, &h), 0);
  EXPECT_STREQ(name, "svga_idle.ss2");
  for (int n = 4; n <= 9; n++)
    ASSERT_EQ(ui_svga_saveimage("game", name, sizeof(name), &w, &h), 0);
  kes_loglevel = 1;
  {
    stdout_capture cap;
    EXPECT_EQ(ui_svga_saveimage("game", name, sizeof(name), &w, &h), -1);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(cap.end(), "[CRIT ] Error - there are already 9 saved images\n");
  }
  // A file that cannot be created is reported as what went wrong.
  std::snprintf(kes_leafname, sizeof(kes_leafname), "no/such/dir");
  {
    stdout_capture cap;
    EXPECT_EQ(ui_svga_saveimage("game", name, sizeof(name), &w, &h), -1);
    EXPECT_EQ(cap.end(),
              "[CRIT ] Failed to create 'no/such/dir.ss1': No such file or directory\n");
  }
  std::snprintf(kes_leafname, sizeof(kes_leafname), "other");
  {
    stdout_capture cap;
    EXPECT_EQ(ui_svga_saveimage("bmp", name, sizeof(name), &w, &h), -1);
    EXPECT_EQ(cap.end(), "[CRIT ] Invalid image type 'bmp' passed to image save routine\n");
  }
  kes_loglevel = 0;
  vdp_reg[12] |= 1;
}

// A write cut short: the partial file is removed.
TEST_F(Info, ScreenshotWriteFailureLeavesNoFile)
{
  std::snprintf(kes_leafname, sizeof(kes_leafname), "cut");
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {100000, 100000};
    setrlimit(RLIMIT_FSIZE, &rl);
    char name[256];
    int w, h;
    int r = ui_svga_saveimage("svga", name, sizeof(name), &w, &h);
    struct stat st;
    _exit(r == -1 && stat(name, &st) != 0 ? 0 : 1);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST_F(Info, ScreenshotMenuReportsTheFile)
{
  bool menu = false, report = false;
  tap_key(SDL_SCANCODE_F4);
  {
    menu_keys keys("2x0", [&](size_t i) {
      const int p = ui_svga_shownpage();
      if (i == 0)
        menu = text_at(p, 160, 120, "Save screen shot menu") &&
               text_at(p, 160, 140, "[1] Save svga screen (640x480)") &&
               text_at(p, 160, 170, "[0] Return to game") &&
               text_at(p, 0, 0, "Kestrovia - console edition");
      if (i == 1)
        report = text_at(p, 160, 120, "Successfully saved svga_idle.ss1") &&
                 text_at(p, 160, 130, "(320 x 224 24 bit raw image)") &&
                 text_at(p, 160, 150, "Press any key to continue");
    });
    ASSERT_TRUE(svga_passes(1));
  }
  EXPECT_TRUE(menu);
  EXPECT_TRUE(report);
  EXPECT_EQ(file("svga_idle.ss1").size(), 320u * 224 * 3);
  // Within two drawn fields the information screen is back on both pages.
  ASSERT_TRUE(svga_passes(2));
  for (int p = 0; p < 2; p++)
    EXPECT_TRUE(text_at(p, 0, 20, "[F1] License")) << p;
}

TEST_F(Info, AboutScreen)
{
  bool shown = false;
  tap_key(SDL_SCANCODE_F1);
  {
    menu_keys keys("a0", [&](size_t i) {
      if (i == 1)
        shown = text_at(ui_svga_shownpage(), 160, 290, "[0] Return to game") &&
                text_at(ui_svga_shownpage(), 160, 120, "Kestrovia console edition version");
    });
    ASSERT_TRUE(svga_passes(1));
  }
  EXPECT_TRUE(shown);
}
