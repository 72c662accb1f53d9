// Checks of the AVI files the recorder writes, for the tests: the header's
// sizes against the chunks, and the decoding of an MJPEG frame.
#pragma once
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "aviread.h"

// Every size field of a closed file agrees with its chunks, and the movi
// list holds frame and sound chunks alone.
inline void expect_consistent(const aviread_file &f)
{
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.u32(4), f.bytes.size() - 8);
  EXPECT_EQ(f.u32(332), f.bytes.size() - 336);
  const size_t frames = f.count("00db");
  EXPECT_EQ(f.u32(48), frames);
  EXPECT_EQ(f.u32(140), frames);
  uint64_t samples = 0;
  for (const auto &c : f.chunks)
    if (c.fourcc == "01wb")
      samples += c.size / 4;
  EXPECT_EQ(f.u32(272), samples);
  EXPECT_EQ(f.chunks.size(), f.count("00db") + f.count("01wb"));
}

struct jpeg_fail {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

inline void jpeg_fail_exit(j_common_ptr cinfo)
{
  std::longjmp(((jpeg_fail *)cinfo->err)->jump, 1);
}

// Decodes one JPEG image from memory into RGB; false when libjpeg refuses it.
inline bool decode_jpeg(const uint8_t *data, size_t len, uint32_t &w, uint32_t &h,
                        std::vector<uint8_t> &rgb)
{
  jpeg_decompress_struct d;
  jpeg_fail err;
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_fail_exit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return false;
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, data, (unsigned long)len);
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  w = d.output_width;
  h = d.output_height;
  rgb.assign((size_t)3 * w * h, 0);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &rgb[(size_t)3 * w * d.output_scanline];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return true;
}
