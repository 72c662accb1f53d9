// The 68000 memory map: seven dispatch tables with one function per 4 KB page
// of the 24-bit address space, the I/O registers and the two 3-button pads.
//
// Every caller masks the address to 24 bits and calls the entry
// (address >> 12) of a table with the masked address:
//
//   uint16_t w = mem68k_fetch_word[(a & 0xFFFFFF) >> 12](a & 0xFFFFFF);
//
// Accesses that hit nothing valid are logged (ui_log_critical) and read 0.
#pragma once
#include <cstdint>

using mem68k_memptr_fn = uint8_t *(*)(uint32_t addr);
using mem68k_fetch_byte_fn = uint8_t (*)(uint32_t addr);
using mem68k_fetch_word_fn = uint16_t (*)(uint32_t addr);
using mem68k_fetch_long_fn = uint32_t (*)(uint32_t addr);
using mem68k_store_byte_fn = void (*)(uint32_t addr, uint8_t data);
using mem68k_store_word_fn = void (*)(uint32_t addr, uint16_t data);
using mem68k_store_long_fn = void (*)(uint32_t addr, uint32_t data);

// One row of mem68k_def: pages start..end-1 (address >> 12) get these
// functions. Rows are applied in order, later rows overwrite earlier ones;
// the table ends with a row whose start and end are both 0.
struct mem68k_region {
  uint16_t start;
  uint16_t end;
  mem68k_memptr_fn memptr;
  mem68k_fetch_byte_fn fetch_byte;
  mem68k_fetch_word_fn fetch_word;
  mem68k_fetch_long_fn fetch_long;
  mem68k_store_byte_fn store_byte;
  mem68k_store_word_fn store_word;
  mem68k_store_long_fn store_long;
};

extern const mem68k_region mem68k_def[];

constexpr unsigned MEM68K_PAGES = 0x1000;

// mem68k_memptr gives a host pointer to the 68000 bytes at an address (in the
// 68000's byte order). The pointer is never null and at least
// MEM68K_MEMPTR_BYTES bytes may be read behind it: near the end of the
// cartridge image or the work RAM, and while no image is installed, it points
// at a zero-filled copy, so bytes beyond the memory read as 0. The copy is
// overwritten by the next call, so read it before calling again; never write
// through the pointer.
constexpr uint32_t MEM68K_MEMPTR_BYTES = 16;

extern mem68k_memptr_fn mem68k_memptr[MEM68K_PAGES];
extern mem68k_fetch_byte_fn mem68k_fetch_byte[MEM68K_PAGES];
extern mem68k_fetch_word_fn mem68k_fetch_word[MEM68K_PAGES];
extern mem68k_fetch_long_fn mem68k_fetch_long[MEM68K_PAGES];
extern mem68k_store_byte_fn mem68k_store_byte[MEM68K_PAGES];
extern mem68k_store_word_fn mem68k_store_word[MEM68K_PAGES];
extern mem68k_store_long_fn mem68k_store_long[MEM68K_PAGES];

// One pad: 1 while a button is pressed, 0 while released.
struct mem68k_buttons {
  int32_t a;
  int32_t b;
  int32_t c;
  int32_t up;
  int32_t down;
  int32_t left;
  int32_t right;
  int32_t start;
};

// Pad 1, then pad 2; written by the front ends, read by the I/O ports.
extern mem68k_buttons mem68k_cont[2];

// Builds the tables, clears the I/O registers and both pads; returns 0.
int mem68k_init(void);
