// The cell renderer: a whole field at once, cell by cell, painting the layers
// and sprites in priority order over the background (no window, no per-line
// limits, per-line scrolling shown per cell row). Also the debug dumps of the
// VDP state.
#include <cstddef>
#include <cstdio>

#include "log.h"
#include "reg68k.h"
#include "vdp.h"

namespace {

// Paints a field back to front into the caller's buffer, so what covers what depends on the order
// of the passes alone. vdp_renderframe fills the background, then runs the low-priority passes,
// the shadow pass and the high-priority passes. The plane and sprite passes turn table entries in
// VRAM into cell positions and hand each cell to vdp_plotcell, which leaves transparent pixels as
// they were. The drawing code keeps no state between calls; it reads the registers and memories as
// they stand. The dumps at the end decode the same registers and tables as text.
inline int field_rows(void) { return (vdp_reg[1] & 8) ? 240 : 224; }

// One cell whose 32 pattern bytes start at VRAM address pat.
inline void plotcell_vram(uint32_t pat, uint8_t palette, uint8_t flags, vdp_pixel *dst,
                          unsigned int pitch)
{
  // The mask wraps the address and aligns it to a whole cell, so the 32 bytes read cannot run past
  // VRAM. A large sprite can count past pattern 0x7FF: 0x800 * 32 = 0x10000 wraps to address 0.
  vdp_plotcell(vdp_vram + (pat & 0xFFE0), palette, flags, dst, pitch);
}

// Row and column may be negative for cells sticking out above or left; the signed casts keep a
// negative row stepping back from buf instead of becoming a huge unsigned offset.
inline vdp_pixel *at(vdp_pixel *buf, unsigned int pitch, int row, int col)
{
  return buf + (std::ptrdiff_t)row * (std::ptrdiff_t)pitch + col;
}

} // namespace

void vdp_plotcell(const uint8_t *pattern, uint8_t palette, uint8_t flags, vdp_pixel *dst,
                  unsigned int pitch)
{
  if (flags > 7)
    ui_err("Unknown plotcell flags");
  // Only palette 3 has operator colours; the other palettes take the eight-pixel path even with
  // bit 2 set.
  const bool operators = (flags & 4) && (palette & 3) == 3;
  for (int r = 0; r < 8; r++, dst += pitch) {
    const uint8_t *p = pattern + 4 * ((flags & 2) ? 7 - r : r);
    // Put together byte by byte, so pixel 0 is in the top nibble on a host of either byte order.
    uint32_t row = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    if (!row)
      continue;
    if (flags & 1)
      row = vdp_nibswap32(row);
    if (!operators) {
      // Eight bytes at once: the opaque pixels over what is there.
      const uint64_t px = vdp_rowpixels(row, palette);
      // The mask works because px bytes stay below 0x40. An opaque pixel replaces the whole byte,
      // shadow bit included: 0x12 over 0x85 leaves 0x12, which is how cells drawn after the shadow
      // pass return to normal brightness.
      const uint64_t m = vdp_opaquemask(px);
      vdp_store8(dst, (vdp_load8(dst) & ~m) | px);
      continue;
    }
    const uint8_t pal = (uint8_t)((palette & 3) << 4);
    for (int i = 0; i < 8; i++, row <<= 4) {
      const uint8_t v = (uint8_t)(row >> 28);
      if (!v)
        continue;
      // Colours 14 and 15 are not drawn but change the pixel beneath, keeping its colour. Clearing
      // bits 6 and 7 first keeps the two marks exclusive: 14 over 0x85 gives 0x45.
      if (v == 14)
        dst[i] = (uint8_t)((dst[i] & 0x3F) | VDP_HIGHLIGHT);
      else if (v == 15)
        dst[i] = (uint8_t)((dst[i] & 0x3F) | VDP_SHADOW);
      else
        dst[i] = (uint8_t)(pal | v);
    }
  }
}

// Works down one screen column at a time, since the vertical scroll can differ between columns.
// Only cells whose priority bit equals `priority` are drawn, so a full layer takes two calls.
void vdp_layer_simple(int layer, int priority, vdp_pixel *buf, unsigned int pitch)
{
  const uint8_t *r = vdp_reg;
  const int cells = (r[12] & 1) ? 40 : 32;
  const uint32_t nt = layer ? (uint32_t)(r[4] & 7) << 13 : (uint32_t)(r[2] & 0x38) << 10;
  // Each table line holds two words, layer A's and then layer B's, hence the offset of 2 here and
  // the step of 4 per line below.
  const uint32_t hs = ((uint32_t)(r[13] & 0x3F) << 10) + (layer ? 2 : 0);
  const unsigned pw = ((r[16] & 3) + 1) * 32;
  const unsigned ph = (((r[16] >> 4) & 3) + 1) * 32;
  const unsigned xmask = pw * 8 - 1, ymask = ph * 8 - 1;

  if (layer == 0) {
    if ((r[18] == 0x9F && (r[17] == 0x9F || r[17] == 0x80)) || r[18] == 0x80 ||
        (r[18] == 0 && r[17] > 2 * cells))
      return;
  }
  const bool perline = (r[11] & 3) >= 2;
  const bool vs2 = r[11] & 4;
  // One column more than the width, to fill the strip of up to 7 pixels uncovered at the right
  // when the cells are shifted left.
  for (int i = 0; i <= cells; i++) {
    // The extra column borrows the scroll of the last pair: at 40 cells it uses column 38, as
    // column 40 would index past VSRAM and read 0.
    const int col = i < cells ? i : i - 2;
    const unsigned vs = vs2 ? vdp_vsram16((unsigned)((col & ~1) + layer)) : vdp_vsram16((unsigned)layer);
    unsigned y = (vs & 0x3FF) & ymask;
    for (int j = 0; j <= 28; j++) {
      const unsigned hline = perline ? 8u * (unsigned)(j < 28 ? j : j - 2) : 0;
      const unsigned hword = vdp_vram16(hs + 4 * hline);
      // The scroll word moves the plane right, so it is subtracted. With a word of 5 and a plane
      // 512 pixels wide, column 0 gets x = 507: plane cell 63, drawn at -3, and cell 0 follows at
      // pixel 5.
      const unsigned x = (8u * (unsigned)i + ((0u - hword) & 0x3FF)) & xmask;
      const uint16_t entry = vdp_vram16(nt + 2 * ((y >> 3) * pw + (x >> 3)));
      if ((entry >> 15) == (unsigned)priority) {
        const uint8_t flags = (uint8_t)((entry >> 11) & 3);
        plotcell_vram((uint32_t)(entry & 0x7FF) * 32, (uint8_t)((entry >> 13) & 3), flags,
                      at(buf, pitch, 8 * j - (int)(vs & 7), 8 * i - (int)(x & 7)), pitch);
      }
      y = (y + 8) & ymask;
    }
  }
}

// Follows the link before drawing its own sprite, so the chain is painted from its end and earlier
// entries land on top.
int vdp_sprite_simple(int priority, vdp_pixel *buf, unsigned int pitch, int depth,
                      uint32_t table, uint32_t entry)
{
  // Also ends a chain that links back on itself; the entries already entered are still drawn as
  // the calls return.
  if (depth > 80) {
    ui_log_verbose("%08X [VDP] Maximum of 80 sprites exceeded", regs.pc);
    return 0;
  }
  const uint32_t a = entry & 0xFFF8;
  const uint8_t *e = vdp_vram + a;
  // Position 128 is the picture's top or left edge, so smaller values place a sprite partly or
  // wholly outside.
  const int y = (int)(vdp_vram16(a) & 0x3FF) - 128;
  const int h = (e[2] & 3) + 1;
  const int w = ((e[2] >> 2) & 3) + 1;
  const unsigned link = e[3] & 0x7F;
  const uint16_t attr = vdp_vram16(a + 4);
  const int x = (int)(vdp_vram16(a + 6) & 0x1FF) - 128;
  int handled = 1;
  if (link)
    handled += vdp_sprite_simple(priority, buf, pitch, depth + 1, table, table + 8 * link);
  // Tested only after the link is followed: a sprite not drawn in this pass still counts and still
  // leads to the rest of the chain.
  if ((attr >> 15) != (unsigned)priority || y >= 240 || x >= 320 || y + 8 * h <= 0 ||
      x + 8 * w <= 0)
    return handled;
  uint8_t flags = (uint8_t)((attr >> 11) & 3);
  if (vdp_reg[12] & 8)
    flags |= 4;
  const uint32_t p = attr & 0x7FF;
  const uint8_t pal = (uint8_t)((attr >> 13) & 3);
  for (int r = 0; r < h; r++) {
    const int top = y + 8 * r;
    // Keeps cells that show at least one row; the last top allowed, 239, reaches row 246, the
    // limit of the caller's memory.
    if (top < -7 || top > 239)
      continue;
    // vdp_plotcell flips only inside a cell, so the order of the cells must be reversed here, and
    // likewise for columns.
    const int q = (flags & 2) ? h - 1 - r : r;
    for (int c = 0; c < w; c++) {
      const int left = x + 8 * c;
      if (left < -7 || left > 319)
        continue;
      const int k = (flags & 1) ? w - 1 - c : c;
      // Patterns run down each column first: in a sprite 2 cells wide and 3 high, the top of the
      // second column is p + 3.
      plotcell_vram((p + (uint32_t)(k * h + q)) * 32, pal, flags, at(buf, pitch, top, left),
                    pitch);
    }
  }
  return handled;
}

void vdp_sprites_simple(int priority, vdp_pixel *buf, unsigned int pitch)
{
  const uint32_t table = (uint32_t)(vdp_reg[5] & 0x7F) << 9;
  vdp_sprite_simple(priority, buf, pitch, 1, table, table);
}

void vdp_shadow_simple(vdp_pixel *buf, unsigned int pitch)
{
  const int rows = field_rows();
  for (int r = 0; r < rows; r++) {
    vdp_pixel *p = at(buf, pitch, r, 0);
    for (int i = 0; i < 320; i++)
      p[i] = (uint8_t)((p[i] & 0x3F) | VDP_SHADOW);
  }
}

void vdp_renderframe(vdp_pixel *buf, unsigned int pitch)
{
  const uint8_t bg = vdp_reg[7] & 0x3F;
  const int rows = field_rows();
  // Needed even with the display off, when this fill is the whole picture.
  for (int r = 0; r < rows; r++)
    std::memset(at(buf, pitch, r, 0), bg, 320);
  if (!(vdp_reg[1] & 0x40))
    return;
  if (vdp_layerB)
    vdp_layer_simple(1, 0, buf, pitch);
  if (vdp_layerA)
    vdp_layer_simple(0, 0, buf, pitch);
  // Must come after the low-priority planes and before any sprite: sprites and high-priority cells
  // then overwrite the shadow, and operator pixels can alter it.
  if (vdp_layerH && (vdp_reg[12] & 8))
    vdp_shadow_simple(buf, pitch);
  if (vdp_layerS)
    vdp_sprites_simple(0, buf, pitch);
  if (vdp_layerBp)
    vdp_layer_simple(1, 1, buf, pitch);
  if (vdp_layerAp)
    vdp_layer_simple(0, 1, buf, pitch);
  if (vdp_layerSp)
    vdp_sprites_simple(1, buf, pitch);
}

void vdp_showregs(void)
{
  const uint8_t *r = vdp_reg;
  for (int n = 0; n < VDP_REGS; n++) {
    const uint8_t v = r[n];
    std::printf("[%02d] %02X: ", n, v);
    switch (n) {
    case 0:
      std::printf("%s %s ", (v & 2) ? "HV-stop" : "HV-enable", (v & 0x10) ? "HInt-enable" : "HInt-disable");
      break;
    case 1:
      std::printf("%s %s %s %s ", (v & 8) ? "30-cell" : "28-cell",
                  (v & 0x10) ? "DMA-enable" : "DMA-disable",
                  (v & 0x20) ? "VInt-enable" : "VInt-disable",
                  (v & 0x40) ? "Disp-enable" : "Disp-disable");
      break;
    case 2:
      std::printf("Scroll A @ %04X ", (v & 0x38) << 10);
      break;
    case 3:
      std::printf("Window @ %04X ", (v & 0x3E) << 10);
      break;
    case 4:
      std::printf("Scroll B @ %04X ", (v & 7) << 13);
      break;
    case 5:
      std::printf("Sprites @ %04X ", (v & 0x7F) << 9);
      break;
    case 7:
      std::printf("bgpal %d col %d ", (v >> 4) & 3, v & 15);
      break;
    case 10:
      std::printf("hintreg %04X ", v);
      break;
    case 11:
      std::printf("V-mode %d H-mode %d %s ", (v >> 2) & 1, v & 3,
                  (v & 8) ? "ExtInt-enable" : "ExtInt-disable");
      break;
    case 12:
      std::printf("Interlace %d %s %s ", (v >> 1) & 3, (v & 1) ? "40-cell" : "32-cell",
                  (v & 8) ? "Shadow-enable" : "Shadow-disable");
      break;
    case 13:
      std::printf("HScroll @ %04X ", (v & 0x3F) << 10);
      break;
    case 15:
      std::printf("Autoinc %d ", v);
      break;
    case 16:
      std::printf("Vsize %d Hsize %d ", (v >> 4) & 3, v & 3);
      break;
    case 17:
      std::printf("Window H %s %d ", (v & 0x80) ? "right" : "left", v & 0x1F);
      break;
    case 18:
      std::printf("Window V %s %d ", (v & 0x80) ? "lower" : "upper", v & 0x1F);
      break;
    case 19:
      std::printf("DMA-length-low %02X ", v);
      break;
    case 20:
      std::printf("DMA-length-high %02X ", v);
      break;
    case 21:
      std::printf("DMA-source-low %02X ", v);
      break;
    case 22:
      std::printf("DMA-source-mid %02X ", v);
      break;
    case 23:
      std::printf("DMA-source-high %02X ", v);
      break;
    // Registers 6, 8, 9, 14 and 24 get their hex value only.
    default:
      break;
    }
    std::printf("\n");
  }
  std::printf("Cur hpos = %02X\n", vdp_gethpos() & 0xFF);
  std::printf("Cur line = %02X (NB: could be +1 after h-int)\n", vdp_line);
}

// Lists entries in link order, frontmost first, the reverse of the order in which they are
// painted.
void vdp_spritelist(void)
{
  const uint32_t table = (uint32_t)(vdp_reg[5] & 0x7F) << 9;
  ui_log_request("SPRITE DUMP: (base=vram+%X)", table);
  unsigned n = 0;
  // A chain that returns to an earlier entry would never end: stop where the
  // sprite passes stop.
  for (int count = 0; count < 80; count++) {
    const uint32_t a = (table + 8 * n) & 0xFFF8;
    const uint8_t *e = vdp_vram + a;
    // The position as the sprite pass reads it: 10 bits of y in every mode.
    const int y = (int)(vdp_vram16(a) & 0x3FF) - 128;
    const int x = (int)(vdp_vram16(a + 6) & 0x1FF) - 128;
    const uint16_t attr = vdp_vram16(a + 4);
    const unsigned p = attr & 0x7FF;
    ui_log_request("Sprite %d @ %X", n, a);
    ui_log_request("  Pos:  %d,%d", x, y);
    ui_log_request("  Size: %d,%d", ((e[2] >> 2) & 3) + 1, (e[2] & 3) + 1);
    ui_log_request("  Pri: %d, Pal: %d, Vflip: %d, Hflip: %d", attr >> 15, (attr >> 13) & 3,
                   (attr >> 12) & 1, (attr >> 11) & 1);
    ui_log_request("  Pattern: %d (%x) @ vram+%X (%X if interlaced)", p, p, p * 32, p * 64);
    n = e[3] & 0x7F;
    if (!n)
      break;
  }
}

void vdp_describe(void)
{
  const uint8_t *r = vdp_reg;
  const unsigned hsize = r[16] & 3, vsize = (r[16] >> 4) & 3;
  const unsigned pw = (hsize + 1) * 32, ph = (vsize + 1) * 32;
  ui_log_request("VDP description:");
  ui_log_request("  hsize = %d (ie. width=%d)", hsize, pw);
  ui_log_request("  vsize = %d (ie. height=%d)", vsize, ph);
  ui_log_request("  hmode = %d (0=full, 2=cell, 3=line)", r[11] & 3);
  ui_log_request("  vmode = %d (0=full, 1=2cell", (r[11] >> 2) & 1);
  for (int layer = 0; layer < 2; layer++) {
    const uint32_t nt = layer ? (uint32_t)(r[4] & 7) << 13 : (uint32_t)(r[2] & 0x38) << 10;
    const uint32_t hs = ((uint32_t)(r[13] & 0x3F) << 10) + (layer ? 2 : 0);
    ui_log_request("  Layer %s:", layer ? "B" : "A");
    ui_log_request("    Pattern data @ vram+%08X", nt);
    ui_log_request("    Hscroll data @ vram+%08X", hs);
    for (int line = 0; line < vdp_vislines; line++) {
      // Follows the scroll mode line by line, so the offsets can differ from the cell renderer's,
      // which keeps one per cell row.
      const unsigned hoff = (0u - vdp_vram16(hs + 4 * vdp_hscrollline((unsigned)line))) & 0x3FF;
      const unsigned hmasked = hoff & (pw * 8 - 1);
      // Uses the layer's first VSRAM word only; in two-cell mode this holds for the leftmost
      // column pair.
      const unsigned voff = (vdp_vsram16((unsigned)layer) + (unsigned)line) & 0x3FF & (ph * 8 - 1);
      // The address is of the name table entry at the left edge: with pw 64, voffset 20 and
      // hmasked 507 it is nt + 2 * (2 * 64 + 63) = nt + 382.
      ui_log_request("     line %d: hoffset=%d=%d, voffset=%d, firstcell=vram+%08X", line, hoff,
                     hmasked, voff, nt + 2 * ((voff >> 3) * pw + (hmasked >> 3)));
    }
  }
}
