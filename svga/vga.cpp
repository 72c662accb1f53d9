// The svgalib-style layer over SDL2 (see vga.h).
#include "vga.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <linux/input-event-codes.h>
#include <strings.h>

// Emulates a linear-memory display, raw keyboard and two joysticks on top of SDL. The caller draws
// into one block of memory and picks the page to show by its byte offset; that page is then copied
// into a texture, scaled and presented, at once or a little later if presents come too fast.
// vga_init has to succeed before a mode can be set, and a graphics mode has to be set before there
// is memory to draw in or a raw keyboard. Delayed presents depend on the caller coming back
// through the retrace wait or the keyboard update. All state is shared by the whole file and
// nothing locks it.
volatile int *vga_stopflag = nullptr;
// Set when the window is asked to close, and cleared again only by a successful change to a
// graphics mode. While it is set, vga_getch returns -1 and each keyboard_update reports an Escape
// press.
int vga_closed = 0;
long vga_flips = 0;
long vga_presents = 0;
long vga_retraces = 0;
std::atomic<long> vga_keywaits{0};
// One bit per mode number; vga_setmode fails for a mode whose bit is set, as if the hardware
// lacked it.
unsigned vga_refusemodes = 0;

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int LINEWIDTH = WIDTH * 2;
constexpr long RETRACE_NS = 1000000000L / 60;

bool sdl_up = false;
bool video_up = false;
SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
uint8_t *vram = nullptr;
int curmode = TEXT;
// Byte offset in vram of the page being shown. vga_setdisplaystart keeps it low enough that a
// whole page always fits behind it.
int displaystart = 0;

// Presents closer together than this are put off: the screen cannot show
// more pictures than its refresh rate, and a present converts a whole page.
long present_gap_ns = 1000000000L / 120;
long last_present_ns = 0;
// A flip moved displaystart without presenting. Any later present settles the debt, since it shows
// the newest page.
bool present_owed = false;
// Origin of the simulated retrace grid; negative means that the next wait starts a new grid.
long retrace_base_ns = -1;

bool raw = false;
vga_keyhandler handler = nullptr;
// Keys released in the same update that pressed them, reported next time.
uint8_t release_owed[256];
bool any_release_owed = false;

SDL_Joystick *joys[2] = {nullptr, nullptr};

// vga_getmodeinfo picks entries by position: 32K colours first, 64K second.
const vga_modeinfo modes[] = {
    {WIDTH, HEIGHT, 2, 32768, LINEWIDTH, VGA_MEMSIZE - 1},
    {WIDTH, HEIGHT, 2, 65536, LINEWIDTH, VGA_MEMSIZE - 1},
};

// The monotonic clock does not jump when the system time is set, so gaps and retrace targets stay
// valid. vga_waitretrace sleeps against this same clock.
long now_ns(void)
{
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long)t.tv_sec * 1000000000L + t.tv_nsec;
}

struct keymap {
  SDL_Scancode sdl;
  int linux_code;
};

constexpr keymap keytable[] = {
    {SDL_SCANCODE_ESCAPE, KEY_ESC},       {SDL_SCANCODE_1, KEY_1},
    {SDL_SCANCODE_2, KEY_2},              {SDL_SCANCODE_3, KEY_3},
    {SDL_SCANCODE_4, KEY_4},              {SDL_SCANCODE_5, KEY_5},
    {SDL_SCANCODE_6, KEY_6},              {SDL_SCANCODE_7, KEY_7},
    {SDL_SCANCODE_8, KEY_8},              {SDL_SCANCODE_9, KEY_9},
    {SDL_SCANCODE_0, KEY_0},              {SDL_SCANCODE_MINUS, KEY_MINUS},
    {SDL_SCANCODE_EQUALS, KEY_EQUAL},     {SDL_SCANCODE_BACKSPACE, KEY_BACKSPACE},
    {SDL_SCANCODE_TAB, KEY_TAB},          {SDL_SCANCODE_Q, KEY_Q},
    {SDL_SCANCODE_W, KEY_W},              {SDL_SCANCODE_E, KEY_E},
    {SDL_SCANCODE_R, KEY_R},              {SDL_SCANCODE_T, KEY_T},
    {SDL_SCANCODE_Y, KEY_Y},              {SDL_SCANCODE_U, KEY_U},
    {SDL_SCANCODE_I, KEY_I},              {SDL_SCANCODE_O, KEY_O},
    {SDL_SCANCODE_P, KEY_P},              {SDL_SCANCODE_LEFTBRACKET, KEY_LEFTBRACE},
    {SDL_SCANCODE_RIGHTBRACKET, KEY_RIGHTBRACE}, {SDL_SCANCODE_RETURN, KEY_ENTER},
    {SDL_SCANCODE_LCTRL, KEY_LEFTCTRL},   {SDL_SCANCODE_A, KEY_A},
    {SDL_SCANCODE_S, KEY_S},              {SDL_SCANCODE_D, KEY_D},
    {SDL_SCANCODE_F, KEY_F},              {SDL_SCANCODE_G, KEY_G},
    {SDL_SCANCODE_H, KEY_H},              {SDL_SCANCODE_J, KEY_J},
    {SDL_SCANCODE_K, KEY_K},              {SDL_SCANCODE_L, KEY_L},
    {SDL_SCANCODE_SEMICOLON, KEY_SEMICOLON}, {SDL_SCANCODE_APOSTROPHE, KEY_APOSTROPHE},
    {SDL_SCANCODE_GRAVE, KEY_GRAVE},      {SDL_SCANCODE_LSHIFT, KEY_LEFTSHIFT},
    {SDL_SCANCODE_BACKSLASH, KEY_BACKSLASH}, {SDL_SCANCODE_Z, KEY_Z},
    {SDL_SCANCODE_X, KEY_X},              {SDL_SCANCODE_C, KEY_C},
    {SDL_SCANCODE_V, KEY_V},              {SDL_SCANCODE_B, KEY_B},
    {SDL_SCANCODE_N, KEY_N},              {SDL_SCANCODE_M, KEY_M},
    {SDL_SCANCODE_COMMA, KEY_COMMA},      {SDL_SCANCODE_PERIOD, KEY_DOT},
    {SDL_SCANCODE_SLASH, KEY_SLASH},      {SDL_SCANCODE_RSHIFT, KEY_RIGHTSHIFT},
    {SDL_SCANCODE_KP_MULTIPLY, KEY_KPASTERISK}, {SDL_SCANCODE_LALT, KEY_LEFTALT},
    {SDL_SCANCODE_SPACE, KEY_SPACE},      {SDL_SCANCODE_CAPSLOCK, KEY_CAPSLOCK},
    {SDL_SCANCODE_F1, KEY_F1},            {SDL_SCANCODE_F2, KEY_F2},
    {SDL_SCANCODE_F3, KEY_F3},            {SDL_SCANCODE_F4, KEY_F4},
    {SDL_SCANCODE_F5, KEY_F5},            {SDL_SCANCODE_F6, KEY_F6},
    {SDL_SCANCODE_F7, KEY_F7},            {SDL_SCANCODE_F8, KEY_F8},
    {SDL_SCANCODE_F9, KEY_F9},            {SDL_SCANCODE_F10, KEY_F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, KEY_NUMLOCK}, {SDL_SCANCODE_SCROLLLOCK, KEY_SCROLLLOCK},
    {SDL_SCANCODE_KP_7, KEY_KP7},         {SDL_SCANCODE_KP_8, KEY_KP8},
    {SDL_SCANCODE_KP_9, KEY_KP9},         {SDL_SCANCODE_KP_MINUS, KEY_KPMINUS},
    {SDL_SCANCODE_KP_4, KEY_KP4},         {SDL_SCANCODE_KP_5, KEY_KP5},
    {SDL_SCANCODE_KP_6, KEY_KP6},         {SDL_SCANCODE_KP_PLUS, KEY_KPPLUS},
    {SDL_SCANCODE_KP_1, KEY_KP1},         {SDL_SCANCODE_KP_2, KEY_KP2},
    {SDL_SCANCODE_KP_3, KEY_KP3},         {SDL_SCANCODE_KP_0, KEY_KP0},
    {SDL_SCANCODE_KP_PERIOD, KEY_KPDOT},  {SDL_SCANCODE_NONUSBACKSLASH, KEY_102ND},
    {SDL_SCANCODE_F11, KEY_F11},          {SDL_SCANCODE_F12, KEY_F12},
    {SDL_SCANCODE_KP_ENTER, KEY_KPENTER}, {SDL_SCANCODE_RCTRL, KEY_RIGHTCTRL},
    {SDL_SCANCODE_KP_DIVIDE, KEY_KPSLASH}, {SDL_SCANCODE_PRINTSCREEN, KEY_SYSRQ},
    {SDL_SCANCODE_RALT, KEY_RIGHTALT},    {SDL_SCANCODE_HOME, KEY_HOME},
    {SDL_SCANCODE_UP, KEY_UP},            {SDL_SCANCODE_PAGEUP, KEY_PAGEUP},
    {SDL_SCANCODE_LEFT, KEY_LEFT},        {SDL_SCANCODE_RIGHT, KEY_RIGHT},
    {SDL_SCANCODE_END, KEY_END},          {SDL_SCANCODE_DOWN, KEY_DOWN},
    {SDL_SCANCODE_PAGEDOWN, KEY_PAGEDOWN}, {SDL_SCANCODE_INSERT, KEY_INSERT},
    {SDL_SCANCODE_DELETE, KEY_DELETE},    {SDL_SCANCODE_PAUSE, KEY_PAUSE},
    {SDL_SCANCODE_LGUI, KEY_LEFTMETA},    {SDL_SCANCODE_RGUI, KEY_RIGHTMETA},
    {SDL_SCANCODE_APPLICATION, KEY_COMPOSE},
};

// Turns the pair list into a direct lookup at compile time. Scancodes that the list leaves out
// stay 0, which callers take as "no key". The codes listed all fit in a byte.
struct scantable {
  uint8_t code[SDL_NUM_SCANCODES] = {};
  constexpr scantable()
  {
    for (const keymap &k : keytable)
      code[k.sdl] = (uint8_t)k.linux_code;
  }
};
constexpr scantable scancodes;

// Also cleans up after a half-finished open_window, as each handle is tested first. The order
// matters: destroying a renderer frees its textures too, so the texture has to go before it.
// Freeing vram ends the life of any pointer handed out by vga_getgraphmem.
void close_video(void)
{
  if (texture)
    SDL_DestroyTexture(texture);
  if (renderer)
    SDL_DestroyRenderer(renderer);
  if (window)
    SDL_DestroyWindow(window);
  texture = nullptr;
  renderer = nullptr;
  window = nullptr;
  std::free(vram);
  vram = nullptr;
  curmode = TEXT;
  present_owed = false;
}

// Video starts at the first graphics mode. Without an explicit driver SDL
// falls back to its offscreen driver when there is no display: that would
// run invisibly, so it counts as no display.
bool start_video(void)
{
  if (video_up)
    return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return false;
  const char *drv = SDL_GetCurrentVideoDriver();
  const char *asked = std::getenv("SDL_VIDEODRIVER");
  // An unset and an empty SDL_VIDEODRIVER both count as no request; a driver named there is
  // accepted even if it shows nothing.
  if (drv && (!asked || !*asked) &&
      (strcasecmp(drv, "offscreen") == 0 || strcasecmp(drv, "dummy") == 0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetError("no display");
    return false;
  }
  video_up = true;
  return true;
}

// On failure it may leave a window or renderer behind; the caller has to run close_video.
bool open_window(Uint32 format)
{
  const char *drv = SDL_GetCurrentVideoDriver();
  bool kms = drv && strcasecmp(drv, "KMSDRM") == 0;
  const char *fs = std::getenv("KES_FULLSCREEN");
  Uint32 flags = 0;
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, w = WIDTH, h = HEIGHT;
  // KMS/DRM is full screen whatever the variable says. Elsewhere an empty value or "0" keeps the
  // window.
  if (kms || (fs && *fs && std::strcmp(fs, "0") != 0)) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // A window manager makes the window cover the display; without one
    // (a bare X server) the window keeps the size it was made with, so it
    // is made as large as the display, at its corner, and without borders.
    SDL_Rect bounds;
    // If the display size cannot be read, the full-screen flag stays but the window is requested
    // at 640 x 480, centred.
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
      x = bounds.x;
      y = bounds.y;
      w = bounds.w;
      h = bounds.h;
      flags |= SDL_WINDOW_BORDERLESS;
    }
  }
  window = SDL_CreateWindow("Kestrovia", x, y, w, h, flags);
  if (!window)
    return false;
  // A software renderer on the driver's own window framebuffer (X11, the
  // dummy and offscreen drivers): no OpenGL stack is loaded for a 640 x 480
  // picture. Drivers without one (KMS/DRM, Wayland) get an accelerated
  // renderer.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer)
    renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer)
    return false;
  // SDL scales the picture to fit and keeps its shape. On a 1920 x 1080 display the factor is
  // 2.25, giving 1440 x 1080 with bars 240 pixels wide at each side.
  SDL_RenderSetLogicalSize(renderer, WIDTH, HEIGHT);
  texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, WIDTH, HEIGHT);
  if (!texture)
    return false;
  SDL_DisplayMode dm;
  int refresh = 0;
  if (SDL_GetWindowDisplayMode(window, &dm) == 0)
    refresh = dm.refresh_rate;
  // SDL reports 0 for an unknown rate. This also keeps the division below away from zero.
  if (refresh < 30)
    refresh = 60;
  // Half a refresh period: at 60 Hz about 8.3 ms, at 144 Hz about 3.5 ms.
  present_gap_ns = 1000000000L / (2 * refresh);
  return true;
}

// Presents without looking at the gap; callers that want the limit test it themselves. In text
// mode it does nothing, so expose events and key waits may call it at any time.
void present_now(void)
{
  if (!texture || !vram)
    return;
  SDL_UpdateTexture(texture, nullptr, vram + displaystart, LINEWIDTH);
  // Clears the bars around the scaled picture as well, which the copy does not touch.
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  vga_presents++;
  last_present_ns = now_ns();
  present_owed = false;
}

// A present that is due now, or owed from a flip that came too soon.
void present_due(void)
{
  if (present_owed && now_ns() - last_present_ns >= present_gap_ns)
    present_now();
}

// Serves both event readers, vga_getch and keyboard_update, so closing and exposing work in menus
// and in the running program. An exposed window is repainted at once from vram, as nothing else
// may be drawn for a while.
void window_event(const SDL_Event &e)
{
  if (e.type == SDL_QUIT ||
      (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
    vga_closed = 1;
  } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                           e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
    present_now();
  }
}

// Events are dropped, not kept, while the keyboard is not raw or has no handler.
void report(int code, int press)
{
  if (raw && handler && code > 0)
    handler(code, press);
}

} // namespace

SDL_Window *vga_window(void)
{
  return window;
}

int vga_linuxkey(int sdl_scancode)
{
  if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES)
    return 0;
  return scancodes.code[sdl_scancode];
}

// Starts joysticks and events only; video waits for start_video. With SDL's signal handlers off,
// SIGINT and SIGTERM keep the program's own handling instead of becoming quit events. A second
// call does nothing and succeeds.
int vga_init(void)
{
  if (sdl_up)
    return 0;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_EVENTS) != 0)
    return -1;
  sdl_up = true;
  return 0;
}

int vga_setmode(int mode)
{
  if (!sdl_up)
    return -1;
  // The old mode is gone before the new one is checked, so any failure below leaves text mode and
  // no video memory.
  close_video();
  if (mode == TEXT) {
    // Only the change to text mode drops the raw keyboard and its handler; going from one graphics
    // mode to another keeps both.
    raw = false;
    handler = nullptr;
    if (video_up) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      video_up = false;
    }
    return 0;
  }
  if (mode != G640x480x32K && mode != G640x480x64K)
    return -1;
  // The range test comes first because shifting by 32 or more is undefined.
  if (mode < 32 && (vga_refusemodes & (1u << mode)))
    return -1;
  if (!start_video())
    return -1;
  Uint32 format = mode == G640x480x32K ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  if (!open_window(format)) {
    close_video();
    return -1;
  }
  // Zeroed memory is black in both pixel formats, so the first present below shows an empty
  // screen.
  vram = (uint8_t *)std::calloc(1, VGA_MEMSIZE);
  if (!vram) {
    close_video();
    return -1;
  }
  curmode = mode;
  displaystart = 0;
  retrace_base_ns = -1;
  vga_closed = 0;
  SDL_ShowWindow(window);
  present_now();
  return 0;
}

int vga_getcurrentmode(void)
{
  return curmode;
}

const vga_modeinfo *vga_getmodeinfo(int mode)
{
  if (mode == G640x480x32K)
    return &modes[0];
  if (mode == G640x480x64K)
    return &modes[1];
  return nullptr;
}

// Only checks the size: vga_setmode has already allocated the full VGA_MEMSIZE.
int vga_claimvideomemory(int bytes)
{
  if (curmode == TEXT || bytes < 0 || bytes > VGA_MEMSIZE)
    return -1;
  return 0;
}

int vga_setlinearaddressing(void)
{
  return curmode == TEXT ? -1 : VGA_MEMSIZE;
}

// Null in text mode. The pointer holds until the next vga_setmode or vga_quit, so fetch it again
// after each mode change.
uint8_t *vga_getgraphmem(void)
{
  return vram;
}

void vga_setdisplaystart(int address)
{
  // A page takes 480 * 1280 = 614400 bytes, so the last valid start is that far before the end.
  // Other addresses are ignored and not counted as flips.
  if (!vram || address < 0 || address > VGA_MEMSIZE - HEIGHT * LINEWIDTH)
    return;
  displaystart = address;
  vga_flips++;
  // At 60 Hz a flip 5 ms after the last present is only noted. If another flip follows before the
  // present is made, the page in between is never shown.
  if (now_ns() - last_present_ns >= present_gap_ns)
    present_now();
  else
    present_owed = true;
}

void vga_present(void)
{
  present_now();
}

// Sleeps to the next point of a 60 Hz grid, whatever the display's real rate. With the base at 0
// and the time at 20 ms, ticks is 2 and the target about 33.3 ms. Counting from a fixed base keeps
// late calls from shifting the grid. The first call after a mode change waits one full period.
void vga_waitretrace(void)
{
  vga_retraces++;
  long now = now_ns();
  if (retrace_base_ns < 0)
    retrace_base_ns = now;
  long ticks = (now - retrace_base_ns) / RETRACE_NS + 1;
  long target = retrace_base_ns + ticks * RETRACE_NS;
  timespec ts;
  ts.tv_sec = target / 1000000000L;
  ts.tv_nsec = target % 1000000000L;
  // The target is absolute, so a sleep broken by a signal resumes without getting longer. The stop
  // flag is looked at only after such a signal.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR)
    if (vga_stopflag && *vga_stopflag)
      break;
  present_due();
}

// Returns a character, 0 for a key that has none, or -1 when the window closes or the stop flag is
// set. It reads key symbols directly and bypasses the raw handler. Shift is not applied, so
// letters come in lower case.
int vga_getch(void)
{
  present_now();
  vga_keywaits++;
  for (;;) {
    if (vga_closed || (vga_stopflag && *vga_stopflag))
      return -1;
    SDL_Event e;
    // The timeout bounds how long a stop flag set during the wait goes unnoticed, to about 50 ms.
    if (!SDL_WaitEventTimeout(&e, 50))
      continue;
    if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      SDL_Keycode k = e.key.keysym.sym;
      // SDL numbers keypad 1 to 9 in a row with 0 after 9, so 0 needs its own test. Keypad 7 gives
      // '1' + 6 = '7'.
      if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
        return '1' + (int)(k - SDLK_KP_1);
      if (k == SDLK_KP_0)
        return '0';
      if (k == SDLK_KP_ENTER)
        return '\r';
      return (k > 0 && k < 128) ? (int)k : 0;
    }
    window_event(e);
  }
}

int keyboard_init(void)
{
  if (curmode == TEXT)
    return -1;
  raw = true;
  std::memset(release_owed, 0, sizeof(release_owed));
  any_release_owed = false;
  // Keys typed while the keyboard was not raw are not seen.
  SDL_PumpEvents();
  // The range also takes in key releases and text input, so the release of a key pressed earlier
  // is discarded too.
  SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
  return 0;
}

void keyboard_close(void)
{
  raw = false;
}

void keyboard_seteventhandler(vga_keyhandler h)
{
  handler = h;
}

void keyboard_setdefaulteventhandler(void)
{
  handler = nullptr;
}

// Drains the event queue and passes key changes to the handler. A key pressed and released within
// one call is reported as pressed now and released on the next call, so code that looks at key
// states between updates still sees a quick tap.
void keyboard_update(void)
{
  if (!sdl_up)
    return;
  // Owed releases go out before new events are read, so a new press of the same key follows its
  // release.
  if (any_release_owed) {
    any_release_owed = false;
    for (int k = 0; k < 256; k++)
      if (release_owed[k]) {
        release_owed[k] = 0;
        report(k, 0);
      }
  }
  uint8_t pressed[256] = {};
  SDL_Event e;
  // Every event queued now: SDL_PollEvent would stop at an end-of-poll mark
  // that a key wait may have left in the queue, holding later keys back.
  SDL_PumpEvents();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
      int code = vga_linuxkey(e.key.keysym.scancode);
      if (!code)
        continue;
      if (e.type == SDL_KEYDOWN) {
        if (e.key.repeat)
          continue;
        pressed[code] = 1;
        // Press, release, press in one call leaves the key down, so the release owed from the
        // middle is cancelled.
        release_owed[code] = 0;
        report(code, 1);
      } else if (pressed[code]) {
        release_owed[code] = 1;
        any_release_owed = true;
      } else {
        report(code, 0);
      }
    } else {
      window_event(e);
    }
  }
  if (vga_closed)
    report(KEY_ESC, 1);
  present_due();
}

// Returns the number of axes, or -1 on failure. A joystick already open is kept, and the output
// callback is ignored.
int joystick_init(int n, vga_joyoutput)
{
  if (!sdl_up || n < 0 || n > 1)
    return -1;
  if (joys[n])
    return SDL_JoystickNumAxes(joys[n]);
  if (n >= SDL_NumJoysticks())
    return -1;
  joys[n] = SDL_JoystickOpen(n);
  if (!joys[n])
    return -1;
  return SDL_JoystickNumAxes(joys[n]);
}

void joystick_update(void)
{
  if (sdl_up && (joys[0] || joys[1]))
    SDL_JoystickUpdate();
}

int joystick_getaxis(int n, int axis)
{
  if (n < 0 || n > 1 || !joys[n])
    return 0;
  // Brings SDL's -32768..32767 down to -128..127. The division rounds towards zero, so values from
  // -255 to 255 read as centred.
  return SDL_JoystickGetAxis(joys[n], axis) / 256;
}

int joystick_getbutton(int n, int button)
{
  if (n < 0 || n > 1 || !joys[n])
    return 0;
  return SDL_JoystickGetButton(joys[n], button) ? 1 : 0;
}

void vga_quit(void)
{
  if (!sdl_up)
    return;
  // Has to run while sdl_up is still set, or vga_setmode would refuse and leave the window and
  // video memory behind.
  vga_setmode(TEXT);
  // Iterating by reference clears the array itself, so joystick_init can open the devices again
  // after a new vga_init.
  for (SDL_Joystick *&j : joys)
    if (j) {
      SDL_JoystickClose(j);
      j = nullptr;
    }
  SDL_Quit();
  sdl_up = false;
}
