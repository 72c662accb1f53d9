// Immediate operations of opcode line 0: ORI, ANDI, SUBI, ADDI, EORI and CMPI
// on a data register or memory, and ORI, ANDI and EORI on CCR and on SR.
#pragma once
#include "ops.h"

namespace sem04 {

enum class ImmOp { Or, And, Eor, Sub, Add, Cmp };

// #imm,<ea>: the destination is read once at its one address, the result
// written back there (CMPI writes nothing).
template <class R, bool F, ImmOp OP> KES_OPINLINE void imm_op(t_ipc *ipc)
{
  static_assert(R::stype == opkind_immb || R::stype == opkind_immw || R::stype == opkind_imml,
                "immediate source expected");
  constexpr uint32_t mask = size_mask(R::size);
  const Src<R> s(ipc);
  const Dst<R> d(ipc);
  const uint32_t i = s.read();
  const uint32_t v = d.read();
  uint32_t r;
  if constexpr (OP == ImmOp::Or)
    r = v | i;
  else if constexpr (OP == ImmOp::And)
    r = v & i;
  else if constexpr (OP == ImmOp::Eor)
    r = v ^ i;
  else if constexpr (OP == ImmOp::Add)
    r = (v + i) & mask;
  else
    r = (v - i) & mask;
  if constexpr (OP != ImmOp::Cmp)
    d.write(r);
  pc_next<R>();
  if constexpr (F) {
    if constexpr (OP == ImmOp::Sub)
      flags_sub<R>(i, v, r);
    else if constexpr (OP == ImmOp::Add)
      flags_add<R>(i, v, r);
    else if constexpr (OP == ImmOp::Cmp)
      flags_cmp<R>(i, v, r);
    else
      flags_logic<R>(r);
  }
}

// #byte,CCR: only the low byte of sr can change, all eight of its bits.
// Written in both variants (the pattern sets no flag formally).
template <class R, ImmOp OP> KES_OPINLINE void imm_ccr(t_ipc *ipc)
{
  const uint32_t i = ipc->src & 0xFF;
  if constexpr (OP == ImmOp::Or)
    reg68k_sr |= i;
  else if constexpr (OP == ImmOp::And)
    reg68k_sr &= 0xFF00u | i;
  else
    reg68k_sr ^= i;
  pc_next<R>();
}

// #word,SR: privileged; a cleared S exchanges the stack pointers.
template <class R, ImmOp OP> KES_OPINLINE void imm_sr(t_ipc *ipc)
{
  if (!sr_supervisor()) {
    reg68k_internal_vector(8, pc_after<R>());
    return;
  }
  const uint32_t i = ipc->src & 0xFFFF;
  const uint32_t sr = sr_get();
  if constexpr (OP == ImmOp::Or)
    sr_set(sr | i);
  else if constexpr (OP == ImmOp::And)
    sr_set(sr & i);
  else
    sr_set(sr ^ i);
  pc_next<R>();
}

} // namespace sem04

template <class R, bool F> KES_OPINLINE void op_ori(t_ipc *ipc) { sem04::imm_op<R, F, sem04::ImmOp::Or>(ipc); }
template <class R, bool F> KES_OPINLINE void op_andi(t_ipc *ipc) { sem04::imm_op<R, F, sem04::ImmOp::And>(ipc); }
template <class R, bool F> KES_OPINLINE void op_eori(t_ipc *ipc) { sem04::imm_op<R, F, sem04::ImmOp::Eor>(ipc); }
template <class R, bool F> KES_OPINLINE void op_subi(t_ipc *ipc) { sem04::imm_op<R, F, sem04::ImmOp::Sub>(ipc); }
template <class R, bool F> KES_OPINLINE void op_addi(t_ipc *ipc) { sem04::imm_op<R, F, sem04::ImmOp::Add>(ipc); }
template <class R, bool F> KES_OPINLINE void op_cmpi(t_ipc *ipc) { sem04::imm_op<R, F, sem04::ImmOp::Cmp>(ipc); }

template <class R, bool F> KES_OPINLINE void op_oritoccr(t_ipc *ipc) { sem04::imm_ccr<R, sem04::ImmOp::Or>(ipc); }
template <class R, bool F> KES_OPINLINE void op_anditoccr(t_ipc *ipc) { sem04::imm_ccr<R, sem04::ImmOp::And>(ipc); }
template <class R, bool F> KES_OPINLINE void op_eoritoccr(t_ipc *ipc) { sem04::imm_ccr<R, sem04::ImmOp::Eor>(ipc); }
template <class R, bool F> KES_OPINLINE void op_oritosr(t_ipc *ipc) { sem04::imm_sr<R, sem04::ImmOp::Or>(ipc); }
template <class R, bool F> KES_OPINLINE void op_anditosr(t_ipc *ipc) { sem04::imm_sr<R, sem04::ImmOp::And>(ipc); }
template <class R, bool F> KES_OPINLINE void op_eoritosr(t_ipc *ipc) { sem04::imm_sr<R, sem04::ImmOp::Eor>(ipc); }
