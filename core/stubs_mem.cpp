// Temporary weak definitions of what the memory maps and the Z80 glue use
// from modules that are still being written; each real definition overrides
// its stub.
#include <cstdint>
#define KES_WEAK __attribute__((weak))

// 68000 core
struct regs68k {
  uint32_t pc;
  uint32_t sp;
  uint32_t sr;
  uint16_t stop;
  uint32_t regs[16];
  uint16_t pending;
};
KES_WEAK regs68k regs;
KES_WEAK uint8_t *cpu68k_ram = nullptr;
KES_WEAK uint32_t cpu68k_clocks = 0;
