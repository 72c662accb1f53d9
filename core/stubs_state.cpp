// Temporary weak definitions of what the save states use from modules that
// are still being written; each real definition overrides its stub.
#include <cstdint>
#define KES_WEAK __attribute__((weak))

KES_WEAK uint32_t cpuz80_bank = 0;
KES_WEAK uint8_t cpuz80_resetting = 0;
KES_WEAK void cpuz80_updatecontext(void) {}
