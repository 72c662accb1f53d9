// Temporary weak definitions of what the sound module uses from modules that
// are still being written; each real definition overrides its stub.
#include <cstdint>

#include "sn76496.h"
#include "ym2612.h"

#define KES_WEAK __attribute__((weak))

namespace {
int stub_fmlevel = 0;
int stub_psglevel = 0;
}

// FM chip stand-in: plays the last data byte written as a level.
KES_WEAK int YM2612Init(int, int, int, YM2612TimerHandler, YM2612IrqHandler) {
  stub_fmlevel = 0;
  return 0;
}
KES_WEAK void YM2612Shutdown(void) {}
KES_WEAK void YM2612ResetChip(int) { stub_fmlevel = 0; }
KES_WEAK void YM2612UpdateOne(int, int16_t **buffer, int length) {
  for (int i = 0; i < length; i++) {
    buffer[0][i] = (int16_t)(stub_fmlevel * 200 + i);
    buffer[1][i] = (int16_t)(-stub_fmlevel * 150 - i);
  }
}
KES_WEAK int YM2612Write(int, int port, uint8_t value) {
  if (port & 1)
    stub_fmlevel = value - 128;
  return 0;
}
KES_WEAK uint8_t YM2612Read(int, int) { return 0; }

// PSG stand-in: the low four bits of the last byte written as a level.
KES_WEAK int SN76496Init(int, int, int, int) {
  stub_psglevel = 0;
  return 0;
}
KES_WEAK void SN76496Write(int, int value) { stub_psglevel = value & 15; }
KES_WEAK void SN76496Update(int, int16_t *buffer, int length) {
  for (int i = 0; i < length; i++)
    buffer[i] = (int16_t)(stub_psglevel * 2000 + i * 7);
}
