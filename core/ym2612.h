// YM2612 (OPN2) FM synthesiser emulation.
//
// Six channels of four operators, eight algorithms, operator-1 feedback,
// detune/multiple, envelope generator with key scaling and SSG-EG, LFO with
// amplitude and phase modulation, channel-3 special and CSM modes, the DAC on
// channel 6, panning, and timers A/B with the status register.
//
// The chip runs at its own sample rate (input clock / 144) so that timers,
// envelopes and the LFO keep the chip's timing; its output is low-pass
// filtered and resampled to the rate given to YM2612Init.  All tables are
// computed once at start-up; rendering uses integer arithmetic only and does
// not allocate.
#ifndef KES_YM2612_H
#define KES_YM2612_H

#include <cstdint>

// Called whenever a timer is started or stopped: timer 0 = A, 1 = B;
// samples = chip samples until the next overflow, 0 when the timer stops.
// The chip runs its timers itself whether a handler is given or not.
typedef void (*YM2612TimerHandler)(int chip, int timer, int samples);
// Called whenever the chip's interrupt output changes (1 = asserted).
typedef void (*YM2612IrqHandler)(int chip, int irq);

// Allocates `chips` chips (1..YM2612_MAXCHIPS) fed with `clock` Hz (the
// chip's input clock, one chip sample per 144 clocks), rendering at `rate` Hz.
// Returns 0, or -1 when a chip set is already allocated, an argument is out
// of range or memory runs out.  The chips start in their reset state.
int YM2612Init(int chips, int clock, int rate, YM2612TimerHandler timerhandler,
               YM2612IrqHandler irqhandler);
// Frees the chip set (no effect when none is allocated).
void YM2612Shutdown(void);
// Resets one chip: registers cleared (both outputs enabled on every channel),
// envelopes silent, timers stopped, status cleared.
void YM2612ResetChip(int chip);
// Writes a byte to port 0-3: 0 = address part I, 1 = data part I,
// 2 = address part II, 3 = data part II.  Returns the interrupt output (0/1).
int YM2612Write(int chip, int port, uint8_t value);
// Reads port 0-3.  Port 0 gives the status: bit 7 busy (set by a data write,
// shown for the next YM2612_BUSYREADS status reads or until the chip's time
// advances), bit 1 timer B overflow, bit 0 timer A overflow.  Ports 1-3 give
// the last value read from port 0, which fades to 0 when port 0 is not read
// for YM2612_STATUSHOLD chip samples.
uint8_t YM2612Read(int chip, int port);
// Renders `length` stereo samples, signed 16-bit, into buffer[0] (left) and
// buffer[1] (right), and advances the chip (timers included) by the time
// those output samples span.
void YM2612UpdateOne(int chip, int16_t **buffer, int length);

enum {
  YM2612_MAXCHIPS = 4,
  YM2612_BUSYREADS = 2,
  YM2612_STATUSHOLD = 256,
};

// ---------------------------------------------------------------------------
// Chip records, for save states and debugging.  Operators are stored by
// operator number (slot[0] = operator 1 ... slot[3] = operator 4); register
// offsets +0, +4, +8, +0xC address operators 1, 3, 2, 4.

enum {  // envelope phases (ym2612_slot::state bits 2-0)
  YM2612_EG_ATTACK = 0,
  YM2612_EG_DECAY = 1,
  YM2612_EG_SUSTAIN = 2,
  YM2612_EG_RELEASE = 3,
};
enum {  // further ym2612_slot::state bits
  YM2612_STATE_KEYON = 0x10,   // key held by register 0x28
  YM2612_STATE_SSGINV = 0x20,  // SSG-EG output currently inverted
  YM2612_STATE_CSMKEY = 0x40,  // key held by a CSM pulse
};

struct ym2612_slot {
  // register parameters
  uint8_t dt;       // detune 0-7 (bit 2 = negative)
  uint8_t mul;      // multiple 0-15
  uint8_t ks;       // key scale 0-3
  uint8_t ar, d1r, d2r, rr;  // 5-bit rates (rr stored as 2 * RR + 1)
  uint8_t am;       // amplitude modulation enabled
  uint8_t ssg;      // SSG-EG bits 3-0
  uint32_t sl;      // sustain level in attenuation units (D1L * 32, 15 -> 992)
  uint32_t tl;      // total level in attenuation units (TL * 8)
  // running state
  uint32_t phase;   // 20-bit phase accumulator
  uint32_t inc;     // phase increment (without LFO)
  uint8_t state;    // envelope phase and flags (YM2612_EG_*, YM2612_STATE_*)
  uint32_t volume;  // 10-bit envelope attenuation (0 = loud, 1023 = silent)
  uint8_t ksr;      // key-scale rate term for the current key code
  uint8_t egrate[4];  // effective envelope rate (0-63) per phase, key scaling applied
  uint32_t egskip[4]; // per phase: an envelope step whose counter ANDed with it
                      // (bit 31 set) is not 0 leaves the envelope alone
  uint32_t egnow;     // the same for the envelope as it stands (0 with SSG-EG)
  uint32_t eatt;      // envelope (as the operator sees it) plus total level
};

struct ym2612_channel {
  ym2612_slot slot[4];
  uint16_t fnum;    // 11-bit F-number
  uint8_t block;    // octave 0-7
  uint8_t kc;       // 5-bit key code
  uint8_t fb;       // feedback 0-7
  uint8_t alg;      // algorithm 0-7
  uint8_t left, right;  // output enables
  uint8_t ams, pms;
  uint32_t phasestep;   // (F-number << block) >> 1
  int32_t fbout[2];     // last two operator-1 outputs
  int32_t op2prev;      // operator-2 output of the previous sample
  // Phase increments under the LFO's phase modulation for the LFO position
  // and depth named by pmkey (0: none; cleared when frequencies change).
  uint32_t pmkey;
  uint32_t pminc[4];
};

struct ym2612_resampler;

struct ym2612_chip {
  uint8_t regs[512];    // register shadow: part I 0x00-0xFF, part II 0x00-0xFF
  uint32_t address;     // latched register address, 0-0x1FF (bit 8 = part II)
  uint8_t irq;          // interrupt output
  uint8_t status;       // timer flags (bit 1 B, bit 0 A)
  uint8_t mode;         // register 0x27
  uint8_t fnumlatch;    // latched 0xA4-0xA6 value
  uint8_t fnum3latch;   // latched 0xAC-0xAE value
  uint16_t fnum3[3];    // channel-3 special F-numbers: operators 1, 2, 3
  uint8_t block3[3];
  uint8_t kc3[3];
  uint32_t phasestep3[3];
  uint32_t timera;      // timer A value 0-1023
  uint32_t timeracnt;   // timer A counter (overflow at 1024)
  uint8_t timerb;       // timer B value 0-255
  uint32_t timerbcnt;   // timer B counter << 4 | 16-sample prescaler
  uint8_t lfoon, lforate;
  uint32_t lfocnt;      // 7-bit LFO position
  uint32_t lfotimer;    // chip samples since the last LFO step
  uint32_t egtimer;     // chip samples since the last envelope step (0-2)
  uint32_t egcnt;       // envelope step counter
  int32_t dac;          // DAC output, 14-bit scale
  uint8_t dacon;
  uint8_t busyreads;    // status reads still showing busy
  uint8_t laststatus;   // last value read from port 0
  uint32_t statusage;   // chip samples since port 0 was read
  ym2612_channel ch[6];
  ym2612_resampler *rs;
};

extern ym2612_chip *ym2612_chips;  // YM2612_MAXCHIPS entries, or NULL
extern int ym2612_numchips;        // chips allocated by YM2612Init

// Register writer: writes `value` to register `reg` (0x000-0x0FF part I,
// 0x100-0x1FF part II) directly, updating the shadow; no busy flag.
void YM2612_writereg(int chip, int reg, uint8_t value);
// Transfers every chip's state through state_transfer8/16/32 (module
// "YM2612" with the chip number as index, "YM2612.CH<c>" and
// "YM2612.CH<c>.SLOT<n>"), then rebuilds the derived state from the
// register shadow.  Used in both directions, save and load.
void YM2612_save_state(void);
// Rebuilds one chip's derived state (frequencies, rates, LFO, DAC, timer
// values) from its register shadow and sanitises its running state.
void YM2612_rebuild(int chip);

#endif
