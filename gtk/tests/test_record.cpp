// AVI recording in the windowed program: started through the file
// selector's dispatcher, fed at every field end, stopped from the menu. The
// files are read back chunk by chunk: the forced frame skip and the header's
// rate, the sound chunks' lengths, frames equal to what the window showed,
// and recordings that stop cleanly when the file takes no more.
#include <cerrno>
#include <csetjmp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <vector>

#include <jpeglib.h>

#include "testfs.h"
#include "avi.h"
#include "avicheck.h"
#include "aviread.h"
#include "cpu68k.h"
#include "dialogs_util.h"
#include "kes.h"
#include "sound.h"
#include "vdp.h"

namespace {

using Messages = std::vector<std::string>;

class Record : public ::testing::Test {
protected:
  void SetUp() override
  {
    dlg_start();
    dlg_takemessages();
    dlg_answerwith({});
    gtkopts_setvalue("aviframeskip", "2");
    gtkopts_setvalue("aviformat", "rgb");
    gtkopts_setvalue("jpegquality", "100");
    gtkopts_setvalue("view", "100");
    gtkopts_setvalue("videostd", "ntsc");
    ui_gtk_newoptions();
    vdp_pal = 0;
    gtktest_load(gtktest_cart("rec_music.bin"));
    gtktest_field(2);
  }
  void TearDown() override
  {
    if (ui_avi)
      ui_gtk_closeavi();
    ui_gtk_question_hook = nullptr;
    dlg_takemessages();
    gtkopts_setvalue("view", "100");
    gtkopts_setvalue("videostd", "ntsc");
    ui_gtk_newoptions();
    vdp_pal = 0;
  }
  std::string start(const std::string &name)
  {
    const std::string path = dir.file(name);
    ui_gtk_filesel(5, 1);
    ui_gtk_filesel_dispatch(path.c_str());
    return path;
  }
  // The sound chunks' frame counts and the number of frame chunks.
  static std::vector<uint32_t> sound_lengths(const aviread_file &f)
  {
    std::vector<uint32_t> out;
    for (const auto &c : f.chunks)
      if (c.fourcc == "01wb")
        out.push_back(c.size / 4);
    return out;
  }
  dlg_tmpdir dir;
};


// The screen pixel (x, y) of the surface as the recorder packs it.
void screen_rgb(int x, int y, uint8_t *rgb)
{
  const SDL_PixelFormat *pf = ui_screen->format;
  const uint8_t *p = (const uint8_t *)ui_screen->pixels + (size_t)y * ui_screen->pitch +
                     (size_t)x * pf->BytesPerPixel;
  uint32_t v = 0;
  std::memcpy(&v, p, pf->BytesPerPixel);
  rgb[0] = (uint8_t)(((v & pf->Rmask) >> pf->Rshift) << pf->Rloss);
  rgb[1] = (uint8_t)(((v & pf->Gmask) >> pf->Gshift) << pf->Gloss);
  rgb[2] = (uint8_t)(((v & pf->Bmask) >> pf->Bshift) << pf->Bloss);
}


} // namespace

// NTSC with the forced skip 2: 30 frames a second in the header, one frame
// per two fields, sound for every field in chunks of 367, 367, 368, 367, 368,
// ... frames (22050 / 60 = 367.5); the first chunk is sound. PAL: 25 frames
// a second and 441 sound frames per field.
TEST_F(Record, ForcedSkipSetsTheRateAndTheChunks)
{
  for (int pal : {0, 1}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    if (pal) {
      gtkopts_setvalue("videostd", "pal");
      ui_gtk_newoptions();
      gtktest_field(1);   // the video timing follows
      kes_reset();        // and the sound module with it
      ASSERT_EQ(sound_sampsperfield, 441);
      gtktest_field(2);
    }
    ASSERT_EQ(ui_frameskip, 1);
    const std::string path = start(pal ? "pal.avi" : "ntsc.avi");
    EXPECT_EQ(dlg_takemessages(), Messages{});
    ASSERT_NE(ui_avi, nullptr);
    EXPECT_EQ(ui_frameskip, 2);
    gtktest_field(30);
    ui_gtk_closeavi();
    EXPECT_EQ(ui_avi, nullptr);
    EXPECT_EQ(ui_frameskip, 1);
    EXPECT_EQ(dlg_takemessages(), Messages{});

    const aviread_file f = aviread(path);
    expect_consistent(f);
    EXPECT_EQ(f.u32(32), pal ? 40000u : 33333u);
    EXPECT_EQ(f.u32(128), pal ? 40000u : 33333u);
    EXPECT_EQ(f.u32(132), 1000000u);
    EXPECT_EQ(f.u32(64), 336u);
    EXPECT_EQ(f.u32(68), 240u);
    ASSERT_FALSE(f.chunks.empty());
    EXPECT_EQ(f.chunks[0].fourcc, "01wb");
    EXPECT_EQ(f.count("00db"), 15u);
    const std::vector<uint32_t> lengths = sound_lengths(f);
    ASSERT_EQ(lengths.size(), 30u);
    for (size_t i = 0; i < lengths.size(); i++) {
      const uint32_t want = pal ? 441 : (i % 2 == 0 && i > 0 ? 368 : 367);
      EXPECT_EQ(lengths[i], want) << i;
    }
    // Frames follow the sound of their field: sound, sound + frame, ...
    for (size_t i = 1; i < f.chunks.size(); i++) {
      if (f.chunks[i].fourcc == "00db") {
        EXPECT_EQ(f.chunks[i - 1].fourcc, "01wb") << i;
        EXPECT_EQ(f.chunks[i].size, 1008u * 240) << "raw rows of 336 pixels need no padding";
      }
    }
  }
}

// Applying the options (OK, Save) or a View item during a recording keeps
// its forced frame skip; stopping it puts the configured one back.
TEST_F(Record, ForcedSkipSurvivesTheOptions)
{
  start("keep.avi");
  ASSERT_NE(ui_avi, nullptr);
  ASSERT_EQ(ui_frameskip, 2);
  ui_gtk_newoptions();
  EXPECT_EQ(ui_frameskip, 2);
  GtkWidget *v200 = ui_gtk_lookup(ui_win_main, "_200");
  GtkWidget *v100 = ui_gtk_lookup(ui_win_main, "_100");
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(v200), TRUE);
  gtktest_pump();
  EXPECT_EQ(ui_view, 1);
  EXPECT_EQ(ui_frameskip, 2);
  gtktest_field(10);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(v100), TRUE);
  gtktest_pump();
  EXPECT_EQ(ui_view, 0);
  EXPECT_EQ(ui_frameskip, 2);
  gtkopts_setvalue("frameskip", "auto");
  ui_gtk_newoptions();
  EXPECT_EQ(ui_frameskip, 2);
  ui_gtk_closeavi();
  EXPECT_EQ(ui_frameskip, 0);
  gtkopts_setvalue("frameskip", "1");
  ui_gtk_newoptions();
  const aviread_file f = aviread(dir.file("keep.avi"));
  expect_consistent(f);
  EXPECT_EQ(f.count("00db"), 5u);
  EXPECT_EQ(f.count("01wb"), 10u);
}

// "aviframeskip" outside the dialog's range 1..10 (or not a number) is
// clamped, with a message; the header's rate follows the skip in use.
TEST_F(Record, FrameSkipIsClampedToTheDialogsRange)
{
  const struct {
    const char *value;
    unsigned skip;
    bool told;
  } cases[] = {{"0", 1, true},  {"abc", 1, true},  {"-3", 1, true}, {"300", 10, true},
               {"11", 10, true}, {"10", 10, false}, {"1", 1, false}, {"3", 3, false}};
  int k = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    gtkopts_setvalue("aviframeskip", c.value);
    const unsigned first = cpu68k_frames;
    const std::string path = start("skip" + std::to_string(k++) + ".avi");
    ASSERT_NE(ui_avi, nullptr);
    const Messages msgs = dlg_takemessages();
    if (c.told)
      EXPECT_EQ(msgs, Messages{std::string("The AVI frame skip '") + c.value +
                               "' is outside 1 to 10: recording with a frame skip of " +
                               std::to_string(c.skip)});
    else
      EXPECT_EQ(msgs, Messages{});
    EXPECT_EQ(ui_frameskip, c.skip);
    gtktest_field(20);
    ui_gtk_closeavi();
    const aviread_file f = aviread(path);
    expect_consistent(f);
    EXPECT_EQ(f.u32(32), 1000000000u / (60000 / c.skip));
    unsigned drawn = 0;
    for (unsigned n = first; n < first + 20; n++)
      drawn += n % c.skip == 0;
    EXPECT_EQ(f.count("00db"), drawn);
  }
}

// A PAL cartridge loaded during an NTSC recording raises the samples per
// field from 367 to 441; the recording goes on with whole fields of sound.
TEST_F(Record, MoreSamplesPerFieldDuringARecording)
{
  const std::string path = start("grow.avi");
  ASSERT_NE(ui_avi, nullptr);
  gtktest_field(5);
  vdp_pal = 1;
  gtktest_field(1);
  kes_reset();
  ASSERT_EQ(sound_sampsperfield, 441);
  gtktest_field(6);
  ui_gtk_closeavi();
  EXPECT_EQ(dlg_takemessages(), Messages{});
  const aviread_file f = aviread(path);
  expect_consistent(f);
  const std::vector<uint32_t> lengths = sound_lengths(f);
  ASSERT_EQ(lengths.size(), 12u);
  EXPECT_EQ(lengths[0], 367u);
  EXPECT_EQ(lengths[2], 368u);
  for (size_t i = 6; i < 12; i++)
    EXPECT_EQ(lengths[i], 441u) << i;
  EXPECT_EQ(f.u32(32), 33333u) << "the rate stays the one of the start";
}

// The recorded frame is the field with its borders, unscaled, exactly as the
// window shows it (every pixel at 100%, the top-left pixel of each 2 x 2
// block at 200%); MJPEG frames decode to it within a small error.
TEST_F(Record, FramesAreWhatTheWindowShows)
{
  const struct {
    const char *format;
    int view;
  } cases[] = {{"rgb", 100}, {"rgb", 200}, {"jpeg", 100}};
  int k = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " at " << c.view << "%");
    gtkopts_setvalue("aviformat", c.format);
    gtkopts_setvalue("view", c.view == 200 ? "200" : "100");
    ui_gtk_newoptions();
    const std::string path = start("frames" + std::to_string(k++) + ".avi");
    ASSERT_NE(ui_avi, nullptr);
    gtktest_field(8);
    while (!ui_drawfield)   // end on a drawn field
      gtktest_field(1);
    ui_gtk_closeavi();
    const aviread_file f = aviread(path);
    expect_consistent(f);
    ASSERT_GE(f.count("00db"), 4u);
    EXPECT_EQ(f.cc(112) == "MJPG", c.format[0] == 'j');
    const aviread_chunk &last = f.chunks.back();
    ASSERT_EQ(last.fourcc, "00db");
    const int w = 336, h = 240, scale = c.view == 200 ? 2 : 1;
    ASSERT_EQ(ui_screen->w, w * scale);
    std::vector<uint8_t> frame((size_t)3 * w * h);
    if (c.format[0] == 'r') {
      // Bottom-up rows of B, G, R.
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          for (int i = 0; i < 3; i++)
            frame[(size_t)3 * (y * w + x) + i] =
                f.bytes[last.offset + (size_t)(h - 1 - y) * 1008 + 3 * x + 2 - i];
    } else {
      uint32_t dw, dh;
      ASSERT_TRUE(decode_jpeg(&f.bytes[last.offset], last.size, dw, dh, frame));
      ASSERT_EQ(dw, (uint32_t)w);
      ASSERT_EQ(dh, (uint32_t)h);
    }
    long total = 0;
    int worst = 0;
    int colours = 0;
    uint8_t first[3];
    screen_rgb(0, 0, first);
    for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
        uint8_t s[3];
        screen_rgb(x * scale, y * scale, s);
        colours += std::memcmp(s, first, 3) != 0;
        for (int i = 0; i < 3; i++) {
          const int e = std::abs((int)s[i] - (int)frame[(size_t)3 * (y * w + x) + i]);
          total += e;
          worst = std::max(worst, e);
        }
      }
    }
    EXPECT_GT(colours, 1000) << "the picture is more than its border";
    if (c.format[0] == 'r') {
      EXPECT_EQ(worst, 0);
    } else {
      EXPECT_LT((double)total / (3.0 * w * h), 1.0);
      EXPECT_LE(worst, 16);
    }
  }
}

TEST_F(Record, StartAndStopMessages)
{
  ui_gtk_closeavi();
  EXPECT_EQ(dlg_takemessages(), Messages{"There is no avi to close"});
  const std::string bad = dir.file("none/x.avi");
  ui_gtk_filesel(5, 1);
  ui_gtk_filesel_dispatch(bad.c_str());
  EXPECT_EQ(dlg_takemessages(),
            Messages{"An error occured whilst trying to start the AVI: No such file or directory"});
  EXPECT_EQ(ui_avi, nullptr);
  EXPECT_EQ(ui_frameskip, 1);
  // A pipe nobody reads is refused at once.
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  dlg_answerwith({0});   // overwrite: yes
  start("fifo");
  EXPECT_EQ(dlg_takemessages(),
            Messages{"An error occured whilst trying to start the AVI: No such device or address"});
  EXPECT_EQ(ui_avi, nullptr);

  const std::string first = start("first.avi");
  ASSERT_NE(ui_avi, nullptr);
  gtktest_field(2);
  start("second.avi");
  EXPECT_EQ(dlg_takemessages(), Messages{"There is already an avi in progress"});
  EXPECT_FALSE(dlg_exists(dir.file("second.avi")));
  gtktest_field(2);
  gtk_menu_item_activate(GTK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "stop_avi")));
  EXPECT_EQ(ui_avi, nullptr);
  EXPECT_EQ(dlg_takemessages(), Messages{});
  const aviread_file f = aviread(first);
  expect_consistent(f);
  EXPECT_EQ(f.count("01wb"), 4u);
}

// A write that fails (here inside the JPEG compressor) or a file that would
// pass the 32-bit sizes ends the recording with a message, once the field is
// over; the program goes on, the configured frame skip is back, and the file
// holds every complete chunk with its sizes patched.
TEST_F(Record, FullFileEndsTheRecordingCleanly)
{
  for (const char *format : {"jpeg", "rgb"}) {
    for (bool limit : {false, true}) {
      SCOPED_TRACE(testing::Message() << format << (limit ? " 4 GiB limit" : " write error"));
      gtkopts_setvalue("aviformat", format);
      const std::string path = start(std::string(format) + (limit ? "limit.avi" : "fail.avi"));
      ASSERT_NE(ui_avi, nullptr);
      gtktest_field(4);
      ASSERT_EQ(ui_avi->frames, 2u);
      const uint64_t size = 336 + (uint64_t)ui_avi->movilen;
      if (limit) {
        ui_avi->maxfile = size + 3000;   // room for sound, not for a frame
        gtktest_field(3);
      } else {
        FileSizeLimit l(size + 3000);
        gtktest_field(3);
      }
      EXPECT_EQ(ui_avi, nullptr);
      const Messages msgs = dlg_takemessages();
      EXPECT_EQ(ui_frameskip, 1);
      if (limit)
        EXPECT_EQ(msgs, Messages{"The AVI recording was stopped: the file reached the 4 GiB "
                                 "size limit of the AVI format"});
      else
        EXPECT_EQ(msgs,
                  Messages{"The AVI recording was stopped: writing it failed: File too large"});
      gtktest_field(2);   // the program goes on
      const aviread_file f = aviread(path);
      expect_consistent(f);
      EXPECT_EQ(f.count("00db"), 2u);
      EXPECT_GE(f.count("01wb"), 5u);   // the sound of the field whose frame failed
      EXPECT_LE(f.count("01wb"), 6u);
    }
  }
}

// A close whose size patches fail shows the bare system error and still
// ends the recording.
TEST_F(Record, FailedCloseShowsTheError)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  start("close.avi");
  ASSERT_NE(ui_avi, nullptr);
  gtktest_field(2);
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  ASSERT_GE(dup2(full, fileno(ui_avi->file)), 0);
  close(full);
  ui_gtk_closeavi();
  EXPECT_EQ(ui_avi, nullptr);
  EXPECT_EQ(ui_frameskip, 1);
  EXPECT_EQ(dlg_takemessages(), Messages{"No space left on device"});
  ui_gtk_closeavi();
  EXPECT_EQ(dlg_takemessages(), Messages{"There is no avi to close"});
}
