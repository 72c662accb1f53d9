// Helpers of the console program's tests: the program started in process
// on the idle test cartridge, key events, the menus' keys, reading text and
// pixels off the pages, and black-box runs of the built program.
#pragma once
#include <SDL.h>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// Starts the program in process once (SDL's dummy video, ALSA's null
// device, no start-up pause): ui_init with `-k 1 -w <temporary directory>`
// and the idle cartridge, the core's modules, the start of play.
void svga_start(void);
// The temporary work directory (the current directory after svga_start).
const std::string &svga_workdir(void);
// Between tests: the idle cartridge loaded afresh, the display settings at
// their start values with the frame step 1, no key held or requested, the
// default pads, both pages redrawn by the next two drawn fields.
void svga_fresh(void);
// Runs n passes of the main loop; false when the loop ended.
bool svga_passes(int n);

// Key events as SDL delivers them.
void push_key(SDL_Scancode sc, bool down);
void tap_key(SDL_Scancode sc);
// An event of `type` with no other data; for SDL_WINDOWEVENT, the window
// event `what` (SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_EXPOSED, ...).
void push_event(Uint32 type, Uint8 what = 0);

// Feeds the menus: each character is typed when the next menu key wait
// begins. The destructor waits until all are typed (or a time-out).
class menu_keys {
public:
  // before(i), when given, runs on the feeding thread when the wait for
  // key i has begun (the menu's screen is drawn then).
  explicit menu_keys(const std::string &keys,
                     std::function<void(size_t)> before = nullptr);
  ~menu_keys();
  menu_keys(const menu_keys &) = delete;
  menu_keys &operator=(const menu_keys &) = delete;

private:
  std::thread feeder;
  std::atomic<bool> stop{false};
};

// The 16-bit pixel at (x, y) of a page (0 or 1).
uint16_t page_pixel(int page, int x, int y);
// The page shows text at (x, y) in the built-in font.
bool text_at(int page, int x, int y, const std::string &text);

// A screen pixel from 5-bit components in the current colour layout.
uint16_t screen_rgb(int r, int g, int b);

// A black-box run of the program.
struct run_result {
  int status = -1;       // exit status, or 128 + signal
  std::string out;       // standard output
  std::string err;       // standard error
};
// Runs the program with the arguments in `dir` (it pauses one second at
// start-up), with SDL's dummy driver, ALSA's null
// device and the extra environment given; killed after `timeout` seconds.
// `shell_prefix`, when given, is run by /bin/sh before exec (ulimit, traps).
run_result run_program(const std::vector<std::string> &args, const std::string &dir,
                       const std::map<std::string, std::string> &env = {},
                       int timeout = 60, const std::string &shell_prefix = "");

// Waits up to `ms` milliseconds for the child `pid` to end, its wait status
// in `st`; false when it had not: it is then killed and reaped.
bool wait_exit(pid_t pid, int ms, int &st);

// Writes a cartridge image of `size` bytes (at least 0x200) with the given
// overseas and domestic names and country bytes in its header and the word
// `word200` at 0x200 (the checksum of an otherwise empty body).
std::string make_rom(const std::string &path, const std::string &overseas,
                     const std::string &domestic, const std::string &country,
                     uint16_t word200, size_t size = 0x400);
