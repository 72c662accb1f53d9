// The Z80 kit over libz80ex. The library calls one function per memory
// access; that function resolves the access through per-page tables: a
// direct host pointer for memory pages, a handler only for handler pages.
#include "z80kit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <z80ex/z80ex.h>

namespace {

constexpr unsigned PAGES = 256;

// One address-space description: per page either a host pointer to the
// page's first byte or a handler.
struct z80_map {
  const uint8_t *fetch[PAGES];
  const uint8_t *read[PAGES];
  z80_read_fn read_fn[PAGES];
  uint8_t *write[PAGES];
  z80_write_fn write_fn[PAGES];
};

uint8_t z80_openbus[256];  // what unmapped pages fetch (0xFF)

uint8_t z80_unmapped_read(uint16_t) { return 0xFF; }
void z80_unmapped_write(uint16_t, uint8_t) {}

z80_map z80_live;     // the map in use
z80_map z80_pending;  // the map being described

Z80EX_CONTEXT *z80_cpu = nullptr;

uint8_t z80_irqvector = 0xFF;
bool z80_irqline = false;     // raised and not lowered
bool z80_irqlatched = false;  // a request seen while IFF1 was set, not yet taken
bool z80_running = false;     // inside z80_emulate
bool z80_stopping = false;    // end the current run after this instruction
bool z80_resetlater = false;  // a reset asked for during a run
int z80_owed = 0;             // cycles of an interrupt taken outside a run

void clear_map(z80_map &m)
{
  for (unsigned p = 0; p < PAGES; p++) {
    m.fetch[p] = z80_openbus;
    m.read[p] = nullptr;
    m.read_fn[p] = z80_unmapped_read;
    m.write[p] = nullptr;
    m.write_fn[p] = z80_unmapped_write;
  }
}

// The library marks only opcode reads (M1); the operand bytes that follow
// an opcode are plain reads at the following addresses. Those are
// instruction fetches too, so a read at the address after the last
// instruction byte is served from the fetch map.
uint16_t z80_streampc = 0;

Z80EX_BYTE cb_mread(Z80EX_CONTEXT *, Z80EX_WORD addr, int m1_state, void *)
{
  const unsigned page = addr >> 8;
  if (m1_state || addr == z80_streampc) {
    z80_streampc = (uint16_t)(addr + 1);
    return z80_live.fetch[page][addr & 0xFF];
  }
  const uint8_t *p = z80_live.read[page];
  if (p)
    return p[addr & 0xFF];
  return z80_live.read_fn[page](addr);
}

void cb_mwrite(Z80EX_CONTEXT *, Z80EX_WORD addr, Z80EX_BYTE value, void *)
{
  const unsigned page = addr >> 8;
  uint8_t *p = z80_live.write[page];
  if (p)
    p[addr & 0xFF] = value;
  else
    z80_live.write_fn[page](addr, value);
}

// The console's Z80 has no I/O devices.
Z80EX_BYTE cb_pread(Z80EX_CONTEXT *, Z80EX_WORD, void *) { return 0xFF; }
void cb_pwrite(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
Z80EX_BYTE cb_intread(Z80EX_CONTEXT *, void *) { return z80_irqvector; }

Z80EX_CONTEXT *cpu()
{
  if (z80_cpu == nullptr) {
    std::memset(z80_openbus, 0xFF, sizeof z80_openbus);
    clear_map(z80_live);
    clear_map(z80_pending);
    z80_cpu = z80ex_create(cb_mread, nullptr, cb_mwrite, nullptr, cb_pread, nullptr,
                           cb_pwrite, nullptr, cb_intread, nullptr);
    if (z80_cpu == nullptr) {
      std::fprintf(stderr, "Out of memory\n");
      std::exit(1);
    }
  }
  return z80_cpu;
}

bool range_ok(uint16_t start, uint16_t end)
{
  return (start & 0xFF) == 0 && (end & 0xFF) == 0xFF && end >= start;
}

// Tries to take the interrupt at an instruction boundary; cycles or 0. A
// latched request that finds interrupts disabled again (EI then DI) is gone,
// as the pulse it stands for is over.
int try_interrupt()
{
  const int t = z80ex_int(z80_cpu);
  if (t)
    z80_irqlatched = false;
  else if (z80_irqlatched && !z80_irqline && !z80ex_get_reg(z80_cpu, regIFF1))
    z80_irqlatched = false;
  return t;
}

void do_reset()
{
  z80ex_reset(cpu());
  z80_irqline = false;
  z80_irqlatched = false;
  z80_owed = 0;
}

struct z80_allregs {
  Z80EX_WORD r[regIFF2 + 1];
};

z80_allregs save_regs()
{
  z80_allregs s;
  for (int i = 0; i <= regIFF2; i++)
    s.r[i] = z80ex_get_reg(z80_cpu, (Z80_REG_T)i);
  return s;
}

void restore_regs(const z80_allregs &s)
{
  for (int i = 0; i <= regIFF2; i++)
    z80ex_set_reg(z80_cpu, (Z80_REG_T)i, s.r[i]);
}

} // namespace

void z80_init_memmap(void)
{
  cpu();
  clear_map(z80_pending);
}

int z80_map_fetch(uint16_t start, uint16_t end, uint8_t *memory)
{
  cpu();
  if (!range_ok(start, end) || memory == nullptr)
    return -1;
  for (unsigned p = start >> 8; p <= (unsigned)end >> 8; p++)
    z80_pending.fetch[p] = memory + ((p << 8) - start);
  return 0;
}

int z80_add_read(uint16_t start, uint16_t end, int method, void *target)
{
  cpu();
  if (!range_ok(start, end) || target == nullptr ||
      (method != Z80_MAP_DIRECT && method != Z80_MAP_HANDLED))
    return -1;
  for (unsigned p = start >> 8; p <= (unsigned)end >> 8; p++) {
    if (method == Z80_MAP_DIRECT) {
      z80_pending.read[p] = (const uint8_t *)target + ((p << 8) - start);
      z80_pending.read_fn[p] = z80_unmapped_read;
    } else {
      z80_pending.read[p] = nullptr;
      z80_pending.read_fn[p] = reinterpret_cast<z80_read_fn>(target);
    }
  }
  return 0;
}

int z80_add_write(uint16_t start, uint16_t end, int method, void *target)
{
  cpu();
  if (!range_ok(start, end) || target == nullptr ||
      (method != Z80_MAP_DIRECT && method != Z80_MAP_HANDLED))
    return -1;
  for (unsigned p = start >> 8; p <= (unsigned)end >> 8; p++) {
    if (method == Z80_MAP_DIRECT) {
      z80_pending.write[p] = (uint8_t *)target + ((p << 8) - start);
      z80_pending.write_fn[p] = z80_unmapped_write;
    } else {
      z80_pending.write[p] = nullptr;
      z80_pending.write_fn[p] = reinterpret_cast<z80_write_fn>(target);
    }
  }
  return 0;
}

void z80_end_memmap(void)
{
  cpu();
  z80_live = z80_pending;
}

void z80_reset(void)
{
  if (z80_running) {
    // Never reset the library in the middle of its instruction.
    z80_resetlater = true;
    z80_stopping = true;
    return;
  }
  do_reset();
}

int z80_emulate(int cycles)
{
  Z80EX_CONTEXT *c = cpu();
  if (z80_running)
    return 0;
  int done = z80_owed;
  z80_owed = 0;
  z80_running = true;
  z80_stopping = false;
  while (done < cycles && !z80_stopping) {
    if (z80_irqline || z80_irqlatched) {
      const int t = try_interrupt();
      if (t) {
        done += t;
        continue;
      }
    }
    do
      done += z80ex_step(c);
    while (z80ex_last_op_type(c) != 0);
  }
  z80_running = false;
  z80_stopping = false;
  if (z80_resetlater) {
    z80_resetlater = false;
    do_reset();
  }
  return done;
}

void z80_stop_emulating(void)
{
  if (z80_running)
    z80_stopping = true;
}

void z80_raise_IRQ(uint8_t vector)
{
  Z80EX_CONTEXT *c = cpu();
  z80_irqvector = vector;
  z80_irqline = true;
  if (!z80ex_get_reg(c, regIFF1))
    return;
  if (z80_running) {
    // Inside an instruction: taken at the next instruction boundary.
    z80_irqlatched = true;
    return;
  }
  const int t = try_interrupt();
  if (t)
    z80_owed = t; // acceptance clears IFF1: at most one between two runs
  else
    z80_irqlatched = true; // just after EI: after the next instruction
}

void z80_lower_IRQ(void)
{
  z80_irqline = false;
}

uint16_t z80_get_reg(int reg)
{
  Z80EX_CONTEXT *c = cpu();
  switch (reg) {
  case Z80_REG_AF: return z80ex_get_reg(c, regAF);
  case Z80_REG_BC: return z80ex_get_reg(c, regBC);
  case Z80_REG_DE: return z80ex_get_reg(c, regDE);
  case Z80_REG_HL: return z80ex_get_reg(c, regHL);
  case Z80_REG_IX: return z80ex_get_reg(c, regIX);
  case Z80_REG_IY: return z80ex_get_reg(c, regIY);
  case Z80_REG_PC: return z80ex_get_reg(c, regPC);
  case Z80_REG_SP: return z80ex_get_reg(c, regSP);
  case Z80_REG_AF2: return z80ex_get_reg(c, regAF_);
  case Z80_REG_BC2: return z80ex_get_reg(c, regBC_);
  case Z80_REG_DE2: return z80ex_get_reg(c, regDE_);
  case Z80_REG_HL2: return z80ex_get_reg(c, regHL_);
  case Z80_REG_IFF1: return z80ex_get_reg(c, regIFF1) ? 1 : 0;
  case Z80_REG_IFF2: return z80ex_get_reg(c, regIFF2) ? 1 : 0;
  case Z80_REG_IR: {
    const unsigned r = (z80ex_get_reg(c, regR) & 0x7F) | (z80ex_get_reg(c, regR7) & 0x80);
    return (uint16_t)((z80ex_get_reg(c, regI) & 0xFF) << 8 | r);
  }
  case Z80_REG_IM: return z80ex_get_reg(c, regIM);
  case Z80_REG_IRQVECTOR: return z80_irqvector;
  case Z80_REG_IRQLINE: return z80_irqline ? 1 : 0;
  case Z80_REG_HALTED: return z80ex_doing_halt(c) ? 1 : 0;
  default: return 0;
  }
}

void z80_set_reg(int reg, uint16_t value)
{
  Z80EX_CONTEXT *c = cpu();
  switch (reg) {
  case Z80_REG_AF: z80ex_set_reg(c, regAF, value); break;
  case Z80_REG_BC: z80ex_set_reg(c, regBC, value); break;
  case Z80_REG_DE: z80ex_set_reg(c, regDE, value); break;
  case Z80_REG_HL: z80ex_set_reg(c, regHL, value); break;
  case Z80_REG_IX: z80ex_set_reg(c, regIX, value); break;
  case Z80_REG_IY: z80ex_set_reg(c, regIY, value); break;
  case Z80_REG_PC: z80ex_set_reg(c, regPC, value); break;
  case Z80_REG_SP: z80ex_set_reg(c, regSP, value); break;
  case Z80_REG_AF2: z80ex_set_reg(c, regAF_, value); break;
  case Z80_REG_BC2: z80ex_set_reg(c, regBC_, value); break;
  case Z80_REG_DE2: z80ex_set_reg(c, regDE_, value); break;
  case Z80_REG_HL2: z80ex_set_reg(c, regHL_, value); break;
  case Z80_REG_IFF1: z80ex_set_reg(c, regIFF1, value ? 1 : 0); break;
  case Z80_REG_IFF2: z80ex_set_reg(c, regIFF2, value ? 1 : 0); break;
  case Z80_REG_IR:
    z80ex_set_reg(c, regI, value >> 8);
    z80ex_set_reg(c, regR, value & 0xFF);
    z80ex_set_reg(c, regR7, value & 0x80);
    break;
  case Z80_REG_IM:
    if (value <= 2)
      z80ex_set_reg(c, regIM, value);
    break;
  case Z80_REG_IRQVECTOR: z80_irqvector = (uint8_t)value; break;
  case Z80_REG_IRQLINE: z80_irqline = value != 0; break;
  case Z80_REG_HALTED:
    // The library has no call for the halt state. Leaving it: a reset with
    // every register put back. Entering it, with the pc on a HALT opcode:
    // that HALT is executed and every register put back, so the state reads
    // back as halted and an interrupt returns past the HALT.
    if (z80_running)
      break;
    if (value == 0 && z80ex_doing_halt(c)) {
      const z80_allregs s = save_regs();
      z80ex_reset(c);
      restore_regs(s);
    } else if (value != 0 && !z80ex_doing_halt(c)) {
      const uint16_t pc = z80ex_get_reg(c, regPC);
      if (z80_live.fetch[pc >> 8][pc & 0xFF] == 0x76) {
        const z80_allregs s = save_regs();
        z80ex_step(c);
        restore_regs(s);
      }
    }
    break;
  default: break;
  }
}
