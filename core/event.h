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
// One 68000 instruction, then the events that fall due.
void event_dostep(void);
// The next event and those due right after it.
void event_nextevent(void);
