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
// the cell renderer. The fields are a whole number from 1 to
// HEADLESS_MAXFIELDS. Each output replaces an old file only once written
// whole; the sound is written as the run goes. SIGINT, SIGTERM or SIGHUP end
// the run after the field under way: the files are written for the fields
// run, and the exit status is 128 + the signal's number.
#include "headless.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "cpu68k.h"
#include "event.h"
#include "file.h"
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

// The most fields one run may ask for (about 19 days of play at 60 fields a
// second).
constexpr long HEADLESS_MAXFIELDS = 100000000;

bool write_file(const char *path, const void *data, size_t len)
{
  file_replace out;
  if (!out.open(path))
    return false;
  out.write(data, len);
  return out.commit();
}

// A WAV file of 16-bit stereo samples: the 44-byte header, whose sizes are
// written again at the end, then the samples as they come.
struct headless_wav {
  file_replace out;
  uint64_t bytes = 0;   // sample bytes so far
};

// A WAV file holds at most this many sample bytes (its sizes are 32-bit).
constexpr uint64_t WAV_MAXBYTES = 0xFFFFFFFFu - 36;

void wav_header(uint8_t *h, uint32_t bytes)
{
  std::memcpy(h, "RIFF", 4);
  file_put32(h + 4, 36 + bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  file_put32(h + 16, 16);
  file_put16(h + 20, 1);                 // PCM
  file_put16(h + 22, 2);                 // stereo
  file_put32(h + 24, (uint32_t)sound_speed);
  file_put32(h + 28, (uint32_t)sound_speed * 4);
  file_put16(h + 32, 4);
  file_put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  file_put32(h + 40, bytes);
}

// Writes the header for `bytes` sample bytes (0 when they are not known yet).
void wav_start(headless_wav &w, uint64_t bytes)
{
  uint8_t h[44];
  wav_header(h, (uint32_t)(bytes > WAV_MAXBYTES ? 0 : bytes));
  w.out.write(h, sizeof h);
  w.bytes = 0;
}

// Adds n stereo samples: left[i * step] and right[i * step].
void wav_add(headless_wav &w, const int16_t *left, const int16_t *right, size_t step, size_t n)
{
  uint8_t b[1024 * 4];
  for (size_t done = 0; done < n;) {
    const size_t k = n - done < 1024 ? n - done : 1024;
    for (size_t i = 0; i < k; i++, done++) {
      file_put16(b + 4 * i, (uint16_t)left[done * step]);
      file_put16(b + 4 * i + 2, (uint16_t)right[done * step]);
    }
    w.bytes += 4 * k;
    if (w.bytes <= WAV_MAXBYTES)
      w.out.write(b, 4 * k);
  }
}

// Puts the sizes in the header (when they were not known at the start) and
// replaces the old file; false with errno set, the old file then kept.
bool wav_close(headless_wav &w, bool patch)
{
  if (w.bytes > WAV_MAXBYTES) {
    w.out.discard();
    errno = EFBIG;
    return false;
  }
  if (patch) {
    uint8_t h[44];
    wav_header(h, (uint32_t)w.bytes);
    if (!w.out.rewrite(0, h, sizeof h)) {
      w.out.discard();
      return false;
    }
  }
  return w.out.commit();
}

// Writes the samples kept in headless.samples whole: the header with their
// sizes, then the samples; false with errno set, an old file then kept.
bool wav_writekept(headless_wav &w)
{
  wav_start(w, (uint64_t)headless.samples.size() * 2);
  wav_add(w, headless.samples.data(), headless.samples.data() + 1, 2, headless.samples.size() / 2);
  return wav_close(w, false);
}

// The runner's -w file. Written as the run goes, its header completed at the
// end; a device or a pipe, which cannot take the header again, gets the
// samples kept and written at the end.
headless_wav runwav;
bool runwav_streaming = false;
uint8_t runfieldrate = 60;   // the field rate the run started with, for a KXM log

// Writes what the options ask for after a run of `fields` fields (ended by
// signal `sig` when not 0), and reports it; the exit status.
int headless_writeoutputs(long fields, int sig)
{
  kes_musiclog = 0;
  if (opts.musiclog) {
    std::vector<uint8_t> log;
    if (opts.musickind == 2)
      log = {'K', 'X', 'M', runfieldrate};
    log.insert(log.end(), headless.musiclog.begin(), headless.musiclog.end());
    if (!write_file(opts.musiclog, log.data(), log.size())) {
      runwav.out.discard();
      std::perror(opts.musiclog);
      return 1;
    }
  }
  if (opts.ramdump && !write_file(opts.ramdump, cpu68k_ram, 0x10000)) {
    runwav.out.discard();
    std::perror(opts.ramdump);
    return 1;
  }
  if (opts.ppm && !headless_writeppm(opts.ppm)) {
    runwav.out.discard();
    std::perror(opts.ppm);
    return 1;
  }
  if (opts.wav) {
    // A device or a pipe gets the header first, with the sizes known now.
    const bool ok = runwav_streaming ? wav_close(runwav, true) : wav_writekept(runwav);
    if (!ok) {
      std::perror(opts.wav);
      return 1;
    }
  }
  if (sig)
    std::printf("ran %ld of %d fields, stopped by signal %d\n", fields, opts.fields, sig);
  else
    std::printf("ran %ld fields\n", fields);
  return 0;
}

// A field count: a whole number from 1 to HEADLESS_MAXFIELDS, nothing else.
bool parse_fields(const char *text, int &fields)
{
  if (*text < '0' || *text > '9')
    return false;
  char *end;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno || *end || v < 1 || v > HEADLESS_MAXFIELDS)
    return false;
  fields = (int)v;
  return true;
}

[[noreturn]] void usage(const char *prog)
{
  std::fprintf(stderr,
               "usage: %s [-n fields] [-c] [-r ram.bin] [-p frame.ppm] [-w sound.wav] "
               "[-g log.gym | -k log.kxm] [-v level] [rom]\n",
               prog);
  std::exit(1);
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
      if (!parse_fields(optarg, opts.fields))
        usage(argv[0]);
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
      usage(argv[0]);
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
  // The sound file is opened before the run, which writes it as it goes.
  if (opts.wav) {
    if (!runwav.out.open(opts.wav)) {
      std::perror(opts.wav);
      return 1;
    }
    runwav_streaming = !runwav.out.inplace();
    headless.capture_sound = !runwav_streaming;
    if (runwav_streaming)
      wav_start(runwav, 0);
  }
  runfieldrate = vdp_pal ? 50 : 60;
  kes_musiclog = opts.musickind;
  // A signal ends the run after the field under way; what the fields so far
  // made is written as at a normal end.
  int ran = 0;
  while (ran < opts.fields && !kes_quit) {
    event_doframe();
    ran++;
  }
  const int sig = kes_signal;
  // A Ctrl+C while the files are written ends the process by that signal,
  // not with the handler's status 0; a SIGTERM or SIGHUP then changes
  // nothing, so that the files are finished.
  if (sig)
    std::signal(SIGINT, SIG_DFL);
  const int status = headless_writeoutputs(ran, sig);
  return status == 0 && sig ? 128 + sig : status;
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
  if (runwav_streaming)
    wav_add(runwav, sound_soundbuf[0], sound_soundbuf[1], 1, (size_t)sound_sampsperfield);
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
  file_replace out;
  if (!out.open(path))
    return false;
  char head[32];
  const int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height);
  out.write(head, (size_t)n);
  uint8_t rgb[320 * 3];
  for (int y = 0; y < height; y++) {
    headless_rgb(y, rgb);
    out.write(rgb, (size_t)width * 3);
  }
  return out.commit();
}

bool headless_writewav(const char *path)
{
  headless_wav w;
  return w.out.open(path) && wav_writekept(w);
}

void ui_final(void) {}

void ui_musiclog(uint8_t *data, unsigned int length)
{
  headless.musiclog.insert(headless.musiclog.end(), data, data + length);
}
