// Temporary weak definitions of what the VDP and the scheduler use from
// modules that are still being written; each real definition overrides its
// stub.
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
KES_WEAK uint32_t cpu68k_frames = 0;
KES_WEAK int32_t cpu68k_frozen = 0;
KES_WEAK int32_t reg68k_external_execute(int32_t clocks)
{
  cpu68k_clocks += (uint32_t)clocks;
  return 0;
}
KES_WEAK int32_t reg68k_external_step(void)
{
  cpu68k_clocks += 4;
  return 4;
}
KES_WEAK void reg68k_internal_autovector(int level) { regs.pending = (uint16_t)level; }
KES_WEAK void reg68k_external_autovector(int level) { regs.pending = (uint16_t)level; }
KES_WEAK void cpu68k_endfield(void) { cpu68k_clocks = 0; }

// Z80 glue
KES_WEAK void cpuz80_sync(void) {}
KES_WEAK void cpuz80_interrupt(void) {}
KES_WEAK void cpuz80_endfield(void) {}

// sound
KES_WEAK void sound_startfield(void) {}
KES_WEAK void sound_line(void) {}
KES_WEAK void sound_endfield(void) {}
