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

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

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

// The counters stepped tick by tick in an update: bits 0-2 the tone
// channels, bit 3 the noise channel's own counter (not while the noise
// follows tone 2). A channel at full attenuation adds nothing to the output,
// so its counter need not be stepped with the others: it is brought forward
// at the end of the update, in one go, by the ticks that passed
// (sn76496_skipmuted). Tone 2 stays stepped while an audible noise channel
// follows it; a muted noise channel following a stepped tone 2 is stepped
// with it.
inline unsigned int sn76496_stepped(const sn76496_chip &c)
{
  unsigned int live = 0;
  for (int ch = 0; ch < 4; ch++)
    if (c.vol[c.reg[ch * 2 + 1] & 15])
      live |= 1u << ch;
  if ((c.reg[6] & 3) == 3)
    live = (live & 3) | ((live & 4) || (live & 8) ? 4 : 0);
  return live;
}

// Advances the stepped counters by one tick.
template <unsigned int LIVE>
inline void sn76496_tick(sn76496_chip &c)
{
  bool tone2flip = false;
  for (int ch = 0; ch < 3; ch++) {
    if (!(LIVE >> ch & 1))
      continue;
    const uint16_t n = (uint16_t)(c.count[ch] - (c.count[ch] > 0));
    const bool flip = n == 0;
    c.count[ch] = flip ? sn76496_period(c, ch) : n;
    c.out[ch] ^= (uint8_t)flip;
    tone2flip = flip;   // what remains is tone 2's
  }
  if (!(LIVE & 4))
    tone2flip = false;
  bool noiseflip = false;
  if ((c.reg[6] & 3) == 3) {
    noiseflip = tone2flip;
  } else if (LIVE & 8) {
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

// Ticks until the next one on which a stepped counter runs out (1 = the
// next tick; 0xFFFF when none is stepped).
template <unsigned int LIVE>
inline uint32_t sn76496_ticksuntilflip(const sn76496_chip &c)
{
  uint32_t k = 0xFFFF;
  for (int ch = 0; ch < 4; ch++) {
    if (!(LIVE >> ch & 1))
      continue;
    const uint32_t n = (uint32_t)c.count[ch] + (c.count[ch] == 0);
    k = n < k ? n : k;
  }
  return k;
}

// `ticks` ticks on which no stepped counter runs out.
template <unsigned int LIVE>
inline void sn76496_countdown(sn76496_chip &c, uint32_t ticks)
{
  if (!ticks)
    return;
  for (int ch = 0; ch < 4; ch++)
    if (LIVE >> ch & 1)
      c.count[ch] = (uint16_t)(c.count[ch] - ticks);
}

// A counter with reload value `period` brought forward by `ticks` ticks;
// returns how often it ran out on the way.
inline uint64_t sn76496_skip(uint16_t &count, uint32_t period, uint64_t ticks)
{
  const uint32_t first = count ? count : 1;   // 0 runs out on the next tick, as 1
  if (ticks < first) {
    count = (uint16_t)(first - ticks);
    return 0;
  }
  const uint64_t past = ticks - first;
  count = (uint16_t)(period - past % period);
  return 1 + past / period;
}

// The noise shift register shifted `n` times.
inline uint16_t sn76496_shifted(uint16_t lfsr, bool white, uint64_t n)
{
  uint32_t x = lfsr;
  if (!white) {   // periodic: the register turns round by one bit each shift
    const unsigned int r = (unsigned int)(n % 16);
    return (uint16_t)(r ? (x >> r | x << (16 - r)) : x);
  }
  // White: each shift brings in bit 0 XOR bit 3, so up to 13 new bits come
  // from the register as it stands.
  while (n) {
    const unsigned int m = n < 13 ? (unsigned int)n : 13;
    const uint32_t in = (x ^ x >> 3) & ((1u << m) - 1);
    x = (x >> m | in << (16 - m)) & 0xFFFF;
    n -= m;
  }
  return (uint16_t)x;
}

// The noise channel after `flips` expiries of its counter (or of tone 2's).
inline void sn76496_noiseflips(sn76496_chip &c, uint64_t flips)
{
  if (!flips)
    return;
  const uint64_t shifts = (flips + (c.noiseflip ? 0 : 1)) / 2;   // on each rise
  c.noiseflip ^= (uint8_t)(flips & 1);
  if (shifts) {
    c.lfsr = sn76496_shifted(c.lfsr, (c.reg[6] & 4) != 0, shifts);
    c.out[3] = (uint8_t)(c.lfsr & 1);
  }
}

// Brings the counters that were not stepped forward by the `ticks` ticks
// the update took, exactly as stepping them would have.
inline void sn76496_skipmuted(sn76496_chip &c, unsigned int live, uint64_t ticks)
{
  if (!ticks)
    return;
  const bool follow = (c.reg[6] & 3) == 3;
  for (int ch = 0; ch < 3; ch++) {
    if (live >> ch & 1)
      continue;
    const uint64_t flips = sn76496_skip(c.count[ch], sn76496_period(c, ch), ticks);
    c.out[ch] ^= (uint8_t)(flips & 1);
    if (ch == 2 && follow)
      sn76496_noiseflips(c, flips);
  }
  if (!follow && !(live & 8))
    sn76496_noiseflips(c, sn76496_skip(c.count[3], sn76496_noiseperiod(c), ticks));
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

namespace {

// Renders `length` samples stepping the counters in LIVE (sn76496_stepped).
template <unsigned int LIVE>
void sn76496_render(sn76496_chip &c, int16_t *buffer, int length)
{
  int32_t level = sn76496_level(c);
  for (int i = 0; i < length; i++) {
    uint64_t sum = 0;
    uint32_t remaining = c.step;
    while (remaining) {
      // The output holds until the tick on which the first counter runs
      // out: up to there the time is taken in one piece, and the ticks
      // before that one only count down.
      uint32_t k = sn76496_ticksuntilflip<LIVE>(c);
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
      sn76496_countdown<LIVE>(c, ticks - 1);
      sn76496_tick<LIVE>(c);
      level = sn76496_level(c);
      c.tickleft = sn76496_one - past % sn76496_one;
    }
    buffer[i] = (int16_t)(uint64_t)(((unsigned __int128)sum * c.recip) >> c.recipshift);
  }
}

template <unsigned int... L>
constexpr std::array<void (*)(sn76496_chip &, int16_t *, int), sizeof...(L)>
sn76496_renderers(std::integer_sequence<unsigned int, L...>)
{
  return {sn76496_render<L>...};
}
constexpr auto sn76496_renderfor = sn76496_renderers(std::make_integer_sequence<unsigned int, 16>{});

}  // namespace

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
  // The ticks the update takes: one each time the output time reaches the
  // end of the current tick.
  const uint64_t time = (uint64_t)length * c.step;
  const uint64_t ticks = time < c.tickleft ? 0 : 1 + (time - c.tickleft) / sn76496_one;
  const unsigned int live = sn76496_stepped(c);
  if (live) {
    sn76496_renderfor[live](c, buffer, length);
  } else {
    // All four silent: nothing to hear, nothing to step.
    std::memset(buffer, 0, (size_t)length * sizeof *buffer);
    c.tickleft = time < c.tickleft ? (uint32_t)(c.tickleft - time)
                                   : sn76496_one - (uint32_t)((time - c.tickleft) % sn76496_one);
  }
  sn76496_skipmuted(c, live, ticks);
}
