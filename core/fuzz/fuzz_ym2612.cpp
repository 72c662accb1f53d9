// Sound chips under arbitrary register traffic: the input is a stream of
// commands (FM port write, FM status read, PSG write, render a few samples,
// rebuild from the shadow as after a state load), run against both chips at
// the console's clocks and output rate.
#include <cstddef>
#include <cstdint>

#include "sn76496.h"
#include "ym2612.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready) {
    if (YM2612Init(1, 53693100 / 7, 22050, nullptr, nullptr))
      return 0;
    ready = true;
  }
  if (SN76496Init(0, 53693100 / 15, 0, 22050))
    return 0;
  YM2612ResetChip(0);
  static int16_t l[64], r[64], m[64];
  int16_t *bufs[2] = {l, r};
  for (size_t i = 0; i + 1 < size; i += 2) {
    uint8_t cmd = data[i], arg = data[i + 1];
    switch (cmd >> 5) {
    case 0:
    case 1:
    case 2:
      YM2612Write(0, cmd & 3, arg);
      break;
    case 3:
      (void)YM2612Read(0, cmd & 3);
      break;
    case 4:
      SN76496Write(0, arg);
      break;
    case 5:
    case 6:
      YM2612UpdateOne(0, bufs, (arg & 63) + 1);
      SN76496Update(0, m, (arg & 63) + 1);
      break;
    default:
      YM2612_rebuild(0);
      break;
    }
  }
  YM2612UpdateOne(0, bufs, 64);
  return 0;
}
