// The built-in welcome cartridge boots through the whole machine and shows
// its screen. The expected picture is stored as text, one character per
// pixel (the colour-RAM index); KES_UPDATE_EXPECTED=1 rewrites it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "headless.h"
#include "kes.h"
#include "testutil.h"
#include "vdp.h"

#include "cpu68k.h"

namespace {

const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/";

std::string picture_text(int width, int height)
{
  std::string s;
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      vdp_pixel p = headless.frame[y][x];
      s += p < 64 ? DIGITS[p] : '?';
    }
    s += '\n';
  }
  return s;
}

TEST(Welcome, ScreenMatchesStoredPicture)
{
  // The console build has no built-in image; both load the assembled file.
  ASSERT_EQ(nullptr, headless_load(cart_path("initcart.bin").c_str()));
  headless.render = true;
  headless.cellrender = false;
  headless_run(10);
  ASSERT_EQ(224, vdp_vislines);
  ASSERT_EQ(224, headless.lines_rendered);
  ASSERT_EQ(1, vdp_reg[12] & 1) << "40-cell mode";
  std::string got = picture_text(320, 224);

  std::string path = std::string(KES_TEST_SRC_DIR) + "/expected/welcome.txt";
  if (std::getenv("KES_UPDATE_EXPECTED")) {
    std::ofstream(path) << got;
    headless_writeppm("/tmp/welcome.ppm");
  }
  std::ifstream in(path);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream want;
  want << in.rdbuf();
  ASSERT_EQ(want.str().size(), got.size());
  // Report the first differing line rather than the whole picture.
  for (size_t i = 0, line = 0; i < got.size(); i += 321, line++)
    ASSERT_EQ(want.str().substr(i, 320), got.substr(i, 320)) << "picture line " << line;

  // The text really is there: the title row holds yellow (palette 1) pixels,
  // and the background is colour 0.
  int yellow = 0;
  for (int y = 40; y < 48; y++)
    for (int x = 0; x < 320; x++)
      yellow += headless.frame[y][x] == 17;
  EXPECT_GT(yellow, 100);
  EXPECT_EQ(0, headless.frame[0][0]);
}

TEST(Welcome, CellRendererAgrees)
{
  ASSERT_EQ(nullptr, headless_load(cart_path("initcart.bin").c_str()));
  headless.render = true;
  headless.cellrender = false;
  headless_run(3);
  std::string line_pic = picture_text(320, 224);
  headless.cellrender = true;
  headless_run(1);
  headless.cellrender = false;
  EXPECT_EQ(line_pic, picture_text(320, 224));
}

TEST(Welcome, VerticalInterruptsCountFields)
{
  ASSERT_EQ(nullptr, headless_load(cart_path("initcart.bin").c_str()));
  headless_run(20);
  // The program's V interrupt routine counts fields in the first work-RAM long.
  uint32_t frames = be32(cpu68k_ram);
  EXPECT_GE(frames, 18u);
  EXPECT_LE(frames, 20u);
}

} // namespace
