// Opcode lines 5, 6, 7, A and F: quick add and subtract, Scc, DBcc, the
// branches, MOVEQ and the line-A and line-F traps. Included by sem5f.h.
#pragma once
#include "ops.h"
#include "sem5f_alu.h"

// ---- ADDQ / SUBQ -------------------------------------------------------------

// ADDQ/SUBQ #q,<ea> with a data-register or memory destination: q comes
// from the opcode field (quick3 rows, 1-7) or is the row's constant 8; the
// rest is ADD and SUB with a memory or data-register destination.
template <class R, bool F> KES_OPINLINE void op_addq(t_ipc *ipc) { alu_op<R, F, alu_kind::add>(ipc); }
template <class R, bool F> KES_OPINLINE void op_subq(t_ipc *ipc) { alu_op<R, F, alu_kind::sub>(ipc); }

// ADDQ/SUBQ #q,An: the whole register, word and long alike; no flags.
template <class R, bool F> KES_OPINLINE void op_addqa(t_ipc *ipc)
{
  static_assert(R::dtype == opkind_an, "address-register destination");
  const uint32_t s = Src<R>(ipc).read();
  reg_a(regno<R::dbitpos>(ipc)) += s;
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_subqa(t_ipc *ipc)
{
  static_assert(R::dtype == opkind_an, "address-register destination");
  const uint32_t s = Src<R>(ipc).read();
  reg_a(regno<R::dbitpos>(ipc)) -= s;
  pc_next<R>();
}

// ---- Scc / SF ----------------------------------------------------------------

// The operand is the row's source kind. A memory operand gets one byte
// write and no read.
template <class R, bool F> KES_OPINLINE void op_scc(t_ipc *ipc)
{
  const Src<R, sz_byte> dst(ipc);
  dst.write(cond_test<R::cc>() ? 0xFFu : 0x00u);
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_sf(t_ipc *ipc)
{
  const Src<R, sz_byte> dst(ipc);
  dst.write(0x00u);
  pc_next<R>();
}

// ---- DBcc / DBRA -------------------------------------------------------------

// Counts the low word of Dn down; branches to the pre-decoded target unless
// it has reached 0xFFFF.
template <class R> KES_OPINLINE void db_count(t_ipc *ipc)
{
  uint32_t &dn = reg_d(regno<R::dbitpos>(ipc));
  const uint32_t w = (dn - 1) & 0xFFFFu;
  dn = (dn & 0xFFFF0000u) | w;
  if (w == 0xFFFFu)
    pc_next<R>();
  else
    pc_set(ipc->src);
}

template <class R, bool F> KES_OPINLINE void op_dbcc(t_ipc *ipc)
{
  if (cond_test<R::cc>()) {
    pc_next<R>();
    return;
  }
  db_count<R>(ipc);
}

template <class R, bool F> KES_OPINLINE void op_dbra(t_ipc *ipc) { db_count<R>(ipc); }

// ---- Bcc / BRA / BSR ---------------------------------------------------------

template <class R, bool F> KES_OPINLINE void op_bcc(t_ipc *ipc)
{
  if (cond_test<R::cc>())
    pc_set(ipc->src);
  else
    pc_next<R>();
}

// Pushes the next instruction's address as one long (one work-RAM test on
// the new A7) and jumps.
template <class R, bool F> KES_OPINLINE void op_bsr(t_ipc *ipc)
{
  push32(pc_after<R>());
  pc_set(ipc->src);
}

// ---- MOVEQ -------------------------------------------------------------------

template <class R, bool F> KES_OPINLINE void op_moveq(t_ipc *ipc)
{
  const uint32_t v = Src<R>(ipc).read();
  Dst<R>(ipc).write(v);
  if constexpr (F)
    flags_logic<R>(v);
  pc_next<R>();
}

// ---- line A / line F ---------------------------------------------------------

// The instruction's own address is pushed, so that the exception routine
// finds the opcode there.
template <class R, bool F> KES_OPINLINE void op_line10(t_ipc *ipc)
{
  (void)ipc;
  reg68k_internal_vector(10, pc_get());
}

template <class R, bool F> KES_OPINLINE void op_line15(t_ipc *ipc)
{
  (void)ipc;
  reg68k_internal_vector(11, pc_get());
}
