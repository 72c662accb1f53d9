// YM2612 (OPN2) FM synthesiser emulation.
//
// Chip timing: one chip sample every 144 input clocks.  Per chip sample the
// timers count, the LFO and (every third sample) the envelope generator step,
// and all 24 operators are evaluated.  The chip's stereo output is fed
// through a windowed-sinc polyphase low-pass into the output rate.
//
// Operator arithmetic follows the chip's own: a 20-bit phase accumulator whose
// top 10 bits address a quarter-wave log-sine table, attenuation added in the
// log domain (envelope 10 bits at 0.09375 dB, total level 0.75 dB per step),
// and an exponent table turning the sum back into a 14-bit signed value.  A
// modulator's output is halved and added to the carrier's 10-bit phase.
// Channel sums saturate at 14 bits and go through the chip's 9-bit DAC.
#include "ym2612.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "state.h"

ym2612_chip *ym2612_chips = nullptr;
int ym2612_numchips = 0;

// Resampler state of one chip: the last chip samples (stored twice, so that
// the filter reads them contiguously) and the output position between them.
// Channel outputs and the DAC are multiples of 32 (the 9-bit DAC), so a chip
// sample is kept as its multiple of 32: six channels at most 1536, which
// lets the filter multiply 16-bit numbers.
constexpr int YM2612_RING = 256;     // chip samples kept
constexpr int YM2612_TAPS = 64;      // filter length in chip samples
constexpr int YM2612_PHASES = 512;   // filter phases per chip sample
struct ym2612_resampler {
  uint64_t step;          // chip samples per output sample, 32.32
  uint64_t time;          // output position past the newest chip sample, 32.32
  int direct;             // output rate equals the chip rate: no filter
  uint32_t pos;           // next write position, 0..YM2612_RING-1
  int16_t left[YM2612_RING * 2];
  int16_t right[YM2612_RING * 2];
};

namespace {

ym2612_resampler ym2612_rs[YM2612_MAXCHIPS];
int16_t ym2612_fir[YM2612_PHASES][YM2612_TAPS];  // Q15, oldest tap first
YM2612TimerHandler ym2612_timerhandler = nullptr;
YM2612IrqHandler ym2612_irqhandler = nullptr;

// ---------------------------------------------------------------------------
// Tables

uint16_t ym2612_logsin[256];   // -log2(sin) of a quarter wave, 8 fraction bits
uint16_t ym2612_exp[256];      // (2^(i/256) - 1) * 1024
// The two combined for the operators: the log-sine of a half wave by 9-bit
// phase, and the exponent step's output (magnitude) by log-domain sum.
constexpr int YM2612_EXPTAB = 6144;   // above the largest log-sine plus 895 << 2
uint16_t ym2612_sintab[512];
int16_t ym2612_exptab[YM2612_EXPTAB];
int32_t ym2612_pmcoef[8][8];   // LFO phase-modulation depth per PMS and step
bool ym2612_tablesready = false;

// Detune in phase-increment units per key code, for DT 0-3 (4-7 negate).
constexpr uint8_t ym2612_dttab[4][32] = {
  {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,
   2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 8, 8, 8},
  {1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5,
   5, 6, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14, 16, 16, 16, 16},
  {2, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7,
   8, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 20, 22, 22, 22, 22},
};

// Envelope increments: rates 0-47 by (rate & 3), then rates 48-63.
constexpr uint8_t ym2612_eginclow[4][8] = {
  {0, 1, 0, 1, 0, 1, 0, 1},
  {0, 1, 0, 1, 1, 1, 0, 1},
  {0, 1, 1, 1, 0, 1, 1, 1},
  {0, 1, 1, 1, 1, 1, 1, 1},
};
constexpr uint8_t ym2612_eginchigh[16][8] = {
  {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2},
  {1, 2, 1, 2, 1, 2, 1, 2}, {1, 2, 2, 2, 1, 2, 2, 2},
  {2, 2, 2, 2, 2, 2, 2, 2}, {2, 2, 2, 4, 2, 2, 2, 4},
  {2, 4, 2, 4, 2, 4, 2, 4}, {2, 4, 4, 4, 2, 4, 4, 4},
  {4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 8, 4, 4, 4, 8},
  {4, 8, 4, 8, 4, 8, 4, 8}, {4, 8, 8, 8, 4, 8, 8, 8},
  {8, 8, 8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8},
  {8, 8, 8, 8, 8, 8, 8, 8}, {8, 8, 8, 8, 8, 8, 8, 8},
};

// Chip samples per LFO step, by rate.
constexpr uint16_t ym2612_lfoperiod[8] = {108, 77, 71, 67, 62, 44, 8, 5};
// Phase-modulation depth in cents at the LFO peak, by PMS.
constexpr double ym2612_pmcents[8] = {0, 3.4, 6.7, 10, 14, 20, 40, 80};
// AM attenuation shift by AMS (0 = none: 126 >> 8 = 0).
constexpr uint8_t ym2612_amshift[4] = {8, 3, 1, 0};
// Register offset (0-3 for +0, +4, +8, +0xC) to operator index.
constexpr uint8_t ym2612_opofs[4] = {0, 2, 1, 3};

void ym2612_buildtables(void)
{
  if (ym2612_tablesready)
    return;
  for (int i = 0; i < 256; i++) {
    double s = std::sin((2 * i + 1) * M_PI / 1024.0);
    ym2612_logsin[i] = (uint16_t)std::lround(-std::log2(s) * 256.0);
    ym2612_exp[i] = (uint16_t)(std::lround(std::pow(2.0, i / 256.0) * 1024.0) - 1024);
  }
  for (uint32_t p = 0; p < 512; p++)
    ym2612_sintab[p] = ym2612_logsin[(p & 0x100) ? (~p & 0xFF) : (p & 0xFF)];
  for (uint32_t l = 0; l < YM2612_EXPTAB; l++) {
    uint32_t sh = l >> 8;
    ym2612_exptab[l] = sh > 13 ? 0 : (int16_t)(((ym2612_exp[~l & 0xFF] | 0x400u) << 2) >> sh);
  }
  // displacement in half F-number units per F-number unit, 16 fraction bits
  for (int p = 0; p < 8; p++)
    for (int v = 0; v < 8; v++) {
      double ratio = std::pow(2.0, ym2612_pmcents[p] / 1200.0) - 1.0;
      ym2612_pmcoef[p][v] = (int32_t)std::lround(ratio * v / 7.0 * 2.0 * 65536.0);
    }
  ym2612_tablesready = true;
}

double ym2612_bessel0(double x)
{
  double sum = 1, term = 1;
  for (int k = 1; k < 40; k++) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// Windowed-sinc low-pass with cutoff fc in cycles per chip sample.
void ym2612_buildfir(double fc)
{
  const double beta = 7.0;
  const double half = YM2612_TAPS / 2;
  const double i0beta = ym2612_bessel0(beta);
  for (int p = 0; p < YM2612_PHASES; p++) {
    double frac = (double)p / YM2612_PHASES;
    double h[YM2612_TAPS];
    double sum = 0;
    for (int j = 0; j < YM2612_TAPS; j++) {
      double u = j + frac - half;   // distance of tap j from the output time
      double x = 2 * fc * u;
      double sinc = x == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
      double r = u / half;
      double w = r * r >= 1 ? 0.0 : ym2612_bessel0(beta * std::sqrt(1 - r * r)) / i0beta;
      h[j] = 2 * fc * sinc * w;
      sum += h[j];
    }
    int total = 0, peak = 0;
    for (int j = 0; j < YM2612_TAPS; j++) {
      int q = (int)std::lround(h[j] / sum * 32768.0);
      // tap j weighs the chip sample j steps before the newest one
      ym2612_fir[p][YM2612_TAPS - 1 - j] = (int16_t)q;
      total += q;
      if (std::abs(q) > std::abs(ym2612_fir[p][peak]))
        peak = YM2612_TAPS - 1 - j;
    }
    ym2612_fir[p][peak] = (int16_t)(ym2612_fir[p][peak] + (32768 - total));  // unity gain
  }
}

inline bool ym2612_valid(int chip)
{
  return ym2612_chips && chip >= 0 && chip < ym2612_numchips;
}

// ---------------------------------------------------------------------------
// Frequencies

inline uint8_t ym2612_keycode(uint16_t fnum, uint8_t block)
{
  uint8_t f11 = (fnum >> 10) & 1, f10 = (fnum >> 9) & 1, f9 = (fnum >> 8) & 1, f8 = (fnum >> 7) & 1;
  uint8_t n3 = (f11 & (f10 | f9 | f8)) | ((f11 ^ 1) & f10 & f9 & f8);
  return (uint8_t)((block << 2) | (f11 << 1) | n3);
}

inline uint32_t ym2612_slotinc(uint32_t base, uint8_t kc, const ym2612_slot &s)
{
  int32_t d = ym2612_dttab[s.dt & 3][kc & 31];
  if (s.dt & 4)
    d = -d;
  uint32_t v = (uint32_t)((int32_t)base + d) & 0x1FFFF;
  v = s.mul ? v * s.mul : v >> 1;
  return v & 0xFFFFF;
}

inline bool ym2612_special(const ym2612_chip &c, int ch)
{
  return ch == 2 && (c.mode & 0xC0);
}

// F-number, block and key code an operator plays at.
inline void ym2612_opfreq(const ym2612_chip &c, int ch, int op, uint16_t &fnum, uint8_t &block,
                          uint8_t &kc)
{
  if (op < 3 && ym2612_special(c, ch)) {
    fnum = c.fnum3[op];
    block = c.block3[op];
    kc = c.kc3[op];
  } else {
    fnum = c.ch[ch].fnum;
    block = c.ch[ch].block;
    kc = c.ch[ch].kc;
  }
}

inline uint32_t ym2612_rate(uint32_t r, uint8_t ksr)
{
  if (r == 0)
    return 0;
  r = 2 * r + ksr;
  return r > 63 ? 63 : r;
}

void ym2612_slotchanged(ym2612_slot &s);

// The envelope rates of the four phases, from the rate registers and the
// key-scale term.
void ym2612_setegrates(ym2612_slot &s)
{
  s.egrate[YM2612_EG_ATTACK] = (uint8_t)ym2612_rate(s.ar, s.ksr);
  s.egrate[YM2612_EG_DECAY] = (uint8_t)ym2612_rate(s.d1r, s.ksr);
  s.egrate[YM2612_EG_SUSTAIN] = (uint8_t)ym2612_rate(s.d2r, s.ksr);
  s.egrate[YM2612_EG_RELEASE] = (uint8_t)ym2612_rate(s.rr, s.ksr);
  // rate 0 never steps, rates below 48 every 2^(11 - rate / 4) steps,
  // higher ones every step
  for (int i = 0; i < 4; i++) {
    const uint32_t rate = s.egrate[i];
    s.egskip[i] = rate == 0 ? 0x80000000u : rate < 48 ? (1u << (11 - (rate >> 2))) - 1 : 0;
  }
  ym2612_slotchanged(s);
}

void ym2612_updatefreq(ym2612_chip &c, int ch)
{
  ym2612_channel &chan = c.ch[ch];
  chan.pmkey = 0;
  chan.kc = ym2612_keycode(chan.fnum, chan.block);
  chan.phasestep = ((uint32_t)chan.fnum << chan.block) >> 1;
  if (ch == 2)
    for (int i = 0; i < 3; i++) {
      c.kc3[i] = ym2612_keycode(c.fnum3[i], c.block3[i]);
      c.phasestep3[i] = ((uint32_t)c.fnum3[i] << c.block3[i]) >> 1;
    }
  for (int op = 0; op < 4; op++) {
    ym2612_slot &s = chan.slot[op];
    uint16_t fnum;
    uint8_t block, kc;
    ym2612_opfreq(c, ch, op, fnum, block, kc);
    s.ksr = (uint8_t)(kc >> (3 - s.ks));
    ym2612_setegrates(s);
    s.inc = ym2612_slotinc(((uint32_t)fnum << block) >> 1, kc, s);
  }
}

// Phase increment base with the LFO's phase modulation.
inline uint32_t ym2612_pmbase(uint16_t fnum, uint8_t block, uint8_t pms, uint32_t lfocnt)
{
  uint32_t step = (lfocnt >> 2) & 31;
  uint32_t v = step & 7;
  if (step & 8)
    v = 7 - v;
  int32_t disp = (int32_t)(((int64_t)fnum * ym2612_pmcoef[pms][v]) >> 16);
  if (step & 16)
    disp = -disp;
  int32_t f2 = (int32_t)fnum * 2 + disp;
  if (f2 < 0)
    f2 = 0;
  return ((uint32_t)f2 << block) >> 2;
}

// ---------------------------------------------------------------------------
// Envelope generator

inline uint8_t ym2612_phaseof(const ym2612_slot &s) { return s.state & 7; }
inline bool ym2612_keyed(const ym2612_slot &s)
{
  return (s.state & (YM2612_STATE_KEYON | YM2612_STATE_CSMKEY)) != 0;
}

inline bool ym2612_inverted(const ym2612_slot &s)
{
  return (s.ssg & 8) && ym2612_phaseof(s) != YM2612_EG_RELEASE &&
         (((s.state & YM2612_STATE_SSGINV) ? 1 : 0) ^ ((s.ssg >> 2) & 1));
}

// Envelope attenuation as the operator sees it (SSG-EG inversion applied).
inline uint32_t ym2612_egout(const ym2612_slot &s)
{
  if (ym2612_inverted(s))
    return (0x200 - s.volume) & 0x3FF;
  return s.volume;
}

// What follows from an operator's envelope and levels, brought up to date
// whenever they change: its attenuation without AM, and which envelope steps
// leave the envelope as it stands alone (with SSG-EG every step is looked
// at; a released envelope at full attenuation stays so).
void ym2612_slotchanged(ym2612_slot &s)
{
  s.eatt = ym2612_egout(s) + s.tl;
  const uint8_t phase = ym2612_phaseof(s);
  if (s.ssg & 8)
    s.egnow = 0;
  else if (phase >= YM2612_EG_RELEASE)
    s.egnow = s.volume == 0x3FF ? 0x80000000u : s.egskip[YM2612_EG_RELEASE];
  else
    s.egnow = s.egskip[phase];
}

void ym2612_startattack(ym2612_slot &s)
{
  s.state = (uint8_t)((s.state & ~7) | YM2612_EG_ATTACK);
  if (ym2612_rate(s.ar, s.ksr) >= 62) {
    s.volume = 0;
    s.state = (uint8_t)((s.state & ~7) | YM2612_EG_DECAY);
  }
}

void ym2612_keyonslot(ym2612_slot &s)
{
  s.phase = 0;
  s.state &= (uint8_t)~YM2612_STATE_SSGINV;
  ym2612_startattack(s);
}

void ym2612_keyoffslot(ym2612_slot &s)
{
  if (ym2612_inverted(s))
    s.volume = (0x200 - s.volume) & 0x3FF;
  s.state = (uint8_t)((s.state & ~(7 | YM2612_STATE_SSGINV)) | YM2612_EG_RELEASE);
}

// Sets the key flags in `mask` (KEYON or CSMKEY) to `on`, with edge handling.
void ym2612_setkey(ym2612_slot &s, uint8_t mask, bool on)
{
  bool was = ym2612_keyed(s);
  if (on)
    s.state |= mask;
  else
    s.state &= (uint8_t)~mask;
  bool now = ym2612_keyed(s);
  if (!was && now)
    ym2612_keyonslot(s);
  else if (was && !now)
    ym2612_keyoffslot(s);
  ym2612_slotchanged(s);
}

// SSG-EG: what happens when the attenuation reaches the half-way mark.
void ym2612_ssgcheck(ym2612_slot &s)
{
  if (!(s.ssg & 8) || s.volume < 0x200)
    return;
  if (ym2612_phaseof(s) == YM2612_EG_RELEASE) {
    s.volume = 0x3FF;
    return;
  }
  bool hold = s.ssg & 1, alt = s.ssg & 2;
  if (alt && (!hold || !(s.state & YM2612_STATE_SSGINV)))
    s.state ^= YM2612_STATE_SSGINV;
  if (!hold)
    ym2612_startattack(s);
  else if (!ym2612_inverted(s))
    s.volume = 0x3FF;
}

void ym2612_egadvance(ym2612_slot &s, uint32_t egcnt)
{
  ym2612_ssgcheck(s);
  uint8_t phase = ym2612_phaseof(s);
  uint32_t rate = s.egrate[phase < 3 ? phase : 3];
  if (rate == 0)
    return;
  uint32_t inc;
  if (rate < 48) {
    uint32_t shift = 11 - (rate >> 2);
    if (egcnt & ((1u << shift) - 1))
      return;
    inc = ym2612_eginclow[rate & 3][(egcnt >> shift) & 7];
  } else {
    inc = ym2612_eginchigh[rate - 48][egcnt & 7];
  }
  if (phase == YM2612_EG_ATTACK) {
    if (rate >= 62) {
      s.volume = 0;
    } else if (inc) {
      int32_t v = (int32_t)s.volume + (((int32_t)~s.volume * (int32_t)inc) >> 4);
      s.volume = v < 0 ? 0 : (uint32_t)v;
    }
    if (s.volume == 0)
      s.state = (uint8_t)((s.state & ~7) | YM2612_EG_DECAY);
    return;
  }
  if (s.ssg & 8) {
    if (s.volume < 0x200)
      s.volume += 4 * inc;
  } else {
    s.volume += inc;
  }
  if (s.volume > 0x3FF)
    s.volume = 0x3FF;
  if (phase == YM2612_EG_DECAY && s.volume >= s.sl)
    s.state = (uint8_t)((s.state & ~7) | YM2612_EG_SUSTAIN);
}

inline void ym2612_egstep(ym2612_slot &s, uint32_t egcnt)
{
  ym2612_egadvance(s, egcnt);
  ym2612_slotchanged(s);
}

// ---------------------------------------------------------------------------
// Operators and channels

// One operator: 10-bit phase, 10-bit attenuation -> 14-bit signed output.
// The log-sine of the phase plus the attenuation (shifted to its 8
// fraction bits) goes through the exponent: 2^-(l / 256) in 13 bits.
// Attenuations from 896 up are silent and never come here.
inline int32_t ym2612_operator(uint32_t phase, uint32_t att)
{
  uint32_t p = phase & 0x3FF;
  int32_t v = ym2612_exptab[ym2612_sintab[p & 0x1FF] + (att << 2)];
  int32_t neg = -(int32_t)(p >> 9);
  return (v ^ neg) - neg;
}

// Attenuation from which an operator is silent whatever its phase: the
// log-sine term is never negative, so the exponent's shift exceeds 13.
constexpr uint32_t YM2612_SILENT = 14 << 6;

// One operator's output for this sample; its phase then advances by `inc`.
inline int32_t ym2612_opstep(ym2612_slot &s, int32_t mod, uint32_t am, uint32_t inc)
{
  const uint32_t phase = s.phase;
  s.phase = (phase + inc) & 0xFFFFF;
  uint32_t att = s.eatt + (s.am ? am : 0);
  if (att >= YM2612_SILENT)
    return 0;
  return ym2612_operator((phase >> 10) + (uint32_t)mod, att);
}

// A channel's output for this sample; the operators' phases advance by the
// LFO-modulated increments (PM) or their own.
template <bool PM>
inline int32_t ym2612_channel_out(ym2612_channel &ch, uint32_t am)
{
  ym2612_slot *s = ch.slot;
  if (s[0].eatt >= YM2612_SILENT && s[1].eatt >= YM2612_SILENT && s[2].eatt >= YM2612_SILENT &&
      s[3].eatt >= YM2612_SILENT) {
    // All four silent (AM only adds attenuation): nothing but the phases
    // moves on, and the outputs the next sample hears are 0.
    for (int k = 0; k < 4; k++)
      s[k].phase = (s[k].phase + (PM ? ch.pminc[k] : s[k].inc)) & 0xFFFFF;
    ch.fbout[1] = ch.fbout[0];
    ch.fbout[0] = 0;
    ch.op2prev = 0;
    return 0;
  }
  auto ym2612_op = [&ch, s](int k, int32_t mod, uint32_t a) {
    return ym2612_opstep(s[k], mod, a, PM ? ch.pminc[k] : s[k].inc);
  };
  uint32_t cham = am >> ym2612_amshift[ch.ams & 3];
  int32_t fbmod = ch.fb ? (ch.fbout[0] + ch.fbout[1]) >> (10 - ch.fb) : 0;
  int32_t o1 = ym2612_op(0, fbmod, cham), o2, o3, o4, out;
  ch.fbout[1] = ch.fbout[0];
  ch.fbout[0] = o1;
  // operators run in the order 1, 3, 2, 4: operator 3 hears operator 2's
  // output of the previous sample
  switch (ch.alg & 7) {
  case 0:
    o3 = ym2612_op(2, ch.op2prev >> 1, cham);
    o2 = ym2612_op(1, o1 >> 1, cham);
    o4 = ym2612_op(3, o3 >> 1, cham);
    out = o4;
    break;
  case 1:
    o3 = ym2612_op(2, (o1 + ch.op2prev) >> 1, cham);
    o2 = ym2612_op(1, 0, cham);
    o4 = ym2612_op(3, o3 >> 1, cham);
    out = o4;
    break;
  case 2:
    o3 = ym2612_op(2, ch.op2prev >> 1, cham);
    o2 = ym2612_op(1, 0, cham);
    o4 = ym2612_op(3, (o1 + o3) >> 1, cham);
    out = o4;
    break;
  case 3:
    o3 = ym2612_op(2, 0, cham);
    o2 = ym2612_op(1, o1 >> 1, cham);
    o4 = ym2612_op(3, (o2 + o3) >> 1, cham);
    out = o4;
    break;
  case 4:
    o3 = ym2612_op(2, 0, cham);
    o2 = ym2612_op(1, o1 >> 1, cham);
    o4 = ym2612_op(3, o3 >> 1, cham);
    out = o2 + o4;
    break;
  case 5:
    o3 = ym2612_op(2, o1 >> 1, cham);
    o2 = ym2612_op(1, o1 >> 1, cham);
    o4 = ym2612_op(3, o1 >> 1, cham);
    out = o2 + o3 + o4;
    break;
  case 6:
    o3 = ym2612_op(2, 0, cham);
    o2 = ym2612_op(1, o1 >> 1, cham);
    o4 = ym2612_op(3, 0, cham);
    out = o2 + o3 + o4;
    break;
  default:
    o3 = ym2612_op(2, 0, cham);
    o2 = ym2612_op(1, 0, cham);
    o4 = ym2612_op(3, 0, cham);
    out = o1 + o2 + o3 + o4;
    break;
  }
  ch.op2prev = o2;
  if (out > 8191)
    out = 8191;
  else if (out < -8192)
    out = -8192;
  return out & ~31;  // 9-bit DAC
}

void ym2612_setirq(int chip, ym2612_chip &c)
{
  uint8_t irq = (c.status & 3) ? 1 : 0;
  if (irq != c.irq) {
    c.irq = irq;
    if (ym2612_irqhandler)
      ym2612_irqhandler(chip, irq);
  }
}

void ym2612_csmkey(ym2612_chip &c, bool on)
{
  for (int op = 0; op < 4; op++)
    ym2612_setkey(c.ch[2].slot[op], YM2612_STATE_CSMKEY, on);
}

void ym2612_timers(int chip, ym2612_chip &c)
{
  if (c.mode & 1) {
    if (++c.timeracnt >= 1024) {
      c.timeracnt = c.timera;
      if (c.mode & 4) {
        c.status |= 1;
        ym2612_setirq(chip, c);
      }
      if ((c.mode & 0xC0) == 0x80)
        ym2612_csmkey(c, true);
    }
  }
  if (c.mode & 2) {
    if (++c.timerbcnt >= (256u << 4)) {
      c.timerbcnt = (uint32_t)c.timerb << 4;
      if (c.mode & 8) {
        c.status |= 2;
        ym2612_setirq(chip, c);
      }
    }
  }
}

// One chip sample.
void ym2612_sample(int chip, ym2612_chip &c, int32_t &left, int32_t &right)
{
  ym2612_timers(chip, c);

  if (c.lfoon && ++c.lfotimer >= ym2612_lfoperiod[c.lforate & 7]) {
    c.lfotimer = 0;
    c.lfocnt = (c.lfocnt + 1) & 127;
  }
  uint32_t am = ((c.lfocnt & 0x40) ? (~c.lfocnt & 0x3F) : (c.lfocnt & 0x3F)) << 1;

  if (++c.egtimer >= 3) {
    c.egtimer = 0;
    c.egcnt = (c.egcnt + 1) & 0xFFF;
    for (int ch = 0; ch < 6; ch++)
      for (int op = 0; op < 4; op++) {
        ym2612_slot &s = c.ch[ch].slot[op];
        if ((c.egcnt | 0x80000000u) & s.egnow)
          continue;   // not this envelope's turn, or nothing can change
        ym2612_egstep(s, c.egcnt);
      }
  }

  int32_t l = 0, r = 0;
  const uint32_t pmpos = c.lfoon ? 0x100u | ((c.lfocnt >> 2) & 31) << 3 : 0;
  for (int ch = 0; ch < 6; ch++) {
    ym2612_channel &chan = c.ch[ch];
    int32_t out;
    if (pmpos && chan.pms) {
      const uint32_t key = pmpos | chan.pms;
      if (chan.pmkey != key) {
        chan.pmkey = key;
        for (int op = 0; op < 4; op++) {
          uint16_t fnum;
          uint8_t block, kc;
          ym2612_opfreq(c, ch, op, fnum, block, kc);
          chan.pminc[op] = ym2612_slotinc(ym2612_pmbase(fnum, block, chan.pms, c.lfocnt), kc, chan.slot[op]);
        }
      }
      out = ym2612_channel_out<true>(chan, am);
    } else {
      out = ym2612_channel_out<false>(chan, am);
    }
    if (ch == 5 && c.dacon)
      out = c.dac;
    if (chan.left)
      l += out;
    if (chan.right)
      r += out;
  }
  left = l;
  right = r;

  // a CSM key-on lasts one sample
  const ym2612_slot *s3 = c.ch[2].slot;
  if ((s3[0].state | s3[1].state | s3[2].state | s3[3].state) & YM2612_STATE_CSMKEY)
    ym2612_csmkey(c, false);
  if (c.statusage < YM2612_STATUSHOLD)
    c.statusage++;
}

inline int16_t ym2612_clamp16(int64_t v)
{
  return (int16_t)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// ---------------------------------------------------------------------------
// Register writes

void ym2612_slotwrite(ym2612_chip &c, int ch, int op, int reg, uint8_t v)
{
  ym2612_slot &s = c.ch[ch].slot[op];
  switch (reg & 0xF0) {
  case 0x30:
    s.dt = (v >> 4) & 7;
    s.mul = v & 15;
    ym2612_updatefreq(c, ch);
    break;
  case 0x40:
    s.tl = (uint32_t)(v & 0x7F) << 3;
    ym2612_slotchanged(s);
    break;
  case 0x50:
    s.ks = v >> 6;
    s.ar = v & 31;
    ym2612_updatefreq(c, ch);
    break;
  case 0x60:
    s.am = v >> 7;
    s.d1r = v & 31;
    ym2612_setegrates(s);
    break;
  case 0x70:
    s.d2r = v & 31;
    ym2612_setegrates(s);
    break;
  case 0x80: {
    uint32_t d1l = v >> 4;
    s.sl = (d1l == 15 ? 31 : d1l) << 5;
    s.rr = (uint8_t)((v & 15) * 2 + 1);
    ym2612_setegrates(s);
    break;
  }
  case 0x90:
    s.ssg = v & 15;
    ym2612_slotchanged(s);
    break;
  }
}

void ym2612_write27(int chip, ym2612_chip &c, uint8_t v)
{
  uint8_t old = c.mode;
  if ((v & 1) && !(old & 1))
    c.timeracnt = c.timera;
  if ((v & 2) && !(old & 2))
    c.timerbcnt = (uint32_t)c.timerb << 4;
  if (v & 0x10)
    c.status &= (uint8_t)~1;
  if (v & 0x20)
    c.status &= (uint8_t)~2;
  c.mode = v & 0xCF;
  if ((old ^ v) & 0xC0) {
    if ((v & 0xC0) != 0x80)
      ym2612_csmkey(c, false);
    ym2612_updatefreq(c, 2);
  }
  ym2612_setirq(chip, c);
  if (ym2612_timerhandler) {
    if ((old ^ v) & 1)
      ym2612_timerhandler(chip, 0, (v & 1) ? (int)(1024 - c.timeracnt) : 0);
    if ((old ^ v) & 2)
      ym2612_timerhandler(chip, 1, (v & 2) ? (int)(4096 - c.timerbcnt) : 0);
  }
}

void ym2612_writeregs(int chip, ym2612_chip &c, int reg, uint8_t v)
{
  reg &= 0x1FF;
  int part = reg >> 8;
  int r = reg & 0xFF;
  // The shadow of 0xA4-0xA6 and 0xAC-0xAE holds the high part in effect for
  // the channel (stored when the low part is written); the pending value is
  // in the latch.
  if ((r & 0xF4) != 0xA4)
    c.regs[reg] = v;
  if (r < 0x30) {
    if (part)
      return;
    switch (r) {
    case 0x22:
      c.lfoon = (v >> 3) & 1;
      c.lforate = v & 7;
      if (!c.lfoon) {
        c.lfocnt = 0;
        c.lfotimer = 0;
      }
      break;
    case 0x24:
    case 0x25:
      c.timera = ((uint32_t)c.regs[0x24] << 2) | (c.regs[0x25] & 3);
      break;
    case 0x26:
      c.timerb = v;
      break;
    case 0x27:
      ym2612_write27(chip, c, v);
      break;
    case 0x28: {
      int n = v & 3;
      if (n == 3)
        break;
      int ch = n + ((v & 4) ? 3 : 0);
      for (int op = 0; op < 4; op++)
        ym2612_setkey(c.ch[ch].slot[op], YM2612_STATE_KEYON, (v >> (4 + op)) & 1);
      break;
    }
    case 0x2A:
      c.dac = ((int32_t)v - 128) << 6;
      break;
    case 0x2B:
      c.dacon = v >> 7;
      break;
    }
    return;
  }
  int n = r & 3;
  if (n == 3)
    return;
  int ch = n + part * 3;
  if (r < 0xA0) {
    ym2612_slotwrite(c, ch, ym2612_opofs[(r >> 2) & 3], r, v);
    return;
  }
  ym2612_channel &chan = c.ch[ch];
  switch (r & 0xFC) {
  case 0xA0:
    chan.fnum = (uint16_t)(((c.fnumlatch & 7) << 8) | v);
    chan.block = (c.fnumlatch >> 3) & 7;
    c.regs[(part << 8) | (0xA4 + n)] = c.fnumlatch;  // the high part now in effect
    ym2612_updatefreq(c, ch);
    break;
  case 0xA4:
    c.fnumlatch = v & 0x3F;
    break;
  case 0xA8:
    if (!part) {
      int op = (n + 2) % 3;  // A8 operator 3, A9 operator 1, AA operator 2
      c.fnum3[op] = (uint16_t)(((c.fnum3latch & 7) << 8) | v);
      c.block3[op] = (c.fnum3latch >> 3) & 7;
      c.regs[0xAC + n] = c.fnum3latch;
      ym2612_updatefreq(c, 2);
    }
    break;
  case 0xAC:
    if (!part)
      c.fnum3latch = v & 0x3F;
    break;
  case 0xB0:
    chan.fb = (v >> 3) & 7;
    chan.alg = v & 7;
    break;
  case 0xB4:
    chan.left = (v >> 7) & 1;
    chan.right = (v >> 6) & 1;
    chan.ams = (v >> 4) & 3;
    chan.pms = v & 7;
    break;
  }
}

void ym2612_resetresampler(ym2612_resampler &rs)
{
  rs.time = 0;
  rs.pos = 0;
  std::memset(rs.left, 0, sizeof rs.left);
  std::memset(rs.right, 0, sizeof rs.right);
}

}  // namespace

// ---------------------------------------------------------------------------
// Kit operations

int YM2612Init(int chips, int clock, int rate, YM2612TimerHandler timerhandler,
               YM2612IrqHandler irqhandler)
{
  if (ym2612_chips || chips < 1 || chips > YM2612_MAXCHIPS || clock < 144 || rate <= 0)
    return -1;
  uint64_t step = ((uint64_t)clock << 32) / (144ull * (uint64_t)rate);
  if (step == 0 || step >= ((uint64_t)(YM2612_RING - YM2612_TAPS - 2) << 32))
    return -1;
  ym2612_chips = static_cast<ym2612_chip *>(std::calloc(YM2612_MAXCHIPS, sizeof(ym2612_chip)));
  if (!ym2612_chips)
    return -1;
  ym2612_buildtables();
  bool direct = step == ((uint64_t)1 << 32) && (uint64_t)clock == 144ull * (uint64_t)rate;
  if (!direct) {
    double native = clock / 144.0;
    double cutoff = 0.45 * (rate < native ? rate : native);
    ym2612_buildfir(cutoff / native);
  }
  ym2612_numchips = chips;
  ym2612_timerhandler = timerhandler;
  ym2612_irqhandler = irqhandler;
  for (int i = 0; i < chips; i++) {
    ym2612_rs[i].step = step;
    ym2612_rs[i].direct = direct;
    ym2612_chips[i].rs = &ym2612_rs[i];
    YM2612ResetChip(i);
  }
  return 0;
}

void YM2612Shutdown(void)
{
  std::free(ym2612_chips);
  ym2612_chips = nullptr;
  ym2612_numchips = 0;
  ym2612_timerhandler = nullptr;
  ym2612_irqhandler = nullptr;
}

void YM2612ResetChip(int chip)
{
  if (!ym2612_valid(chip))
    return;
  ym2612_chip &c = ym2612_chips[chip];
  ym2612_resampler *rs = c.rs;
  uint8_t oldmode = c.mode;
  std::memset(&c, 0, sizeof c);
  c.rs = rs;
  for (int ch = 0; ch < 6; ch++) {
    ym2612_channel &chan = c.ch[ch];
    chan.left = chan.right = 1;
    for (int op = 0; op < 4; op++) {
      ym2612_slot &s = chan.slot[op];
      s.state = YM2612_EG_RELEASE;
      s.volume = 0x3FF;
      s.rr = 1;
    }
    ym2612_updatefreq(c, ch);
  }
  for (int part = 0; part < 2; part++)
    for (int n = 0; n < 3; n++)
      c.regs[(part << 8) | (0xB4 + n)] = 0xC0;
  c.statusage = YM2612_STATUSHOLD;
  if (rs)
    ym2612_resetresampler(*rs);
  if (ym2612_timerhandler) {
    if (oldmode & 1)
      ym2612_timerhandler(chip, 0, 0);
    if (oldmode & 2)
      ym2612_timerhandler(chip, 1, 0);
  }
  ym2612_setirq(chip, c);
}

void YM2612_writereg(int chip, int reg, uint8_t value)
{
  if (!ym2612_valid(chip))
    return;
  ym2612_writeregs(chip, ym2612_chips[chip], reg, value);
}

int YM2612Write(int chip, int port, uint8_t value)
{
  if (!ym2612_valid(chip))
    return 0;
  ym2612_chip &c = ym2612_chips[chip];
  if (port & 1) {
    ym2612_writeregs(chip, c, (int)c.address, value);
    c.busyreads = YM2612_BUSYREADS;
  } else {
    c.address = (uint32_t)(((port & 2) << 7) | value);
  }
  return c.irq;
}

uint8_t YM2612Read(int chip, int port)
{
  if (!ym2612_valid(chip))
    return 0;
  ym2612_chip &c = ym2612_chips[chip];
  if ((port & 3) == 0) {
    uint8_t v = (uint8_t)(c.status & 3);
    if (c.busyreads) {
      v |= 0x80;
      c.busyreads--;
    }
    c.laststatus = v;
    c.statusage = 0;
    return v;
  }
  return c.statusage < YM2612_STATUSHOLD ? c.laststatus : 0;
}

void YM2612UpdateOne(int chip, int16_t **buffer, int length)
{
  if (length <= 0)
    return;
  int16_t *bl = buffer[0], *br = buffer[1];
  if (!ym2612_valid(chip)) {
    for (int i = 0; i < length; i++)
      bl[i] = br[i] = 0;
    return;
  }
  ym2612_chip &c = ym2612_chips[chip];
  ym2612_resampler &rs = *c.rs;
  c.busyreads = 0;
  int32_t l, r;
  if (rs.direct) {
    for (int i = 0; i < length; i++) {
      ym2612_sample(chip, c, l, r);
      bl[i] = ym2612_clamp16(l);
      br[i] = ym2612_clamp16(r);
    }
    return;
  }
  constexpr uint64_t one = (uint64_t)1 << 32;
  for (int i = 0; i < length; i++) {
    rs.time += rs.step;
    while (rs.time >= one) {
      ym2612_sample(chip, c, l, r);
      rs.left[rs.pos] = rs.left[rs.pos + YM2612_RING] = (int16_t)(l >> 5);
      rs.right[rs.pos] = rs.right[rs.pos + YM2612_RING] = (int16_t)(r >> 5);
      rs.pos = (rs.pos + 1) & (YM2612_RING - 1);
      rs.time -= one;
    }
    const int16_t *h = ym2612_fir[(uint32_t)rs.time >> (32 - 9)];
    const int16_t *xl = rs.left + rs.pos + YM2612_RING - YM2612_TAPS;
    const int16_t *xr = rs.right + rs.pos + YM2612_RING - YM2612_TAPS;
    // |sum| <= 1536 * (sum of |h|): the taps' magnitudes add up to well
    // under twice their sum (32768), far inside 32 bits
    int32_t al = 0, ar = 0;
    for (int k = 0; k < YM2612_TAPS; k++) {
      al += (int32_t)xl[k] * h[k];
      ar += (int32_t)xr[k] * h[k];
    }
    bl[i] = ym2612_clamp16(((int64_t)al * 32) >> 15);
    br[i] = ym2612_clamp16(((int64_t)ar * 32) >> 15);
  }
}

// ---------------------------------------------------------------------------
// Save states

void YM2612_rebuild(int chip)
{
  if (!ym2612_valid(chip))
    return;
  ym2612_chip &c = ym2612_chips[chip];
  // running state as loaded, brought into range
  c.address &= 0x1FF;
  c.status &= 3;
  c.mode &= 0xCF;
  c.fnumlatch &= 0x3F;
  c.fnum3latch &= 0x3F;
  c.timera &= 0x3FF;
  if (c.timeracnt >= 1024)
    c.timeracnt = c.timera;
  if (c.timerbcnt >= (256u << 4))
    c.timerbcnt = (uint32_t)c.timerb << 4;
  for (int ch = 0; ch < 6; ch++) {
    ym2612_channel &chan = c.ch[ch];
    for (int i = 0; i < 2; i++)
      if (chan.fbout[i] > 8191 || chan.fbout[i] < -8192)
        chan.fbout[i] = 0;
    for (int op = 0; op < 4; op++) {
      ym2612_slot &s = chan.slot[op];
      s.phase &= 0xFFFFF;
      s.state &= (uint8_t)(3 | YM2612_STATE_KEYON | YM2612_STATE_SSGINV | YM2612_STATE_CSMKEY);
      if (s.volume > 0x3FF)
        s.volume = 0x3FF;
    }
  }
  // parameters from the register shadow
  uint8_t r22 = c.regs[0x22];
  c.lfoon = (r22 >> 3) & 1;
  c.lforate = r22 & 7;
  c.timerb = c.regs[0x26];
  c.dac = ((int32_t)c.regs[0x2A] - 128) << 6;
  c.dacon = c.regs[0x2B] >> 7;
  for (int part = 0; part < 2; part++)
    for (int n = 0; n < 3; n++) {
      int ch = part * 3 + n;
      ym2612_channel &chan = c.ch[ch];
      const uint8_t *regs = c.regs + (part << 8);
      for (int r = 0x30; r < 0xA0; r += 4)
        ym2612_slotwrite(c, ch, ym2612_opofs[(r >> 2) & 3], r, regs[r + n]);
      chan.fnum = (uint16_t)(((regs[0xA4 + n] & 7) << 8) | regs[0xA0 + n]);
      chan.block = (regs[0xA4 + n] >> 3) & 7;
      chan.fb = (regs[0xB0 + n] >> 3) & 7;
      chan.alg = regs[0xB0 + n] & 7;
      chan.left = (regs[0xB4 + n] >> 7) & 1;
      chan.right = (regs[0xB4 + n] >> 6) & 1;
      chan.ams = (regs[0xB4 + n] >> 4) & 3;
      chan.pms = regs[0xB4 + n] & 7;
    }
  for (int n = 0; n < 3; n++) {
    int op = (n + 2) % 3;
    c.fnum3[op] = (uint16_t)(((c.regs[0xAC + n] & 7) << 8) | c.regs[0xA8 + n]);
    c.block3[op] = (c.regs[0xAC + n] >> 3) & 7;
  }
  for (int ch = 0; ch < 6; ch++)
    ym2612_updatefreq(c, ch);
  c.irq = (c.status & 3) ? 1 : 0;
}

void YM2612_save_state(void)
{
  for (int chip = 0; chip < ym2612_numchips; chip++) {
    ym2612_chip &c = ym2612_chips[chip];
    const uint8_t idx = (uint8_t)chip;
    const char *m = "YM2612";
    uint8_t address = (uint8_t)c.address, irq = c.irq, irqmask = (c.mode >> 2) & 3;
    uint8_t status = c.status, prescaler = 0, fnumlatch = c.fnumlatch, timerb = c.timerb;
    uint32_t mode = c.mode, timera = c.timera, timeracnt = c.timeracnt, timerbcnt = c.timerbcnt;
    state_transfer8(m, "regs", idx, c.regs, 512);
    state_transfer8(m, "address", idx, &address, 1);
    state_transfer8(m, "IRQ", idx, &irq, 1);
    state_transfer8(m, "IRQ MASK", idx, &irqmask, 1);
    state_transfer8(m, "status", idx, &status, 1);
    state_transfer32(m, "mode", idx, &mode, 1);
    state_transfer8(m, "prescaler", idx, &prescaler, 1);
    state_transfer8(m, "freq latch", idx, &fnumlatch, 1);
    state_transfer32(m, "TIMER A", idx, &timera, 1);
    state_transfer32(m, "TIMER Acnt", idx, &timeracnt, 1);
    state_transfer8(m, "TIMER B", idx, &timerb, 1);
    state_transfer32(m, "TIMER Bcnt", idx, &timerbcnt, 1);
    c.irq = irq;
    c.status = status;
    c.mode = (uint8_t)mode;
    c.fnumlatch = fnumlatch;
    c.timera = timera;
    c.timeracnt = timeracnt;
    c.timerb = timerb;
    c.timerbcnt = timerbcnt;

    char name[40];
    for (int ch = 0; ch < 6; ch++) {
      ym2612_channel &chan = c.ch[ch];
      std::snprintf(name, sizeof name, "%s.CH%d", m, ch);
      uint32_t fb[2] = {(uint32_t)chan.fbout[0], (uint32_t)chan.fbout[1]};
      uint32_t phasestep = chan.phasestep;
      state_transfer32(name, "feedback", idx, fb, 2);
      state_transfer32(name, "phasestep", idx, &phasestep, 1);
      chan.fbout[0] = (int32_t)fb[0];
      chan.fbout[1] = (int32_t)fb[1];
      chan.phasestep = phasestep;
      for (int o = 0; o < 4; o++) {
        int op = ym2612_opofs[o];
        ym2612_slot &s = chan.slot[op];
        std::snprintf(name, sizeof name, "%s.CH%d.SLOT%d", m, ch, op + 1);
        uint32_t phase = s.phase, volume = s.volume, tl = s.tl;
        uint8_t state = s.state;
        state_transfer32(name, "phasecount", idx, &phase, 1);
        state_transfer8(name, "state", idx, &state, 1);
        state_transfer32(name, "volume", idx, &volume, 1);
        state_transfer32(name, "totallevel", idx, &tl, 1);
        s.phase = phase;
        s.state = state;
        s.volume = volume;
        s.tl = tl;
      }
    }
    uint8_t fh = c.fnum3latch, kc3[3] = {c.kc3[0], c.kc3[1], c.kc3[2]};
    uint32_t fc3[3] = {c.phasestep3[0], c.phasestep3[1], c.phasestep3[2]};
    uint32_t address1 = c.address;
    state_transfer32(m, "slot3fc", idx, fc3, 3);
    state_transfer8(m, "slot3fh", idx, &fh, 1);
    state_transfer8(m, "slot3kc", idx, kc3, 3);
    state_transfer32(m, "address1", idx, &address1, 1);
    c.fnum3latch = fh;
    c.address = address1;
    (void)address;  // the full latch is restored from "address1"
    YM2612_rebuild(chip);
  }
}
