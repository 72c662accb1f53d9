// The line and field event scheduler. Each line has five events at fixed
// 68000 clock stamps (start, vertical-interrupt check, horizontal interrupt,
// display, end); the 68000 runs between them, and each event does that
// moment's work. A DMA from 68000 memory runs the same events from inside the
// control-port write through event_freeze.
#include "event.h"

#include <cstdio>

#include "cpu68k.h"
#include "cpuz80.h"
#include "log.h"
#include "reg68k.h"
#include "sound.h"
#include "ui.h"
#include "vdp.h"

namespace {

// The stamp of event e of the current line. The index stays inside the five
// stamps: anything past the display event is the line's end.
inline int32_t event_stamp(int32_t e)
{
  switch (e) {
  case 0:
    return vdp_event_start;
  case 1:
    return vdp_event_vint;
  case 2:
    return vdp_event_hint;
  case 3:
    return vdp_event_hdisplay;
  default:
    return vdp_event_end;
  }
}

// DMA bytes per line: few while the picture is being drawn, many in blanking.
inline int32_t event_dmarate(void)
{
  const bool h40 = vdp_reg[12] & 1;
  if ((vdp_reg[1] & 0x40) && !vdp_vblank)
    return h40 ? 18 : 16;
  return h40 ? 205 : 167;
}

// An interrupt request. While the 68000 is frozen we are inside one of its
// runs (a DMA started by an instruction), where its program counter and
// status register are live in the run loop and regs holds the values the run
// began with: the request goes through the live-state entry, which only marks
// it pending, so the run in progress is not set back to its start.
inline void event_interrupt(int level)
{
  if (cpu68k_frozen)
    reg68k_internal_autovector(level);
  else
    reg68k_external_autovector(level);
}

void event_linestart(void)
{
  if (vdp_line == 0)
    sound_startfield();
  if (vdp_line == vdp_visstartline - 1) {
    vdp_vblank = 0;
    vdp_hskip_countdown = vdp_reg[10];
  }
}

void event_vint(void)
{
  if (vdp_line == vdp_visendline) {
    vdp_vblank = 1;
    vdp_vsync = 1;
    if (vdp_reg[1] & 0x20)
      event_interrupt(6);
  }
}

void event_hint(void)
{
  const int32_t line = vdp_line;
  if (line >= vdp_visstartline && line < vdp_visendline)
    vdp_hblank = 1;
  if (line == vdp_visstartline - 1 || line > vdp_visendline)
    vdp_hskip_countdown = vdp_reg[10];
  if (vdp_reg[0] & 0x10) {
    if (--vdp_hskip_countdown < 0) {
      vdp_hskip_countdown = vdp_reg[10];
      if (line >= vdp_visstartline - 1 && line < vdp_visendline - 1)
        event_interrupt(4);
      cpu68k_clocks = (uint32_t)vdp_event_hint;
    }
  }
  if (vdp_dmabytes) {
    vdp_dmabytes -= event_dmarate();
    if (vdp_dmabytes <= 0) {
      vdp_dmabytes = 0;
      vdp_dmabusy = 0;
    }
  }
}

void event_lineend(void)
{
  if (vdp_line >= vdp_visstartline && vdp_line < vdp_visendline)
    vdp_hblank = 0;
  cpuz80_sync();
  sound_line();
  vdp_line++;
  if (vdp_line == vdp_visendline)
    cpuz80_interrupt();
  // >= rather than ==: a change of video standard in mid-field can leave the
  // line counter beyond a shorter field's last line.
  if (vdp_line >= vdp_totlines) {
    sound_endfield();
    ui_endfield();
    vdp_endfield();
    cpuz80_endfield();
    cpu68k_endfield();
    cpu68k_frames++;
    ui_log_endfield();
  } else {
    vdp_event_start += vdp_clksperline_68k;
    vdp_event_vint += vdp_clksperline_68k;
    vdp_event_hint += vdp_clksperline_68k;
    vdp_event_hdisplay += vdp_clksperline_68k;
    vdp_event_end += vdp_clksperline_68k;
  }
  vdp_event = 1;
  event_linestart();
}

// Runs the next event, and those after it that are already due.
void event_chain(void)
{
  do {
    const int32_t e = vdp_event++;
    switch (e) {
    case 0:
      event_linestart();
      break;
    case 1:
      event_vint();
      break;
    case 2:
      event_hint();
      break;
    case 3:
      ui_line(vdp_line - vdp_visstartline + 1);
      break;
    default:
      event_lineend();
      break;
    }
    vdp_nextevent = event_stamp(vdp_event) - (int32_t)cpu68k_clocks;
  } while (vdp_nextevent <= 0);
}

} // namespace

void event_doframe(void)
{
  const uint32_t frames = cpu68k_frames;
  ui_log_startfield();
  do {
    while (vdp_nextevent > 0)
      vdp_nextevent = -reg68k_external_execute(vdp_nextevent);
    event_chain();
  } while (cpu68k_frames == frames);
}

void event_freeze_clocks(unsigned int clocks)
{
  if (vdp_event > 4) {
    // Only a DMA the Z80 starts while it catches up at a line's end gets
    // here: the line end is under way and must not run again, so time just
    // passes and the events catch up once the line end is done.
    std::printf("assertion failed: bad vdp_event in event_freeze_clocks: %d\n", vdp_event);
    cpu68k_clocks += clocks;
    return;
  }
  vdp_nextevent = event_stamp(vdp_event) - (int32_t)cpu68k_clocks;
  cpu68k_clocks += clocks;
  vdp_nextevent -= (int32_t)clocks;
  if (vdp_nextevent <= 0)
    event_chain();
}

void event_freeze(unsigned int bytes)
{
  // A freeze can start inside another (a DMA the Z80 starts while it catches
  // up during the line events of a 68000 DMA): the outer one stays in force.
  const int32_t wasfrozen = cpu68k_frozen;
  cpu68k_frozen = 1;
  while (bytes > 0) {
    // The shares are exact fractions, truncated: in integers, since a
    // floating-point quotient such as 7 / 10 x 330 comes out a clock short.
    const uint64_t rate = (uint64_t)event_dmarate();
    const uint64_t line = (uint64_t)vdp_clksperline_68k;
    if (vdp_event > 4) {
      // Inside a line end: the whole transfer at the current rate.
      event_freeze_clocks((unsigned int)((uint64_t)bytes * line / rate));
      break;
    }
    int32_t left = vdp_event_end - (int32_t)cpu68k_clocks;
    if (left < 0)
      left = 0;
    const uint64_t share = (uint64_t)left * rate / line;
    if (bytes >= share) {
      event_freeze_clocks((unsigned int)left);
      bytes -= (unsigned int)share;
    } else {
      event_freeze_clocks((unsigned int)((uint64_t)bytes * (uint64_t)left / share));
      bytes = 0;
    }
  }
  cpu68k_frozen = wasfrozen;
}

void event_dostep(void)
{
  vdp_nextevent -= reg68k_external_step();
  if (vdp_nextevent <= 0)
    event_chain();
}

void event_nextevent(void)
{
  event_chain();
}

int event_drawfield(int previous, unsigned int step, unsigned int *autoskipped,
                    unsigned int *evencount)
{
  const bool interlace = (vdp_reg[12] & 6) != 0;
  int draw = previous;
  if (!(interlace && vdp_oddframe)) {
    if (step > 0) {
      const unsigned int count = interlace ? (*evencount)++ : cpu68k_frames;
      draw = count % step == 0;
    } else {
      const unsigned int span = interlace ? 2 : 1;
      draw = sound_feedback != -1 || *autoskipped + span > EVENT_MAXAUTOSKIP;
    }
  }
  *autoskipped = draw ? 0 : *autoskipped + 1;
  return draw ? 1 : 0;
}
