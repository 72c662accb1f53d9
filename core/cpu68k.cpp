// The 68000 core driver: pattern table expansion, pre-decoding, the block
// cache, reset and the end-of-field hook.
#include "cpu68k.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "mem68k.h"
#include "reg68k.h"

// Turns 68000 code into blocks of pre-decoded instructions and caches them by start address.
// cpu68k_init must come first, because the block builder looks up each fetched opcode in the
// tables it expands from the patterns. On a cache miss cpu68k_findblock has cpu68k_makeipclist
// decode forwards to a block-ending instruction, then walk backwards to choose handlers by the
// flags still needed. Blocks live until cpu68k_clearcache, which a reset also calls, so no block
// pointer may be kept across either.
const iib *cpu68k_iibtable[65536];
cpu68k_handler cpu68k_functable[65536 * 2];
uint8_t movem_bit[256];
unsigned int cpu68k_totalinstr;
unsigned int cpu68k_totalfuncs;
ipc_block *ipclist[CPU68K_IPCLIST_SIZE];
uint8_t *cpu68k_ram = nullptr;
uint32_t cpu68k_clocks;
uint32_t cpu68k_frames;
int cpu68k_frozen;
unsigned long cpu68k_placeholder_hits;

// Entries follow the enum's order, so a mnemonic number is also its index here. The last entry is
// recognised by its empty name, as number 0 is also ILLEGAL.
const t_mnemonic_entry mnemonic_table[77] = {
  {i_ILLEGAL, "ILLEGAL"}, {i_OR, "OR"}, {i_ORSR, "ORSR"}, {i_AND, "AND"},
  {i_ANDSR, "ANDSR"}, {i_EOR, "EOR"}, {i_EORSR, "EORSR"}, {i_SUB, "SUB"},
  {i_SUBA, "SUBA"}, {i_SUBX, "SUBX"}, {i_ADD, "ADD"}, {i_ADDA, "ADDA"},
  {i_ADDX, "ADDX"}, {i_MULU, "MULU"}, {i_MULS, "MULS"}, {i_CMP, "CMP"},
  {i_CMPA, "CMPA"}, {i_BTST, "BTST"}, {i_BCHG, "BCHG"}, {i_BCLR, "BCLR"},
  {i_BSET, "BSET"}, {i_MOVE, "MOVE"}, {i_MOVEA, "MOVEA"}, {i_MOVEPMR, "MOVEPMR"},
  {i_MOVEPRM, "MOVEPRM"}, {i_MOVEFSR, "MOVEFSR"}, {i_MOVETSR, "MOVETSR"},
  {i_MOVEMRM, "MOVEMRM"}, {i_MOVEMMR, "MOVEMMR"}, {i_MOVETUSP, "MOVETUSP"},
  {i_MOVEFUSP, "MOVEFUSP"}, {i_NEG, "NEG"}, {i_NEGX, "NEGX"}, {i_CLR, "CLR"},
  {i_NOT, "NOT"}, {i_ABCD, "ABCD"}, {i_SBCD, "SBCD"}, {i_NBCD, "NBCD"},
  {i_SWAP, "SWAP"}, {i_PEA, "PEA"}, {i_LEA, "LEA"}, {i_EXT, "EXT"}, {i_EXG, "EXG"},
  {i_TST, "TST"}, {i_TAS, "TAS"}, {i_CHK, "CHK"}, {i_TRAPV, "TRAPV"},
  {i_TRAP, "TRAP"}, {i_RESET, "RESET"}, {i_NOP, "NOP"}, {i_STOP, "STOP"},
  {i_LINK, "LINK"}, {i_UNLK, "UNLK"}, {i_RTE, "RTE"}, {i_RTS, "RTS"},
  {i_RTR, "RTR"}, {i_JSR, "JSR"}, {i_JMP, "JMP"}, {i_Scc, "Scc"}, {i_SF, "SF"},
  {i_DBcc, "DBcc"}, {i_DBRA, "DBRA"}, {i_Bcc, "Bcc"}, {i_BSR, "BSR"},
  {i_DIVU, "DIVU"}, {i_DIVS, "DIVS"}, {i_ASR, "ASR"}, {i_LSR, "LSR"},
  {i_ROXR, "ROXR"}, {i_ROR, "ROR"}, {i_ASL, "ASL"}, {i_LSL, "LSL"},
  {i_ROXL, "ROXL"}, {i_ROL, "ROL"}, {i_LINE10, "LINE10"}, {i_LINE15, "LINE15"},
  {0, ""},
};

// Indexed by the 4-bit condition field of the opcode: 0x67xx has field 7, EQ.
const char *const condition_table[16] = {
  "T", "F", "HI", "LS", "CC", "CS", "NE", "EQ",
  "VC", "VS", "PL", "MI", "GE", "LT", "GT", "LE",
};

// ---- pattern table ------------------------------------------------------------

// Width of the opcode field an operand kind takes (0: none).
static unsigned int cpu68k_fieldbits(uint32_t kind)
{
  // Relies on the enum order: the kinds up to opkind_index are those with a 3-bit register field.
  if (kind <= opkind_index || kind == opkind_quick3)
    return 3;
  if (kind == opkind_quick4)
    return 4;
  if (kind == opkind_quick8 || kind == opkind_quick8s)
    return 8;
  if (kind == opkind_ignore12)
    return 12;
  // The remaining kinds take no opcode bits; their value sits in extension words or in the
  // pattern, or there is none.
  return 0;
}

// Both tables are cleared first and filled as the patterns pass, so a failure leaves them partly
// built. Pattern pointers are stored as they are, so the table passed in must stay alive.
int cpu68k_buildtables(const iib *table, unsigned int num, const cpu68k_handler *funcs)
{
  std::memset(cpu68k_iibtable, 0, sizeof cpu68k_iibtable);
  std::memset(cpu68k_functable, 0, sizeof cpu68k_functable);
  cpu68k_totalinstr = 0;

  for (unsigned int n = 0; n < num; n++) {
    const iib *p = &table[n];
    unsigned int bits[2] = {0, 0};  // source, destination field widths
    unsigned int shift[2] = {p->src_shift, p->dst_shift};
    uint32_t kinds[2] = {p->src_kind, p->dst_kind};
    unsigned int fields = p->mask;
    // destination first, then source
    for (int which = 1; which >= 0; which--) {
      if (kinds[which] > opkind_none) {
        ui_log_critical("CPU definition #%d incorrect", (int)n);
        return 1;
      }
      bits[which] = cpu68k_fieldbits(kinds[which]);
      if (kinds[which] == opkind_ignore12)
        shift[which] = 0;
      // XOR makes gaps and overlaps both show up as zero bits. Mask 0xF1F8 with 3-bit fields at 0
      // and 9 gives 0xFFFF; with the second field at 8 it gives 0xF6FF and is refused.
      if (bits[which])
        fields ^= ((1u << bits[which]) - 1) << shift[which];
    }
    if ((fields & 0xFFFF) != 0xFFFF || (fields >> 16) != 0) {
      ui_log_critical("CPU definition #%d incorrect (0x%x)", (int)n, fields);
      return 1;
    }
    // In a short branch, for instance, displacement 0 means that a word displacement follows, so
    // that opcode must be left free for another pattern.
    const bool skipzero = p->nonzero_src && (p->src_kind == opkind_quick3 ||
                                              p->src_kind == opkind_quick4 ||
                                              p->src_kind == opkind_quick8);
    // A width of 0 still gives one pass, so a pattern without fields covers one opcode and one
    // with two 3-bit fields covers 64.
    for (unsigned int s = 0; s < (1u << bits[0]); s++) {
      if (skipzero && s == 0)
        continue;
      for (unsigned int d = 0; d < (1u << bits[1]); d++) {
        const unsigned int opcode = (p->match | (s << shift[0]) | (d << shift[1])) & 0xFFFF;
        // Each opcode may belong to one pattern only, so the order of the patterns cannot change
        // the result.
        if (cpu68k_iibtable[opcode]) {
          ui_log_critical("CPU definition #%d conflicts (0x%x)", (int)n, opcode);
          return 1;
        }
        cpu68k_iibtable[opcode] = p;
        cpu68k_functable[opcode * 2] = funcs[n * 2];
        cpu68k_functable[opcode * 2 + 1] = funcs[n * 2 + 1];
        cpu68k_totalinstr++;
      }
    }
  }
  cpu68k_totalfuncs = num;
  return 0;
}

int cpu68k_init(void)
{
  std::memset(&regs, 0, sizeof regs);
  cpu68k_frozen = 0;
  reg68k_pc = 0;
  reg68k_sr = 0;
  if (cpu68k_buildtables(iibs, iibs_num, cpu68k_funcindex))
    return 1;
  // Counts up to the lowest set bit: 0x28 gives 3, and 0 runs through to 8.
  for (int i = 0; i < 256; i++) {
    int b = 0;
    while (b < 8 && !(i & (1 << b)))
      b++;
    movem_bit[i] = (uint8_t)b;
  }
  if (!cpu68k_ram) {
    cpu68k_ram = (uint8_t *)std::calloc(1, CPU68K_RAMSIZE);
    if (!cpu68k_ram)
      ui_err("Out of memory");
  }
  ui_log_verbose("CPU: %d instructions supported by %d routines", (int)cpu68k_totalinstr,
                 (int)cpu68k_totalfuncs);
  return 0;
}

void cpu68k_placeholder(const ipc *rec, const char *name)
{
  cpu68k_placeholder_hits++;
  ui_log_critical("%08X placeholder %s ran for opcode %04X", reg68k_pc, name, rec->opcode);
}

// ---- pre-decoding ------------------------------------------------------------

static inline uint32_t cpu68k_word(const uint8_t *p) { return (uint32_t)(p[0] << 8 | p[1]); }

// Operands without a pre-decoded value, such as plain registers, leave src or dst untouched, so
// the caller must clear the record first. With a null pattern just the opcode and a length of 1
// are written.
void cpu68k_ipc(uint32_t pc, const uint8_t *bytes, const iib *pattern, ipc *out)
{
  out->opcode = (uint16_t)cpu68k_word(bytes);
  out->words = 1;
  if (!pattern)
    return;
  out->flags_used = (uint8_t)pattern->flags_used;
  out->flags_set = (uint8_t)pattern->flags_set;
  const uint8_t *p = bytes + 2;  // next extension word
  uint32_t addr = pc + 2;        // its 68000 address

  switch (pattern->mnemonic) {
  case i_Bcc:
  case i_BSR: {
    uint32_t disp = (uint32_t)(int32_t)(int8_t)(out->opcode & 0xFF);
    // A zero low byte selects the 16-bit displacement in the next word. Either form counts from pc
    // + 2: 0x60FE at 0x1000 has displacement -2 and targets 0x1000, itself.
    if ((out->opcode & 0xFF) == 0) {
      disp = (uint32_t)(int32_t)(int16_t)cpu68k_word(p);
      out->words = 2;
    }
    out->src = pc + 2 + disp;
    return;
  }
  case i_DBcc:
  case i_DBRA:
    out->src = pc + 2 + (uint32_t)(int32_t)(int16_t)cpu68k_word(p);
    out->words = 2;
    return;
  default:
    break;
  }

  // The source's extension words come before the destination's, so this order matters. It also
  // sets the base of PC-relative operands: in BTST #n,(d16,PC) the immediate takes the first word,
  // and the displacement counts from pc + 4.
  for (int which = 0; which < 2; which++) {
    const uint32_t kind = which == 0 ? pattern->src_kind : pattern->dst_kind;
    const unsigned int shift = which == 0 ? pattern->src_shift : pattern->dst_shift;
    uint32_t *v = which == 0 ? &out->src : &out->dst;
    unsigned int used = 0;
    switch (kind) {
    case opkind_disp:
    case opkind_absw:
      *v = (uint32_t)(int32_t)(int16_t)cpu68k_word(p);
      used = 1;
      break;
    // Packs two things into one value: the extension word's high byte, which names the index
    // register, stays on top, with the signed displacement in the low 24 bits. 0x30FE becomes
    // 0x30FFFFFE.
    case opkind_index: {
      const uint32_t w = cpu68k_word(p);
      *v = ((w >> 8) << 24) | ((uint32_t)(int32_t)(int8_t)(w & 0xFF) & 0xFFFFFF);
      used = 1;
      break;
    }
    case opkind_absl:
    case opkind_imml:
      *v = cpu68k_word(p) << 16 | cpu68k_word(p + 2);
      used = 2;
      break;
    case opkind_pcdisp:
      *v = addr + (uint32_t)(int32_t)(int16_t)cpu68k_word(p);
      used = 1;
      break;
    // Same packing, but the base address is already added: 0x10FE at 0x1002 gives 0x10001000.
    case opkind_pcindex: {
      const uint32_t w = cpu68k_word(p);
      *v = ((w >> 8) << 24) | ((addr + (uint32_t)(int32_t)(int8_t)(w & 0xFF)) & 0xFFFFFF);
      used = 1;
      break;
    }
    case opkind_immb:
      *v = cpu68k_word(p) & 0xFF;
      used = 1;
      break;
    case opkind_immw:
      *v = cpu68k_word(p);
      used = 1;
      break;
    case opkind_quick3:
      *v = (out->opcode >> shift) & 7;
      break;
    case opkind_quick4:
      *v = (out->opcode >> shift) & 15;
      break;
    case opkind_quick8:
      *v = (out->opcode >> shift) & 255;
      break;
    // Sign-extended to 32 bits, so data 0xFF becomes 0xFFFFFFFF.
    case opkind_quick8s:
      *v = (uint32_t)(int32_t)(int8_t)((out->opcode >> shift) & 255);
      break;
    default:
      break;
    }
    p += 2 * used;
    addr += 2 * used;
    out->words = (uint16_t)(out->words + used);
  }
}

// The decoder reads up to 5 words behind the pointer the memory map gives.
static_assert(MEM68K_MEMPTR_BYTES >= 10, "the memory map must give a whole instruction");

// A page without a pointer function, or a null from it, yields zero bytes, so the decoder can read
// its extension words without a test.
const uint8_t *cpu68k_codeptr(uint32_t a)
{
  static const uint8_t zeros[16] = {};
  const uint8_t *p = mem68k_memptr[a >> 12] ? mem68k_memptr[a >> 12](a) : nullptr;
  return p ? p : zeros;
}

// ---- block building ----------------------------------------------------------

static constexpr unsigned int CPU68K_BLOCKSTEP = 16;
static constexpr unsigned int CPU68K_BLOCKMAX = 10000;

static ipc_block *cpu68k_allocblock(unsigned int capacity)
{
  // The extra record holds the null handler that ends the block.
  return (ipc_block *)std::malloc(sizeof(ipc_block) + sizeof(ipc) * (capacity + 1));
}

ipc_block *cpu68k_makeipclist(uint32_t pc)
{
  unsigned int capacity = CPU68K_BLOCKSTEP;
  ipc_block *b = cpu68k_allocblock(capacity);
  if (!b)
    ui_err("Out of memory");
  std::memset(b, 0, sizeof(ipc_block));
  b->pc = pc & 0xFFFFFF;
  b->clocks = 0;
  b->idle_loop = 0;

  unsigned int n = 0;
  uint32_t a = b->pc;
  for (;;) {
    a &= 0xFFFFFF;
    if (n == capacity) {
      // Capacity grows in steps of 16, so this stops a run that finds no block end after 10016
      // instructions.
      if (capacity > CPU68K_BLOCKMAX)
        ui_err("Something has gone seriously wrong @ %08X", a);
      capacity += CPU68K_BLOCKSTEP;
      ipc_block *nb = (ipc_block *)std::realloc(b, sizeof(ipc_block) + sizeof(ipc) * (capacity + 1));
      if (!nb)
        ui_err("Out of memory whilst making ipc list @ %08X", a);
      // realloc may have moved the block, so pointers into the old one are dead; rec is taken
      // afresh on each pass.
      b = nb;
    }
    const uint16_t opcode = mem68k_fetch_word[a >> 12](a);
    const iib *pattern = cpu68k_iibtable[opcode];
    // pattern is used below without another test, so ui_err must not return here.
    if (!pattern) {
#if defined(KES_SVGA) && KES_SVGA
      ui_err("Invalid instruction @ %08X", a);
#else
      ui_err("Invalid instruction @ %08X [%04X]", a, opcode);
#endif
    }
    ipc *rec = &b->ipcs[n];
    // The allocation is not cleared, and cpu68k_ipc leaves some fields alone.
    std::memset(rec, 0, sizeof *rec);
    cpu68k_ipc(a, cpu68k_codeptr(a), pattern, rec);
    // the decoded operands belong to the pattern of the fetched opcode
    rec->opcode = opcode;
    b->clocks += pattern->clocks;
    // Steps by the pattern's length, which must therefore include the extension words.
    a += 2 * pattern->words;
    n++;
    if (pattern->ends_block)
      break;
  }
  b->ipcs[n].handler = nullptr;

  // wait loop: TST or CMP without (An)+ / -(An), then a Bcc back to the start
  if (n == 2) {
    const iib *first = cpu68k_iibtable[b->ipcs[0].opcode];
    const iib *second = cpu68k_iibtable[b->ipcs[1].opcode];
    const auto stepping = [](uint32_t k) { return k == opkind_postinc || k == opkind_predec; };
    // Such a loop changes nothing but flags, so its outcome can change only when something outside
    // it alters the tested value. A stepping address register would make each pass read a
    // different place.
    if (second->mnemonic == i_Bcc && b->ipcs[1].src == b->pc &&
        (first->mnemonic == i_TST || first->mnemonic == i_CMP) &&
        !stepping(first->src_kind) && !stepping(first->dst_kind))
      b->idle_loop = 1;
  }

  // flag liveness, backwards from the end where every flag is live
  unsigned int live = IIB_FLAGS_ALL;
  // What runs after the block is unknown, so all flags count as needed there. If two neighbours
  // each set all five flags and the second reads none, live is 0 at the first, which then gets the
  // handler without flags.
  for (unsigned int i = n; i-- > 0;) {
    ipc *rec = &b->ipcs[i];
    rec->flags_set = (uint8_t)(rec->flags_set & live);
    // Removes the flags written before adding those read, because an instruction reads the old
    // flags: one that does both still needs them from its predecessors.
    live = (live & ~(unsigned int)rec->flags_set) | rec->flags_used;
    rec->handler = cpu68k_functable[rec->opcode * 2 + (rec->flags_set ? 1 : 0)];
  }
  return b;
}

ipc_block *cpu68k_findblock(uint32_t pc)
{
  pc &= 0xFFFFFF;
  // Instructions lie on even addresses, so bit 0 is dropped. Starts 0x8000 apart share a chain:
  // 0x200 and 0x8200 both land in slot 0x100.
  ipc_block **head = &ipclist[(pc >> 1) & (CPU68K_IPCLIST_SIZE - 1)];
  for (ipc_block *b = *head; b; b = b->next)
    if (b->pc == pc)
      return b;
  // Blocks are keyed by their first address alone, so a jump into the middle of a block builds
  // another one that overlaps it.
  ipc_block *b = cpu68k_makeipclist(pc);
  b->next = *head;
  *head = b;
  return b;
}

// ---- reset and cache ---------------------------------------------------------

void cpu68k_clearcache(void)
{
  for (unsigned int i = 0; i < CPU68K_IPCLIST_SIZE; i++) {
    ipc_block *b = ipclist[i];
    while (b) {
      // The link must be read before its block is freed.
      ipc_block *next = b->next;
      std::free(b);
      b = next;
    }
    ipclist[i] = nullptr;
  }
}

void cpu68k_reset(void)
{
  if (!cpu68k_ram) {
    cpu68k_ram = (uint8_t *)std::calloc(1, CPU68K_RAMSIZE);
    if (!cpu68k_ram)
      ui_err("Out of memory");
  }
  // the 64 KB and the spare bytes behind them
  std::memset(cpu68k_ram, 0, CPU68K_RAMSIZE);
  // The 68000 takes its stack pointer from address 0 and its start address from 4, so the ROM must
  // be in place before a reset.
  regs.pc = mem68k_fetch_long[0](4);
  regs.regs[15] = mem68k_fetch_long[0](0);
  regs.sr = 0x2000;
  regs.stop = 0;
  // The program counter and status register also exist outside regs, and both copies must agree
  // after a reset.
  reg68k_pc = regs.pc;
  reg68k_sr = regs.sr;
  cpu68k_clocks = 0;
  cpu68k_frames = 0;
  // Blocks decoded from the previous ROM or from the RAM just zeroed would no longer match memory.
  cpu68k_clearcache();
}

void cpu68k_endfield(void)
{
  // cpuz80_endfield clears the Z80's sync mark in the same way; cpuz80_sync subtracts one from the
  // other, so the two belong together at the end of a field.
  cpu68k_clocks = 0;
}

void cpu68k_printipc(const ipc *rec)
{
  std::printf("IPC @ 0x%p\n", (const void *)rec);
  std::printf("  opcode: %04X, uses %X set %X\n", rec->opcode, rec->flags_used, rec->flags_set);
  std::printf("  src = %08X\n", rec->src);
  std::printf("  dst = %08X\n", rec->dst);
}
