// Weak stand-ins for what the disassembler and the instruction handlers of
// opcode lines 0-4 use from modules that are still being written; each real
// definition overrides its stand-in.
#include <cstdint>

#include "cpu68k.h"

#define KES_WEAK __attribute__((weak))

KES_WEAK const iib *cpu68k_iibtable[65536];
extern KES_WEAK const t_mnemonic_entry mnemonic_table[77] = {};
extern KES_WEAK const char *const condition_table[16] = {};
KES_WEAK void cpu68k_ipc(uint32_t pc, const uint8_t *bytes, const iib *pattern, ipc *out)
{
  (void)pc;
  (void)pattern;
  out->opcode = (uint16_t)((bytes[0] << 8) | bytes[1]);
  out->words = 1;
}
