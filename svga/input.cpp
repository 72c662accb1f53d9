// The console program's input: raw key events into the key state and the
// function-key requests, the two pads from keys or joysticks, and the
// menus' key.
#include <cstring>

#include "kes.h"
#include "mem68k.h"
#include "svga.h"
#include "vga.h"

// Turns key events and joystick readings into the two pads of the machine. Key events pass through
// ui_svga_keyhandler, which records what is held and collects function keys as request bits;
// ui_svga_poll then builds the pads from that table or from a joystick, and ui_svga_pass acts on
// the requests and clears them. Menus take the keyboard out of this scheme for one key at a time
// through ui_svga_getkey.
uint8_t ui_svga_keystate[256];
unsigned ui_svga_requests = 0;

namespace {

enum : uint8_t {
  K_ESC = 1, K_R = 19, K_RETURN = 28, K_A = 30, K_S = 31, K_D = 32, K_F = 33, K_G = 34,
  K_Z = 44, K_X = 45, K_C = 46, K_V = 47, K_B = 48, K_COMMA = 51, K_DOT = 52, K_SLASH = 53,
  K_F1 = 59, K_F10 = 68, K_F11 = 87, K_F12 = 88, K_UP = 103, K_LEFT = 105, K_RIGHT = 106,
  K_DOWN = 108,
};

// Per keyboard position the keys of a, b, c, up, down, left, right, start;
// up to two keys a button (0 = none).
constexpr uint8_t positions[3][8][2] = {
    {{K_A, 0}, {K_S, K_B}, {K_D, K_C}, {K_UP, 0}, {K_DOWN, 0}, {K_LEFT, 0}, {K_RIGHT, 0},
     {K_RETURN, 0}},
    {{K_Z, 0}, {K_X, 0}, {K_C, 0}, {K_R, 0}, {K_F, 0}, {K_D, 0}, {K_G, 0}, {K_V, 0}},
    {{K_COMMA, 0}, {K_DOT, 0}, {K_SLASH, 0}, {K_UP, 0}, {K_DOWN, 0}, {K_LEFT, 0}, {K_RIGHT, 0},
     {K_RETURN, 0}},
};

inline int held(const uint8_t (&keys)[2])
{
  return (ui_svga_keystate[keys[0]] || (keys[1] && ui_svga_keystate[keys[1]])) ? 1 : 0;
}

void pad_from_keys(mem68k_buttons &b, int pos)
{
  const auto &k = positions[pos];
  b.a = held(k[0]);
  b.b = held(k[1]);
  b.c = held(k[2]);
  b.up = held(k[3]);
  b.down = held(k[4]);
  b.left = held(k[5]);
  b.right = held(k[6]);
  b.start = held(k[7]);
}

void pad_from_joystick(mem68k_buttons &b, int j)
{
  b.a = joystick_getbutton(j, 0);
  b.b = joystick_getbutton(j, 1);
  b.c = joystick_getbutton(j, 2);
  b.start = joystick_getbutton(j, 3);
  int x = joystick_getaxis(j, 0);
  int y = joystick_getaxis(j, 1);
  // Values from -64 to 64 count as centred, so 65 is right and 64 is not.
  b.left = x < -64;
  b.right = x > 64;
  b.up = y < -64;
  b.down = y > 64;
}

} // namespace

void ui_svga_keyhandler(int scancode, int press)
{
  if (scancode < 0 || scancode > 255)
    return;
  uint8_t p = press ? 1 : 0;
  // A repeated press of a key already held changes nothing, so holding F5 toggles once.
  if (ui_svga_keystate[scancode] == p)
    return;
  ui_svga_keystate[scancode] = p;
  if (!p)
    return;
  // Bit n stands for Fn: F1 sets bit 1 and F10 bit 10. The codes of F11 and F12 do not follow on,
  // hence their own branches.
  if (scancode >= K_F1 && scancode <= K_F10)
    ui_svga_requests |= 1u << (scancode - K_F1 + 1);
  else if (scancode == K_F11)
    ui_svga_requests |= 1u << 11;
  else if (scancode == K_F12)
    ui_svga_requests |= 1u << 12;
}

int ui_svga_poll(void)
{
  joystick_update();
  keyboard_update();
  // A joystick goes before a keyboard position, and a pad with neither keeps its buttons as they
  // are.
  for (int i = 0; i < 2; i++) {
    const ui_svga_pad &pad = ui_svga_pads[i];
    if (pad.joystick >= 0)
      pad_from_joystick(mem68k_cont[i], pad.joystick);
    else if (pad.keyboard >= 0)
      pad_from_keys(mem68k_cont[i], pad.keyboard);
  }
  return ui_svga_keystate[K_ESC] ? 1 : 0;
}

int ui_svga_getkey(void)
{
  keyboard_setdefaulteventhandler();
  keyboard_close();
  int c = vga_getch();
  keyboard_init();
  // Releases that happen while the raw keyboard is closed never reach the handler; without
  // clearing the table, a key held on entering the menu would stay pressed.
  std::memset(ui_svga_keystate, 0, sizeof(ui_svga_keystate));
  keyboard_seteventhandler(ui_svga_keyhandler);
  return c < 0 ? 255 : (c & 0xFF);
}
