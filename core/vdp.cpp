// VDP programming side: memories, registers, the control and data ports with
// their two-word commands, the three DMA kinds, the status word, the H
// counter and the video timing of a field.
#include "vdp.h"

#include <cstring>

#include "cpu68k.h"
#include "event.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"

// The 68000 program counter for log lines.
static inline uint32_t vdp_cpupc(void) { return regs.pc; }

uint8_t vdp_reg[VDP_REGS];
uint8_t vdp_vram[0x10000];
uint8_t vdp_cram[128];
uint8_t vdp_cramf[64];
uint8_t vdp_vsram[80];

int32_t vdp_code = 0;
uint16_t vdp_address = 0;
uint16_t vdp_first = 0;
uint16_t vdp_second = 0;
uint8_t vdp_ctrlflag = 0;
uint8_t vdp_dmabusy = 0;
int32_t vdp_dmabytes = 0;

uint8_t vdp_pal = 0;
uint8_t vdp_overseas = 1;
uint8_t vdp_oddframe = 0;
uint8_t vdp_vblank = 0;
uint8_t vdp_hblank = 0;
uint8_t vdp_vsync = 0;
int32_t vdp_collision = 0;
int32_t vdp_overflow = 0;
int32_t vdp_fifofull = 0;
int32_t vdp_fifoempty = 0;

int32_t vdp_clock;
int32_t vdp_68kclock;
int32_t vdp_clksperline_68k;
int32_t vdp_totlines;
int32_t vdp_vislines;
int32_t vdp_visstartline;
int32_t vdp_visendline;
int32_t vdp_framerate;

int32_t vdp_line = 0;
int32_t vdp_event = 0;
int32_t vdp_nextevent = 0;
int32_t vdp_event_start;
int32_t vdp_event_vint;
int32_t vdp_event_hint;
int32_t vdp_event_hdisplay;
int32_t vdp_event_end;
int32_t vdp_hskip_countdown = 0;

// 1 from a fill command until the data write that runs the fill (or until a
// register write, another command or a reset cancels it).
static uint8_t vdp_fillarmed = 0;

uint8_t vdp_layerA = 1, vdp_layerAp = 1, vdp_layerB = 1, vdp_layerBp = 1;
uint8_t vdp_layerW = 1, vdp_layerWp = 1, vdp_layerS = 1, vdp_layerSp = 1, vdp_layerH = 1;

int vdp_init(void)
{
  vdp_reset();
  return 0;
}

void vdp_setupvideo(void)
{
  const bool cell30 = (vdp_reg[1] & 8) != 0;
  if (!vdp_pal && cell30)
    ui_err("Impossible VDP mode - vertical 30 cell NTSC");
  vdp_clock = vdp_pal ? 53200000 : 53693100;
  vdp_68kclock = vdp_clock / 7;
  vdp_vislines = cell30 ? 240 : 224;
  vdp_visstartline = cell30 ? 46 : (vdp_pal ? 54 : 19);
  vdp_visendline = vdp_visstartline + vdp_vislines;
  vdp_totlines = vdp_pal ? 312 : 262;
  vdp_framerate = vdp_pal ? 50 : 60;
  vdp_clksperline_68k =
      (int32_t)(((uint32_t)vdp_68kclock / (uint32_t)vdp_framerate) / (uint32_t)vdp_totlines);
}

void vdp_eventinit(void)
{
  const int32_t e = vdp_clksperline_68k;
  vdp_event = 0;
  vdp_event_start = 0;
  vdp_event_vint = 38;
  vdp_event_hint = e - 74;
  vdp_event_hdisplay = e - 38;
  vdp_event_end = e;
  vdp_nextevent = 0;
}

void vdp_endfield(void)
{
  vdp_line = 0;
  vdp_oddframe ^= 1;
  vdp_eventinit();
}

void vdp_reset(void)
{
  std::memset(vdp_reg, 0, sizeof(vdp_reg));
  vdp_setupvideo();
  vdp_vblank = vdp_hblank = vdp_oddframe = vdp_vsync = 0;
  vdp_collision = vdp_overflow = vdp_fifofull = 0;
#if KES_SVGA
  vdp_fifoempty = 0;
#else
  vdp_fifoempty = 1;
#endif
  vdp_ctrlflag = 0;
  vdp_first = vdp_second = 0;
  vdp_dmabytes = 0;
  vdp_address = 0;
  // A reset also ends a running or armed DMA and forgets the last command, so
  // that no fill fires at the first data write after the reset.
  vdp_dmabusy = 0;
  vdp_fillarmed = 0;
  vdp_code = 0;
  std::memset(vdp_cram, 0, sizeof(vdp_cram));
  std::memset(vdp_vsram, 0, sizeof(vdp_vsram));
  std::memset(vdp_vram, 0, sizeof(vdp_vram));
  for (int i = 0; i < 64; i++) {
    const unsigned l = i & 7;
    const uint16_t w = (uint16_t)(l << 9 | l << 5 | l << 1);
    vdp_cram[2 * i] = (uint8_t)(w >> 8);
    vdp_cram[2 * i + 1] = (uint8_t)w;
    vdp_cramf[i] = 1;
  }
  vdp_eventinit();
  ui_log_verbose("VDP: totlines = %d (%s)", vdp_totlines, vdp_pal ? "PAL" : "NTSC");
}

namespace {

inline void store_cram(uint16_t addr, uint16_t w)
{
  const unsigned i = addr & 0x7E;
  vdp_cram[i] = (uint8_t)(w >> 8);
  vdp_cram[i + 1] = (uint8_t)w;
  vdp_cramf[i >> 1] = 1;
}

inline void store_vsram(uint16_t addr, uint16_t w)
{
  const unsigned i = addr & 0x7E;
  if (i < sizeof(vdp_vsram)) {
    vdp_vsram[i] = (uint8_t)(w >> 8);
    vdp_vsram[i + 1] = (uint8_t)w;
  }
}

// A source word of a 68000-memory DMA: S is the word index (registers 21-22).
inline uint16_t dma_source(uint32_t s)
{
  if (vdp_reg[23] & 0x40) {
    if (!cpu68k_ram)
      return 0;
    const uint32_t o = (s & 0x7FFF) * 2;
    return (uint16_t)(cpu68k_ram[o] << 8 | cpu68k_ram[o + 1]);
  }
  const uint32_t o = ((uint32_t)vdp_reg[23] << 17) + 2 * (s & 0xFFFF);
  if (!cpu68k_rom || o >= cpu68k_romlen)
    return 0;
  const uint8_t lo = o + 1 < cpu68k_romlen ? cpu68k_rom[o + 1] : 0;
  return (uint16_t)(cpu68k_rom[o] << 8 | lo);
}

void dma_from68k(void)
{
  const uint32_t len = vdp_reg[19] | (uint32_t)vdp_reg[20] << 8;
  uint32_t s = vdp_reg[21] | (uint32_t)vdp_reg[22] << 8;
  const uint16_t step = vdp_reg[15];
  const int32_t code = vdp_code;
  for (uint32_t n = 0; n < len; n++) {
    const uint16_t w = dma_source(s);
    const uint16_t a = vdp_address;
    switch (code) {
    case 1:
      vdp_vram[a] = (uint8_t)(w >> 8);
      vdp_vram[a ^ 1] = (uint8_t)w;
      break;
    case 3:
      store_cram(a, w);
      break;
    default:
      store_vsram(a, w);
      break;
    }
    s++;
    vdp_address = (uint16_t)(vdp_address + step);
  }
  vdp_reg[19] = vdp_reg[20] = 0;
  vdp_reg[21] = (uint8_t)s;
  vdp_reg[22] = (uint8_t)(s >> 8);
  const unsigned bytes = code == 1 ? 2 * len : len;
  if (bytes)
    event_freeze(bytes);
}

void dma_copy(void)
{
  uint32_t len = vdp_reg[19] | (uint32_t)vdp_reg[20] << 8;
  if (len == 0) {
    ui_log_normal("%08X [VDP] Warning - length of 0 used in vram copy", vdp_cpupc());
    len = 0x10000;
  }
  uint16_t src = (uint16_t)(vdp_reg[21] | vdp_reg[22] << 8);
  const uint16_t step = vdp_reg[15];
  for (uint32_t n = 0; n < len; n++) {
    vdp_vram[vdp_address] = vdp_vram[src];
    src++;
    vdp_address = (uint16_t)(vdp_address + step);
  }
  vdp_reg[21] = (uint8_t)src;
  vdp_reg[22] = (uint8_t)(src >> 8);
  vdp_reg[19] = vdp_reg[20] = 0;
  vdp_dmabytes = (int32_t)(2 * len);
}

// The fill, run by the data write after its command: VRAM gets the high byte
// of the written word at each step (address XOR 1), CRAM and VSRAM the whole
// word at the address taken into that memory.
void dma_fill(uint16_t data)
{
  const uint8_t f = (uint8_t)(data >> 8);
  const uint32_t len = vdp_reg[19] | (uint32_t)vdp_reg[20] << 8;
  const uint16_t step = vdp_reg[15];
  if (step != 1 && step != 2 && step != 4)
    ui_log_normal("VDP fill used with strange increment %d", step);
  for (uint32_t n = 0; n < len; n++) {
    switch (vdp_code) {
    case 1:
      vdp_vram[vdp_address ^ 1] = f;
      break;
    case 3:
      store_cram(vdp_address, data);
      break;
    default:
      store_vsram(vdp_address, data);
      break;
    }
    vdp_address = (uint16_t)(vdp_address + step);
  }
  vdp_reg[19] = vdp_reg[20] = 0;
  vdp_dmabytes = (int32_t)(len + 1);
}

// Ends an armed fill without running it. The busy flag stays only for a copy
// or fill whose bytes are still being counted down.
inline void cancel_fill(void)
{
  vdp_fillarmed = 0;
  vdp_dmabusy = vdp_dmabytes > 0 ? 1 : 0;
}

// A data-port access while a first control word waits completes the command
// with the second word of the previous one.
inline void complete_pending(void)
{
  if (vdp_ctrlflag) {
    ui_log_normal("%08X [VDP] Unterminated ctrl setting %04X/%04X", vdp_cpupc(), vdp_first,
                  vdp_second);
    vdp_storectrl(vdp_second);
  }
}

} // namespace

void vdp_storectrl(uint16_t w)
{
  if (!vdp_ctrlflag) {
    if ((w & 0xE000) == 0x8000) {
      const unsigned n = (w >> 8) & 0x1F;
      if (n >= VDP_REGS) {
        ui_log_normal("%08X [VDP] Invalid register (%d)", vdp_cpupc(), n);
        return;
      }
      vdp_reg[n] = (uint8_t)w;
      vdp_code = 0;
      if (vdp_fillarmed)
        cancel_fill();
      return;
    }
    vdp_first = w;
    vdp_ctrlflag = 1;
    return;
  }
  vdp_second = w;
  vdp_ctrlflag = 0;
  if (vdp_fillarmed)
    cancel_fill();
  vdp_code = (vdp_first >> 14) | ((w >> 2) & 0xC);
  vdp_address = (uint16_t)((vdp_first & 0x3FFF) | (w & 3) << 14);
  if (!(w & 0x80) || !(vdp_reg[1] & 0x10))
    return;
  vdp_dmabusy = 1;
  switch (vdp_reg[23] >> 6) {
  case 0:
  case 1:
    if (vdp_code == 1 || vdp_code == 3 || vdp_code == 5)
      dma_from68k();
    else
      ui_log_normal("%08X [VDP] start of type %d to address %X", vdp_cpupc(), vdp_code,
                    vdp_address);
    vdp_dmabusy = 0;
    break;
  case 2:
    vdp_fillarmed = 1;   // the fill runs at the next data write
    break;
  case 3:
    dma_copy();
    break;
  }
}

void vdp_storedata(uint16_t w)
{
  complete_pending();
  switch (vdp_code) {
  case 1: {
    const unsigned a = vdp_address & 0xFFFE;
    if (vdp_address & 1) {
      vdp_vram[a] = (uint8_t)w;
      vdp_vram[a + 1] = (uint8_t)(w >> 8);
    } else {
      vdp_vram[a] = (uint8_t)(w >> 8);
      vdp_vram[a + 1] = (uint8_t)w;
    }
    break;
  }
  case 3:
    store_cram(vdp_address, w);
    break;
  case 5:
    store_vsram(vdp_address, w);
    break;
  default:
    ui_log_normal("%08X [VDP] Bad word store to %08X of type %d data = %04X", vdp_cpupc(),
                  vdp_address, vdp_code, w);
    break;
  }
  vdp_address = (uint16_t)(vdp_address + vdp_reg[15]);
  if (vdp_fillarmed) {
    // The first data write after a fill command runs the fill into the
    // memory the command names; with a code that names none there is
    // nothing to fill and the fill ends.
    if (vdp_code == 1 || vdp_code == 3 || vdp_code == 5) {
      vdp_fillarmed = 0;
      dma_fill(w);
    } else {
      cancel_fill();
    }
  }
}

uint16_t vdp_fetchdata(void)
{
  complete_pending();
  uint16_t w = 0;
  switch (vdp_code) {
  case 0: {
    const unsigned a = vdp_address & 0xFFFE;
    w = (uint16_t)(vdp_vram[a] << 8 | vdp_vram[a + 1]);
    break;
  }
  case 4: {
    const unsigned i = vdp_address & 0x7E;
    if (i < sizeof(vdp_vsram))
      w = (uint16_t)(vdp_vsram[i] << 8 | vdp_vsram[i + 1]);
    break;
  }
  case 8: {
    const unsigned i = vdp_address & 0x7E;
    w = (uint16_t)(vdp_cram[i] << 8 | vdp_cram[i + 1]);
    break;
  }
  default:
    ui_log_normal("%08X [VDP] Bad word fetch of %08X of type %d", vdp_cpupc(), vdp_address,
                  vdp_code);
    break;
  }
  vdp_address = (uint16_t)(vdp_address + vdp_reg[15]);
  return w;
}

uint16_t vdp_status(void)
{
  const uint16_t w = (uint16_t)((vdp_pal & 1) | (vdp_dmabusy & 1) << 1 | (vdp_hblank & 1) << 2 |
                                (vdp_vblank & 1) << 3 | (vdp_oddframe & 1) << 4 |
                                (vdp_collision & 1) << 5 | (vdp_overflow & 1) << 6 |
                                (vdp_vsync & 1) << 7 | (vdp_fifofull & 1) << 8 |
                                (vdp_fifoempty & 1) << 9);
  vdp_overflow = vdp_collision = 0;
  vdp_vsync = 0;
  vdp_ctrlflag = 0;
  ui_log_verbose("%08X STATUS READ %02X", vdp_cpupc(), w);
  return w;
}

uint8_t vdp_gethpos(void)
{
  const uint32_t c = cpu68k_clocks;
  const bool h40 = vdp_reg[12] & 1;
  double r;
  if (vdp_event <= 2) {
    if (c > (uint32_t)vdp_event_hint)
      return h40 ? 228 : 232;
    const double f = ((double)c - vdp_event_start) / ((double)vdp_event_hint - vdp_event_start);
    r = (h40 ? 182.0 : 147.0) * f;
  } else {
    if (c > (uint32_t)vdp_event_end)
      return 0;
    const double f = ((double)c - vdp_event_hint) / ((double)vdp_event_end - vdp_event_hint);
    r = h40 ? 228.0 + 28.0 * f : 232.0 + 24.0 * f;
  }
  if (r < 0)
    r = 0;   // a clock before the line's start (only reachable by a stale stamp)
  return (uint8_t)(uint32_t)r;
}
