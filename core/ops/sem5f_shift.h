// Opcode line E: ASL, ASR, LSL, LSR, ROL, ROR, ROXL and ROXR on a data
// register (count 1-7 from the opcode, the constant 8, or Dx AND 63) and on
// a memory word (count 1). Included by sem5f.h.
//
// A count of 0 leaves the operand alone, clears C and V and keeps X (ROXL
// and ROXR: C = X). Counts equal to or above the width take their own path,
// so that no host shift is ever by the full width or more.
#pragma once
#include "ops.h"

enum class shift_kind { asl, asr, lsl, lsr, rol, ror, roxl, roxr };

// Result of shifting or rotating v (SIZE bits) by c (0-63); ccr receives
// X N Z V C in sr bit layout (X as it stays where the operation keeps it;
// ROL and ROR rows do not set X, so whatever is there is not written).
template <shift_kind K, int SIZE>
KES_OPINLINE uint32_t shift_calc(uint32_t v, uint32_t c, uint32_t sr, uint32_t &ccr)
{
  constexpr uint32_t w = SIZE == sz_byte ? 8 : SIZE == sz_word ? 16 : 32;
  constexpr uint32_t m = size_mask(SIZE);
  constexpr uint32_t msb = size_msb(SIZE);
  const uint32_t xin = sr & SR_X;
  v &= m;
  uint32_t r = v;
  uint32_t cx = 0;   // SR_C | SR_X when the last bit out is 1
  uint32_t vflag = 0;

  if (c == 0) {
    ccr = xin | ccr_nz<SIZE>(v);
    if constexpr (K == shift_kind::roxl || K == shift_kind::roxr)
      ccr |= xin ? SR_C : 0;
    return v;
  }

  if constexpr (K == shift_kind::asl || K == shift_kind::lsl) {
    if (c < w) {
      r = (v << c) & m;
      cx = ((v >> (w - c)) & 1u) ? SR_C | SR_X : 0;
      if constexpr (K == shift_kind::asl) {
        // The c + 1 top bits of v, bits w-1 down to w-1-c.
        const uint32_t top = m & ~((1u << (w - 1 - c)) - 1u);
        const uint32_t t = v & top;
        vflag = (t != 0 && t != top) ? SR_V : 0;
      }
    } else {
      r = 0;
      cx = (c == w && (v & 1u)) ? SR_C | SR_X : 0;
      if constexpr (K == shift_kind::asl)
        vflag = v != 0 ? SR_V : 0;
    }
  } else if constexpr (K == shift_kind::asr) {
    if (c < w) {
      r = (uint32_t)((int32_t)(sext_size<SIZE>(v)) >> c) & m;
      cx = ((v >> (c - 1)) & 1u) ? SR_C | SR_X : 0;
    } else {
      r = (v & msb) ? m : 0;
      cx = (v & msb) ? SR_C | SR_X : 0;
    }
  } else if constexpr (K == shift_kind::lsr) {
    if (c < w) {
      r = v >> c;
      cx = ((v >> (c - 1)) & 1u) ? SR_C | SR_X : 0;
    } else {
      r = 0;
      cx = (c == w && (v & msb)) ? SR_C | SR_X : 0;
    }
  } else if constexpr (K == shift_kind::rol || K == shift_kind::ror) {
    const uint32_t k = c % w;
    if (k != 0) {
      if constexpr (K == shift_kind::rol)
        r = ((v << k) | (v >> (w - k))) & m;
      else
        r = ((v >> k) | (v << (w - k))) & m;
    }
    // C is the last bit carried round: bit 0 (ROL) or the MSB (ROR) of the
    // result; X is not an output.
    if constexpr (K == shift_kind::rol)
      cx = (r & 1u) ? SR_C : 0;
    else
      cx = (r & msb) ? SR_C : 0;
    cx |= xin;
  } else {
    // ROXL/ROXR rotate the w+1-bit quantity X:v; c steps are a rotation by
    // c mod (w + 1), after which X (and C) is the bit above v.
    constexpr uint64_t m1 = (1ull << (w + 1)) - 1u;
    const uint64_t q = ((uint64_t)(xin ? 1u : 0u) << w) | v;
    const uint32_t k = c % (w + 1);
    uint64_t rq = q;
    if (k != 0) {
      if constexpr (K == shift_kind::roxl)
        rq = ((q << k) | (q >> (w + 1 - k))) & m1;
      else
        rq = ((q >> k) | (q << (w + 1 - k))) & m1;
    }
    r = (uint32_t)rq & m;
    cx = ((rq >> w) & 1u) ? SR_C | SR_X : 0;
  }
  ccr = cx | vflag | ccr_nz<SIZE>(r);
  return r;
}

// Register and memory forms alike: the count first (Dx is read before Dy
// is written), then the operand; a memory word is read once and written
// back once, always.
template <class R, bool F, shift_kind K> KES_OPINLINE void shift_op(t_ipc *ipc)
{
  uint32_t c;
  if constexpr (R::stype == opkind_dn)
    c = reg_d(regno<R::sbitpos>(ipc)) & 63u;
  else
    c = Src<R>(ipc).read();
  const Dst<R> dst(ipc);
  uint32_t ccr = 0;
  const uint32_t r = shift_calc<K, R::size>(dst.read(), c, sr_get(), ccr);
  dst.write(r);
  if constexpr (F)
    flags_commit<R>(ccr);
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_asl(t_ipc *ipc) { shift_op<R, F, shift_kind::asl>(ipc); }
template <class R, bool F> KES_OPINLINE void op_asr(t_ipc *ipc) { shift_op<R, F, shift_kind::asr>(ipc); }
template <class R, bool F> KES_OPINLINE void op_lsl(t_ipc *ipc) { shift_op<R, F, shift_kind::lsl>(ipc); }
template <class R, bool F> KES_OPINLINE void op_lsr(t_ipc *ipc) { shift_op<R, F, shift_kind::lsr>(ipc); }
template <class R, bool F> KES_OPINLINE void op_rol(t_ipc *ipc) { shift_op<R, F, shift_kind::rol>(ipc); }
template <class R, bool F> KES_OPINLINE void op_ror(t_ipc *ipc) { shift_op<R, F, shift_kind::ror>(ipc); }
template <class R, bool F> KES_OPINLINE void op_roxl(t_ipc *ipc) { shift_op<R, F, shift_kind::roxl>(ipc); }
template <class R, bool F> KES_OPINLINE void op_roxr(t_ipc *ipc) { shift_op<R, F, shift_kind::roxr>(ipc); }
