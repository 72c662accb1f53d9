// PSG emulation: tone periods, register writes, volume table, noise shift
// register, averaging and set-up checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "sn76496.h"

namespace {

// 16 clocks per tick and one tick per output sample: samples show the
// chip's state tick by tick.
constexpr int kClock = 1600000;
constexpr int kRate = kClock / 16;

std::vector<int16_t> render(int n, int chip = 0)
{
  std::vector<int16_t> v(n);
  SN76496Update(chip, v.data(), n);
  return v;
}

void tone(int ch, int n, int vol)
{
  SN76496Write(0, 0x80 | (ch << 5) | (n & 15));
  SN76496Write(0, (n >> 4) & 0x3F);
  SN76496Write(0, 0x90 | (ch << 5) | vol);
}

// Lengths of the runs of equal samples, without the first and last run.
std::vector<int> runs(const std::vector<int16_t> &x)
{
  std::vector<int> r;
  size_t start = 0;
  for (size_t i = 1; i < x.size(); i++)
    if (x[i] != x[i - 1]) {
      if (start)
        r.push_back((int)(i - start));
      start = i;
    }
  return r;
}

class SN76496Test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(SN76496Init(0, kClock, 0, kRate), 0); }
};

TEST_F(SN76496Test, SilentAfterInit)
{
  for (int16_t v : render(5000))
    ASSERT_EQ(v, 0);
}

TEST_F(SN76496Test, ToneOutputFlipsEveryNTicks)
{
  // f = clock / (32 N): the square wave's half period is N ticks
  for (int n : {1, 2, 5, 100, 254, 1023, 0}) {
    SN76496Init(0, kClock, 0, kRate);
    tone(0, n, 0);
    std::vector<int16_t> x = render(8 * (n ? n : 1) + 2200);
    std::vector<int> r = runs(x);
    ASSERT_GE(r.size(), 4u) << "N " << n;
    for (int len : r)
      ASSERT_EQ(len, n ? n : 1) << "N " << n;  // N 0 plays as N 1
    int lo = 32767, hi = 0;
    for (int16_t v : x) {
      lo = std::min<int>(lo, v);
      hi = std::max<int>(hi, v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 8192);
  }
}

TEST_F(SN76496Test, EachToneChannelHasItsOwnRegister)
{
  tone(0, 10, 15);
  tone(1, 37, 0);
  tone(2, 3, 15);
  for (int len : runs(render(2000)))
    ASSERT_EQ(len, 37);
  tone(1, 37, 15);
  tone(2, 3, 0);
  for (int len : runs(render(2000)))
    ASSERT_EQ(len, 3);
}

TEST(SN76496Pitch, ToneFrequencyAtTheConsoleClock)
{
  const int clock = 3579545, rate = 22050;
  ASSERT_EQ(SN76496Init(0, clock, 0, rate), 0);
  for (int n : {254, 127, 500, 1000, 50}) {
    tone(0, n, 0);
    std::vector<int16_t> x = render(rate);
    double mean = 0;
    for (int16_t v : x)
      mean += v;
    mean /= x.size();
    int first = -1, last = -1, count = 0;
    for (size_t i = 1; i < x.size(); i++)
      if (x[i - 1] < mean && x[i] >= mean) {
        if (first < 0)
          first = (int)i;
        last = (int)i;
        count++;
      }
    double f = (count - 1) * (double)rate / (last - first);
    double want = clock / (32.0 * n);
    EXPECT_NEAR(f, want, want * 0.003) << "N " << n;
  }
}

TEST_F(SN76496Test, DataBytesFillTheLatchedRegister)
{
  // latch channel 1 tone with low bits 0x5, data byte with the upper six bits
  SN76496Write(0, 0xA5);
  SN76496Write(0, 0x2A);
  EXPECT_EQ(sn76496_chips[0].reg[2], (0x2A << 4) | 0x5);
  // a second data byte replaces the upper bits only
  SN76496Write(0, 0x01);
  EXPECT_EQ(sn76496_chips[0].reg[2], (0x01 << 4) | 0x5);
  // a latch byte replaces the low bits only
  SN76496Write(0, 0xAC);
  EXPECT_EQ(sn76496_chips[0].reg[2], (0x01 << 4) | 0xC);
  // volume latched: a data byte sets the volume
  SN76496Write(0, 0xD3);
  EXPECT_EQ(sn76496_chips[0].reg[5], 3);
  SN76496Write(0, 0x07);
  EXPECT_EQ(sn76496_chips[0].reg[5], 7);
  EXPECT_EQ(sn76496_chips[0].reg[2], (0x01 << 4) | 0xC);
  // noise latched: a data byte sets the noise control
  SN76496Write(0, 0xE1);
  EXPECT_EQ(sn76496_chips[0].reg[6], 1);
  SN76496Write(0, 0x06);
  EXPECT_EQ(sn76496_chips[0].reg[6], 6);
}

TEST_F(SN76496Test, VolumeStepsFollowTheTwoDecibelTable)
{
  const double table[16] = {1.000, 0.794, 0.631, 0.501, 0.398, 0.316, 0.251, 0.200,
                            0.158, 0.126, 0.100, 0.079, 0.063, 0.050, 0.040, 0.0};
  for (int v = 0; v < 16; v++) {
    tone(2, 20, v);
    std::vector<int16_t> x = render(400);
    int hi = 0, lo = 32767;
    for (int16_t s : x) {
      hi = std::max<int>(hi, s);
      lo = std::min<int>(lo, s);
    }
    EXPECT_EQ(lo, 0) << "volume " << v;
    EXPECT_NEAR(hi / 8192.0, table[v], 0.002) << "volume " << v;
  }
  // all four channels at full volume together stay inside the range
  tone(0, 7, 0);
  tone(1, 11, 0);
  tone(2, 13, 0);
  SN76496Write(0, 0xE4);
  SN76496Write(0, 0xF0);
  int hi = 0;
  for (int16_t s : render(20000))
    hi = std::max<int>(hi, s);
  EXPECT_GE(hi, 32760);
  EXPECT_LE(hi, 32767);
}

TEST(SN76496Gain, GainShiftsTheTableInFifthsOfADecibel)
{
  for (int gain : {0, -30, -100, 10}) {
    ASSERT_EQ(SN76496Init(0, kClock, gain, kRate), 0);
    tone(0, 5, 0);
    int hi = 0;
    for (int16_t s : render(100))
      hi = std::max<int>(hi, s);
    EXPECT_NEAR(20 * std::log10(hi / 8192.0), gain * 0.2, 0.01) << "gain " << gain;
  }
}

// The console's noise register: 16 bits, output bit 0, white noise feeds
// bit 0 XOR bit 3 into bit 15, periodic noise bit 0; reset value 0x8000.
std::vector<int> reference_noise(bool white, int shifts)
{
  std::vector<int> bits;
  uint16_t r = 0x8000;
  bits.push_back(r & 1);
  for (int i = 0; i < shifts; i++) {
    int fb = white ? ((r ^ (r >> 3)) & 1) : (r & 1);
    r = (uint16_t)((r >> 1) | (fb << 15));
    bits.push_back(r & 1);
  }
  return bits;
}

// Checks that the output, read once per shift period, is the reference
// sequence from some starting phase.
void expect_noise_sequence(const std::vector<int16_t> &x, int period, bool white)
{
  const int nbits = (int)x.size() / period - 2;
  std::vector<int> ref = reference_noise(white, nbits + 4);
  bool found = false;
  for (int o = 0; o < period && !found; o++)
    for (int c = 0; c <= 2 && !found; c++) {
      bool ok = true;
      for (int k = 0; k < nbits && ok; k++) {
        int bit = x[(size_t)(o + k * period)] != 0;
        ok = bit == ref[(size_t)(k + c)];
      }
      found = ok;
    }
  EXPECT_TRUE(found) << "period " << period << (white ? " white" : " periodic");
}

TEST_F(SN76496Test, NoiseFollowsTheShiftRegister)
{
  struct Case {
    int ctl, period;
  } cases[] = {{0x4, 32}, {0x5, 64}, {0x6, 128}, {0x0, 32}, {0x2, 128}};
  for (const Case &c : cases) {
    SN76496Init(0, kClock, 0, kRate);
    SN76496Write(0, 0xE0 | c.ctl);
    SN76496Write(0, 0xF0);
    std::vector<int16_t> x = render(c.period * 3000);
    expect_noise_sequence(x, c.period, c.ctl & 4);
    for (int len : runs(x))
      ASSERT_EQ(len % c.period, 0) << "ctl " << c.ctl;
  }
  // rate 3: one shift per period of tone channel 2
  SN76496Init(0, kClock, 0, kRate);
  tone(2, 50, 15);
  SN76496Write(0, 0xE7);
  SN76496Write(0, 0xF0);
  std::vector<int16_t> x = render(100 * 3000);
  expect_noise_sequence(x, 100, true);
}

TEST_F(SN76496Test, PeriodicNoiseRepeatsEverySixteenShifts)
{
  SN76496Write(0, 0xE0);
  SN76496Write(0, 0xF0);
  std::vector<int16_t> x = render(32 * 16 * 20);
  std::vector<int> r = runs(x);
  ASSERT_GE(r.size(), 10u);
  // one shift high, fifteen low
  for (size_t i = 0; i < r.size(); i++) {
    EXPECT_TRUE(r[i] == 32 || r[i] == 15 * 32) << i << ": " << r[i];
    if (i) {
      EXPECT_NE(r[i], r[i - 1]) << i;
    }
  }
}

TEST_F(SN76496Test, NoiseWriteReloadsTheShiftRegister)
{
  SN76496Write(0, 0xE4);
  SN76496Write(0, 0xF0);
  std::vector<int16_t> a = render(32 * 500);
  SN76496Write(0, 0xE4);  // same setting again: the sequence starts over
  std::vector<int16_t> b = render(32 * 500);
  // from 0x8000 the output bit stays 0 for the first 15 shifts
  for (int i = 0; i < 14 * 32; i++)
    ASSERT_EQ(b[(size_t)i], 0) << i;
  bool sounded = false;
  for (int i = 14 * 32; i < 17 * 32; i++)
    sounded |= b[(size_t)i] != 0;
  EXPECT_TRUE(sounded);
  expect_noise_sequence(b, 32, true);
  // a whole number of shift periods went by: the output repeats exactly
  EXPECT_EQ(a, b);
}

// A channel at full attenuation is not stepped while it stays so, but
// brought forward at the end of each update: muted for a while in updates of
// any length and unmuted again, chip 0 must go on exactly as chip 1, which
// kept the same channels audible (stepped) all the time - same samples,
// same counters, output bits and shift register.
TEST(SN76496Muted, UnmutedChannelsGoOnAsIfTheyHadBeenStepped)
{
  struct Case {
    uint16_t period[3];
    int ctl;      // noise control: bit 2 white, rate 0-2 or 3 (tone 2)
    int muted;    // channels muted on chip 0: bits 0-2 tones, bit 3 noise
  } cases[] = {
      {{0, 0, 0}, 0x4, 0xF},         {{1, 1, 1}, 0x0, 0xF},
      {{0, 1, 2}, 0x5, 0x7},         {{3, 7, 0x3FF}, 0x6, 0x8},
      {{0x3FF, 0x3FF, 0x3FF}, 0x1, 0xF}, {{2, 0x3FF, 1}, 0x2, 0x1},
      {{5, 9, 0}, 0x7, 0xF},         {{5, 9, 1}, 0x7, 0x4},   // noise on tone 2
      {{5, 9, 3}, 0x3, 0x8},         {{0, 0, 0x3FF}, 0x7, 0x8},
      {{13, 0, 2}, 0x3, 0xC},        {{1, 2, 5}, 0x4, 0x5},
  };
  struct Timing {
    int clock, rate;
  } timings[] = {{3579545, 22050}, {kClock, kRate}, {3579545, 44100}};
  const int lengths[] = {1, 2, 7, 1, 13, 64, 367, 882, 3};
  for (const Timing &t : timings)
    for (const Case &c : cases)
      for (int total : {1, 10, 150, 1000, 12000}) {
        SCOPED_TRACE(::testing::Message() << t.rate << " Hz, periods " << c.period[0] << " "
                                          << c.period[1] << " " << c.period[2] << ", noise "
                                          << c.ctl << ", muted " << c.muted << ", " << total
                                          << " samples");
        for (int chip : {0, 1}) {
          ASSERT_EQ(SN76496Init(chip, t.clock, 0, t.rate), 0);
          for (int ch = 0; ch < 3; ch++) {
            SN76496Write(chip, 0x80 | ch << 5 | (c.period[ch] & 15));
            SN76496Write(chip, c.period[ch] >> 4);
          }
          SN76496Write(chip, 0xE0 | c.ctl);
          for (int ch = 0; ch < 4; ch++)
            SN76496Write(chip, 0x90 | ch << 5 | ch);
        }
        // Into the counters' and the register's phases, audible on both.
        std::vector<int16_t> a(900), b(900);
        const int warm = 37 + total % 101;
        SN76496Update(0, a.data(), warm);
        SN76496Update(1, b.data(), warm);
        ASSERT_EQ(a, b);
        for (int ch = 0; ch < 4; ch++)
          if (c.muted >> ch & 1)
            SN76496Write(0, 0x90 | ch << 5 | 15);
        for (int done = 0, n = 0; done < total; done += n) {
          n = std::min(lengths[(size_t)done % std::size(lengths)], total - done);
          SN76496Update(0, a.data(), n);
          SN76496Update(1, b.data(), n);
          if (c.muted == 0xF) {
            for (int i = 0; i < n; i++)
              ASSERT_EQ(a[(size_t)i], 0);
          }
        }
        for (int ch = 0; ch < 4; ch++)
          if (c.muted >> ch & 1)
            SN76496Write(0, 0x90 | ch << 5 | ch);
        const sn76496_chip &x = sn76496_chips[0], &y = sn76496_chips[1];
        for (int ch = 0; ch < 4; ch++) {
          EXPECT_EQ(x.count[ch], y.count[ch]) << "counter " << ch;
          EXPECT_EQ(x.out[ch], y.out[ch]) << "output " << ch;
        }
        EXPECT_EQ(x.lfsr, y.lfsr);
        EXPECT_EQ(x.noiseflip, y.noiseflip);
        EXPECT_EQ(x.tickleft, y.tickleft);
        for (int round = 0; round < 4; round++) {
          SN76496Update(0, a.data(), 882);
          SN76496Update(1, b.data(), 882);
          ASSERT_EQ(a, b) << "round " << round;
        }
      }
}

TEST(SN76496Average, UltrasonicToneAveragesToHalfItsLevel)
{
  // N 1 at the console clock: 112 kHz, far above 22050 Hz
  ASSERT_EQ(SN76496Init(0, 3579545, 0, 22050), 0);
  tone(0, 1, 0);
  std::vector<int16_t> x = render(2000);
  for (size_t i = 10; i < x.size(); i++)
    ASSERT_NEAR(x[i], 4096, 450) << i;
}

TEST(SN76496Setup, InitChecksItsArguments)
{
  EXPECT_EQ(SN76496Init(-1, kClock, 0, kRate), -1);
  EXPECT_EQ(SN76496Init(SN76496_MAXCHIPS, kClock, 0, kRate), -1);
  EXPECT_EQ(SN76496Init(0, 0, 0, kRate), -1);
  EXPECT_EQ(SN76496Init(0, kClock, 0, 0), -1);
  EXPECT_EQ(SN76496Init(0, kClock, 0, 1), -1);  // more than 65535 ticks per sample
  // chips never set up render silence and ignore writes
  sn76496_chips[SN76496_MAXCHIPS - 1].ok = 0;
  SN76496Write(SN76496_MAXCHIPS - 1, 0x90);
  SN76496Write(7, 0x90);
  std::vector<int16_t> x(50, 123);
  SN76496Update(SN76496_MAXCHIPS - 1, x.data(), 50);
  for (int16_t v : x)
    EXPECT_EQ(v, 0);
}

TEST(SN76496Setup, ChipsAreIndependent)
{
  ASSERT_EQ(SN76496Init(0, kClock, 0, kRate), 0);
  ASSERT_EQ(SN76496Init(1, kClock, 0, kRate), 0);
  SN76496Write(1, 0x80 | 9);
  SN76496Write(1, 0x00);
  SN76496Write(1, 0x90);
  for (int16_t v : render(500, 0))
    ASSERT_EQ(v, 0);
  for (int len : runs(render(500, 1)))
    ASSERT_EQ(len, 9);
}

}  // namespace
