// Fuzzes the cartridge loader and the header parser with whole files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "headless.h"
#include "kes.h"
#include "log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static char path[] = "/tmp/kes-fuzz-cart-XXXXXX";
  static bool ready = false;
  if (!ready) {
    int fd = mkstemp(path);
    if (fd < 0)
      abort();
    close(fd);
    kes_loglevel = 0;
    headless_init();
    ready = true;
  }
  FILE *f = std::fopen(path, "wb");
  if (!f)
    abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const char *err = kes_loadimage(path);
  if (err == nullptr) {
    if (!cpu68k_rom || cpu68k_romlen < 512)
      abort();   // a successful load always installs an image of at least 512 bytes
  } else if (cpu68k_rom || cpu68k_romlen) {
    abort();     // a failed load leaves no cartridge
  }
  return 0;
}
