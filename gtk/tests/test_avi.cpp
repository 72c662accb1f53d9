// The AVI writer as a module, byte by byte: the header at its offsets, raw
// and MJPEG frame chunks, sound chunks, the sizes patched at close, and
// failures of the file (a full device, a file size limit, the 4 GiB limit
// of the format) that end in a clean error and a file that still reads.
#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

#include "testfs.h"
#include "avi.h"
#include "avicheck.h"
#include "aviread.h"

namespace {

class AviTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override
  {
    char tmpl[] = "/tmp/kes-avi-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
  std::string path(const char *name) const { return dir + "/" + name; }
};

// A frame of pixel art: 8 x 8 blocks of colours with one-pixel lines.
std::vector<uint8_t> test_frame(uint32_t w, uint32_t h, unsigned seed = 0)
{
  std::vector<uint8_t> f((size_t)3 * w * h);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      uint8_t *p = &f[(size_t)3 * (y * w + x)];
      const unsigned b = (x / 8 + y / 8 * 7 + seed) % 16;
      p[0] = (uint8_t)(b * 17);
      p[1] = (uint8_t)((b * 5 % 16) * 17);
      p[2] = (uint8_t)(((b + seed) * 11 % 16) * 17);
      if (x % 13 == seed % 13 || y % 11 == 5)
        p[0] = p[1] = p[2] = 0xE0;
    }
  }
  return f;
}

avi_params params(uint32_t w, uint32_t h, uint32_t fps1000, uint32_t quality = 100)
{
  return avi_params{w, h, 22050, fps1000, quality};
}

// The compressor was released: a later MJPEG recording opens and closes.
void expect_mjpeg_opens(const std::string &p)
{
  avi_params ap = params(16, 16, 30000);
  avi_handle *h = avi_open(p.c_str(), &ap, 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(avi_close(h), 0);
}


} // namespace

// The header's fields at their offsets, for both frame kinds and both rates.
TEST_F(AviTest, HeaderFieldsAtTheirOffsets)
{
  struct Case {
    uint32_t w, h, fps1000;
    int mjpeg;
    uint32_t usec;
  } cases[] = {
      {336, 240, 30000, 0, 33333},   // NTSC, every second field
      {336, 240, 25000, 1, 40000},   // PAL, every second field
      {322, 256, 60000, 0, 16666},
      {384, 304, 6000, 1, 166666},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " fps1000 " << c.fps1000);
    const std::string p = path("h.avi");
    avi_params ap = params(c.w, c.h, c.fps1000, 90);
    avi_handle *h = avi_open(p.c_str(), &ap, c.mjpeg);
    ASSERT_NE(h, nullptr) << std::strerror(errno);
    // The header is on disk before the first chunk, with zero sizes.
    aviread_file f = aviread(p);
    ASSERT_EQ(f.bytes.size(), 340u);
    EXPECT_EQ(f.u32(4), 0u);
    EXPECT_EQ(f.u32(48), 0u);
    EXPECT_EQ(f.u32(140), 0u);
    EXPECT_EQ(f.u32(272), 0u);
    EXPECT_EQ(f.u32(332), 0u);

    const uint64_t framebytes = (uint64_t)3 * c.w * c.h + 4ull * 22050 * 1000 / c.fps1000;
    const uint32_t rowbytes = (3 * c.w + 3) & ~3u;
    const struct {
      size_t at;
      const char *cc;
    } fourccs[] = {{0, "RIFF"},   {8, "AVI "},   {12, "LIST"},  {20, "hdrl"},  {24, "avih"},
                   {88, "LIST"},  {96, "strl"},  {100, "strh"}, {108, "vids"}, {172, "strf"},
                   {220, "LIST"}, {228, "strl"}, {232, "strh"}, {240, "auds"}, {304, "strf"},
                   {328, "LIST"}, {336, "movi"}};
    for (const auto &x : fourccs)
      EXPECT_EQ(f.cc(x.at), x.cc) << "at " << x.at;
    const struct {
      size_t at;
      uint32_t v;
    } u32s[] = {{16, 308},
                {28, 56},
                {32, c.usec},
                {36, (uint32_t)(framebytes * c.fps1000 / 1000)},
                {40, 0},
                {44, 0x100},
                {52, 0},
                {56, 2},
                {60, (uint32_t)(2 * framebytes)},
                {64, c.w},
                {68, c.h},
                {72, 0},
                {76, 0},
                {80, 0},
                {84, 0},
                {92, 124},
                {104, 64},
                {112, c.mjpeg ? 0x47504A4Du : 0},
                {116, 0},
                {120, 0},
                {124, 0},
                {128, c.usec},
                {132, 1000000},
                {136, 0},
                {144, (uint32_t)(2 * framebytes)},
                {148, 0},
                {152, 0},
                {156, 0},
                {160, 0},
                {164, c.w},
                {168, c.h},
                {176, 40},
                // BITMAPINFOHEADER
                {180, 40},
                {184, c.w},
                {188, c.h},
                {196, c.mjpeg ? 0x47504A4Du : 0},
                {200, rowbytes * c.h},
                {204, 0},
                {208, 0},
                {212, 0},
                {216, 0},
                {224, 100},
                {236, 64},
                {244, 0},
                {248, 0},
                {252, 0},
                {256, 0},
                {260, 1},
                {264, 22050},
                {268, 0},
                {276, 0},
                {280, 0},
                {284, 4},
                {288, 0},
                {292, 0},
                {296, 0},
                {300, 0},
                {308, 16},
                {316, 22050},
                {320, 88200}};
    for (const auto &x : u32s)
      EXPECT_EQ(f.u32(x.at), x.v) << "at " << x.at;
    EXPECT_EQ(f.u16(192), 1);    // planes
    EXPECT_EQ(f.u16(194), 24);   // bits per pixel
    EXPECT_EQ(f.u16(312), 1);    // PCM
    EXPECT_EQ(f.u16(314), 2);    // stereo
    EXPECT_EQ(f.u16(324), 4);    // block align
    EXPECT_EQ(f.u16(326), 16);   // bits per sample
    EXPECT_EQ(f.cc(112) == "MJPG", c.mjpeg == 1);
    ASSERT_EQ(avi_close(h), 0);
    f = aviread(p);
    expect_consistent(f);
    EXPECT_EQ(f.bytes.size(), 340u);
  }
}

TEST(AviDib, HeaderForBottomUpRows)
{
  uint8_t b[40];
  std::memset(b, 0xAA, sizeof b);
  EXPECT_EQ(dib_setheader(b, 322, 10), 968u * 10);
  aviread_file f;
  f.bytes.assign(b, b + 40);
  EXPECT_EQ(f.u32(0), 40u);
  EXPECT_EQ(f.u32(4), 322u);
  EXPECT_EQ(f.u32(8), 10u);
  EXPECT_EQ(f.u16(12), 1);
  EXPECT_EQ(f.u16(14), 24);
  EXPECT_EQ(f.u32(16), 0u);
  EXPECT_EQ(f.u32(20), 9680u);
  for (size_t at = 24; at < 40; at += 4)
    EXPECT_EQ(f.u32(at), 0u);
}

// Raw frames: rows bottom-up in blue, green, red order, padded with zeros to
// a multiple of 4; sound chunks carry their samples as written.
TEST_F(AviTest, RawFramesAndSoundChunks)
{
  for (uint32_t w : {336u, 322u, 1u}) {
    SCOPED_TRACE(testing::Message() << "width " << w);
    const uint32_t hgt = 5, rowbytes = (3 * w + 3) & ~3u;
    const std::string p = path("raw.avi");
    avi_params ap = params(w, hgt, 60000);
    avi_handle *h = avi_open(p.c_str(), &ap, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->rowbytes, rowbytes);
    std::vector<int16_t> snd(2 * 368);
    for (size_t i = 0; i < snd.size(); i++)
      snd[i] = (int16_t)(i * 977 - 30000);
    const std::vector<uint8_t> frame = test_frame(w, hgt, 3);
    ASSERT_EQ(avi_audio(h, snd.data(), 367), 0);
    ASSERT_EQ(avi_video(h, frame.data()), 0);
    ASSERT_EQ(avi_audio(h, snd.data(), 368), 0);
    ASSERT_EQ(avi_audio(h, snd.data(), 0), 0);
    ASSERT_EQ(avi_video_raw(h, frame.data()), 0);
    ASSERT_EQ(avi_close(h), 0);

    const aviread_file f = aviread(p);
    expect_consistent(f);
    ASSERT_EQ(f.chunks.size(), 5u);
    const char *order[] = {"01wb", "00db", "01wb", "01wb", "00db"};
    const uint32_t sizes[] = {367 * 4, rowbytes * hgt, 368 * 4, 0, rowbytes * hgt};
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(f.chunks[i].fourcc, order[i]);
      EXPECT_EQ(f.chunks[i].size, sizes[i]);
    }
    EXPECT_EQ(f.u32(272), 367u + 368u);
    EXPECT_EQ(f.u32(48), 2u);
    // Sound: little-endian left, right pairs.
    const aviread_chunk &a = f.chunks[2];
    for (size_t i = 0; i < 2 * 368; i++)
      ASSERT_EQ((int16_t)f.u16(a.offset + 2 * i), snd[i]) << i;
    // Picture: stored row r is frame row hgt - 1 - r, pixels as B, G, R.
    const aviread_chunk &v = f.chunks[1];
    for (uint32_t r = 0; r < hgt; r++) {
      const uint8_t *row = &f.bytes[v.offset + (size_t)r * rowbytes];
      const uint8_t *src = &frame[(size_t)3 * w * (hgt - 1 - r)];
      for (uint32_t x = 0; x < w; x++) {
        ASSERT_EQ(row[3 * x], src[3 * x + 2]);
        ASSERT_EQ(row[3 * x + 1], src[3 * x + 1]);
        ASSERT_EQ(row[3 * x + 2], src[3 * x]);
      }
      for (uint32_t k = 3 * w; k < rowbytes; k++)
        ASSERT_EQ(row[k], 0) << "padding byte " << k;
    }
    EXPECT_EQ(0, std::memcmp(&f.bytes[f.chunks[1].offset], &f.bytes[f.chunks[4].offset],
                             rowbytes * hgt));
  }
}

// MJPEG frames: each chunk one complete JPEG (JFIF) that libjpeg decodes to
// the frame within a small error, padded with 0 to 3 zero bytes that the
// chunk size counts; chunks that need no padding get none.
TEST_F(AviTest, MjpegChunksDecodeToTheFrame)
{
  const uint32_t w = 336, hgt = 240;
  const std::string p = path("mjpeg.avi");
  avi_params ap = params(w, hgt, 30000, 100);
  avi_handle *h = avi_open(p.c_str(), &ap, 1);
  ASSERT_NE(h, nullptr);
  std::vector<std::vector<uint8_t>> frames;
  const int16_t silence[2 * 8] = {};
  for (unsigned i = 0; i < 24; i++) {
    frames.push_back(test_frame(w, hgt, i));
    ASSERT_EQ(avi_audio(h, silence, 8), 0);
    ASSERT_EQ(avi_video(h, frames.back().data()), 0) << std::strerror(errno);
  }
  ASSERT_EQ(avi_close(h), 0);
  const aviread_file f = aviread(p);
  expect_consistent(f);
  ASSERT_EQ(f.count("00db"), frames.size());
  bool padded = false, unpadded = false;
  size_t k = 0;
  for (const auto &c : f.chunks) {
    if (c.fourcc != "00db")
      continue;
    SCOPED_TRACE(testing::Message() << "frame " << k);
    ASSERT_EQ(c.size % 4, 0u);
    const uint8_t *d = &f.bytes[c.offset];
    ASSERT_GE(c.size, 16u);
    EXPECT_EQ(d[0], 0xFF);
    EXPECT_EQ(d[1], 0xD8);
    EXPECT_EQ(std::string((const char *)d + 6, 4), "JFIF");
    // The image ends with its EOI marker, then only padding zeros.
    size_t end = c.size;
    while (end > 0 && d[end - 1] == 0 && c.size - end < 3)
      end--;
    ASSERT_GE(end, 2u);
    ASSERT_EQ(d[end - 2], 0xFF);
    ASSERT_EQ(d[end - 1], 0xD9);
    (c.size == end ? unpadded : padded) = true;
    uint32_t dw, dh;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(decode_jpeg(d, end, dw, dh, rgb));
    ASSERT_EQ(dw, w);
    ASSERT_EQ(dh, hgt);
    const std::vector<uint8_t> &src = frames[k++];
    long total = 0;
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); i++) {
      const int e = std::abs((int)rgb[i] - (int)src[i]);
      total += e;
      worst = std::max(worst, e);
    }
    EXPECT_LT((double)total / (double)rgb.size(), 1.0);
    EXPECT_LE(worst, 12);
  }
  EXPECT_TRUE(padded);
  EXPECT_TRUE(unpadded);
}

TEST_F(AviTest, ParametersTheFormatCannotHoldAreRefused)
{
  const std::string p = path("bad.avi");
  struct Case {
    avi_params ap;
    int mjpeg;
  } cases[] = {
      {{0, 240, 22050, 30000, 90}, 0},    {{336, 0, 22050, 30000, 90}, 1},
      {{336, 240, 0, 30000, 90}, 0},      {{336, 240, 22050, 0, 90}, 1},
      {{1025, 240, 22050, 30000, 90}, 0},  // raw rows beyond 3072 bytes
      {{70000, 16, 22050, 30000, 90}, 1},
  };
  for (const Case &c : cases) {
    errno = 0;
    EXPECT_EQ(avi_open(p.c_str(), &c.ap, c.mjpeg), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_NE(access(p.c_str(), F_OK), 0) << "a refused recording creates no file";
  avi_params wide = params(1024, 4, 60000);
  avi_handle *h = avi_open(p.c_str(), &wide, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->rowbytes, 3072u);
  EXPECT_EQ(avi_close(h), 0);

  errno = 0;
  avi_params ok = params(8, 8, 60000);
  EXPECT_EQ(avi_open((dir + "/none/x.avi").c_str(), &ok, 1), nullptr);
  EXPECT_EQ(errno, ENOENT);
  // One MJPEG recording at a time; a raw one may run beside it.
  avi_handle *a = avi_open(path("a.avi").c_str(), &ok, 1);
  ASSERT_NE(a, nullptr);
  errno = 0;
  EXPECT_EQ(avi_open(path("b.avi").c_str(), &ok, 1), nullptr);
  EXPECT_EQ(errno, EBUSY);
  avi_handle *r = avi_open(path("c.avi").c_str(), &ok, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(avi_close(r), 0);
  EXPECT_EQ(avi_close(a), 0);
  a = avi_open(path("b.avi").c_str(), &ok, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(avi_close(a), 0);
}

// A device that takes nothing: the open fails cleanly with the device's error.
TEST_F(AviTest, FullDeviceFailsTheOpen)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  for (int mjpeg : {0, 1}) {
    avi_params ap = params(336, 240, 30000);
    errno = 0;
    EXPECT_EQ(avi_open("/dev/full", &ap, mjpeg), nullptr);
    EXPECT_EQ(errno, ENOSPC);
  }
  // The compressor was released: a later MJPEG recording opens.
  expect_mjpeg_opens(path("after.avi"));
}

// A write that fails in the middle of a chunk (here inside the JPEG
// compressor, or a raw frame's rows) returns the error without ending the
// process; the file is cut back to the last complete chunk, so the close
// patches sizes that match what is there.
TEST_F(AviTest, FailedWriteLeavesAValidFile)
{
  for (int mjpeg : {1, 0}) {
    SCOPED_TRACE(mjpeg ? "mjpeg" : "raw");
    const std::string p = path(mjpeg ? "fail.avi" : "failraw.avi");
    const uint32_t w = 336, hgt = 240;
    avi_params ap = params(w, hgt, 30000, 100);
    avi_handle *h = avi_open(p.c_str(), &ap, mjpeg);
    ASSERT_NE(h, nullptr);
    const std::vector<uint8_t> frame = test_frame(w, hgt, 1);
    std::vector<int16_t> snd(2 * 367, 1234);
    ASSERT_EQ(avi_audio(h, snd.data(), 367), 0);
    ASSERT_EQ(avi_video(h, frame.data()), 0);
    const uint64_t good = 336 + (uint64_t)h->movilen;
    int rv, err;
    {
      FileSizeLimit limit(good + 3000);   // room for the sound, not for a frame
      ASSERT_EQ(avi_audio(h, snd.data(), 367), 0);
      errno = 0;
      rv = avi_video(h, frame.data());
      err = errno;
    }
    EXPECT_EQ(rv, -1);
    EXPECT_EQ(err, EFBIG);
    EXPECT_EQ(h->frames, 1u);
    EXPECT_EQ(h->failed, 0);
    // The recording can go on after the failure.
    ASSERT_EQ(avi_audio(h, snd.data(), 367), 0);
    ASSERT_EQ(avi_close(h), 0);
    const aviread_file f = aviread(p);
    expect_consistent(f);
    ASSERT_EQ(f.chunks.size(), 4u);
    EXPECT_EQ(f.count("00db"), 1u);
    EXPECT_EQ(f.u32(272), 3u * 367);
  }
}

// Before a chunk would take the file past the limit of the format, it is
// refused whole (EFBIG, nothing written) and the file closes cleanly.
TEST_F(AviTest, SizeLimitRefusesTheChunkWhole)
{
  for (int mjpeg : {0, 1}) {
    const std::string p = path("limit.avi");
    avi_params ap = params(64, 48, 30000, 100);
    avi_handle *h = avi_open(p.c_str(), &ap, mjpeg);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->maxfile, 0xFFFFFFFFu);
    const std::vector<uint8_t> frame = test_frame(64, 48);
    int16_t snd[2 * 441] = {};
    h->maxfile = 340 + 8 + 441 * 4 + 8 + 441 * 4;   // room for two sound chunks
    ASSERT_EQ(avi_audio(h, snd, 441), 0);
    errno = 0;
    EXPECT_EQ(avi_video(h, frame.data()), -1);
    EXPECT_EQ(errno, EFBIG);
    ASSERT_EQ(avi_audio(h, snd, 441), 0);
    errno = 0;
    EXPECT_EQ(avi_audio(h, snd, 1), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(avi_audio(h, snd, 0), -1);
    ASSERT_EQ(avi_close(h), 0);
    const aviread_file f = aviread(p);
    expect_consistent(f);
    EXPECT_EQ(f.bytes.size(), 340u + 2 * (8 + 441 * 4));
  }
}

// Screen pixels of 16 and 32 bits become R, G, B bytes with each component in
// the top bits of its byte; any other pixel size gives a black frame.
TEST(AviPack, ScreenPixelsToRgb)
{
  const avi_pixfmt f565 = {2, {0xF800, 0x07E0, 0x001F}, {11, 5, 0}, {3, 2, 3}};
  const avi_pixfmt f888 = {4, {0xFF0000, 0x00FF00, 0x0000FF}, {16, 8, 0}, {0, 0, 0}};
  const avi_pixfmt f24 = {3, {0xFF0000, 0x00FF00, 0x0000FF}, {16, 8, 0}, {0, 0, 0}};
  // Two rows of two pixels, rows 8 bytes apart.
  const uint16_t p16[8] = {0xFFFF, 0xF800, 0, 0, 0x07E0, 0x001F | 0x0020, 0, 0};
  const uint32_t p32[6] = {0x00123456, 0xFFABCDEF, 0, 0x00FF0000, 0x000000FF, 0};
  uint8_t rgb[12];
  avi_pack(rgb, (const uint8_t *)p16, 8, f565, 2, 2);
  const uint8_t e16[12] = {248, 252, 248, 248, 0, 0, 0, 252, 0, 0, 4, 248};
  EXPECT_EQ(0, std::memcmp(rgb, e16, 12));
  avi_pack(rgb, (const uint8_t *)p32, 12, f888, 2, 2);
  const uint8_t e32[12] = {0x12, 0x34, 0x56, 0xAB, 0xCD, 0xEF, 0xFF, 0, 0, 0, 0, 0xFF};
  EXPECT_EQ(0, std::memcmp(rgb, e32, 12));
  std::memset(rgb, 0x55, sizeof rgb);
  avi_pack(rgb, (const uint8_t *)p32, 12, f24, 2, 2);
  for (uint8_t b : rgb)
    EXPECT_EQ(b, 0);
}

// The size patches at close are checked: a file that takes no more makes the
// close fail with the error, and the handle is released all the same.
TEST_F(AviTest, FailedPatchFailsTheClose)
{
  if (access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "no /dev/full";
  for (int mjpeg : {0, 1}) {
    avi_params ap = params(16, 16, 30000);
    avi_handle *h = avi_open(path("patch.avi").c_str(), &ap, mjpeg);
    ASSERT_NE(h, nullptr);
    int16_t snd[8] = {};
    ASSERT_EQ(avi_audio(h, snd, 4), 0);
    // From here on the stream writes to a full device.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    ASSERT_EQ(dup2(full, fileno(h->file)), fileno(h->file));
    close(full);
    errno = 0;
    EXPECT_EQ(avi_close(h), -1);
    EXPECT_EQ(errno, ENOSPC);
  }
  // The compressor was released with the handle.
  expect_mjpeg_opens(path("again.avi"));
}

// Files are created for reading and writing by everyone, as the umask allows.
TEST_F(AviTest, FileModeFollowsTheUmask)
{
  const mode_t old = umask(027);
  avi_params ap = params(16, 16, 30000);
  avi_handle *h = avi_open(path("mode.avi").c_str(), &ap, 0);
  umask(old);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(avi_close(h), 0);
  struct stat st;
  ASSERT_EQ(stat(path("mode.avi").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}
