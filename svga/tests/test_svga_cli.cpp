// The built program from outside: the usage text and its exit status, the
// texts for bad options, the pad checks, the work directory, the range of
// the sound buffering options, the raw image dump (-s: name, contents, mode,
// failures), the refusal to run without a display, SIGINT and a short run.
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "svgatest.h"
#include "testutil.h"

namespace {

const std::string IDLE = cart_path("svga_idle.bin");

class Cli : public ::testing::Test {
protected:
  void SetUp() override { dir = temp_dir(); }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string dir;
};

// Runs every case at once: each run pauses a second at start-up.
std::vector<run_result> run_all(const std::vector<std::vector<std::string>> &cases,
                                const std::string &dir,
                                const std::map<std::string, std::string> &env = {})
{
  std::vector<std::future<run_result>> f;
  for (size_t i = 0; i < cases.size(); i++) {
    std::string sub = dir + "/run" + std::to_string(i);
    mkdir(sub.c_str(), 0755);
    f.push_back(std::async(std::launch::async,
                           [&, i, sub] { return run_program(cases[i], sub, env); }));
  }
  std::vector<run_result> r;
  for (auto &x : f)
    r.push_back(x.get());
  return r;
}

bool has_line(const std::string &text, const std::string &line)
{
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

} // namespace

TEST_F(Cli, UsageForUnknownOptionsMissingArgumentsAndWrongArgumentCounts)
{
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-x", IDLE},
      {"-k"},
      {IDLE, "b", "c", "d"},
      {"-f", "-1", IDLE},
      {"-l", "-2", IDLE},
      {"-l", "20", IDLE},           // above the default maximum of 10
      {"-l", "6", "-f", "5", IDLE},
  };
  auto r = run_all(cases, dir);
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(r[i].status, 1) << i;
    EXPECT_NE(r[i].err.find("kestrovia [options] <rom>\n\n"), std::string::npos) << i;
    EXPECT_NE(r[i].err.find("  -j <pad1>,<pad2> sets the input device for each joypad "
                            "(default key0,none)\n"),
              std::string::npos)
        << i;
    EXPECT_NE(r[i].err.find("  problems try -l 20 -f 30\n"), std::string::npos) << i;
    EXPECT_EQ(r[i].out.find("Initialising"), std::string::npos) << i;
  }
}

TEST_F(Cli, BadArgumentsAreNamed)
{
  const std::vector<std::vector<std::string>> cases = {
      {"-c", "16,5,0", IDLE}, {"-c", "10,5", IDLE},  {"-c", "-1,5,0", IDLE},
      {"-i", "blur", IDLE},   {"-j", "key3,none", IDLE}, {"-j", "key1", IDLE},
      {"-w", "/nonexistent/dir", IDLE},
  };
  const char *texts[] = {
      "-c option not understood, must be 'red,green,blue'\n",
      "-c option not understood, must be 'red,green,blue'\n",
      "-c option not understood, must be 'red,green,blue'\n",
      "-i option not understood, must be bob|weave|weave-filter\n",
      "-j option not understood\n",
      "-j option not understood\n",
      "Failed to change to work directory '/nonexistent/dir': No such file or directory\n",
  };
  auto r = run_all(cases, dir);
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(r[i].status, 1) << i;
    EXPECT_NE(r[i].err.find(texts[i]), std::string::npos) << i << ": " << r[i].err;
  }
}

// A bad sound buffering bound is named on one line just before the usage text.
TEST_F(Cli, SoundBoundsAreNamedBeforeTheUsage)
{
  struct Case {
    std::vector<std::string> args;
    const char *line;
  } cases[] = {
      {{"-l", "-2", IDLE}, "-l -2 is negative: the sound latency must be 0 or more"},
      {{"-f", "-1", IDLE}, "-f -1 is negative: the sound fragments must be 0 or more"},
      {{"-l", "-1", "-f", "-1", IDLE}, "-l -1 is negative: the sound latency must be 0 or more"},
      {{"-l", "20", IDLE},
       "-l 20 is above -f 10: the sound latency must not exceed the sound fragments"},
      {{"-l", "6", "-f", "5", IDLE},
       "-l 6 is above -f 5: the sound latency must not exceed the sound fragments"},
  };
  std::vector<std::vector<std::string>> runs;
  for (const Case &c : cases)
    runs.push_back(c.args);
  auto r = run_all(runs, dir);
  for (size_t i = 0; i < runs.size(); i++) {
    EXPECT_EQ(r[i].status, 1) << i;
    EXPECT_NE(r[i].err.find(std::string(cases[i].line) +
                            "\nKestrovia console edition version "),
              std::string::npos)
        << i << ": " << r[i].err;
  }
  // Bounds that fit print no such line.
  r = run_all({{"-s", "-l", "10", "-f", "10", IDLE}, {"-s", "-l", "0", "-f", "0", IDLE}}, dir);
  for (const run_result &x : r) {
    EXPECT_EQ(x.status, 0) << x.err;
    EXPECT_EQ(x.err.find("sound"), std::string::npos) << x.err;
  }
}

// Refused assignments end with status 1 and the critical line (shown from
// -v 1); accepted ones go on to the raw dump, which needs no display.
TEST_F(Cli, PadAssignments)
{
  struct Case {
    const char *pads;
    const char *refusal;   // nullptr: accepted
  } cases[] = {
      {"key0,key0", "The same keyboard position was selected for both players!"},
      {"key0,key1", "Invalid keyboard configuration"},
      {"key1,key0", "Invalid keyboard configuration"},
      {"key1,key1", "The same keyboard position was selected for both players!"},
      {"joy1,none", "Invalid joystick selected for first player"},
      {"joy0,key1", "Invalid joystick selected for first player"},
      {"KEY1,Joy0", "Invalid joystick selected for second player"},
      {"key1,key2", nullptr},
      {"key2,key1", nullptr},
      {"none,none", nullptr},
      {"none,key0", nullptr},
      {"NONE,KEY2", nullptr},
  };
  std::vector<std::vector<std::string>> runs;
  for (const Case &c : cases)
    runs.push_back({"-v", "1", "-s", "-j", c.pads, IDLE});
  auto r = run_all(runs, dir);
  for (size_t i = 0; i < runs.size(); i++) {
    const Case &c = cases[i];
    if (c.refusal) {
      EXPECT_EQ(r[i].status, 1) << c.pads;
      EXPECT_TRUE(has_line(r[i].out, std::string("[CRIT ] ") + c.refusal)) << c.pads << r[i].out;
    } else {
      EXPECT_EQ(r[i].status, 0) << c.pads << r[i].out << r[i].err;
      EXPECT_NE(r[i].out.find("Successfully wrote: Svga Idle Overseas ("),
                std::string::npos)
          << c.pads << r[i].out;
    }
  }
}

TEST_F(Cli, RawDumpNameContentsAndMode)
{
  // Checksum 0x0A1B over the body; the names as the header cleaning makes them.
  std::string rom = make_rom(dir + "/game.bin", "TEST GAME", "TESTSPIEL", "JUE", 0x0A1B);
  umask(022);
  run_result r = run_program({"-s", "-w", dir, rom}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(r.out.find("Successfully")), "Successfully wrote: Test Game (A1B-JUE)\n");
  std::string out = dir + "/Test Game (A1B-JUE)";
  EXPECT_EQ(read_file(out), read_file(rom));
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // Again: the file exists, so the dump fails and says why.
  r = run_program({"-s", "-w", dir, rom}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(r.err.find("Failed")), "Failed to write file: File exists\n");
  EXPECT_EQ(r.out.find("Successfully"), std::string::npos);
  EXPECT_EQ(read_file(out), read_file(rom));
}

// -w (itself relative) enters its directory before the cartridge is loaded:
// a relative cartridge path is read from there, not from the starting
// directory, which holds a different cartridge of the same name.
TEST_F(Cli, RelativeCartridgeWithWorkDirectory)
{
  ASSERT_EQ(mkdir((dir + "/saves").c_str(), 0755), 0);
  std::string rom = make_rom(dir + "/saves/game.bin", "TEST GAME", "TESTSPIEL", "JUE", 0x0A1B);
  make_rom(dir + "/game.bin", "OTHER GAME", "ANDERES", "E", 0);
  run_result r = run_program({"-s", "-v", "1", "-w", "saves", "game.bin"}, dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_file(dir + "/saves/Test Game (A1B-JUE)"), read_file(rom));
  struct stat st;
  EXPECT_NE(stat((dir + "/saves/Other Game (0-E)").c_str(), &st), 0);

  // Without the cartridge in the work directory the load fails.
  ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0755), 0);
  r = run_program({"-s", "-v", "1", "-w", "empty", "game.bin"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has_line(r.out, "[CRIT ] Failed to load ROM image: Unable to stat file."))
      << r.out;
}

TEST_F(Cli, RawDumpNameIsMadeSafe)
{
  struct Case {
    std::string overseas, country, file;
  } cases[] = {
      {"A/B", "JU/E", "A_B (0-JU_E)"},
      {"../../x", "J", ".._.._X (0-J)"},
      {"", "J\x01\x80\xff", "blank (0-J___)"},
      {"   ", "E", "blank (0-E)"},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    std::string sub = dir + "/c" + std::to_string(i);
    mkdir(sub.c_str(), 0755);
    std::string rom = make_rom(sub + "/blank.bin", cases[i].overseas, "X", cases[i].country, 0);
    run_result r = run_program({"-s", rom}, sub);
    EXPECT_EQ(r.status, 0) << i << r.err;
    EXPECT_EQ(read_file(sub + "/" + cases[i].file), read_file(rom)) << cases[i].file;
  }
}

// A write cut short by the file size limit: message, no partial file, status 1.
TEST_F(Cli, RawDumpShortWriteFails)
{
  std::string rom = make_rom(dir + "/big.bin", "BIG GAME", "BIG", "U", 0, 64 * 1024);
  run_result r = run_program({"-s", rom}, dir, {}, 60, "trap '' XFSZ; ulimit -f 8");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.substr(r.err.find("Failed")), "Failed to write file: File too large\n");
  EXPECT_EQ(r.out.find("Successfully"), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((dir + "/Big Game (0-U)").c_str(), &st), 0);
}

TEST_F(Cli, CartridgeThatCannotBeLoaded)
{
  run_result r = run_program({"-v", "1", dir + "/missing.bin"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has_line(r.out, "[CRIT ] Failed to load ROM image: Unable to stat file."));
}

// Without a display (and no driver asked for) the mode cannot be set: the
// program ends with the mode failure instead of running unseen.
TEST_F(Cli, NoDisplayIsAModeFailure)
{
  run_result r = run_program({"-v", "1", IDLE}, dir,
                             {{"SDL_VIDEODRIVER", "<unset>"}, {"DISPLAY", "<unset>"},
                              {"WAYLAND_DISPLAY", "<unset>"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has_line(r.out, "[CRIT ] 640x480 @ 32K colours not supported by hardware"));
  EXPECT_TRUE(has_line(r.out, "[CRIT ] Failed to start VGA mode"));
  EXPECT_TRUE(has_line(r.out, "[---- ] Initialising svgalib..."));
}

TEST_F(Cli, ShortRunEndsCleanly)
{
  run_result r = run_program({"-k", "1", IDLE}, dir, {{"KES_SVGA_FIELDS", "30"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "[---- ] Checking for svgalib joysticks..."));
}

// SIGINT, SIGTERM and SIGHUP: the field in progress ends, the display is
// given back outside the handler and the program exits with status 0.
TEST_F(Cli, SignalEndsThePlay)
{
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    std::string outp = dir + "/out";
    pid_t pid = fork();
    if (pid == 0) {
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("KES_AUDIO_DEVICE", "null", 1);
      freopen(outp.c_str(), "w", stdout);
      execl(KES_SVGA_BIN, KES_SVGA_BIN, "-k", "1", "-v", "2", IDLE.c_str(), (char *)nullptr);
      _exit(126);
    }
    // Wait until the program catches the signal (its handler is installed
    // just before play starts), then send it.
    const unsigned long long bit = 1ull << (sig - 1);
    bool caught = false;
    for (int i = 0; i < 2000 && !caught; i++) {
      std::vector<uint8_t> d = read_file("/proc/" + std::to_string(pid) + "/status");
      std::string st(d.begin(), d.end());
      size_t p = st.find("SigCgt:");
      caught = p != std::string::npos && (std::stoull(st.substr(p + 7), nullptr, 16) & bit) != 0;
      usleep(5000);
    }
    if (!caught) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(caught);
    usleep(300000);
    kill(pid, sig);
    int st = 0;
    if (!wait_exit(pid, 5000, st))
      FAIL() << "still running 5 s after the signal";
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 0);
  }
}
