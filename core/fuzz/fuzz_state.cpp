// Fuzzes the save-state loader with whole files: reading, parsing, the value
// checks and applying the items after a hard reset. A file the loader takes
// must leave the machine in a state it can run and save again.
//
// The run keeps the 68000 in the cartridge's loop (every vector leads there
// too): code at an arbitrary address may end the program on purpose (an
// ILLEGAL instruction, an opcode no pattern covers). The VDP, the Z80 and
// the sound chips run on whatever the file gave them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "headless.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "state.h"
#include "vdp.h"

namespace {

char in_path[] = "/tmp/kes-fuzz-state-XXXXXX";
char out_path[] = "/tmp/kes-fuzz-state-out-XXXXXX";

void make_temp(char *path)
{
  int fd = mkstemp(path);
  if (fd < 0)
    abort();
  close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  static uint8_t *image = nullptr;
  if (!ready) {
    make_temp(in_path);
    make_temp(out_path);
    kes_loglevel = 0;
    headless_init();
    // A cartridge that only loops at 0x200.
    const uint32_t len = 0x1000;
    image = (uint8_t *)std::calloc(1, len + KES_ROM_PAD);
    if (!image)
      abort();
    image[1] = 0xFF;
    for (uint32_t v = 1; v < 64; v++)
      image[4 * v + 2] = 0x02;   // vector v: 0x200
    for (uint32_t i = 0x200; i < len; i += 2) {
      image[i] = 0x60;
      image[i + 1] = 0xFE;
    }
    kes_loadmemrom(image, len);
    ready = true;
  }
  FILE *f = std::fopen(in_path, "wb");
  if (!f)
    abort();
  if (size && std::fwrite(data, 1, size, f) != size)
    abort();
  if (std::fclose(f) != 0)
    abort();
  if (state_loadfile(in_path) == 0) {
    // Only values the machine can hold were taken.
    if (vdp_pal > 1 || vdp_overseas > 1)
      abort();
    if (!vdp_pal && (vdp_reg[1] & 0x08))
      abort();
    regs.pc = 0x200;
    headless_run(1);
    // The loaded machine saves again, and the saved file loads.
    if (state_savefile(out_path) != 0)
      abort();
    if (state_loadfile(out_path) != 0)
      abort();
  }
  return 0;
}
