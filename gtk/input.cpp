// Keyboard and joystick input: main-window key events and the events of
// joysticks 0 and 1 become the two pads of the core (mem68k_cont).
#include <cstring>

#include "gtkui.h"
#include "mem68k.h"

uint32_t ui_keytable[2][8];
const char *const ui_gtk_keys[8] = {"a", "b", "c", "start", "left", "right", "up", "down"};

namespace {

// Buttons in the order of ui_keytable and of the pad record.
enum { B_A, B_B, B_C, B_UP, B_DOWN, B_LEFT, B_RIGHT, B_START };
// The order in which a key is matched against a player's buttons.
constexpr int ui_matchorder[8] = {B_A, B_B, B_C, B_LEFT, B_RIGHT, B_UP, B_DOWN, B_START};

// Per hardware keycode, the buttons its press moved (bit player * 8 + button),
// so that the release lets go of them whatever the modifiers do to its keyval.
uint16_t ui_keyheld[256];

int32_t &ui_button(int player, int button)
{
  mem68k_buttons &p = mem68k_cont[player];
  int32_t *const fields[8] = {&p.a, &p.b, &p.c, &p.up, &p.down, &p.left, &p.right, &p.start};
  return *fields[button];
}

} // namespace

void ui_gtk_key(guint keyval, guint16 keycode, int pressed)
{
  const guint lower = gdk_keyval_to_lower(keyval);
  uint16_t &held = ui_keyheld[keycode & 0xFF];
  if (!pressed) {
    for (int bit = 0; bit < 16; bit++)
      if (held & (1u << bit))
        ui_button(bit / 8, bit % 8) = 0;
    held = 0;
  }
  for (int player = 0; player < 2; player++) {
    for (int button : ui_matchorder) {
      const uint32_t k = ui_keytable[player][button];
      if (k && gdk_keyval_to_lower(k) == lower) {
        ui_button(player, button) = pressed ? 1 : 0;
        if (pressed)
          held |= (uint16_t)(1u << (player * 8 + button));
        break;
      }
    }
  }
}

void ui_gtk_mainenter(void)
{
  std::memset(mem68k_cont, 0, sizeof(mem68k_cont));
  std::memset(ui_keyheld, 0, sizeof(ui_keyheld));
}

void ui_gtk_mainfocusout(void)
{
  // The releases of keys held now go to another window: let go of what
  // they hold (the joysticks' buttons stay as they are).
  for (uint16_t &held : ui_keyheld) {
    for (int bit = 0; bit < 16; bit++)
      if (held & (1u << bit))
        ui_button(bit / 8, bit % 8) = 0;
    held = 0;
  }
}

void ui_gtk_mainleave(void)
{
  // Nothing to restore: the X server's key auto-repeat is never switched.
}

void ui_gtk_sdlevents(void)
{
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    SDL_JoystickID id;
    if (ev.type == SDL_JOYAXISMOTION)
      id = ev.jaxis.which;
    else if (ev.type == SDL_JOYBUTTONDOWN || ev.type == SDL_JOYBUTTONUP)
      id = ev.jbutton.which;
    else
      continue;
    int pad = -1;
    for (int n = 0; n < 2; n++)
      if (ui_joystick[n] && SDL_JoystickInstanceID(ui_joystick[n]) == id)
        pad = n;
    if (pad < 0)
      continue;
    mem68k_buttons &p = mem68k_cont[pad];
    if (ev.type == SDL_JOYAXISMOTION) {
      const int v = ev.jaxis.value;
      if (ev.jaxis.axis == 0) {
        p.left = v < -16384;
        p.right = v > 16384;
      } else if (ev.jaxis.axis == 1) {
        p.up = v < -16384;
        p.down = v > 16384;
      }
    } else {
      const int32_t down = ev.type == SDL_JOYBUTTONDOWN;
      switch (ev.jbutton.button) {
      case 0: p.a = down; break;
      case 1: p.b = down; break;
      case 2: p.c = down; break;
      case 3: p.start = down; break;
      default: break;
      }
    }
  }
}
