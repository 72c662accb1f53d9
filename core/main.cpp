// Program entry shared by both programs: byte-order check, front-end and
// module start-up, the signal handler, then the front end's main loop.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kes.h"
#include "log.h"
#include "ui.h"

#ifndef BYTES_HIGHFIRST
#define BYTES_HIGHFIRST 0
#endif

int main(int argc, char *argv[])
{
  // Log lines reach a file or a pipe as they are written, so that a run that
  // is killed leaves every line it printed.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  uint16_t probe = 0;
  uint8_t first = 1;
  std::memcpy(&probe, &first, 1);
  if ((probe == 1) != (BYTES_HIGHFIRST == 0)) {
    std::fprintf(stderr, "%s: compilation variable BYTES_HIGHFIRST not set correctly\n", argv[0]);
    return 1;
  }

  int r = ui_init(argc, argv);
  if (r)
    return r;

  kes_initmodules();

  kes_catchsignals(kes_sighandler);
  r = ui_loop();
  // A loop ended by a signal leaves the front end to give back what the
  // process holds outside it (the display, the console).
  if (kes_signal)
    ui_final();
  return r;
}
