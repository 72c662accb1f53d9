// A small Z80 kit over libz80ex: a memory-map description with direct host
// memory or handler functions per 256-byte page, reset, a run for a number
// of cycles, the maskable interrupt line and register access.
#pragma once
#include <cstdint>

// Handlers of a range given with Z80_MAP_HANDLED.
using z80_read_fn = uint8_t (*)(uint16_t addr);
using z80_write_fn = void (*)(uint16_t addr, uint8_t data);

// Methods of z80_add_read / z80_add_write.
constexpr int Z80_MAP_DIRECT = 0;   // target is host memory: addr -> target[addr - start]
constexpr int Z80_MAP_HANDLED = 1;  // target is a z80_read_fn / z80_write_fn

// Register numbers of z80_get_reg / z80_set_reg.
enum {
  Z80_REG_AF = 0,
  Z80_REG_BC = 1,
  Z80_REG_DE = 2,
  Z80_REG_HL = 3,
  Z80_REG_IX = 4,
  Z80_REG_IY = 5,
  Z80_REG_PC = 6,
  Z80_REG_SP = 7,
  Z80_REG_AF2 = 8,
  Z80_REG_BC2 = 9,
  Z80_REG_DE2 = 10,
  Z80_REG_HL2 = 11,
  Z80_REG_IFF1 = 12,
  Z80_REG_IFF2 = 13,
  Z80_REG_IR = 14,         // I in bits 15-8, R in bits 7-0
  Z80_REG_IM = 15,
  Z80_REG_IRQVECTOR = 16,  // data-bus value of the last z80_raise_IRQ
  Z80_REG_IRQLINE = 17,    // 1 while the interrupt line is raised
  Z80_REG_HALTED = 18,
};

// Memory-map description. Ranges are inclusive and must start and end on
// 256-byte page boundaries (start AND 0xFF = 0, end AND 0xFF = 0xFF); a
// range that does not, an end below the start, an unknown method or a null
// target is refused with -1 and changes nothing (0 on success). Later ranges
// overwrite earlier ones. Pages that no range covers read 0xFF and ignore
// writes. The map in use changes only at z80_end_memmap. z80_map_fetch maps
// the instruction stream (opcodes and the operand bytes that follow them);
// z80_add_read every other read.
void z80_init_memmap(void);
int z80_map_fetch(uint16_t start, uint16_t end, uint8_t *memory);
int z80_add_read(uint16_t start, uint16_t end, int method, void *target);
int z80_add_write(uint16_t start, uint16_t end, int method, void *target);
void z80_end_memmap(void);

// Resets the Z80 (registers and interrupt state, not memory) and lowers the
// interrupt line. Called from a memory handler while the Z80 runs, the reset
// takes place after the instruction in progress and ends the run.
void z80_reset(void);

// Runs whole instructions until at least `cycles` Z80 cycles have passed and
// returns the cycles run. Cycles of an interrupt taken by z80_raise_IRQ
// outside a run count towards the next run, so 0 cycles asked runs no
// instruction and returns just those (0 when none was taken). Called from a
// memory handler of the running Z80 it runs nothing and returns 0.
int z80_emulate(int cycles);

// Ends the current z80_emulate after the instruction in progress; for memory
// handlers that stop the Z80 (nothing happens outside a run).
void z80_stop_emulating(void);

// The maskable interrupt line, with the value on the data bus. While IFF1 is
// set the interrupt is taken at once (right after EI: after the following
// instruction, at the next run; from a memory handler: after the instruction
// in progress); otherwise it is taken only if IFF1 becomes set while the line
// is still raised.
void z80_raise_IRQ(uint8_t vector);
void z80_lower_IRQ(void);

uint16_t z80_get_reg(int reg);
void z80_set_reg(int reg, uint16_t value);
