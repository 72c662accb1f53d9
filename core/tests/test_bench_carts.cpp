// The benchmark cartridges run long, sound on, with the line renderer: every
// field's picture and every sound sample must come out as the stored
// checksums say. The checksums were taken from the machine as it stood
// before any of its speed work, so a faster path that changes one sample or
// one pixel shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "cpuz80.h"
#include "headless.h"
#include "sound.h"
#include "testfs.h"
#include "testutil.h"
#include "vdp.h"

namespace {

constexpr int kFields = 1200;   // 20 seconds of the driver's tune

struct Fnv {
  uint64_t h = 0xCBF29CE484222325ull;
  void add(const void *data, size_t len) {
    const uint8_t *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < len; i++) {
      h ^= p[i];
      h *= 0x100000001B3ull;
    }
  }
};

struct Expected {
  const char *cart;
  uint64_t picture, sound;   // the line renderer's build, then the console build
  uint64_t picture_svga, sound_svga;
};

// The console build mixes without the low-pass filter: its sound differs.
const Expected kExpected[] = {
    {"bench_music", 0x65FB02B6890B2643, 0x1E166307DFA3BBCD, 0x65FB02B6890B2643, 0x53B57D636FAF8ECD},
    {"bench_scroll", 0x1DA92199657D34EA, 0xAF4627690B9C8171, 0x1DA92199657D34EA, 0xEF0EFE480C2B7C01},
    {"bench_busy", 0x0AC82D9CF9D68F18, 0xD7BB7404B682FE15, 0x0AC82D9CF9D68F18, 0x246B0F2B505F5E51},
};

class BenchCarts : public ::testing::Test {
protected:
  void SetUp() override {
    headless_init();
    saved[0] = sound_on;
    saved[1] = sound_fm;
    saved[2] = sound_psg;
  }
  void TearDown() override {
    sound_on = saved[0];
    sound_fm = saved[1];
    sound_psg = saved[2];
    headless.capture_sound = false;
    headless.render = true;
    headless_clear();
  }
  int saved[3] = {};
};

TEST_F(BenchCarts, LongRunsGiveTheStoredPicturesAndSamples) {
  // The filter's last output carries over a load: the run starts from the
  // silence the checksums were taken from and runs the cartridges in order.
  sound_filterleft = sound_filterright = 0;
  for (const Expected &e : kExpected) {
    SCOPED_TRACE(e.cart);
    const std::string path = std::string(KES_CARTS_DIR) + "/" + e.cart + ".bin";
    ASSERT_EQ(headless_load(path.c_str()), nullptr);
    sound_on = sound_fm = sound_psg = 1;
    headless.render = true;
    headless.cellrender = false;
    headless.capture_sound = true;
    Fnv picture, sound;
    long nonzero = 0;
    uint8_t first_step = 0;
    for (int f = 0; f < kFields; f++) {
      headless_run(1);
      if (f == 99)   // the driver has set up the chips and steps each field
        first_step = cpuz80_ram[0x1F01];
      for (int line = 0; line < vdp_vislines; line++)
        picture.add(headless.frame[line], sizeof(headless.frame[line]));
      for (int16_t s : headless.samples)
        nonzero += s != 0;
      sound.add(headless.samples.data(), headless.samples.size() * sizeof(int16_t));
      ASSERT_EQ(headless.samples.size(), 2u * (unsigned)sound_sampsperfield) << "field " << f;
      headless.samples.clear();
    }
    // The driver ran its tune: it counts a step each field interrupt.
    EXPECT_EQ((uint8_t)(cpuz80_ram[0x1F01] - first_step), (uint8_t)(kFields - 100)) << "steps of the tune";
    EXPECT_GT(nonzero, kFields * sound_sampsperfield);
#if KES_SVGA
    const uint64_t want_picture = e.picture_svga, want_sound = e.sound_svga;
#else
    const uint64_t want_picture = e.picture, want_sound = e.sound;
#endif
    char got[80];
    std::snprintf(got, sizeof(got), "0x%016llX, 0x%016llX", (unsigned long long)picture.h,
                  (unsigned long long)sound.h);
    EXPECT_EQ(picture.h, want_picture) << got;
    EXPECT_EQ(sound.h, want_sound) << got;
  }
}

// The threads of this process, as the kernel lists them.
size_t threads(void) { return dir_names("/proc/self/task").size(); }

// The machine runs on the thread that runs the fields: cartridges played
// with sound and picture leave the process with the one thread it began with.
TEST_F(BenchCarts, TheMachineRunsOnOneThread) {
  ASSERT_EQ(threads(), 1u);
  for (const char *cart : {"bench_busy", "bench_scroll"}) {
    SCOPED_TRACE(cart);
    const std::string path = std::string(KES_CARTS_DIR) + "/" + cart + ".bin";
    ASSERT_EQ(headless_load(path.c_str()), nullptr);
    sound_on = sound_fm = sound_psg = 1;
    headless.render = true;
    headless.cellrender = false;
    for (int f = 0; f < 60; f += 10) {
      headless_run(10);
      EXPECT_EQ(threads(), 1u) << "field " << f;
    }
  }
}

} // namespace
