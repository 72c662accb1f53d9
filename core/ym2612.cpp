// YM2612 (OPN2) FM synthesiser emulation (first cut: registers, no sound yet).
#include "ym2612.h"

#include <cstdlib>
#include <cstring>

ym2612_chip *ym2612_chips = nullptr;
int ym2612_numchips = 0;

int YM2612Init(int chips, int clock, int rate, YM2612TimerHandler, YM2612IrqHandler)
{
  if (ym2612_chips || chips < 1 || chips > YM2612_MAXCHIPS || clock <= 0 || rate <= 0)
    return -1;
  ym2612_chips = static_cast<ym2612_chip *>(std::calloc(YM2612_MAXCHIPS, sizeof(ym2612_chip)));
  if (!ym2612_chips)
    return -1;
  ym2612_numchips = chips;
  for (int i = 0; i < chips; i++)
    YM2612ResetChip(i);
  return 0;
}

void YM2612Shutdown(void)
{
  std::free(ym2612_chips);
  ym2612_chips = nullptr;
  ym2612_numchips = 0;
}

void YM2612ResetChip(int chip)
{
  if (chip < 0 || chip >= ym2612_numchips)
    return;
  std::memset(&ym2612_chips[chip], 0, sizeof(ym2612_chip));
}

void YM2612_writereg(int chip, int reg, uint8_t value)
{
  if (chip < 0 || chip >= ym2612_numchips)
    return;
  ym2612_chips[chip].regs[reg & 0x1FF] = value;
}

int YM2612Write(int chip, int port, uint8_t value)
{
  if (chip < 0 || chip >= ym2612_numchips)
    return 0;
  ym2612_chip &c = ym2612_chips[chip];
  if (port & 1)
    YM2612_writereg(chip, (int)c.address, value);
  else
    c.address = (uint32_t)(((port & 2) << 7) | value);
  return c.irq;
}

uint8_t YM2612Read(int chip, int port)
{
  if (chip < 0 || chip >= ym2612_numchips)
    return 0;
  return ym2612_chips[chip].status;
}

void YM2612UpdateOne(int chip, int16_t **buffer, int length)
{
  for (int i = 0; i < length; i++)
    buffer[0][i] = buffer[1][i] = 0;
}

void YM2612_save_state(void) {}
void YM2612_rebuild(int) {}
