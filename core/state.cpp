// Save states: writing the machine's items to a file, parsing a file back into
// a list of items and applying them after a hard reset.
#include "state.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu68k.h"
#include "cpuz80.h"
#include "file.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "vdp.h"
#include "ym2612.h"
#include "z80kit.h"

// Saves a machine as a header line followed by named items, and loads it back in stages. One walk
// over the machine's variables serves both directions, and the global transfer mode decides
// whether each call emits bytes or looks its item up in a list. That list is built from a file
// image held in memory and points into it, so it has to be emptied before the image goes. Loading
// parses, checks the version and then the values, and only after that resets the machine and
// applies the items. Because the mode, output target and list are globals, only one save or load
// can run at a time.
uint8_t state_major = 0;
uint8_t state_minor = 0;
uint8_t state_transfermode = 0;
FILE *state_outputfile = nullptr;
state_entry *state_statelist = nullptr;

namespace {

#if KES_SVGA
constexpr char state_header[] = "Kestrovia 0.34 saved state\n";
#else
// The parser skips everything up to the first newline without comparing the text, so the string
// needs exactly one newline, at its end; an earlier one would make the rest of the header parse as
// an item.
constexpr char state_header[] = "Kestrovia 0.35 saved state\n";
#endif

// The file being written by state_savefile.
file_replace *state_out = nullptr;

// Saving writes through state_out when state_savefile runs, else straight
// to whatever state_outputfile is.
void state_put(const void *data, size_t len)
{
  if (state_out)
    state_out->write(data, len);
  else if (state_outputfile)
    std::fwrite(data, 1, len, state_outputfile);
}

// Names compare ignoring the case of ASCII letters only, whatever the
// locale (strcasecmp folds other letters in some locales).
bool names_equal(const char *a, const char *b)
{
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c + 32) : c; };
  for (;; a++, b++) {
    if (fold((unsigned char)*a) != fold((unsigned char)*b))
      return false;
    // Both characters are equal here, so a NUL in one string means that both have ended.
    if (!*a)
      return true;
  }
}

// Transfer of one item of count elements of W bytes held in T.
template <typename T, int W>
void transfer(const char *module, const char *item, uint8_t index, T *data, uint32_t count)
{
  if (state_transfermode == 0) {
    size_t mlen = std::strlen(module) + 1;
    size_t ilen = std::strlen(item) + 1;
    state_put(module, mlen);
    state_put(item, ilen);
    uint8_t head[6] = {index, (uint8_t)W, (uint8_t)(count >> 24), (uint8_t)(count >> 16),
                       (uint8_t)(count >> 8), (uint8_t)count};
    state_put(head, sizeof(head));
    // Gathers up to 256 elements per write. W divides the buffer size, so an element never
    // straddles two flushes and the equality test below catches every full buffer.
    uint8_t buf[256 * W];
    size_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
      uint32_t v = data[i];
      for (int b = W - 1; b >= 0; b--)
        buf[n++] = (uint8_t)(v >> (8 * b));
      if (n == sizeof(buf)) {
        state_put(buf, n);
        n = 0;
      }
    }
    // Writes the remainder, which is empty when count is a multiple of 256: 65536 bytes go out as
    // 256 full buffers and nothing here.
    state_put(buf, n);
    return;
  }
  // Width and count must match exactly. An item of the right name but another size counts as
  // missing and is zeroed below, so changing an array's length here makes older files lose that
  // item.
  const state_entry *e = state_find(module, item, index, W, count);
  if (!e) {
    ui_log_critical("bad %s/%s\n", module, item);
    std::memset(data, 0, (size_t)count * sizeof(T));
    return;
  }
  const uint8_t *p = e->data;
  for (uint32_t i = 0; i < count; i++) {
    // Rebuilds the value from its most significant byte, independent of the host's byte order:
    // bytes 12 34 (hex) give 0x12, then 0x1234.
    uint32_t v = 0;
    for (int b = 0; b < W; b++)
      v = (v << 8) | *p++;
    data[i] = (T)v;
  }
  ui_log_verbose("Loaded %s %s (%d)", module, item, index);
}

// Items held in a machine variable of another width than the item's.
template <typename V>
void item8(const char *module, const char *item, V &var)
{
  // The copy gives the item its fixed width in the file whatever the type of V. It is written back
  // only when loading, so saving leaves the variable alone.
  uint8_t v = (uint8_t)var;
  state_transfer8(module, item, 0, &v, 1);
  if (state_transfermode == 1)
    var = (V)v;
}

template <typename V>
void item16(const char *module, const char *item, V &var)
{
  uint16_t v = (uint16_t)var;
  state_transfer16(module, item, 0, &v, 1);
  if (state_transfermode == 1)
    var = (V)v;
}

template <typename V>
void item32(const char *module, const char *item, V &var)
{
  uint32_t v = (uint32_t)var;
  state_transfer32(module, item, 0, &v, 1);
  if (state_transfermode == 1)
    var = (V)v;
}

// A memory block that may not be allocated yet (saving before the first
// reset writes zeroes).
void block8(const char *module, const char *item, uint8_t *mem, uint32_t size)
{
  if (mem) {
    state_transfer8(module, item, 0, mem, size);
    return;
  }
  std::unique_ptr<uint8_t[]> zero(new uint8_t[size]());
  state_transfer8(module, item, 0, zero.get(), size);
}

// Z80 registers go through the kit: read just before saving, set right after
// loading.
void z80reg16(const char *item, int reg)
{
  // When loading, the register is not read; the transfer overwrites v with the file's value, or
  // with zero if the item is missing.
  uint16_t v = state_transfermode == 0 ? z80_get_reg(reg) : 0;
  state_transfer16("z80", item, 0, &v, 1);
  if (state_transfermode == 1)
    z80_set_reg(reg, v);
}

void z80reg8(const char *item, int reg)
{
  uint8_t v = state_transfermode == 0 ? (uint8_t)z80_get_reg(reg) : 0;
  state_transfer8("z80", item, 0, &v, 1);
  if (state_transfermode == 1)
    z80_set_reg(reg, v);
}

void transfer_z80(void)
{
  block8("z80", "ram", cpuz80_ram, CPUZ80_RAMSIZE);
  item8("z80", "active", cpuz80_active);
  item8("z80", "resetting", cpuz80_resetting);
  item32("z80", "bank", cpuz80_bank);
  // The names are part of the file format: renaming one makes existing files load zero into that
  // register.
  static const struct {
    const char *name;
    int reg;
  } pairs[] = {{"af", Z80_REG_AF},   {"bc", Z80_REG_BC},   {"de", Z80_REG_DE},   {"hl", Z80_REG_HL},
               {"af2", Z80_REG_AF2}, {"bc2", Z80_REG_BC2}, {"de2", Z80_REG_DE2}, {"hl2", Z80_REG_HL2},
               {"ix", Z80_REG_IX},   {"iy", Z80_REG_IY},   {"sp", Z80_REG_SP},   {"pc", Z80_REG_PC}};
  for (const auto &p : pairs)
    z80reg16(p.name, p.reg);
  uint16_t ir = state_transfermode == 0 ? z80_get_reg(Z80_REG_IR) : 0;
  uint8_t i = (uint8_t)(ir >> 8), r = (uint8_t)ir;
  state_transfer8("z80", "i", 0, &i, 1);
  state_transfer8("z80", "r", 0, &r, 1);
  if (state_transfermode == 1)
    z80_set_reg(Z80_REG_IR, (uint16_t)(i << 8 | r));
  z80reg8("iff1", Z80_REG_IFF1);
  z80reg8("iff2", Z80_REG_IFF2);
  z80reg8("im", Z80_REG_IM);
  z80reg8("halted", Z80_REG_HALTED);
}

void transfer_68k(void)
{
  block8("68k", "ram", cpu68k_ram, 0x10000);
  state_transfer32("68k", "regs", 0, regs.regs, 16);
  state_transfer32("68k", "pc", 0, &regs.pc, 1);
  state_transfer32("68k", "sp", 0, &regs.sp, 1);
  // Uses the width-converting helper, so the item stays two bytes even if the field in regs is
  // wider.
  item16("68k", "sr", regs.sr);
  state_transfer16("68k", "stop", 0, &regs.stop, 1);
  state_transfer16("68k", "pending", 0, &regs.pending, 1);
}

void transfer_vdp(void)
{
  state_transfer8("vdp", "vram", 0, vdp_vram, sizeof(vdp_vram));
  state_transfer8("vdp", "cram", 0, vdp_cram, sizeof(vdp_cram));
  state_transfer8("vdp", "vsram", 0, vdp_vsram, sizeof(vdp_vsram));
  state_transfer8("vdp", "regs", 0, vdp_reg, VDP_REGS);
  state_transfer8("vdp", "pal", 0, &vdp_pal, 1);
  state_transfer8("vdp", "overseas", 0, &vdp_overseas, 1);
  state_transfer8("vdp", "ctrlflag", 0, &vdp_ctrlflag, 1);
  item8("vdp", "code", vdp_code);
  state_transfer16("vdp", "first", 0, &vdp_first, 1);
  state_transfer16("vdp", "second", 0, &vdp_second, 1);
  item32("vdp", "dmabytes", vdp_dmabytes);
  state_transfer16("vdp", "address", 0, &vdp_address, 1);
}

// Frees the parse list and the file image at the end of a load.
struct list_guard {
  ~list_guard() { state_freelist(); }
};

} // namespace

const state_entry *state_find(const char *module, const char *item, uint8_t index, int width,
                              uint32_t count)
{
  // The list holds the file's last item first, so if an item occurs twice, the later one in the
  // file wins.
  for (const state_entry *e = state_statelist; e; e = e->next) {
    if (names_equal(e->module, module) && names_equal(e->item, item) && e->index == index &&
        e->width == width && (uint32_t)e->count == count)
      return e;
  }
  return nullptr;
}

void state_transfer8(const char *module, const char *item, uint8_t index, uint8_t *data,
                     uint32_t count)
{
  transfer<uint8_t, 1>(module, item, index, data, count);
}

void state_transfer16(const char *module, const char *item, uint8_t index, uint16_t *data,
                      uint32_t count)
{
  transfer<uint16_t, 2>(module, item, index, data, count);
}

void state_transfer32(const char *module, const char *item, uint8_t index, uint32_t *data,
                      uint32_t count)
{
  transfer<uint32_t, 4>(module, item, index, data, count);
}

void state_transfer(int mode)
{
  // Has to be set before the first transfer, as every helper below reads the direction from it.
  state_transfermode = (uint8_t)mode;
  // When loading, these two calls overwrite the version globals with the file's values;
  // state_savefile sets them again before it writes.
  state_transfer8("ver", "major", 0, &state_major, 1);
  state_transfer8("ver", "minor", 0, &state_minor, 1);
  transfer_vdp();
  transfer_68k();
  transfer_z80();
  // Called in both directions, despite its name.
  YM2612_save_state();
}

void state_freelist(void)
{
  while (state_statelist) {
    // The link is read before the entry is deleted. Only the entry itself is owned; its names and
    // data belong to the file image.
    state_entry *next = state_statelist->next;
    delete state_statelist;
    state_statelist = next;
  }
}

int state_parse(const uint8_t *buf, size_t len, const char *name)
{
  state_freelist();
  auto overrun = [&]() {
    ui_log_critical("Invalid state file '%s': overrun encountered", name);
    state_freelist();
    // Set last, so that neither the logging nor the freeing can change the errno the caller sees.
    errno = EINVAL;
    return -1;
  };
  const uint8_t *nl = len ? (const uint8_t *)std::memchr(buf, '\n', len) : nullptr;
  // Refuses an empty image, one without a newline and one that ends right after the header: at
  // least one item is required.
  if (!nl || (size_t)(nl - buf) + 1 == len)
    return overrun();
  uint64_t pos = (uint64_t)(nl - buf) + 1;
  const uint64_t end = len;
  while (pos != end) {
    // The smallest item takes 8 bytes: two empty names of one NUL each and the 6-byte head. The
    // later checks for 7 and 6 bytes are what remains of that minimum after each name, and they
    // ensure that the reads stay inside the image.
    if (end - pos < 8)
      return overrun();
    const char *module = (const char *)buf + pos;
    const uint8_t *nul = (const uint8_t *)std::memchr(module, 0, end - pos);
    if (!nul)
      return overrun();
    pos = (uint64_t)(nul - buf) + 1;
    if (end - pos < 7)
      return overrun();
    const char *item = (const char *)buf + pos;
    nul = (const uint8_t *)std::memchr(item, 0, end - pos);
    if (!nul)
      return overrun();
    pos = (uint64_t)(nul - buf) + 1;
    if (end - pos < 6)
      return overrun();
    const uint8_t *h = buf + pos;
    uint8_t index = h[0];
    uint8_t width = h[1];
    uint64_t count = (uint64_t)h[2] << 24 | (uint64_t)h[3] << 16 | (uint64_t)h[4] << 8 | h[5];
    pos += 6;
    // Only these widths have a transfer function.
    if (width != 1 && width != 2 && width != 4) {
      ui_log_critical("Invalid state file '%s': element width %d", name, width);
      state_freelist();
      errno = EINVAL;
      return -1;
    }
    // The product is computed in 64 bits. With width 4 and count 0x40000000 it is 4 GiB, which
    // would wrap to 0 in 32 bits and pass. The INT_MAX limit is there because the entry stores
    // count as an int.
    if (count > (uint64_t)INT_MAX || width * count > end - pos)
      return overrun();
    state_entry *e = new (std::nothrow) state_entry;
    if (!e) {
      ui_log_critical("Failed to allocate memory whilst loading '%s'", name);
      state_freelist();
      errno = ENOMEM;
      return -1;
    }
    e->module = module;
    e->item = item;
    e->index = index;
    e->width = width;
    e->count = (int)count;
    e->data = buf + pos;
    // Adding at the head needs no tail pointer and gives the reversed order that state_find relies
    // on for duplicates.
    e->next = state_statelist;
    state_statelist = e;
    pos += width * count;
  }
  return 0;
}

int state_checkvalues(const char *name)
{
  // Single-byte and word items whose values the machine keeps in a narrower
  // range than the item can hold.
  static const struct {
    const char *module;
    const char *item;
    int width;
    uint32_t max;
  } limits[] = {
      {"vdp", "pal", 1, 1},         {"vdp", "overseas", 1, 1}, {"vdp", "ctrlflag", 1, 1},
      {"vdp", "code", 1, 15},       {"68k", "stop", 2, 1},     {"68k", "pending", 2, 7},
      {"z80", "active", 1, 1},      {"z80", "resetting", 1, 1}, {"z80", "iff1", 1, 1},
      {"z80", "iff2", 1, 1},        {"z80", "im", 1, 2},       {"z80", "halted", 1, 1},
      // a fill counts at most 64 KB, a copy 64 K words
      {"vdp", "dmabytes", 4, 0x20000},
  };
  auto refuse = [&](const char *module, const char *item, uint32_t value) {
    ui_log_critical("Invalid state file '%s': %s/%s value %u out of range", name, module, item,
                    value);
    errno = EINVAL;
    return -1;
  };
  auto value = [](const state_entry *e, int i) {
    uint32_t v = 0;
    for (int b = 0; b < e->width; b++)
      v = (v << 8) | e->data[i * e->width + b];
    return v;
  };
  // Looks items up with the same index, width and count as the loading walk, so the entry checked
  // is the one applied. A missing item passes, since it loads as zero, which is within every limit
  // here.
  for (const auto &l : limits) {
    const state_entry *e = state_find(l.module, l.item, 0, l.width, 1);
    if (e && value(e, 0) > l.max)
      return refuse(l.module, l.item, value(e, 0));
  }
  // The 68000 runs only from the cartridge image and the work RAM, and only
  // from even addresses (the top byte of the address is not decoded).
  const state_entry *pc = state_find("68k", "pc", 0, 4, 1);
  // A missing item counts as 0, the value the walk would load for it.
  const uint32_t pcv = pc ? value(pc, 0) : 0;
  if (pcv & 1) {
    ui_log_critical("Invalid state file '%s': 68000 program counter %08X is odd", name, pcv);
    errno = EINVAL;
    return -1;
  }
  // Only the low 24 bits are compared: 0xFFFF0000 becomes 0xFF0000, which lies at or above
  // 0xE00000 and is accepted. The lower range depends on the length of the cartridge present now,
  // not on anything in the file.
  if ((pcv & 0xFFFFFF) >= cpu68k_romlen && (pcv & 0xFFFFFF) < 0xE00000) {
    ui_log_critical("Invalid state file '%s': 68000 program counter %08X is outside the "
                    "cartridge and the work RAM",
                    name, pcv);
    errno = EINVAL;
    return -1;
  }
  const state_entry *bank = state_find("z80", "bank", 0, 4, 1);
  // The bank must be a multiple of 0x8000 below 0x1000000. 0x3F8000 passes, while 0x3FC000 leaves
  // 0x4000 after the mask and is refused.
  if (bank && (value(bank, 0) & ~0xFF8000u))
    return refuse("z80", "bank", value(bank, 0));
  // A 240-line picture exists only on a 50 Hz machine.
  const state_entry *pal = state_find("vdp", "pal", 0, 1, 1);
  const state_entry *reg = state_find("vdp", "regs", 0, 1, VDP_REGS);
  // Bit 3 of register 1 selects the 30-row picture. A missing pal item counts as NTSC, matching
  // the zero it would load as.
  if (reg && (reg->data[1] & 0x08) && !(pal && pal->data[0])) {
    ui_log_critical("Invalid state file '%s': 30-row picture on an NTSC machine", name);
    errno = EINVAL;
    return -1;
  }
  return 0;
}

int state_loadfile(const char *path)
{
  struct stat st;
  if (stat(path, &st) != 0) {
    errno = ENOENT;
    return -1;
  }
  // Directories are let through, so that the open or the read below fails and reports its own
  // error.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A pipe or a device holds no state file (and opening a pipe would wait
    // for a writer).
    ui_log_critical("Error whilst reading save state file '%s': %s", path, std::strerror(EINVAL));
    errno = EINVAL;
    return -1;
  }
  size_t size = (size_t)st.st_size;
  std::unique_ptr<uint8_t[]> buf(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!buf) {
    ui_log_critical("Failed to allocate memory whilst loading '%s'", path);
    errno = ENOMEM;
    return -1;
  }
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    // Kept aside because the logging call may change errno before the caller reads it.
    int e = errno;
    ui_log_critical("Failed to open '%s': %s", path, std::strerror(e));
    errno = e;
    return -1;
  }
  size_t got = size ? std::fread(buf.get(), 1, size, f) : 0;
  if (size == 0 || got != size) {
    int e = errno;
    // A short read at end of file means the file shrank after stat. That sets no errno, so EINVAL
    // is supplied; a real read error keeps its own code.
    if (size != 0 && std::feof(f)) {
      ui_log_critical("EOF whilst reading save state file '%s'", path);
      e = EINVAL;
    } else {
      if (size == 0)
        e = EINVAL;
      ui_log_critical("Error whilst reading save state file '%s': %s", path, std::strerror(e));
    }
    std::fclose(f);
    errno = e;
    return -1;
  }
  std::fclose(f);

  // Declared after buf and so destroyed before it: on every return from here on, the list is
  // emptied while the image it points into still exists.
  list_guard guard;
  if (state_parse(buf.get(), size, path) != 0)
    return -1;
  // A file of another version is refused before anything is applied, so
  // the running machine goes on as it was.
  const state_entry *major = state_find("ver", "major", 0, 1, 1);
  // A file without this item gets version 0 and is refused. The minor number is not compared.
  const int version = major ? major->data[0] : 0;
  if (version != 2) {
    ui_log_critical("Save state file '%s' is version %d, and we're version 2", path, version);
    errno = EINVAL;
    return -1;
  }
  if (state_checkvalues(path) != 0)
    return -1;
  // The hard reset already runs in the file's video standard, so that the
  // sound output and the chips' clocks are set up for its field rate.
  const state_entry *pal = state_find("vdp", "pal", 0, 1, 1);
  vdp_pal = pal ? pal->data[0] : 0;
  // From here on the running machine is altered, so any new check that can refuse a file belongs
  // above this line. The items then overwrite the reset state, and one missing from the file
  // becomes zero instead of keeping its reset value.
  kes_reset();
  state_transfer(1);
  state_freelist();
  // The timing follows the loaded registers and the DMA flag the loaded
  // count.
  vdp_setupvideo();
  // The flag is not an item of its own, so it is derived from the byte count just loaded.
  vdp_dmabusy = vdp_dmabytes > 0 ? 1 : 0;
  cpuz80_updatecontext();
  return 0;
}

int state_savefile(const char *path)
{
  file_replace out;
  if (!out.open(path)) {
    int e = errno;
    ui_log_critical("Failed to open '%s' for writing: %s", path, std::strerror(e));
    errno = e;
    return -1;
  }
  // Points at a local object, so it must be cleared before this function returns; otherwise a
  // later walk would write through a dangling pointer.
  state_out = &out;
  // The size leaves out the string's terminating NUL. Written to the file, it would be read as an
  // empty module name and shift every item after it.
  out.write(state_header, sizeof(state_header) - 1);
  state_major = 2;
  state_minor = 0;
  state_transfer(0);
  state_out = nullptr;
  // The result of each single write is not looked at during the walk; this call alone decides
  // whether the save succeeded.
  if (!out.commit()) {
    int e = errno;
    ui_log_critical("Failed to write '%s': %s", path, std::strerror(e));
    errno = e;
    return -1;
  }
  return 0;
}

namespace {

void slot_name(char (&name)[256], int slot)
{
  // The parameter is a reference to the array, so sizeof gives 256 and not the size of a pointer.
  // Leaf name "game" and slot 3 give "game.kv3"; a longer result is cut to 255 characters.
  std::snprintf(name, sizeof(name), "%s.kv%d", kes_leafname, slot);
}

} // namespace

int state_save(int slot)
{
  char name[256];
  slot_name(name, slot);
  return state_savefile(name);
}

int state_load(int slot)
{
  char name[256];
  slot_name(name, slot);
  return state_loadfile(name);
}

time_t state_date(int slot)
{
  char name[256];
  slot_name(name, slot);
  struct stat st;
  if (stat(name, &st) != 0)
    return 0;
  return st.st_mtime;
}
