// A cartridge whose 68000 code plays a PSG tone and an FM note: the notes
// must be heard in the run's samples at their pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "headless.h"
#include "kes.h"
#include "sound.h"
#include "testutil.h"

namespace {

// Pitch of one channel of the interleaved samples, from its crossings of
// the mean (with a small dead band against ripple).
double pitch(const std::vector<int16_t> &samples, int channel, int skip) {
  std::vector<double> s;
  for (size_t i = (size_t)skip * 2 + channel; i < samples.size(); i += 2)
    s.push_back(samples[i]);
  if (s.size() < 1000)
    return 0;
  double mean = 0, lo = 1e9, hi = -1e9;
  for (double v : s) {
    mean += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  mean /= (double)s.size();
  double band = (hi - lo) / 8;
  if (band < 16)
    return 0;  // silence
  int state = 0, crossings = 0;
  for (double v : s) {
    int now = v > mean + band ? 1 : v < mean - band ? -1 : 0;
    if (now != 0 && state != 0 && now != state)
      crossings++;
    if (now != 0)
      state = now;
  }
  return crossings / 2.0 / ((double)s.size() / sound_speed);
}

class SoundCart : public ::testing::Test {
protected:
  void SetUp() override {
    headless_init();
    saved = {sound_fm, sound_psg, sound_on};
  }
  void TearDown() override {
    sound_fm = saved[0];
    sound_psg = saved[1];
    sound_on = saved[2];
    headless.capture_sound = false;
  }
  std::vector<int> saved;
};

TEST_F(SoundCart, NotesOfBothChipsAreHeardAtTheirPitch) {
  struct Case {
    const char *name;
    int fm, psg;
    double hz;
  } cases[] = {{"PSG", 0, 1, 440.4}, {"FM", 1, 0, 440.1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sound_fm = c.fm;
    sound_psg = c.psg;
    ASSERT_EQ(headless_load(cart_path("sound_note.bin").c_str()), nullptr);
    headless.capture_sound = true;
    headless_run(60);
    ASSERT_EQ(headless.samples.size(), 60u * 367 * 2);
    for (int ch = 0; ch < 2; ch++) {
      double hz = pitch(headless.samples, ch, 2 * 367);
      EXPECT_NEAR(hz, c.hz, c.hz * 0.02) << "channel " << ch;
    }
  }
  // With both chips off the run is silent.
  sound_fm = sound_psg = 0;
  ASSERT_EQ(headless_load(cart_path("sound_note.bin").c_str()), nullptr);
  headless.capture_sound = true;
  headless_run(10);
  for (int16_t s : headless.samples)
    ASSERT_EQ(s, 0);
}

}  // namespace
