// Save states: the machine's state as a file of named, typed items.
//
// File layout (numbers big-endian): a header line ending with the first
// 0x0A byte, then items up to the exact end of the file, each
//
//   module name, NUL | item name, NUL | index (1 byte) | width (1 byte: 1, 2
//   or 4) | count (4 bytes) | count elements of width bytes, MSB first
//
// One walk over the machine's items (state_transfer) serves both directions:
// while saving every item is written (by state_savefile to its new file,
// else to state_outputfile), while loading it is looked up in the parsed
// list state_statelist.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

// One parsed item. The names and the data point into the file image, which
// lives only while the file is being loaded.
struct state_entry {
  state_entry *next;
  const char *module;
  const char *item;
  uint8_t index;
  int width;
  int count;
  const uint8_t *data;  // width * count bytes, big-endian elements
};

extern uint8_t state_major;          // format version: 2.0 when written
extern uint8_t state_minor;
extern uint8_t state_transfermode;   // 0 while saving, 1 while loading
extern FILE *state_outputfile;       // where a walk outside state_savefile writes
extern state_entry *state_statelist; // items of the file being loaded, last item first

// Writes the machine's state to path; 0, or -1 with errno set. The file is
// written under a temporary name in the same directory and renamed over path
// only when every byte is on disk, so a failed save leaves the old file; a
// pipe nobody reads is refused at once (ENXIO).
int state_savefile(const char *path);
// Reads, checks and applies a state file (after a hard reset); 0, or -1 with
// errno set: ENOENT when the file does not exist, EINVAL when it is malformed,
// holds values the machine cannot have, or has another major version. A file
// refused before it is applied leaves the machine untouched.
int state_loadfile(const char *path);
// The same for slot n: the file "<leaf name>.kv<n>" in the current directory.
int state_save(int slot);
int state_load(int slot);
// Modification time of slot n's file, 0 when it cannot be examined.
time_t state_date(int slot);

// Transfers one item of count elements in the current direction; a missing
// item is zero-filled when loading.
void state_transfer8(const char *module, const char *item, uint8_t index, uint8_t *data,
                     uint32_t count);
void state_transfer16(const char *module, const char *item, uint8_t index, uint16_t *data,
                      uint32_t count);
void state_transfer32(const char *module, const char *item, uint8_t index, uint32_t *data,
                      uint32_t count);
// The walk over every item of the machine; mode 0 saves, 1 loads.
void state_transfer(int mode);

// The file layer on its own (used by the loader, the tests and the fuzzer).
// state_parse reads a whole file image of len bytes into state_statelist
// (pointing into buf, which must outlive the list); 0, or -1 with errno
// EINVAL after a critical line naming `name`. state_freelist empties the list.
int state_parse(const uint8_t *buf, size_t len, const char *name);
void state_freelist(void);
// Checks the parsed items against what the machine can hold (flags 0 or 1,
// no 30-row picture on an NTSC machine, ...); 0, or -1 with errno EINVAL
// after a critical line naming `name`.
int state_checkvalues(const char *name);
// The first parsed item with these names (compared ignoring ASCII case),
// index, width and count; NULL when there is none.
const state_entry *state_find(const char *module, const char *item, uint8_t index, int width,
                              uint32_t count);
