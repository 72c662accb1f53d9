// The 68000 memory map: cartridge image, work RAM, Z80 RAM window, YM2612
// ports, Z80 bank register, I/O registers with the pads, Z80 bus-request and
// reset lines, and the VDP ports.
#include "mem68k.h"

#include <cstring>

#include "cpu68k.h"
#include "cpuz80.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "sound.h"
#include "vdp.h"

// Answers 68000 bus accesses by table lookup: the page number picks a handler, which gets the
// masked 24-bit address and moves values with the high byte first. mem68k_init fills the seven
// tables from mem68k_def and must run before the first access, because until then the entries are
// null. The handlers keep little state of their own, just the pad and EXT registers; the rest
// belongs to the CPU, sound and VDP modules they call. A data access that no device accepts is
// logged, then reads as 0 or is dropped, so emulation goes on.
mem68k_memptr_fn mem68k_memptr[MEM68K_PAGES];
mem68k_fetch_byte_fn mem68k_fetch_byte[MEM68K_PAGES];
mem68k_fetch_word_fn mem68k_fetch_word[MEM68K_PAGES];
mem68k_fetch_long_fn mem68k_fetch_long[MEM68K_PAGES];
mem68k_store_byte_fn mem68k_store_byte[MEM68K_PAGES];
mem68k_store_word_fn mem68k_store_word[MEM68K_PAGES];
mem68k_store_long_fn mem68k_store_long[MEM68K_PAGES];

mem68k_buttons mem68k_cont[2];

namespace {

// Port data registers (port 1, port 2, EXT) and their control registers.
uint8_t mem68k_iodata[3];
// A 1 bit marks a line the program drives, which reads back from mem68k_iodata; a 0 bit marks an
// input. pad_read does the merge.
uint8_t mem68k_ioctrl[3];

// memptr answers for addresses without enough bytes behind them.
uint8_t mem68k_zeroarea[MEM68K_MEMPTR_BYTES];   // stays all zero
uint8_t mem68k_edgecopy[MEM68K_MEMPTR_BYTES];   // tail of a memory, zero-padded

// Feeds the first column of the log lines; no access result depends on it.
inline uint32_t pc() { return regs.pc; }

// A pointer with MEM68K_MEMPTR_BYTES readable bytes to `have` bytes at p.
uint8_t *safe_ptr(uint8_t *p, uint32_t have)
{
  // With 16 or more bytes left the real memory is handed out without a copy, so the pointer then
  // follows later changes to that memory.
  if (have >= MEM68K_MEMPTR_BYTES)
    return p;
  // Clearing first removes what an earlier call left behind. With have = 8, bytes 0-7 come from p
  // and bytes 8-15 read as 0.
  std::memset(mem68k_edgecopy, 0, sizeof mem68k_edgecopy);
  std::memcpy(mem68k_edgecopy, p, have);
  return mem68k_edgecopy;
}

uint8_t *rom_ptr(uint32_t off)
{
  // The length test must come before the subtraction below: with off past the end, the unsigned
  // difference would wrap to a huge count and safe_ptr would hand out a pointer beyond the image.
  if (cpu68k_rom == nullptr || off >= cpu68k_romlen)
    return mem68k_zeroarea;
  return safe_ptr(cpu68k_rom + off, cpu68k_romlen - off);
}

// ---- cartridge image -------------------------------------------------------

uint8_t *mem68k_memptr_rom(uint32_t addr)
{
  // The ROM pages span 4 MB whatever the size of the image, so the address still has to be checked
  // against the real length.
  if (addr < cpu68k_romlen && cpu68k_rom)
    return rom_ptr(addr);
  ui_log_critical("%08X [MEM] Invalid memory access to ROM 0x%X", pc(), addr);
  // A bad address yields the start of the image instead of null, so the caller can still read 16
  // bytes; with no image installed, rom_ptr turns this into the zero area.
  return rom_ptr(0);
}

uint8_t mem68k_fetch_rom_byte(uint32_t addr)
{
  if (addr < cpu68k_romlen)
    return cpu68k_rom[addr];
  ui_log_critical("%08X [ROM] Invalid memory fetch (byte) 0x%X", pc(), addr);
  return 0;
}

uint16_t mem68k_fetch_rom_word(uint32_t addr)
{
  const uint32_t len = cpu68k_romlen;
  const uint8_t *r = cpu68k_rom;
  if (addr + 1 < len)
    return (uint16_t)(r[addr] << 8 | r[addr + 1]);
  // The last byte of an image with an odd length becomes the high half: length 0x201, address
  // 0x200 and byte 0xAB give 0xAB00.
  if (addr < len)
    return (uint16_t)(r[addr] << 8);
  ui_log_critical("%08X [ROM] Invalid memory fetch (word) 0x%X", pc(), addr);
  return 0;
}

uint32_t mem68k_fetch_rom_long(uint32_t addr)
{
  const uint32_t len = cpu68k_romlen;
  const uint8_t *r = cpu68k_rom;
  if (addr + 3 < len)
    return (uint32_t)r[addr] << 24 | (uint32_t)r[addr + 1] << 16 |
           (uint32_t)r[addr + 2] << 8 | r[addr + 3];
  // A long that starts inside the image but runs past its end takes 0 for the bytes beyond. With
  // length 0x202 and the last two bytes 12 34, a read at 0x200 gives 0x12340000.
  if (addr < len) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; i++)
      v = v << 8 | (addr + i < len ? r[addr + i] : 0);
    return v;
  }
  ui_log_critical("%08X [ROM] Invalid memory fetch (long) 0x%X", pc(), addr);
  return 0;
}

// The three ROM stores log the attempt and leave the image unchanged.
void mem68k_store_rom_byte(uint32_t addr, uint8_t data)
{
  ui_log_critical("%08X [ROM] Invalid memory store (byte) 0x%X = %X", pc(), addr, data);
}

void mem68k_store_rom_word(uint32_t addr, uint16_t data)
{
  ui_log_critical("%08X [ROM] Invalid memory store (word) 0x%X = %X", pc(), addr, data);
}

void mem68k_store_rom_long(uint32_t addr, uint32_t data)
{
  ui_log_critical("%08X [ROM] Invalid memory store (long) 0x%X = %X", pc(), addr, data);
}

// ---- invalid areas ---------------------------------------------------------

uint8_t *mem68k_memptr_bad(uint32_t addr)
{
  ui_log_critical("%08X [MEM] Invalid memory access 0x%X", pc(), addr);
  // Same fallback as for a bad ROM address. Device pages use this function too, since a port has
  // no bytes in host memory to point at.
  return rom_ptr(0);
}

uint8_t mem68k_fetch_bad_byte(uint32_t addr)
{
  ui_log_critical("%08X [MEM] Invalid memory fetch (byte) 0x%X", pc(), addr);
  return 0;
}

uint16_t mem68k_fetch_bad_word(uint32_t addr)
{
  ui_log_critical("%08X [MEM] Invalid memory fetch (word) 0x%X", pc(), addr);
  return 0;
}

uint32_t mem68k_fetch_bad_long(uint32_t addr)
{
  ui_log_critical("%08X [MEM] Invalid memory fetch (long) 0x%X", pc(), addr);
  return 0;
}

void mem68k_store_bad_byte(uint32_t addr, uint8_t data)
{
  ui_log_critical("%08X [MEM] Invalid memory store (byte) 0x%X = %X", pc(), addr, data);
}

void mem68k_store_bad_word(uint32_t addr, uint16_t data)
{
  ui_log_critical("%08X [MEM] Invalid memory store (word) 0x%X = %X", pc(), addr, data);
}

void mem68k_store_bad_long(uint32_t addr, uint32_t data)
{
  ui_log_critical("%08X [MEM] Invalid memory store (long) 0x%X = %X", pc(), addr, data);
}

// ---- Z80 RAM window (8 KB repeated) ----------------------------------------

inline uint8_t sram_get(uint32_t addr)
{
  // The 13-bit mask repeats the 8 KB through the window, so 0xA00010 and 0xA02010 name the same
  // byte. Without a buffer, reads give 0 and writes are dropped.
  return cpuz80_ram ? cpuz80_ram[addr & 0x1FFF] : 0;
}

inline void sram_put(uint32_t addr, uint8_t data)
{
  if (cpuz80_ram)
    cpuz80_ram[addr & 0x1FFF] = data;
}

uint8_t mem68k_fetch_sram_byte(uint32_t addr) { return sram_get(addr); }

uint16_t mem68k_fetch_sram_word(uint32_t addr)
{
  // A word read fetches one byte and repeats it in both halves: a byte 0x5A reads as 0x5A5A.
  return (uint16_t)(sram_get(addr) * 0x101);
}

uint32_t mem68k_fetch_sram_long(uint32_t addr)
{
  // Unlike the word form, a long collects four consecutive bytes. Each address is masked on its
  // own, so a read at 0xA01FFE wraps and takes offsets 0x1FFE, 0x1FFF, 0 and 1.
  return (uint32_t)sram_get(addr) << 24 | (uint32_t)sram_get(addr + 1) << 16 |
         (uint32_t)sram_get(addr + 2) << 8 | sram_get(addr + 3);
}

void mem68k_store_sram_byte(uint32_t addr, uint8_t data) { sram_put(addr, data); }

void mem68k_store_sram_word(uint32_t addr, uint16_t data)
{
  // Just the high byte reaches the RAM; storing 0x1234 writes 0x12 at addr and leaves addr + 1
  // alone.
  sram_put(addr, (uint8_t)(data >> 8));
}

void mem68k_store_sram_long(uint32_t addr, uint32_t data)
{
  sram_put(addr, (uint8_t)(data >> 24));
  sram_put(addr + 1, (uint8_t)(data >> 16));
  sram_put(addr + 2, (uint8_t)(data >> 8));
  sram_put(addr + 3, (uint8_t)data);
}

// ---- YM2612 ports ----------------------------------------------------------

uint8_t mem68k_fetch_yam_byte(uint32_t addr)
{
  // The page is 4 KB but the chip has four ports, so 0xA04002 is port 2 and offsets from 4 up are
  // refused. The subtraction cannot wrap as long as the handler is reached through its own page.
  const uint32_t off = addr - 0xA04000;
  if (off < 4)
    return sound_ym2612fetch((uint8_t)off) & 0xFF;
  ui_log_critical("%08X [YAM] Invalid YAM fetch (byte) 0x%X", pc(), off);
  return 0;
}

uint16_t mem68k_fetch_yam_word(uint32_t addr)
{
  ui_log_critical("%08X [YAM] Invalid memory fetch (word) 0x%X", pc(), addr - 0xA04000);
  return 0;
}

uint32_t mem68k_fetch_yam_long(uint32_t addr)
{
  ui_log_critical("%08X [YAM] Invalid memory fetch (long) 0x%X", pc(), addr - 0xA04000);
  return 0;
}

void mem68k_store_yam_byte(uint32_t addr, uint8_t data)
{
  const uint32_t off = addr - 0xA04000;
  if (off < 4)
    sound_ym2612store((uint8_t)off, data);
  else
    ui_log_critical("%08X [YAM] Invalid YAM store (byte) 0x%X", pc(), off);
}

// Word and long stores never reach the chip; a program has to write its ports a byte at a time.
void mem68k_store_yam_word(uint32_t addr, uint16_t data)
{
  ui_log_critical("%08X [YAM] Invalid memory store (word) 0x%X = %X", pc(),
                  addr - 0xA04000, data);
}

void mem68k_store_yam_long(uint32_t addr, uint32_t data)
{
  ui_log_critical("%08X [YAM] Invalid memory store (long) 0x%X = %X", pc(),
                  addr - 0xA04000, data);
}

// ---- Z80 bank register -----------------------------------------------------

uint8_t mem68k_fetch_bank_byte(uint32_t addr)
{
  ui_log_critical("%08X [BANK] Invalid memory fetch (byte) 0x%X", pc(), addr);
  return 0;
}

uint16_t mem68k_fetch_bank_word(uint32_t addr)
{
  ui_log_critical("%08X [BANK] Invalid memory fetch (word) 0x%X", pc(), addr);
  return 0;
}

uint32_t mem68k_fetch_bank_long(uint32_t addr)
{
  ui_log_critical("%08X [BANK] Invalid memory fetch (long) 0x%X", pc(), addr);
  return 0;
}

void mem68k_store_bank_byte(uint32_t addr, uint8_t data)
{
  if (addr == 0xA06000)
    cpuz80_bankwrite(data);
  else
    ui_log_critical("%08X [BANK] Invalid memory store (byte) 0x%X", pc(), addr - 0xA06000);
}

void mem68k_store_bank_word(uint32_t addr, uint16_t data)
{
  // On the 68000's bus the high byte of a word belongs to the even address, so that half is the
  // one passed on: 0x0100 writes 1 to the bank register.
  if (addr == 0xA06000)
    cpuz80_bankwrite((uint8_t)(data >> 8));
  else
    ui_log_critical("%08X [BANK] Invalid memory store (word) 0x%X", pc(), addr - 0xA06000);
}

void mem68k_store_bank_long(uint32_t addr, uint32_t data)
{
  ui_log_critical("%08X [BANK] Invalid memory store (long) 0x%X = %X", pc(),
                  addr - 0xA06000, data);
}

// ---- I/O registers and pads ------------------------------------------------

// 3-button pad protocol; a button bit reads 0 while the button is pressed.
uint8_t pad_read(int port)
{
  const uint8_t d = mem68k_iodata[port];
  const uint8_t m = mem68k_ioctrl[port];
  const mem68k_buttons &p = mem68k_cont[port];
  auto up = [](int32_t pressed) { return (uint8_t)(pressed ? 0 : 1); };
  uint8_t b;
  // Data bit 6 selects which buttons appear: set gives the directions, B and C; clear gives up,
  // down, A and Start, with bits 2 and 3 reading 0. After mem68k_init the bit is clear, so a
  // program must write 0x40 to see the first group.
  if (d & 0x40)
    b = (uint8_t)(up(p.up) | up(p.down) << 1 | up(p.left) << 2 | up(p.right) << 3 |
                  up(p.b) << 4 | up(p.c) << 5);
  else
    b = (uint8_t)(up(p.up) | up(p.down) << 1 | up(p.a) << 4 | up(p.start) << 5);
  // Input lines come from the pad, output lines from the last value written. With control and data
  // both 0x40 and B held, b is 0x2F and the result 0x6F; with data 0 and Start held, the result is
  // 0x13.
  return (uint8_t)((b & ~m) | (d & m));
}

uint8_t mem68k_fetch_io_byte(uint32_t addr)
{
  const uint32_t off = addr - 0xA10000;
  switch (off) {
  case 0x1:
    // Bit 5 is fixed at 1 and the two VDP settings fill bits 6 and 7: vdp_pal 0 with vdp_overseas
    // 1 reads 0xA0, and both at 1 read 0xE0.
    return (uint8_t)(0x20 | (vdp_pal & 1) << 6 | (vdp_overseas & 1) << 7);
  case 0x3:
    return pad_read(0);
  case 0x5:
    return pad_read(1);
  case 0x7:
    ui_log_normal("%08X [IO] EXT port read", pc());
    // No device is modelled on this port, so input lines read 0 and output lines return what was
    // written.
    return mem68k_iodata[2] & mem68k_ioctrl[2];
  case 0x9:
    return mem68k_ioctrl[0];
  case 0xB:
    return mem68k_ioctrl[1];
  case 0xD:
    return mem68k_ioctrl[2];
  default:
    ui_log_critical("%08X [IO] Invalid memory fetch (byte) 0x%X", pc(), off);
    return 0;
  }
}

// The registers sit on odd addresses, so a word read at 0xA10002 returns port 1 in its low byte
// and 0 in its high byte.
uint16_t mem68k_fetch_io_word(uint32_t addr) { return mem68k_fetch_io_byte(addr + 1); }

uint32_t mem68k_fetch_io_long(uint32_t addr)
{
  // A long covers two neighbouring registers: at 0xA10008 the upper word holds the control of port
  // 1 and the lower word that of port 2.
  return (uint32_t)mem68k_fetch_io_byte(addr + 1) << 16 | mem68k_fetch_io_byte(addr + 3);
}

void mem68k_store_io_byte(uint32_t addr, uint8_t data)
{
  const uint32_t off = addr - 0xA10000;
  switch (off) {
  case 0x3:
    mem68k_iodata[0] = data;
    break;
  case 0x5:
    mem68k_iodata[1] = data;
    break;
  case 0x7:
    mem68k_iodata[2] = data;
    ui_log_normal("%08X [IO] EXT port output set to %X", pc(), data);
    break;
  case 0x9:
    // The value is kept even when it is not 0x40; the test below decides on the log line alone,
    // and pad_read honours whatever was stored.
    mem68k_ioctrl[0] = data;
    if (data != 0x40)
      ui_log_critical("%08X [IO] Unknown controller 1 setting (0x%X)", pc(), data);
    break;
  case 0xB:
    mem68k_ioctrl[1] = data;
    if (data != 0x40)
      ui_log_critical("%08X [IO] Unknown controller 2 setting (0x%X)", pc(), data);
    break;
  case 0xD:
    mem68k_ioctrl[2] = data;
    ui_log_normal("%08X [IO] EXT port ctrl set to %X", pc(), data);
    break;
  default:
    ui_log_critical("%08X [IO] Invalid memory store (byte) 0x%X", pc(), off);
    break;
  }
}

void mem68k_store_io_word(uint32_t addr, uint16_t data)
{
  // A high byte has no register behind it. It is reported when not zero, but the low byte is
  // stored all the same.
  if (data >> 8)
    ui_log_critical("%08X [IO] Word store to %X of %X", pc(), addr, data);
  mem68k_store_io_byte(addr + 1, (uint8_t)data);
}

void mem68k_store_io_long(uint32_t addr, uint32_t data)
{
  // High word first, as the bus does it: 0x00400040 at 0xA10008 sets the control registers of both
  // pads.
  mem68k_store_io_word(addr, (uint16_t)(data >> 16));
  mem68k_store_io_word(addr + 2, (uint16_t)data);
}

// ---- Z80 bus request and reset lines ---------------------------------------

uint8_t mem68k_fetch_ctrl_byte(uint32_t addr)
{
  // Reads 1 while the Z80 runs and 0 once it is stopped, which is what a program polls for after a
  // bus request. The word form carries the same flag in bit 8, the low bit of the even byte.
  if (addr == 0xA11100)
    return cpuz80_active ? 1 : 0;
  ui_log_critical("%08X [CTRL] Invalid memory fetch (byte) 0x%X", pc(), addr - 0xA11000);
  return 0;
}

uint16_t mem68k_fetch_ctrl_word(uint32_t addr)
{
  if (addr == 0xA11100)
    return cpuz80_active ? 0x0100 : 0;
  ui_log_critical("%08X [CTRL] Invalid memory fetch (word) 0x%X", pc(), addr - 0xA11000);
  return 0;
}

uint32_t mem68k_fetch_ctrl_long(uint32_t addr)
{
  ui_log_critical("%08X [CTRL] Invalid memory fetch (long) 0x%X", pc(), addr - 0xA11000);
  return 0;
}

// The Z80 reset line also resets the sound side, so pulling it low calls both modules, whereas
// releasing it concerns the Z80 alone. The byte store passes bit 0 and the word store bit 8, which
// is the same line.
void ctrl_reset_line(bool release)
{
  if (release) {
    cpuz80_unresetcpu();
  } else {
    cpuz80_resetcpu();
    sound_kesreset();
  }
}

void mem68k_store_ctrl_byte(uint32_t addr, uint8_t data)
{
  switch (addr) {
  // These addresses are accepted without effect and without a log line.
  case 0xA11000:
  case 0xA11001:
  case 0xA11101:
  case 0xA11201:
    break;
  case 0xA11100:
    if (data & 1)
      cpuz80_stop();
    else
      cpuz80_start();
    break;
  case 0xA11200:
    ctrl_reset_line(data & 1);
    break;
  default:
    ui_log_critical("%08X [CTRL] Invalid memory store (byte) 0x%X", pc(), addr - 0xA11000);
    break;
  }
}

void mem68k_store_ctrl_word(uint32_t addr, uint16_t data)
{
  switch (addr) {
  case 0xA11000:
    break;
  case 0xA11100:
    // The bus request compares the whole word with 0x0100, while the reset line below looks at bit
    // 8 alone.
    if (data == 0x0100)
      cpuz80_stop();
    else
      cpuz80_start();
    break;
  case 0xA11200:
    ctrl_reset_line(data & 0x100);
    break;
  default:
    ui_log_critical("%08X [CTRL] Invalid memory store (word) 0x%X", pc(), addr - 0xA11000);
    break;
  }
}

void mem68k_store_ctrl_long(uint32_t addr, uint32_t data)
{
  ui_log_critical("%08X [CTRL] Invalid memory store (long) 0x%X = %X", pc(),
                  addr - 0xA11000, data);
}

// ---- VDP ports -------------------------------------------------------------

// The H/V counter: V in the high byte, H in the low byte.
uint16_t hvcounter()
{
  // V counts from the first visible line, and one more is added once vdp_event has passed 2. Lines
  // above the visible area are negative and wrap in 8 bits: with vdp_line 10, vdp_visstartline 20
  // and no increment, -10 becomes 0xF6.
  int32_t v = vdp_line - vdp_visstartline + (vdp_event > 2 ? 1 : 0);
  uint8_t vb = (uint8_t)(v & 0xFF);
  if (vdp_reg[12] & 6)
    vb &= 0xFE;
  return (uint16_t)(vb << 8 | (vdp_gethpos() & 0xFF));
}

uint16_t mem68k_fetch_vdp_word(uint32_t addr)
{
  const uint32_t o = addr - 0xC00000;
  // Each port answers at two word addresses, so 0xC00000 and 0xC00002 both read data, and 0xC00004
  // and 0xC00006 both read status.
  if (o < 4)
    return vdp_fetchdata();
  if (o < 8)
    return vdp_status();
  if (o < 0xA)
    return hvcounter();
  if (o == 0x10 || o == 0x11)
    ui_log_critical("%08X [VDP] PSG/prohibited word fetch.", pc());
  else
    ui_log_critical("%08X [VDP] Invalid memory fetch (word) 0x%X", pc(), o);
  return 0;
}

uint8_t mem68k_fetch_vdp_byte(uint32_t addr)
{
  // The VDP is read as a full word from the even address and one half is kept, so a byte read has
  // the same side effects as a word read. Reading both halves separately therefore performs two
  // port reads.
  const uint16_t w = mem68k_fetch_vdp_word(addr & ~1u);
  return (uint8_t)(addr & 1 ? w : w >> 8);
}

uint32_t mem68k_fetch_vdp_long(uint32_t addr)
{
  const uint32_t o = addr - 0xC00000;
  if (o < 2) {
    // The separate variable fixes the order. In one expression, C++ could evaluate the two calls
    // either way round and swap the halves.
    const uint32_t hi = vdp_fetchdata();
    return hi << 16 | vdp_fetchdata();
  }
  // The 68000's bus makes a long read two word reads, high word first: two
  // status reads (each with its side effects), or the H/V counter twice.
  if (o >= 4 && o < 8) {
    const uint32_t hi = vdp_status();
    return hi << 16 | vdp_status();
  }
  if (o == 8 || o == 9) {
    const uint32_t hi = hvcounter();
    return hi << 16 | hvcounter();
  }
  ui_log_critical("%08X [VDP] Invalid memory fetch (word) 0x%X", pc(), o);
  return 0;
}

void mem68k_store_vdp_byte(uint32_t addr, uint8_t data)
{
  const uint32_t o = addr - 0xC00000;
  // The VDP takes words, so the byte is repeated in both halves: 0x8F is stored as 0x8F8F. The PSG
  // at offset 0x11 gets the plain byte instead.
  const uint16_t w = (uint16_t)(data * 0x101);
  if (o < 4)
    vdp_storedata(w);
  else if (o < 8)
    vdp_storectrl(w);
  else if (o < 0xA)
    ui_log_critical("%08X [VDP] Byte store to hv counter 0x%X", pc(), o);
  else if (o == 0x11)
    sound_sn76496store(data);
  else
    ui_log_critical("%08X [VDP] Invalid memory store (byte) 0x%X", pc(), o);
}

void mem68k_store_vdp_word(uint32_t addr, uint16_t data)
{
  const uint32_t o = addr - 0xC00000;
  if (o < 4)
    vdp_storedata(data);
  else if (o < 8)
    vdp_storectrl(data);
  else if (o < 0xA)
    ui_log_critical("%08X [VDP] Word store to hv counter 0x%X", pc(), o);
  else if (o == 0x10 || o == 0x11)
    ui_log_critical("%08X [VDP] PSG/prohibited word store.", pc());
  else
    ui_log_critical("%08X [VDP] Invalid memory store (word) 0x%X", pc(), o);
}

void mem68k_store_vdp_long(uint32_t addr, uint32_t data)
{
  const uint32_t o = addr - 0xC00000;
  if (o < 2) {
    vdp_storedata((uint16_t)(data >> 16));
    vdp_storedata((uint16_t)data);
  } else if (o == 4 || o == 5) {
    // A two-word VDP command fits in one long store: 0x40000003 sends 0x4000 and then 0x0003.
    // Swapping the calls would send the halves in the wrong order.
    vdp_storectrl((uint16_t)(data >> 16));
    vdp_storectrl((uint16_t)data);
  } else if (o == 8 || o == 9) {
    ui_log_critical("%08X [VDP] Long store to hv/prohibited 0x%X", pc(), o);
  } else {
    ui_log_critical("%08X [VDP] Invalid memory store (long) 0x%X", pc(), o);
  }
}

// ---- work RAM (64 KB repeated) ---------------------------------------------
// The buffer is allocated at the first 68000 reset; until then reads give 0
// and writes are dropped.

uint8_t *mem68k_memptr_ram(uint32_t addr)
{
  if (cpu68k_ram == nullptr)
    return mem68k_zeroarea;
  // The low 16 bits select the byte, so 0xE01234 and 0xFF1234 are the same location. Close to the
  // top of the 64 KB, safe_ptr switches to the zero-padded copy; it does not wrap to the start.
  const uint32_t off = addr & 0xFFFF;
  return safe_ptr(cpu68k_ram + off, CPU68K_RAMSIZE - off);
}

uint8_t mem68k_fetch_ram_byte(uint32_t addr)
{
  const uint8_t *r = cpu68k_ram;
  if (r == nullptr) [[unlikely]]
    return 0;
  return r[addr & 0xFFFF];
}

uint16_t mem68k_fetch_ram_word(uint32_t addr)
{
  const uint8_t *r = cpu68k_ram;
  if (r == nullptr) [[unlikely]]
    return 0;
  const uint32_t o = addr & 0xFFFF;
  return (uint16_t)(r[o] << 8 | r[o + 1]);
}

uint32_t mem68k_fetch_ram_long(uint32_t addr)
{
  const uint8_t *r = cpu68k_ram;
  if (r == nullptr) [[unlikely]]
    return 0;
  const uint32_t o = addr & 0xFFFF;
  return (uint32_t)r[o] << 24 | (uint32_t)r[o + 1] << 16 | (uint32_t)r[o + 2] << 8 | r[o + 3];
}

// Instruction handlers using mem_write8/16/32, and the Z80 window, write work RAM directly and
// bypass these stores. A change to how RAM is written has to be made in those places as well.
void mem68k_store_ram_byte(uint32_t addr, uint8_t data)
{
  uint8_t *r = cpu68k_ram;
  if (r == nullptr) [[unlikely]]
    return;
  r[addr & 0xFFFF] = data;
}

void mem68k_store_ram_word(uint32_t addr, uint16_t data)
{
  uint8_t *r = cpu68k_ram;
  if (r == nullptr) [[unlikely]]
    return;
  const uint32_t o = addr & 0xFFFF;
  // High byte at the lower address, whatever the host's byte order; 0x1234 is laid out as 12 34.
  r[o] = (uint8_t)(data >> 8);
  r[o + 1] = (uint8_t)data;
}

void mem68k_store_ram_long(uint32_t addr, uint32_t data)
{
  uint8_t *r = cpu68k_ram;
  if (r == nullptr) [[unlikely]]
    return;
  const uint32_t o = addr & 0xFFFF;
  r[o] = (uint8_t)(data >> 24);
  r[o + 1] = (uint8_t)(data >> 16);
  r[o + 2] = (uint8_t)(data >> 8);
  r[o + 3] = (uint8_t)data;
}

} // namespace

// Pastes kind into six function names, so a new kind needs byte, word and long versions of both
// fetch and store. The pointer function is separate because many kinds share mem68k_memptr_bad.
#define MEM68K_ROW(start, end, ptr, kind)                                         \
  {                                                                              \
    start, end, ptr, mem68k_fetch_##kind##_byte, mem68k_fetch_##kind##_word,      \
        mem68k_fetch_##kind##_long, mem68k_store_##kind##_byte,                   \
        mem68k_store_##kind##_word, mem68k_store_##kind##_long                    \
  }

// Order matters. The first two rows cover all 0x1000 pages, so no entry stays null, and the later
// rows carve devices out of the bad area. Within 0xA00-0xA0F the Z80 RAM goes in first; the
// YM2612, bank and bad rows then replace pages 0xA04, 0xA06 and 0xA0C-0xA0F, leaving 0xA05 and
// 0xA07-0xA0B as RAM repeats.
const mem68k_region mem68k_def[] = {
    MEM68K_ROW(0x000, 0x400, mem68k_memptr_rom, rom),
    MEM68K_ROW(0x400, 0x1000, mem68k_memptr_bad, bad),
    MEM68K_ROW(0xA00, 0xA10, mem68k_memptr_bad, sram),
    MEM68K_ROW(0xA04, 0xA05, mem68k_memptr_bad, yam),
    MEM68K_ROW(0xA06, 0xA07, mem68k_memptr_bad, bank),
    MEM68K_ROW(0xA0C, 0xA10, mem68k_memptr_bad, bad),
    MEM68K_ROW(0xA10, 0xA11, mem68k_memptr_bad, io),
    MEM68K_ROW(0xA11, 0xA12, mem68k_memptr_bad, ctrl),
    MEM68K_ROW(0xC00, 0xC01, mem68k_memptr_bad, vdp),
    MEM68K_ROW(0xE00, 0x1000, mem68k_memptr_ram, ram),
    {0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef MEM68K_ROW

int mem68k_init(void)
{
  // The end test needs both fields, because the ROM row also starts at page 0.
  for (const mem68k_region *r = mem68k_def; r->start != 0 || r->end != 0; r++) {
    for (unsigned p = r->start; p < r->end && p < MEM68K_PAGES; p++) {
      mem68k_memptr[p] = r->memptr;
      mem68k_fetch_byte[p] = r->fetch_byte;
      mem68k_fetch_word[p] = r->fetch_word;
      mem68k_fetch_long[p] = r->fetch_long;
      mem68k_store_byte[p] = r->store_byte;
      mem68k_store_word[p] = r->store_word;
      mem68k_store_long[p] = r->store_long;
    }
  }
  // With the control registers at 0, the port lines start as inputs. Calling this again also
  // releases buttons held at that moment, until the front end writes the pads anew.
  std::memset(mem68k_iodata, 0, sizeof mem68k_iodata);
  std::memset(mem68k_ioctrl, 0, sizeof mem68k_ioctrl);
  std::memset(mem68k_cont, 0, sizeof mem68k_cont);
  return 0;
}
