// Temporary weak definitions of what the memory maps use from modules that
// are still being written; each real definition overrides its stub.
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

// VDP
KES_WEAK uint8_t vdp_reg[25];
KES_WEAK uint8_t vdp_overseas = 1;
KES_WEAK int32_t vdp_line = 0;
KES_WEAK int32_t vdp_visstartline = 0;
KES_WEAK int32_t vdp_event = 0;
KES_WEAK uint16_t vdp_fetchdata(void) { return 0; }
KES_WEAK uint16_t vdp_status(void) { return 0; }
KES_WEAK void vdp_storedata(uint16_t) {}
KES_WEAK void vdp_storectrl(uint16_t) {}
KES_WEAK uint8_t vdp_gethpos(void) { return 0; }

// sound
KES_WEAK uint8_t sound_ym2612fetch(uint8_t) { return 0; }
KES_WEAK void sound_ym2612store(uint8_t, uint8_t) {}
KES_WEAK void sound_sn76496store(uint8_t) {}
KES_WEAK void sound_kesreset(void) {}

// Z80 glue (until cpuz80.cpp lands)
KES_WEAK uint8_t *cpuz80_ram = nullptr;
KES_WEAK uint8_t cpuz80_active = 0;
KES_WEAK void cpuz80_stop(void) {}
KES_WEAK void cpuz80_start(void) {}
KES_WEAK void cpuz80_resetcpu(void) {}
KES_WEAK void cpuz80_unresetcpu(void) {}
KES_WEAK void cpuz80_bankwrite(uint8_t) {}
