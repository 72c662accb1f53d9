// The 68000 disassembler of the windowed program's memory windows: turns code
// into text lines with the pattern table's own mnemonic names and the number
// of the pattern (and so of the handler pair) that runs each instruction.
// The console program has no disassembler.
#pragma once
#include <cstdint>

#include "cpu68k.h"

// Room that an output buffer of diss68k_getdumpline must offer (a line of
// the longest instruction with its text and the newline); diss68k_gettext
// and diss68k_getoperand need no more than this either.
constexpr int DISS68K_LINEMAX = 160;

// One dump line for the code at 68000 address `address`, whose bytes (68000
// byte order, at least 10 readable) start at `bytes`, into `out` (at least
// DISS68K_LINEMAX bytes), ended by a newline. Returns the number of 16-bit
// words the line covers; the next line starts 2 x that bytes further on.
// Below 0x100 (the vector table) every line is a dc.l of 2 words.
int diss68k_getdumpline(uint32_t address, const uint8_t *bytes, char *out);

// The text of a decoded instruction into `out`: 1, or 0 with `out` empty
// when the opcode has no pattern.
int diss68k_gettext(const t_ipc *ipc, char *out);

// The text of the source (which = 0) or destination (which = 1) operand of
// a decoded instruction with its pattern; empty for kinds without text.
void diss68k_getoperand(char *out, const t_ipc *ipc, const t_iib *iib, int which);
