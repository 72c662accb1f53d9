// The line and field event scheduler: five events per line, the 68000 run
// between them, the interrupts, the front end's line and field calls, and the
// DMA freeze that runs the events from inside a 68000 instruction.
#pragma once
#include <cstdint>

// Runs the machine to the end of the current field (and the first event of
// the next field's line 0).
void event_doframe(void);
// Holds the 68000 for the transfer time of `bytes` DMA bytes while the line
// events run on; called from a VDP control-port write.
void event_freeze(unsigned int bytes);
// Advances the clock by `clocks` without running the 68000, running the
// events that fall due.
void event_freeze_clocks(unsigned int clocks);
// The front ends' frame decision before a field: 1 when it is drawn. With
// step n > 0 every n-th field is drawn; with 0 the field is skipped while the
// sound device is short of samples (sound_feedback), but never more than
// EVENT_MAXAUTOSKIP fields in a row, so that a device that never reports
// queued sound still lets fields be drawn. In an interlace mode the odd field
// keeps its even field's decision (previous), and the even fields are
// counted on their own in *evencount, so that an even step draws every n-th
// frame whatever the parity of cpu68k_frames (which a soft reset sets back
// to 0). *autoskipped counts the fields skipped in a row.
constexpr unsigned int EVENT_MAXAUTOSKIP = 9;
int event_drawfield(int previous, unsigned int step, unsigned int *autoskipped,
                    unsigned int *evencount);
// One 68000 instruction, then the events that fall due.
void event_dostep(void);
// The next event and those due right after it.
void event_nextevent(void);
