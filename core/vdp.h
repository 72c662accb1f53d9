// The VDP video chip: its memories and registers, the control and data ports
// with DMA, the status word and H counter, the video timing of a field and the
// per-line event stamps the scheduler steps through; the line renderer, the
// cell (whole-field) renderer and debug dumps.
#pragma once
#include <cstdint>
#include <cstring>

// One rendered picture byte: bits 0-5 colour-RAM index (palette * 16 +
// colour), bit 6 highlight, bit 7 shadow. Never both 6 and 7, so below 192.
typedef uint8_t vdp_pixel;

constexpr int VDP_REGS = 25;
constexpr uint8_t VDP_HIGHLIGHT = 0x40;
constexpr uint8_t VDP_SHADOW = 0x80;

// Memories and registers. The VRAM is in VDP byte order: the word at an even
// address has its high byte there. CRAM and VSRAM hold big-endian words.
extern uint8_t vdp_reg[VDP_REGS];
extern uint8_t vdp_vram[0x10000];
extern uint8_t vdp_cram[128];
extern uint8_t vdp_cramf[64];       // 1 per colour entry written since the cache saw it
extern uint8_t vdp_vsram[80];

// Command state of the control and data ports.
extern int32_t vdp_code;            // 0 VRAM read, 1 VRAM write, 3 CRAM write,
                                    // 4 VSRAM read, 5 VSRAM write, 8 CRAM read
extern uint16_t vdp_address;
extern uint16_t vdp_first;          // first word of the command being assembled
extern uint16_t vdp_second;         // second word of the last completed command
extern uint8_t vdp_ctrlflag;        // 1 while a first word waits for its second
extern uint8_t vdp_dmabusy;         // status bit 1
extern int32_t vdp_dmabytes;        // fill/copy bytes the scheduler still counts down

// Machine and status flags.
extern uint8_t vdp_pal;             // 1 for a 50 Hz machine
extern uint8_t vdp_overseas;        // export machine (version register only)
extern uint8_t vdp_oddframe;        // status bit 4, toggled at each field end
extern uint8_t vdp_vblank;          // status bit 3
extern uint8_t vdp_hblank;          // status bit 2
extern uint8_t vdp_vsync;           // status bit 7, cleared by a status read
extern int32_t vdp_collision;       // status bit 5, set by the line renderer
extern int32_t vdp_overflow;        // status bit 6
extern int32_t vdp_fifofull;        // status bit 8
extern int32_t vdp_fifoempty;       // status bit 9

// Video timing, set by vdp_setupvideo.
extern int32_t vdp_clock;           // master clock, Hz
extern int32_t vdp_68kclock;        // 68000 clock, Hz
extern int32_t vdp_clksperline_68k; // 68000 clocks per line
extern int32_t vdp_totlines;        // lines per field
extern int32_t vdp_vislines;        // picture lines
extern int32_t vdp_visstartline;    // first picture line
extern int32_t vdp_visendline;      // first line after the picture
extern int32_t vdp_framerate;       // fields per second

// Line events, shared with the scheduler (event.h).
extern int32_t vdp_line;            // current line of the field
extern int32_t vdp_event;           // next event: 0 start, 1 V-int check, 2 H-int, 3 display, 4 end
extern int32_t vdp_nextevent;       // 68000 clocks to that event
extern int32_t vdp_event_start;     // the current line's stamps, in clocks of the field
extern int32_t vdp_event_vint;
extern int32_t vdp_event_hint;
extern int32_t vdp_event_hdisplay;
extern int32_t vdp_event_end;
extern int32_t vdp_hskip_countdown; // horizontal-interrupt line counter

// Layer switches of the renderers (1 = drawn); the line renderer draws a
// layer when either of its pair is set, the cell renderer uses each for its
// own pass (plain = low priority, p = high priority, H = shadow pass).
extern uint8_t vdp_layerA, vdp_layerAp, vdp_layerB, vdp_layerBp;
extern uint8_t vdp_layerW, vdp_layerWp, vdp_layerS, vdp_layerSp, vdp_layerH;

// Module start and reset, timing.
int vdp_init(void);
void vdp_reset(void);
void vdp_setupvideo(void);
void vdp_eventinit(void);
void vdp_endfield(void);

// Ports.
void vdp_storectrl(uint16_t data);
void vdp_storedata(uint16_t data);
uint16_t vdp_fetchdata(void);
uint16_t vdp_status(void);
uint8_t vdp_gethpos(void);

// Line renderer: writes all 320 bytes of out for picture line `line`
// (0 .. vdp_vislines - 1); field is the odd-field flag in double interlace.
void vdp_renderline(unsigned int line, vdp_pixel *out, unsigned int field);
// Its steps, for render line L, on work buffers of 320 bytes that start at
// the pointer given and have 8 more bytes before and after it (cells are
// written whole and may stick out into them); the buffers start cleared.
// Each keeps its priority in bit 7 of its own bytes, the colour in bits 0-5.
void vdp_sprites(unsigned int L, uint8_t *out);
void vdp_newlayer(unsigned int L, uint8_t *out, int layer);
void vdp_newwindow(unsigned int L, uint8_t *out);

// Cell renderer: the whole field into buf (the picture's top-left pixel;
// 320 x 224 or 240), rows `pitch` bytes apart. Drawing runs past the picture
// by up to 7 columns left, 8 right, 7 rows above and down to row 246: the
// caller provides that memory (336-byte rows with the origin 8 rows and 8
// columns in are enough).
void vdp_renderframe(vdp_pixel *buf, unsigned int pitch);
void vdp_layer_simple(int layer, int priority, vdp_pixel *buf, unsigned int pitch);
void vdp_sprites_simple(int priority, vdp_pixel *buf, unsigned int pitch);
// Draws the sprite chain from the entry at VRAM address `entry` of the table
// at VRAM address `table`; returns the entries handled, 0 at the depth limit.
int vdp_sprite_simple(int priority, vdp_pixel *buf, unsigned int pitch, int depth,
                      uint32_t table, uint32_t entry);
void vdp_shadow_simple(vdp_pixel *buf, unsigned int pitch);
// One 8 x 8 cell from 32 bytes of pattern data; palette 0-3; flags bit 0
// horizontal flip, bit 1 vertical flip, bit 2 shadow/highlight operators.
void vdp_plotcell(const uint8_t *pattern, uint8_t palette, uint8_t flags, vdp_pixel *dst,
                  unsigned int pitch);

// Debug dumps.
void vdp_showregs(void);
void vdp_spritelist(void);
void vdp_describe(void);

// Reads of the VDP memories for the renderers and dumps; every address is
// wrapped into the 64 KB VRAM (words and rows are aligned, so they never
// straddle its end), VSRAM words past the 40th read 0.
inline uint16_t vdp_vram16(uint32_t addr)
{
  addr &= 0xFFFE;
  return (uint16_t)(vdp_vram[addr] << 8 | vdp_vram[addr + 1]);
}
inline uint32_t vdp_vram32(uint32_t addr)
{
  uint32_t v;
  std::memcpy(&v, vdp_vram + (addr & 0xFFFC), 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}
inline uint16_t vdp_vsram16(unsigned int index)
{
  return index < 40 ? (uint16_t)(vdp_vsram[2 * index] << 8 | vdp_vsram[2 * index + 1]) : 0;
}
// The line of the horizontal scroll table that scroll line Q uses, by the
// scroll mode (register 11 bits 0-1): whole plane, the first eight lines
// repeated, one per cell row, one per line.
inline unsigned int vdp_hscrollline(unsigned int Q)
{
  switch (vdp_reg[11] & 3) {
  case 0:
    return 0;
  case 1:
    return Q & 7;
  case 2:
    return Q & ~7u;
  default:
    return Q;
  }
}
// A pattern row with its eight pixels in reverse order (horizontal flip).
inline uint32_t vdp_nibswap32(uint32_t row)
{
  row = (row & 0x0F0F0F0Fu) << 4 | (row >> 4 & 0x0F0F0F0Fu);
  return __builtin_bswap32(row);
}

// Eight pixels of a pattern row (pixel 0 in the high nibble) as picture
// bytes palette * 16 + colour, 0 where transparent, in picture order when
// stored to memory (vdp_store8): one table look-up per two pixels.
struct vdp_pixtable {
  uint16_t pair[4][256];
};
constexpr vdp_pixtable vdp_makepixtable()
{
  vdp_pixtable t{};
  for (unsigned p = 0; p < 4; p++)
    for (unsigned b = 0; b < 256; b++) {
      const unsigned hi = b >> 4, lo = b & 15;
      const unsigned first = hi ? (p << 4 | hi) : 0, second = lo ? (p << 4 | lo) : 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      t.pair[p][b] = (uint16_t)(first | second << 8);
#else
      t.pair[p][b] = (uint16_t)(first << 8 | second);
#endif
    }
  return t;
}
inline constexpr vdp_pixtable vdp_pixpairs = vdp_makepixtable();

inline uint64_t vdp_rowpixels(uint32_t row, unsigned int palette)
{
  const uint16_t *t = vdp_pixpairs.pair[palette & 3];
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return (uint64_t)t[row >> 24] | (uint64_t)t[(row >> 16) & 0xFF] << 16 |
         (uint64_t)t[(row >> 8) & 0xFF] << 32 | (uint64_t)t[row & 0xFF] << 48;
#else
  return (uint64_t)t[row >> 24] << 48 | (uint64_t)t[(row >> 16) & 0xFF] << 32 |
         (uint64_t)t[(row >> 8) & 0xFF] << 16 | (uint64_t)t[row & 0xFF];
#endif
}
// 0xFF in every byte of px that is not 0 (for bytes below 0x80).
inline uint64_t vdp_opaquemask(uint64_t px)
{
  return (((px + 0x7F7F7F7F7F7F7F7Full) & 0x8080808080808080ull) >> 7) * 0xFF;
}
inline uint64_t vdp_load8(const uint8_t *p)
{
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void vdp_store8(uint8_t *p, uint64_t v) { std::memcpy(p, &v, 8); }
