// Sound mixer benchmark: renders and mixes whole fields with all six FM
// channels and the four PSG channels playing, the way the scheduler drives
// the sound module (field start, every line's end, field end with the device
// write to ALSA's null device), and reports the share of one real-time
// field's budget that a field costs on one core.
//
//   bench_sound [fields]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "kes.h"
#include "log.h"
#include "sound.h"
#include "vdp.h"

namespace {

void ym(uint8_t part, uint8_t reg, uint8_t value) {
  sound_ym2612store(part, reg);
  sound_ym2612store((uint8_t)(part + 1), value);
}

// Six FM voices with different algorithms, feedback and LFO use, keyed on.
void fm_voices(void) {
  ym(0, 0x22, 0x0B);  // LFO on
  ym(0, 0x27, 0x00);
  ym(0, 0x2B, 0x00);  // DAC off: channel 6 plays FM
  for (uint8_t part : {0, 2}) {
    for (uint8_t ch = 0; ch < 3; ch++) {
      for (uint8_t op = 0; op < 16; op += 4) {
        ym(part, (uint8_t)(0x30 + op + ch), (uint8_t)(0x01 + op + ch));  // detune/multiple
        ym(part, (uint8_t)(0x40 + op + ch), (uint8_t)(0x08 + 2 * op));   // total level
        ym(part, (uint8_t)(0x50 + op + ch), 0x1F);                       // attack
        ym(part, (uint8_t)(0x60 + op + ch), 0x85);                       // AM, decay 1
        ym(part, (uint8_t)(0x70 + op + ch), 0x03);                       // decay 2
        ym(part, (uint8_t)(0x80 + op + ch), 0x24);                       // sustain, release
      }
      uint8_t n = (uint8_t)(part / 2 * 3 + ch);
      ym(part, (uint8_t)(0xB0 + ch), (uint8_t)((n << 3 & 0x38) | (n + 1) % 8));  // feedback, algorithm
      ym(part, (uint8_t)(0xB4 + ch), 0xF7);                                      // both sides, AMS, PMS
      ym(part, (uint8_t)(0xA4 + ch), (uint8_t)(0x20 + n * 4));
      ym(part, (uint8_t)(0xA0 + ch), (uint8_t)(0x40 + n * 23));
    }
  }
  for (uint8_t ch : {0, 1, 2, 4, 5, 6})
    ym(0, 0x28, (uint8_t)(0xF0 | ch));
}

// Three PSG tones and white noise, all audible.
void psg_voices(void) {
  const uint8_t writes[] = {0x8E, 0x0F, 0x90, 0xA5, 0x0B, 0xB2, 0xC9, 0x06, 0xD4, 0xE4, 0xF3};
  for (uint8_t v : writes)
    sound_sn76496store(v);
}

}  // namespace

int main(int argc, char **argv) {
  int fields = argc > 1 ? atoi(argv[1]) : 3000;
  if (fields <= 0)
    fields = 3000;
  setenv("KES_AUDIO_DEVICE", "null", 0);
  kes_loglevel = 1;
  vdp_clock = 53693100;
  vdp_totlines = 262;
  vdp_framerate = 60;
  if (sound_init()) {
    fprintf(stderr, "bench_sound: sound start-up failed\n");
    return 1;
  }
  fm_voices();
  psg_voices();

  long checksum = 0;
  auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < fields; f++) {
    vdp_line = 0;
    sound_startfield();
    for (int line = 0; line < vdp_totlines; line++) {
      vdp_line = line;
      if (line == 100 && f % 30 == 0) {
        // A few register writes per field, as a tune makes them.
        ym(0, 0xA4, (uint8_t)(0x20 + f / 30 % 8));
        ym(0, 0xA0, (uint8_t)(f * 7));
        ym(0, 0x28, 0xF0);
        sound_sn76496store((uint8_t)(0x80 | (f & 0x0F)));
      }
      sound_line();
    }
    sound_endfield();
    checksum += sound_soundbuf[0][f % sound_sampsperfield] ^ sound_soundbuf[1][0];
  }
  auto end = std::chrono::steady_clock::now();
  sound_final();

  double secs = std::chrono::duration<double>(end - start).count();
  double perfield = secs / fields;
  double budget = 1.0 / vdp_framerate;
  double share = 100.0 * perfield / budget;
  printf("bench_sound: %d fields at %d Hz, %d samples each (checksum %ld)\n", fields,
         sound_speed, sound_sampsperfield, checksum);
  printf("bench_sound: %.2f us per field, %.3f%% of a %.2f ms field (limit 5%%): %s\n",
         perfield * 1e6, share, budget * 1e3, share < 5.0 ? "ok" : "TOO SLOW");
  return share < 5.0 ? 0 : 2;
}
