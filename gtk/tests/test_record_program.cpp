// A short AVI recording through the real program on the private X server,
// driven from its menus with the keyboard (xdotool), read back with ffprobe
// and with the test's own reader: frame count, rates and durations agree.
#include <gtest/gtest.h>

#include <cmath>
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
const strings play = {"F10", "Right", "Down", "Down", "Down", "Down", "Return"};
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

  keys(top, avi_start);
  const unsigned long sel = gtktest_findwindow("Choose where to start AVI recording");
  ASSERT_NE(sel, 0u);
  usleep(500000);   // the chooser fills itself in after it is shown
  ASSERT_EQ(gtktest_system({"xdotool", "windowfocus", "--sync", std::to_string(sel)}), 0);
  ASSERT_EQ(gtktest_system({"xdotool", "type", "--delay", "5", avi}), 0);
  // The name entry completes what was typed for a moment before Return
  // takes effect; press it again while nothing happened.
  bool started = false;
  for (int i = 0; i < 5 && !started; i++) {
    usleep(300000);
    ASSERT_EQ(gtktest_system({"xdotool", "key", "--window", std::to_string(sel), "Return"}), 0);
    started = wait_for([&] { return file_size(avi) == 340; }, 2000);
  }
  ASSERT_TRUE(started) << p.err();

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
