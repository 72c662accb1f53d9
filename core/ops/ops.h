// The instruction handler framework: everything a handler's semantics needs
// to reach operands, memory, flags, conditions, the program counter, sr and
// the exception entry. Semantics are templates in sem04.h (opcode lines 0-4)
// and sem5f.h (lines 5-F); the build generates, for every pattern n, the
// handlers
//
//   void cpu_op_<n>a(t_ipc *ipc) { op_<instr><Row<n>, false>(ipc); }
//   void cpu_op_<n>b(t_ipc *ipc) { op_<instr><Row<n>, true>(ipc); }
//
// (b only where the pattern sets flags). F = false: compute no flag at all;
// F = true: also write exactly the flags of R::set.
//
// ---------------------------------------------------------------------------
// API summary
//
// Row descriptor R (generated, one struct Row<n> per pattern, all members
// static constexpr):
//   R::num        pattern number (= handler number)
//   R::mnemonic   iib_mnemonic (i_ADD ...), R::name its text ("ADD")
//   R::mask, R::match
//   R::size       0 none, 1 byte, 2 word, 3 long
//   R::stype, R::dtype      source / destination iib_opkind
//   R::sbitpos, R::dbitpos  bit position of their register or quick field
//   R::immvalue   fixed_value (the constant of an opkind_fixed operand)
//   R::cc         condition number (0 T, 1 F, 2 HI ... 15 LE)
//   R::used, R::set  flag sets in iib bit order (IIB_FLAG_X ... IIB_FLAG_C)
//   R::words      length in words; R::clocks; R::priv; R::ends
//
// Live machine state (valid while a handler runs):
//   reg68k_pc, reg68k_sr      live pc and sr (never read regs.pc / regs.sr)
//   regs.regs[0..15]          D0-D7, A0-A7; reg_d(n), reg_a(n) give refs
//   regs.sp, regs.stop        inactive stack pointer, stopped flag
//   regno<SHIFT>(ipc)         (opcode >> SHIFT) & 7
//
// Operands (the order rule: build and read the source first, then the
// destination):
//   Src<R[, SIZE]> s(ipc);  Dst<R[, SIZE]> d(ipc);
//     The constructor computes the effective address once, doing the (An)+
//     or -(An) step (1/2/4 by SIZE, 2 for a byte on A7). SIZE defaults to
//     R::size; give it where the operand's size differs from the row's
//     (e.g. Dst<R, sz_long> for ADDA's address register).
//   .read()   value at SIZE, zero-extended: Dn/An low bits, memory through
//             the fetch tables, immediates and quick fields from the ipc
//             (quick8s: sign-extended then cut to SIZE), fixed: R::immvalue
//   .write(v) Dn: replaces the low SIZE bits; An: all 32 bits of v as
//             given (sign-extend word values yourself); memory: the write
//             rule below, a long to -(An) as two words (low word at addr+2
//             first) except in the console build
//   .ea()     the effective address (memory kinds), e.g. for LEA, JMP
//   Operand<R, true|false, SIZE> is the type behind Src/Dst.
//   sext8(v), sext16(v), sext_size<SIZE>(v), size_mask(SIZE), size_msb(SIZE)
//   ea_index(packed, base): (d8,An,Xn)/(d8,PC,Xn) address from the packed
//             index word (base = An, or 0 for the PC form)
//
// Memory (addresses as computed; masking and routing done here):
//   mem_read8/16/32(a), mem_read<SIZE>(a): through mem68k_fetch_* at a&0xFFFFFF
//   mem_write8/16/32(a, v), mem_write<SIZE>(a, v): (a & 0xE00000) ==
//             0xE00000 goes straight into cpu68k_ram at a & 0xFFFF (high
//             byte first), else mem68k_store_* at a & 0xFFFFFF. mem_write32
//             is one long write (stack pushes, MOVEM).
//   push32(v), push16(v), pop32(), pop16(): on A7
//
// Flags (sr bits SR_C 1, SR_V 2, SR_Z 4, SR_N 8, SR_X 16; each helper writes
// only the flags that are in R::set, and only when called, so call them
// under `if constexpr (F)`):
//   flags_logic<R[,SIZE]>(r)        N Z from r, V = C = 0, X kept
//   flags_add<R[,SIZE]>(s, d, r)    r = d + s: X N Z V C
//   flags_sub<R[,SIZE]>(s, d, r)    r = d - s: X N Z V C
//   flags_cmp<R[,SIZE]>(s, d, r)    as sub, X kept
//   flags_addx / flags_subx         as add / sub, Z only cleared (r != 0)
//   flags_commit<R>(ccr)            writes the R::set flags from a value in
//                                   sr bit layout (build your own flags)
//   ccr_nz<SIZE>(r)                 SR_N | SR_Z bits of a result
//   cond_test<CC>()                 the 16 conditions on the live sr
//
// Program counter, sr, exceptions:
//   pc_get(), pc_set(a), pc_next<R>() (+= 2 x R::words), pc_after<R>()
//   sr_get(), sr_supervisor(), sr_set_ccr(byte), sr_set(v) (whole sr; swaps
//   A7 and regs.sp when S changes)
//   reg68k_internal_vector(vector, pushed): raise an exception, then return
//   from the handler at once (pc is then the vector's target)
//
// KES_OPINLINE marks a semantics template for inlining into its handler.
// ---------------------------------------------------------------------------
#pragma once
#include <cstdint>
#include <utility>

#include "cpu68k.h"
#include "mem68k.h"
#include "reg68k.h"

#define KES_OPINLINE inline __attribute__((always_inline))

#if defined(KES_SVGA) && KES_SVGA
inline constexpr bool ops_console = true;
#else
inline constexpr bool ops_console = false;
#endif

template <int N> struct Row;

template <class> inline constexpr bool ops_dependent_false = false;

// ---- status register bits ---------------------------------------------------

constexpr uint32_t SR_C = 0x0001;
constexpr uint32_t SR_V = 0x0002;
constexpr uint32_t SR_Z = 0x0004;
constexpr uint32_t SR_N = 0x0008;
constexpr uint32_t SR_X = 0x0010;
constexpr uint32_t SR_IMASK = 0x0700;
constexpr uint32_t SR_S = 0x2000;
constexpr uint32_t SR_T = 0x8000;

// sr bits of a flag set in iib order (bit 0 X, 1 N, 2 Z, 3 V, 4 C).
constexpr uint32_t sr_bits_of(uint32_t set)
{
  return ((set & IIB_FLAG_X) ? SR_X : 0) | ((set & IIB_FLAG_N) ? SR_N : 0) |
         ((set & IIB_FLAG_Z) ? SR_Z : 0) | ((set & IIB_FLAG_V) ? SR_V : 0) |
         ((set & IIB_FLAG_C) ? SR_C : 0);
}

// ---- sizes and sign extension ------------------------------------------------

constexpr uint32_t size_mask(int size)
{
  return size == sz_byte ? 0xFFu : size == sz_word ? 0xFFFFu : 0xFFFFFFFFu;
}
constexpr uint32_t size_msb(int size)
{
  return size == sz_byte ? 0x80u : size == sz_word ? 0x8000u : 0x80000000u;
}
constexpr uint32_t size_bytes(int size) { return size == sz_byte ? 1 : size == sz_word ? 2 : 4; }

KES_OPINLINE uint32_t sext8(uint32_t v) { return (uint32_t)(int32_t)(int8_t)(uint8_t)v; }
KES_OPINLINE uint32_t sext16(uint32_t v) { return (uint32_t)(int32_t)(int16_t)(uint16_t)v; }
template <int SIZE> KES_OPINLINE uint32_t sext_size(uint32_t v)
{
  if constexpr (SIZE == sz_byte)
    return sext8(v);
  else if constexpr (SIZE == sz_word)
    return sext16(v);
  else
    return v;
}

// ---- registers ---------------------------------------------------------------

KES_OPINLINE uint32_t &reg_d(int n) { return regs.regs[n]; }
KES_OPINLINE uint32_t &reg_a(int n) { return regs.regs[8 + n]; }
template <int SHIFT> KES_OPINLINE int regno(const t_ipc *ipc) { return (ipc->opcode >> SHIFT) & 7; }

// Replaces the low SIZE bits of a data register.
template <int SIZE> KES_OPINLINE void reg_put(uint32_t &r, uint32_t v)
{
  if constexpr (SIZE == sz_byte)
    r = (r & 0xFFFFFF00u) | (v & 0xFFu);
  else if constexpr (SIZE == sz_word)
    r = (r & 0xFFFF0000u) | (v & 0xFFFFu);
  else
    r = v;
}

// ---- memory ------------------------------------------------------------------

KES_OPINLINE uint32_t mem_read8(uint32_t a)
{
  a &= 0xFFFFFF;
  return mem68k_fetch_byte[a >> 12](a);
}
KES_OPINLINE uint32_t mem_read16(uint32_t a)
{
  a &= 0xFFFFFF;
  return mem68k_fetch_word[a >> 12](a);
}
KES_OPINLINE uint32_t mem_read32(uint32_t a)
{
  a &= 0xFFFFFF;
  return mem68k_fetch_long[a >> 12](a);
}

KES_OPINLINE bool mem_is_ram(uint32_t a) { return (a & 0xE00000) == 0xE00000; }

KES_OPINLINE void mem_write8(uint32_t a, uint32_t v)
{
  if (mem_is_ram(a)) {
    cpu68k_ram[a & 0xFFFF] = (uint8_t)v;
    return;
  }
  a &= 0xFFFFFF;
  mem68k_store_byte[a >> 12](a, (uint8_t)v);
}
KES_OPINLINE void mem_write16(uint32_t a, uint32_t v)
{
  if (mem_is_ram(a)) {
    uint8_t *p = cpu68k_ram + (a & 0xFFFF);
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
    return;
  }
  a &= 0xFFFFFF;
  mem68k_store_word[a >> 12](a, (uint16_t)v);
}
KES_OPINLINE void mem_write32(uint32_t a, uint32_t v)
{
  if (mem_is_ram(a)) {
    uint8_t *p = cpu68k_ram + (a & 0xFFFF);
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
    return;
  }
  a &= 0xFFFFFF;
  mem68k_store_long[a >> 12](a, v);
}

template <int SIZE> KES_OPINLINE uint32_t mem_read(uint32_t a)
{
  if constexpr (SIZE == sz_byte)
    return mem_read8(a);
  else if constexpr (SIZE == sz_word)
    return mem_read16(a);
  else
    return mem_read32(a);
}
template <int SIZE> KES_OPINLINE void mem_write(uint32_t a, uint32_t v)
{
  if constexpr (SIZE == sz_byte)
    mem_write8(a, v);
  else if constexpr (SIZE == sz_word)
    mem_write16(a, v);
  else
    mem_write32(a, v);
}

// ---- stack -------------------------------------------------------------------

KES_OPINLINE void push32(uint32_t v)
{
  regs.regs[15] -= 4;
  mem_write32(regs.regs[15], v);
}
KES_OPINLINE void push16(uint32_t v)
{
  regs.regs[15] -= 2;
  mem_write16(regs.regs[15], v);
}
KES_OPINLINE uint32_t pop32()
{
  const uint32_t v = mem_read32(regs.regs[15]);
  regs.regs[15] += 4;
  return v;
}
KES_OPINLINE uint32_t pop16()
{
  const uint32_t v = mem_read16(regs.regs[15]);
  regs.regs[15] += 2;
  return v;
}

// ---- effective addresses -----------------------------------------------------

// Address of (d8,An,Xn) / (d8,PC,Xn) from the packed index word: bit 31 index
// type (1 An), 28-30 register, 27 size (1 long), 0-23 displacement or PC base.
KES_OPINLINE uint32_t ea_index(uint32_t packed, uint32_t base)
{
  uint32_t x = regs.regs[(packed >> 28) & 15];
  if (!(packed & 0x08000000u))
    x = sext16(x);
  return base + (uint32_t)((int32_t)(packed << 8) >> 8) + x;
}

// The (An)+ / -(An) step: the size in bytes, 2 for a byte through A7.
template <int SIZE> KES_OPINLINE uint32_t op_step(int r)
{
  static_assert(SIZE >= sz_byte && SIZE <= sz_long, "step needs a size");
  if constexpr (SIZE == sz_byte)
    return r == 7 ? 2 : 1;
  else
    return size_bytes(SIZE);
}

constexpr bool opkind_is_mem(uint32_t k) { return k >= opkind_ind && k <= opkind_pcindex; }
constexpr bool opkind_is_value(uint32_t k)
{
  return (k >= opkind_immb && k <= opkind_imml) || (k >= opkind_quick3 && k <= opkind_quick8s);
}

// One operand of a handler's instruction (see the summary at the top).
template <class R, bool SRC, int SIZE = R::size> struct Operand {
  static constexpr uint32_t kind = SRC ? (uint32_t)R::stype : (uint32_t)R::dtype;
  static constexpr int shift = SRC ? R::sbitpos : R::dbitpos;
  static constexpr int size = SIZE;
  static constexpr bool is_mem = opkind_is_mem(kind);

  uint32_t addr = 0;  // memory kinds: the effective address
  uint32_t value = 0; // immediate and quick kinds: the pre-decoded value
  int rn = 0;         // Dn / An: index into regs.regs

  KES_OPINLINE explicit Operand(const t_ipc *ipc)
  {
    const uint32_t v = SRC ? ipc->src : ipc->dst;
    const int r = (ipc->opcode >> shift) & 7;
    if constexpr (kind == opkind_dn) {
      rn = r;
    } else if constexpr (kind == opkind_an) {
      rn = 8 + r;
    } else if constexpr (kind == opkind_ind) {
      addr = regs.regs[8 + r];
    } else if constexpr (kind == opkind_postinc) {
      addr = regs.regs[8 + r];
      regs.regs[8 + r] = addr + op_step<SIZE>(r);
    } else if constexpr (kind == opkind_predec) {
      addr = regs.regs[8 + r] - op_step<SIZE>(r);
      regs.regs[8 + r] = addr;
    } else if constexpr (kind == opkind_disp) {
      addr = regs.regs[8 + r] + v;
    } else if constexpr (kind == opkind_index) {
      addr = ea_index(v, regs.regs[8 + r]);
    } else if constexpr (kind == opkind_absw || kind == opkind_absl || kind == opkind_pcdisp) {
      addr = v;
    } else if constexpr (kind == opkind_pcindex) {
      addr = ea_index(v, 0);
    } else if constexpr (opkind_is_value(kind)) {
      value = v;
    } else {
      (void)v;
      (void)r;
    }
  }

  KES_OPINLINE uint32_t read() const
  {
    if constexpr (kind == opkind_dn || kind == opkind_an)
      return regs.regs[rn] & size_mask(SIZE);
    else if constexpr (is_mem)
      return mem_read<SIZE>(addr);
    else if constexpr (opkind_is_value(kind))
      return value & size_mask(SIZE);
    else if constexpr (kind == opkind_fixed)
      return R::immvalue;
    else
      static_assert(ops_dependent_false<R>, "operand kind has no value");
  }

  KES_OPINLINE void write(uint32_t v) const
  {
    if constexpr (kind == opkind_dn) {
      reg_put<SIZE>(regs.regs[rn], v);
    } else if constexpr (kind == opkind_an) {
      regs.regs[rn] = v;
    } else if constexpr (is_mem) {
      if constexpr (SIZE == sz_long && kind == opkind_predec && !ops_console) {
        mem_write16(addr + 2, v);
        mem_write16(addr, v >> 16);
      } else {
        mem_write<SIZE>(addr, v);
      }
    } else {
      static_assert(ops_dependent_false<R>, "operand kind cannot be written");
    }
  }

  KES_OPINLINE uint32_t ea() const
  {
    static_assert(is_mem, "only memory operands have an address");
    return addr;
  }
};

template <class R, int SIZE = R::size> using Src = Operand<R, true, SIZE>;
template <class R, int SIZE = R::size> using Dst = Operand<R, false, SIZE>;

// ---- program counter and status register ------------------------------------

KES_OPINLINE uint32_t pc_get() { return reg68k_pc; }
KES_OPINLINE void pc_set(uint32_t a) { reg68k_pc = a; }
template <class R> KES_OPINLINE uint32_t pc_after() { return reg68k_pc + 2 * R::words; }
template <class R> KES_OPINLINE void pc_next() { reg68k_pc += 2 * R::words; }

KES_OPINLINE uint32_t sr_get() { return reg68k_sr; }
KES_OPINLINE bool sr_supervisor() { return (reg68k_sr & SR_S) != 0; }
// The low byte of sr (all eight bits); T, S and the mask stay.
KES_OPINLINE void sr_set_ccr(uint32_t b) { reg68k_sr = (reg68k_sr & 0xFF00u) | (b & 0xFFu); }
// The whole sr; A7 and regs.sp are exchanged when S changes.
KES_OPINLINE void sr_set(uint32_t v)
{
  const uint32_t old = reg68k_sr;
  reg68k_sr = v & 0xFFFFu;
  if ((old ^ reg68k_sr) & SR_S)
    std::swap(regs.regs[15], regs.sp);
}

// ---- condition flags ---------------------------------------------------------

// Writes the flags of R::set (restricted to ONLY, in sr bits) from ccr.
template <class R, uint32_t ONLY = 0x1F> KES_OPINLINE void flags_commit(uint32_t ccr)
{
  constexpr uint32_t m = sr_bits_of(R::set) & ONLY;
  if constexpr (m != 0)
    reg68k_sr = (reg68k_sr & ~m) | (ccr & m);
}

template <int SIZE> KES_OPINLINE uint32_t ccr_nz(uint32_t r)
{
  r &= size_mask(SIZE);
  return ((r & size_msb(SIZE)) ? SR_N : 0) | (r == 0 ? SR_Z : 0);
}

template <class R, int SIZE = R::size> KES_OPINLINE void flags_logic(uint32_t r)
{
  flags_commit<R, SR_N | SR_Z | SR_V | SR_C>(ccr_nz<SIZE>(r));
}

template <int SIZE> KES_OPINLINE uint32_t ccr_add(uint32_t s, uint32_t d, uint32_t r)
{
  constexpr uint32_t msb = size_msb(SIZE);
  uint32_t ccr = 0;
  if ((s ^ r) & (d ^ r) & msb)
    ccr |= SR_V;
  if (((s & d) | (~r & (s | d))) & msb)
    ccr |= SR_C | SR_X;
  return ccr;
}
template <int SIZE> KES_OPINLINE uint32_t ccr_sub(uint32_t s, uint32_t d, uint32_t r)
{
  constexpr uint32_t msb = size_msb(SIZE);
  uint32_t ccr = 0;
  if ((s ^ d) & (r ^ d) & msb)
    ccr |= SR_V;
  if (((s & ~d) | (r & ~d) | (s & r)) & msb)
    ccr |= SR_C | SR_X;
  return ccr;
}

template <class R, int SIZE = R::size> KES_OPINLINE void flags_add(uint32_t s, uint32_t d, uint32_t r)
{
  flags_commit<R>(ccr_nz<SIZE>(r) | ccr_add<SIZE>(s, d, r));
}
template <class R, int SIZE = R::size> KES_OPINLINE void flags_sub(uint32_t s, uint32_t d, uint32_t r)
{
  flags_commit<R>(ccr_nz<SIZE>(r) | ccr_sub<SIZE>(s, d, r));
}
template <class R, int SIZE = R::size> KES_OPINLINE void flags_cmp(uint32_t s, uint32_t d, uint32_t r)
{
  flags_commit<R, SR_N | SR_Z | SR_V | SR_C>(ccr_nz<SIZE>(r) | ccr_sub<SIZE>(s, d, r));
}
template <class R, int SIZE = R::size> KES_OPINLINE void flags_addx(uint32_t s, uint32_t d, uint32_t r)
{
  uint32_t ccr = ccr_nz<SIZE>(r) | ccr_add<SIZE>(s, d, r);
  if ((r & size_mask(SIZE)) == 0)
    ccr = (ccr & ~SR_Z) | (reg68k_sr & SR_Z);
  flags_commit<R>(ccr);
}
template <class R, int SIZE = R::size> KES_OPINLINE void flags_subx(uint32_t s, uint32_t d, uint32_t r)
{
  uint32_t ccr = ccr_nz<SIZE>(r) | ccr_sub<SIZE>(s, d, r);
  if ((r & size_mask(SIZE)) == 0)
    ccr = (ccr & ~SR_Z) | (reg68k_sr & SR_Z);
  flags_commit<R>(ccr);
}

// ---- conditions --------------------------------------------------------------

template <int CC> KES_OPINLINE bool cond_test()
{
  const uint32_t sr = reg68k_sr;
  const bool c = sr & SR_C, v = sr & SR_V, z = sr & SR_Z, n = sr & SR_N;
  if constexpr (CC == 0)
    return true;
  else if constexpr (CC == 1)
    return false;
  else if constexpr (CC == 2)
    return !c && !z;
  else if constexpr (CC == 3)
    return c || z;
  else if constexpr (CC == 4)
    return !c;
  else if constexpr (CC == 5)
    return c;
  else if constexpr (CC == 6)
    return !z;
  else if constexpr (CC == 7)
    return z;
  else if constexpr (CC == 8)
    return !v;
  else if constexpr (CC == 9)
    return v;
  else if constexpr (CC == 10)
    return !n;
  else if constexpr (CC == 11)
    return n;
  else if constexpr (CC == 12)
    return n == v;
  else if constexpr (CC == 13)
    return n != v;
  else if constexpr (CC == 14)
    return !z && n == v;
  else
    return z || n != v;
}

// ---- placeholders ------------------------------------------------------------

// A semantics not written yet: counts and logs every run (so tests notice),
// then steps over the instruction.
#define KES_SEM_PLACEHOLDER(name)                                                 \
  template <class R, bool F> KES_OPINLINE void op_##name(t_ipc *ipc)              \
  {                                                                               \
    cpu68k_placeholder(ipc, "op_" #name);                                         \
    pc_next<R>();                                                                 \
  }
