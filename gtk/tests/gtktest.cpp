/*
 * Each test process gets one private X server and one temporary home, made on first need by
 * gtktest_startx() and torn down by x_stop() at exit; x_pid and x_home hold that shared state.
 * From there tests go one of two ways. In-process, gtktest_init() starts the front end and core,
 * gtktest_load() loads a cartridge, and gtktest_pump() or gtktest_field() drives the event loop by
 * hand. Black-box, gtktest_proc forks a command that inherits the display and environment and
 * leaves its output in files under the home. The environment must be set before GTK or a child
 * reads it, so the server start comes first on both ways.
 */
#include "gtktest.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "event.h"
#include "gtkui.h"
#include "kes.h"
#include "ui.h"

#include <X11/Xlib.h>

namespace {

// Doubles as the "already started" flag: above zero once the fork succeeded, back to -1 after
// x_stop().
pid_t x_pid = -1;
std::string x_home;
int x_depth = 0;

void x_stop(void)
{
  if (x_pid > 0) {
    ::kill(x_pid, SIGTERM);
    // Reaping the server before the home goes means it has ended by the time its runtime directory
    // is deleted.
    waitpid(x_pid, nullptr, 0);
    x_pid = -1;
  }
  if (!x_home.empty()) {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in an exit handler.
    std::filesystem::remove_all(x_home, ec);
    x_home.clear();
  }
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::string &path)
{
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

} // namespace

// Later calls return at once, so the depth of the first call holds for the whole process.
void gtktest_startx(int depth)
{
  if (x_pid > 0)
    return;
  x_depth = depth;
  char tmpl[] = "/tmp/kesgtk-XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  x_home = tmpl;
  chmod(tmpl, 0755);
  gtktest_writeconf(".kesrc", "frameskip = 1\n");

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  const pid_t parent = getpid();
  x_pid = fork();
  if (x_pid == 0) {
    // The server gets SIGTERM if the test process dies without reaching its exit handlers. A
    // parent that died before this call would send nothing, hence the getppid() check after it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
      _exit(1);
    dup2(fds[1], 3);   // dup2 clears close-on-exec on the copy
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::string screen = "1280x1024x" + std::to_string(depth);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           "-noreset", (char *)nullptr);
    _exit(127);
  }
  // The parent must drop its write end: if Xvfb fails to start, the read below then sees end of
  // file instead of blocking forever.
  close(fds[1]);
  std::string num;
  char ch;
  // Xvfb writes its display number and a newline once it is ready, so this also waits for the
  // start. "99\n" becomes DISPLAY ":99".
  while (read(fds[0], &ch, 1) == 1 && ch != '\n')
    num += ch;
  close(fds[0]);
  if (num.empty()) {
    std::fprintf(stderr, "gtktest: Xvfb did not start\n");
    std::exit(2);
  }
  std::atexit(x_stop);
  setenv("DISPLAY", (":" + num).c_str(), 1);
  setenv("KES_AUDIO_DEVICE", "null", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("HOME", x_home.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", x_home.c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
}

const std::string &gtktest_home()
{
  gtktest_startx();
  return x_home;
}

std::string gtktest_conf()
{
  return gtktest_home() + "/.kesrc";
}

// Needs x_home to be set already. Calling gtktest_home() here would recurse without end, because
// gtktest_startx() writes .kesrc while x_pid is still -1.
std::string gtktest_writeconf(const std::string &name, const std::string &text)
{
  std::string path = x_home + "/" + name;
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return path;
}

int gtktest_init(std::vector<std::string> args)
{
  gtktest_startx();
  bool hasconf = false;
  for (const std::string &a : args)
    hasconf = hasconf || a == "-c";
  if (!hasconf)
    args.insert(args.begin(), {"-c", gtktest_conf()});
  args.insert(args.begin(), "kestrovia");
  // argv lives for the process, as the real one does.
  static std::vector<std::vector<char>> store;
  static std::vector<char *> argv;
  // A repeated call frees the strings of the previous one, so pointers into the old argv end here.
  store.clear();
  argv.clear();
  for (const std::string &a : args)
    store.emplace_back(a.begin(), a.end()), store.back().push_back(0);
  for (auto &s : store)
    argv.push_back(s.data());
  // The closing null is not counted in argc: with no arguments given, argc is 3 for "kestrovia",
  // "-c" and the path.
  argv.push_back(nullptr);
  int r = ui_init((int)args.size(), argv.data());
  if (r == 0)
    kes_initmodules();
  return r;
}

int gtktest_initonce()
{
  static bool started = false;
  if (started)
    return 0;
  const int r = gtktest_init();
  // A failed start is not remembered, so the next call tries again.
  started = r == 0;
  return r;
}

void gtktest_pump(int ms)
{
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The body runs before the time is checked, so ms = 0 still handles what is pending, once and
  // without sleeping.
  do {
    while (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    if (ms > 0)
      usleep(2000);
  } while (std::chrono::steady_clock::now() < until);
}

void gtktest_load(const std::string &rom)
{
  if (rom.empty()) {
    kes_loadmemrom(initcart, initcart_len);
  } else {
    const char *err = kes_loadimage(rom.c_str());
    if (err)
      ADD_FAILURE() << rom << ": " << err;
  }
}

void gtktest_field(int n)
{
  for (int i = 0; i < n; i++) {
    while (gtk_events_pending())
      gtk_main_iteration_do(FALSE);
    ui_gtk_sdlevents();
    ui_gtk_newframe();
    event_doframe();
  }
}

int gtktest_system(const std::vector<std::string> &args)
{
  gtktest_proc p;
  p.start(args);
  if (!p.wait(30000)) {
    p.kill(SIGKILL);
    // Collects the killed child, so the destructor has nothing left to do.
    p.wait(5000);
    return -1;
  }
  return p.status;
}

void gtktest_proc::start(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
  gtktest_startx();
  static int serial = 0;
  // The process id and a serial number keep the output files of several runs in one home apart.
  std::string base = x_home + "/proc" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  outpath = base + ".out";
  errpath = base + ".err";
  pid = fork();
  if (pid == 0) {
    int o = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(errpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(o, 1);
    dup2(e, 2);
    // Changes the child's environment only. "A=b=c" splits at the first sign and sets A to "b=c";
    // an entry without one, such as "A", unsets that variable.
    for (const std::string &kv : env) {
      size_t eq = kv.find('=');
      if (eq == std::string::npos)
        unsetenv(kv.c_str());
      else
        setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
    }
    std::vector<char *> argv;
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit() skips the inherited exit handlers; exit() would run x_stop() in the child and take
    // down the parent's server and home.
    _exit(127);
  }
}

// Polls every 5 ms, and at least once even for ms = 0. A process never started or already
// collected counts as ended, with status left as it was.
bool gtktest_proc::wait(int ms)
{
  if (pid <= 0)
    return true;
  for (int t = 0;; t += 5) {
    int st;
    pid_t r = waitpid(pid, &st, WNOHANG);
    if (r == pid) {
      // A child killed by SIGKILL (9) gives 137.
      status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // Forgetting the id keeps kill() and the destructor from signalling a process that later
      // reuses it.
      pid = -1;
      return true;
    }
    if (t >= ms)
      return false;
    usleep(5000);
  }
}

void gtktest_proc::kill(int sig)
{
  if (pid > 0)
    ::kill(pid, sig);
}

std::string gtktest_proc::out() const { return slurp(outpath); }
std::string gtktest_proc::err() const { return slurp(errpath); }

gtktest_proc::~gtktest_proc()
{
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

std::string gtktest_program() { return KES_GTK_PROGRAM; }
std::string gtktest_headless() { return KES_HEADLESS_PROGRAM; }
std::string gtktest_cart(const std::string &name) { return std::string(KES_CARTS_DIR) + "/" + name; }

bool gtktest_readppm(const std::string &path, int &w, int &h, std::vector<unsigned char> &rgb)
{
  std::string data = slurp(path);
  std::istringstream in(data);
  std::string magic;
  int maxval;
  if (!(in >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255)
    return false;
  // One whitespace byte ends the header. For "P6\n320 224\n255\n" the pixels start at offset 15
  // and take 320 * 224 * 3 = 215040 bytes; anything after them is ignored.
  in.get();
  size_t off = (size_t)in.tellg();
  size_t n = (size_t)w * h * 3;
  if (data.size() < off + n)
    return false;
  rgb.assign(data.begin() + (long)off, data.begin() + (long)(off + n));
  return true;
}

bool gtktest_senddelete(unsigned long window)
{
  Display *d = XOpenDisplay(nullptr);
  if (!d)
    return false;
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  const bool ok = XSendEvent(d, window, False, NoEventMask, &ev) != 0;
  // Closing the connection also flushes the queued event to the server.
  XCloseDisplay(d);
  return ok;
}

unsigned long gtktest_findwindow(const std::string &name, int ms)
{
  for (int t = 0; t <= ms; t += 50) {
    gtktest_proc p;
    // The anchors demand the whole title, but name is still read as a regular expression.
    p.start({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
    p.wait(10000);
    std::string out = p.out();
    // With several matches, stoul() stops at the first newline and so returns the first id.
    if (p.status == 0 && !out.empty())
      return std::stoul(out);
    usleep(50000);
  }
  return 0;
}

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
