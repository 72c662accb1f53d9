// SN76496-compatible PSG (the tone chip inside the console's VDP).
//
// Three square-wave tone channels and one noise channel with the console's
// 16-bit shift register (taps 0 and 3), 4-bit attenuation in 2 dB steps.
// Output is mono, 0..32767, silence at 0; each output sample is the exact
// average of the chip's output over the sample's time span (so high tones
// do not alias as badly as with point sampling).  No allocation.
#ifndef KES_SN76496_H
#define KES_SN76496_H

#include <cstdint>

enum { SN76496_MAXCHIPS = 4 };

// Sets up chip 0..SN76496_MAXCHIPS-1 fed with `clock` Hz, rendering at
// `rate` Hz, and resets it (all channels silent).  `gain` shifts the volume
// table in 0.2 dB steps (0 = the four channels at full volume together reach
// 32767).  Returns 0, or -1 for an invalid chip number, clock or rate.
int SN76496Init(int chip, int clock, int gain, int rate);
// Writes a command byte: 1 CC T DDDD latches channel CC and register type T
// (1 volume, 0 tone/noise) and sets its low four bits; 0 x DDDDDD sets the
// upper six bits of a latched tone register, or the whole volume/noise
// register.  Any write to the noise register reloads the shift register.
void SN76496Write(int chip, int value);
// Renders `length` mono samples into `buffer`.
void SN76496Update(int chip, int16_t *buffer, int length);

// Chip record, for tests and debugging.
struct sn76496_chip {
  int ok;                 // set up by SN76496Init
  uint16_t reg[8];        // tone 0, vol 0, tone 1, vol 1, tone 2, vol 2, noise, vol 3
  int latch;              // latched register 0-7
  uint16_t count[4];      // down counters, in ticks of 16 chip clocks
  uint8_t out[4];         // channel output bits
  uint8_t noiseflip;      // noise counter flip-flop (the register shifts on its rise)
  uint16_t lfsr;          // noise shift register
  int32_t vol[16];        // amplitude per attenuation step
  uint32_t step;          // ticks per output sample, 16.16 fixed point
  uint32_t tickleft;      // part of the current tick not yet output, 16.16
  uint64_t recip;         // the division by step as a multiplication: ceil(2^recipshift / step)
  uint32_t recipshift;
};

extern sn76496_chip sn76496_chips[SN76496_MAXCHIPS];

#endif
