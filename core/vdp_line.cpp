// The line renderer: one picture line of vdp_pixel bytes from the VDP
// memories and registers - sprites with the per-line limits, the two scroll
// layers with every scroll mode, the window, per-cell priorities and
// shadow/highlight. No allocation: three work buffers on the stack. Cells are
// written whole, eight bytes at a time; the buffers have 8 bytes of margin
// on each side of the picture for the parts of cells that stick out.
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// All bits set when c holds.
inline uint64_t all_if(bool c) { return 0 - (uint64_t)c; }

// A big-endian word of VRAM (name-table entry) at an address wrapped into
// the 64 KB.
inline uint16_t vram_word(uint32_t addr)
{
  uint16_t v;
  std::memcpy(&v, vdp_vram + (addr & 0xFFFE), 2);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap16(v);
#endif
  return v;
}

// A pattern row of VRAM (wrapped, 4-aligned) as its four bytes lie.
inline uint32_t vram_row(uint32_t addr)
{
  uint32_t raw;
  std::memcpy(&raw, vdp_vram + (addr & 0xFFFC), 4);
  return raw;
}

// The eight picture bytes of a pattern row as vram_row gives it: palette *
// 16 + colour, 0 where transparent, pixel 0 first in memory order.
inline uint64_t row_pixels(uint32_t raw, unsigned pal)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return vdp_rowpixels(__builtin_bswap32(raw), pal);
#else
  return vdp_rowpixels(raw, pal);
#endif
}

// The same under a name-table entry: its palette, and the horizontal flip
// as the reversal of the eight bytes.
inline uint64_t entry_pixels(uint32_t raw, uint16_t entry)
{
  const uint64_t px = row_pixels(raw, (entry >> 13) & 3u);
  return (entry & 0x800) ? __builtin_bswap64(px) : px;
}

// A work-buffer byte: the colour (palette * 16 + colour, 0 where
// transparent) in bits 0-5, and PRI_BIT for priority: on all pixels of a
// layer or window cell with its priority bit, transparent ones included; on
// the opaque pixels of a sprite with its priority bit.
constexpr uint8_t PRI_BIT = 0x80;
constexpr uint8_t COLOUR_BITS = 0x3F;

#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// By bits 11-15 of a name-table entry (horizontal flip, vertical flip,
// palette, priority): the bits its cell's bytes get - the palette on the
// opaque pixels, the priority on all -, all bits set when it is flipped
// horizontally, and what mirrors its pattern row (4 * row) vertically, in
// normal and double interlace.
struct entry_table {
  int64_t palpri[32], hflip[32];
  uint32_t vflip[2][32];
};
constexpr entry_table make_entry_table()
{
  entry_table t{};
  for (unsigned i = 0; i < 32; i++) {
    t.palpri[i] = (int64_t)(ONES * ((i >> 2 & 3) << 4 | ((i & 16) ? PRI_BIT : 0u)));
    t.hflip[i] = (i & 1) ? -1 : 0;
    t.vflip[0][i] = (i & 2) ? 28 : 0;   // 4 * (7 - r) = 4 * r ^ 28
    t.vflip[1][i] = (i & 2) ? 60 : 0;
  }
  return t;
}
inline constexpr entry_table entry_bits = make_entry_table();

// The work-buffer bytes of one or two cells (8 bytes each) from their
// pattern rows as vram_row gives them (4 bytes each, in the low half), with
// the flip masks and palette-priority bits of entry_bits for each.
inline __m128i plane_bytes(__m128i rows, __m128i hflip, __m128i palpri)
{
  // As row_pixels.
  const __m128i low4 = _mm_set1_epi8(0x0F);
  const __m128i px = _mm_unpacklo_epi8(_mm_and_si128(_mm_srli_epi16(rows, 4), low4),
                                       _mm_and_si128(rows, low4));
  // Flipped: the four pixel pairs of each cell in reverse order, and the
  // two pixels of each pair swapped.
  const __m128i rev = _mm_shufflehi_epi16(_mm_shufflelo_epi16(px, 0x1B), 0x1B);
  const __m128i pf = _mm_or_si128(_mm_srli_epi16(rev, 8), _mm_slli_epi16(rev, 8));
  const __m128i pix = _mm_or_si128(_mm_and_si128(hflip, pf), _mm_andnot_si128(hflip, px));
  // The palette on the opaque pixels, the priority on all.
  const __m128i clear = _mm_and_si128(_mm_cmpeq_epi8(pix, _mm_setzero_si128()),
                                      _mm_set1_epi8(COLOUR_BITS | 0x40));
  return _mm_or_si128(pix, _mm_andnot_si128(clear, palpri));
}
#endif

// One cell of a plane or window line, whole, at o: the entry at name-table
// row ntrow, column col, and its pattern row prow4 / 4 (mirrored by the
// vertical flip).
template <bool IL>
inline void plane_cell(uint8_t *o, uint32_t ntrow, unsigned prow4, unsigned col)
{
  const uint16_t e = vram_word(ntrow + 2 * col);
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const unsigned i = e >> 11;
  const uint32_t r =
      vram_row(((uint32_t)(e & 0x7FF) << (IL ? 6 : 5)) + (prow4 ^ entry_bits.vflip[IL][i]));
  _mm_storel_epi64((__m128i *)o,
                   plane_bytes(_mm_cvtsi32_si128((int)r), _mm_cvtsi64_si128(entry_bits.hflip[i]),
                               _mm_cvtsi64_si128(entry_bits.palpri[i])));
#else
  const unsigned vflip = (e & 0x1000) ? (IL ? 60u : 28u) : 0u;   // 4 * (7 - r) = 4 * r ^ 28
  const uint64_t px =
      entry_pixels(vram_row(((uint32_t)(e & 0x7FF) << (IL ? 6 : 5)) + (prow4 ^ vflip)), e);
  vdp_store8(o, px | (ONES * PRI_BIT & all_if(e & 0x8000)));
#endif
}

// Two cells side by side at o, the entries at columns col and col2 of the
// same name-table row: both at once.
template <bool IL>
inline void plane_pair(uint8_t *o, uint32_t ntrow, unsigned prow4, unsigned col, unsigned col2)
{
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const uint16_t e0 = vram_word(ntrow + 2 * col), e1 = vram_word(ntrow + 2 * col2);
  const unsigned i0 = e0 >> 11, i1 = e1 >> 11;
  const uint32_t r0 =
      vram_row(((uint32_t)(e0 & 0x7FF) << (IL ? 6 : 5)) + (prow4 ^ entry_bits.vflip[IL][i0]));
  const uint32_t r1 =
      vram_row(((uint32_t)(e1 & 0x7FF) << (IL ? 6 : 5)) + (prow4 ^ entry_bits.vflip[IL][i1]));
  // Cell col in the low 8 bytes.
  _mm_storeu_si128((__m128i *)o,
                   plane_bytes(_mm_cvtsi64_si128((int64_t)((uint64_t)r1 << 32 | r0)),
                               _mm_set_epi64x(entry_bits.hflip[i1], entry_bits.hflip[i0]),
                               _mm_set_epi64x(entry_bits.palpri[i1], entry_bits.palpri[i0])));
#else
  plane_cell<IL>(o, ntrow, prow4, col);
  plane_cell<IL>(o + 8, ntrow, prow4, col2);
#endif
}

// The cells of one layer line, worked out by vdp_newlayer.
struct layer_line {
  uint32_t nt;
  unsigned pw, ymask;
  unsigned L;
  unsigned y;          // plane y without per-column scroll
  int counter;         // per-column scroll counter of the first cell
  unsigned vsword;     // VSRAM word of the layer (0 A, 1 B)
  unsigned col0;       // name-table column of the first cell
  unsigned col1;       // of the second (beside a left window 2 too far)
  unsigned cbase;      // cell k >= 2 is at column cbase + k
  int pos;             // first screen pixel
  int xs;              // pixels of the first cell left of pos
  int ncells;          // cells from the first to the end of the line
};

// The name-table row (VRAM address) and pattern row (4 * row) of each 2-cell
// column j of a layer line under per-column scroll: VSRAM word 2 * j +
// layer, 0 from the 20th column on.
constexpr int COLUMNS = 24;   // up to 21 on a line

template <bool IL>
void column_rows(const layer_line &ll, uint32_t *rowat, uint32_t *prowat)
{
  const unsigned pwshift = ll.pw == 32 ? 6 : (ll.pw == 64 ? 7 : 8);   // 2 * plane width
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Four columns at a time, from their VSRAM word pairs (A then B, both
  // big-endian).
  const __m128i lv = _mm_set1_epi32((int)ll.L), ymask = _mm_set1_epi32((int)ll.ymask);
  const __m128i nt = _mm_set1_epi32((int)ll.nt), rowmask = _mm_set1_epi32(IL ? 15 : 7);
  const __m128i cellshift = _mm_cvtsi32_si128(IL ? 4 : 3), rowshift = _mm_cvtsi32_si128((int)pwshift);
  for (int j = 0; j < 20; j += 4) {
    const __m128i be = _mm_loadu_si128((const __m128i *)(vdp_vsram + 4 * j));
    const __m128i words = _mm_or_si128(_mm_srli_epi16(be, 8), _mm_slli_epi16(be, 8));
    const __m128i scroll =
        ll.vsword ? _mm_srli_epi32(words, 16) : _mm_and_si128(words, _mm_set1_epi32(0xFFFF));
    const __m128i y = _mm_and_si128(_mm_add_epi32(lv, scroll), ymask);
    _mm_store_si128((__m128i *)(rowat + j),
                    _mm_add_epi32(nt, _mm_sll_epi32(_mm_srl_epi32(y, cellshift), rowshift)));
    _mm_store_si128((__m128i *)(prowat + j), _mm_slli_epi32(_mm_and_si128(y, rowmask), 2));
  }
  for (int j = 20; j < COLUMNS; j++) {
    const unsigned y = ll.L & ll.ymask;
    rowat[j] = ll.nt + ((IL ? y >> 4 : y >> 3) << pwshift);
    prowat[j] = 4 * (IL ? (y & 15) : (y & 7));
  }
#else
  for (int j = 0; j < COLUMNS; j++) {
    const unsigned y = (ll.L + vdp_vsram16(2 * (unsigned)j + ll.vsword)) & ll.ymask;
    rowat[j] = ll.nt + ((IL ? y >> 4 : y >> 3) << pwshift);
    prowat[j] = 4 * (IL ? (y & 15) : (y & 7));
  }
#endif
}

template <bool IL, bool VS2>
void layer_draw(const layer_line &ll, uint8_t *out)
{
  const unsigned cmask = ll.pw - 1;
  const uint32_t nt = ll.nt;
  const unsigned pw = ll.pw;
  uint32_t ntrow = 0;
  unsigned prow4 = 0;
  const auto setrow = [&](unsigned y) {
    ntrow = nt + 2 * (IL ? y >> 4 : y >> 3) * pw;
    prow4 = 4 * (IL ? (y & 15) : (y & 7));
  };
  // Per 2-cell column: scroll 0 while the counter is below 0, then VSRAM
  // word (counter AND NOT 1) + layer.
  const int counter = ll.counter;
  const auto column_y = [&ll, counter](int k) {
    const int c = counter + k;
    return (ll.L + (c < 0 ? 0u : vdp_vsram16(((unsigned)c & ~1u) + ll.vsword))) & ll.ymask;
  };
  // The first cell starts xs pixels left of pos (in the margin, or under the
  // window); the last one, when xs is not 0, sticks out right by 8 - xs.
  uint8_t *o = out + ll.pos - ll.xs;
  const int n = ll.xs ? ll.ncells + 1 : ll.ncells;
  setrow(VS2 ? column_y(0) : ll.y);
  plane_cell<IL>(o, ntrow, prow4, ll.col0 & cmask);
  if (VS2)
    setrow(column_y(1));
  plane_cell<IL>(o + 8, ntrow, prow4, ll.col1 & cmask);
  unsigned col = ll.cbase + 2;
  int k = 2;
  if (VS2) {
    // The rest in 2-cell columns: a cell whose counter is odd shares the
    // scroll of the one before it.
    if ((counter + k) & 1) {
      plane_cell<IL>(o + 8 * k, ntrow, prow4, col++ & cmask);
      k++;
    }
    // Here the counter is even and not below 0: 2-cell column
    // (counter + k) / 2 on (the last may be a single cell).
    alignas(16) uint32_t rowat[COLUMNS], prowat[COLUMNS];
    column_rows<IL>(ll, rowat, prowat);
    unsigned j = (unsigned)(counter + k) / 2;
#pragma GCC unroll 2
    for (; k + 1 < n; k += 2, col += 2, j++)
      plane_pair<IL>(o + 8 * k, rowat[j], prowat[j], col & cmask, (col + 1) & cmask);
    if (k < n)
      plane_cell<IL>(o + 8 * k, rowat[j], prowat[j], col & cmask);
  } else {
    for (; k + 1 < n; k += 2, col += 2)
      plane_pair<IL>(o + 8 * k, ntrow, prow4, col & cmask, (col + 1) & cmask);
    if (k < n)
      plane_cell<IL>(o + 8 * k, ntrow, prow4, col & cmask);
  }
}

// The vertical window test for line Q: the window covers the whole line.
inline bool window_vertical(unsigned Q)
{
  const unsigned row = Q >> 3;
  const unsigned v = vdp_reg[18] & 0x1F;
  return (vdp_reg[18] & 0x80) ? row >= v : row < v;
}

// Window cells c0 to c1 - 1 of name-table row rowbase, two at a time.
template <bool IL>
void window_cells(uint8_t *out, uint32_t rowbase, unsigned prow4, int c0, int c1)
{
  int c = c0;
  for (; c + 1 < c1; c += 2)
    plane_pair<IL>(out + 8 * c, rowbase, prow4, (unsigned)c, (unsigned)c + 1);
  if (c < c1)
    plane_cell<IL>(out + 8 * c, rowbase, prow4, (unsigned)c);
}

} // namespace

void vdp_newlayer(unsigned int L, uint8_t *out, int layer)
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
  ll.vsword = (unsigned)layer;
  ll.y = (L + vdp_vsram16((unsigned)layer)) & ll.ymask;
  ll.counter = (x0 & 15) == 0 ? 0 : ((x0 & 15) <= 8 ? -1 : -2);
  ll.pos = 0;
  ll.xs = (int)xs;
  ll.cbase = x0 >> 3;
  ll.col0 = ll.cbase;
  ll.col1 = ll.cbase + 1;
  ll.ncells = cells;
  // Beside a left window with the plane scrolled by other than a multiple
  // of 16, layer A starts at the window's edge, its first cell fetched 16
  // pixels right of its place, and the second too when the first lies in
  // the left half of a 16-pixel column.
  const bool leftwin = layer == 0 && !(r[17] & 0x80) && P > 0 && (x0 & 15);
  if (leftwin) {
    const unsigned x1 = x0 + 16 + 16 * P;
    ll.pos = 16 * (int)P;
    ll.cbase = (x0 >> 3) + 2 * P;
    ll.col0 = x1 >> 3;
    ll.col1 = ll.cbase + 1 + ((x1 & 15) <= 7 ? 2 : 0);
    ll.ncells = cells - 2 * (int)P;
  }

  if (il)
    vs2 ? layer_draw<true, true>(ll, out) : layer_draw<true, false>(ll, out);
  else
    vs2 ? layer_draw<false, true>(ll, out) : layer_draw<false, false>(ll, out);

  // Beside a left window the first cell's hidden pixels lie under the
  // window: take them out (the window covers them when it is drawn).
  if (leftwin) {
    const int edge = 16 * (int)P;
    std::memset(out + edge - MARGIN, 0, MARGIN);
  }
  // In 32-cell mode the part of the last cell right of the picture lies
  // inside the buffer's 320 pixels: take it out again.
  if (cells == 32) {
    std::memset(out + 256, 0, MARGIN);
  }
}

void vdp_newwindow(unsigned int L, uint8_t *out)
{
  const uint8_t *r = vdp_reg;
  const bool h40 = r[12] & 1;
  const int cells = h40 ? 40 : 32;
  const bool il = (r[12] & 6) == 6;
  const uint32_t wt = (uint32_t)(r[3] & 0x3E) << 10;
  const unsigned rowlen = h40 ? 64 : 32;
  const unsigned Q = il ? L >> 1 : L;
  const unsigned cellrow = Q >> 3;
  const unsigned prow4 = 4 * (il ? (L & 15) : (L & 7));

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
  // The window replaces layer A where it lies, priorities included.
  std::memset(out + p0, 0, (size_t)(p1 - p0));
  const uint32_t rowbase = wt + 2 * cellrow * rowlen;
  if (il)
    window_cells<true>(out, rowbase, prow4, c0, c1);
  else
    window_cells<false>(out, rowbase, prow4, c0, c1);
}

namespace {

// The sprite chain as last walked: its entries in link order from entry 0
// (at most 255 examined, so that a chain that loops ends), with what the
// line needs of each, and a copy of the 128 table entries it was read from.
// A line whose table position, interlace mode and table contents match uses
// the list instead of reading the entries again; any difference walks the
// chain afresh. Either way a line shows the VDP memories and registers as
// they stand when it is drawn. Only the entries the walk went through
// matter (it reads nothing else), so the table is compared up to the last
// of them.
struct sprite_chain {
  bool valid = false;
  bool il = false;
  uint32_t table = 0;
  int count = 0;
  size_t span = 0;                   // bytes from the table start to the last entry's end
  alignas(16) uint16_t ypos[256];    // vertical position (9 or 10 bits)
  alignas(16) uint16_t rows[256];    // height in render lines; 0 past the count
  int16_t x[256];                    // picture x of the left edge
  uint8_t w[256];                    // width in cells
  uint16_t attr[256];                // pattern, palette, flips, priority
  uint64_t palpri[256];              // for every byte: the bits its opaque pixels get
  uint8_t copy[1024];
};
sprite_chain chain;

constexpr uint32_t SPRITE_TABLE_BYTES = 128 * 8;

// The table's bytes from VRAM address table on, wrapping at 64 KB.
inline size_t table_head(uint32_t table) { return std::min<size_t>(SPRITE_TABLE_BYTES, 0x10000 - table); }

bool chain_current(uint32_t table, bool il)
{
  if (!chain.valid || chain.table != table || chain.il != il)
    return false;
  const size_t head = std::min(chain.span, table_head(table));
  return !std::memcmp(chain.copy, vdp_vram + table, head) &&
         !std::memcmp(chain.copy + head, vdp_vram, chain.span - head);
}

void chain_walk(uint32_t table, bool il)
{
  const size_t head = table_head(table);
  std::memcpy(chain.copy, vdp_vram + table, head);
  std::memcpy(chain.copy + head, vdp_vram, SPRITE_TABLE_BYTES - head);
  chain.valid = true;
  chain.table = table;
  chain.il = il;
  const unsigned ymask = il ? 0x3FF : 0x1FF;
  const unsigned hshift = il ? 4 : 3;   // 8 or 16 render lines per cell
  uint32_t a = table;
  int n = 0;
  unsigned last = 0;   // the highest entry number gone through
  for (;;) {
    const uint8_t *e = vdp_vram + a;
    chain.ypos[n] = (uint16_t)((unsigned)(e[0] << 8 | e[1]) & ymask);
    chain.rows[n] = (uint16_t)(((e[2] & 3u) + 1) << hshift);
    chain.w[n] = (uint8_t)(((e[2] >> 2) & 3u) + 1);
    chain.attr[n] = (uint16_t)(e[4] << 8 | e[5]);
    chain.palpri[n] = ONES * ((e[4] >> 5 & 3u) << 4 | ((e[4] & 0x80) ? PRI_BIT : 0u));
    chain.x[n] = (int16_t)(((e[6] & 1) << 8 | e[7]) - 128);
    n++;
    const unsigned link = e[3] & 0x7Fu;
    if (!link || n >= 255)
      break;
    a = (table + 8 * link) & 0xFFF8;
    last = std::max(last, link);
  }
  chain.span = 8 * ((size_t)last + 1);
  chain.count = n;
  for (; n & 7; n++)
    chain.rows[n] = 0;   // the last group of eight is tested whole
}

// One sprite on a line: the cells it may draw, from pattern-row VRAM
// address addr on, step apart; its palette and priority for every byte
// (the bits its opaque pixels get); and the first cell's picture x.
struct sprite_run {
  uint8_t *o;
  int cells;
  uint32_t addr, step;
  uint64_t palpri;
  int sx;
};

// The masks of the picture bytes of a cell at picture x sx in a picture
// width wide: 0xFF on those inside it.
inline uint64_t clip_mask(int sx, int width)
{
  if (sx < 0)
    return bytes_from(-sx);
  if (sx > width - 8)
    return ~bytes_from(width - sx);
  return ~0ull;
}

// Plots a sprite's cells at run.o, run.o + 8, ... (two at a time with
// SSE2). The cells that stick out of the picture are plotted whole (into
// the work buffer's margins, or the part of it right of a 32-cell picture,
// which the caller clears again).
// A pixel already there (from an earlier-plotted, lower sprite) inside the
// picture and under an opaque one is a collision, unless it is one of the
// two shadow/highlight operator colours 0x3E and 0x3F. With COLLIDE, returns
// whether there was one; else they are not looked for.
template <bool HF, bool COLLIDE>
bool sprite_draw(const sprite_run &run, int width)
{
  uint8_t *o = run.o;
  uint32_t addr = run.addr;
#if defined(__SSE2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const __m128i low4 = _mm_set1_epi8(0x0F), zero = _mm_setzero_si128();
  const __m128i palpri = _mm_set1_epi64x((int64_t)run.palpri);
  __m128i collide = zero;
  // One or two cells (8 bytes each) over the old bytes, from their rows (4
  // bytes each, in the low half) as row_pixels splits them; a flipped row
  // comes with its bytes reversed, and each byte's right pixel goes first.
  const auto plot = [&](__m128i rows, __m128i old, __m128i clip) {
    const __m128i left = _mm_and_si128(_mm_srli_epi16(rows, 4), low4);
    const __m128i right = _mm_and_si128(rows, low4);
    const __m128i px = HF ? _mm_unpacklo_epi8(right, left) : _mm_unpacklo_epi8(left, right);
    const __m128i clear = _mm_cmpeq_epi8(px, zero);
    if (COLLIDE) {
      // Old colours 1 to 0x3D: + 0x42, above 0x42 taken signed (0x3E and
      // 0x3F go past 0x7F).
      const __m128i oldc = _mm_and_si128(old, _mm_set1_epi8(COLOUR_BITS));
      const __m128i hit = _mm_cmpgt_epi8(_mm_add_epi8(oldc, _mm_set1_epi8(0x42)), _mm_set1_epi8(0x42));
      collide = _mm_or_si128(collide, _mm_andnot_si128(clear, _mm_and_si128(hit, clip)));
    }
    return _mm_or_si128(_mm_and_si128(old, clear), _mm_andnot_si128(clear, _mm_or_si128(px, palpri)));
  };
  // Only a sprite sticking out of the picture needs its cells clipped.
  const bool inside = run.sx >= 0 && run.sx + 8 * (run.cells - 1) <= width - 8;
  const __m128i all = _mm_set1_epi8(-1);
  int k = 0;
  for (; k + 1 < run.cells; k += 2, o += 16, addr += 2 * run.step) {
    uint32_t r0 = vram_row(addr), r1 = vram_row(addr + run.step);
    if (!(r0 | r1))
      continue;
    if (HF) {
      r0 = __builtin_bswap32(r0);
      r1 = __builtin_bswap32(r1);
    }
    const __m128i clip = !COLLIDE ? zero
                         : inside  ? all
                                   : _mm_set_epi64x((int64_t)clip_mask(run.sx + 8 * k + 8, width),
                                                    (int64_t)clip_mask(run.sx + 8 * k, width));
    _mm_storeu_si128((__m128i *)o, plot(_mm_cvtsi64_si128((int64_t)((uint64_t)r1 << 32 | r0)),
                                        _mm_loadu_si128((const __m128i *)o), clip));
  }
  if (k < run.cells) {
    uint32_t raw = vram_row(addr);
    if (raw) {
      if (HF)
        raw = __builtin_bswap32(raw);
      const __m128i clip = COLLIDE ? _mm_cvtsi64_si128((int64_t)clip_mask(run.sx + 8 * k, width)) : zero;
      _mm_storel_epi64((__m128i *)o, plot(_mm_cvtsi32_si128((int)raw),
                                          _mm_loadl_epi64((const __m128i *)o), clip));
    }
  }
  return COLLIDE && _mm_movemask_epi8(collide);
#else
  // Per byte of the old colours, bit 7 of + 0x7F is set for 1 and above, of
  // + 0x42 for 0x3E and above (colours are below 0x40, so no carry crosses a
  // byte).
  uint64_t collide = 0;
  for (int k = 0; k < run.cells; k++, o += 8, addr += run.step) {
    uint32_t raw = vram_row(addr);
    if (!raw)
      continue;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    raw = __builtin_bswap32(raw);
#endif
    uint64_t px = vdp_rowpixels(raw, 0);
    if (HF)
      px = __builtin_bswap64(px);
    const uint64_t m = vdp_opaquemask(px);
    const uint64_t old = vdp_load8(o);
    if (COLLIDE) {
      const uint64_t oldc = old & ONES * COLOUR_BITS;
      collide |= (oldc + ONES * 0x7F) & ~(oldc + ONES * 0x42) & m & clip_mask(run.sx + 8 * k, width);
    }
    vdp_store8(o, (old & ~m) | ((px | run.palpri) & m));
  }
  return collide & (ONES * 0x80);
#endif
}

} // namespace

void vdp_sprites(unsigned int L, uint8_t *out)
{
  const uint8_t *r = vdp_reg;
  const bool h40 = r[12] & 1;
  const bool il = (r[12] & 6) == 6;
  const int maxslots = h40 ? 20 : 16;
  int budget = h40 ? 40 : 32;
  const int width = h40 ? 320 : 256;
  const uint32_t table = (uint32_t)(r[5] & 0x7F) << 9;
  const int line = (int)L;

  // The entries on this line, in chain order, up to the per-line maximum;
  // entries off the line lead on too.
  if (!chain_current(table, il))
    chain_walk(table, il);
  uint8_t slot[20];   // chain positions
  int n = 0;
  const int ytop = il ? 256 : 128;
  const unsigned liney = (unsigned)(line + ytop);   // the line in vertical-position units
#if defined(__SSE2__)
  // Eight entries at a time: the line is on an entry when line - y, taken
  // unsigned, is below its height, so that the height less it (saturating)
  // is not 0.
  const __m128i lv = _mm_set1_epi16((short)liney), zero = _mm_setzero_si128();
  for (int i = 0; i < chain.count && n < maxslots; i += 8) {
    const __m128i d = _mm_sub_epi16(lv, _mm_load_si128((const __m128i *)(chain.ypos + i)));
    const __m128i left = _mm_subs_epu16(_mm_load_si128((const __m128i *)(chain.rows + i)), d);
    unsigned bits = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(left, zero)) & 0xFFFFu;
    for (; bits && n < maxslots; bits &= bits - 1, bits &= bits - 1)   // two mask bits an entry
      slot[n++] = (uint8_t)(i + __builtin_ctz(bits) / 2);
  }
#else
  for (int i = 0; i < chain.count && n < maxslots; i++)
    if (liney - chain.ypos[i] < chain.rows[i])
      slot[n++] = (uint8_t)i;
#endif
  if (!n)
    return;

  // The cells each draws: an entry at x -128 draws none and ends the line's
  // sprites; the line has a budget of cells. Those after the budget is spent
  // draw nothing.
  int cells[20];
  int drawn = 0;
  for (int i = 0; i < n; i++) {
    const int x = chain.x[slot[i]];
    if (x == -128)
      break;
    if (x == -127)
      ui_log_verbose("Warning: Use of hpos = 1 in plotter");
    cells[i] = std::min<int>(chain.w[slot[i]], budget);
    budget -= cells[i];
    if (cells[i])
      drawn = i + 1;
  }

  // Collisions are only looked for while the status bit is clear: once set
  // it stays until the status is read, and another one changes nothing.
  const bool seek = !vdp_collision;
  bool collide = false;
  for (int i = drawn - 1; i >= 0; i--) {
    const int s = slot[i];
    const int x = chain.x[s], w = chain.w[s];
    const int h = chain.rows[s] >> 3;   // in 8-line rows of pattern data
    // The drawable cells on the picture: those wholly left or right of it
    // draw nothing.
    int c = 0, end = cells[i];
    while (c < end && x + 8 * c <= -8)
      c++;
    while (end > c && x + 8 * (end - 1) >= width)
      end--;
    if (c >= end)
      continue;
    const uint16_t attr = chain.attr[s];
    const uint32_t start = (uint32_t)(attr & 0x7FF) << (il ? 6 : 5);
    int rr = line - (chain.ypos[s] - ytop);
    if (attr & 0x1000)
      rr = 8 * h - 1 - rr;
    // Screen cell c shows cell column k = c, or w - 1 - c when flipped; the
    // columns lie 32 * h bytes apart.
    const uint32_t colstep = 32 * (uint32_t)h;
    const bool hf = attr & 0x800;
    sprite_run run;
    run.sx = x + 8 * c;
    run.o = out + run.sx;
    run.cells = end - c;
    run.addr = start + 4 * (uint32_t)rr + (hf ? (uint32_t)(w - 1 - c) : (uint32_t)c) * colstep;
    run.step = hf ? 0 - colstep : colstep;
    run.palpri = chain.palpri[s];
    if (seek)
      collide |= hf ? sprite_draw<true, true>(run, width) : sprite_draw<false, true>(run, width);
    else
      hf ? sprite_draw<true, false>(run, width) : sprite_draw<false, false>(run, width);
  }
  if (collide)
    vdp_collision = 1;
  // Cells sticking out right of a 32-cell picture lie inside the buffer's
  // 320 bytes: take them out again.
  if (!h40)
    std::memset(out + 256, 0, MARGIN);
}

namespace {

typedef uint8_t v16 __attribute__((vector_size(16)));
typedef int8_t sv16 __attribute__((vector_size(16)));   // for signed compares

inline v16 load16(const uint8_t *p)
{
  v16 v;
  std::memcpy(&v, p, 16);
  return v;
}

inline v16 select16(v16 m, v16 a, v16 b) { return (a & m) | (b & ~m); }

// 0xFF in the bytes whose colour is not 0 (taken signed, a colour is not
// negative).
inline v16 opaque16(v16 x)
{
  const v16 zero = {};
  return (v16)((sv16)(x & COLOUR_BITS) > (sv16)zero);
}

inline v16 max16(v16 x, v16 y) { return x > y ? x : y; }

// The layer pick - the first opaque one of high A, high B, A, B - as a key
// whose unsigned order is that order: for each opaque pixel its priority in
// bit 7, bit 6 (never set in a work-buffer byte) set for layer A, its colour
// below; transparent pixels have 0. The greater key wins.
inline v16 layer_pick(v16 la, v16 lb)
{
  return max16((la | 0x40) & opaque16(la), lb & opaque16(lb));
}

// Mixing with shadow/highlight, sixteen pixels at a time. Sprite colours
// 0x3F (shadow) and 0x3E (highlight) act on what lies beneath instead of
// showing. What lies beneath is the layer pick: the first opaque one of high
// A, high B, A, B, else the background. A sprite of another colour shows when
// it has priority or no opaque high-priority layer pixel is on top of it.
// Shadow: where neither layer has priority and no sprite shows or acts
// (with a sprite shown only when it lacks priority too), and under the
// shadow operator unless a high-priority layer pixel it lacks priority over
// is on top. Highlight: under the highlight operator where a layer has
// priority, unless a high-priority layer pixel it lacks priority over is on
// top. (A sprite priority bit only comes with an opaque sprite pixel.)
void mix_shadow(const uint8_t *spr, const uint8_t *a, const uint8_t *b, uint8_t bg,
                vdp_pixel *out)
{
  const v16 zero = {};
  const v16 colour = zero + COLOUR_BITS, bgv = zero + bg;
  for (int i = 0; i < 320; i += 16) {
    const v16 rs = load16(spr + i), ra = load16(a + i), rb = load16(b + i);
    const v16 s = rs & colour;
    const v16 so = opaque16(rs);
    // Priority: bit 7, the sign taken signed.
    const v16 sh = (v16)((sv16)rs < (sv16)zero), ah = (v16)((sv16)ra < (sv16)zero);
    const v16 bh = (v16)((sv16)rb < (sv16)zero);
    const v16 lpri = ah | bh;           // a layer cell with priority
    const v16 pick = layer_pick(ra, rb);
    const v16 top = (v16)((sv16)pick < (sv16)zero);   // an opaque high-priority layer pixel
    v16 v = (pick & colour) | (bgv & (v16)(pick == zero));
    const v16 opshadow = (v16)(s == 0x3F), ophigh = (v16)(s == 0x3E);
    const v16 shown = so & ~opshadow & ~ophigh & (sh | ~top);
    const v16 acts = sh | ~top;         // an operator that is not covered
    const v16 shadow = (~lpri & ~so) | (shown & ~lpri & ~sh) | (opshadow & acts);
    const v16 high = ophigh & lpri & acts;
    v = select16(shown, s, v) | (shadow & VDP_SHADOW) | (high & VDP_HIGHLIGHT);
    std::memcpy(out + i, &v, 16);
  }
}

// Mixing without shadow/highlight, sixteen pixels at a time: the first
// opaque one of high sprite, high A, high B, low sprite, low A, low B, else
// the background. The layer pick's key with bit 6 cleared against the
// sprite's, bit 6 set: the greater wins.
void mix_plain(const uint8_t *spr, const uint8_t *a, const uint8_t *b, uint8_t bg,
               vdp_pixel *out)
{
  const v16 zero = {};
  const v16 colour = zero + COLOUR_BITS, above = zero + 0x40, bgv = zero + bg;
  for (int i = 0; i < 320; i += 16) {
    const v16 s = load16(spr + i), la = load16(a + i), lb = load16(b + i);
    const v16 top = max16((s | above) & opaque16(s), layer_pick(la, lb) & ~above);
    const v16 v = (top & colour) | (bgv & (v16)(top == zero));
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
  alignas(16) uint8_t spr[SIZE], la[SIZE], lb[SIZE];
  std::memset(spr, 0, sizeof(spr));
  std::memset(la, 0, sizeof(la));
  std::memset(lb, 0, sizeof(lb));
  uint8_t *const S = spr + MARGIN, *const A = la + MARGIN, *const B = lb + MARGIN;
  const unsigned L = (vdp_reg[12] & 6) == 6 ? 2 * line + (field & 1) : line;
  if (vdp_layerS || vdp_layerSp)
    vdp_sprites(L, S);
  if (vdp_layerA || vdp_layerAp) {
    vdp_newlayer(L, A, 0);
    if (vdp_layerW || vdp_layerWp)
      vdp_newwindow(L, A);
  }
  if (vdp_layerB || vdp_layerBp)
    vdp_newlayer(L, B, 1);
  if (vdp_reg[12] & 8)
    mix_shadow(S, A, B, bg, out);
  else
    mix_plain(S, A, B, bg, out);
}
