// The line renderer: one picture line of vdp_pixel bytes from the VDP
// memories and registers - sprites with the per-line limits, the two scroll
// layers with every scroll mode, the window, per-cell priorities and
// shadow/highlight. No allocation: four 320-byte work buffers on the stack.
#include <cstring>

#include "log.h"
#include "vdp.h"

namespace {

// Pixels [skip, skip + n) of one layer or window cell row into buf at pos.
// The pattern row is already nibble-reversed for a flipped cell.
inline void cell_pixels(uint8_t *buf, uint8_t *pri, int pos, uint16_t entry, uint32_t row,
                        int skip, int n, uint8_t pbit)
{
  if (entry & 0x8000) {
    for (int i = 0; i < n; i++)
      pri[pos + i] |= pbit;
  }
  if (!row)
    return;
  const uint8_t pal = (uint8_t)((entry >> 9) & 0x30);
  row <<= 4 * skip;
  for (int i = 0; i < n; i++) {
    const uint8_t v = (uint8_t)(row >> 28);
    buf[pos + i] = v ? (uint8_t)(pal | v) : 0;
    row <<= 4;
  }
}

struct layer_geometry {
  bool il;             // double interlace
  uint32_t nt;         // name table
  unsigned pw;         // plane width in cells
  unsigned xmask;
  unsigned ymask;
  bool row0only;       // width code 2: only the plane's first cell row
};

// The pattern row of the cell at plane x px for plane y y (both masked).
inline uint32_t layer_fetch(const layer_geometry &g, unsigned px, unsigned y, uint16_t &entry)
{
  if (g.row0only)
    y &= 7;
  const unsigned cellrow = g.il ? y >> 4 : y >> 3;
  entry = vdp_vram16(g.nt + 2 * (cellrow * g.pw + (px >> 3)));
  unsigned prow = g.il ? (y & 15) : (y & 7);
  if (entry & 0x1000)
    prow = (g.il ? 15 : 7) - prow;
  const uint32_t pat = g.il ? (uint32_t)(entry & 0x7FF) * 64 : (uint32_t)(entry & 0x7FF) * 32;
  uint32_t row = vdp_vram32(pat + 4 * prow);
  if (entry & 0x800)
    row = vdp_nibswap32(row);
  return row;
}

// The vertical window test for line Q: the window covers the whole line.
inline bool window_vertical(unsigned Q)
{
  const unsigned row = Q >> 3;
  const unsigned v = vdp_reg[18] & 0x1F;
  return (vdp_reg[18] & 0x80) ? row >= v : row < v;
}

} // namespace

void vdp_newlayer(unsigned int L, uint8_t *pri, uint8_t *out, int layer)
{
  const uint8_t *r = vdp_reg;
  const bool h40 = r[12] & 1;
  const int cells = h40 ? 40 : 32;
  layer_geometry g;
  g.il = (r[12] & 6) == 6;
  g.nt = layer ? (uint32_t)(r[4] & 7) << 13 : (uint32_t)(r[2] & 0x38) << 10;
  const uint32_t hs = ((uint32_t)(r[13] & 0x3F) << 10) + (layer ? 2 : 0);
  const unsigned wcode = r[16] & 3;
  const unsigned hcode = (r[16] >> 4) & 3;
  g.pw = wcode == 2 ? 32 : (wcode + 1) * 32;
  const unsigned ph = (hcode + 1) * 32;
  g.xmask = g.pw * 8 - 1;
  g.ymask = g.il ? ph * 16 - 1 : ph * 8 - 1;
  g.row0only = wcode == 2;
  const unsigned Q = g.il ? L >> 1 : L;
  const unsigned P = r[17] & 0x1F;

  if (layer == 0) {
    if (window_vertical(Q))
      return;
    if ((r[17] & 0x80) ? P == 0 : P >= (unsigned)(h40 ? 20 : 16))
      return;
  }

  unsigned hline;
  switch (r[11] & 3) {
  case 0:
    hline = 0;
    break;
  case 1:
    hline = Q & 7;
    break;
  case 2:
    hline = Q & ~7u;
    break;
  default:
    hline = Q;
    break;
  }
  const unsigned x0 = (0u - vdp_vram16(hs + 4 * hline)) & 0x3FF;
  const unsigned xs = x0 & 7;

  const bool vs2 = r[11] & 4;
  int counter = (x0 & 15) == 0 ? 0 : ((x0 & 15) <= 8 ? -1 : -2);
  const unsigned yfull = (L + vdp_vsram16((unsigned)layer)) & g.ymask;

  // Screen cells: first (partial) at pos, plane x of each cell given by
  // plane(k) below.
  int pos = 0;
  unsigned px0 = x0;           // plane x of the first cell (unaligned)
  unsigned base = x0 - xs;     // aligned plane x of cell 0
  int ncells = cells;          // cells from the first one to the end of line
  int toofar1 = 0;             // extra offset of cell 1 (left window quirk)
  if (layer == 0 && !(r[17] & 0x80) && P > 0 && (x0 & 15)) {
    const unsigned x1 = (x0 + 16 + 16 * P) & g.xmask;
    pos = 16 * (int)P;
    px0 = x1;
    base = x0 + 16 * P - xs;
    ncells = cells - 2 * (int)P;
    toofar1 = (x1 & 15) <= 7 ? 16 : 0;
  }

  auto vscroll = [&](int k) -> unsigned {
    const int c = counter + k;
    if (c < 0)
      return 0;
    return vdp_vsram16((unsigned)((c & ~1) + layer));
  };

  uint16_t entry;
  // First cell: 8 - xs pixels.
  {
    const unsigned y = vs2 ? (L + vscroll(0)) & g.ymask : yfull;
    const uint32_t row = layer_fetch(g, px0 & g.xmask, y, entry);
    cell_pixels(out, pri, pos, entry, row, (int)xs, 8 - (int)xs, layer ? 1 : 2);
    pos += 8 - (int)xs;
  }
  const uint8_t pbit = layer ? 1 : 2;
  for (int k = 1; k < ncells; k++) {
    const unsigned px = (base + 8 * (unsigned)k + (k == 1 ? toofar1 : 0)) & g.xmask;
    const unsigned y = vs2 ? (L + vscroll(k)) & g.ymask : yfull;
    const uint32_t row = layer_fetch(g, px, y, entry);
    cell_pixels(out, pri, pos, entry, row, 0, 8, pbit);
    pos += 8;
  }
  if (xs) {
    const int k = ncells;
    const unsigned px = (base + 8 * (unsigned)k + (k == 1 ? toofar1 : 0)) & g.xmask;
    const unsigned y = vs2 ? (L + vscroll(k)) & g.ymask : yfull;
    const uint32_t row = layer_fetch(g, px, y, entry);
    cell_pixels(out, pri, pos, entry, row, 0, (int)xs, pbit);
  }
}

void vdp_newwindow(unsigned int L, uint8_t *pri, uint8_t *out)
{
  const uint8_t *r = vdp_reg;
  const bool h40 = r[12] & 1;
  const int cells = h40 ? 40 : 32;
  const bool il = (r[12] & 6) == 6;
  const uint32_t wt = (uint32_t)(r[3] & 0x3E) << 10;
  const unsigned rowlen = h40 ? 64 : 32;
  const unsigned Q = il ? L >> 1 : L;
  const unsigned cellrow = Q >> 3;
  unsigned prow = il ? (L & 15) : (L & 7);

  int c0 = 0, c1 = cells;     // window cells
  int p0 = 0, p1 = 320;       // covered pixels
  if (!window_vertical(Q)) {
    unsigned P = r[17] & 0x1F;
    if (P > 20)
      P = 20;
    if (r[17] & 0x80) {
      c0 = 2 * (int)P;
      p0 = 16 * (int)P;
    } else {
      c1 = 2 * (int)P < cells ? 2 * (int)P : cells;
      p1 = 16 * (int)P;
    }
  }
  if (p0 >= p1)
    return;
  std::memset(out + p0, 0, (size_t)(p1 - p0));
  for (int i = p0; i < p1; i++)
    pri[i] &= (uint8_t)~2;
  const uint32_t rowbase = wt + 2 * cellrow * rowlen;
  for (int c = c0; c < c1; c++) {
    const uint16_t entry = vdp_vram16(rowbase + 2 * (unsigned)c);
    unsigned pr = prow;
    if (entry & 0x1000)
      pr = (il ? 15 : 7) - pr;
    const uint32_t pat = il ? (uint32_t)(entry & 0x7FF) * 64 : (uint32_t)(entry & 0x7FF) * 32;
    uint32_t row = vdp_vram32(pat + 4 * pr);
    if (entry & 0x800)
      row = vdp_nibswap32(row);
    cell_pixels(out, pri, 8 * c, entry, row, 0, 8, 2);
  }
}

void vdp_sprites(unsigned int L, uint8_t *pri, uint8_t *out)
{
  struct slot {
    uint32_t addr;
    int x, y, w, h, cells;
  };
  const uint8_t *r = vdp_reg;
  const bool h40 = r[12] & 1;
  const bool il = (r[12] & 6) == 6;
  const int maxslots = h40 ? 20 : 16;
  int budget = h40 ? 40 : 32;
  const int width = h40 ? 320 : 256;
  const uint32_t table = (uint32_t)(r[5] & 0x7F) << 9;
  const int line = (int)L;

  slot slots[20];
  int n = 0;
  unsigned entry = 0;
  for (int examined = 1;; examined++) {
    const uint32_t a = (table + 8 * entry) & 0xFFF8;
    const uint8_t *e = vdp_vram + a;
    const int y = il ? ((e[0] & 3) << 8 | e[1]) - 256 : ((e[0] & 1) << 8 | e[1]) - 128;
    const int h = il ? ((e[2] & 3) + 1) * 2 : (e[2] & 3) + 1;
    if (y <= line && line < y + 8 * h) {
      const int w = ((e[2] >> 2) & 3) + 1;
      slots[n++] = {a, ((e[6] & 1) << 8 | e[7]) - 128, y, w, h, w};
    }
    entry = e[3] & 0x7F;
    if (!entry || examined >= 255 || n >= maxslots)
      break;
  }
  if (!n)
    return;

  for (int i = 0; i < n; i++) {
    slot &s = slots[i];
    if (s.x == -128) {
      s.cells = 0;
      n = i + 1;
      break;
    }
    if (s.x == -127)
      ui_log_verbose("Warning: Use of hpos = 1 in plotter");
    if (s.cells > budget) {
      s.cells = budget;
      budget = 0;
    } else {
      budget -= s.cells;
    }
  }

  for (int i = n - 1; i >= 0; i--) {
    const slot &s = slots[i];
    if (!s.cells)
      continue;
    const uint16_t attr = vdp_vram16(s.addr + 4);
    const bool prio = attr & 0x8000;
    const uint8_t pal = (uint8_t)((attr >> 9) & 0x30);
    const bool hf = attr & 0x800;
    const uint32_t start = il ? (uint32_t)(attr & 0x7FF) * 64 : (uint32_t)(attr & 0x7FF) * 32;
    int rr = line - s.y;
    if (attr & 0x1000)
      rr = 8 * s.h - 1 - rr;
    for (int c = 0; c < s.cells; c++) {
      const int sx = s.x + 8 * c;
      if (sx <= -8 || sx >= width)
        continue;
      const int k = hf ? s.w - 1 - c : c;
      uint32_t row = vdp_vram32(start + (uint32_t)(k * s.h * 32 + rr * 4));
      if (!row)
        continue;
      if (hf)
        row = vdp_nibswap32(row);
      const int from = sx < 0 ? -sx : 0;
      const int to = sx > width - 8 ? width - sx : 8;
      row <<= 4 * from;
      for (int p = from; p < to; p++, row <<= 4) {
        const uint8_t v = (uint8_t)(row >> 28);
        if (!v)
          continue;
        const int X = sx + p;
        const uint8_t old = out[X];
        if (old && old <= 0x3D)
          vdp_collision = 1;
        pri[X] = prio ? (uint8_t)(pri[X] | 4) : (uint8_t)(pri[X] & ~4);
        out[X] = (uint8_t)(pal | v);
      }
    }
  }
}

namespace {

inline uint8_t first3(uint8_t x, uint8_t y, uint8_t z) { return x ? x : (y ? y : z); }

// Mixing without shadow/highlight: the priority byte orders the three layers.
void mix_plain(const uint8_t *spr, const uint8_t *a, const uint8_t *b, const uint8_t *pri,
               uint8_t bg, vdp_pixel *out)
{
  for (int i = 0; i < 320; i++) {
    const uint8_t s = spr[i], la = a[i], lb = b[i];
    uint8_t v;
    switch (pri[i]) {
    case 1:
      v = lb ? lb : first3(s, la, bg);
      break;
    case 2:
      v = la ? la : first3(s, lb, bg);
      break;
    case 3:
      v = la ? la : first3(lb, s, bg);
      break;
    case 5:
      v = s ? s : first3(lb, la, bg);
      break;
    default:   // 0, 4, 6, 7
      v = s ? s : first3(la, lb, bg);
      break;
    }
    out[i] = v;
  }
}

// Mixing with shadow/highlight: sprite colours 0x3F (shadow) and 0x3E
// (highlight) act on what lies beneath instead of showing.
void mix_shadow(const uint8_t *spr, const uint8_t *a, const uint8_t *b, const uint8_t *pri,
                uint8_t bg, vdp_pixel *out)
{
  for (int i = 0; i < 320; i++) {
    const uint8_t s = spr[i], la = a[i], lb = b[i];
    unsigned p = pri[i];
    if (!s)
      p &= 3;   // the sprite priority bit only comes with an opaque pixel
    uint8_t v;
    switch (p) {
    case 0:
      if (!s || s == 0x3F)
        v = first3(la, lb, bg) | VDP_SHADOW;
      else if (s == 0x3E)
        v = first3(la, lb, bg);
      else
        v = s | VDP_SHADOW;
      break;
    case 1:
    case 2:
    case 3: {
      const uint8_t top = p == 1 ? lb : (p == 2 ? la : (la ? la : lb));
      const uint8_t under = p == 1 ? (la ? la : bg) : (p == 2 ? (lb ? lb : bg) : bg);
      if (top)
        v = top;
      else if (!s)
        v = under;
      else if (s == 0x3F)
        v = under | VDP_SHADOW;
      else if (s == 0x3E)
        v = under | VDP_HIGHLIGHT;
      else
        v = s;
      break;
    }
    case 4:
      if (s == 0x3F)
        v = first3(la, lb, bg) | VDP_SHADOW;
      else if (s == 0x3E)
        v = first3(la, lb, bg);
      else
        v = s;
      break;
    case 5:
      if (s == 0x3F)
        v = first3(lb, la, bg) | VDP_SHADOW;
      else if (s == 0x3E)
        v = first3(lb, la, bg) | VDP_HIGHLIGHT;
      else
        v = s;
      break;
    default:   // 6, 7
      if (s == 0x3F)
        v = first3(la, lb, bg) | VDP_SHADOW;
      else if (s == 0x3E)
        v = first3(la, lb, bg) | VDP_HIGHLIGHT;
      else
        v = s;
      break;
    }
    out[i] = v;
  }
}

} // namespace

void vdp_renderline(unsigned int line, vdp_pixel *out, unsigned int field)
{
  const uint8_t bg = vdp_reg[7] & 0x3F;
  if (!(vdp_reg[1] & 0x40)) {
    std::memset(out, bg, 320);
    return;
  }
  alignas(16) uint8_t spr[320], la[320], lb[320], pri[320];
  std::memset(spr, 0, sizeof(spr));
  std::memset(la, 0, sizeof(la));
  std::memset(lb, 0, sizeof(lb));
  std::memset(pri, 0, sizeof(pri));
  const unsigned L = (vdp_reg[12] & 6) == 6 ? 2 * line + (field & 1) : line;
  if (vdp_layerS || vdp_layerSp)
    vdp_sprites(L, pri, spr);
  if (vdp_layerA || vdp_layerAp) {
    vdp_newlayer(L, pri, la, 0);
    if (vdp_layerW || vdp_layerWp)
      vdp_newwindow(L, pri, la);
  }
  if (vdp_layerB || vdp_layerBp)
    vdp_newlayer(L, pri, lb, 1);
  if (vdp_reg[12] & 8)
    mix_shadow(spr, la, lb, pri, bg, out);
  else
    mix_plain(spr, la, lb, pri, bg, out);
}
