// Pixel conversion: the colour cache, line conversion and the scaling
// copiers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "headless.h"
#include "uiplot.h"
#include "vdp.h"

namespace {

// Stores the word high byte first, straight into vdp_cram. No vdp_cramf flag is set here, so a
// test must either force the rebuild with uiplot_checkpalcache(1) or set the flag itself before
// the cache picks up the colour.
void set_cram(unsigned i, uint16_t w)
{
  vdp_cram[2 * i] = (uint8_t)(w >> 8);
  vdp_cram[2 * i + 1] = (uint8_t)w;
}

// Takes 3-bit levels, 0 to 7, and puts blue in bits 9-11, green in bits 5-7 and red in bits 1-3.
// cramword(7, 7, 7) gives 0x0EEE.
uint16_t cramword(unsigned r, unsigned g, unsigned b)
{
  return (uint16_t)(b << 9 | g << 5 | r << 1);
}

// Arguments are 5-bit fields, 0 to 31. Green starts at bit 6, so bit 5 stays clear, matching the
// shifts 11, 6, 0 chosen in SetUp.
uint32_t rgb565(unsigned r, unsigned g, unsigned b) { return r << 11 | g << 6 | b; }

class Uiplot : public ::testing::Test {
protected:
  void SetUp() override
  {
    headless_init();
    vdp_reset();
    // The shifts outlive a test, and setting them does not touch cached entries, so the forced
    // rebuild has to follow.
    uiplot_setshifts(11, 6, 0);
    uiplot_checkpalcache(1);
  }
  void TearDown() override { vdp_reset(); }
};

TEST_F(Uiplot, ColourCacheEntries)
{
  struct Case {
    unsigned r, g, b;
  };
  const Case cases[] = {{7, 7, 7}, {0, 0, 0}, {1, 2, 3}, {7, 0, 4}, {5, 6, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.r << "," << c.g << "," << c.b);
    set_cram(9, cramword(c.r, c.g, c.b));
    uiplot_checkpalcache(1);
    // The cache holds three banks of 64: normal, highlighted, shadowed. Level 5 becomes field 20
    // in the first, 2 * 5 + 16 = 26 in the second and 10 in the third.
    EXPECT_EQ(uiplot_palcache[9], rgb565(4 * c.r, 4 * c.g, 4 * c.b));
    EXPECT_EQ(uiplot_palcache[64 + 9], rgb565(2 * c.r + 16, 2 * c.g + 16, 2 * c.b + 16));
    EXPECT_EQ(uiplot_palcache[128 + 9], rgb565(2 * c.r, 2 * c.g, 2 * c.b));
  }
  // White and black in numbers.
  set_cram(1, 0x0EEE);
  set_cram(2, 0x0000);
  uiplot_checkpalcache(1);
  EXPECT_EQ(uiplot_palcache[1], 28u * 2048 + 28 * 64 + 28);
  EXPECT_EQ(uiplot_palcache[65], 30u * 2048 + 30 * 64 + 30);
  EXPECT_EQ(uiplot_palcache[129], 14u * 2048 + 14 * 64 + 14);
  EXPECT_EQ(uiplot_palcache[2], 0u);
  EXPECT_EQ(uiplot_palcache[130], 0u);
  // Highlighting lifts even black to the middle of the range, field 16 of 31.
  EXPECT_EQ(uiplot_palcache[66], 16u << 11 | 16u << 6 | 16u);
  // The unused bits of a colour word are ignored.
  set_cram(3, 0xF111);
  // 0xF111 sets only bits 15-12, 8, 4 and 0, none of which belongs to a level, so the entry must
  // come out black.
  uiplot_checkpalcache(1);
  EXPECT_EQ(uiplot_palcache[3], 0u);

  // A 32-bit format: fields at the top of each byte; 8-bit levels 0-224
  // normal, 0-112 shadowed, 128-240 highlighted.
  uiplot_setshifts(19, 11, 3);
  set_cram(4, cramword(7, 1, 0));
  uiplot_checkpalcache(1);
  EXPECT_EQ(uiplot_palcache[4], 224u << 16 | 32u << 8 | 0u);
  EXPECT_EQ(uiplot_palcache[64 + 4], 240u << 16 | 144u << 8 | 128u);
  EXPECT_EQ(uiplot_palcache[128 + 4], 112u << 16 | 16u << 8 | 0u);
}

TEST_F(Uiplot, OnlyDirtyColoursAreRebuilt)
{
  // The forced rebuild in SetUp must leave no colour marked, or the check of entry 6 below would
  // prove nothing.
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(vdp_cramf[i], 0) << i;
  const uint32_t before6 = uiplot_palcache[6];
  // A colour written through the data port marks its entry ...
  vdp_storectrl(0x8F02);
  // Colours take two bytes each, so address 0x0A is entry 5. The control words go in pairs, and
  // the data word must come after the second one.
  vdp_storectrl(0xC00A);   // CRAM entry 5
  vdp_storectrl(0x0000);
  vdp_storedata(cramword(7, 0, 0));
  EXPECT_EQ(vdp_cramf[5], 1);
  // ... one changed behind the cache's back is not rebuilt.
  set_cram(6, cramword(0, 7, 0));
  uiplot_checkpalcache(0);
  EXPECT_EQ(uiplot_palcache[5], rgb565(28, 0, 0));
  EXPECT_EQ(uiplot_palcache[64 + 5], rgb565(30, 16, 16));
  EXPECT_EQ(uiplot_palcache[128 + 5], rgb565(14, 0, 0));
  EXPECT_EQ(uiplot_palcache[6], before6);
  // Rebuilding an entry also clears its mark.
  EXPECT_EQ(vdp_cramf[5], 0);
  // A forced rebuild takes every colour.
  uiplot_checkpalcache(1);
  EXPECT_EQ(uiplot_palcache[6], rgb565(0, 28, 0));
  // New shifts alone leave the cache as it was.
  uiplot_setshifts(0, 5, 10);
  uiplot_checkpalcache(0);
  EXPECT_EQ(uiplot_palcache[6], rgb565(0, 28, 0));
  uiplot_checkpalcache(1);
  EXPECT_EQ(uiplot_palcache[6], 28u << 5);
}

TEST_F(Uiplot, ConvertLines)
{
  // Red and green together spell out the index, so all 64 colours differ and a lookup of the wrong
  // normal entry shows up.
  for (unsigned i = 0; i < 64; i++)
    set_cram(i, cramword(i & 7, (i >> 3) & 7, 7 - (i & 7)));
  uiplot_checkpalcache(1);
  std::vector<uint8_t> src(320);
  // Source bytes index the cache directly; running to 191 covers all three banks.
  for (unsigned k = 0; k < 320; k++)
    src[k] = (uint8_t)(k % 192);
  std::vector<uint16_t> d16(320, 0xBEEF);
  // The count is rounded down to a multiple of four: 318 asks for 316 pixels, and the last two
  // keep their filler.
  uiplot_convertdata16(src.data(), d16.data(), 318);
  for (unsigned k = 0; k < 316; k++)
    ASSERT_EQ(d16[k], (uint16_t)uiplot_palcache[src[k]]) << k;
  EXPECT_EQ(d16[316], 0xBEEF);
  EXPECT_EQ(d16[317], 0xBEEF);

  std::vector<uint32_t> d32(320, 0xDEADBEEF);
  uiplot_convertdata32(src.data(), d32.data(), 320);
  for (unsigned k = 0; k < 320; k++)
    ASSERT_EQ(d32[k], uiplot_palcache[src[k]]) << k;
  std::fill(d32.begin(), d32.end(), 0xDEADBEEF);
  // Seven pixels round down to four, so index 3 is the last one written.
  uiplot_convertdata32(src.data(), d32.data(), 7);
  EXPECT_EQ(d32[3], uiplot_palcache[3]);
  EXPECT_EQ(d32[4], 0xDEADBEEFu);
}

TEST_F(Uiplot, RenderedLineToScreen)
{
  // A line from the renderer with shadow/highlight through the cache.
  vdp_reg[1] = 0x44;
  vdp_reg[12] = 0x89;
  vdp_reg[7] = 0x01;
  set_cram(1, cramword(6, 4, 2));
  // Marked by hand because set_cram does not do it and the next call rebuilds marked colours only.
  vdp_cramf[1] = 1;
  uiplot_checkpalcache(0);
  uint8_t line[320];
  vdp_renderline(0, line, 0);
  EXPECT_EQ(line[0], 0x81);   // background shadowed
  uint16_t out[320];
  uiplot_convertdata16(line, out, 320);
  // 0x81 is 128 + 1, the shadowed copy of colour 1, where each level is doubled: 6, 4, 2 become
  // 12, 8, 4.
  EXPECT_EQ(out[0], rgb565(12, 8, 4));
}

TEST_F(Uiplot, CopiersWriteOnlyChanges)
{
  const unsigned W = 10;
  std::vector<uint16_t> src(W), old(W);
  for (unsigned k = 0; k < W; k++)
    src[k] = old[k] = (uint16_t)(0x1000 + k);
  const uint16_t MARK = 0x5A5A;

  // x1: pairs that differ.
  old[3] = 0;
  std::vector<uint16_t> d1(W, MARK);
  uiplot_render16_x1(src.data(), old.data(), d1.data(), W);
  // Pixel 2 is unchanged but shares a pair with pixel 3, so both are copied.
  for (unsigned k = 0; k < W; k++)
    EXPECT_EQ(d1[k], (k == 2 || k == 3) ? src[k] : MARK) << k;
  // An odd last pixel is left out.
  old[8] = 0;
  std::vector<uint16_t> d1b(W, MARK);
  uiplot_render16_x1(src.data(), old.data(), d1b.data(), 9);
  EXPECT_EQ(d1b[8], MARK);
  // Put back so that pixel 3 is again the only difference for the doubling copiers.
  old[8] = src[8];

  // x2: pixels that differ, four screen pixels each; old == src writes none.
  const unsigned pitch = 64;   // bytes
  // Two screen rows of 32 pixels. The pitch is in bytes, so the second row starts at index pitch /
  // 2.
  std::vector<uint16_t> d2(2 * pitch / 2, MARK);
  uiplot_render16_x2(src.data(), src.data(), d2.data(), pitch, W);
  for (uint16_t v : d2)
    EXPECT_EQ(v, MARK);
  uiplot_render16_x2(src.data(), old.data(), d2.data(), pitch, W);
  for (unsigned k = 0; k < W; k++) {
    const uint16_t want = k == 3 ? src[k] : MARK;
    EXPECT_EQ(d2[2 * k], want) << k;
    EXPECT_EQ(d2[2 * k + 1], want) << k;
    EXPECT_EQ(d2[pitch / 2 + 2 * k], want) << k;
    EXPECT_EQ(d2[pitch / 2 + 2 * k + 1], want) << k;
  }
  std::fill(d2.begin(), d2.end(), MARK);
  // With no old line there is nothing to compare, and every pixel is written.
  uiplot_render16_x2(src.data(), nullptr, d2.data(), pitch, W);
  unsigned written = 0;
  // Counting this way works because no source value, 0x1000 to 0x1009, equals MARK.
  for (uint16_t v : d2)
    written += v != MARK;
  EXPECT_EQ(written, 4 * W);
  EXPECT_EQ(d2[pitch / 2 + 19], src[9]);
  // Index 20 is the first pixel past the doubled width and must stay untouched.
  EXPECT_EQ(d2[20], MARK);

  // x2h: one row.
  std::vector<uint16_t> dh(2 * W + 2, MARK);
  uiplot_render16_x2h(src.data(), old.data(), dh.data(), W);
  for (unsigned k = 0; k < W; k++)
    EXPECT_EQ(dh[2 * k], k == 3 ? src[k] : MARK) << k;
  uiplot_render16_x2h(src.data(), nullptr, dh.data(), W);
  for (unsigned k = 0; k < W; k++) {
    EXPECT_EQ(dh[2 * k], src[k]);
    EXPECT_EQ(dh[2 * k + 1], src[k]);
  }
  EXPECT_EQ(dh[2 * W], MARK);

  // 32-bit forms.
  std::vector<uint32_t> s32(W), o32(W);
  for (unsigned k = 0; k < W; k++)
    s32[k] = o32[k] = 0x10000000u + k;
  o32[7] = 1;
  const uint32_t M32 = 0xA5A5A5A5;
  std::vector<uint32_t> e1(W, M32);
  uiplot_render32_x1(s32.data(), o32.data(), e1.data(), W);
  // Unlike the 16-bit copier, this one decides pixel by pixel: 6 stays unwritten although its
  // neighbour 7 changed.
  for (unsigned k = 0; k < W; k++)
    EXPECT_EQ(e1[k], k == 7 ? s32[k] : M32) << k;
  std::vector<uint32_t> e2(2 * 32, M32);   // pitch 128 bytes = 32 pixels
  uiplot_render32_x2(s32.data(), o32.data(), e2.data(), 128, W);
  for (unsigned k = 0; k < W; k++) {
    const uint32_t want = k == 7 ? s32[k] : M32;
    EXPECT_EQ(e2[2 * k], want);
    EXPECT_EQ(e2[2 * k + 1], want);
    EXPECT_EQ(e2[32 + 2 * k], want);
    EXPECT_EQ(e2[32 + 2 * k + 1], want);
  }
  std::fill(e2.begin(), e2.end(), M32);
  uiplot_render32_x2(s32.data(), nullptr, e2.data(), 128, W);
  // The right-hand copy of the last pixel in the second row, index 51.
  EXPECT_EQ(e2[32 + 2 * 9 + 1], s32[9]);
  EXPECT_EQ(e2[2 * W], M32);
  std::vector<uint32_t> eh(2 * W + 1, M32);
  uiplot_render32_x2h(s32.data(), o32.data(), eh.data(), W);
  for (unsigned k = 0; k < W; k++)
    EXPECT_EQ(eh[2 * k + 1], k == 7 ? s32[k] : M32) << k;
  uiplot_render32_x2h(s32.data(), nullptr, eh.data(), W);
  EXPECT_EQ(eh[0], s32[0]);
  EXPECT_EQ(eh[2 * W - 1], s32[W - 1]);
  EXPECT_EQ(eh[2 * W], M32);
}

TEST_F(Uiplot, WeaveFilter)
{
  // Pure red (field 28) with black: red 14 in both output pixels.
  const uint16_t a[2] = {(uint16_t)rgb565(28, 0, 0), (uint16_t)rgb565(1, 31, 30)};
  const uint16_t b[2] = {0, (uint16_t)rgb565(2, 30, 31)};
  // Each input pixel yields two equal output pixels, hence twice the length.
  uint16_t d[4];
  uiplot_irender16_weavefilter(a, b, d, 2);
  EXPECT_EQ(d[0], rgb565(14, 0, 0));
  EXPECT_EQ(d[1], rgb565(14, 0, 0));
  EXPECT_EQ(d[2], rgb565(1, 30, 30));   // (1+2)>>1, (31+30)>>1, (30+31)>>1
  EXPECT_EQ(d[3], rgb565(1, 30, 30));

  // Every field averaged on its own, the bits outside the fields (bit 5 and
  // bit 16+ of a 5-5-5 layout at 11, 6, 0) dropped; many values.
  uint16_t sa[64], sb[64], sd[128];
  uint32_t s = 7;
  // A fixed seed makes the values the same on every run; the unsigned arithmetic wraps at 32 bits
  // by definition.
  for (int k = 0; k < 64; k++) {
    s = s * 1103515245u + 12345u;
    sa[k] = (uint16_t)(s >> 8);
    s = s * 1103515245u + 12345u;
    sb[k] = (uint16_t)(s >> 8);
  }
  uiplot_irender16_weavefilter(sa, sb, sd, 64);
  for (int k = 0; k < 64; k++) {
    uint32_t want = 0;
    // Each field is masked before adding, so no carry or stray bit reaches its neighbour, and the
    // halved sum fits five bits again.
    for (int sh : {11, 6, 0})
      want |= ((((unsigned)sa[k] >> sh & 31) + ((unsigned)sb[k] >> sh & 31)) >> 1) << sh;
    EXPECT_EQ(sd[2 * k], want) << k;
    EXPECT_EQ(sd[2 * k + 1], want) << k;
  }

  // 0xE0 + 0x20 is 0x100, which needs a ninth bit before halving to 0x80; losing that carry or
  // letting it spill into the next byte would show here. The second pair halves each byte
  // separately: 0x20 to 0x10 and 0xE0 to 0x70.
  const uint32_t a32[2] = {0xE0E0E0, 0x200000}, b32[2] = {0x202020, 0x00E000};
  uint32_t d32[4];
  uiplot_irender32_weavefilter(a32, b32, d32, 2);
  EXPECT_EQ(d32[0], 0x808080u);
  EXPECT_EQ(d32[1], 0x808080u);
  EXPECT_EQ(d32[2], 0x107000u);
  EXPECT_EQ(d32[3], 0x107000u);
}

} // namespace
