// Cheat codes: the list of codes, code files, applying a code to the loaded
// machine and the Game Genie conversions.
#include "patch.h"

#if !KES_SVGA

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cpu68k.h"
#include "file.h"
#include "kes.h"
#include "log.h"

patch_entry *patch_patchlist = nullptr;
const char patch_geniechars[33] = "ABCDEFGHJKLMNPRSTVWXYZ0123456789";

namespace {

// Where the 40 bits of a Game Genie code go, most significant bit first:
// upper-case letters are address bits (A = bit 23 ... X = bit 0), lower-case
// letters data bits (a = bit 15 ... p = bit 0).
constexpr char genie_layout[41] = "ijklmnopIJKLMNOPABCDEFGHdefghabcQRSTUVWX";

patch_entry *new_entry(const char *code, const char *description)
{
  patch_entry *e = (patch_entry *)std::calloc(1, sizeof(patch_entry));
  if (!e)
    ui_err("out of memory");
  std::snprintf(e->code, sizeof(e->code), "%.31s", code ? code : "");
  e->description = strdup(description ? description : "");
  if (!e->description)
    ui_err("out of memory");
  return e;
}

void free_list(patch_entry *e)
{
  while (e) {
    patch_entry *next = e->next;
    std::free(e->description);
    std::free(e);
    e = next;
  }
}

int genie_value(char c)
{
  for (int i = 0; i < 32; i++)
    if (patch_geniechars[i] == c)
      return i;
  return -1;
}

// A hexadecimal field as the C library reads it (leading blanks, a sign and
// 0x allowed); false when it holds no digits or does not fit a long.
bool read_hex(const char *text, long *value, char **end)
{
  errno = 0;
  *value = std::strtol(text, end, 16);
  return *end != text && errno != ERANGE;
}

} // namespace

void patch_addcode(const char *code, const char *description)
{
  patch_entry *e = new_entry(code, description);
  patch_entry **tail = &patch_patchlist;
  while (*tail)
    tail = &(*tail)->next;
  *tail = e;
}

void patch_clearlist(void)
{
  free_list(patch_patchlist);
  patch_patchlist = nullptr;
}

int patch_apply(const char *text)
{
  if (!text)
    return -1;
  int saved = errno;
  long address, data;
  char *end;
  bool ok = read_hex(text, &address, &end) && *end == ':';
  if (ok) {
    const char *d = end + 1;
    ok = read_hex(d, &data, &end) && *end == '\0';
  }
  errno = saved;
  if (!ok)
    return -1;
  // An even address of at most 24 bits and 16 bits of data; checked as
  // values, so that nothing a long can hold wraps into range.
  if (address < 0 || address > 0xFFFFFF || (address & 1) || data < 0 || data > 0xFFFF)
    return -1;
  uint32_t a = (uint32_t)address;
  if (cpu68k_rom && (uint64_t)a + 2 <= cpu68k_romlen) {
    std::printf("applied %X = %X\n", (unsigned)a, (unsigned)data);
    cpu68k_rom[a] = (uint8_t)(data >> 8);
    cpu68k_rom[a + 1] = (uint8_t)data;
    kes_modifiedrom = 1;
    return 0;
  }
  if ((a & 0xE00000) == 0xE00000 && cpu68k_ram) {
    std::printf("applied %X = %X\n", (unsigned)a, (unsigned)data);
    uint32_t off = a & 0xFFFF;
    cpu68k_ram[off] = (uint8_t)(data >> 8);
    cpu68k_ram[off + 1] = (uint8_t)data;
    return 0;
  }
  return -1;
}

int patch_loadfile(const char *path)
{
  FILE *f = std::fopen(path, "rb");
  if (!f) {
    ui_log_critical("Failed to open '%s': %s", path, std::strerror(errno));
    return -1;
  }
  // The codes are read into a list of their own, which replaces the user's
  // list only when the whole file has been read.
  patch_entry *head = nullptr;
  patch_entry **tail = &head;
  auto fail = [&]() {
    std::fclose(f);
    free_list(head);
    return -1;
  };
  char line[256];
  while (std::fgets(line, sizeof(line), f)) {
    size_t n = std::strlen(line);
    if (n == 0 || line[n - 1] != '\n') {
      ui_log_critical("Line too long in '%s': %s", path, std::strerror(errno));
      return fail();
    }
    line[--n] = '\0';
    if (n && line[n - 1] == '\r')
      line[--n] = '\0';
    if (n < 11 || line[6] != ':') {
      ui_log_critical("Invalid patch file '%s'", path);
      return fail();
    }
    char code[12];
    std::memcpy(code, line, 11);
    code[11] = '\0';
    const char *description = line + 11;
    while (*description == ' ' || *description == '\t')
      description++;
    *tail = new_entry(code, description);
    tail = &(*tail)->next;
  }
  if (std::ferror(f)) {
    ui_log_critical("Error whilst reading patch file '%s'", path);
    return fail();
  }
  if (std::fclose(f) != 0) {
    ui_log_critical("Failed to close '%s': %s", path, std::strerror(errno));
    free_list(head);
    return -1;
  }
  patch_clearlist();
  patch_patchlist = head;
  return 0;
}

int patch_savefile(const char *path)
{
  file_replace out;
  if (!out.open(path)) {
    ui_log_critical("Failed to open '%s' for writing: %s", path, std::strerror(errno));
    return -1;
  }
  for (const patch_entry *e = patch_patchlist; e; e = e->next) {
    out.write(e->code, std::strlen(e->code));
    out.write("    ", 4);
    out.write(e->description, std::strlen(e->description));
    out.write("\r\n", 2);
  }
  if (!out.commit()) {
    ui_log_critical("Failed to close '%s': %s", path, std::strerror(errno));
    return -1;
  }
  return 0;
}

int patch_genietoraw(const char *code, int *address, uint16_t *data)
{
  if (!code)
    return -1;
  for (int i = 0; i < 9; i++)
    if (!code[i])
      return -1;
  if (code[9] || code[4] != '-')
    return -1;
  uint64_t bits = 0;
  for (int i = 0; i < 9; i++) {
    if (i == 4)
      continue;
    int v = genie_value(code[i]);
    if (v < 0)
      return -1;
    bits = bits << 5 | (uint64_t)v;
  }
  uint32_t a = 0, d = 0;
  for (int k = 0; k < 40; k++) {
    uint32_t bit = (uint32_t)(bits >> (39 - k)) & 1;
    char c = genie_layout[k];
    if (c >= 'a')
      d |= bit << (15 - (c - 'a'));
    else
      a |= bit << (23 - (c - 'A'));
  }
  *address = (int)a;
  *data = (uint16_t)d;
  return 0;
}

int patch_rawtogenie(int address, uint16_t data, char *out)
{
  if (address < 0 || address > 0xFFFFFF)
    return -1;
  uint64_t bits = 0;
  for (int k = 0; k < 40; k++) {
    char c = genie_layout[k];
    uint32_t bit = c >= 'a' ? (uint32_t)(data >> (15 - (c - 'a'))) & 1
                            : (uint32_t)((unsigned)address >> (23 - (c - 'A'))) & 1;
    bits = bits << 1 | bit;
  }
  int n = 0;
  for (int i = 0; i < 8; i++) {
    if (i == 4)
      out[n++] = '-';
    out[n++] = patch_geniechars[(bits >> (35 - 5 * i)) & 31];
  }
  return 0;
}

#endif
