// MOVE and MOVEA (opcode lines 1-3), and the status-register and user stack
// pointer moves of line 4: MOVE SR,<ea>, MOVE <ea>,CCR, MOVE <ea>,SR and
// MOVE An,USP / MOVE USP,An.
#pragma once
#include "ops.h"

// The source is read completely (with its register step) before the
// destination's address is formed; the destination is never read.
template <class R, bool F> KES_OPINLINE void op_move(t_ipc *ipc)
{
  const Src<R> s(ipc);
  const uint32_t v = s.read();
  const Dst<R> d(ipc);
  d.write(v);
  pc_next<R>();
  if constexpr (F)
    flags_logic<R>(v);
}

// A word is sign-extended; the address register takes all 32 bits, also
// over the step of an (An)+ or -(An) source on the same register.
template <class R, bool F> KES_OPINLINE void op_movea(t_ipc *ipc)
{
  static_assert(R::dtype == opkind_an, "MOVEA loads an address register");
  const Src<R> s(ipc);
  const uint32_t v = s.read();
  reg_a(regno<R::dbitpos>(ipc)) = R::size == sz_word ? sext16(v) : v;
  pc_next<R>();
}

// MOVE SR,<ea>: a word write with no read before it; allowed in user mode.
template <class R, bool F> KES_OPINLINE void op_movefsr(t_ipc *ipc)
{
  static_assert(R::size == sz_word, "MOVE from SR moves a word");
  const Src<R> o(ipc);
  o.write(sr_get());
  pc_next<R>();
}

// MOVE <ea>,CCR: one byte (from memory the byte at the address itself)
// becomes the whole low byte of sr; both variants.
template <class R, bool F> KES_OPINLINE void op_movetccr(t_ipc *ipc)
{
  static_assert(R::size == sz_byte, "MOVE to CCR moves a byte");
  const Src<R> s(ipc);
  sr_set_ccr(s.read());
  pc_next<R>();
}

// MOVE <ea>,SR: the source is read (and stepped) before the privilege test.
template <class R, bool F> KES_OPINLINE void op_movetsr(t_ipc *ipc)
{
  static_assert(R::size == sz_word, "MOVE to SR moves a word");
  const Src<R> s(ipc);
  const uint32_t v = s.read();
  if (!sr_supervisor()) {
    reg68k_internal_vector(8, pc_after<R>());
    return;
  }
  sr_set(v);
  pc_next<R>();
}

// MOVE An,USP (An in bits 0-2): privileged.
template <class R, bool F> KES_OPINLINE void op_movetusp(t_ipc *ipc)
{
  if (!sr_supervisor()) {
    reg68k_internal_vector(8, pc_after<R>());
    return;
  }
  regs.sp = reg_a(ipc->opcode & 7);
  pc_next<R>();
}

// MOVE USP,An: privileged; USP,A7 replaces the supervisor stack pointer.
template <class R, bool F> KES_OPINLINE void op_movefusp(t_ipc *ipc)
{
  if (!sr_supervisor()) {
    reg68k_internal_vector(8, pc_after<R>());
    return;
  }
  reg_a(ipc->opcode & 7) = regs.sp;
  pc_next<R>();
}
