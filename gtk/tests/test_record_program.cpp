// A short AVI recording through the real program on the private X server,
// driven from its menus with the keyboard (xdotool), read back with ffprobe
// and with the test's own reader: frame count, rates and durations agree.
// A recording and a music log finished when the program is sent a signal.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "aviread.h"
#include "gtktest.h"

namespace {

using strings = std::vector<std::string>;

off_t file_size(const std::string &path)
{
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits until cond holds, up to ms milliseconds.
template <typename F> bool wait_for(F cond, int ms = 20000)
{
  for (int t = 0; t < ms; t += 20) {
    if (cond())
      return true;
    usleep(20000);
  }
  return cond();
}

void keys(unsigned long window, const strings &k)
{
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", std::to_string(window)}), 0);
  for (const std::string &key : k) {
    ASSERT_EQ(gtktest_system({"xdotool", "key", key}), 0);
    usleep(60000);
  }
}

// The menus from the keyboard: F10 opens File; the AVI submenu is its sixth
// item, Play the fourth item of Emulation, Quit the last item of File.
const strings avi_start = {"F10", "Down", "Down", "Down", "Down", "Down", "Down", "Right",
                           "Return"};
const strings avi_stop = {"F10", "Down", "Down", "Down", "Down", "Down", "Down", "Right",
                          "Down", "Return"};
const strings gym_start = {"F10", "Down", "Down", "Down", "Down", "Right", "Return"};
const strings play = {"F10", "Right", "Down", "Down", "Down", "Down", "Return"};

// Opens the file chooser with the menu keys and types path into it; true
// once started() holds.
template <typename F>
bool choose(unsigned long top, const strings &menu, const std::string &title,
            const std::string &path, F started)
{
  keys(top, menu);
  const unsigned long sel = gtktest_findwindow(title);
  if (sel == 0)
    return false;
  usleep(500000);   // the chooser fills itself in after it is shown
  // The name entry may still hold the last name, partly selected: all of it
  // is replaced.
  if (gtktest_system({"xdotool", "windowfocus", "--sync", std::to_string(sel)}) != 0 ||
      gtktest_system({"xdotool", "key", "--window", std::to_string(sel), "ctrl+a"}) != 0 ||
      gtktest_system({"xdotool", "type", "--delay", "5", path}) != 0)
    return false;
  // The name entry completes what was typed for a moment before Return
  // takes effect; press it again while nothing happened.
  for (int i = 0; i < 5; i++) {
    usleep(300000);
    if (gtktest_system({"xdotool", "key", "--window", std::to_string(sel), "Return"}) != 0)
      return false;
    if (wait_for(started, 2000))
      return true;
  }
  return false;
}
const strings quit = {"F10", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"};

// "key=value" lines of ffprobe's default output, per section.
std::vector<std::map<std::string, std::string>> ffprobe_sections(const std::string &text)
{
  std::vector<std::map<std::string, std::string>> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("[STREAM]", 0) == 0 || line.rfind("[FORMAT]", 0) == 0)
      out.emplace_back();
    const size_t eq = line.find('=');
    if (eq != std::string::npos && !out.empty())
      out.back()[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return out;
}

} // namespace

TEST(RecordProgram, ShortRecordingReadsBackWithAStandardReader)
{
  gtktest_startx();
  const std::string avi = gtktest_home() + "/short.avi";
  unlink(avi.c_str());
  const std::string conf = gtktest_writeconf(
      "record.rc", "frameskip = 1\naviformat = jpeg\naviframeskip = 2\njpegquality = 90\n");
  gtktest_proc p;
  // No sound device named: the silent device keeps real time, so that the
  // recording stays short.
  p.start({gtktest_program(), "-c", conf, gtktest_cart("rec_music.bin")}, {"KES_AUDIO_DEVICE"});
  const unsigned long top = gtktest_findwindow("Kestrovia/gtk 0.35");
  ASSERT_NE(top, 0u) << p.err();

  ASSERT_TRUE(choose(top, avi_start, "Choose where to start AVI recording", avi,
                     [&] { return file_size(avi) == 340; }))
      << p.err();

  keys(top, play);
  // About a second of play: some 60 fields, 30 frames.
  ASSERT_TRUE(wait_for([&] { return file_size(avi) > 40 * 1024; })) << p.err();
  usleep(800000);
  keys(top, avi_stop);
  ASSERT_TRUE(wait_for([&] { return aviread(avi).u32(4) != 0; })) << "sizes patched at Stop";
  keys(top, quit);
  ASSERT_TRUE(p.wait(20000));
  EXPECT_EQ(p.status, 0) << p.err();

  const aviread_file f = aviread(avi);
  ASSERT_TRUE(f.ok);
  const uint32_t frames = f.u32(48), samples = f.u32(272);
  const size_t fields = f.count("01wb");
  EXPECT_EQ(f.u32(4), f.bytes.size() - 8);
  EXPECT_EQ(f.u32(332), f.bytes.size() - 336);
  EXPECT_EQ(frames, f.count("00db"));
  EXPECT_GE(frames, 10u);
  // One frame per two fields, sound for every field.
  EXPECT_LE(std::abs((long)fields - 2 * (long)frames), 1) << fields << " fields";

  gtktest_proc probe;
  probe.start({"ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_format",
               avi});
  ASSERT_TRUE(probe.wait(60000));
  ASSERT_EQ(probe.status, 0) << "ffprobe is installed by scripts/setup.sh\n" << probe.err();
  EXPECT_EQ(probe.err(), "") << "the reader found faults";
  const auto sections = ffprobe_sections(probe.out());
  ASSERT_EQ(sections.size(), 3u) << probe.out();
  const auto &video = sections[0], &audio = sections[1], &format = sections[2];
  EXPECT_EQ(format.at("format_name"), "avi");
  EXPECT_EQ(format.at("nb_streams"), "2");
  EXPECT_EQ(video.at("codec_name"), "mjpeg");
  EXPECT_EQ(video.at("width"), "336");
  EXPECT_EQ(video.at("height"), "240");
  EXPECT_EQ(video.at("r_frame_rate"), "1000000/33333");
  EXPECT_EQ(video.at("nb_frames"), std::to_string(frames));
  EXPECT_EQ(video.at("nb_read_frames"), std::to_string(frames)) << "every frame decodes";
  EXPECT_EQ(audio.at("codec_name"), "pcm_s16le");
  EXPECT_EQ(audio.at("sample_rate"), "22050");
  EXPECT_EQ(audio.at("channels"), "2");
  EXPECT_EQ(audio.at("nb_frames"), std::to_string(samples));
  // The streams last as long as each other, within a frame.
  const double vdur = std::stod(video.at("duration"));
  const double adur = (double)samples / 22050;
  EXPECT_NEAR(vdur, frames * 0.033333, 0.001);
  EXPECT_NEAR(vdur, adur, 0.04) << "video " << vdur << " s, sound " << adur << " s";
  EXPECT_NEAR(adur, fields / 60.0, 0.01);
}

// SIGTERM and SIGHUP (a closed terminal, a shutdown) end the program as
// SIGINT and Quit do: the AVI recording is finished with its sizes set and
// the music log holds every field that the recording holds.
TEST(RecordProgram, SignalFinishesTheRecordingAndTheLog)
{
  gtktest_startx();
  const std::string conf = gtktest_writeconf(
      "signal.rc", "frameskip = 1\naviformat = rgb\naviframeskip = 2\nsound = off\n");
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string avi = gtktest_home() + "/rec.avi";
    const std::string gym = gtktest_home() + "/log.gym";
    unlink(avi.c_str());
    unlink(gym.c_str());
    gtktest_proc p;
    p.start({gtktest_program(), "-c", conf, gtktest_cart("rec_music.bin")});
    const unsigned long top = gtktest_findwindow("Kestrovia/gtk 0.35");
    ASSERT_NE(top, 0u) << p.err();
    ASSERT_TRUE(choose(top, gym_start, "Choose where to start GYM logging", gym,
                       [&] { return file_size(gym) == 0; }))
        << p.err();
    ASSERT_TRUE(choose(top, avi_start, "Choose where to start AVI recording", avi,
                       [&] { return file_size(avi) == 340; }))
        << p.err();
    keys(top, play);
    ASSERT_TRUE(wait_for([&] { return file_size(avi) > 2 * 1024 * 1024; })) << p.err();
    p.kill(sig);
    ASSERT_TRUE(p.wait(20000));
    EXPECT_EQ(p.status, 0) << p.err();

    const aviread_file f = aviread(avi);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(f.u32(4), f.bytes.size() - 8);
    EXPECT_EQ(f.u32(332), f.bytes.size() - 336);
    EXPECT_EQ(f.u32(48), f.count("00db"));
    EXPECT_GT(f.u32(48), 0u);
    // GYM: 0 ends a field, 1 and 2 carry a register and a value, 3 a value.
    std::ifstream in(gym, std::ios::binary);
    const std::vector<unsigned char> log((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    size_t fields = 0, at = 0;
    while (at < log.size()) {
      const unsigned char op = log[at];
      fields += op == 0;
      at += op == 0 ? 1 : op == 3 ? 2 : 3;
    }
    EXPECT_EQ(at, log.size()) << "a record cut short";
    EXPECT_EQ(fields, f.count("01wb"));
    unlink(avi.c_str());
    unlink(gym.c_str());
  }
}
