// Single-operand operations of opcode line 4: NEGX, CLR, NEG, NOT, NBCD, TST
// and TAS on a data register or memory, EXT and SWAP on a data register.
// The operand is the pattern's source operand.
#pragma once
#include "ops.h"

namespace sem04 {

// 0 - s (NEG) or 0 - s - X (NEGX, whose Z is only cleared, for multi-word
// negation).
template <class R, bool F, bool WITH_X> KES_OPINLINE void negate(t_ipc *ipc)
{
  const Src<R> o(ipc);
  const uint32_t s = o.read();
  const uint32_t x = WITH_X && (sr_get() & SR_X) ? 1 : 0;
  const uint32_t r = (0u - s - x) & size_mask(R::size);
  o.write(r);
  pc_next<R>();
  if constexpr (F) {
    if constexpr (WITH_X)
      flags_subx<R>(s, 0, r);
    else
      flags_sub<R>(s, 0, r);
  }
}

} // namespace sem04

template <class R, bool F> KES_OPINLINE void op_neg(t_ipc *ipc) { sem04::negate<R, F, false>(ipc); }
template <class R, bool F> KES_OPINLINE void op_negx(t_ipc *ipc) { sem04::negate<R, F, true>(ipc); }

template <class R, bool F> KES_OPINLINE void op_not(t_ipc *ipc)
{
  const Src<R> o(ipc);
  const uint32_t r = ~o.read() & size_mask(R::size);
  o.write(r);
  pc_next<R>();
  if constexpr (F)
    flags_logic<R>(r);
}

// A memory operand is read (value unused) before the zero is written; a
// data register is not read. X stays.
template <class R, bool F> KES_OPINLINE void op_clr(t_ipc *ipc)
{
  const Src<R> o(ipc);
  if constexpr (Src<R>::is_mem)
    (void)o.read();
  o.write(0);
  pc_next<R>();
  if constexpr (F)
    flags_logic<R>(0);
}

// A memory operand is read in both variants; nothing is written.
template <class R, bool F> KES_OPINLINE void op_tst(t_ipc *ipc)
{
  const Src<R> o(ipc);
  const uint32_t v = o.read();
  pc_next<R>();
  if constexpr (F)
    flags_logic<R>(v);
}

// TAS tests a byte like TST.B. The windowed program leaves it unchanged; the
// console program writes it back with bit 7 set, in both variants, taking
// the flags from the byte as read.
template <class R, bool F> KES_OPINLINE void op_tas(t_ipc *ipc)
{
  static_assert(R::size == sz_byte, "TAS works on a byte");
  const Src<R> o(ipc);
  const uint32_t v = o.read();
  if constexpr (ops_console)
    o.write(v | 0x80);
  pc_next<R>();
  if constexpr (F)
    flags_logic<R>(v);
}

// EXT.W: low byte to the low word (bits 16-31 stay); EXT.L: low word to 32 bits.
template <class R, bool F> KES_OPINLINE void op_ext(t_ipc *ipc)
{
  static_assert(R::stype == opkind_dn, "EXT works on a data register");
  uint32_t &dn = reg_d(regno<R::sbitpos>(ipc));
  uint32_t r;
  if constexpr (R::size == sz_word) {
    r = sext8(dn) & 0xFFFF;
    reg_put<sz_word>(dn, r);
  } else {
    r = sext16(dn);
    dn = r;
  }
  pc_next<R>();
  if constexpr (F)
    flags_logic<R>(r);
}

template <class R, bool F> KES_OPINLINE void op_swap(t_ipc *ipc)
{
  static_assert(R::stype == opkind_dn, "SWAP works on a data register");
  uint32_t &dn = reg_d(regno<R::sbitpos>(ipc));
  const uint32_t r = (dn >> 16) | (dn << 16);
  dn = r;
  pc_next<R>();
  if constexpr (F)
    flags_logic<R, sz_long>(r);
}

namespace sem04 {

// NBCD result and flags in sr bits (X, N, Z, V, C; Z as "cleared" only).
struct nbcd_result {
  uint32_t value;
  uint32_t ccr;
  bool nonzero;
};

// 0 - s - X in decimal. The windowed program subtracts in binary and
// corrects by 6 and 0x60; V is set when the correction clears bit 7.
KES_OPINLINE nbcd_result nbcd_windowed(uint32_t s, uint32_t x)
{
  const int32_t low = 0 - (int32_t)(s & 0x0F) - (int32_t)x;
  const int32_t d = 0 - (int32_t)s - (int32_t)x;
  const uint32_t u = (uint32_t)d & 0xFF;
  int32_t r = d;
  if (low < 0)
    r -= 6;
  bool borrow = false;
  if (r < 0) {
    r -= 0x60;
    borrow = true;
  }
  const uint32_t res = (uint32_t)r & 0xFF;
  uint32_t ccr = borrow ? (SR_X | SR_C) : 0;
  if (res & 0x80)
    ccr |= SR_N;
  if ((u & 0x80) && !(res & 0x80))
    ccr |= SR_V;
  return {res, ccr, res != 0};
}

// The console program works digit by digit and sets only X, Z and C.
KES_OPINLINE nbcd_result nbcd_console(uint32_t s, uint32_t x)
{
  int32_t low = 0 - (int32_t)(s & 0x0F) - (int32_t)x;
  int32_t high = 0 - (int32_t)(s >> 4);
  if (low < 0) {
    low += 10;
    high -= 1;
  }
  bool borrow = false;
  if (high < 0) {
    high += 10;
    borrow = true;
  }
  const uint32_t res = (((uint32_t)high << 4) & 0xFF) | ((uint32_t)low & 0xFF);
  return {res & 0xFF, borrow ? (SR_X | SR_C) : 0u, (res & 0xFF) != 0};
}

} // namespace sem04

template <class R, bool F> KES_OPINLINE void op_nbcd(t_ipc *ipc)
{
  static_assert(R::size == sz_byte, "NBCD works on a byte");
  const Src<R> o(ipc);
  const uint32_t s = o.read();
  const uint32_t x = (sr_get() & SR_X) ? 1 : 0;
  const sem04::nbcd_result r = ops_console ? sem04::nbcd_console(s, x) : sem04::nbcd_windowed(s, x);
  o.write(r.value);
  pc_next<R>();
  if constexpr (F) {
    // Z: cleared by a non-zero result, else kept.
    const uint32_t z = r.nonzero ? 0 : (sr_get() & SR_Z);
    flags_commit<R>(r.ccr | z);
  }
}
