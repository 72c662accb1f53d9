// The headless front end and the kes-headless runner.
//
//   kes-headless [-n fields] [-c] [-r ram.bin] [-p frame.ppm] [-w sound.wav]
//                [-g log.gym | -k log.kxm] [-v level] [rom]
//
// runs the cartridge (the built-in welcome cartridge when none is named, in
// the windowed program's core) for the given number of fields without a
// display, then writes what was asked for: the work RAM, the last field's
// picture, the sound of the whole run, a GYM or KXM music log of every field
// run (the KXM file starts with "KXM" and the field rate). -c renders with
// the cell renderer. SIGINT, SIGTERM or SIGHUP end the run after the field
// under way: the files are written for the fields run, and the exit status
// is 128 + the signal's number.
#include "headless.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cpu68k.h"
#include "event.h"
#include "kes.h"
#include "log.h"
#include "sound.h"
#include "ui.h"
#include "uiplot.h"
#include "vdp.h"

headless_state headless;

namespace {

struct {
  int fields = 60;
  const char *ramdump = nullptr;
  const char *ppm = nullptr;
  const char *wav = nullptr;
  const char *rom = nullptr;
  const char *musiclog = nullptr;
  int musickind = 0;   // 1 GYM, 2 KXM
} opts;

bool started = false;
int field_lines_rendered = 0;   // visible lines rendered in the field under way

// The cell renderer draws up to 8 pixels around the picture.
constexpr int CELL_MARGIN = 8;
constexpr int CELL_PITCH = 336;
vdp_pixel cellbuf[CELL_MARGIN + 256][CELL_PITCH];

void put16(std::vector<uint8_t> &v, uint32_t x)
{
  v.push_back((uint8_t)x);
  v.push_back((uint8_t)(x >> 8));
}

void put32(std::vector<uint8_t> &v, uint32_t x)
{
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

bool write_file(const char *path, const void *data, size_t len)
{
  FILE *f = std::fopen(path, "wb");
  if (!f)
    return false;
  bool ok = std::fwrite(data, 1, len, f) == len;
  return std::fclose(f) == 0 && ok;
}

} // namespace

void headless_init(void)
{
  if (started)
    return;
  started = true;
  setenv("KES_AUDIO_DEVICE", "null", 0);
  kes_initmodules();
}

const char *headless_load(const char *path)
{
  headless_init();
  headless_clear();
  return kes_loadimage(path);
}

void headless_run(int fields)
{
  for (int i = 0; i < fields; i++)
    event_doframe();
}

void headless_clear(void)
{
  headless.lines_seen = 0;
  headless.lines_rendered = 0;
  headless.fields = 0;
  headless.samples.clear();
  headless.musiclog.clear();
  std::memset(headless.frame, 0, sizeof(headless.frame));
}

int ui_init(int argc, char *argv[])
{
  int c;
  while ((c = getopt(argc, argv, "n:cr:p:w:g:k:v:")) != -1) {
    switch (c) {
    case 'n':
      opts.fields = std::atoi(optarg);
      break;
    case 'c':
      headless.cellrender = true;
      break;
    case 'r':
      opts.ramdump = optarg;
      break;
    case 'p':
      opts.ppm = optarg;
      break;
    case 'w':
      opts.wav = optarg;
      headless.capture_sound = true;
      break;
    case 'g':
    case 'k':
      opts.musiclog = optarg;
      opts.musickind = c == 'g' ? 1 : 2;
      break;
    case 'v':
      kes_loglevel = std::atoi(optarg);
      break;
    default:
      std::fprintf(stderr,
                   "usage: %s [-n fields] [-c] [-r ram.bin] [-p frame.ppm] [-w sound.wav] "
                   "[-g log.gym | -k log.kxm] [-v level] [rom]\n",
                   argv[0]);
      std::exit(1);
    }
  }
  if (optind < argc)
    opts.rom = argv[optind];
  setenv("KES_AUDIO_DEVICE", "null", 0);
  started = true;   // main runs the module initialisers
  return 0;
}

int ui_loop(void)
{
  if (opts.rom) {
    const char *err = kes_loadimage(opts.rom);
    if (err) {
      ui_log_critical("Failed to load ROM image: %s", err);
      return 1;
    }
  } else {
#if KES_SVGA
    std::fprintf(stderr, "a cartridge must be named\n");
    return 1;
#else
    kes_loadmemrom(initcart, initcart_len);
#endif
  }
  const uint8_t fieldrate = vdp_pal ? 50 : 60;
  kes_musiclog = opts.musickind;
  // A signal ends the run after the field under way; what the fields so far
  // made is written as at a normal end.
  int ran = 0;
  while (ran < opts.fields && !kes_quit) {
    event_doframe();
    ran++;
  }
  kes_musiclog = 0;
  const int sig = kes_signal;
  if (sig) {
    // A second signal while the files are written ends the process by that
    // signal, not with the handler's status 0; an ignored SIGHUP stays ignored.
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction cur = {};
      if (sigaction(s, nullptr, &cur) == 0 && cur.sa_handler == kes_sighandler)
        std::signal(s, SIG_DFL);
    }
  }
  if (opts.musiclog) {
    std::vector<uint8_t> log;
    if (opts.musickind == 2)
      log = {'K', 'X', 'M', fieldrate};
    log.insert(log.end(), headless.musiclog.begin(), headless.musiclog.end());
    if (!write_file(opts.musiclog, log.data(), log.size())) {
      std::perror(opts.musiclog);
      return 1;
    }
  }
  if (opts.ramdump && !write_file(opts.ramdump, cpu68k_ram, 0x10000)) {
    std::perror(opts.ramdump);
    return 1;
  }
  if (opts.ppm && !headless_writeppm(opts.ppm)) {
    std::perror(opts.ppm);
    return 1;
  }
  if (opts.wav && !headless_writewav(opts.wav)) {
    std::perror(opts.wav);
    return 1;
  }
  if (sig) {
    std::printf("ran %d of %d fields, stopped by signal %d\n", ran, opts.fields, sig);
    return 128 + sig;
  }
  std::printf("ran %d fields\n", ran);
  return 0;
}

void ui_line(int line)
{
  headless.lines_seen++;
  if (line < 0 || line >= vdp_vislines || line >= HEADLESS_MAXLINES)
    return;
  if (headless.cellrender) {
    if (line == vdp_vislines / 2) {
      vdp_renderframe(&cellbuf[CELL_MARGIN][CELL_MARGIN], CELL_PITCH);
      for (int y = 0; y < vdp_vislines; y++)
        std::memcpy(headless.frame[y], &cellbuf[CELL_MARGIN + y][CELL_MARGIN], 320);
      field_lines_rendered = vdp_vislines;
    }
  } else if (headless.render) {
    vdp_renderline((unsigned)line, headless.frame[line], 0);
    field_lines_rendered++;
  }
}

void ui_endfield(void)
{
  headless.fields++;
  headless.lines_seen = 0;
  headless.lines_rendered = field_lines_rendered;
  field_lines_rendered = 0;
  if (headless.capture_sound) {
    for (int i = 0; i < sound_sampsperfield; i++) {
      headless.samples.push_back(sound_soundbuf[0][i]);
      headless.samples.push_back(sound_soundbuf[1][i]);
    }
  }
}

void headless_rgb(int line, uint8_t *rgb)
{
  // 32-bit screen pixels with 5-bit fields at bits 19, 11 and 3: each field's
  // top bits land on a byte, widened to 8 bits as a screen would show them.
  uiplot_setshifts(19, 11, 3);
  uiplot_checkpalcache(1);
  uint32_t px[320];
  uiplot_convertdata32(headless.frame[line], px, 320);
  for (int x = 0; x < 320; x++) {
    for (int c = 0; c < 3; c++) {
      uint32_t v = (px[x] >> (16 - 8 * c)) & 0xF8;
      rgb[x * 3 + c] = (uint8_t)(v | (v >> 5));
    }
  }
}

bool headless_writeppm(const char *path)
{
  int width = (vdp_reg[12] & 1) ? 320 : 256;
  int height = vdp_vislines < HEADLESS_MAXLINES ? vdp_vislines : HEADLESS_MAXLINES;
  FILE *f = std::fopen(path, "wb");
  if (!f)
    return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  uint8_t rgb[320 * 3];
  bool ok = true;
  for (int y = 0; y < height; y++) {
    headless_rgb(y, rgb);
    ok = ok && std::fwrite(rgb, 3, (size_t)width, f) == (size_t)width;
  }
  return std::fclose(f) == 0 && ok;
}

bool headless_writewav(const char *path)
{
  std::vector<uint8_t> w;
  uint32_t bytes = (uint32_t)(headless.samples.size() * 2);
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  put32(w, 36 + bytes);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(w, 16);
  put16(w, 1);                 // PCM
  put16(w, 2);                 // stereo
  put32(w, (uint32_t)sound_speed);
  put32(w, (uint32_t)sound_speed * 4);
  put16(w, 4);
  put16(w, 16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(w, bytes);
  for (int16_t s : headless.samples)
    put16(w, (uint16_t)s);
  return write_file(path, w.data(), w.size());
}

void ui_final(void) {}

void ui_musiclog(uint8_t *data, unsigned int length)
{
  headless.musiclog.insert(headless.musiclog.end(), data, data + length);
}
