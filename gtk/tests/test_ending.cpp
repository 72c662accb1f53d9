// The end of the program while recordings run: Quit, closing the main window
// and SIGINT, SIGTERM or SIGHUP each end an AVI recording with its sizes
// patched and close a music log; a failing close is reported on standard
// error, never in a window. Each test starts a real recording through the file selector's
// dispatcher and runs fields before the program is ended.
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "avicheck.h"
#include "testfs.h"
#include "aviread.h"
#include "avi.h"
#include "cpu68k.h"
#include "dialogs_util.h"
#include "kes.h"
#include "ui.h"

namespace {

using Messages = std::vector<std::string>;

gboolean quit_now(gpointer)
{
  ui_gtk_quit();
  return G_SOURCE_REMOVE;
}

gboolean signal_now(gpointer sig)
{
  raise(GPOINTER_TO_INT(sig));
  return G_SOURCE_REMOVE;
}

// Runs ui_loop with descriptor fd (standard output or error) going to the
// file path; what ui_loop returns.
int loop_into(int fd, const std::string &path)
{
  std::fflush(fd == 1 ? stdout : stderr);
  const int saved = dup(fd);
  const int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (saved < 0 || to < 0)
    return -1;
  dup2(to, fd);
  close(to);
  const int r = ui_loop();
  std::fflush(fd == 1 ? stdout : stderr);
  dup2(saved, fd);
  close(saved);
  return r;
}

class Ending : public ::testing::Test {
protected:
  void SetUp() override
  {
    dlg_start();
    dlg_takemessages();
    dlg_answerwith({});
    gtkopts_setvalue("aviframeskip", "2");
    gtkopts_setvalue("aviformat", "rgb");
    ui_gtk_newoptions();
    gtktest_load(gtktest_cart("rec_music.bin"));
    kes_quit = 0;
    ui_playing = 0;
    avi = dir.file("end.avi");
    gym = dir.file("end.gym");
    ui_gtk_filesel(5, 1);
    ui_gtk_filesel_dispatch(avi.c_str());
    ui_gtk_filesel(2, 1);
    ui_gtk_filesel_dispatch(gym.c_str());
    ASSERT_EQ(dlg_takemessages(), Messages{});
    ASSERT_NE(ui_avi, nullptr);
    ASSERT_NE(ui_musiclog_fd, -1);
    logfd = ui_musiclog_fd;
    gtktest_field(20);
  }
  void TearDown() override
  {
    if (ui_avi)
      ui_gtk_closeavi();
    if (ui_musiclog_fd != -1)
      ui_gtk_closemusiclog();
    dlg_takemessages();
    ui_gtk_question_hook = nullptr;
  }
  // The recording is finished: every size of the header agrees with the
  // chunks, and the log is closed; nothing was shown in a window.
  void expect_finished(uint32_t fields)
  {
    EXPECT_EQ(ui_avi, nullptr);
    EXPECT_EQ(ui_musiclog_fd, -1);
    EXPECT_EQ(kes_musiclog, 0);
    EXPECT_EQ(dlg_takemessages(), Messages{});
    const aviread_file f = aviread(avi);
    ASSERT_NO_FATAL_FAILURE(expect_consistent(f));
    EXPECT_EQ(f.count("01wb"), fields);
    // The forced skip 2 draws the fields 0, 2, 4 ... after the load.
    const uint32_t frames = (fields + 1) / 2;
    EXPECT_EQ(f.count("00db"), frames);
    EXPECT_EQ(f.u32(48), frames);
    EXPECT_EQ(f.u32(140), frames);
    EXPECT_GT(f.u32(272), 0u);   // sound frames, as many as the chunks hold
    // The log's descriptor is closed; the file holds the fields' blocks.
    EXPECT_EQ(fcntl(logfd, F_GETFD), -1);
    EXPECT_GE(dlg_read(gym).size(), fields);
  }
  dlg_tmpdir dir;
  std::string avi, gym;
  int logfd = -1;
};

TEST_F(Ending, QuitWhilePlayingFinishesTheRecordings)
{
  ui_playing = 1;
  g_idle_add(quit_now, nullptr);
  EXPECT_EQ(ui_loop(), 0);
  expect_finished(21);
}

TEST_F(Ending, ClosingTheMainWindowWhilePausedFinishesTheRecordings)
{
  gtk_window_close(GTK_WINDOW(ui_win_main));
  gtktest_pump(50);
  ASSERT_EQ(kes_quit, 1);
  EXPECT_EQ(ui_loop(), 0);
  expect_finished(20);
}

TEST_F(Ending, FailedCloseGoesToStandardError)
{
  // The writer could not cut the file back after a failed write: its close
  // fails with EIO.
  ui_avi->failed = 1;
  const std::string errpath = dir.file("stderr");
  ui_gtk_quit();
  EXPECT_EQ(loop_into(2, errpath), 0);
  EXPECT_EQ(ui_avi, nullptr);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  EXPECT_NE(dlg_read(errpath).find("An error occured whilst closing the AVI: " +
                                   std::string(strerror(EIO)) + "\n"),
            std::string::npos)
      << dlg_read(errpath);
}

// SIGINT, SIGTERM and
// SIGHUP each end the loop after its field, the recordings finished as at
// Quit; in debug mode the loop then logs the program counter.
struct ending_signal {
  int sig;
  int debug;
  const char *name;
};

void PrintTo(const ending_signal &c, std::ostream *os)
{
  *os << c.name;
}

class EndingBySignal : public Ending, public ::testing::WithParamInterface<ending_signal> {
protected:
  void TearDown() override
  {
    kes_debugmode = 0;
    Ending::TearDown();
  }
};

TEST_P(EndingBySignal, WhilePlayingFinishesTheRecordings)
{
  const ending_signal c = GetParam();
  kes_debugmode = c.debug;
  ui_playing = 1;
  g_idle_add(signal_now, GINT_TO_POINTER(c.sig));
  const std::string outpath = dir.file("stdout");
  EXPECT_EQ(loop_into(1, outpath), 0);
  EXPECT_EQ(kes_signal, c.sig);
  expect_finished(21);
  const std::string out = dlg_read(outpath);
  EXPECT_EQ(out.find("[---- ] Ping - current PC = 0x") != std::string::npos, c.debug != 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingBySignal,
                         ::testing::Values(ending_signal{SIGINT, 0, "Sigint"},
                                           ending_signal{SIGTERM, 0, "Sigterm"},
                                           ending_signal{SIGHUP, 0, "Sighup"},
                                           ending_signal{SIGINT, 1, "SigintDebug"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A signal that comes while paused, just before the main loop's wait
// begins, still wakes that wait: the first wait that would block, with the
// signal raised right before it, finds something to do at once.
GPollFunc real_poll;
int blocking_polls = 0;
int first_blocking_result = 0;

gint poll_after_signal(GPollFD *fds, guint n, gint timeout)
{
  if (timeout == 0 || blocking_polls > 0)
    return real_poll(fds, n, timeout);
  blocking_polls++;
  raise(SIGTERM);
  first_blocking_result = real_poll(fds, n, timeout);
  return first_blocking_result;
}

TEST_F(Ending, SignalJustBeforeThePausedWaitWakesIt)
{
  ui_playing = 0;
  GMainContext *ctx = g_main_context_default();
  real_poll = g_main_context_get_poll_func(ctx);
  g_main_context_set_poll_func(ctx, poll_after_signal);
  int r;
  {
    AlarmGuard guard;   // the wait is cut short without the wake-up
    r = ui_loop();
  }
  g_main_context_set_poll_func(ctx, real_poll);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(blocking_polls, 1);
  EXPECT_GT(first_blocking_result, 0);
  EXPECT_EQ(kes_signal, SIGTERM);
  EXPECT_EQ(ui_avi, nullptr);
  EXPECT_EQ(ui_musiclog_fd, -1);
}

} // namespace
