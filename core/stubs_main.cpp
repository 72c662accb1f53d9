// Temporary weak definitions of what the main module calls in modules that
// are still being written; each real definition overrides its stub.
#include <cstdint>
#define KES_WEAK __attribute__((weak))
KES_WEAK int mem68k_init(void) { return 0; }
KES_WEAK int memz80_init(void) { return 0; }
KES_WEAK int vdp_init(void) { return 0; }
KES_WEAK int cpu68k_init(void) { return 0; }
KES_WEAK int cpuz80_init(void) { return 0; }
KES_WEAK int sound_init(void) { return 0; }
KES_WEAK void vdp_reset(void) {}
KES_WEAK void cpu68k_reset(void) {}
KES_WEAK void cpuz80_reset(void) {}
KES_WEAK int sound_reset(void) { return 0; }
KES_WEAK uint8_t vdp_pal = 0;
KES_WEAK uint32_t kes_regs_pc(void) { return 0; }
KES_WEAK void event_doframe(void) {}
KES_WEAK uint8_t *cpu68k_ram = nullptr;
KES_WEAK void vdp_renderline(unsigned int, uint8_t *, unsigned int) {}
KES_WEAK void vdp_renderframe(uint8_t *, unsigned int) {}
