// The console program's display, keyboard and joystick layer: the handful of
// svgalib-style calls the program is written against, carried out with SDL2.
//
// Video memory is the program's own: a graphics mode gives 2 MB of it, the
// program draws there with plain pointers, and vga_setdisplaystart chooses
// the 640 x 480 page that is uploaded into a streaming texture (RGB555 for
// the 32K mode, RGB565 for the 64K mode) and presented. Video starts at the
// first graphics mode; before that only the joysticks are open, so start-up
// checks need no display.
//
// The raw keyboard reports Linux key codes (<linux/input-event-codes.h>)
// translated from SDL scancodes; key repeats are dropped, a closed window is
// reported as Escape held down, and a key pressed and released between two
// keyboard_update calls is reported pressed by the first and released by the
// next one, so that a quick tap is still seen once.
#pragma once
#include <atomic>
#include <cstdint>

// Video modes.
constexpr int TEXT = 0;
constexpr int G640x480x32K = 17;
constexpr int G640x480x64K = 18;

// Video memory of a graphics mode, in bytes.
constexpr int VGA_MEMSIZE = 2 * 1024 * 1024;

struct vga_modeinfo {
  int width;
  int height;
  int bytesperpixel;
  int colors;
  int linewidth;          // bytes per row
  int startaddressrange;  // mask of the display start addresses possible
};

// Starts the layer (joysticks and events; no video yet): 0, or -1.
int vga_init(void);
// Sets a graphics mode (opens the window, renderer and texture) or TEXT
// (closes them): 0, or -1 when the mode cannot be set.
int vga_setmode(int mode);
int vga_getcurrentmode(void);
// The mode's description; NULL for an unknown mode.
const vga_modeinfo *vga_getmodeinfo(int mode);
// 0 when `bytes` of video memory are available in the current mode, else -1.
int vga_claimvideomemory(int bytes);
// Size of the linearly addressed video memory, or -1 without a graphics mode.
int vga_setlinearaddressing(void);
// Start of the video memory; NULL without a graphics mode.
uint8_t *vga_getgraphmem(void);
// Shows the page starting at byte `address` of video memory and presents it.
void vga_setdisplaystart(int address);
// Waits for the next tick of the layer's 60 Hz retrace clock.
void vga_waitretrace(void);
// Presents the page shown now at once.
void vga_present(void);
// Waits for a key and returns its character (printable keys as their
// character, keypad digits as digits, Return as '\r', other keys 0); the
// shown page is presented first. End of input (window closed, or the stop
// flag set) returns -1 at once.
int vga_getch(void);

// Raw keyboard.
typedef void (*vga_keyhandler)(int scancode, int press);
int keyboard_init(void);
void keyboard_close(void);
void keyboard_seteventhandler(vga_keyhandler handler);
void keyboard_setdefaulteventhandler(void);
// Runs the installed handler for the key events that arrived.
void keyboard_update(void);

// Joysticks: joystick_init opens joystick n (0 or 1) and returns its number
// of axes, or -1 when there is none; output would receive calibration
// messages (none are produced).
typedef void (*vga_joyoutput)(const char *message);
int joystick_init(int n, vga_joyoutput output);
void joystick_update(void);
// Axis value as a signed 8-bit number, 0 for a joystick not open.
int joystick_getaxis(int n, int axis);
// 1 while the button is pressed.
int joystick_getbutton(int n, int button);

// Ends the layer: closes video, joysticks and SDL.
void vga_quit(void);

// When set, vga_getch ends as at end of input while *vga_stopflag is
// non-zero (the program's quit flag).
extern volatile int *vga_stopflag;
// The window was closed.
extern int vga_closed;
// Counters for tests and the benchmark: display start changes, presents,
// retrace waits.
extern long vga_flips;
extern long vga_presents;
extern long vga_retraces;
// Key waits begun by vga_getch (tests feed menu keys on it).
extern std::atomic<long> vga_keywaits;
// Mode numbers refused by vga_setmode (bit n for mode n), for tests.
extern unsigned vga_refusemodes;
// The SDL window of the graphics mode (NULL in text mode), for tests.
struct SDL_Window;
SDL_Window *vga_window(void);
// SDL scancode to Linux key code (0 where no key code is assigned).
int vga_linuxkey(int sdl_scancode);
