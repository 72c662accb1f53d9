// The front-end functions the core calls. Each program links exactly one
// front end (windowed, console, or the headless one of the tests).
#pragma once
#include <cstddef>
#include <cstdint>

int ui_init(int argc, char *argv[]);
int ui_loop(void);
void ui_line(int line);
void ui_endfield(void);
// Called by main when a signal ended ui_loop, before the program ends.
void ui_final(void);
void ui_musiclog(uint8_t *data, unsigned int length);
