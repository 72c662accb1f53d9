// Fuzzes the cheat-code parsers: address:data codes applied to the machine,
// Game Genie codes and code files. The first input byte picks the parser.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "cpu68k.h"
#include "headless.h"
#include "kes.h"
#include "log.h"
#include "patch.h"

namespace {

char in_path[] = "/tmp/kes-fuzz-patch-XXXXXX";
char out_path[] = "/tmp/kes-fuzz-patch-out-XXXXXX";
constexpr uint32_t image_len = 0x2000;
uint8_t *image = nullptr;

void make_temp(char *path)
{
  int fd = mkstemp(path);
  if (fd < 0)
    abort();
  close(fd);
}

std::vector<std::pair<std::string, std::string>> list_now()
{
  std::vector<std::pair<std::string, std::string>> out;
  for (const patch_entry *e = patch_patchlist; e; e = e->next)
    out.push_back({e->code, e->description});
  return out;
}

void fuzz_apply(const std::string &text)
{
  // The pad behind the image and everything outside the work RAM must stay
  // as it was.
  std::vector<uint8_t> before(image, image + image_len + KES_ROM_PAD);
  std::vector<uint8_t> ram(cpu68k_ram, cpu68k_ram + 0x10000);
  int r = patch_apply(text.c_str());
  if (std::memcmp(image + image_len, before.data() + image_len, KES_ROM_PAD) != 0)
    abort();
  size_t changed = 0;
  for (uint32_t i = 0; i < image_len; i++)
    changed += image[i] != before[i];
  for (uint32_t i = 0; i < 0x10000; i++)
    changed += cpu68k_ram[i] != ram[i];
  if (r != 0 && changed)
    abort();     // a refused code writes nothing
  if (changed > 2)
    abort();     // a code writes one word
  std::memcpy(image, before.data(), image_len);
}

void fuzz_genie(const std::string &text)
{
  int address = -1;
  uint16_t data = 0;
  if (patch_genietoraw(text.c_str(), &address, &data) != 0)
    return;
  if (address < 0 || address > 0xFFFFFF)
    abort();
  char back[9];
  if (patch_rawtogenie(address, data, back) != 0 || text != std::string(back, 9))
    abort();
}

void fuzz_file(const uint8_t *data, size_t size)
{
  FILE *f = std::fopen(in_path, "wb");
  if (!f)
    abort();
  if (size && std::fwrite(data, 1, size, f) != size)
    abort();
  std::fclose(f);
  patch_clearlist();
  patch_addcode("FF0000:0000", "kept");
  auto old = list_now();
  if (patch_loadfile(in_path) != 0) {
    if (list_now() != old)
      abort();   // a refused file leaves the list alone
    return;
  }
  // Every code read has 11 characters with the colon as its seventh.
  bool fits = true;
  for (const patch_entry *e = patch_patchlist; e; e = e->next) {
    if (std::strlen(e->code) != 11 || e->code[6] != ':')
      abort();
    fits = fits && std::strlen(e->description) <= 255 - 11 - 4 - 2;
  }
  auto loaded = list_now();
  if (patch_savefile(out_path) != 0)
    abort();
  if (fits && (patch_loadfile(out_path) != 0 || list_now() != loaded))
    abort();     // what was saved loads back the same
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    make_temp(in_path);
    make_temp(out_path);
    kes_loglevel = 0;
    headless_init();
    image = (uint8_t *)std::calloc(1, image_len + KES_ROM_PAD);
    if (!image)
      abort();
    image[1] = 0xFF;
    image[6] = 0x02;
    kes_loadmemrom(image, image_len);
    ready = true;
    // The "applied" lines go to standard output; keep the fuzzer's quiet.
    if (!std::freopen("/dev/null", "w", stdout))
      abort();
  }
  if (size == 0)
    return 0;
  std::string text((const char *)data + 1, size - 1);
  switch (data[0] % 3) {
  case 0:
    fuzz_apply(text.c_str());   // up to the first NUL, as the callers pass it
    break;
  case 1:
    fuzz_genie(text.c_str());
    break;
  default:
    fuzz_file(data + 1, size - 1);
    break;
  }
  return 0;
}
