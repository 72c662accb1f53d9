// Cheat codes: 16-bit patches of a cartridge word or a work-RAM word, written
// as "AAAAAA:DDDD" (six hex digits of address, a colon, four of data), the
// user's list of codes with descriptions, code files, and conversion to and
// from Game Genie codes. The console program has no cheat codes.
#pragma once
#include <cstdint>

struct patch_entry {
  patch_entry *next;
  char code[32];        // up to 31 characters and a NUL
  char *description;    // owned by the entry
};

// The list, in file or entry order; empty at start.
extern patch_entry *patch_patchlist;
// The Game Genie alphabet: a character's position is its 5-bit value.
extern const char patch_geniechars[33];

// Appends a code (at most 31 characters of it) with a copy of the description.
void patch_addcode(const char *code, const char *description);
// Frees every entry.
void patch_clearlist(void);
// Replaces the list by the codes of a code file (lines of a code, four
// blanks and a description, ended by CR LF); 0, or -1 after a critical log
// line, in which case the list is left as it was.
int patch_loadfile(const char *path);
// Writes the list as a code file; 0, or -1 after a critical log line (the
// old file stays when the new one cannot be written whole).
int patch_savefile(const char *path);
// Applies one "address:data" code to the cartridge image or the work RAM;
// 0 when a word was written, -1 for a malformed code, an odd address, an
// address of more than 24 bits, data of more than 16 bits or an address
// outside the image and the work RAM.
int patch_apply(const char *text);
// Decodes a Game Genie code "XXXX-XXXX" into a 24-bit address and 16-bit
// data; 0, or -1 for a malformed code.
int patch_genietoraw(const char *code, int *address, uint16_t *data);
// Encodes a 24-bit address and 16-bit data as a Game Genie code: writes
// exactly 9 characters to out (no NUL); 0, or -1 when the address does not
// fit in 24 bits.
int patch_rawtogenie(int address, uint16_t data, char *out);
