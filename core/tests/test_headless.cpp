// The kes-headless runner as a user runs it: its options, and its output
// files, which replace what was there only when written whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "headless.h"
#include "sound.h"
#include "headless_proc.h"
#include "testfs.h"
#include "testutil.h"

#if !KES_SVGA

namespace {

struct run_result {
  int status = -1;   // exit status (128 + a signal that ended it); -1 when it did not end in time
  std::string out, err;
};

class Runner : public ::testing::Test {
protected:
  void SetUp() override { dir = temp_dir(); }
  void TearDown() override
  {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // The files of the test directory but the runner's standard output and
  // error.
  std::vector<std::string> names() const
  {
    std::vector<std::string> out;
    for (const std::string &n : dir_names(dir))
      if (n != "stdout" && n != "stderr")
        out.push_back(n);
    return out;
  }
  // Runs kes-headless with the arguments; files it writes may not grow past
  // fsize bytes when fsize is not 0. One that has not ended after 20 s is
  // killed (a run that would wait for ever fails instead of hanging).
  run_result run(const std::vector<std::string> &args, rlim_t fsize = 0)
  {
    runner p(dir, args, fsize);
    run_result r;
    r.status = p.wait();
    r.out = p.text(p.out);
    r.err = p.text(p.err);
    return r;
  }
  std::string dir;
};

TEST_F(Runner, FieldCountsAreWholeNumbersFromOne)
{
  const struct {
    const char *n;
    bool ok;
  } cases[] = {
      {"1", true},
      {"3", true},
      {"-5", false},
      {"0", false},
      {"abc", false},
      {"12x", false},
      {"", false},
      {" 3", false},
      {"+3", false},
      {"4294967297", false},
      {"99999999999999999999", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("-n '") + c.n + "'");
    run_result r = run({"-n", c.n});
    if (c.ok) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, std::string("ran ") + c.n + " fields\n");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << r.err;
      EXPECT_EQ(r.out, "");
    }
  }
}

// The sound file, written as the run goes, holds exactly the samples of the
// run after the standard 44-byte header.
TEST_F(Runner, TheSoundFileHoldsEverySampleOfTheRun)
{
  const std::string cart = cart_path("bench_music.bin");
  const int fields = 150;
  ASSERT_EQ(run({"-n", std::to_string(fields), "-w", path("s.wav"), cart}).status, 0);

  ASSERT_EQ(headless_load(cart.c_str()), nullptr);
  headless.capture_sound = true;
  headless_run(fields);
  headless.capture_sound = false;
  const std::vector<int16_t> &s = headless.samples;
  ASSERT_EQ(s.size(), (size_t)fields * 2 * (size_t)sound_sampsperfield);
  ASSERT_NE(std::count(s.begin(), s.end(), 0), (long)s.size());   // not silent
  const uint32_t bytes = (uint32_t)s.size() * 2, rate = (uint32_t)sound_speed;
  std::vector<uint8_t> expect;
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; i++)
      expect.push_back((uint8_t)(v >> (8 * i)));
  };
  auto tag = [&](const char *t) { expect.insert(expect.end(), t, t + 4); };
  tag("RIFF");
  put(36 + bytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);          // PCM
  put(2, 2);          // stereo
  put(rate, 4);
  put(rate * 4, 4);
  put(4, 2);
  put(16, 2);
  tag("data");
  put(bytes, 4);
  for (int16_t v : s)
    put((uint16_t)v, 2);
  EXPECT_TRUE(read_file(path("s.wav")) == expect);
  EXPECT_EQ(names(), std::vector<std::string>{"s.wav"});

  // The same through the library's writer of captured samples.
  ASSERT_TRUE(headless_writewav(path("t.wav").c_str()));
  EXPECT_TRUE(read_file(path("t.wav")) == expect);
}

// An output that cannot be written whole leaves the file it would have
// replaced as it was, and no new file beside it.
TEST_F(Runner, AFailedWriteKeepsThePreviousFile)
{
  for (const char *opt : {"-w", "-p", "-r"}) {
    SCOPED_TRACE(opt);
    const std::string out = path("out");
    ASSERT_TRUE(write_file(out, {'g', 'o', 'o', 'd'}));
    run_result r = run({"-n", "30", opt, out}, 4096);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(out + ": " + std::strerror(EFBIG)), std::string::npos) << r.err;
    EXPECT_EQ(read_text(out), "good");
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
    // Written whole, the output replaces it.
    ASSERT_EQ(run({"-n", "10", opt, out}).status, 0);
    EXPECT_GT(read_text(out).size(), 4096u);
    EXPECT_EQ(names(), std::vector<std::string>{"out"});
  }
}

// Outputs onto a pipe nobody reads are refused at once; a pipe that is read
// gets the whole sound file.
TEST_F(Runner, APipeNobodyReadsIsRefused)
{
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  for (const char *opt : {"-w", "-p", "-r"}) {
    SCOPED_TRACE(opt);
    run_result r = run({"-n", "2", opt, path("pipe")});
    EXPECT_EQ(r.status, 1) << "-1: it waited for a reader";
    EXPECT_NE(r.err.find(path("pipe") + ": " + std::strerror(ENXIO)), std::string::npos) << r.err;
  }
  EXPECT_EQ(names(), std::vector<std::string>{"pipe"});

  const int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(run({"-n", "2", "-w", path("pipe")}).status, 0);
  std::vector<uint8_t> got(65536);
  const ssize_t n = read(reader, got.data(), got.size());
  close(reader);
  ASSERT_GT(n, 44);
  got.resize((size_t)n);
  ASSERT_EQ(run({"-n", "2", "-w", path("file.wav")}).status, 0);
  EXPECT_TRUE(got == read_file(path("file.wav")));
}

} // namespace

#endif
