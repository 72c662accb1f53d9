// Test fixture of the windowed program: a private X server per test process,
// a temporary home with a configuration file, the start-up of the front end
// and the core as main does it, and black-box runs of the real program.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

#ifndef GTKTEST_DEPTH
#define GTKTEST_DEPTH 24
#endif

// Starts Xvfb (-displayfd, -noreset, at the given depth) once per process and
// sets DISPLAY, KES_AUDIO_DEVICE=null, GSETTINGS_BACKEND=memory,
// NO_AT_BRIDGE=1, LC_ALL=C.UTF-8 and HOME (a temporary directory holding a
// .kesrc with "frameskip = 1"). The server is killed when the process ends.
void gtktest_startx(int depth = GTKTEST_DEPTH);
const std::string &gtktest_home();
std::string gtktest_conf();           // the .kesrc in the temporary home
// Writes a configuration file into the temporary home; returns its path.
std::string gtktest_writeconf(const std::string &name, const std::string &text);

// Starts the front end in-process: ui_init with argv[0] "kestrovia" and args
// (with "-c <temporary .kesrc>" in front unless args hold a -c), then the
// core's module initialisers when ui_init returned 0. Returns ui_init's result.
int gtktest_init(std::vector<std::string> args = {});
// gtktest_init() for the whole process: 0 at once after it has once returned 0.
int gtktest_initonce();
// Handles the pending GTK events, repeatedly for at least ms milliseconds.
void gtktest_pump(int ms = 0);
// The first steps of ui_loop without its loop: loads the named cartridge (the
// welcome cartridge when empty) as ui_loop does.
void gtktest_load(const std::string &rom = "");
// One pass of the main loop while playing: events, joysticks, frame decision, field.
void gtktest_field(int n = 1);
// Runs a command (argv) to its end; its exit status, or -1.
int gtktest_system(const std::vector<std::string> &argv);

// A black-box run of the program (or of any command) on the private display,
// with its standard output and error in files.
struct gtktest_proc {
  pid_t pid = -1;
  std::string outpath, errpath;
  int status = -1;   // exit status, 128 + signal when killed by one
  void start(const std::vector<std::string> &argv, const std::vector<std::string> &env = {});
  // Waits up to ms milliseconds; true when the process ended.
  bool wait(int ms = 30000);
  void kill(int sig);
  std::string out() const;
  std::string err() const;
  ~gtktest_proc();
};
// The program under test, the headless runner and the test cartridges.
std::string gtktest_program();
std::string gtktest_headless();
std::string gtktest_cart(const std::string &name);
// Reads a binary PPM image; false when it is not one.
bool gtktest_readppm(const std::string &path, int &w, int &h, std::vector<unsigned char> &rgb);
// Sends what a window manager sends when the user closes the X window
// (WM_DELETE_WINDOW), over a connection of its own; false when it cannot.
bool gtktest_senddelete(unsigned long window);
// The X window id of the first visible window whose name matches, or 0 (waits up to ms).
unsigned long gtktest_findwindow(const std::string &name, int ms = 10000);
