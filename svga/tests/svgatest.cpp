/*
 * Keeps one copy of the program running inside the test process and resets its globals between
 * tests, since the front end holds its state in plain variables. Key and window events go through
 * SDL's own queue, so a test reaches the input code by way of ui_svga_pass or a menu's key wait.
 * Menu calls block the test's thread, which is why menu_keys types from a second thread, paced by
 * the counter vga_keywaits. Page checks read the frame memory directly. run_program and make_rom
 * need none of this state: they start a separate process and build a cartridge for it.
 */
#include "svgatest.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kes.h"
#include "log.h"
#include "svga.h"
#include "testutil.h"
#include "ui.h"
#include "vga.h"

namespace {

bool started = false;
std::string workdir;

std::string slurp(const std::string &path)
{
  std::vector<uint8_t> d = read_file(path);
  return std::string(d.begin(), d.end());
}

} // namespace

void svga_start(void)
{
  if (started)
    return;
  // Set before the checks below, so a start that fails is not tried again by the next test.
  started = true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("KES_AUDIO_DEVICE", "null", 1);
  workdir = temp_dir();
  ui_svga_initdelay = 0;
  std::string cart = cart_path("svga_idle.bin");
  std::vector<std::string> args = {"kestrovia-svga", "-k", "1", "-w", workdir, cart};
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  // The closing null is not counted in argc, which is taken from args.
  argv.push_back(nullptr);
  ASSERT_EQ(ui_init((int)args.size(), argv.data()), 0);
  kes_initmodules();
  int status = -1;
  ASSERT_EQ(ui_svga_startplay(&status), 0);
  ASSERT_EQ(status, 0);
}

const std::string &svga_workdir(void)
{
  return workdir;
}

void svga_fresh(void)
{
  svga_start();
  kes_loglevel = 0;
  kes_quit = 0;
  kes_signal = 0;
  vga_closed = 0;
  vga_refusemodes = 0;
  ASSERT_EQ(kes_loadimage(cart_path("svga_idle.bin").c_str()), nullptr);
  ui_svga_info = 1;
  ui_svga_fullscreen = 0;
  ui_svga_plotter = 0;
  ui_svga_vsyncon = 0;
  ui_svga_interlace = 2;
  ui_svga_framestep = 1;
  ui_svga_requests = 0;
  ui_svga_redraw = 2;
  ui_svga_skipped = 0;
  ui_svga_autoskipped = 0;
  ui_svga_evencount = 0;
  ui_svga_fpsindex = 0;
  ui_svga_fieldlimit = 0;
  std::memset(ui_svga_fpsring, 0, sizeof(ui_svga_fpsring));
  std::memset(ui_svga_keystate, 0, sizeof(ui_svga_keystate));
  ui_svga_pads[0] = {-1, 0};
  ui_svga_pads[1] = {-1, -1};
  // Events left by the previous test are dropped first and the keyboard is then updated; the key
  // states and requests are cleared again last, so nothing that update sets reaches the next test.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  keyboard_update();
  std::memset(ui_svga_keystate, 0, sizeof(ui_svga_keystate));
  ui_svga_requests = 0;
}

bool svga_passes(int n)
{
  for (int i = 0; i < n; i++)
    if (!ui_svga_pass())
      return false;
  return true;
}

void push_key(SDL_Scancode sc, bool down)
{
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  SDL_PushEvent(&e);
}

void push_event(Uint32 type, Uint8 what)
{
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = type;
  if (type == SDL_WINDOWEVENT)
    e.window.event = what;
  SDL_PushEvent(&e);
}

void tap_key(SDL_Scancode sc)
{
  push_key(sc, true);
  push_key(sc, false);
}

menu_keys::menu_keys(const std::string &keys, std::function<void(size_t)> before)
{
  // Read on the caller's thread before the feeder exists, so a menu wait that begins before the
  // feeder is scheduled still counts as new.
  long seen = vga_keywaits.load();
  feeder = std::thread([this, keys, seen, before]() mutable {
    for (size_t i = 0; i < keys.size(); i++) {
      const char c = keys[i];
      auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (vga_keywaits.load() <= seen && !stop.load()) {
        if (std::chrono::steady_clock::now() > limit)
          return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (stop.load())
        return;
      // Taking the current count ties each key to one wait: the next character is held back until
      // the counter rises again.
      seen = vga_keywaits.load();
      if (before)
        before(i);
      SDL_Event e;
      std::memset(&e, 0, sizeof(e));
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = (SDL_Keycode)(unsigned char)c;
      e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
      // SDL copies the event into its queue, so the same variable can be turned into the release.
      SDL_PushEvent(&e);
      e.type = SDL_KEYUP;
      e.key.state = SDL_RELEASED;
      SDL_PushEvent(&e);
    }
  });
}

menu_keys::~menu_keys()
{
  // Characters still untyped at this point are dropped: the feeder sees the flag at its next check
  // and returns, and the join keeps it from outliving the members it uses.
  stop = true;
  feeder.join();
}

uint16_t page_pixel(int page, int x, int y)
{
  return *ui_svga_pixel(page, x, y);
}

bool text_at(int page, int x, int y, const std::string &text)
{
  for (size_t i = 0; i < text.size(); i++) {
    unsigned char ch = (unsigned char)text[i];
    // A glyph is 10 bytes, one per row, so 'A' (65) starts at byte 650; codes from 128 are
    // compared as '.'.
    const uint8_t *glyph = ui_svga_fontbits + (ch < 128 ? ch : '.') * 10;
    for (int r = 0; r < 10; r++)
      for (int c = 0; c < 6; c++) {
        // The leftmost pixel is the top bit, and only the upper six bits count. Background pixels
        // must be 0, so text over other drawing does not match.
        uint16_t want = (glyph[r] & (0x80 >> c)) ? 0xFFFF : 0;
        if (page_pixel(page, x + 6 * (int)i + c, y + r) != want)
          return false;
      }
  }
  return true;
}

uint16_t screen_rgb(int r, int g, int b)
{
  return (uint16_t)((r << ui_svga_screen.red) | (g << ui_svga_screen.green) |
                    (b << ui_svga_screen.blue));
}

run_result run_program(const std::vector<std::string> &args, const std::string &dir,
                       const std::map<std::string, std::string> &env, int timeout,
                       const std::string &shell_prefix)
{
  run_result res;
  std::string outp = dir + "/.stdout", errp = dir + "/.stderr";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(125);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("KES_AUDIO_DEVICE", "null", 1);
    for (const auto &kv : env) {
      // Applied after the defaults above, so a test can replace or remove the dummy drivers too.
      if (kv.second == "<unset>")
        unsetenv(kv.first.c_str());
      else
        setenv(kv.first.c_str(), kv.second.c_str(), 1);
    }
    int o = open(outp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = open(errp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    std::vector<std::string> all;
    if (!shell_prefix.empty()) {
      // The shell receives the program as $0 and the arguments as $@, so none need quoting. The
      // exec keeps the process id, so the time-out's kill hits the program itself.
      all = {"/bin/sh", "-c", shell_prefix + "; exec \"$0\" \"$@\"", KES_SVGA_BIN};
    } else {
      all = {KES_SVGA_BIN};
    }
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit leaves the parent's copied exit handlers and buffers
    // alone.
    _exit(126);
  }
  int st = 0;
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
  for (;;) {
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid)
      break;
    if (std::chrono::steady_clock::now() > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A run killed at the time-out gives 128 + 9 = 137.
  res.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  res.out = slurp(outp);
  res.err = slurp(errp);
  unlink(outp.c_str());
  unlink(errp.c_str());
  return res;
}

bool wait_exit(pid_t pid, int ms, int &st)
{
  for (int i = 0; i < ms / 10 && waitpid(pid, &st, WNOHANG) == 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // If the loop already reaped the child, this call returns -1 rather than 0 and leaves st as the
  // loop filled it.
  if (waitpid(pid, &st, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    return false;
  }
  return true;
}

std::string make_rom(const std::string &path, const std::string &overseas,
                     const std::string &domestic, const std::string &country,
                     uint16_t word200, size_t size)
{
  std::vector<uint8_t> d(size, 0);
  // Writes a fixed-width field: short text is padded with spaces, long text cut at the width.
  auto put = [&](size_t at, const std::string &s, size_t width) {
    for (size_t i = 0; i < width; i++)
      d[at + i] = i < s.size() ? (uint8_t)s[i] : ' ';
  };
  // The first two big-endian longs are the 68000's start vectors: stack pointer 0x00FFFE00 and
  // program counter 0x00000200, just past the header.
  d[3] = 0x00;
  d[2] = 0xFE;
  d[1] = 0xFF;
  d[7] = 0x00;
  d[6] = 0x02;
  put(0x100, "SEGA GENESIS", 16);
  put(0x110, "(C)TEST 2024.JAN", 16);
  put(0x120, domestic, 48);
  put(0x150, overseas, 48);
  put(0x180, "GM 00000000-00", 14);
  put(0x1F0, country, 16);
  d[0x200] = (uint8_t)(word200 >> 8);
  d[0x201] = (uint8_t)word200;
  write_file(path, d);
  return path;
}
