// Opcode lines 8, 9, B, C and D: OR, AND, EOR, ADD, SUB, CMP and CMPM, the
// address forms ADDA/SUBA/CMPA, the extended forms ADDX/SUBX, MULU/MULS,
// DIVU/DIVS, ABCD/SBCD and EXG. Included by sem5f.h.
//
// Operand order everywhere: the source is addressed (with its register
// step) and read first, then the destination is addressed and read, then
// the result is written, then the flags (variant b), then pc.
#pragma once
#include "ops.h"

// ---- two-operand arithmetic and logic ----------------------------------------

enum class alu_kind { or_, and_, eor, add, sub };

template <alu_kind K> KES_OPINLINE uint32_t alu_apply(uint32_t d, uint32_t s)
{
  if constexpr (K == alu_kind::or_)
    return d | s;
  else if constexpr (K == alu_kind::and_)
    return d & s;
  else if constexpr (K == alu_kind::eor)
    return d ^ s;
  else if constexpr (K == alu_kind::add)
    return d + s;
  else
    return d - s;
}

// <ea>,Dn and Dn,<ea> alike: the destination is read, combined and written
// (a memory destination is always written back, also when unchanged).
template <class R, bool F, alu_kind K> KES_OPINLINE void alu_op(t_ipc *ipc)
{
  const uint32_t s = Src<R>(ipc).read();
  const Dst<R> dst(ipc);
  const uint32_t d = dst.read();
  const uint32_t r = alu_apply<K>(d, s) & size_mask(R::size);
  dst.write(r);
  if constexpr (F) {
    if constexpr (K == alu_kind::add)
      flags_add<R>(s, d, r);
    else if constexpr (K == alu_kind::sub)
      flags_sub<R>(s, d, r);
    else
      flags_logic<R>(r);
  }
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_or(t_ipc *ipc) { alu_op<R, F, alu_kind::or_>(ipc); }
template <class R, bool F> KES_OPINLINE void op_and(t_ipc *ipc) { alu_op<R, F, alu_kind::and_>(ipc); }
template <class R, bool F> KES_OPINLINE void op_eor(t_ipc *ipc) { alu_op<R, F, alu_kind::eor>(ipc); }
template <class R, bool F> KES_OPINLINE void op_add(t_ipc *ipc) { alu_op<R, F, alu_kind::add>(ipc); }
template <class R, bool F> KES_OPINLINE void op_sub(t_ipc *ipc) { alu_op<R, F, alu_kind::sub>(ipc); }

// ---- compare -----------------------------------------------------------------

// CMP <ea>,Dn and CMPM (Ay)+,(Ax)+: the source is read (and its register
// stepped) in both variants; nothing is written.
template <class R, bool F> KES_OPINLINE void op_cmp(t_ipc *ipc)
{
  const uint32_t s = Src<R>(ipc).read();
  const uint32_t d = Dst<R>(ipc).read();
  if constexpr (F)
    flags_cmp<R>(s, d, (d - s) & size_mask(R::size));
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_cmpm(t_ipc *ipc) { op_cmp<R, F>(ipc); }

// CMPA.W / CMPA.L <ea>,An: a word source is sign-extended; the compare is
// on all 32 bits of An.
template <class R, bool F> KES_OPINLINE void op_cmpa(t_ipc *ipc)
{
  const uint32_t s = sext_size<R::size>(Src<R>(ipc).read());
  const uint32_t d = Dst<R, sz_long>(ipc).read();
  if constexpr (F)
    flags_cmp<R, sz_long>(s, d, d - s);
  pc_next<R>();
}

// ---- ADDA / SUBA -------------------------------------------------------------

// The destination register is read only after the source, so that a source
// (An)+ or -(An) step on the same register is seen. No flags.
template <class R, bool F> KES_OPINLINE void op_adda(t_ipc *ipc)
{
  const uint32_t s = sext_size<R::size>(Src<R>(ipc).read());
  const Dst<R, sz_long> dst(ipc);
  dst.write(dst.read() + s);
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_suba(t_ipc *ipc)
{
  const uint32_t s = sext_size<R::size>(Src<R>(ipc).read());
  const Dst<R, sz_long> dst(ipc);
  dst.write(dst.read() - s);
  pc_next<R>();
}

// ---- ADDX / SUBX -------------------------------------------------------------

// Dy,Dx or -(Ay),-(Ax) with X as carry in (ADDX) or borrow in (SUBX); Z is
// only ever cleared.
template <class R, bool F, bool ADD> KES_OPINLINE void extended_op(t_ipc *ipc)
{
  const uint32_t s = Src<R>(ipc).read();
  const Dst<R> dst(ipc);
  const uint32_t d = dst.read();
  const uint32_t x = (sr_get() & SR_X) ? 1u : 0u;
  const uint32_t r = (ADD ? d + s + x : d - s - x) & size_mask(R::size);
  dst.write(r);
  if constexpr (F) {
    if constexpr (ADD)
      flags_addx<R>(s, d, r);
    else
      flags_subx<R>(s, d, r);
  }
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_addx(t_ipc *ipc) { extended_op<R, F, true>(ipc); }
template <class R, bool F> KES_OPINLINE void op_subx(t_ipc *ipc) { extended_op<R, F, false>(ipc); }

// ---- multiply ----------------------------------------------------------------

// 16 x 16 -> 32 into the whole of Dn; N and Z from the product, V = C = 0.
template <class R, bool F> KES_OPINLINE void op_mulu(t_ipc *ipc)
{
  const uint32_t s = Src<R, sz_word>(ipc).read();
  uint32_t &dn = reg_d(regno<R::dbitpos>(ipc));
  const uint32_t p = s * (dn & 0xFFFFu);
  dn = p;
  if constexpr (F)
    flags_logic<R, sz_long>(p);
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_muls(t_ipc *ipc)
{
  const int32_t s = (int16_t)(uint16_t)Src<R, sz_word>(ipc).read();
  uint32_t &dn = reg_d(regno<R::dbitpos>(ipc));
  // Fits: the extremes are -32768 x 32767 and -32768 x -32768 = 0x40000000.
  const uint32_t p = (uint32_t)(s * (int32_t)(int16_t)(uint16_t)dn);
  dn = p;
  if constexpr (F)
    flags_logic<R, sz_long>(p);
  pc_next<R>();
}

// ---- divide ------------------------------------------------------------------

// Overflow: Dn keeps its value; V = 1, N = 1, C = 0, Z unchanged.
template <class R> KES_OPINLINE void div_overflow_flags()
{
  flags_commit<R, SR_N | SR_V | SR_C>(SR_N | SR_V);
}

// A result: Dn = remainder:quotient; N from bit 15 and Z from the
// quotient, V = C = 0.
template <class R> KES_OPINLINE void div_result_flags(uint32_t q)
{
  flags_commit<R, SR_N | SR_Z | SR_V | SR_C>(ccr_nz<sz_word>(q));
}

// A zero divisor raises vector 5 with the next instruction's address; the
// source step stays done, Dn and the flags are untouched.
template <class R, bool F> KES_OPINLINE void op_divu(t_ipc *ipc)
{
  const uint32_t s = Src<R, sz_word>(ipc).read();
  if (s == 0) {
    reg68k_internal_vector(5, pc_after<R>());
    return;
  }
  uint32_t &dn = reg_d(regno<R::dbitpos>(ipc));
  const uint32_t q = dn / s;
  if (q > 0xFFFFu) {
    if constexpr (F)
      div_overflow_flags<R>();
  } else {
    dn = ((dn % s) << 16) | q;
    if constexpr (F)
      div_result_flags<R>(q);
  }
  pc_next<R>();
}

// Signed: quotient truncated towards zero, remainder with the dividend's
// sign. Worked out in 64 bits, so 0x80000000 / -1 is an ordinary overflow.
template <class R, bool F> KES_OPINLINE void op_divs(t_ipc *ipc)
{
  const int64_t s = (int16_t)(uint16_t)Src<R, sz_word>(ipc).read();
  if (s == 0) {
    reg68k_internal_vector(5, pc_after<R>());
    return;
  }
  uint32_t &dn = reg_d(regno<R::dbitpos>(ipc));
  const int64_t d = (int32_t)dn;
  const int64_t q = d / s;
  const int64_t rem = d % s;
  if (q < -32768 || q > 32767) {
    if constexpr (F)
      div_overflow_flags<R>();
  } else {
    dn = (((uint32_t)rem & 0xFFFFu) << 16) | ((uint32_t)q & 0xFFFFu);
    if constexpr (F)
      div_result_flags<R>((uint32_t)q);
  }
  pc_next<R>();
}

// ---- ABCD / SBCD -------------------------------------------------------------

// The flags of a decimal result: C = X = the decimal carry or borrow, N =
// bit 7, Z only cleared, V from bit 7 of the uncorrected binary result u
// (ABCD: u bit 7 clear and result bit 7 set; SBCD: the other way round).
template <class R, bool ADD> KES_OPINLINE void bcd_flags(uint32_t u, uint32_t res, bool carry)
{
  uint32_t ccr = (carry ? SR_C | SR_X : 0) | ((res & 0x80u) ? SR_N : 0);
  if (res == 0)
    ccr |= sr_get() & SR_Z;
  if constexpr (ADD) {
    if (!(u & 0x80u) && (res & 0x80u))
      ccr |= SR_V;
  } else {
    if ((u & 0x80u) && !(res & 0x80u))
      ccr |= SR_V;
  }
  flags_commit<R>(ccr);
}

// Every byte value goes through the same steps; operands that are not
// packed decimal give whatever those steps give.
template <class R, bool F> KES_OPINLINE void op_abcd(t_ipc *ipc)
{
  const uint32_t s = Src<R, sz_byte>(ipc).read();
  const Dst<R, sz_byte> dst(ipc);
  const uint32_t d = dst.read();
  const uint32_t x = (sr_get() & SR_X) ? 1u : 0u;
  const uint32_t low = (d & 0x0Fu) + (s & 0x0Fu) + x;
  uint32_t sum = d + s + x;
  const uint32_t u = sum & 0xFFu;
  if (low > 9)
    sum += 6;
  const bool carry = sum > 0x99u;
  if (carry)
    sum += 0x60;
  const uint32_t res = sum & 0xFFu;
  if constexpr (F)
    bcd_flags<R, true>(u, res, carry);
  dst.write(res);
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_sbcd(t_ipc *ipc)
{
  const int32_t s = (int32_t)Src<R, sz_byte>(ipc).read();
  const Dst<R, sz_byte> dst(ipc);
  const int32_t d = (int32_t)dst.read();
  const int32_t x = (sr_get() & SR_X) ? 1 : 0;
  const int32_t low = (d & 0x0F) - (s & 0x0F) - x;
  int32_t diff = d - s - x;
  const uint32_t u = (uint32_t)diff & 0xFFu;
  if (low < 0)
    diff -= 6;
  const bool borrow = diff < 0;
  if (borrow)
    diff -= 0x60;
  const uint32_t res = (uint32_t)diff & 0xFFu;
  if constexpr (F)
    bcd_flags<R, false>(u, res, borrow);
  dst.write(res);
  pc_next<R>();
}

// ---- EXG ---------------------------------------------------------------------

// Both registers are read before either is written, so naming one register
// twice leaves it as it was.
template <class R, bool F> KES_OPINLINE void op_exg(t_ipc *ipc)
{
  const Src<R, sz_long> a(ipc);
  const Dst<R, sz_long> b(ipc);
  const uint32_t va = a.read(), vb = b.read();
  a.write(vb);
  b.write(va);
  pc_next<R>();
}
