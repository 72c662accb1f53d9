// The Z80's memory handlers and the table of its handler pages.
#pragma once
#include <cstdint>

// One row of memz80_def: 256-byte pages start..end-1 (address >> 8) with
// their read and write functions; the table ends with start = end = 0.
struct memz80_region {
  uint16_t start;
  uint16_t end;
  uint8_t (*fetch)(uint16_t addr);
  void (*store)(uint16_t addr, uint8_t data);
};

extern const memz80_region memz80_def[];

int memz80_init(void);

// The Z80 memory functions, called by the Z80 kit with the Z80 address.
uint8_t memz80_fetch_sram_byte(uint16_t addr);
void memz80_store_sram_byte(uint16_t addr, uint8_t data);
uint8_t memz80_fetch_yam_byte(uint16_t addr);
void memz80_store_yam_byte(uint16_t addr, uint8_t data);
uint8_t memz80_fetch_bank_byte(uint16_t addr);
void memz80_store_bank_byte(uint16_t addr, uint8_t data);
uint8_t memz80_fetch_psg_byte(uint16_t addr);
void memz80_store_psg_byte(uint16_t addr, uint8_t data);
uint8_t memz80_fetch_bad_byte(uint16_t addr);
void memz80_store_bad_byte(uint16_t addr, uint8_t data);
uint8_t memz80_fetch_mem_byte(uint16_t addr);
void memz80_store_mem_byte(uint16_t addr, uint8_t data);
