// Weak stand-ins for what the chip emulations use from modules still being
// written; the real definitions override them.
#include <cstdint>

#if __has_include("state.h")
#include "state.h"
#else
void state_transfer8(const char *module, const char *item, uint8_t index, uint8_t *data,
                     uint32_t count);
void state_transfer16(const char *module, const char *item, uint8_t index, uint16_t *data,
                      uint32_t count);
void state_transfer32(const char *module, const char *item, uint8_t index, uint32_t *data,
                      uint32_t count);
#endif

#define KES_WEAK __attribute__((weak))

KES_WEAK void state_transfer8(const char *, const char *, uint8_t, uint8_t *, uint32_t) {}
KES_WEAK void state_transfer16(const char *, const char *, uint8_t, uint16_t *, uint32_t) {}
KES_WEAK void state_transfer32(const char *, const char *, uint8_t, uint32_t *, uint32_t) {}
