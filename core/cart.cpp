// Cartridge images: file and memory loads, SMD de-interleaving, the header
// record, the machine resets and the signal handler.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu68k.h"
#include "cpuz80.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "memz80.h"
#include "reg68k.h"
#include "sound.h"
#include "ui.h"
#include "vdp.h"

// Takes a cartridge image from a file or from memory, publishes it in cpu68k_rom and
// cpu68k_romlen, parses its header into kes_cartinfo and resets the machine. Both loaders first
// free an older image they own, then set the two globals before kes_setupcartinfo, which takes its
// input from them. File data is tested for interleaving and converted if need be, so a loaded file
// ends up in plain byte order. The signal handler only leaves its request in kes_signal and
// kes_quit, or ends the process.
uint8_t *cpu68k_rom = nullptr;
uint32_t cpu68k_romlen = 0;
// 1 when cpu68k_rom was allocated by kes_loadimage and the next load has to free it; 0 when the
// memory is the caller's.
int kes_romalloc = 0;
char kes_leafname[128];
cartinfo kes_cartinfo;
int kes_modifiedrom = 0;
volatile int kes_quit = 0;
volatile sig_atomic_t kes_signal = 0;
int kes_debugmode = 0;
int kes_autodetect = 1;
int kes_musiclog = 0;

namespace {

// write(2) of a whole text, safe in a signal handler.
void sig_write(int fd, const char *text)
{
  size_t left = std::strlen(text);
  while (left > 0) {
    // write may accept only part of the text, so the loop advances by what was taken and retries
    // an interrupted call.
    const ssize_t n = write(fd, text, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    text += n;
    left -= (size_t)n;
  }
}

constexpr uint32_t SMD_HEADER = 512;
constexpr uint32_t SMD_BLOCK = 16384;

bool is_smd(const uint8_t *buf, uint32_t len)
{
  if (buf[8] == 0xAA && buf[9] == 0xBB && buf[10] == 0x06)
    return true;
  // Finds "SEGA" while still interleaved. Past the 512-byte header, 0x280 is block offset 0x80,
  // which lands on output bytes 0x101 and 0x103 (E, A); 0x2280 is offset 0x2080, in the second
  // half, and lands on 0x100 and 0x102 (S, G).
  return len > 0x2281 && buf[0x280] == 'E' && buf[0x281] == 'A' && buf[0x2280] == 'S' &&
         buf[0x2281] == 'G';
}

// The image of every block: even bytes from its second half, odd bytes from its first.
void smd_deinterleave(uint8_t *out, const uint8_t *in, uint32_t blocks)
{
  for (uint32_t b = 0; b < blocks; b++) {
    const uint8_t *blk = in + b * SMD_BLOCK;
    uint8_t *o = out + b * SMD_BLOCK;
    for (uint32_t i = 0; i < SMD_BLOCK / 2; i++) {
      o[2 * i] = blk[SMD_BLOCK / 2 + i];
      o[2 * i + 1] = blk[i];
    }
  }
}

// Keeps the part after the last slash, trying a backslash only if there is no slash, and drops a
// .smd or .bin ending in either case: "/roms/Game.SMD" gives "Game". A name that ends up empty, as
// from ".bin", becomes "rom".
void make_leafname(const char *path)
{
  const char *leaf = std::strrchr(path, '/');
  if (!leaf)
    leaf = std::strrchr(path, '\\');
  leaf = leaf ? leaf + 1 : path;
  std::snprintf(kes_leafname, sizeof(kes_leafname), "%s", leaf);
  char *dot = std::strrchr(kes_leafname, '.');
  if (dot && (strcasecmp(dot, ".smd") == 0 || strcasecmp(dot, ".bin") == 0))
    *dot = '\0';
  if (!kes_leafname[0])
    std::strcpy(kes_leafname, "rom");
}

void machine_reset(void)
{
  vdp_reset();
  cpu68k_reset();
  // An interrupt left pending by the machine before the reset belongs to no
  // chip any more (the VDP has been reset too): the next program must not
  // take it at its first instruction. A reset of the 68000 alone keeps it.
  regs.pending = 0;
  cpuz80_reset();
  if (sound_reset())
    ui_err("sound failure");
}


} // namespace

void kes_initmodules(void)
{
  static const struct {
    const char *name;
    int (*init)(void);
  } modules[] = {
    {"mem68k", mem68k_init}, {"memz80", memz80_init}, {"vdp", vdp_init},
    {"cpu68k", cpu68k_init}, {"cpuz80", cpuz80_init}, {"sound", sound_init},
  };
  for (const auto &m : modules) {
    int r = m.init();
    if (r != 0)
      ui_err("Failed to initialise %s module (%d)", m.name, r);
  }
}

// Returns null on success, otherwise an error text. The old image is released before the file is
// examined, so after a failure cpu68k_rom is null and its length 0.
const char *kes_loadimage(const char *path)
{
  if (cpu68k_rom && kes_romalloc)
    std::free(cpu68k_rom);
  cpu68k_rom = nullptr;
  cpu68k_romlen = 0;
  kes_romalloc = 0;

  struct stat st;
  if (stat(path, &st) != 0)
    return "Unable to stat file.";
  // Guarantees that the header up to 0x1FF can be read, and that subtracting SMD_HEADER below
  // cannot wrap.
  if (st.st_size < 512)
    return "File is too small";
  if ((unsigned long long)st.st_size > 0x7FFFFFFFull - KES_ROM_PAD)
    return "Out of memory!";
  uint32_t size = (uint32_t)st.st_size;

  uint8_t *buf = (uint8_t *)std::calloc(1, size + KES_ROM_PAD);
  if (!buf)
    return "Out of memory!";

  int fd = open(path, O_RDONLY);
  if (fd == -1) {
    std::perror("open");
    std::free(buf);
    return "Unable to open file.";
  }
  uint32_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buf + got, size - got);
    if (n == -1) {
      if (errno == EINTR)
        continue;
      // Saved first because close and free may change errno.
      int e = errno;
      close(fd);
      std::free(buf);
      return std::strerror(e);
    }
    if (n == 0)
      break;
    got += (uint32_t)n;
  }
  close(fd);
  if (got < size) {
    ui_log_critical("%d bytes left to read?!", (int)(size - got));
    std::free(buf);
    return "Error whilst loading file";
  }

  // The content decides the format; a contradicting extension is only logged.
  bool smd = is_smd(buf, size);
  size_t plen = std::strlen(path);
  if (plen > 3) {
    const char *ext = path + plen - 3;
    if (!smd && strcasecmp(ext, "smd") == 0)
      ui_log_request("File extension (smd) does not match detected type (bin)");
    else if (smd && strcasecmp(ext, "bin") == 0)
      ui_log_request("File extension (bin) does not match detected type (smd)");
  }

  uint8_t *image = buf;
  uint32_t len = size;
  if (smd) {
    uint32_t body = size - SMD_HEADER;
    // The body must be whole blocks: a 524800-byte file leaves 524288 bytes, exactly 32 blocks,
    // while one byte more is refused.
    if (body == 0 || body % SMD_BLOCK != 0) {
      std::free(buf);
      return "Image is corrupt.";
    }
    image = (uint8_t *)std::calloc(1, body + KES_ROM_PAD);
    if (!image) {
      std::free(buf);
      return "Out of memory!";
    }
    smd_deinterleave(image, buf + SMD_HEADER, body / SMD_BLOCK);
    std::free(buf);
    len = body;
  }

  cpu68k_rom = image;
  cpu68k_romlen = len;
  kes_romalloc = 1;
  make_leafname(path);
  kes_setupcartinfo();
  // Chosen from the fresh header flags and before the reset. Only Europe alone selects PAL: "E"
  // gives 1, "JUE" or no region letter gives 0.
  if (kes_autodetect)
    vdp_pal = (kes_cartinfo.flag_europe && !kes_cartinfo.flag_japan && !kes_cartinfo.flag_usa) ? 1 : 0;
  machine_reset();

  uint16_t stated = (uint16_t)((cpu68k_rom[0x18E] << 8) | cpu68k_rom[0x18F]);
  if (stated != kes_cartinfo.checksum)
    ui_log_request("Warning: Checksum does not match in ROM (%04X)", stated);
  // The record keeps the header's bytes; the terminal gets none of its
  // control sequences.
  const cartinfo &ci = kes_cartinfo;
  char dom[sizeof(ci.name_domestic)], ovs[sizeof(ci.name_overseas)], ver[sizeof(ci.version)],
      ctry[sizeof(ci.country)];
  ui_log_request("Loaded '%s'/'%s' (%s %04X %s)",
                 kes_logtext(dom, sizeof(dom), ci.name_domestic),
                 kes_logtext(ovs, sizeof(ovs), ci.name_overseas),
                 kes_logtext(ver, sizeof(ver), ci.version), ci.checksum,
                 kes_logtext(ctry, sizeof(ctry), ci.country));
  kes_modifiedrom = 0;
  return nullptr;
}

// The caller keeps ownership, so data must stay valid for as long as it is the loaded image.
// Unlike the file loader, this leaves kes_leafname and vdp_pal alone and does no interleave test.
int kes_loadmemrom(uint8_t *data, uint32_t length)
{
  if (cpu68k_rom && kes_romalloc)
    std::free(cpu68k_rom);
  cpu68k_rom = data;
  cpu68k_romlen = length;
  kes_romalloc = 0;
  kes_setupcartinfo();
  machine_reset();
  return 0;
}

int kes_reset(void)
{
  machine_reset();
  return 0;
}

void kes_softreset(void)
{
  cpu68k_reset();
}

void kes_setupcartinfo(void)
{
  cartinfo &ci = kes_cartinfo;
  std::memset(&ci, 0, sizeof(ci));
  const uint8_t *h = cpu68k_rom;
  // An image too short for a full header leaves the whole record zero, checksum included.
  if (!h || cpu68k_romlen < 0x200)
    return;
  kes_nicetext(ci.console, h + 0x100, 16);
  kes_nicetext(ci.maker, h + 0x110, 16);
  kes_nicetext(ci.name_domestic, h + 0x120, 48);
  kes_nicetext(ci.name_overseas, h + 0x150, 48);
  if (h[0x180] == 'G' && h[0x181] == 'M')
    ci.prodtype = 1;
  else if (h[0x180] == 'A' && h[0x181] == 'I')
    ci.prodtype = 2;
  kes_nicetext(ci.version, h + 0x182, 12);
  ci.checksum = kes_checksum(h + 0x200, cpu68k_romlen - 0x200);
  kes_nicetext(ci.memo, h + 0x1C8, 28);
  int n = 0;
  for (int i = 0x1F0; i < 0x200; i++)
    if (h[i] != 0 && h[i] != ' ')
      ci.country[n++] = (char)h[i];
  for (int i = 0x1F0; i < 0x1FF; i++) {
    if (h[i] == 'J')
      ci.flag_japan = 1;
    else if (h[i] == 'U')
      ci.flag_usa = 1;
    else if (h[i] == 'E')
      ci.flag_europe = 1;
  }
  // The first region byte is also read as a hex digit, so "4" gives 4 and "E" gives 14 as well as
  // setting the Europe flag; "J" leaves 0.
  uint8_t hw = h[0x1F0];
  if (hw >= '1' && hw <= '9')
    ci.hardware = (uint8_t)(hw - '0');
  else if (hw >= 'A' && hw <= 'F')
    ci.hardware = (uint8_t)(hw - 'A' + 10);
}

// Stops at n bytes or a zero byte, so out needs room for n + 1. Letters after the first of a word
// become lower case, and a space is kept only directly after a letter, which collapses runs:
// "SONIC  THE" becomes "Sonic The".
void kes_nicetext(char *out, const uint8_t *in, int n)
{
  bool inword = false;
  char *o = out;
  for (int i = 0; i < n && in[i]; i++) {
    unsigned char c = in[i];   // bytes of 0x80 and above are not characters
    if (c >= 0x80)
      continue;
    if (std::isalpha(c)) {
      *o++ = (char)(inword ? std::tolower(c) : std::toupper(c));
      inword = true;
    } else if (c == ' ') {
      if (inword)
        *o++ = ' ';
      inword = false;
    } else if (std::isprint(c)) {
      *o++ = (char)c;
      inword = false;
    }
  }
  while (o > out && o[-1] == ' ')
    o--;
  *o = '\0';
}

// Cuts the text to size - 1 characters and always terminates it, so size must be at least 1.
// Returning out lets the call stand as a log argument, but each argument in one call needs its own
// buffer.
const char *kes_logtext(char *out, size_t size, const char *in)
{
  size_t n = 0;
  for (; n + 1 < size && in[n]; n++) {
    const unsigned char c = (unsigned char)in[n];
    out[n] = c < 0x20 || c >= 0x7F ? '?' : (char)c;
  }
  out[n] = '\0';
  return out;
}

// Adds big-endian words modulo 65536: bytes 12 34 FF FF (hex) give 0x1234 + 0xFFFF = 0x11233, kept
// as 0x1233. An odd last byte is left out, so data[i + 1] stays in range.
uint16_t kes_checksum(const uint8_t *data, uint32_t length)
{
  if (length & 1) {
    length &= ~1u;
    ui_log_verbose("checksum routines given odd length (%d)", (int)length);
  }
  uint16_t sum = 0;
  for (uint32_t i = 0; i < length; i += 2)
    sum = (uint16_t)(sum + ((data[i] << 8) | data[i + 1]));
  return sum;
}

void kes_sighandler(int sig)
{
  // A second Ctrl+C before the loop has come round to the first signal ends
  // the program here, touching nothing but the descriptors. SIGTERM and
  // SIGHUP come again without a user asking (a closed terminal sends SIGHUP
  // twice): they only ask for the end again, so that the loop still ends and
  // finishes what it writes.
  if (kes_signal && sig == SIGINT) {
    if (kes_debugmode) {
      if (ui_log_at(1))
        sig_write(1, "[CRIT ] Bye!\n");
      sig_write(1, "ERROR: ");
      sig_write(2, "Exiting\n");
    }
    // _exit runs no exit handlers and flushes no stdio buffers, which could be in mid-update when
    // the signal arrives.
    _exit(0);
  }
  // Keeps the first signal's number. Any first signal arms the immediate exit above, so Ctrl+C
  // after a SIGTERM also ends the program at once.
  if (!kes_signal)
    kes_signal = sig;
  kes_quit = 1;
}

void kes_catchsignals(void (*handler)(int))
{
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  const int sigs[] = {SIGINT, SIGTERM, SIGHUP};
  for (int sig : sigs) {
    struct sigaction old = {};
    // A SIGHUP already ignored at this point, as under nohup, stays ignored; installing the
    // handler would let a closed terminal end the program.
    if (sig == SIGHUP && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    sigaction(sig, &sa, nullptr);
  }
}
