// AVI recording benchmark: the cost of one recorded frame as the windowed
// program pays it at the default borders (336 x 240): packing the 32-bit
// field buffer into R, G, B rows, writing the frame (MJPEG at the given
// quality, or raw) and the sound of the fields it stands for. The pictures
// are fields of the built-in welcome cartridge, rendered once beforehand.
//
//   bench_avi [-r] [-q quality] [-s skip] [frames] [output.avi]
//
// -r records raw frames instead of MJPEG; quality defaults to 100, skip (the
// fields per frame, one sound chunk each) to 2; the file goes to a temporary
// file unless named, and is removed afterwards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "avi.h"
#include "headless.h"
#include "kes.h"
#include "sound.h"
#include "vdp.h"

namespace {

constexpr uint32_t W = 336, H = 240, ROWPIXELS = 384;

// A field buffer of 32-bit pixels (8-8-8 at bits 16, 8, 0), rows of 384
// pixels: the picture of the last field run with a border of 8 around it.
std::vector<uint32_t> field_from_headless(void)
{
  std::vector<uint32_t> buf((size_t)ROWPIXELS * H, 0);
  uint8_t rgb[320 * 3];
  headless_rgb(0, rgb);
  const uint32_t border = (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
  for (uint32_t y = 0; y < H; y++) {
    uint32_t *row = &buf[(size_t)y * ROWPIXELS];
    std::fill(row, row + W, border);
    if (y < 8 || y >= 8 + 224)
      continue;
    headless_rgb((int)y - 8, rgb);
    for (uint32_t x = 0; x < 320; x++)
      row[8 + x] = (uint32_t)rgb[3 * x] << 16 | (uint32_t)rgb[3 * x + 1] << 8 | rgb[3 * x + 2];
  }
  return buf;
}

int usage(void)
{
  std::fprintf(stderr, "usage: bench_avi [-r] [-q quality] [-s skip] [frames] [output.avi]\n");
  return 1;
}

} // namespace

int main(int argc, char **argv)
{
  bool raw = false;
  int quality = 100, skip = 2, opt;
  while ((opt = getopt(argc, argv, "rq:s:")) != -1) {
    if (opt == 'r')
      raw = true;
    else if (opt == 'q')
      quality = std::atoi(optarg);
    else if (opt == 's')
      skip = std::atoi(optarg);
    else
      return usage();
  }
  if (skip < 1 || skip > 10 || quality < 0 || quality > 100)
    return usage();
  const int frames = optind < argc ? std::atoi(argv[optind]) : 600;
  if (frames < 1)
    return usage();
  std::string path;
  bool keep = false;
  if (optind + 1 < argc) {
    path = argv[optind + 1];
    keep = true;
  } else {
    char tmpl[] = "/tmp/bench_avi_XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) {
      std::perror("mkstemp");
      return 1;
    }
    close(fd);
    path = tmpl;
  }

  // Sixty different pictures of the welcome cartridge.
  headless_init();
  kes_loadmemrom(initcart, initcart_len);
  std::vector<std::vector<uint32_t>> fields;
  for (int i = 0; i < 60; i++) {
    headless_run(5);
    fields.push_back(field_from_headless());
  }
  std::vector<int16_t> sound(2 * (SOUND_MAXSAMPS + 1));
  for (size_t i = 0; i < sound.size(); i++)
    sound[i] = (int16_t)((i * 2654435761u) >> 16);

  avi_params params = {W, H, 22050, (uint32_t)(60000 / skip), (uint32_t)quality};
  avi_handle *h = avi_open(path.c_str(), &params, raw ? 0 : 1);
  if (!h) {
    std::perror(path.c_str());
    return 1;
  }
  const avi_pixfmt fmt = {4, {0xFF0000, 0x00FF00, 0x0000FF}, {16, 8, 0}, {0, 0, 0}};
  std::vector<uint8_t> rgb((size_t)3 * W * H);
  std::vector<double> costs;
  costs.reserve((size_t)frames);
  const auto begin = std::chrono::steady_clock::now();
  for (int f = 0; f < frames; f++) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < skip; s++) {
      if (avi_audio(h, sound.data(), 367 + (uint32_t)(s & 1)) != 0) {
        std::perror("sound");
        return 1;
      }
    }
    const std::vector<uint32_t> &field = fields[(size_t)f % fields.size()];
    avi_pack(rgb.data(), (const uint8_t *)field.data(), ROWPIXELS * 4, fmt, W, H);
    if (avi_video(h, rgb.data()) != 0) {
      std::perror("frame");
      return 1;
    }
    costs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const uint64_t bytes = 336 + (uint64_t)h->movilen;
  if (avi_close(h) != 0) {
    std::perror("close");
    return 1;
  }
  if (!keep)
    unlink(path.c_str());
  std::sort(costs.begin(), costs.end());
  const double median = costs[costs.size() / 2] * 1000;
  const double worst = costs.back() * 1000;
  std::printf("%s%s %ux%u, %d frames, %d fields each: %.3f ms per recorded frame "
              "(median %.3f, worst %.3f), %.0f frames per second, %.1f KiB per frame\n",
              raw ? "raw" : "MJPEG", raw ? "" : (" quality " + std::to_string(quality)).c_str(), W,
              H, frames, skip, total * 1000 / frames, median, worst, frames / total,
              (double)bytes / frames / 1024);
  return 0;
}
