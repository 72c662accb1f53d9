// The 68000 register file, the run loop, interrupts and the exception entry.
//
// During a run (reg68k_external_execute, reg68k_external_step) the live
// program counter and status register are reg68k_pc and reg68k_sr; regs.pc
// and regs.sr are brought up to date when the run ends. The register array
// is regs.regs at all times. Outside a run regs holds the whole state.
#pragma once
#include <cstdint>

struct regs68k {
  uint32_t pc;        // program counter
  uint32_t sp;        // stack pointer of the inactive mode
  uint32_t sr;        // status register (16 bits used)
  uint16_t stop;      // 1 after STOP until an interrupt is taken
  uint32_t regs[16];  // D0-D7, A0-A7 (A7: the active stack pointer)
  uint16_t pending;   // autovector level waiting for the mask; 0 none
};
using t_regs68k = regs68k;

extern regs68k regs;

// Live pc and sr of the run in progress (valid between the start and the end
// of a run; handlers and reg68k_internal_* work on them).
extern uint32_t reg68k_pc;
extern uint32_t reg68k_sr;
// 1 while a run is in progress.
extern int reg68k_running;

// Runs 68000 code for a budget of clocks (above 0); returns the overrun.
int32_t reg68k_external_execute(int32_t clocks);
// Runs one instruction; returns its clocks.
uint32_t reg68k_external_step(void);
// Raises an autovectored interrupt (4 horizontal, 6 vertical).
void reg68k_external_autovector(int level);
// The same on the live state of a run.
void reg68k_internal_autovector(int level);
// Exception entry for handlers: switches to supervisor mode, pushes `pushed`
// and sr, and continues at the long at vector x 4.
void reg68k_internal_vector(int vector, uint32_t pushed);
