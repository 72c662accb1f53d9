// The headless front end and the kes-headless runner.
//
//   kes-headless [-n fields] [-r ram.bin] [-v level] [rom]
//
// runs the cartridge (the built-in welcome cartridge when none is named, in
// the windowed program's core) for the given number of fields without a
// display, then writes what was asked for.
#include "headless.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kes.h"
#include "log.h"
#include "ui.h"

void event_doframe(void);
extern uint8_t *cpu68k_ram;

headless_state headless;

namespace {

struct {
  int fields = 60;
  const char *ramdump = nullptr;
  const char *rom = nullptr;
} opts;

bool started = false;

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
  while ((c = getopt(argc, argv, "n:r:v:")) != -1) {
    switch (c) {
    case 'n':
      opts.fields = std::atoi(optarg);
      break;
    case 'r':
      opts.ramdump = optarg;
      break;
    case 'v':
      kes_loglevel = std::atoi(optarg);
      break;
    default:
      std::fprintf(stderr, "usage: %s [-n fields] [-r ram.bin] [-v level] [rom]\n", argv[0]);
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
  headless_run(opts.fields);
  if (opts.ramdump && !write_file(opts.ramdump, cpu68k_ram, 0x10000)) {
    std::perror(opts.ramdump);
    return 1;
  }
  std::printf("ran %d fields\n", opts.fields);
  return 0;
}

void ui_line(int line)
{
  headless.lines_seen++;
  (void)line;
}

void ui_endfield(void)
{
  headless.fields++;
  headless.lines_seen = 0;
}

void ui_final(void) {}

void ui_musiclog(uint8_t *data, unsigned int length)
{
  headless.musiclog.insert(headless.musiclog.end(), data, data + length);
}
