// MOVEM: register lists to and from memory. The mask is the source operand
// (#word), the memory operand the destination. Registers meet memory at
// rising addresses, D0 first; the -(An) form walks the reversed mask from
// the top down. Each listed register costs one access.
#pragma once
#include "ops.h"

// Registers to memory.
template <class R, bool F> KES_OPINLINE void op_movemrm(t_ipc *ipc)
{
  static_assert(R::stype == opkind_immw, "MOVEM mask expected");
  constexpr uint32_t esz = R::size == sz_word ? 2 : 4;
  const uint32_t mask = ipc->src & 0xFFFF;
  if constexpr (R::dtype == opkind_predec) {
    // Bit b of the low byte is A(7 - b), of the high byte D(7 - b); the
    // register itself is stored as it was, and updated once at the end.
    const int r = regno<R::dbitpos>(ipc);
    uint32_t a = reg_a(r);
    for (uint32_t m = mask & 0xFF; m; m &= m - 1) {
      a -= esz;
      mem_write<R::size>(a, regs.regs[15 - movem_bit[m]]);
    }
    for (uint32_t m = mask >> 8; m; m &= m - 1) {
      a -= esz;
      mem_write<R::size>(a, regs.regs[7 - movem_bit[m]]);
    }
    reg_a(r) = a;
  } else {
    static_assert(R::dtype != opkind_postinc, "no (An)+ form stores registers");
    const Dst<R> d(ipc);
    uint32_t a = d.ea();
    for (uint32_t m = mask & 0xFF; m; m &= m - 1) {
      mem_write<R::size>(a, regs.regs[movem_bit[m]]);
      a += esz;
    }
    for (uint32_t m = mask >> 8; m; m &= m - 1) {
      mem_write<R::size>(a, regs.regs[8 + movem_bit[m]]);
      a += esz;
    }
  }
  pc_next<R>();
}

// Memory to registers. Words are sign-extended into the whole register, data
// registers included. The (An)+ form writes the final address back after all
// loads, over a value loaded into An itself.
template <class R, bool F> KES_OPINLINE void op_movemmr(t_ipc *ipc)
{
  static_assert(R::stype == opkind_immw, "MOVEM mask expected");
  constexpr uint32_t esz = R::size == sz_word ? 2 : 4;
  const uint32_t mask = ipc->src & 0xFFFF;
  uint32_t a;
  int r = 0;
  if constexpr (R::dtype == opkind_postinc) {
    r = regno<R::dbitpos>(ipc);
    a = reg_a(r);
  } else {
    static_assert(R::dtype != opkind_predec, "no -(An) form loads registers");
    const Dst<R> d(ipc);
    a = d.ea();
  }
  for (uint32_t m = mask & 0xFF; m; m &= m - 1) {
    regs.regs[movem_bit[m]] = R::size == sz_word ? sext16(mem_read16(a)) : mem_read32(a);
    a += esz;
  }
  for (uint32_t m = mask >> 8; m; m &= m - 1) {
    regs.regs[8 + movem_bit[m]] = R::size == sz_word ? sext16(mem_read16(a)) : mem_read32(a);
    a += esz;
  }
  if constexpr (R::dtype == opkind_postinc)
    reg_a(r) = a;
  pc_next<R>();
}
