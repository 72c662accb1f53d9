// SN76496-compatible PSG.
//
// Timing: the tone and noise counters count down once per "tick" of 16 chip
// clocks.  A tone channel's output flips each time its counter runs out and
// reloads, so a tone register N gives clock / (32 * N) Hz.  The noise counter
// reloads with 16, 32 or 64 ticks (or follows tone channel 2), and the shift
// register steps on every second expiry.
//
// Output: each channel contributes its volume's amplitude while its output
// bit is 1, nothing while it is 0; the four are summed (0..32767).  An output
// sample is the time average of that sum over the sample's span, computed
// exactly at tick resolution, which is a box low-pass ahead of the decimation.
#include "sn76496.h"

#include <cmath>

sn76496_chip sn76496_chips[SN76496_MAXCHIPS];

namespace {

constexpr uint16_t sn76496_lfsrreset = 0x8000;
constexpr uint32_t sn76496_one = 0x10000;  // one tick in 16.16

inline bool sn76496_valid(int chip)
{
  return chip >= 0 && chip < SN76496_MAXCHIPS && sn76496_chips[chip].ok;
}

// Tone period in ticks; 0 behaves like 1.
inline uint16_t sn76496_period(const sn76496_chip &c, int ch)
{
  uint16_t n = c.reg[ch * 2] & 0x3FF;
  return n ? n : 1;
}

inline uint16_t sn76496_noiseperiod(const sn76496_chip &c)
{
  int rate = c.reg[6] & 3;
  if (rate == 3)
    return sn76496_period(c, 2);
  return (uint16_t)(16 << rate);
}

inline void sn76496_shift(sn76496_chip &c)
{
  uint16_t fb;
  if (c.reg[6] & 4)
    fb = (uint16_t)((c.lfsr ^ (c.lfsr >> 3)) & 1);  // white: taps 0 and 3
  else
    fb = (uint16_t)(c.lfsr & 1);                     // periodic
  c.lfsr = (uint16_t)((c.lfsr >> 1) | (fb << 15));
  c.out[3] = (uint8_t)(c.lfsr & 1);
}

// Advances the chip by one tick.
inline void sn76496_tick(sn76496_chip &c)
{
  bool tone2flip = false;
  for (int ch = 0; ch < 3; ch++) {
    const uint16_t n = (uint16_t)(c.count[ch] - (c.count[ch] > 0));
    const bool flip = n == 0;
    c.count[ch] = flip ? sn76496_period(c, ch) : n;
    c.out[ch] ^= (uint8_t)flip;
    tone2flip = flip;   // what remains is tone 2's
  }
  bool noiseflip;
  if ((c.reg[6] & 3) == 3) {
    noiseflip = tone2flip;
  } else {
    if (c.count[3] > 0)
      c.count[3]--;
    noiseflip = c.count[3] == 0;
    if (noiseflip)
      c.count[3] = sn76496_noiseperiod(c);
  }
  if (noiseflip) {
    c.noiseflip ^= 1;
    if (c.noiseflip)
      sn76496_shift(c);
  }
}

// Ticks until the next one on which a counter runs out (1 = the next tick).
inline uint32_t sn76496_ticksuntilflip(const sn76496_chip &c)
{
  uint32_t k = 0xFFFF;
  const int counters = (c.reg[6] & 3) == 3 ? 3 : 4;   // noise following tone 2 has none
  for (int ch = 0; ch < counters; ch++) {
    const uint32_t n = (uint32_t)c.count[ch] + (c.count[ch] == 0);
    k = n < k ? n : k;
  }
  return k;
}

// `ticks` ticks on which no counter runs out.
inline void sn76496_countdown(sn76496_chip &c, uint32_t ticks)
{
  if (!ticks)
    return;
  for (int ch = 0; ch < 3; ch++)
    c.count[ch] = (uint16_t)(c.count[ch] - ticks);
  if ((c.reg[6] & 3) != 3)
    c.count[3] = (uint16_t)(c.count[3] - ticks);
}

inline int32_t sn76496_level(const sn76496_chip &c)
{
  int32_t l = 0;
  for (int ch = 0; ch < 4; ch++)
    l += c.vol[c.reg[ch * 2 + 1] & 15] & -(int32_t)(c.out[ch] != 0);
  return l > 32767 ? 32767 : l;
}

}  // namespace

int SN76496Init(int chip, int clock, int gain, int rate)
{
  if (chip < 0 || chip >= SN76496_MAXCHIPS || clock < 16 || rate <= 0)
    return -1;
  // ticks per output sample in 16.16; must stay below 65536 ticks
  uint64_t step = ((uint64_t)clock << 16) / ((uint64_t)rate * 16);
  if (step == 0 || step >= ((uint64_t)1 << 32))
    return -1;
  sn76496_chip &c = sn76496_chips[chip];
  c = sn76496_chip{};
  c.step = (uint32_t)step;
  c.tickleft = sn76496_one;
  // A sample's sum stays below 2^47 (at most step * 32767): with
  // 2^recipshift >= 2^47 * step the product gives the exact quotient.
  uint32_t bits = 0;
  while (bits < 32 && (step >> bits))
    bits++;
  c.recipshift = 47 + bits;
  c.recip = (uint64_t)((((unsigned __int128)1 << c.recipshift) + step - 1) / step);
  // 2 dB per step; gain in 0.2 dB steps on top; step 15 is silent
  double full = 32767.0 / 4.0 * std::pow(10.0, gain * 0.2 / 20.0);
  for (int i = 0; i < 15; i++) {
    double a = full * std::pow(10.0, -2.0 * i / 20.0);
    if (a > 32767.0)
      a = 32767.0;
    c.vol[i] = (int32_t)std::lround(a);
  }
  c.vol[15] = 0;
  for (int ch = 0; ch < 4; ch++) {
    c.reg[ch * 2 + 1] = 0x0F;
    c.count[ch] = 1;
  }
  c.latch = 0;
  c.lfsr = sn76496_lfsrreset;
  c.out[3] = (uint8_t)(c.lfsr & 1);
  c.ok = 1;
  return 0;
}

void SN76496Write(int chip, int value)
{
  if (!sn76496_valid(chip))
    return;
  sn76496_chip &c = sn76496_chips[chip];
  value &= 0xFF;
  int r;
  if (value & 0x80) {
    r = (value >> 4) & 7;
    c.latch = r;
    if ((r & 1) || r == 6)
      c.reg[r] = (uint16_t)(value & 0x0F);
    else
      c.reg[r] = (uint16_t)((c.reg[r] & 0x3F0) | (value & 0x0F));
  } else {
    r = c.latch;
    if (r & 1)
      c.reg[r] = (uint16_t)(value & 0x0F);
    else if (r == 6)
      c.reg[r] = (uint16_t)(value & 0x07);
    else
      c.reg[r] = (uint16_t)((c.reg[r] & 0x00F) | ((value & 0x3F) << 4));
  }
  if (r == 6) {
    c.reg[6] &= 7;
    c.lfsr = sn76496_lfsrreset;
    c.out[3] = (uint8_t)(c.lfsr & 1);
  }
}

void SN76496Update(int chip, int16_t *buffer, int length)
{
  if (length <= 0)
    return;
  if (!sn76496_valid(chip)) {
    for (int i = 0; i < length; i++)
      buffer[i] = 0;
    return;
  }
  sn76496_chip &c = sn76496_chips[chip];
  int32_t level = sn76496_level(c);
  for (int i = 0; i < length; i++) {
    uint64_t sum = 0;
    uint32_t remaining = c.step;
    while (remaining) {
      // The output holds until the tick on which the first counter runs
      // out: up to there the time is taken in one piece, and the ticks
      // before that one only count down.
      uint32_t k = sn76496_ticksuntilflip(c);
      uint64_t span = (uint64_t)c.tickleft + (uint64_t)(k - 1) * sn76496_one;
      uint32_t chunk = span < remaining ? (uint32_t)span : remaining;
      sum += (uint64_t)chunk * (uint32_t)level;
      remaining -= chunk;
      if (chunk < c.tickleft) {
        c.tickleft -= chunk;
        continue;
      }
      uint32_t past = chunk - c.tickleft;   // into the ticks after the current one
      uint32_t ticks = 1 + past / sn76496_one;
      sn76496_countdown(c, ticks - 1);
      sn76496_tick(c);
      level = sn76496_level(c);
      c.tickleft = sn76496_one - past % sn76496_one;
    }
    buffer[i] = (int16_t)(uint64_t)(((unsigned __int128)sum * c.recip) >> c.recipshift);
  }
}
