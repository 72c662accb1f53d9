// The line renderer: one picture line of vdp_pixel bytes from the VDP
// memories and registers - sprites with the per-line limits, the two scroll
// layers with every scroll mode, the window, per-cell priorities and
// shadow/highlight. No allocation: four work buffers on the stack. Cells are
// written whole, eight bytes at a time; the buffers have 8 bytes of margin
// on each side of the picture for the parts of cells that stick out.
#include <cstring>

#include "log.h"
#include "vdp.h"

namespace {

constexpr int MARGIN = 8;
constexpr uint64_t ONES = 0x0101010101010101ull;

// A mask of bytes n..7 of an 8-byte group in memory order (n = 1..7).
inline uint64_t bytes_from(int n)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return ~0ull << (8 * n);
#else
  return ~0ull >> (8 * n);
#endif
}

// One window cell row, whole, at buf + pos. The pattern row is already
// nibble-reversed for a flipped cell. A cell with its priority bit sets pbit
// for all its pixels, transparent ones included.
inline void cell_store(uint8_t *buf, uint8_t *pri, int pos, uint16_t entry, uint32_t row,
                       uint8_t pbit)
{
  if (entry & 0x8000)
    vdp_store8(pri + pos, vdp_load8(pri + pos) | ONES * pbit);
  vdp_store8(buf + pos, row ? vdp_rowpixels(row, (entry >> 13) & 3) : 0);
}

// Where the cells of one plane line come from: the name-table row and the
// byte offset of the pattern row in a cell, plain and vertically flipped.
struct layer_row {
  uint32_t ntrow;
  unsigned prow4, prow4f;
};

template <bool IL>
inline layer_row layer_rowof(uint32_t nt, unsigned pw, unsigned y)
{
  const unsigned cellrow = IL ? y >> 4 : y >> 3;
  const unsigned prow = IL ? (y & 15) : (y & 7);
  return {nt + 2 * cellrow * pw, 4 * prow, 4 * ((IL ? 15 : 7) - prow)};
}

// One cell of a plane line, whole, at out + pos: name-table column cx.
template <bool IL>
inline void layer_cell(uint8_t *out, uint8_t *pri, int pos, const layer_row &lr, unsigned cx,
                       uint8_t pbit)
{
  const uint16_t entry = vdp_vram16(lr.ntrow + 2 * cx);
  const uint32_t pat = (uint32_t)(entry & 0x7FF) << (IL ? 6 : 5);
  uint32_t row = vdp_vram32(pat + ((entry & 0x1000) ? lr.prow4f : lr.prow4));
  if (entry & 0x8000)
    vdp_store8(pri + pos, vdp_load8(pri + pos) | ONES * pbit);
  if (!row)
    return;   // the buffer is clear already
  if (entry & 0x800)
    row = vdp_nibswap32(row);
  vdp_store8(out + pos, vdp_rowpixels(row, (entry >> 13) & 3));
}

// The cells of one layer line, worked out by vdp_newlayer.
struct layer_line {
  uint32_t nt;
  unsigned pw, xmask, ymask;
  unsigned L;
  unsigned y;          // plane y without per-column scroll
  int counter;         // per-column scroll counter of the first cell
  uint16_t vs[20];     // per-column scroll values of the layer
  unsigned px0;        // plane x of the first cell (unaligned)
  unsigned base;       // aligned plane x of cell 0
  unsigned toofar1;    // extra plane x of cell 1 (beside a left window)
  int pos;             // first screen pixel
  int xs;              // pixels of the first cell left of pos
  int ncells;          // cells from the first to the end of the line
  uint8_t pbit;
};

template <bool IL, bool VS2>
void layer_draw(const layer_line &ll, uint8_t *out, uint8_t *pri)
{
  const unsigned cmask = ll.pw - 1;
  auto rowat = [&ll](int k) {
    unsigned y = ll.y;
    if (VS2) {
      const int c = ll.counter + k;
      y = (ll.L + (c < 0 ? 0u : ll.vs[c >> 1])) & ll.ymask;
    }
    return layer_rowof<IL>(ll.nt, ll.pw, y);
  };
  layer_row lr = rowat(0);
  int pos = ll.pos;
  // First cell: its first xs pixels fall left of pos (into the margin, or
  // under the window); it shows 8 - xs of them.
  layer_cell<IL>(out, pri, pos - ll.xs, lr, ((ll.px0 & ll.xmask) >> 3) & cmask, ll.pbit);
  pos += 8 - ll.xs;
  // Whole cells, then the last one of which xs pixels are in the picture.
  const int last = ll.xs ? ll.ncells : ll.ncells - 1;
  for (int k = 1; k <= last; k++, pos += 8) {
    const unsigned px = (ll.base + 8 * (unsigned)k + (k == 1 ? ll.toofar1 : 0)) & ll.xmask;
    if (VS2)
      lr = rowat(k);
    layer_cell<IL>(out, pri, pos, lr, (px >> 3) & cmask, ll.pbit);
  }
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
  const bool il = (r[12] & 6) == 6;
  layer_line ll;
  ll.nt = layer ? (uint32_t)(r[4] & 7) << 13 : (uint32_t)(r[2] & 0x38) << 10;
  const uint32_t hs = ((uint32_t)(r[13] & 0x3F) << 10) + (layer ? 2 : 0);
  const unsigned wcode = r[16] & 3;
  const unsigned hcode = (r[16] >> 4) & 3;
  // Width code 2 gives a plane 32 cells wide of which only the first cell
  // row is used; height code 2 gives 96 rows with the y mask applied as a
  // plain AND.
  ll.pw = wcode == 2 ? 32 : (wcode + 1) * 32;
  const unsigned ph = (hcode + 1) * 32;
  ll.xmask = ll.pw * 8 - 1;
  ll.ymask = il ? ph * 16 - 1 : ph * 8 - 1;
  if (wcode == 2)
    ll.ymask &= 7;
  const unsigned Q = il ? L >> 1 : L;
  const unsigned P = r[17] & 0x1F;

  if (layer == 0) {
    if (window_vertical(Q))
      return;
    if ((r[17] & 0x80) ? P == 0 : P >= (unsigned)(h40 ? 20 : 16))
      return;
  }

  const unsigned x0 = (0u - vdp_vram16(hs + 4 * vdp_hscrollline(Q))) & 0x3FF;
  const unsigned xs = x0 & 7;

  const bool vs2 = r[11] & 4;
  ll.L = L;
  ll.y = (L + vdp_vsram16((unsigned)layer)) & ll.ymask;
  // Per 2-cell column: the first cell uses scroll 0 while the counter is
  // below 0, then VSRAM word (counter AND NOT 1) + layer.
  ll.counter = (x0 & 15) == 0 ? 0 : ((x0 & 15) <= 8 ? -1 : -2);
  if (vs2)
    for (unsigned j = 0; j < 20; j++)
      ll.vs[j] = vdp_vsram16(2 * j + (unsigned)layer);
  ll.pos = 0;
  ll.xs = (int)xs;
  ll.px0 = x0;
  ll.base = x0 - xs;
  ll.ncells = cells;
  ll.toofar1 = 0;
  ll.pbit = layer ? 1 : 2;
  // Beside a left window with the plane scrolled by other than a multiple
  // of 16, layer A starts at the window's edge, its first cell fetched 16
  // pixels right of its place, and the second too when the first lies in
  // the left half of a 16-pixel column.
  const bool leftwin = layer == 0 && !(r[17] & 0x80) && P > 0 && (x0 & 15);
  if (leftwin) {
    const unsigned x1 = (x0 + 16 + 16 * P) & ll.xmask;
    ll.pos = 16 * (int)P;
    ll.px0 = x1;
    ll.base = x0 + 16 * P - xs;
    ll.ncells = cells - 2 * (int)P;
    ll.toofar1 = (x1 & 15) <= 7 ? 16 : 0;
  }

  if (il)
    vs2 ? layer_draw<true, true>(ll, out, pri) : layer_draw<true, false>(ll, out, pri);
  else
    vs2 ? layer_draw<false, true>(ll, out, pri) : layer_draw<false, false>(ll, out, pri);

  const uint8_t pbit = ll.pbit;
  // Beside a left window the first cell's hidden pixels lie under the
  // window: take them out (the window covers them when it is drawn).
  if (leftwin) {
    const int edge = 16 * (int)P;
    std::memset(out + edge - MARGIN, 0, MARGIN);
    vdp_store8(pri + edge - MARGIN, vdp_load8(pri + edge - MARGIN) & ~(ONES * pbit));
  }
  // In 32-cell mode the part of the last cell right of the picture lies
  // inside the buffer's 320 pixels: take it out again.
  if (cells == 32) {
    std::memset(out + 256, 0, MARGIN);
    vdp_store8(pri + 256, vdp_load8(pri + 256) & ~(ONES * pbit));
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
    cell_store(out, pri, 8 * c, entry, row, 2);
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
  // The chain from entry 0; entries off the line lead on too. At most 255
  // entries are examined, so that a chain that loops ends.
  const unsigned ymask = il ? 0x3FF : 0x1FF;
  const int ytop = il ? 256 : 128;
  const unsigned hshift = il ? 4 : 3;   // 8 or 16 render lines per cell
  for (int examined = 1;; examined++) {
    const uint32_t a = (table + 8 * entry) & 0xFFF8;
    const uint8_t *e = vdp_vram + a;
    const int y = (int)((unsigned)(e[0] << 8 | e[1]) & ymask) - ytop;
    const unsigned rows = ((e[2] & 3u) + 1) << hshift;
    if ((unsigned)(line - y) < rows) {
      const int w = ((e[2] >> 2) & 3) + 1;
      const int h = (int)rows >> 3;
      slots[n++] = {a, ((e[6] & 1) << 8 | e[7]) - 128, y, w, h, w};
      if (n >= maxslots)
        break;
    }
    entry = e[3] & 0x7F;
    if (!entry || examined >= 255)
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
    const uint64_t pbits = (attr & 0x8000) ? ONES * 4 : 0;
    const unsigned pal = (attr >> 13) & 3;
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
      const uint64_t px = vdp_rowpixels(row, pal);
      uint64_t m = vdp_opaquemask(px);
      // Clip to the picture: the bytes outside it stay as they are.
      if (sx < 0)
        m &= bytes_from(-sx);
      else if (sx > width - 8)
        m &= ~bytes_from(width - sx);
      if (!m)
        continue;
      const uint64_t old = vdp_load8(out + sx);
      if (old & m) {
        // A sprite pixel already there (from an earlier-plotted, lower
        // sprite) under an opaque one: a collision, unless it is one of the
        // two shadow/highlight operator colours.
        for (int b = 0; b < 8; b++) {
          const uint8_t o = (uint8_t)(old >> (8 * b));
          if ((m >> (8 * b)) & 1 && o && o <= 0x3D)
            vdp_collision = 1;
        }
      }
      vdp_store8(out + sx, (old & ~m) | (px & m));
      const uint64_t p = vdp_load8(pri + sx);
      vdp_store8(pri + sx, (p & ~(m & ONES * 4)) | (pbits & m));
    }
  }
}

namespace {

inline uint8_t first3(uint8_t x, uint8_t y, uint8_t z) { return x ? x : (y ? y : z); }

// One pixel with shadow/highlight: sprite colours 0x3F (shadow) and 0x3E
// (highlight) act on what lies beneath instead of showing. p is the
// priority byte (bit 0 B, bit 1 A, bit 2 sprite).
uint8_t mix_shadow_pixel(unsigned p, uint8_t s, uint8_t la, uint8_t lb, uint8_t bg)
{
  if (!s)
    p &= 3;   // the sprite priority bit only comes with an opaque pixel
  switch (p) {
  case 0:
    if (!s || s == 0x3F)
      return first3(la, lb, bg) | VDP_SHADOW;
    if (s == 0x3E)
      return first3(la, lb, bg);
    return s | VDP_SHADOW;
  case 1:
  case 2:
  case 3: {
    const uint8_t top = p == 1 ? lb : (p == 2 ? la : (la ? la : lb));
    const uint8_t under = p == 1 ? (la ? la : bg) : (p == 2 ? (lb ? lb : bg) : bg);
    if (top)
      return top;
    if (!s)
      return under;
    if (s == 0x3F)
      return under | VDP_SHADOW;
    if (s == 0x3E)
      return under | VDP_HIGHLIGHT;
    return s;
  }
  case 4:
    if (s == 0x3F)
      return first3(la, lb, bg) | VDP_SHADOW;
    if (s == 0x3E)
      return first3(la, lb, bg);
    return s;
  case 5:
    if (s == 0x3F)
      return first3(lb, la, bg) | VDP_SHADOW;
    if (s == 0x3E)
      return first3(lb, la, bg) | VDP_HIGHLIGHT;
    return s;
  default:   // 6, 7
    if (s == 0x3F)
      return first3(la, lb, bg) | VDP_SHADOW;
    if (s == 0x3E)
      return first3(la, lb, bg) | VDP_HIGHLIGHT;
    return s;
  }
}

// The shadow/highlight mixing as a table: by priority byte, sprite class
// (none, other colour, highlight operator, shadow operator) and whether A
// and B are opaque, which of background, S, A, B shows (bits 0-1) and the
// shadow or highlight bit to add (bits 6-7). Built from mix_shadow_pixel.
struct shadow_table {
  uint8_t t[8 * 4 * 4];
  shadow_table()
  {
    const uint8_t BG = 1, A = 2, B = 3, S[4] = {0, 0x21, 0x3E, 0x3F};
    for (unsigned p = 0; p < 8; p++)
      for (unsigned sc = 0; sc < 4; sc++)
        for (unsigned ab = 0; ab < 4; ab++) {
          const uint8_t a = (ab & 2) ? A : 0, b = (ab & 1) ? B : 0;
          const uint8_t v = mix_shadow_pixel(p, S[sc], a, b, BG);
          const uint8_t base = v & 0x3F;
          const uint8_t sel = base == BG ? 0 : base == S[sc] ? 1 : base == A ? 2 : 3;
          t[p << 4 | sc << 2 | ab] = (uint8_t)(sel | (v & 0xC0));
        }
  }
};
const shadow_table shadow_mix;

void mix_shadow(const uint8_t *spr, const uint8_t *a, const uint8_t *b, const uint8_t *pri,
                uint8_t bg, vdp_pixel *out)
{
  for (int i = 0; i < 320; i++) {
    const uint8_t s = spr[i], la = a[i], lb = b[i];
    const unsigned sc = s == 0x3F ? 3 : s == 0x3E ? 2 : s ? 1 : 0;
    const uint8_t t = shadow_mix.t[(unsigned)pri[i] << 4 | sc << 2 | (la ? 2u : 0u) | (lb ? 1u : 0u)];
    const uint32_t w = bg | (uint32_t)s << 8 | (uint32_t)la << 16 | (uint32_t)lb << 24;
    out[i] = (uint8_t)((w >> (8 * (t & 3))) | (t & 0xC0));
  }
}

// Mixing without shadow/highlight, sixteen pixels at a time: painting the
// opaque pixels from the lowest to the highest place - low B, low A, low
// sprite, high B, high A, high sprite - over the background.
typedef uint8_t v16 __attribute__((vector_size(16)));

inline v16 load16(const uint8_t *p)
{
  v16 v;
  std::memcpy(&v, p, 16);
  return v;
}

void mix_plain(const uint8_t *spr, const uint8_t *a, const uint8_t *b, const uint8_t *pri,
               uint8_t bg, vdp_pixel *out)
{
  const v16 zero = {};
  const v16 one = zero + 1, two = zero + 2, four = zero + 4;
  for (int i = 0; i < 320; i += 16) {
    const v16 s = load16(spr + i), la = load16(a + i), lb = load16(b + i), p = load16(pri + i);
    const v16 sh = (v16)((p & four) != zero), ah = (v16)((p & two) != zero);
    const v16 bh = (v16)((p & one) != zero);
    const v16 so = (v16)(s != zero), ao = (v16)(la != zero), bo = (v16)(lb != zero);
    v16 v = zero + bg;
    v16 m = bo & ~bh;
    v = (v & ~m) | (lb & m);
    m = ao & ~ah;
    v = (v & ~m) | (la & m);
    m = so & ~sh;
    v = (v & ~m) | (s & m);
    m = bo & bh;
    v = (v & ~m) | (lb & m);
    m = ao & ah;
    v = (v & ~m) | (la & m);
    m = so & sh;
    v = (v & ~m) | (s & m);
    std::memcpy(out + i, &v, 16);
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
  constexpr int SIZE = MARGIN + 320 + MARGIN;
  alignas(16) uint8_t spr[SIZE], la[SIZE], lb[SIZE], pri[SIZE];
  std::memset(spr, 0, sizeof(spr));
  std::memset(la, 0, sizeof(la));
  std::memset(lb, 0, sizeof(lb));
  std::memset(pri, 0, sizeof(pri));
  uint8_t *const S = spr + MARGIN, *const A = la + MARGIN, *const B = lb + MARGIN;
  uint8_t *const P = pri + MARGIN;
  const unsigned L = (vdp_reg[12] & 6) == 6 ? 2 * line + (field & 1) : line;
  if (vdp_layerS || vdp_layerSp)
    vdp_sprites(L, P, S);
  if (vdp_layerA || vdp_layerAp) {
    vdp_newlayer(L, P, A, 0);
    if (vdp_layerW || vdp_layerWp)
      vdp_newwindow(L, P, A);
  }
  if (vdp_layerB || vdp_layerBp)
    vdp_newlayer(L, P, B, 1);
  if (vdp_reg[12] & 8)
    mix_shadow(S, A, B, P, bg, out);
  else
    mix_plain(S, A, B, P, bg, out);
}
