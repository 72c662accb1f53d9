// The kes-headless runner as a process: its log lines reach a file while it
// runs, and a signal ends a long run after the field under way with every
// output written for the fields run and the status 128 + the signal.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "headless_proc.h"
#include "testfs.h"
#include "testutil.h"

#if !KES_SVGA
namespace {

uint32_t le32(const std::string &s, size_t at)
{
  return (uint32_t)(uint8_t)s[at] | (uint32_t)(uint8_t)s[at + 1] << 8 |
         (uint32_t)(uint8_t)s[at + 2] << 16 | (uint32_t)(uint8_t)s[at + 3] << 24;
}

class Runner : public ::testing::Test {
protected:
  void TearDown() override
  {
    for (const char *f : {"stdout", "stderr", "pic.bin", "pic.ppm", "pic.wav", "pic.gym",
                          "ref.bin", "ref.ppm", "ref.wav", "ref.gym"})
      unlink((dir + "/" + f).c_str());
    rmdir(dir.c_str());
  }
  std::vector<std::string> outputs(const std::string &pre)
  {
    return {"-r", dir + "/" + pre + ".bin", "-p", dir + "/" + pre + ".ppm",
            "-w", dir + "/" + pre + ".wav", "-g", dir + "/" + pre + ".gym"};
  }
  std::string dir = temp_dir();
};

// Standard output into a file is line-buffered: the load's line is there
// while the run goes on, and stays there when the process is killed.
TEST_F(Runner, LogLinesReachAFileWhileItRuns)
{
  runner r(dir, {"-n", "100000000", cart_path("bench_music.bin")});
  ASSERT_TRUE(r.wait_out("[---- ] Loaded '")) << r.text(r.out);
  kill(r.pid, SIGKILL);
  EXPECT_EQ(r.wait(), 128 + SIGKILL);
  EXPECT_NE(r.text(r.out).find("[---- ] Loaded '"), std::string::npos);
}

// SIGINT, SIGTERM and SIGHUP during a long run: the run ends after its field,
// the outputs are written and equal those of a run of as many fields, the
// runner says how many fields ran and exits with 128 + the signal. A SIGHUP
// or SIGTERM sent twice (a closed terminal sends SIGHUP twice) changes
// nothing: no file is left half written.
TEST_F(Runner, SignalEndsTheRunAndWritesTheOutputs)
{
  const struct {
    int sig, again;
  } cases[] = {{SIGINT, 0}, {SIGTERM, 0}, {SIGHUP, 0}, {SIGHUP, SIGHUP}, {SIGTERM, SIGHUP}};
  for (const auto &c : cases) {
    const int sig = c.sig;
    SCOPED_TRACE(std::to_string(sig) + "," + std::to_string(c.again));
    std::vector<std::string> args = {"-n", "100000000"};
    for (auto &a : outputs("pic"))
      args.push_back(a);
    args.push_back(cart_path("bench_music.bin"));
    runner r(dir, args);
    ASSERT_TRUE(r.wait_out("[---- ] Loaded '")) << r.text(r.out);
    usleep(100000);   // some fields into the run
    kill(r.pid, sig);
    if (c.again)
      kill(r.pid, c.again);
    ASSERT_EQ(r.wait(), 128 + sig) << r.text(r.out) << r.text(r.err);
    const std::string out = r.text(r.out);
    int ran = -1, asked = -1, got = -1;
    const size_t at = out.find("ran ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "ran %d of %d fields, stopped by signal %d", &ran,
                          &asked, &got),
              3)
        << out;
    EXPECT_EQ(asked, 100000000);
    EXPECT_EQ(got, sig);
    ASSERT_GT(ran, 0);

    const std::string wav = read_text(dir + "/pic.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_GT(wav.size(), 44u);
    EXPECT_EQ(read_text(dir + "/pic.ppm").compare(0, 3, "P6\n"), 0);
    EXPECT_EQ(read_text(dir + "/pic.bin").size(), 65536u);
    EXPECT_EQ(dir_names(dir), (std::vector<std::string>{"pic.bin", "pic.gym", "pic.ppm",
                                                        "pic.wav", "stderr", "stdout"}));

    // The same outputs as an uninterrupted run of that many fields.
    std::vector<std::string> ref = {"-n", std::to_string(ran)};
    for (auto &a : outputs("ref"))
      ref.push_back(a);
    ref.push_back(cart_path("bench_music.bin"));
    runner whole(dir, ref);
    ASSERT_EQ(whole.wait(), 0) << whole.text(whole.err);
    EXPECT_NE(whole.text(whole.out).find("ran " + std::to_string(ran) + " fields\n"),
              std::string::npos);
    for (const char *ext : {".bin", ".ppm", ".wav", ".gym"}) {
      const std::string mine = read_text(dir + "/pic" + ext), theirs = read_text(dir + "/ref" + ext);
      EXPECT_FALSE(mine.empty()) << ext;
      EXPECT_TRUE(mine == theirs) << ext << ": " << mine.size() << " against " << theirs.size();
      unlink((dir + "/ref" + ext).c_str());
    }
  }
}

} // namespace
#endif
