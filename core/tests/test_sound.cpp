// The sound module: start-up and resets, the per-line sample ranges, the mix
// of FM and PSG through the low-pass filter, the field write with the queue
// feedback, the chip register routing, and the GYM and KXM music logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "headless.h"
#include "kes.h"
#include "log.h"
#include "oss.h"
#include "sn76496.h"
#include "sound.h"
#include "soundp.h"
#include "testutil.h"
#include "vdp.h"
#include "ym2612.h"

namespace {

using Bytes = std::vector<uint8_t>;
using LineWrites = std::function<void(int line)>;

void set_video(bool pal) {
  vdp_clock = pal ? 53200000 : 53693100;
  vdp_totlines = pal ? 312 : 262;
  vdp_framerate = pal ? 50 : 60;
  vdp_line = 0;
}

void set_defaults() {
  sound_speed = 22050;
  sound_on = 1;
  sound_fm = 1;
  sound_psg = 1;
#if !KES_SVGA
  sound_filter = 50;
#endif
  sound_minfields = 5;
  sound_maxfields = 10;
  sound_debug = 0;
  kes_musiclog = 0;
}

// One field as the scheduler runs it: the field start at line 0, each line's
// chip writes, then the line's end.
void run_field(const LineWrites &writes = nullptr) {
  vdp_line = 0;
  sound_startfield();
  for (int line = 0; line < vdp_totlines; line++) {
    vdp_line = line;
    if (writes)
      writes(line);
    sound_line();
  }
  sound_endfield();
}

void ym(uint8_t port, uint8_t reg, uint8_t value) {
  sound_ym2612store(port, reg);
  sound_ym2612store((uint8_t)(port + 1), value);
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    n++;
  return n;
}

class Sound : public ::testing::Test {
protected:
  void SetUp() override {
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    set_video(false);
    set_defaults();
    saved_level = kes_loglevel;
    kes_loglevel = 1;
    ASSERT_EQ(sound_reset(), 0);
    headless.musiclog.clear();
  }
  void TearDown() override {
    sound_final();
    kes_musiclog = 0;
    kes_loglevel = saved_level;
    oss_double = oss_doubledev();
  }
  int saved_level = 1;
};

// ---------------------------------------------------------------------------
// Start-up and resets

TEST_F(Sound, InitDerivesFieldSizeAndThreshold) {
  struct Case {
    bool pal;
    int minfields, samples, threshold;
  } cases[] = {{false, 5, 367, 1835}, {true, 5, 441, 2205}, {false, 3, 367, 1101}, {true, 1, 441, 441}};
  for (const Case &c : cases) {
    set_video(c.pal);
    sound_minfields = c.minfields;
    ASSERT_EQ(sound_reset(), 0);
    EXPECT_EQ(sound_sampsperfield, c.samples);
    EXPECT_EQ(sound_threshold, c.threshold);
    EXPECT_EQ(oss_double.frag_request, (10 << 16) | 11);
  }
}

// A change of the video standard between fields: the field size and the
// threshold follow the new rate, the device is reopened with fragments of the
// new field, and the chips keep their registers.
TEST_F(Sound, NewRateFollowsTheFieldRateAndKeepsTheChips) {
  ym(0, 0x30, 0x71);
  ym(2, 0xB6, 0xC0);
  sound_sn76496store(0xB3);
  struct Case {
    bool pal;
    int samples, threshold, frag;
  } cases[] = {{true, 441, 2205, (10 << 16) | 11}, {false, 367, 1835, (10 << 16) | 11}};
  for (const Case &c : cases) {
    set_video(c.pal);
    int opens = oss_double.opens;
    ASSERT_EQ(sound_newrate(), 0);
    EXPECT_EQ(sound_sampsperfield, c.samples);
    EXPECT_EQ(sound_threshold, c.threshold);
    EXPECT_EQ(oss_double.opens, opens + 1);
    EXPECT_EQ(oss_double.frag_request, c.frag);
    EXPECT_EQ(sound_active, 1);
    EXPECT_EQ(ym2612_chips[0].regs[0x30], 0x71);
    EXPECT_EQ(ym2612_chips[0].regs[0x1B6], 0xC0);
    EXPECT_EQ(sn76496_chips[0].reg[3], 3);
    run_field();
  }
  // A stopped output stays stopped; a device that cannot be opened again is
  // reported.
  sound_stop();
  int opens = oss_double.opens;
  set_video(true);
  EXPECT_EQ(sound_newrate(), 0);
  EXPECT_EQ(oss_double.opens, opens);
  EXPECT_EQ(sound_sampsperfield, 441);
  ASSERT_EQ(sound_start(), 0);
  oss_double.open_errno = ENOENT;
  set_video(false);
  EXPECT_EQ(sound_newrate(), -1);
  EXPECT_EQ(sound_sampsperfield, 367);
  oss_double.open_errno = 0;
}

TEST_F(Sound, ResetReopensTheDeviceAndReportsProgress) {
  int opens = oss_double.opens, closes = oss_double.closes;
  kes_loglevel = 3;
  stdout_capture cap;
  int r = sound_reset();
  std::string out = cap.end();
  ASSERT_EQ(r, 0);
  EXPECT_EQ(oss_double.opens, opens + 1);
  EXPECT_EQ(oss_double.closes, closes + 1);
  EXPECT_TRUE(oss_double.open);
  EXPECT_EQ(sound_active, 1);
  const char *lines[] = {"[---- ] Stopping sound...\n", "[---- ] Stopped sound.\n",
                         "[---- ] Starting sound...\n", "[---- ] Started sound.\n",
                         "[---- ] YM2612 Initialised @ sample rate 22050\n"};
  size_t at = 0;
  for (const char *line : lines) {
    size_t p = out.find(line, at);
    EXPECT_NE(p, std::string::npos) << line << " in\n" << out;
    if (p != std::string::npos)
      at = p;
  }
  EXPECT_NE(sound_logbuf, nullptr);
  EXPECT_EQ(sound_logbufsize, 8192u);
}

TEST_F(Sound, DeviceOpensEvenWithSoundOffButGetsNothing) {
  sound_on = 0;
  int opens = oss_double.opens;
  ASSERT_EQ(sound_reset(), 0);
  EXPECT_EQ(oss_double.opens, opens + 1);
  EXPECT_TRUE(oss_double.open);
  oss_double.queued_bytes = 20480;  // would give feedback 0 with sound on
  for (int queued : {0, 20480}) {
    oss_double.queued_bytes = queued;
    run_field();
    EXPECT_EQ(sound_feedback, 0);
  }
  EXPECT_EQ(oss_double.writes, 0);
  EXPECT_TRUE(oss_double.written.empty());
}

TEST_F(Sound, StartFailuresComeBackAsResults) {
  sound_stop();
  kes_loglevel = 3;
  {
    // The device cannot be opened: -1.
    oss_double.open_errno = ENOENT;
    stdout_capture cap;
    int r = sound_init();
    std::string out = cap.end();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(sound_active, 0);
    EXPECT_NE(out.find("[CRIT ] open /dev/dsp failed: No such file or directory\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[---- ] Failed to start sound hardware\n"), std::string::npos) << out;
    oss_double.open_errno = 0;
  }
  {
    // The FM chip set is still allocated: 1, and the device is closed again.
    stdout_capture cap;
    int r = sound_init();
    std::string out = cap.end();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(sound_active, 0);
    EXPECT_FALSE(oss_double.open);
    EXPECT_NE(out.find("[---- ] YM2612 failed init\n"), std::string::npos) << out;
  }
  YM2612Shutdown();
  EXPECT_EQ(sound_init(), 0);
  EXPECT_TRUE(oss_double.open);
}

TEST_F(Sound, FieldsAfterAFailedResetStaySilentAndSafe) {
  // A failed restart leaves the chips unallocated and the device closed; a
  // front end that goes on must neither crash nor stop the program.
  oss_double.open_errno = EIO;
  stdout_capture cap;
  ASSERT_EQ(sound_reset(), -1);
  cap.end();
  EXPECT_EQ(ym2612_chips, nullptr);
  for (int i = 0; i < 2; i++) {
    run_field([](int line) {
      ym(0, 0x28, 0xF0);
      sound_sn76496store(0x90);
      EXPECT_EQ(sound_ym2612fetch(0), 0);
      if (line == 7)
        sound_kesreset();
    });
    EXPECT_EQ(sound_feedback, 0);
  }
  for (int i = 0; i < sound_sampsperfield; i++) {
    EXPECT_EQ(sound_soundbuf[0][i], 0);
    EXPECT_EQ(sound_soundbuf[1][i], 0);
  }
  EXPECT_EQ(oss_double.writes, 0);
  oss_double.open_errno = 0;
  EXPECT_EQ(sound_reset(), 0);
}

// ---------------------------------------------------------------------------
// Chip register routing

TEST_F(Sound, RegisterWritesReachTheChips) {
  ASSERT_NE(ym2612_chips, nullptr);
  ym(0, 0x30, 0x71);
  ym(2, 0x30, 0x42);
  ym(0, 0x2A, 0x99);  // DAC data goes to the chip as well
  ym(2, 0xB6, 0xC0);
  EXPECT_EQ(sound_address1, 0x2A);
  EXPECT_EQ(sound_address2, 0xB6);
  EXPECT_EQ(ym2612_chips[0].regs[0x30], 0x71);
  EXPECT_EQ(ym2612_chips[0].regs[0x130], 0x42);
  EXPECT_EQ(ym2612_chips[0].regs[0x2A], 0x99);
  EXPECT_EQ(ym2612_chips[0].regs[0x1B6], 0xC0);
  EXPECT_EQ(sound_logsample, 0x99);

  sound_sn76496store(0x8A);  // channel 0 tone, low bits 0xA
  sound_sn76496store(0x15);  // upper six bits
  sound_sn76496store(0xB3);  // channel 1 volume 3
  EXPECT_EQ(sn76496_chips[0].reg[0], 0x15 << 4 | 0xA);
  EXPECT_EQ(sn76496_chips[0].reg[3], 3);

  // Timer A at its last count overflows in the line's first chip sample and
  // raises its flag; the reset clears it.
  ym(0, 0x24, 0xFF);
  ym(0, 0x25, 0x03);
  ym(0, 0x27, 0x05);
  vdp_line = 0;
  sound_line();
  EXPECT_EQ(sound_ym2612fetch(0) & 0x03, 0x01);
  sound_kesreset();
  EXPECT_EQ(ym2612_chips[0].regs[0x30], 0);
  EXPECT_EQ(ym2612_chips[0].regs[0x130], 0);
  EXPECT_EQ(sound_ym2612fetch(0) & 0x03, 0);
}

TEST_F(Sound, FmTimersRunOnlyWhileFmIsRendered) {
  for (int fm : {1, 0}) {
    ASSERT_EQ(sound_reset(), 0);
    sound_fm = fm;
    ym(0, 0x24, 0xFF);  // timer A 1023: overflows after one chip sample
    ym(0, 0x25, 0x03);
    ym(0, 0x27, 0x05);  // load and flag timer A
    EXPECT_EQ(sound_ym2612fetch(0) & 0x01, 0);
    run_field();
    EXPECT_EQ(sound_ym2612fetch(0) & 0x01, fm) << "sound_fm " << fm;
  }
}

// ---------------------------------------------------------------------------
// Per-line samples and the mix

TEST_F(Sound, LinesTileTheFieldWithOneOrTwoSamplesEach) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    set_video(pal);
    ASSERT_EQ(sound_reset(), 0);
    const int S = sound_sampsperfield, T = vdp_totlines;
    ASSERT_EQ(S, pal ? 441 : 367);
    // With both chips off each line clears exactly its own samples.
    sound_fm = sound_psg = 0;
    for (int i = 0; i < SOUND_MAXSAMPS; i++)
      sound_soundbuf[0][i] = sound_soundbuf[1][i] = 0x5A5A;
    // Each line starts where the previous one ended and clears one or two
    // samples; the last line ends at the field's last sample.
    int next = 0;
    vdp_line = 0;
    sound_startfield();
    for (int line = 0; line < T; line++) {
      vdp_line = line;
      sound_line();
      int first = (int)(sound_bufptrs[0] - sound_soundbuf[0]);
      EXPECT_EQ(sound_bufptrs[1] - sound_soundbuf[1], first);
      EXPECT_EQ(first, next) << "line " << line;
      int n = 0;
      while (first + n < SOUND_MAXSAMPS && sound_soundbuf[0][first + n] == 0)
        n++;
      EXPECT_TRUE(n == 1 || n == 2) << "line " << line << " has " << n;
      next = first + n;
    }
    sound_endfield();
    EXPECT_EQ(next, S);
    for (int i = 0; i < SOUND_MAXSAMPS; i++) {
      int16_t want = i < S ? 0 : 0x5A5A;
      ASSERT_EQ(sound_soundbuf[0][i], want) << i;
      ASSERT_EQ(sound_soundbuf[1][i], want) << i;
    }
  }
}

// The mix of one sample pair before the filter.
void mix(bool fm, bool psg, int16_t fl, int16_t fr, int16_t ps, int32_t &xl, int32_t &xr) {
  int32_t p = (int32_t)ps >> 2;
  if (fm && psg) {
    xl = ((3 * fl) >> 2) + p;
    xr = ((3 * fr) >> 2) + p;
  } else if (fm) {
    xl = (3 * fl) >> 2;
    xr = (3 * fr) >> 2;
  } else {
    xl = xr = p;
  }
}

// The chip writes of the mix test: a PSG tone and noise, an FM note and DAC
// samples, changing over the field.
void music(int line) {
  if (line == 0) {
    for (uint8_t v : {0x8F, 0x0A, 0x90, 0xC5, 0x01, 0xD3, 0xE4, 0xF6})
      sound_sn76496store(v);
    ym(0, 0x22, 0x08);              // LFO
    ym(0, 0xB0, 0x32);              // channel 1 algorithm 2, feedback 6
    ym(0, 0xB4, 0xC0);
    for (uint8_t r = 0x30; r < 0x40; r += 4)
      ym(0, r, 0x71);               // detune/multiple
    for (uint8_t r = 0x40; r < 0x50; r += 4)
      ym(0, r, 0x10);               // total level
    for (uint8_t r = 0x50; r < 0x60; r += 4)
      ym(0, r, 0x1F);               // attack
    ym(0, 0xA4, 0x22);
    ym(0, 0xA0, 0x69);
    ym(0, 0x28, 0xF0);              // key on
    ym(2, 0xB6, 0x80);              // channel 6 left only
  }
  if (line == 120) {
    ym(0, 0x2B, 0x80);              // DAC on
    sound_sn76496store(0x9F);       // channel 0 off
  }
  if (line >= 120)
    ym(0, 0x2A, (uint8_t)(line * 7));
  if (line == 200)
    ym(0, 0x28, 0x00);              // key off
}

TEST_F(Sound, MixFollowsTheChipsThroughTheFilter) {
  struct Case {
    bool fm, psg;
    int filter;
  } cases[] = {
      {true, true, 50}, {true, true, 0}, {true, true, 100}, {true, true, 23},
      {true, false, 50}, {false, true, 50}, {false, true, 0}, {true, false, 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "fm " << c.fm << " psg " << c.psg << " filter " << c.filter);
    ASSERT_EQ(sound_reset(), 0);
    sound_fm = c.fm;
    sound_psg = c.psg;
#if !KES_SVGA
    sound_filter = c.filter;
#endif
    sound_filterleft = 0x12340000;
    sound_filterright = (int32_t)0xFEDC8000;
    const int32_t fl0 = sound_filterleft, fr0 = sound_filterright;
    run_field(music);
    const int S = sound_sampsperfield, T = vdp_totlines;
    std::vector<int16_t> gotl(sound_soundbuf[0], sound_soundbuf[0] + S);
    std::vector<int16_t> gotr(sound_soundbuf[1], sound_soundbuf[1] + S);

    // The same writes straight into fresh chips, rendered line by line.
    YM2612Shutdown();
    ASSERT_EQ(YM2612Init(1, vdp_clock / 7, 22050, nullptr, nullptr), 0);
    ASSERT_EQ(SN76496Init(0, vdp_clock / 15, 0, 22050), 0);
    std::vector<int16_t> fml(S), fmr(S), ps(S);
    int at = 0;
    for (int line = 0; line < T; line++) {
      if (line == 0) {
        for (uint8_t v : {0x8F, 0x0A, 0x90, 0xC5, 0x01, 0xD3, 0xE4, 0xF6})
          SN76496Write(0, v);
      }
      // Replays the FM side of music() through the kit.
      struct W { int part; uint8_t reg, val; };
      std::vector<W> ws;
      if (line == 0) {
        ws = {{0, 0x22, 0x08}, {0, 0xB0, 0x32}, {0, 0xB4, 0xC0}};
        for (uint8_t r = 0x30; r < 0x40; r += 4) ws.push_back({0, r, 0x71});
        for (uint8_t r = 0x40; r < 0x50; r += 4) ws.push_back({0, r, 0x10});
        for (uint8_t r = 0x50; r < 0x60; r += 4) ws.push_back({0, r, 0x1F});
        ws.push_back({0, 0xA4, 0x22});
        ws.push_back({0, 0xA0, 0x69});
        ws.push_back({0, 0x28, 0xF0});
        ws.push_back({2, 0xB6, 0x80});
      }
      if (line == 120) {
        ws.push_back({0, 0x2B, 0x80});
        SN76496Write(0, 0x9F);
      }
      if (line >= 120) ws.push_back({0, 0x2A, (uint8_t)(line * 7)});
      if (line == 200) ws.push_back({0, 0x28, 0x00});
      for (const W &w : ws) {
        YM2612Write(0, w.part, w.reg);
        YM2612Write(0, w.part + 1, w.val);
      }
      int n = S * (line + 1) / T - S * line / T;
      int16_t *bufs[2] = {&fml[at], &fmr[at]};
      if (c.fm)
        YM2612UpdateOne(0, bufs, n);
      if (c.psg)
        SN76496Update(0, &ps[at], n);
      at += n;
    }
    ASSERT_EQ(at, S);

    [[maybe_unused]] int32_t accl = fl0, accr = fr0;
    [[maybe_unused]] const int32_t f = c.filter * 65536 / 100, g = 65536 - f;
    int mismatches = 0;
    for (int i = 0; i < S; i++) {
      int32_t xl, xr;
      mix(c.fm, c.psg, fml[i], fmr[i], ps[i], xl, xr);
#if KES_SVGA
      int16_t wl = (int16_t)xl, wr = (int16_t)xr;
#else
      accl = (int32_t)(int16_t)(accl >> 16) * f + xl * g;
      accr = (int32_t)(int16_t)(accr >> 16) * f + xr * g;
      int16_t wl = (int16_t)(accl >> 16), wr = (int16_t)(accr >> 16);
#endif
      if (gotl[i] != wl || gotr[i] != wr) {
        if (mismatches++ < 5)
          ADD_FAILURE() << "sample " << i << ": got " << gotl[i] << "," << gotr[i] << " want "
                        << wl << "," << wr;
      }
    }
    EXPECT_EQ(mismatches, 0);
#if !KES_SVGA
    EXPECT_EQ(sound_filterleft, accl);
    EXPECT_EQ(sound_filterright, accr);
    if (c.filter == 100) {
      for (int i = 0; i < S; i++) {
        EXPECT_EQ(gotl[i], 0x1234);
        EXPECT_EQ(gotr[i], (int16_t)0xFEDC);
      }
    }
#endif
  }
}

TEST_F(Sound, SilentMachineOutputsZero) {
  // A silent tone chip adds nothing to the mix, with or without FM, at any
  // filter setting: no offset, so no click when sound starts or stops.
  struct Case {
    int fm, filter;
  } cases[] = {{0, 50}, {1, 50}, {0, 0}, {1, 0}, {0, 100}, {1, 100}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "fm " << c.fm << " filter " << c.filter);
    ASSERT_EQ(sound_reset(), 0);
    sound_fm = c.fm;
#if !KES_SVGA
    sound_filter = c.filter;
#endif
    sound_filterleft = sound_filterright = 0;
    for (int field = 0; field < 3; field++) {
      run_field();
      for (int i = 0; i < sound_sampsperfield; i++) {
        ASSERT_EQ(sound_soundbuf[0][i], 0) << "field " << field << " sample " << i;
        ASSERT_EQ(sound_soundbuf[1][i], 0) << "field " << field << " sample " << i;
      }
    }
  }
}

#if !KES_SVGA
TEST_F(Sound, FilterSettlesTowardsSilence) {
  // The filter starts from the accumulators' previous output and halves the
  // distance to the silent mix each sample at 50.
  sound_fm = 0;
  sound_filterleft = sound_filterright = 0x20000000;   // 8192
  run_field();
  const int16_t want[] = {4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1, 0};
  for (int i = 0; i < 14; i++) {
    EXPECT_EQ(sound_soundbuf[0][i], want[i]) << i;
    EXPECT_EQ(sound_soundbuf[1][i], want[i]) << i;
  }
  EXPECT_EQ(sound_soundbuf[0][sound_sampsperfield - 1], 0);
  EXPECT_EQ(sound_soundbuf[1][sound_sampsperfield - 1], 0);
  // Filter 0 passes the mix through at once.
  sound_filter = 0;
  sound_filterleft = sound_filterright = 0x7FFF0000;
  run_field();
  EXPECT_EQ(sound_soundbuf[0][0], 0);
  EXPECT_EQ(sound_soundbuf[1][0], 0);
}
#endif

TEST_F(Sound, LoudestMixStaysInTheSixteenBitRange) {
  // Every FM channel at full level in phase (the chip's output clips at full
  // scale) and all four tone channels at full volume: the mix reaches close
  // to both ends of the range without wrapping round.
  sound_filterleft = sound_filterright = 0;
#if !KES_SVGA
  sound_filter = 0;
#endif
  auto loud = [](int line) {
    if (line != 0)
      return;
    for (uint8_t ch = 0; ch < 4; ch++) {
      sound_sn76496store((uint8_t)(0x80 | ch << 5 | 0x0F));   // tone period 0x3F: slow square
      sound_sn76496store(0x03);
      sound_sn76496store((uint8_t)(0x90 | ch << 5));           // full volume
    }
    for (uint8_t port : {0, 2}) {
      for (uint8_t ch = 0; ch < 3; ch++) {
        ym(port, (uint8_t)(0xB0 + ch), 0x07);                 // algorithm 7: four carriers
        ym(port, (uint8_t)(0xB4 + ch), 0xC0);
        for (uint8_t r = 0x30; r < 0xA0; r += 4) {
          uint8_t v = r < 0x40 ? 0x01 : r < 0x50 ? 0x00 : r < 0x60 ? 0x1F : r == 0x80 ? 0x0F : 0x00;
          ym(port, (uint8_t)(r + ch), v);
        }
        ym(port, (uint8_t)(0xA4 + ch), 0x0A);                 // low note: long half waves
        ym(port, (uint8_t)(0xA0 + ch), 0x00);
      }
    }
    for (uint8_t ch : {0, 1, 2, 4, 5, 6})
      ym(0, 0x28, (uint8_t)(0xF0 | ch));
  };
  int lo = 0, hi = 0;
  for (int field = 0; field < 6; field++) {
    run_field(field == 0 ? LineWrites(loud) : LineWrites());
    for (int side = 0; side < 2; side++)
      for (int i = 0; i < sound_sampsperfield; i++) {
        lo = std::min<int>(lo, sound_soundbuf[side][i]);
        hi = std::max<int>(hi, sound_soundbuf[side][i]);
      }
  }
  // FM reaches -24576..24575 and the tone chip adds 0..8191.
  EXPECT_GE(lo, -24576);
  EXPECT_LT(lo, -20000);
  EXPECT_GT(hi, 28000);
  EXPECT_LE(hi, 32766);
}

TEST_F(Sound, BothChipsOffGiveSilenceAndKeepTheFilter) {
  sound_fm = sound_psg = 0;
  sound_filterleft = 0x11110000;
  sound_filterright = -0x22220000;
  run_field(music);
  for (int i = 0; i < sound_sampsperfield; i++) {
    ASSERT_EQ(sound_soundbuf[0][i], 0) << i;
    ASSERT_EQ(sound_soundbuf[1][i], 0) << i;
  }
  EXPECT_EQ(sound_filterleft, 0x11110000);
  EXPECT_EQ(sound_filterright, -0x22220000);
}

// ---------------------------------------------------------------------------
// Field write and feedback

TEST_F(Sound, FieldGoesToTheDeviceWithFeedbackFromTheQueue) {
  struct Case {
    int queued_bytes;
    int feedback;
  } cases[] = {{0, -1}, {4 * 1834, -1}, {4 * 1835, 0}, {4 * 1835 + 3, 0}, {4 * 1834 + 3, -1}, {20480, 0}};
  for (const Case &c : cases) {
    oss_double.queued_bytes = c.queued_bytes;
    oss_double.written.clear();
    run_field(music);
    EXPECT_EQ(sound_feedback, c.feedback) << c.queued_bytes;
    ASSERT_EQ(oss_double.written.size(), 367u * 4);
    for (int i = 0; i < 367; i++) {
      const uint8_t *p = &oss_double.written[i * 4];
      ASSERT_EQ((int16_t)(p[0] | p[1] << 8), sound_soundbuf[0][i]) << i;
      ASSERT_EQ((int16_t)(p[2] | p[3] << 8), sound_soundbuf[1][i]) << i;
    }
  }
}

TEST_F(Sound, DebugReportsTheQueueEveryField) {
  sound_debug = 1;
  kes_loglevel = 3;
  oss_double.queued_bytes = 4000;
  stdout_capture cap;
  run_field();
  run_field();
  std::string out = cap.end();
  EXPECT_EQ(count_of(out, "[---- ] End of field - sound system says 1000 bytes buffered\n"), 2) << out;
  EXPECT_EQ(count_of(out, "[---- ] Threshold 1835, therefore feedback = -1 \n"), 2) << out;
  sound_debug = 0;
  stdout_capture quiet;
  run_field();
  EXPECT_EQ(quiet.end().find("End of field"), std::string::npos);
}

TEST_F(Sound, UnreadableQueueEndsTheProgram) {
  oss_double.fail_errno[OSS_REQ_GETOSPACE] = EIO;
  EXPECT_EXIT(run_field(), [](int status) { return WIFEXITED(status); },
              "Failed to read pending bytes in output sound buffer");
}

// ---------------------------------------------------------------------------
// Music logs

// Writes of a scripted two-field tune: PSG, part I and II registers, DAC data
// through part I (not logged as a register) and register 0x2A of part II
// (logged: it is no DAC).
void tune_field1(int line) {
  if (line == 0)
    sound_sn76496store(0x9F);
  if (line == 3) {
    ym(0, 0x28, 0xF0);
    ym(0, 0x2A, 0x80);
    ym(2, 0x30, 0x71);
  }
  if (line == 9)
    ym(0, 0x2A, 0x07);
  if (line == 200) {
    ym(0, 0x2A, 0x33);
    ym(0, 0x2A, 0x44);  // only the line's last value is kept
  }
}

void tune_field2(int line) {
  if (line == 5) {
    ym(2, 0x2A, 0x11);
    sound_sn76496store(0x05);
  }
  if (line == 261)
    ym(0, 0x05, 0x00);
}

TEST_F(Sound, GymLogHoldsEachFieldsRecordsThenItsEnd) {
  kes_musiclog = 1;
  run_field(tune_field1);
  run_field(tune_field2);
  run_field();
  Bytes want = {0x03, 0x9F, 0x01, 0x28, 0xF0, 0x02, 0x30, 0x71, 0x00,
                0x02, 0x2A, 0x11, 0x03, 0x05, 0x01, 0x05, 0x00, 0x00,
                0x00};
  EXPECT_EQ(headless.musiclog, want);
  kes_musiclog = 0;
  run_field(tune_field1);
  EXPECT_EQ(headless.musiclog, want);
}

// The KXM bytes of a field: the header, then per line its records and its
// DAC entry.
Bytes kxm_field(int lines, const std::vector<std::pair<int, Bytes>> &records,
                const std::vector<std::pair<int, int>> &dac) {
  Bytes out = {0x00, (uint8_t)(lines >> 8), (uint8_t)lines};
  for (int line = 0; line < lines; line++) {
    for (const auto &r : records)
      if (r.first == line)
        out.insert(out.end(), r.second.begin(), r.second.end());
    int value = -1;
    for (const auto &d : dac)
      if (d.first == line)
        value = d.second;
    if (value < 0)
      out.push_back(0x05);
    else if (value < 0x10)
      out.insert(out.end(), {0x04, (uint8_t)value});
    else
      out.push_back((uint8_t)value);
  }
  return out;
}

TEST_F(Sound, KxmLogHasOneDacEntryPerLineAndCompactsFieldsWithoutDac) {
  for (bool pal : {false, true}) {
    SCOPED_TRACE(pal ? "PAL" : "NTSC");
    set_video(pal);
    ASSERT_EQ(sound_reset(), 0);
    headless.musiclog.clear();
    sound_logsample = -1;
    kes_musiclog = 2;
    run_field(tune_field1);
    run_field(tune_field2);
    const int T = vdp_totlines;
    Bytes want = kxm_field(T, {{0, {0x03, 0x9F}}, {3, {0x01, 0x28, 0xF0, 0x02, 0x30, 0x71}}},
                           {{3, 0x80}, {9, 0x07}, {200, 0x44}});
    EXPECT_EQ(want[0], 0x00);
    EXPECT_EQ(want[1] << 8 | want[2], T);
    // Field 2 has no DAC data: header with line count 0 and its records.
    Bytes f2 = {0x00, 0x00, 0x00, 0x02, 0x2A, 0x11, 0x03, 0x05};
    if (T > 261)
      f2.insert(f2.end(), {0x01, 0x05, 0x00});
    want.insert(want.end(), f2.begin(), f2.end());
    EXPECT_EQ(headless.musiclog, want);
  }
}

TEST_F(Sound, KxmSingleEscapedDacValue) {
  sound_logsample = -1;
  kes_musiclog = 2;
  run_field([](int line) {
    if (line == 5)
      ym(0, 0x2A, 0x0C);
  });
  EXPECT_EQ(headless.musiclog, kxm_field(262, {}, {{5, 0x0C}}));
  EXPECT_EQ(headless.musiclog[3 + 5], 0x04);
  EXPECT_EQ(headless.musiclog[3 + 6], 0x0C);
}

TEST_F(Sound, KxmStartedAfterDacWritesBeginsWithTheLastValue) {
  struct Case {
    int before;  // DAC value written before the log starts, -1 none since the last entry
    int first;   // the first line's entry
  } cases[] = {{0x9A, 0x9A}, {0x03, 0x03}, {-1, -1}};
  for (const Case &c : cases) {
    headless.musiclog.clear();
    kes_musiclog = 0;
    sound_logsample = -1;
    if (c.before >= 0)
      ym(0, 0x2A, (uint8_t)c.before);
    run_field();  // no log: the value stays
    kes_musiclog = 2;
    run_field();
    std::vector<std::pair<int, int>> dac;
    if (c.first >= 0)
      dac.push_back({0, c.first});
    Bytes want = c.first >= 0 ? kxm_field(262, {}, dac) : Bytes{0x00, 0x00, 0x00};
    EXPECT_EQ(headless.musiclog, want) << c.before;
    kes_musiclog = 0;
  }
}

TEST_F(Sound, LogStartedAfterTheFieldBeganHoldsOnlyItsOwnFormat) {
  // The front end starts and stops logs between fields, which is after the
  // scheduler has already begun the next field.
  struct Case {
    int at_start, later;
    bool dac;
    Bytes want;
  } cases[] = {
      {0, 2, true, kxm_field(262, {{4, {0x03, 0x9F}}}, {{4, 0x20}})},
      {0, 2, false, {0x00, 0x00, 0x00, 0x03, 0x9F}},
      {2, 1, true, {0x03, 0x9F, 0x00}},
      {1, 2, false, {0x00, 0x00, 0x00, 0x03, 0x9F}},
      {0, 1, true, {0x03, 0x9F, 0x00}},
      {2, 2, false, {0x00, 0x00, 0x00, 0x03, 0x9F}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.at_start << " then " << c.later << " dac " << c.dac);
    headless.musiclog.clear();
    sound_logsample = -1;
    kes_musiclog = c.at_start;
    vdp_line = 0;
    sound_startfield();
    kes_musiclog = c.later;
    for (int line = 0; line < vdp_totlines; line++) {
      vdp_line = line;
      if (line == 4) {
        sound_sn76496store(0x9F);
        if (c.dac)
          ym(0, 0x2A, 0x20);
      }
      sound_line();
    }
    sound_endfield();
    EXPECT_EQ(headless.musiclog, c.want);
  }
}

TEST_F(Sound, KxmLineCountMatchesTheEntriesAfterAVideoChange) {
  // The front end switches the video standard between fields, after the
  // next field has begun with the old line count.
  for (bool to_pal : {true, false}) {
    set_video(!to_pal);
    ASSERT_EQ(sound_reset(), 0);
    headless.musiclog.clear();
    sound_logsample = -1;
    kes_musiclog = 2;
    vdp_line = 0;
    sound_startfield();
    set_video(to_pal);
    for (int line = 0; line < vdp_totlines; line++) {
      vdp_line = line;
      if (line == 250)
        ym(0, 0x2A, 0x66);
      sound_line();
    }
    sound_endfield();
    EXPECT_EQ(headless.musiclog, kxm_field(vdp_totlines, {}, {{250, 0x66}})) << to_pal;
  }
}

TEST_F(Sound, KxmFieldSurvivesAResetBetweenFields) {
  sound_logsample = -1;
  kes_musiclog = 2;
  vdp_line = 0;
  sound_startfield();
  // A hard reset between fields replaces the log buffer after the field began.
  ASSERT_EQ(sound_reset(), 0);
  for (int line = 0; line < vdp_totlines; line++) {
    vdp_line = line;
    if (line == 1)
      ym(0, 0x2A, 0x55);
    sound_line();
  }
  sound_endfield();
  EXPECT_EQ(headless.musiclog, kxm_field(262, {}, {{1, 0x55}}));
}

TEST_F(Sound, LogBufferGrowsByChunks) {
  kes_loglevel = 3;
  struct Case {
    int writes;
    int growths;
  } cases[] = {{4095, 0}, {4096, 1}, {9000, 2}};
  for (const Case &c : cases) {
    ASSERT_EQ(sound_reset(), 0);
    headless.musiclog.clear();
    kes_musiclog = 1;
    stdout_capture cap;
    run_field([&](int line) {
      if (line == 10)
        for (int i = 0; i < c.writes; i++)
          sound_sn76496store((uint8_t)i);
    });
    std::string out = cap.end();
    EXPECT_EQ(count_of(out, "[---- ] sound log buffer limit increased\n"), c.growths) << c.writes;
    EXPECT_EQ(sound_logbufsize, 8192u * (1 + c.growths));
    ASSERT_EQ(headless.musiclog.size(), 2u * c.writes + 1);
    for (int i = 0; i < c.writes; i++) {
      ASSERT_EQ(headless.musiclog[2 * i], 0x03);
      ASSERT_EQ(headless.musiclog[2 * i + 1], (uint8_t)i);
    }
    EXPECT_EQ(headless.musiclog.back(), 0x00);
    // The grown buffer is kept for the next field.
    headless.musiclog.clear();
    run_field(tune_field2);
    EXPECT_EQ(sound_logbufsize, 8192u * (1 + c.growths));
    EXPECT_EQ(headless.musiclog, (Bytes{0x02, 0x2A, 0x11, 0x03, 0x05, 0x01, 0x05, 0x00, 0x00}));
    kes_musiclog = 0;
  }
}

TEST_F(Sound, KxmCompactionKeepsOperandsThatLookLikeEntries) {
  sound_logsample = -1;
  kes_musiclog = 2;
  run_field([](int line) {
    if (line == 2) {
      ym(0, 0x00, 0x05);
      ym(2, 0x04, 0x00);
      sound_sn76496store(0x04);
      sound_sn76496store(0x00);
    }
  });
  EXPECT_EQ(headless.musiclog,
            (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x02, 0x04, 0x00, 0x03, 0x04, 0x03, 0x00}));
}

TEST_F(Sound, InconsistentKxmDataEndsTheProgram) {
  struct Case {
    Bytes junk;
    const char *message;
  } cases[] = {
      {{0x20}, "assertion of no samples failed"},
      {{0x04, 0x01}, "assertion of no samples failed"},
      {{0x00, 0x01, 0x06}, "field marker in middle of field data"},
      {{0x06}, "invalid data in sound log buffer"},
      {{0x0F}, "invalid data in sound log buffer"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          sound_logsample = -1;
          kes_musiclog = 2;
          vdp_line = 0;
          sound_startfield();
          for (int line = 0; line < vdp_totlines; line++) {
            vdp_line = line;
            sound_line();
          }
          for (uint8_t b : c.junk)
            sound_logbuf[sound_loglen++] = b;
          sound_endfield();
        },
        [](int status) { return WIFEXITED(status); }, c.message);
  }
}

}  // namespace
