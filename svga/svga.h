// The console program's front end: shared state and functions of its
// modules (start-up, video, input, main loop, information screen, menus).
#pragma once
#include <cstdint>

#include "vdp.h"

#define UI_SVGA_VERSION "0.34"

// --- start-up (start.cpp) ---
struct ui_svga_pad {
  int joystick;   // -1 none, 0 or 1
  int keyboard;   // -1 none, 0, 1 or 2
};
extern ui_svga_pad ui_svga_pads[2];
extern int ui_svga_colours[3];
extern char *ui_svga_romfile;
extern int ui_svga_saverom;
extern int ui_svga_joycount;
extern unsigned ui_svga_initdelay;   // seconds of the pause before the layer starts

[[noreturn]] void ui_svga_usage(void);
int ui_svga_parsecolours(const char *text);
int ui_svga_setcolours(int red, int green, int blue);
int ui_svga_parsepads(const char *text);
// Starts the display layer (no video yet): 0, or 1 after "Failed to
// initialise SVGALib".
struct ui_svga_screenrec;
int ui_svga_libinit(ui_svga_screenrec *screen);
int ui_svga_joyinit(void);
void ui_svga_atexit(void);
// The start of play: loads the cartridge, writes the raw image (-s) or sets
// up the video mode. 0 to play on, else the exit status (-s done: 0).
int ui_svga_startplay(int *status);
// -s: writes the loaded image under its header name; 0, or 1 after a failure
// (reported on standard error).
int ui_svga_writerom(void);
// The raw image's file name from the header: "%s (%X-%s)" of the overseas
// name (the leaf name when blank), checksum and country, '/', control bytes
// and bytes from 0x80 replaced by '_'.
void ui_svga_romname(char *out, unsigned size);

// --- video (video.cpp) ---
struct ui_svga_screenrec {
  uint8_t red, green, blue;
  int linewidth;
  uint8_t *page0;
  uint8_t *page1;
  uint8_t *draw;
};
extern ui_svga_screenrec ui_svga_screen;
constexpr int UI_SVGA_PAGEBYTES = 614400;
constexpr int UI_SVGA_FRAMEW = 320;
constexpr int UI_SVGA_FRAMEH = 240;
extern int ui_svga_shown;
extern int ui_svga_graphics;
// The three frame buffers; slot 0 holds the frame last drawn onto page 1,
// slot 1 the frame last drawn onto page 0, slot 2 the frame being built.
extern uint16_t ui_svga_framebuf[3][UI_SVGA_FRAMEH * UI_SVGA_FRAMEW];
extern uint16_t *ui_svga_frames[3];
extern vdp_pixel ui_svga_linebuf[320];
extern uint8_t ui_svga_fullscreen;
extern int ui_svga_interlace;   // 0 bob, 1 weave, 2 weave-filter
extern uint8_t ui_svga_vsyncon;
extern uint8_t ui_svga_plotter; // 0 line plotter, 1 cell plotter

int ui_svga_setmode(void);
void ui_svga_textmode(void);
void ui_svga_flip(int n);
int ui_svga_shownpage(void);
void ui_svga_drawshown(void);
void ui_svga_drawhidden(void);
void ui_svga_clearpage(void);
void ui_svga_cleargame(void);
void ui_svga_vsync(void);
void ui_svga_plotframe(void);
void ui_svga_showfield(void);
// Slot index (into ui_svga_frames) of the frame last drawn onto page n.
inline int ui_svga_slotof(int page) { return page == 1 ? 0 : 1; }
// The 16-bit pixel at (x, y) of page n.
uint16_t *ui_svga_pixel(int page, int x, int y);

// --- input (input.cpp) ---
extern uint8_t ui_svga_keystate[256];
extern unsigned ui_svga_requests;
void ui_svga_keyhandler(int scancode, int press);
int ui_svga_poll(void);
// The menus' key: 0-254, or 255 at end of input.
int ui_svga_getkey(void);

// --- main loop (loop.cpp) ---
extern uint8_t ui_svga_drawfield;
extern uint8_t ui_svga_framestep;
extern uint8_t ui_svga_info;
extern int ui_svga_redraw;
extern int ui_svga_lastwide;      // the 40-cell bit at the last redraw
extern uint8_t ui_svga_fpsring[64];
extern int ui_svga_fpsindex;
extern uint8_t ui_svga_skipped;
extern unsigned ui_svga_autoskipped;   // fields skipped in a row
extern unsigned ui_svga_evencount;     // even fields decided in an interlace mode
// Ends the main loop after this many fields (0: never); for the benchmark
// and tests, from the environment variable KES_SVGA_FIELDS.
extern long ui_svga_fieldlimit;
void ui_svga_newframe(void);
// One pass of the main loop: poll, function keys, frame decision and one
// field. 1 while play goes on, 0 when the loop ends.
int ui_svga_pass(void);
// The video set-up follows the 240-line bit and the video standard; the
// impossible NTSC 240-line combination is left alone.
void ui_svga_checkvideo(void);
// F6: the other video standard, unless that would be NTSC with 240 lines;
// 1 when switched.
int ui_svga_togglepal(void);

// --- information screen (info.cpp, font.cpp) ---
extern const uint8_t ui_svga_fontbits[1280];
extern uint16_t *ui_svga_font;
extern uint16_t ui_svga_logo[40 * 282];
int ui_svga_unpackfont(void);
int ui_svga_drawtext(const char *text, int x, int y);
void ui_svga_drawinfo(void);
void ui_svga_drawtoggles(void);
void ui_svga_drawmenuframe(void);
void ui_svga_makelogo(void);

// --- menus (menus.cpp) ---
void ui_svga_license(void);
void ui_svga_dostatemenu(void);
void ui_svga_doimagemenu(void);
void ui_svga_doresetmenu(void);
void ui_svga_statemenu(void);
void ui_svga_imagemenu(void);
void ui_svga_resetmenu(void);
int ui_svga_slotmenu(int save);
int ui_svga_saveimage(const char *kind, char *name, unsigned size, int *width, int *height);
