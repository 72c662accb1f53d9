// Program flow and system control of opcode line 4: JMP, JSR, LEA, PEA, RTS,
// RTR, RTE, LINK, UNLK, TRAP, TRAPV, CHK, NOP, STOP, RESET and ILLEGAL.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "ops.h"

// The address as computed, all 32 bits (the run loop masks it).
template <class R, bool F> KES_OPINLINE void op_jmp(t_ipc *ipc)
{
  const Src<R> s(ipc);
  pc_set(s.ea());
}

// The address is formed with A7 as it stands, before the push.
template <class R, bool F> KES_OPINLINE void op_jsr(t_ipc *ipc)
{
  const Src<R> s(ipc);
  const uint32_t a = s.ea();
  push32(pc_after<R>());
  pc_set(a);
}

template <class R, bool F> KES_OPINLINE void op_lea(t_ipc *ipc)
{
  static_assert(R::dtype == opkind_an, "LEA loads an address register");
  const Src<R> s(ipc);
  reg_a(regno<R::dbitpos>(ipc)) = s.ea();
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_pea(t_ipc *ipc)
{
  const Src<R> s(ipc);
  const uint32_t a = s.ea();
  push32(a);
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_rts(t_ipc *ipc)
{
  (void)ipc;
  pc_set(pop32());
}

// The popped word's low byte becomes the low byte of sr; not privileged.
template <class R, bool F> KES_OPINLINE void op_rtr(t_ipc *ipc)
{
  (void)ipc;
  const uint32_t w = pop16();
  const uint32_t a = pop32();
  sr_set_ccr(w);
  pc_set(a);
}

// Privileged. The whole popped sr is loaded after A7 has passed the frame,
// so that a return to user mode leaves the supervisor stack pointer past it
// in regs.sp.
template <class R, bool F> KES_OPINLINE void op_rte(t_ipc *ipc)
{
  (void)ipc;
  if (!sr_supervisor()) {
    reg68k_internal_vector(8, pc_after<R>());
    return;
  }
  const uint32_t w = pop16();
  const uint32_t a = pop32();
  sr_set(w);
  pc_set(a);
}

// LINK An,#d16: An is taken before the push (LINK A7 pushes A7's old value).
template <class R, bool F> KES_OPINLINE void op_link(t_ipc *ipc)
{
  static_assert(R::dtype == opkind_an, "LINK names an address register");
  const int r = regno<R::dbitpos>(ipc);
  const uint32_t v = reg_a(r);
  push32(v);
  reg_a(r) = regs.regs[15];
  regs.regs[15] += sext16(ipc->src);
  pc_next<R>();
}

// UNLK An: An gets the long at An, then A7 becomes the old An + 4 (so UNLK
// A7 leaves A7 = old A7 + 4).
template <class R, bool F> KES_OPINLINE void op_unlk(t_ipc *ipc)
{
  static_assert(R::stype == opkind_an, "UNLK names an address register");
  const int r = regno<R::sbitpos>(ipc);
  const uint32_t a = reg_a(r);
  reg_a(r) = mem_read32(a);
  regs.regs[15] = a + 4;
  pc_next<R>();
}

template <class R, bool F> KES_OPINLINE void op_trap(t_ipc *ipc)
{
  reg68k_internal_vector(32 + (int)(ipc->src & 15), pc_after<R>());
}

template <class R, bool F> KES_OPINLINE void op_trapv(t_ipc *ipc)
{
  (void)ipc;
  if (sr_get() & SR_V) {
    reg68k_internal_vector(7, pc_after<R>());
    return;
  }
  pc_next<R>();
}

// CHK.W <ea>,Dn: fails when the bound is negative (N set) or the low word of
// Dn is above it as an unsigned word (N cleared); N is written before the
// exception, so the stacked sr carries it. A passing check changes nothing.
template <class R, bool F> KES_OPINLINE void op_chk(t_ipc *ipc)
{
  static_assert(R::size == sz_word && R::dtype == opkind_dn, "CHK.W <ea>,Dn expected");
  const Src<R> s(ipc);
  const uint32_t bound = s.read();
  const uint32_t v = reg_d(regno<R::dbitpos>(ipc)) & 0xFFFF;
  if (bound & 0x8000) {
    if constexpr (F)
      flags_commit<R, SR_N>(SR_N);
  } else if (v > bound) {
    if constexpr (F)
      flags_commit<R, SR_N>(0);
  } else {
    pc_next<R>();
    return;
  }
  reg68k_internal_vector(6, pc_after<R>());
}

template <class R, bool F> KES_OPINLINE void op_nop(t_ipc *ipc)
{
  (void)ipc;
  pc_next<R>();
}

// STOP #v: in supervisor mode with S set in v, sr becomes v and the machine
// stops with the program counter on the STOP (the interrupt entry steps past
// it); a STOP run again while stopped does nothing. Otherwise a privilege
// violation. Both variants.
template <class R, bool F> KES_OPINLINE void op_stop(t_ipc *ipc)
{
  if (regs.stop)
    return;
  const uint32_t v = ipc->src & 0xFFFF;
  if (!sr_supervisor() || !(v & SR_S)) {
    reg68k_internal_vector(8, pc_after<R>());
    return;
  }
  sr_set(v);
  regs.stop = 1;
}

// RESET and ILLEGAL end the program.
template <class R, bool F> [[noreturn]] void op_reset(t_ipc *ipc)
{
  (void)ipc;
  std::printf("RESET @ %x\n", (unsigned)pc_get());
  std::fflush(stdout);
  std::exit(1);
}

template <class R, bool F> [[noreturn]] void op_illegal(t_ipc *ipc)
{
  (void)ipc;
  std::printf("Illegal instruction @ %x\n", (unsigned)pc_get());
  std::fflush(stdout);
  std::exit(1);
}
