// The Z80 sound processor: its RAM, the 68000's bus-request and reset lines,
// the bank register, the clock sync with the 68000 and the field interrupt.
#pragma once
#include <cstdint>

constexpr uint32_t CPUZ80_RAMSIZE = 0x2000;

extern uint8_t *cpuz80_ram;        // 8 KB; allocated at the first cpuz80_reset
extern uint32_t cpuz80_bank;       // 68000 base of the window at 0x8000-0xFFFF
extern uint8_t cpuz80_active;      // 1 while the Z80 has its bus
extern uint8_t cpuz80_resetting;   // 1 while the reset line is held
extern int32_t cpuz80_pending;     // an interrupt waits for the Z80 to enable them
extern int32_t cpuz80_on;          // setting: 0 never runs the Z80

// The line functions and cpuz80_sync may be reached from the Z80's own
// memory accesses (its window onto 0xA11100/0xA11200, a VDP DMA that runs
// the line events); the Z80 is then not run again from inside itself, and a
// stop or reset it makes takes effect after its current instruction.
int cpuz80_init(void);
void cpuz80_reset(void);
void cpuz80_resetcpu(void);
void cpuz80_unresetcpu(void);
void cpuz80_stop(void);
void cpuz80_start(void);
void cpuz80_bankwrite(uint8_t data);
void cpuz80_sync(void);
void cpuz80_interrupt(void);
void cpuz80_uninterrupt(void);
void cpuz80_endfield(void);
void cpuz80_updatecontext(void);
