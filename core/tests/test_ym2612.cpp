// YM2612 emulation: pitch, levels, envelopes, routing, LFO, timers, status,
// DAC and the save-state rebuild, measured on the rendered samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state.h"
#include "ym2612.h"

namespace {

constexpr int kRate = 48000;
constexpr int kClock = 144 * kRate;  // chip rate equals the output rate

struct Stereo {
  std::vector<int16_t> l, r;
};

void wr(int part, int reg, int val)
{
  YM2612Write(0, part * 2, (uint8_t)reg);
  YM2612Write(0, part * 2 + 1, (uint8_t)val);
}

Stereo render(int n)
{
  Stereo s;
  s.l.resize(n);
  s.r.resize(n);
  int16_t *bufs[2] = {s.l.data(), s.r.data()};
  YM2612UpdateOne(0, bufs, n);
  return s;
}

// Channel 0-5, operator 1-4 -> register offset of that slot.
int slotreg(int base, int ch, int op)
{
  static const int ofs[4] = {0x0, 0x8, 0x4, 0xC};  // operators 1, 2, 3, 4
  return base + (ch % 3) + ofs[op - 1];
}

struct OpParams {
  int dt = 0, mul = 1, tl = 0, ks = 0, ar = 31, am = 0, d1r = 0, d2r = 0, d1l = 0, rr = 15,
      ssg = 0;
};

void setop(int ch, int op, const OpParams &p)
{
  int part = ch / 3;
  wr(part, slotreg(0x30, ch, op), (p.dt << 4) | p.mul);
  wr(part, slotreg(0x40, ch, op), p.tl);
  wr(part, slotreg(0x50, ch, op), (p.ks << 6) | p.ar);
  wr(part, slotreg(0x60, ch, op), (p.am << 7) | p.d1r);
  wr(part, slotreg(0x70, ch, op), p.d2r);
  wr(part, slotreg(0x80, ch, op), (p.d1l << 4) | p.rr);
  wr(part, slotreg(0x90, ch, op), p.ssg);
}

void setfreq(int ch, int fnum, int block)
{
  int part = ch / 3;
  wr(part, 0xA4 + ch % 3, (block << 3) | (fnum >> 8));
  wr(part, 0xA0 + ch % 3, fnum & 0xFF);
}

void setalg(int ch, int alg, int fb = 0)
{
  wr(ch / 3, 0xB0 + ch % 3, (fb << 3) | alg);
}

void keyon(int ch, int opmask)
{
  int code = (ch < 3 ? ch : ch + 1);
  wr(0, 0x28, (opmask << 4) | code);
}

// A channel playing one sine carrier: algorithm 7, only operator `op` sounds.
void sine(int ch, int fnum, int block, const OpParams &p = OpParams(), int op = 4)
{
  OpParams off;
  off.tl = 127;
  for (int o = 1; o <= 4; o++)
    setop(ch, o, o == op ? p : off);
  setalg(ch, 7);
  setfreq(ch, fnum, block);
  keyon(ch, 1 << (op - 1));
}

// Frequency from the spacing of the first and last upward zero crossing.
double measure_freq(const std::vector<int16_t> &x, double rate)
{
  int first = -1, last = -1, count = 0;
  for (size_t i = 1; i < x.size(); i++)
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (first < 0)
        first = (int)i;
      last = (int)i;
      count++;
    }
  if (count < 2)
    return 0;
  return (count - 1) * rate / (last - first);
}

double rms(const std::vector<int16_t> &x, size_t from = 0, size_t to = SIZE_MAX)
{
  if (to > x.size())
    to = x.size();
  double mean = 0;
  for (size_t i = from; i < to; i++)
    mean += x[i];
  mean /= (double)(to - from);
  double s = 0;
  for (size_t i = from; i < to; i++)
    s += (x[i] - mean) * (x[i] - mean);
  return std::sqrt(s / (double)(to - from));
}

int peak(const std::vector<int16_t> &x, size_t from = 0, size_t to = SIZE_MAX)
{
  if (to > x.size())
    to = x.size();
  int p = 0;
  for (size_t i = from; i < to; i++)
    p = std::max(p, std::abs((int)x[i]));
  return p;
}

// Magnitude of the DFT of x at frequency f.
double dft(const std::vector<int16_t> &x, double f, double rate)
{
  double re = 0, im = 0;
  for (size_t i = 0; i < x.size(); i++) {
    double a = 2 * M_PI * f * (double)i / rate;
    re += x[i] * std::cos(a);
    im += x[i] * std::sin(a);
  }
  return std::sqrt(re * re + im * im) / (double)x.size();
}

double expected_freq(int fnum, int block, double rate, double mul = 1)
{
  return fnum * std::pow(2.0, block - 1) * rate / 1048576.0 * mul;
}

class YM2612Test : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), 0); }
  void TearDown() override { YM2612Shutdown(); }
};

// ---------------------------------------------------------------------------

TEST(YM2612Kit, InitRefusesSecondChipSetAndBadArguments)
{
  ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), 0);
  EXPECT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), -1);
  YM2612Shutdown();
  EXPECT_EQ(ym2612_chips, nullptr);
  EXPECT_EQ(YM2612Init(0, kClock, kRate, nullptr, nullptr), -1);
  EXPECT_EQ(YM2612Init(YM2612_MAXCHIPS + 1, kClock, kRate, nullptr, nullptr), -1);
  EXPECT_EQ(YM2612Init(1, 0, kRate, nullptr, nullptr), -1);
  EXPECT_EQ(YM2612Init(1, kClock, 0, nullptr, nullptr), -1);
  EXPECT_EQ(YM2612Init(1, 7670442, 10, nullptr, nullptr), -1);  // too slow to resample
  ASSERT_EQ(YM2612Init(2, 7670442, 22050, nullptr, nullptr), 0);
  EXPECT_EQ(ym2612_numchips, 2);
  YM2612Shutdown();
  // calls without a chip set do nothing and render silence
  YM2612Write(0, 0, 0x28);
  EXPECT_EQ(YM2612Read(0, 0), 0);
  int16_t l[4] = {1, 1, 1, 1}, r[4] = {1, 1, 1, 1};
  int16_t *b[2] = {l, r};
  YM2612UpdateOne(0, b, 4);
  for (int i = 0; i < 4; i++)
    EXPECT_EQ(l[i] | r[i], 0);
}

TEST_F(YM2612Test, SilentAfterReset)
{
  Stereo s = render(2000);
  EXPECT_EQ(peak(s.l), 0);
  EXPECT_EQ(peak(s.r), 0);
}

TEST_F(YM2612Test, SineCarrierPitchFollowsFnumBlockAndMultiple)
{
  struct Case {
    int fnum, block, mul;
  } cases[] = {
    {617, 4, 1}, {1000, 4, 1}, {1200, 5, 1}, {500, 2, 1}, {1500, 6, 1},
    {2047, 3, 1}, {700, 0, 1}, {1000, 4, 2}, {1000, 4, 3}, {1000, 4, 0},
  };
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    OpParams p;
    p.mul = c.mul;
    sine(0, c.fnum, c.block, p);
    Stereo s = render(kRate);
    double want = expected_freq(c.fnum, c.block, kRate, c.mul ? c.mul : 0.5);
    double got = measure_freq(s.l, kRate);
    EXPECT_NEAR(got, want, want * 0.002) << "fnum " << c.fnum << " block " << c.block << " mul "
                                          << c.mul;
    EXPECT_GT(peak(s.l), 7000);
    EXPECT_EQ(s.l, s.r);  // both outputs on after reset
  }
}

TEST_F(YM2612Test, DetuneShiftsThePhaseIncrement)
{
  // fnum 1000, block 4: key code 17; DT 1/2/3 add 3/6/8, DT 5/6/7 subtract
  struct Case {
    int dt, delta;
  } cases[] = {{0, 0}, {1, 3}, {2, 6}, {3, 8}, {4, 0}, {5, -3}, {6, -6}, {7, -8}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    OpParams p;
    p.dt = c.dt;
    sine(0, 1000, 4, p);
    Stereo s = render(kRate);
    double want = (8000 + c.delta) * (double)kRate / 1048576.0;
    EXPECT_NEAR(measure_freq(s.l, kRate), want, 0.05) << "dt " << c.dt;
  }
}

TEST_F(YM2612Test, TotalLevelStepsAreThreeQuartersOfADecibel)
{
  double ref = 0;
  for (int tl : {0, 1, 2, 3, 4, 8, 12, 16, 24, 32}) {
    YM2612ResetChip(0);
    OpParams p;
    p.tl = tl;
    sine(0, 1000, 5, p);
    Stereo s = render(9600);
    double level = rms(s.l, 1000);
    if (tl == 0)
      ref = level;
    double db = 20 * std::log10(level / ref);
    EXPECT_NEAR(db, -0.75 * tl, tl > 16 ? 0.35 : 0.12) << "TL " << tl;
  }
  // TL 127 on the only carrier: silent
  YM2612ResetChip(0);
  OpParams p;
  p.tl = 127;
  sine(0, 1000, 5, p);
  EXPECT_LE(peak(render(4800).l), 32);
}

TEST_F(YM2612Test, KeyOffReleasesAtTheReleaseRate)
{
  // samples from key-off until the output stays at 0, per RR
  int silentafter[16] = {0};
  for (int rr : {6, 7, 8, 15}) {
    YM2612ResetChip(0);
    OpParams p;
    p.rr = rr;
    sine(0, 1000, 5, p);
    Stereo on = render(4800);
    EXPECT_GT(peak(on.l, 2400), 8000) << "rr " << rr;
    keyon(0, 0);  // key off
    Stereo off = render(4 * kRate);
    // the level falls block by block ...
    double prev = peak(on.l, 2400);
    for (size_t b = 0; b + 960 <= off.l.size(); b += 960) {
      double lv = peak(off.l, b, b + 960);
      EXPECT_LE(lv, prev * 1.01 + 2) << "rr " << rr << " at " << b;
      prev = lv;
    }
    // ... until it is silent
    int last = -1;
    for (size_t i = 0; i < off.l.size(); i++)
      if (off.l[i] != 0)
        last = (int)i;
    ASSERT_LT(last, (int)off.l.size() - 1) << "rr " << rr << " never fell silent";
    silentafter[rr] = last + 1;
  }
  // each RR step doubles the release speed
  EXPECT_NEAR((double)silentafter[6] / silentafter[7], 2.0, 0.3);
  EXPECT_NEAR((double)silentafter[7] / silentafter[8], 2.0, 0.3);
  // RR 15 (rate 62): gone within a few hundred envelope steps of 3 samples
  EXPECT_LT(silentafter[15], 400);
  EXPECT_LT(silentafter[15], silentafter[8]);
}

TEST_F(YM2612Test, DecayFallsToTheSustainLevelAndStays)
{
  for (int d1l : {2, 4, 8}) {  // 3 dB per step
    YM2612ResetChip(0);
    OpParams p;
    p.d1r = 20;
    p.d1l = d1l;
    p.d2r = 0;
    sine(0, 1000, 5, p);
    render(48000);
    Stereo late = render(4800);
    double db = 20 * std::log10(peak(late.l) / 8160.0);
    EXPECT_NEAR(db, -3.0 * d1l, 0.3) << "d1l " << d1l;
    Stereo later = render(4800);
    EXPECT_EQ(peak(later.l), peak(late.l));
  }
}

TEST_F(YM2612Test, AttackRateShapesTheRise)
{
  OpParams p;
  p.ar = 10;  // slow attack: level rises over time
  sine(0, 1000, 5, p);
  double l1 = rms(render(4800).l);
  double l2 = rms(render(4800).l);
  render(48000 * 2);
  double l3 = rms(render(4800).l);
  EXPECT_LT(l1, l2);
  EXPECT_LT(l2, l3);
  EXPECT_GT(l3, 5000);
}

TEST_F(YM2612Test, AlgorithmsRouteTheRightCarriers)
{
  // operators that reach the output on their own, per algorithm
  const int carriers[8] = {0x8, 0x8, 0x8, 0x8, 0xA, 0xE, 0xE, 0xF};
  for (int alg = 0; alg < 8; alg++)
    for (int op = 1; op <= 4; op++) {
      YM2612ResetChip(0);
      OpParams on, off;
      off.tl = 127;
      for (int o = 1; o <= 4; o++)
        setop(1, o, o == op ? on : off);
      setalg(1, alg);
      setfreq(1, 1000, 4);
      keyon(1, 1 << (op - 1));
      int pk = peak(render(2400).l);
      bool carrier = (carriers[alg] >> (op - 1)) & 1;
      if (carrier)
        EXPECT_GT(pk, 7000) << "alg " << alg << " op " << op;
      else
        EXPECT_EQ(pk, 0) << "alg " << alg << " op " << op;
    }
}

TEST_F(YM2612Test, ModulationAndFeedbackAddHarmonics)
{
  const double f = expected_freq(1000, 4, kRate);
  // pure sine: almost nothing at the second and third harmonics
  sine(0, 1000, 4);
  Stereo pure = render(kRate / 2);
  double fund = dft(pure.l, f, kRate);
  EXPECT_LT(dft(pure.l, 2 * f, kRate) + dft(pure.l, 3 * f, kRate), fund * 0.01);

  // algorithm 0 with operator 3 modulating operator 4
  YM2612ResetChip(0);
  OpParams car, mod, off;
  off.tl = 127;
  mod.tl = 20;
  setop(0, 1, off);
  setop(0, 2, off);
  setop(0, 3, mod);
  setop(0, 4, car);
  setalg(0, 0);
  setfreq(0, 1000, 4);
  keyon(0, 0xC);
  Stereo fm = render(kRate / 2);
  EXPECT_GT(dft(fm.l, 2 * f, kRate) + dft(fm.l, 3 * f, kRate), dft(fm.l, f, kRate) * 0.1);

  // operator 1 alone with feedback 0 and 6
  double h[2];
  for (int i = 0; i < 2; i++) {
    YM2612ResetChip(0);
    sine(0, 1000, 4, OpParams(), 1);
    setalg(0, 7, i ? 6 : 0);
    Stereo s = render(kRate / 2);
    h[i] = (dft(s.l, 2 * f, kRate) + dft(s.l, 3 * f, kRate)) / dft(s.l, f, kRate);
  }
  EXPECT_LT(h[0], 0.01);
  EXPECT_GT(h[1], 0.1);
}

TEST_F(YM2612Test, PanningSelectsOutputs)
{
  struct Case {
    int pan;
    bool left, right;
  } cases[] = {{0xC0, true, true}, {0x80, true, false}, {0x40, false, true}, {0x00, false, false}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    sine(4, 1000, 5);
    wr(1, 0xB5, c.pan);
    Stereo s = render(2400);
    EXPECT_EQ(peak(s.l) > 7000, c.left) << std::hex << c.pan;
    EXPECT_EQ(peak(s.r) > 7000, c.right) << std::hex << c.pan;
    EXPECT_EQ(peak(s.l) == 0, !c.left);
    EXPECT_EQ(peak(s.r) == 0, !c.right);
  }
}

TEST_F(YM2612Test, ChannelsMixAndEachPartAddressesItsOwn)
{
  sine(0, 1000, 4);
  int one = peak(render(4800).l);
  // the same note on channel 4 (part II) as well, both keyed on together
  YM2612ResetChip(0);
  sine(0, 1000, 4);
  sine(3, 1000, 4);
  int two = peak(render(4800).l);
  EXPECT_NEAR(two, 2 * one, 200);
}

TEST_F(YM2612Test, LfoAmplitudeModulationDepth)
{
  struct Case {
    int ams;
    double db;
  } cases[] = {{0, 0.0}, {1, 1.4}, {2, 5.9}, {3, 11.8}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    wr(0, 0x22, 0x08 | 7);  // LFO on, fastest rate
    OpParams p;
    p.am = 1;
    sine(0, 1000, 6, p);
    wr(0, 0xB4, 0xC0 | (c.ams << 4));
    Stereo s = render(kRate);
    // envelope of the output in windows shorter than an LFO period (640 samples)
    double lo = 1e9, hi = 0;
    for (size_t w = 4800; w + 40 <= s.l.size(); w += 40) {
      double p2 = peak(s.l, w, w + 40);
      lo = std::min(lo, p2);
      hi = std::max(hi, p2);
    }
    EXPECT_NEAR(20 * std::log10(hi / lo), c.db, 0.1 + c.db * 0.08) << "ams " << c.ams;
  }
}

TEST_F(YM2612Test, LfoPhaseModulationDepth)
{
  struct Case {
    int pms;
    double cents;
  } cases[] = {{0, 0}, {4, 14}, {6, 40}, {7, 80}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    wr(0, 0x22, 0x08 | 0);  // LFO on, slowest rate: ~3.5 Hz at this clock
    sine(0, 1200, 6);
    wr(0, 0xB4, 0xC0 | c.pms);
    Stereo s = render(kRate);
    // pitch in short windows
    double lo = 1e9, hi = 0;
    for (size_t w = 0; w + 2400 <= s.l.size(); w += 1200) {
      std::vector<int16_t> part(s.l.begin() + (long)w, s.l.begin() + (long)w + 2400);
      double f = measure_freq(part, kRate);
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
    double spread = 1200 * std::log2(hi / lo) / 2;  // half the peak-to-peak, in cents
    EXPECT_NEAR(spread, c.cents, 1.0 + c.cents * 0.15) << "pms " << c.pms;
  }
}

TEST_F(YM2612Test, SsgEnvelopeShapes)
{
  // D1R fast, D1L 0: with SSG-EG the envelope reaches its end quickly
  enum Late { kSilent, kLoud, kCycling };
  struct Case {
    int shape;
    Late late;
  } cases[] = {{8, kCycling}, {9, kSilent}, {10, kCycling}, {11, kLoud},
               {12, kCycling}, {13, kLoud}, {14, kCycling}, {15, kSilent}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    OpParams p;
    p.d1r = 24;
    p.d2r = 24;
    p.ssg = c.shape;
    sine(0, 1000, 6, p);
    render(24000);
    Stereo s = render(24000);
    double lo = 1e9, hi = 0;
    for (size_t w = 0; w + 48 <= s.l.size(); w += 48) {
      double pk = peak(s.l, w, w + 48);
      lo = std::min(lo, pk);
      hi = std::max(hi, pk);
    }
    switch (c.late) {
    case kSilent: EXPECT_LT(hi, 100) << "shape " << c.shape; break;
    case kLoud: EXPECT_GT(lo, 7000) << "shape " << c.shape; break;
    case kCycling:
      EXPECT_GT(hi, 7000) << "shape " << c.shape;
      EXPECT_LT(lo, 600) << "shape " << c.shape;
      break;
    }
  }
}

TEST_F(YM2612Test, Channel3SpecialModeGivesOperatorsTheirOwnPitch)
{
  // operator 1 keyed alone; the special registers A9/AD hold another note
  for (int special : {0, 1}) {
    YM2612ResetChip(0);
    sine(2, 1000, 4, OpParams(), 1);
    wr(0, 0xAD, (5 << 3) | (600 >> 8));
    wr(0, 0xA9, 600 & 0xFF);
    wr(0, 0x27, special ? 0x40 : 0x00);
    Stereo s = render(kRate);
    double want = special ? expected_freq(600, 5, kRate) : expected_freq(1000, 4, kRate);
    EXPECT_NEAR(measure_freq(s.l, kRate), want, want * 0.002) << "special " << special;
  }
  // operator 4 keeps the channel's own frequency in special mode; operator 3 uses A8/AC
  struct Case {
    int op, fnum, block;
  } cases[] = {{4, 1000, 4}, {3, 800, 3}, {2, 900, 5}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    sine(2, 1000, 4, OpParams(), c.op);
    wr(0, 0xAC, (3 << 3) | (800 >> 8));
    wr(0, 0xA8, 800 & 0xFF);
    wr(0, 0xAE, (5 << 3) | (900 >> 8));
    wr(0, 0xAA, 900 & 0xFF);
    wr(0, 0x27, 0x40);
    Stereo s = render(kRate);
    double want = expected_freq(c.fnum, c.block, kRate);
    EXPECT_NEAR(measure_freq(s.l, kRate), want, want * 0.002) << "op " << c.op;
  }
}

TEST_F(YM2612Test, DacReplacesChannelSix)
{
  sine(5, 1000, 5);
  Stereo fm = render(2400);
  EXPECT_GT(peak(fm.l), 7000);
  for (int v : {0x00, 0x40, 0x80, 0xC0, 0xFF}) {
    wr(0, 0x2B, 0x80);
    wr(0, 0x2A, v);
    Stereo s = render(480);
    for (size_t i = 0; i < s.l.size(); i++) {
      ASSERT_EQ(s.l[i], (v - 128) * 64) << "dac " << v;
      ASSERT_EQ(s.r[i], (v - 128) * 64) << "dac " << v;
    }
  }
  // channel 6's panning applies to the DAC
  wr(1, 0xB6, 0x80);
  Stereo s = render(100);
  EXPECT_EQ(s.l[50], (0xFF - 128) * 64);
  EXPECT_EQ(s.r[50], 0);
  // the DAC leaves other channels alone, and switching it off brings the FM back
  wr(1, 0xB6, 0xC0);
  sine(0, 1000, 4);
  wr(0, 0x2A, 0x80);
  Stereo mix = render(2400);
  EXPECT_GT(peak(mix.l), 7000);
  wr(0, 0x2B, 0x00);
  EXPECT_GT(peak(render(2400).l), 10000);
}

// ---------------------------------------------------------------------------
// Timers and status

// Number of samples rendered one by one until the status has `bit` set.
int samples_until(int bit, int limit)
{
  int16_t l, r;
  int16_t *b[2] = {&l, &r};
  for (int n = 1; n <= limit; n++) {
    YM2612UpdateOne(0, b, 1);
    if (YM2612Read(0, 0) & bit)
      return n;
  }
  return -1;
}

TEST_F(YM2612Test, TimerAOverflowsAfter1024MinusValueSamples)
{
  for (int v : {0, 1, 512, 1000, 1023}) {
    YM2612ResetChip(0);
    wr(0, 0x24, v >> 2);
    wr(0, 0x25, v & 3);
    wr(0, 0x27, 0x05);  // run A, flag A enabled
    EXPECT_EQ(samples_until(1, 2048), 1024 - v) << "value " << v;
    EXPECT_EQ(YM2612Read(0, 0) & 3, 1);
    // the flag stays until reset, and the timer has reloaded meanwhile
    wr(0, 0x27, 0x15);
    EXPECT_EQ(YM2612Read(0, 0) & 3, 0);
    EXPECT_EQ(samples_until(1, 2048), 1024 - v) << "value " << v << " (reload)";
  }
}

TEST_F(YM2612Test, TimerBOverflowsAfter16Times256MinusValueSamples)
{
  for (int v : {0, 100, 200, 255}) {
    YM2612ResetChip(0);
    wr(0, 0x26, v);
    wr(0, 0x27, 0x0A);  // run B, flag B enabled
    EXPECT_EQ(samples_until(2, 8192), 16 * (256 - v)) << "value " << v;
    EXPECT_EQ(YM2612Read(0, 0) & 3, 2);
    wr(0, 0x27, 0x2A);
    EXPECT_EQ(YM2612Read(0, 0) & 3, 0);
    EXPECT_EQ(samples_until(2, 8192), 16 * (256 - v)) << "value " << v << " (reload)";
  }
}

TEST_F(YM2612Test, TimerControlBits)
{
  // enable bit clear: the timer runs but the flag never rises
  wr(0, 0x24, 0xFF);
  wr(0, 0x25, 0x03);
  wr(0, 0x27, 0x01);
  EXPECT_EQ(samples_until(1, 100), -1);
  // a stopped timer never overflows
  wr(0, 0x27, 0x04);
  EXPECT_EQ(samples_until(1, 3000), -1);
  // both timers at once: independent flags, each reset on its own
  wr(0, 0x24, 0xFA);  // timer A 1000: 24 samples
  wr(0, 0x25, 0x00);
  wr(0, 0x26, 0xFF);  // timer B: 16 samples
  wr(0, 0x27, 0x0F);
  EXPECT_EQ(samples_until(2, 100), 16);
  EXPECT_EQ(YM2612Read(0, 0) & 3, 2);
  EXPECT_EQ(samples_until(1, 100), 8);
  EXPECT_EQ(YM2612Read(0, 0) & 3, 3);
  wr(0, 0x27, 0x1F);  // reset A only (B flag stays)
  EXPECT_EQ(YM2612Read(0, 0) & 3, 2);
  wr(0, 0x27, 0x3F);
  EXPECT_EQ(YM2612Read(0, 0) & 3, 0);
  // a new timer A value takes effect at the next reload
  YM2612ResetChip(0);
  wr(0, 0x24, 0xFA);
  wr(0, 0x25, 0x00);  // 24 samples
  wr(0, 0x27, 0x05);
  wr(0, 0x24, 0xF0);  // 64 samples from the next period on
  EXPECT_EQ(samples_until(1, 100), 24);
  wr(0, 0x27, 0x15);
  EXPECT_EQ(samples_until(1, 100), 64);
}

TEST_F(YM2612Test, InterruptOutputFollowsTheFlags)
{
  static int irqs[8], nirq;
  nirq = 0;
  YM2612Shutdown();
  ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr,
                       [](int chip, int irq) {
                         if (nirq < 8)
                           irqs[nirq++] = chip * 10 + irq;
                       }),
            0);
  wr(0, 0x24, 0xFF);
  wr(0, 0x25, 0x03);
  YM2612Write(0, 0, 0x27);
  EXPECT_EQ(YM2612Write(0, 1, 0x05), 0);
  EXPECT_EQ(samples_until(1, 10), 1);
  EXPECT_EQ(YM2612Write(0, 0, 0x27), 1);  // interrupt output reported by writes
  EXPECT_EQ(YM2612Write(0, 1, 0x15), 0);
  ASSERT_EQ(nirq, 2);
  EXPECT_EQ(irqs[0], 1);
  EXPECT_EQ(irqs[1], 0);
}

TEST_F(YM2612Test, TimersKeepChipTimeAtOtherOutputRates)
{
  // NTSC clock, 22050 Hz output: timer A 0 needs 1024 chip samples
  YM2612Shutdown();
  const int clock = 7670442;
  ASSERT_EQ(YM2612Init(1, clock, 22050, nullptr, nullptr), 0);
  const double chiprate = clock / 144.0;
  struct Case {
    int reg, val, ctl, bit, chipsamples;
  } cases[] = {{0x24, 0x00, 0x05, 1, 1024}, {0x24, 0x80, 0x05, 1, 512}, {0x26, 0x00, 0x0A, 2, 4096}};
  for (const Case &c : cases) {
    YM2612ResetChip(0);
    wr(0, c.reg, c.val);
    wr(0, c.ctl == 0x05 ? 0x25 : 0x26, c.ctl == 0x05 ? 0 : c.val);
    wr(0, 0x27, c.ctl);
    int n = samples_until(c.bit, 10000);
    double want = c.chipsamples * 22050.0 / chiprate;
    EXPECT_NEAR(n, want, 1.0) << "reg " << std::hex << c.reg << " val " << c.val;
  }
  // a block of output samples advances the timers as much as single samples do
  YM2612ResetChip(0);
  wr(0, 0x24, 0x00);
  wr(0, 0x25, 0x00);
  wr(0, 0x27, 0x05);
  std::vector<int16_t> l(420), r(420);
  int16_t *b[2] = {l.data(), r.data()};
  YM2612UpdateOne(0, b, 420);  // 1014 chip samples
  EXPECT_EQ(YM2612Read(0, 0) & 1, 0);
  YM2612UpdateOne(0, b, 6);    // past 1024
  EXPECT_EQ(YM2612Read(0, 0) & 1, 1);
}

TEST_F(YM2612Test, CsmKeysChannelThreeOnEachTimerAOverflow)
{
  OpParams p;
  p.rr = 15;
  OpParams off;
  off.tl = 127;
  setop(2, 1, off);
  setop(2, 2, off);
  setop(2, 3, off);
  setop(2, 4, p);
  setalg(2, 7);
  setfreq(2, 1000, 5);
  wr(0, 0x24, 0x00);  // 1024 samples per overflow
  wr(0, 0x25, 0x00);
  Stereo before = render(3000);
  EXPECT_EQ(peak(before.l), 0);
  wr(0, 0x27, 0x81);  // CSM, run timer A
  Stereo s = render(1024 * 3);
  // silent until the first overflow, then a short burst after each one
  EXPECT_EQ(peak(s.l, 0, 1023), 0);
  EXPECT_GT(peak(s.l, 1024, 1124), 2000);
  EXPECT_EQ(peak(s.l, 1400, 2047), 0);
  EXPECT_GT(peak(s.l, 2048, 2148), 2000);
  // special mode alone does not key the channel
  wr(0, 0x27, 0x41);
  Stereo quiet = render(3000);
  EXPECT_EQ(peak(quiet.l, 500), 0);
}

TEST_F(YM2612Test, StatusReadsBusyAndMirrors)
{
  EXPECT_EQ(YM2612Read(0, 0), 0);
  YM2612Write(0, 0, 0x30);  // address write: not busy
  EXPECT_EQ(YM2612Read(0, 0) & 0x80, 0);
  YM2612Write(0, 1, 0x01);  // data write: busy for a while
  for (int i = 0; i < YM2612_BUSYREADS; i++)
    EXPECT_EQ(YM2612Read(0, 0) & 0x80, 0x80) << "read " << i;
  EXPECT_EQ(YM2612Read(0, 0) & 0x80, 0);
  // time passing clears it as well
  YM2612Write(0, 3, 0x01);
  render(1);
  EXPECT_EQ(YM2612Read(0, 0), 0);
  // ports 1-3 give back the last status read from port 0
  wr(0, 0x24, 0xFF);
  wr(0, 0x25, 0x03);
  wr(0, 0x27, 0x05);
  render(1);
  EXPECT_EQ(YM2612Read(0, 2), 0x00);  // port 0 not read since the flag rose
  EXPECT_EQ(YM2612Read(0, 0), 0x01);
  EXPECT_EQ(YM2612Read(0, 1), 0x01);
  EXPECT_EQ(YM2612Read(0, 2), 0x01);
  EXPECT_EQ(YM2612Read(0, 3), 0x01);
  // ... and that value fades when port 0 is left alone
  render(YM2612_STATUSHOLD);
  EXPECT_EQ(YM2612Read(0, 2), 0x00);
}

TEST_F(YM2612Test, ResetSilencesAndStopsTimers)
{
  sine(0, 1000, 4);
  wr(0, 0x24, 0xFF);
  wr(0, 0x25, 0x03);
  wr(0, 0x27, 0x05);
  render(100);
  EXPECT_NE(YM2612Read(0, 0) & 1, 0);
  YM2612ResetChip(0);
  EXPECT_EQ(YM2612Read(0, 0), 0);
  Stereo s = render(2000);
  EXPECT_EQ(peak(s.l), 0);
  EXPECT_EQ(samples_until(1, 2000), -1);
  EXPECT_EQ(ym2612_chips[0].regs[0xB4], 0xC0);
  EXPECT_EQ(ym2612_chips[0].regs[0x1B6], 0xC0);
}

// ---------------------------------------------------------------------------
// The status through a long run

// What the status port shows, worked out from the writes and the time alone:
// the timers counted over each stretch of time at once (to the next
// overflow, then whole periods), the busy reads and the mirrored value's age.
struct StatusModel {
  uint64_t step = 0, time = 0;   // chip samples per output sample, 32.32; 0 direct
  uint32_t address = 0, mode = 0, status = 0, timera = 0, cnta = 0, timerb = 0, cntb = 0;
  uint32_t busy = 0, last = 0, age = YM2612_STATUSHOLD;
  uint8_t r24 = 0, r25 = 0;

  void reset()
  {
    *this = StatusModel{step};
  }
  static bool run(uint32_t &cnt, uint32_t reload, uint32_t top, uint64_t k)
  {
    const uint64_t first = cnt < top ? top - cnt : 1;
    if (k < first) {
      cnt += (uint32_t)k;
      return false;
    }
    cnt = reload + (uint32_t)((k - first) % (top - reload));
    return true;
  }
  void advance(int n)
  {
    if (n <= 0)
      return;
    busy = 0;
    uint64_t k = (uint64_t)n;
    if (step) {
      time += (uint64_t)n * step;
      k = time >> 32;
      time &= 0xFFFFFFFFu;
    }
    if ((mode & 1) && run(cnta, timera, 1024, k) && (mode & 4))
      status |= 1;
    if ((mode & 2) && run(cntb, timerb << 4, 4096, k) && (mode & 8))
      status |= 2;
    age = (uint32_t)std::min<uint64_t>(YM2612_STATUSHOLD, age + k);
  }
  int write(int port, uint8_t v)
  {
    if (!(port & 1)) {
      address = (uint32_t)((port & 2) << 7 | v);
    } else {
      busy = YM2612_BUSYREADS;
      if (address == 0x24 || address == 0x25) {
        (address == 0x24 ? r24 : r25) = v;
        timera = (uint32_t)r24 << 2 | (r25 & 3);
      } else if (address == 0x26) {
        timerb = v;
      } else if (address == 0x27) {
        if ((v & 1) && !(mode & 1))
          cnta = timera;
        if ((v & 2) && !(mode & 2))
          cntb = timerb << 4;
        if (v & 0x10)
          status &= ~1u;
        if (v & 0x20)
          status &= ~2u;
        mode = v & 0xCF;
      }
    }
    return status ? 1 : 0;
  }
  uint8_t read(int port)
  {
    if ((port & 3) == 0) {
      last = status | (busy ? 0x80 : 0);
      busy -= busy > 0;
      age = 0;
      return (uint8_t)last;
    }
    return age < YM2612_STATUSHOLD ? (uint8_t)last : 0;
  }
};

// A long pseudo-random run of writes (timer, key, CSM and other registers),
// time passing, status reads on every port, resets and rebuilds: every read
// and every write's interrupt output is what the model says, at the chip's
// own rate and resampled.
TEST(YM2612Status, TimersBusyAndMirrorThroughWritesTimeResetsAndRebuilds)
{
  for (int rate : {kRate, 22050}) {
    SCOPED_TRACE(rate);
    ASSERT_EQ(YM2612Init(1, kClock, rate, nullptr, nullptr), 0);
    StatusModel m;
    if (rate != kRate)
      m.step = ((uint64_t)kClock << 32) / (144ull * (uint64_t)rate);
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    static const uint8_t regs[] = {0x24, 0x25, 0x26, 0x27, 0x27, 0x27, 0x28, 0x2A, 0x40, 0xA0};
    static const uint8_t modes[] = {0x05, 0x0A, 0x0F, 0x15, 0x2A, 0x3F, 0x85, 0x81, 0x45, 0x00};
    std::vector<int16_t> l(64), r(64);
    int16_t *bufs[2] = {l.data(), r.data()};
    int reads = 0, raised = 0, busy = 0;
    for (int step = 0; step < 20000; step++) {
      const uint32_t kind = next(100);
      if (kind < 40) {
        const int part = (int)next(2);
        const uint8_t reg = regs[next(sizeof regs)];
        uint8_t value = (uint8_t)next(256);
        if (reg == 0x27)
          value = modes[next(sizeof modes)];
        for (int port : {2 * part, 2 * part + 1}) {
          const uint8_t v = port & 1 ? value : reg;
          EXPECT_EQ(YM2612Write(0, port, v), m.write(port, v)) << "step " << step;
        }
      } else if (kind < 65) {
        const int n = (int)next(40);
        YM2612UpdateOne(0, bufs, n);
        m.advance(n);
      } else if (kind < 99) {
        const int port = next(3) ? 0 : (int)next(4);
        const uint8_t want = m.read(port);
        ASSERT_EQ(YM2612Read(0, port), want) << "step " << step << " port " << port;
        reads++;
        raised += (want & 3) != 0;
        busy += (want & 0x80) != 0;
      } else if (next(2)) {
        YM2612ResetChip(0);
        m.reset();
      } else {
        YM2612_rebuild(0);
      }
    }
    // The run went through the states that matter.
    EXPECT_GT(reads, 5000);
    EXPECT_GT(raised, 100);
    EXPECT_GT(busy, 100);
    YM2612Shutdown();
  }
}

// ---------------------------------------------------------------------------
// Resampling

TEST(YM2612Resample, ToneSurvivesAndAliasesAreSuppressed)
{
  const int clock = 7670442;
  const double chiprate = clock / 144.0;
  ASSERT_EQ(YM2612Init(1, clock, 22050, nullptr, nullptr), 0);
  // a tone well inside the pass band keeps pitch and level
  sine(0, 1200, 4);
  Stereo s = render(22050);
  double f = expected_freq(1200, 4, chiprate);
  std::vector<int16_t> settled(s.l.begin() + 2000, s.l.end());
  EXPECT_NEAR(measure_freq(settled, 22050), f, f * 0.002);
  EXPECT_GT(peak(s.l, 2000), 7600);
  EXPECT_LT(peak(s.l, 2000), 8400);
  // a tone above the output's Nyquist frequency (about 16 kHz) must not fold
  // back into the audible band as a 6 kHz alias
  YM2612ResetChip(0);
  const int fnum = 1230, block = 7;  // multiple 4: 1230 * 64 * 4 * chiprate / 2^20 = 16 kHz
  double hi = expected_freq(fnum, block, chiprate, 4);
  ASSERT_GT(hi, 15000);
  OpParams p;
  p.mul = 4;
  sine(0, fnum, block, p);
  Stereo a = render(22050);
  double alias = 22050 - hi;
  std::vector<int16_t> tail(a.l.begin() + 2000, a.l.end());
  EXPECT_LT(dft(tail, alias, 22050), 8168 / 2 * 0.002);  // below -54 dB
  YM2612Shutdown();
}

// ---------------------------------------------------------------------------
// Save-state rebuild

TEST_F(YM2612Test, RebuildFromShadowAndRunningStateResumesIdentically)
{
  // a busy chip: several channels, LFO, special mode, timers
  wr(0, 0x22, 0x0B);
  sine(0, 1000, 4);
  OpParams p;
  p.d1r = 10;
  p.d1l = 3;
  p.am = 1;
  sine(1, 700, 5, p);
  wr(0, 0xB5, 0xF3);
  sine(4, 1500, 3, p, 2);
  setalg(4, 7, 5);
  wr(0, 0xAD, 0x22);
  wr(0, 0xA9, 0x80);
  wr(0, 0x27, 0x40);
  sine(2, 900, 4, OpParams(), 1);
  wr(0, 0x26, 0x80);
  wr(0, 0x27, 0x4A);
  wr(0, 0xA4, 0x2B);  // latched but not yet applied
  render(5000);

  ym2612_chip saved = ym2612_chips[0];
  Stereo ref = render(3000);

  // bring back only what a state file holds (the register shadow and the
  // running items), spoil everything derived, and rebuild
  ym2612_chips[0] = saved;
  ym2612_chip &c = ym2612_chips[0];
  for (auto &ch : c.ch) {
    ch.fnum = 0;
    ch.block = 0;
    ch.alg = 0;
    ch.fb = 0;
    ch.left = ch.right = 0;
    ch.ams = ch.pms = 0;
    for (auto &s : ch.slot) {
      s.inc = 0;
      s.ar = s.d1r = s.d2r = s.rr = 0;
      s.sl = 0;
      s.mul = s.dt = 0;
    }
  }
  c.lfoon = 0;
  std::memset(c.fnum3, 0, sizeof c.fnum3);
  YM2612_rebuild(0);
  Stereo again = render(3000);
  EXPECT_EQ(again.l, ref.l);
  EXPECT_EQ(again.r, ref.r);
  // the latch waiting for its A0 write survives too
  EXPECT_EQ(c.fnumlatch, 0x2B);
}

TEST_F(YM2612Test, RebuildClampsRunningStateOutOfRange)
{
  ym2612_chip &c = ym2612_chips[0];
  for (auto &ch : c.ch) {
    ch.fbout[0] = 0x7FFFFFFF;
    ch.fbout[1] = -0x7FFFFFFF;
    for (auto &s : ch.slot) {
      s.phase = 0xFFFFFFFF;
      s.state = 0xFF;
      s.volume = 0xFFFFFFFF;
    }
  }
  c.timera = 0xFFFFFFFF;
  c.timeracnt = 0xFFFFFFFF;
  c.timerbcnt = 0xFFFFFFFF;
  c.address = 0xFFFFFFFF;
  c.mode = 0xFF;
  YM2612_rebuild(0);
  EXPECT_LE(c.timera, 1023u);
  EXPECT_LT(c.timeracnt, 1024u);
  EXPECT_LT(c.timerbcnt, 4096u);
  EXPECT_LE(c.address, 0x1FFu);
  for (auto &ch : c.ch)
    for (auto &s : ch.slot) {
      EXPECT_LE(s.volume, 0x3FFu);
      EXPECT_LE(s.phase, 0xFFFFFu);
      EXPECT_LE(s.state & 7, 3);
    }
  render(5000);  // runs without faults
}

// Saves the chip set through the state item layer into a file image.
std::vector<uint8_t> save_items(void)
{
  FILE *f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  std::fputs("test state\n", f);
  state_outputfile = f;
  state_transfermode = 0;
  YM2612_save_state();
  state_outputfile = nullptr;
  std::vector<uint8_t> image((size_t)std::ftell(f));
  std::rewind(f);
  EXPECT_EQ(std::fread(image.data(), 1, image.size(), f), image.size());
  std::fclose(f);
  return image;
}

void load_items(const std::vector<uint8_t> &image)
{
  ASSERT_EQ(state_parse(image.data(), image.size(), "test state"), 0);
  state_transfermode = 1;
  YM2612_save_state();
  state_transfermode = 0;
  state_freelist();
}

TEST_F(YM2612Test, SaveStateItemsHaveTheirNamesWidthsAndCounts)
{
  std::vector<uint8_t> image = save_items();
  ASSERT_EQ(state_parse(image.data(), image.size(), "test state"), 0);
  struct Item {
    const char *module, *item;
    int width;
    uint32_t count;
  } items[] = {
    {"YM2612", "regs", 1, 512},        {"YM2612", "address", 1, 1},
    {"YM2612", "IRQ", 1, 1},           {"YM2612", "IRQ MASK", 1, 1},
    {"YM2612", "status", 1, 1},        {"YM2612", "mode", 4, 1},
    {"YM2612", "prescaler", 1, 1},     {"YM2612", "freq latch", 1, 1},
    {"YM2612", "TIMER A", 4, 1},       {"YM2612", "TIMER Acnt", 4, 1},
    {"YM2612", "TIMER B", 1, 1},       {"YM2612", "TIMER Bcnt", 4, 1},
    {"YM2612", "slot3fc", 4, 3},       {"YM2612", "slot3fh", 1, 1},
    {"YM2612", "slot3kc", 1, 3},       {"YM2612", "address1", 4, 1},
    {"YM2612.CH0", "feedback", 4, 2},  {"YM2612.CH5", "phasestep", 4, 1},
    {"YM2612.CH0.SLOT1", "phasecount", 4, 1}, {"YM2612.CH3.SLOT3", "state", 1, 1},
    {"YM2612.CH5.SLOT2", "volume", 4, 1},     {"YM2612.CH2.SLOT4", "totallevel", 4, 1},
  };
  for (const Item &it : items)
    EXPECT_NE(state_find(it.module, it.item, 0, it.width, it.count), nullptr)
        << it.module << "/" << it.item;
  // 16 chip items, 6 x 2 channel items, 24 x 4 slot items
  int n = 0;
  for (const state_entry *e = state_statelist; e; e = e->next)
    n++;
  EXPECT_EQ(n, 16 + 12 + 96);
  // the slots of each channel come in register order: operators 1, 3, 2, 4
  std::vector<std::string> order;
  for (const state_entry *e = state_statelist; e; e = e->next)
    if (std::strncmp(e->module, "YM2612.CH1.SLOT", 15) == 0 && std::strcmp(e->item, "state") == 0)
      order.insert(order.begin(), e->module);
  EXPECT_EQ(order, (std::vector<std::string>{"YM2612.CH1.SLOT1", "YM2612.CH1.SLOT3",
                                             "YM2612.CH1.SLOT2", "YM2612.CH1.SLOT4"}));
  state_freelist();
}

TEST_F(YM2612Test, SavedStateResumesIdenticallyAfterLoad)
{
  // steady notes (envelopes settled, no LFO), panning, feedback, special
  // mode with its own pitch, a key held on part II, both timers mid-count,
  // a flag raised and the DAC on
  sine(0, 1000, 4);
  OpParams p;
  p.tl = 10;
  sine(1, 700, 5, p, 2);
  setalg(1, 4, 6);
  wr(0, 0xB5, 0x80);
  sine(2, 900, 4, OpParams(), 1);
  wr(0, 0xAD, 0x22);
  wr(0, 0xA9, 0x80);
  sine(4, 1500, 3, p, 3);
  wr(1, 0x2A, 0x00);
  wr(0, 0x2A, 0xA0);
  wr(0, 0x2B, 0x80);
  wr(0, 0x24, 0x40);
  wr(0, 0x25, 0x01);
  wr(0, 0x26, 0x30);
  wr(0, 0x27, 0x4F);
  wr(0, 0xA4, 0x19);  // latched, waiting for its A0 write
  render(4321);
  ASSERT_NE(YM2612Read(0, 0) & 3, 0);

  std::vector<uint8_t> image = save_items();
  Stereo ref = render(3000);
  uint8_t refstatus = YM2612Read(0, 0);
  wr(0, 0xA0, 0x55);
  Stereo reflatch = render(500);

  YM2612Shutdown();
  ASSERT_EQ(YM2612Init(1, kClock, kRate, nullptr, nullptr), 0);
  load_items(image);
  Stereo again = render(3000);
  EXPECT_EQ(again.l, ref.l);
  EXPECT_EQ(again.r, ref.r);
  EXPECT_EQ(YM2612Read(0, 0), refstatus);
  wr(0, 0xA0, 0x55);
  Stereo againlatch = render(500);
  EXPECT_EQ(againlatch.l, reflatch.l);
}

TEST_F(YM2612Test, SaveStateWithOnlyTheRegisterShadowRebuildsParameters)
{
  sine(0, 1000, 4);
  wr(0, 0x27, 0x05);
  render(100);
  std::vector<uint8_t> image = save_items();
  // keep the header line and the first item (the register shadow) only
  size_t end = 0;
  while (image[end] != '\n')
    end++;
  end++;
  for (int z = 0; z < 2; z++)
    while (image[end++] != 0) {
    }
  end += 1 + 1 + 4 + 512;
  image.resize(end);
  YM2612ResetChip(0);
  load_items(image);
  const ym2612_chip &c = ym2612_chips[0];
  EXPECT_EQ(c.ch[0].fnum, 1000);                 // rebuilt from the shadow
  EXPECT_EQ(c.ch[0].block, 4);
  EXPECT_EQ(c.ch[0].alg, 7);
  EXPECT_EQ(c.ch[0].slot[3].inc, 8000u);
  EXPECT_EQ(c.mode, 0);                          // missing items are zero
  EXPECT_EQ(c.ch[0].slot[3].state, 0);
  render(3000);
}

}  // namespace
