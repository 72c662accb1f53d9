// The headless front end: the core's front-end functions without a display,
// for the tests, the benchmarks and the kes-headless runner. It keeps what a
// test needs to look at: the rendered picture of the last field, the sound
// samples of the run and the music-log bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int HEADLESS_MAXLINES = 480;

struct headless_state {
  bool render = true;          // render visible lines with the line renderer
  bool cellrender = false;     // render whole fields with the cell renderer instead
  bool capture_sound = false;  // append each field's samples to samples
  uint8_t frame[HEADLESS_MAXLINES][320];  // vdp_pixel bytes of the last field
  int lines_seen = 0;          // ui_line calls in the current field
  int lines_rendered = 0;      // visible lines rendered in the last field
  long fields = 0;             // ui_endfield calls since the last reset
  std::vector<int16_t> samples;   // interleaved left, right
  std::vector<uint8_t> musiclog;  // every byte handed to ui_musiclog
};

extern headless_state headless;

// Starts the core as main does after the front end's ui_init: sets the sound
// device to ALSA's null device unless KES_AUDIO_DEVICE is set, then runs the
// module initialisers. Safe to call more than once (later calls do nothing).
void headless_init(void);

// Loads a cartridge file; returns NULL or the loader's error text.
const char *headless_load(const char *path);

// Runs whole fields.
void headless_run(int fields);

// Clears what was captured.
void headless_clear(void);

// The last field's picture line as 8-bit RGB triples (320 pixels).
void headless_rgb(int line, uint8_t *rgb);

// Writes the last field's picture as a binary PPM image, and the captured
// sound as a 16-bit stereo WAV file; false with errno set on failure, an old
// file then kept as it was (each replaces it only once written whole).
bool headless_writeppm(const char *path);
bool headless_writewav(const char *path);
