// Pixel conversion and scaling. The 16-bit routines move two pixels at a time
// as one 32-bit unit with pixel 2k in the low half (pixel order on a
// little-endian host); memcpy keeps those accesses free of alignment and
// aliasing trouble and compiles to plain loads and stores.
#include "uiplot.h"

#include <cstring>

uint32_t uiplot_palcache[192];

namespace {

// All three stay 0 until uiplot_setshifts runs, and pack would then merge red, green and blue onto
// the same bits.
int shift_r = 0, shift_g = 0, shift_b = 0;

inline uint32_t load32(const void *p)
{
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void store32(void *p, uint32_t v) { std::memcpy(p, &v, 4); }

inline uint32_t pack(unsigned r, unsigned g, unsigned b)
{
  return (uint32_t)r << shift_r | (uint32_t)g << shift_g | (uint32_t)b << shift_b;
}

// One 16-bit pixel written as a doubled pair.
inline uint32_t twice16(uint16_t p) { return (uint32_t)p | (uint32_t)p << 16; }

} // namespace

// Entries already in uiplot_palcache keep the old layout, so a change of shifts needs
// uiplot_checkpalcache with force set before the next conversion.
void uiplot_setshifts(int red, int green, int blue)
{
  shift_r = red;
  shift_g = green;
  shift_b = blue;
}

void uiplot_checkpalcache(int force)
{
  for (int i = 0; i < 64; i++) {
    if (!force && !vdp_cramf[i])
      continue;
    vdp_cramf[i] = 0;
    const uint8_t hi = vdp_cram[2 * i], lo = vdp_cram[2 * i + 1];
    const unsigned r = (lo >> 1) & 7, g = (lo >> 5) & 7, b = (hi >> 1) & 7;
    // Each 3-bit component is scaled to fit a 5-bit field: 0-28 normal, 16-30 highlighted, 0-14
    // shadowed. For the bytes 0x0E, 0x24 the components are r = 2, g = 1, b = 7, giving 8, 4, 28
    // normal, 20, 18, 30 highlighted and 4, 2, 14 shadowed.
    uiplot_palcache[i] = pack(4 * r, 4 * g, 4 * b);
    uiplot_palcache[64 + i] = pack(2 * r + 16, 2 * g + 16, 2 * b + 16);
    uiplot_palcache[128 + i] = pack(2 * r, 2 * g, 2 * b);
  }
}

// Source bytes index the cache unchecked, so they must be below 192. A width of 10 converts 8
// pixels and leaves the last two of dst untouched.
void uiplot_convertdata16(const vdp_pixel *src, uint16_t *dst, unsigned int width)
{
  const uint32_t *c = uiplot_palcache;
  for (unsigned int k = 0; k + 4 <= width; k += 4) {
    // The even pixel is masked so that high bits of its 32-bit entry cannot spill into its
    // neighbour; the shift discards those of the odd one.
    store32(dst + k, (c[src[k]] & 0xFFFF) | c[src[k + 1]] << 16);
    store32(dst + k + 2, (c[src[k + 2]] & 0xFFFF) | c[src[k + 3]] << 16);
  }
}

void uiplot_convertdata32(const vdp_pixel *src, uint32_t *dst, unsigned int width)
{
  const uint32_t *c = uiplot_palcache;
  for (unsigned int k = 0; k + 4 <= width; k += 4) {
    dst[k] = c[src[k]];
    dst[k + 1] = c[src[k + 1]];
    dst[k + 2] = c[src[k + 2]];
    dst[k + 3] = c[src[k + 3]];
  }
}

// One changed pixel rewrites its whole pair. Unlike in the doubling routines, old is read
// unconditionally and must not be null.
void uiplot_render16_x1(const uint16_t *src, const uint16_t *old, uint16_t *dst,
                        unsigned int width)
{
  for (unsigned int k = 0; k + 2 <= width; k += 2) {
    const uint32_t v = load32(src + k);
    if (v != load32(old + k))
      store32(dst + k, v);
  }
}

void uiplot_render32_x1(const uint32_t *src, const uint32_t *old, uint32_t *dst,
                        unsigned int width)
{
  for (unsigned int k = 0; k < width; k++) {
    if (src[k] != old[k])
      dst[k] = src[k];
  }
}

void uiplot_render16_x2(const uint16_t *src, const uint16_t *old, uint16_t *dst,
                        unsigned int pitch, unsigned int width)
{
  // The pitch counts bytes, so the second row is found through a byte pointer before any pixel
  // arithmetic.
  uint8_t *row2 = reinterpret_cast<uint8_t *>(dst) + pitch;
  for (unsigned int k = 0; k + 2 <= width; k += 2) {
    const uint32_t v = load32(src + k);
    // An unchanged pair is skipped with one comparison; otherwise the inner loop tests each pixel,
    // so only the changed one is written.
    if (old && v == load32(old + k))
      continue;
    for (unsigned int j = 0; j < 2; j++) {
      if (old && src[k + j] == old[k + j])
        continue;
      const uint32_t d = twice16(src[k + j]);
      store32(dst + 2 * (k + j), d);
      // The offset is in bytes here but in 16-bit pixels for dst: pixel 3 lands at dst + 6 and at
      // row2 + 12, the same column.
      store32(row2 + 4 * (k + j), d);
    }
  }
}

void uiplot_render32_x2(const uint32_t *src, const uint32_t *old, uint32_t *dst,
                        unsigned int pitch, unsigned int width)
{
  uint32_t *row2 = reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(dst) + pitch);
  for (unsigned int k = 0; k < width; k++) {
    const uint32_t v = src[k];
    if (old && v == old[k])
      continue;
    dst[2 * k] = dst[2 * k + 1] = v;
    row2[2 * k] = row2[2 * k + 1] = v;
  }
}

void uiplot_render16_x2h(const uint16_t *src, const uint16_t *old, uint16_t *dst,
                         unsigned int width)
{
  // Pixels are taken in pairs, so the last one of an odd width is not drawn.
  for (unsigned int k = 0; k + 2 <= width; k += 2) {
    const uint32_t v = load32(src + k);
    if (old && v == load32(old + k))
      continue;
    for (unsigned int j = 0; j < 2; j++) {
      if (old && src[k + j] == old[k + j])
        continue;
      store32(dst + 2 * (k + j), twice16(src[k + j]));
    }
  }
}

void uiplot_render32_x2h(const uint32_t *src, const uint32_t *old, uint32_t *dst,
                         unsigned int width)
{
  for (unsigned int k = 0; k < width; k++) {
    const uint32_t v = src[k];
    if (old && v == old[k])
      continue;
    dst[2 * k] = dst[2 * k + 1] = v;
  }
}

void uiplot_irender16_weavefilter(const uint16_t *a, const uint16_t *b, uint16_t *dst,
                                  unsigned int width)
{
  // Each mask covers one colour field in both packed pixels. Applied again after halving, it drops
  // the half bit of an odd sum in the upper pixel, which would otherwise land below that pixel's
  // field. Fields of 10 and 13 average to 23 >> 1 = 11.
  const uint32_t mr = 31u << shift_r | 31u << (shift_r + 16);
  const uint32_t mg = 31u << shift_g | 31u << (shift_g + 16);
  const uint32_t mb = 31u << shift_b | 31u << (shift_b + 16);
  for (unsigned int k = 0; k + 2 <= width; k += 2) {
    const uint32_t va = load32(a + k), vb = load32(b + k);
    // Each field sum stays within 6 bits below the next field's start, so
    // both halves are averaged at once.
    const uint32_t r = ((((va & mr) >> shift_r) + ((vb & mr) >> shift_r)) >> 1 << shift_r) & mr;
    const uint32_t g = ((((va & mg) >> shift_g) + ((vb & mg) >> shift_g)) >> 1 << shift_g) & mg;
    const uint32_t bl = ((((va & mb) >> shift_b) + ((vb & mb) >> shift_b)) >> 1 << shift_b) & mb;
    const uint32_t v = r | g | bl;
    // The low half holds pixel k and the high half pixel k + 1, so they fill dst from 2k and from
    // 2k + 2.
    store32(dst + 2 * k, twice16((uint16_t)v));
    store32(dst + 2 * k + 2, twice16((uint16_t)(v >> 16)));
  }
}

void uiplot_irender32_weavefilter(const uint32_t *a, const uint32_t *b, uint32_t *dst,
                                  unsigned int width)
{
  for (unsigned int k = 0; k < width; k++) {
    // Halving before adding keeps the sum within 32 bits, but each input loses its lowest bit: 5
    // and 7 give 2 + 3 = 5. The shift covers the whole word, so a field's lowest bit moves to the
    // bit just beneath that field.
    const uint32_t v = (a[k] >> 1) + (b[k] >> 1);
    dst[2 * k] = dst[2 * k + 1] = v;
  }
}
