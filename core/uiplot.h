// Pixel conversion for both front ends: a cache of screen pixel values for
// the 64 colour-RAM entries (normal, highlighted, shadowed), conversion of
// vdp_pixel lines into 16- or 32-bit screen pixels, and line copiers at 1:1
// or double size with change detection and interlace blending. Every buffer
// belongs to the caller; widths are in source pixels.
#pragma once
#include <cstdint>

#include "vdp.h"

// Screen pixel values indexed by a vdp_pixel byte: 0-63 normal, 64-127
// highlighted, 128-191 shadowed. 16-bit output uses the low 16 bits.
extern uint32_t uiplot_palcache[192];

// Bit positions of the 5-bit red, green and blue fields of the screen format.
void uiplot_setshifts(int red, int green, int blue);
// Rebuilds the entries of every colour whose dirty flag is set (all 64 when
// force is non-zero) and clears those flags.
void uiplot_checkpalcache(int force);

// dst[k] = cache entry of src[k], for width rounded down to a multiple of 4.
void uiplot_convertdata16(const vdp_pixel *src, uint16_t *dst, unsigned int width);
void uiplot_convertdata32(const vdp_pixel *src, uint32_t *dst, unsigned int width);

// 1:1 copies that write only what differs from old (the line drawn at the
// same place before); the 16-bit form works on pairs of pixels.
void uiplot_render16_x1(const uint16_t *src, const uint16_t *old, uint16_t *dst,
                        unsigned int width);
void uiplot_render32_x1(const uint32_t *src, const uint32_t *old, uint32_t *dst,
                        unsigned int width);
// Double size: pixel k becomes pixels 2k and 2k + 1 of dst and of the row
// pitch bytes below. A null old writes everything.
void uiplot_render16_x2(const uint16_t *src, const uint16_t *old, uint16_t *dst,
                        unsigned int pitch, unsigned int width);
void uiplot_render32_x2(const uint32_t *src, const uint32_t *old, uint32_t *dst,
                        unsigned int pitch, unsigned int width);
// Double width, one row.
void uiplot_render16_x2h(const uint16_t *src, const uint16_t *old, uint16_t *dst,
                         unsigned int width);
void uiplot_render32_x2h(const uint32_t *src, const uint32_t *old, uint32_t *dst,
                         unsigned int width);
// The average of two fields' lines, each pixel doubled horizontally.
void uiplot_irender16_weavefilter(const uint16_t *a, const uint16_t *b, uint16_t *dst,
                                  unsigned int width);
void uiplot_irender32_weavefilter(const uint32_t *a, const uint32_t *b, uint32_t *dst,
                                  unsigned int width);
