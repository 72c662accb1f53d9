// The 68000 run loop, interrupts and the exception entry.
#include "reg68k.h"

#include <cstring>
#include <utility>

#include "cpu68k.h"
#include "log.h"
#include "mem68k.h"

regs68k regs;
uint32_t reg68k_pc;
uint32_t reg68k_sr;
int reg68k_running;

// Instructions decoded without being cached (work-RAM code, single steps).
static ipc reg68k_scratch;

// A straight run of work-RAM code longer than this is split into passes, so
// that code without any block-ending instruction cannot hold the run loop.
static constexpr unsigned int REG68K_RAMRUN_MAX = 10016;

static inline bool reg68k_is_ram(uint32_t a) { return (a & 0xE00000) == 0xE00000; }

// Stack writes of the interrupt and exception entries (the handlers' rule).
static void reg68k_push32(uint32_t v)
{
  const uint32_t sp = regs.regs[15] -= 4;
  if (reg68k_is_ram(sp)) {
    uint8_t *p = cpu68k_ram + (sp & 0xFFFF);
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
  } else {
    const uint32_t a = sp & 0xFFFFFF;
    mem68k_store_long[a >> 12](a, v);
  }
}

static void reg68k_push16(uint32_t v)
{
  const uint32_t sp = regs.regs[15] -= 2;
  if (reg68k_is_ram(sp)) {
    uint8_t *p = cpu68k_ram + (sp & 0xFFFF);
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
  } else {
    const uint32_t a = sp & 0xFFFFFF;
    mem68k_store_word[a >> 12](a, (uint16_t)v);
  }
}

static inline uint32_t reg68k_fetch_long(uint32_t a)
{
  a &= 0xFFFFFF;
  return mem68k_fetch_long[a >> 12](a);
}

// Enters supervisor mode and pushes pc and the sr from before the switch.
static void reg68k_frame(uint32_t pushed)
{
  const uint32_t oldsr = reg68k_sr;
  if (!(reg68k_sr & 0x2000)) {
    std::swap(regs.regs[15], regs.sp);
    reg68k_sr |= 0x2000;
  }
  reg68k_push32(pushed);
  reg68k_push16(oldsr);
}

void reg68k_internal_vector(int vector, uint32_t pushed)
{
  reg68k_frame(pushed);
  reg68k_pc = reg68k_fetch_long((uint32_t)vector * 4);
}

void reg68k_internal_autovector(int level)
{
  const int mask = (int)((reg68k_sr >> 8) & 7);
  if ((mask >= level && level != 7) || cpu68k_frozen) {
    ui_log_user("%08X autovector %d pending", reg68k_pc, level);
    regs.pending = (uint16_t)level;
    return;
  }
  if (regs.stop) {
    reg68k_pc += 4;
    regs.stop = 0;
  }
  const uint32_t oldpc = reg68k_pc;
  reg68k_frame(reg68k_pc);
  reg68k_sr = (reg68k_sr & ~0x8700u) | ((uint32_t)level << 8);
  reg68k_pc = reg68k_fetch_long(0x60 + 4 * (uint32_t)level);
  ui_log_user("AUTOVECTOR %d: %X -> %X", level, oldpc, reg68k_pc);
  regs.pending = 0;
}

void reg68k_external_autovector(int level)
{
  if (reg68k_running) {
    // from inside a run (a DMA freeze): the live state is current
    reg68k_internal_autovector(level);
    return;
  }
  reg68k_pc = regs.pc;
  reg68k_sr = regs.sr;
  reg68k_internal_autovector(level);
  regs.pc = reg68k_pc;
  regs.sr = reg68k_sr;
}

static inline void reg68k_checkpending(void)
{
  if (regs.pending && ((reg68k_sr >> 8) & 7) < regs.pending)
    reg68k_internal_autovector(regs.pending);
}

// The opcode at a 24-bit address and its pattern (null for none).
static const iib *reg68k_decode(uint32_t a, uint16_t *opcode)
{
  *opcode = mem68k_fetch_word[a >> 12](a);
  const iib *pattern = cpu68k_iibtable[*opcode];
  return pattern;
}

// While the 68000 is stopped its STOP instruction does nothing but take its
// clocks, and nothing inside a run ends the stop (interrupts are taken when a
// run starts): the passes the loop would make over it until the budget is
// spent - at least one, as the loop always makes one - are charged at once.
static inline void reg68k_stopped(int32_t &budget, uint32_t clocks)
{
  const int32_t c = (int32_t)clocks;
  const int32_t passes = budget > 0 ? (budget - 1) / c + 1 : 1;
  budget -= passes * c;
  cpu68k_clocks += (uint32_t)passes * clocks;
}

static inline bool reg68k_is_stop(const iib *pattern)
{
  return pattern->mnemonic == i_STOP && pattern->clocks;
}

int32_t reg68k_external_execute(int32_t clocks)
{
  reg68k_pc = regs.pc;
  reg68k_sr = regs.sr;
  reg68k_running = 1;
  reg68k_checkpending();

  int32_t budget = clocks;
  do {
    const uint32_t pc = reg68k_pc & 0xFFFFFF;
    if (pc >= 0xFF0000) {
      // work-RAM code: decoded afresh, one instruction at a time
      for (unsigned int count = 0; count < REG68K_RAMRUN_MAX; count++) {
        const uint32_t a = reg68k_pc & 0xFFFFFF;
        uint16_t opcode;
        const iib *pattern = reg68k_decode(a, &opcode);
        if (!pattern)
          ui_err("Invalid instruction (iib assert) @ %08X\n", reg68k_pc);
        if (regs.stop && reg68k_is_stop(pattern)) {
          reg68k_stopped(budget, pattern->clocks);
          break;
        }
        ipc *rec = &reg68k_scratch;
        std::memset(rec, 0, sizeof *rec);
        cpu68k_ipc(a, cpu68k_codeptr(a), pattern, rec);
        rec->opcode = opcode;
        cpu68k_functable[opcode * 2 + 1](rec);
        budget -= (int32_t)pattern->clocks;
        cpu68k_clocks += pattern->clocks;
        if (pattern->ends_block)
          break;
      }
    } else {
      const ipc_block *b = cpu68k_findblock(pc);
      if (regs.stop && reg68k_is_stop(cpu68k_iibtable[b->ipcs[0].opcode])) {
        reg68k_stopped(budget, b->clocks);   // the block is the STOP alone
        break;
      }
      for (ipc *rec = const_cast<ipc *>(b->ipcs); rec->handler; rec++)
        rec->handler(rec);
      budget -= (int32_t)b->clocks;
      cpu68k_clocks += b->clocks;
#if !(defined(KES_SVGA) && KES_SVGA)
      if (b->idle_loop) {
        while (budget > 0) {
          budget -= (int32_t)b->clocks;
          cpu68k_clocks += b->clocks;
        }
      }
#endif
    }
  } while (budget > 0);

  regs.pc = reg68k_pc;
  regs.sr = reg68k_sr;
  reg68k_running = 0;
  return -budget;
}

uint32_t reg68k_external_step(void)
{
  reg68k_pc = regs.pc;
  reg68k_sr = regs.sr;
  reg68k_running = 1;
  reg68k_checkpending();

  const uint32_t a = reg68k_pc & 0xFFFFFF;
  uint16_t opcode;
  const iib *pattern = reg68k_decode(a, &opcode);
  if (!pattern) {
#if defined(KES_SVGA) && KES_SVGA
    ui_err("Invalid instruction @ %08X\n", reg68k_pc);
#else
    ui_err("Invalid instruction @ %08X [%04X]\n", reg68k_pc, opcode);
#endif
  }
  ipc *rec = &reg68k_scratch;
  std::memset(rec, 0, sizeof *rec);
  cpu68k_ipc(a, cpu68k_codeptr(a), pattern, rec);
  rec->opcode = opcode;
  cpu68k_functable[opcode * 2 + 1](rec);

  regs.pc = reg68k_pc;
  regs.sr = reg68k_sr;
  reg68k_running = 0;
  cpu68k_clocks += pattern->clocks;
  return pattern->clocks;
}
