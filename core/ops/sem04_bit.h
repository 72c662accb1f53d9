// Single-bit operations (BTST, BCHG, BCLR, BSET; bit number in an immediate
// byte or a data register) and MOVEP.
#pragma once
#include "ops.h"

namespace sem04 {

enum class BitOp { Tst, Chg, Clr, Set };

// Z is the tested bit's old state, inverted; both variants set it. A data
// register destination is a 32-bit value (bit number mod 32), everything
// else one byte (mod 8). The changing forms write back even when the bit
// already had the value written.
template <class R, BitOp OP> KES_OPINLINE void bit_op(t_ipc *ipc)
{
  static_assert(R::stype == opkind_immb || R::stype == opkind_dn, "bit number expected");
  constexpr uint32_t bits = R::dtype == opkind_dn ? 31 : 7;
  const Src<R> s(ipc);
  const Dst<R> d(ipc);
  const uint32_t b = s.read() & bits;
  const uint32_t v = d.read();
  flags_commit<R, SR_Z>((v >> b) & 1 ? 0 : SR_Z);
  if constexpr (OP == BitOp::Chg)
    d.write(v ^ (1u << b));
  else if constexpr (OP == BitOp::Clr)
    d.write(v & ~(1u << b));
  else if constexpr (OP == BitOp::Set)
    d.write(v | (1u << b));
  pc_next<R>();
}

} // namespace sem04

template <class R, bool F> KES_OPINLINE void op_btst(t_ipc *ipc) { sem04::bit_op<R, sem04::BitOp::Tst>(ipc); }
template <class R, bool F> KES_OPINLINE void op_bchg(t_ipc *ipc) { sem04::bit_op<R, sem04::BitOp::Chg>(ipc); }
template <class R, bool F> KES_OPINLINE void op_bclr(t_ipc *ipc) { sem04::bit_op<R, sem04::BitOp::Clr>(ipc); }
template <class R, bool F> KES_OPINLINE void op_bset(t_ipc *ipc) { sem04::bit_op<R, sem04::BitOp::Set>(ipc); }

// MOVEP (d16,Am),Dn: bytes at a, a + 2 (, a + 4, a + 6), most significant
// first; the word form keeps bits 16-31 of Dn.
template <class R, bool F> KES_OPINLINE void op_movepmr(t_ipc *ipc)
{
  static_assert(R::stype == opkind_disp && R::dtype == opkind_dn, "MOVEP (d16,Am),Dn expected");
  const Src<R> s(ipc);
  const uint32_t a = s.ea();
  uint32_t &dn = reg_d(regno<R::dbitpos>(ipc));
  if constexpr (R::size == sz_word) {
    const uint32_t hi = mem_read8(a);
    const uint32_t lo = mem_read8(a + 2);
    reg_put<sz_word>(dn, (hi << 8) | lo);
  } else {
    const uint32_t b3 = mem_read8(a);
    const uint32_t b2 = mem_read8(a + 2);
    const uint32_t b1 = mem_read8(a + 4);
    const uint32_t b0 = mem_read8(a + 6);
    dn = (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
  }
  pc_next<R>();
}

// MOVEP Dn,(d16,Am): one byte write per byte, most significant first.
template <class R, bool F> KES_OPINLINE void op_moveprm(t_ipc *ipc)
{
  static_assert(R::stype == opkind_dn && R::dtype == opkind_disp, "MOVEP Dn,(d16,Am) expected");
  const uint32_t v = reg_d(regno<R::sbitpos>(ipc));
  const Dst<R> d(ipc);
  const uint32_t a = d.ea();
  if constexpr (R::size == sz_word) {
    mem_write8(a, v >> 8);
    mem_write8(a + 2, v);
  } else {
    mem_write8(a, v >> 24);
    mem_write8(a + 2, v >> 16);
    mem_write8(a + 4, v >> 8);
    mem_write8(a + 6, v);
  }
  pc_next<R>();
}
