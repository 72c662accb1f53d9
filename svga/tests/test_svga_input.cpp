// Keys and joysticks: the three keyboard positions, quick taps, repeats,
// joystick buttons and axes (virtual SDL joysticks), the pad checks with
// joysticks present, the function keys and the video standard, ESC, a closed
// window and SIGINT ending play, and the menus at end of input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "cpu68k.h"
#include "kes.h"
#include "log.h"
#include "mem68k.h"
#include "reg68k.h"
#include "sound.h"
#include "svga.h"
#include "svgatest.h"
#include "testutil.h"
#include "ui.h"
#include "uiplot.h"
#include "vdp.h"
#include "vga.h"
#include "ym2612.h"

namespace {

class Input : public ::testing::Test {
protected:
  void SetUp() override
  {
    svga_fresh();
    ASSERT_TRUE(svga_passes(2));
  }
  void TearDown() override
  {
    vdp_pal = 0;
    kes_quit = 0;
    vga_closed = 0;
    std::signal(SIGINT, SIG_DFL);
  }
  static void poll(void) { ui_svga_poll(); }
};

struct pad_bits {
  int a, b, c, up, down, left, right, start;
};

pad_bits pad(int n)
{
  const mem68k_buttons &p = mem68k_cont[n];
  return {p.a, p.b, p.c, p.up, p.down, p.left, p.right, p.start};
}

bool operator==(const pad_bits &x, const pad_bits &y)
{
  return std::memcmp(&x, &y, sizeof(x)) == 0;
}

std::ostream &operator<<(std::ostream &o, const pad_bits &p)
{
  return o << p.a << p.b << p.c << " " << p.up << p.down << p.left << p.right << " " << p.start;
}

int reinit(std::vector<std::string> args)
{
  args.insert(args.begin(), "kestrovia-svga");
  args.push_back("-w");
  args.push_back(svga_workdir());
  args.push_back(cart_path("svga_idle.bin"));
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return ui_init((int)args.size(), argv.data());
}

} // namespace

TEST_F(Input, KeyboardPositions)
{
  struct Case {
    int pos1, pos2;
    std::vector<SDL_Scancode> keys;
    pad_bits want1, want2;
  } cases[] = {
      {0, -1, {SDL_SCANCODE_A}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {0, -1, {SDL_SCANCODE_S}, {0, 1, 0, 0, 0, 0, 0, 0}, {}},
      {0, -1, {SDL_SCANCODE_B}, {0, 1, 0, 0, 0, 0, 0, 0}, {}},
      {0, -1, {SDL_SCANCODE_S, SDL_SCANCODE_B}, {0, 1, 0, 0, 0, 0, 0, 0}, {}},
      {0, -1, {SDL_SCANCODE_D}, {0, 0, 1, 0, 0, 0, 0, 0}, {}},
      {0, -1, {SDL_SCANCODE_C}, {0, 0, 1, 0, 0, 0, 0, 0}, {}},
      {0, -1, {SDL_SCANCODE_UP, SDL_SCANCODE_LEFT, SDL_SCANCODE_RETURN},
       {0, 0, 0, 1, 0, 1, 0, 1}, {}},
      {0, -1, {SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT}, {0, 0, 0, 0, 1, 0, 1, 0}, {}},
      {1, 2, {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V},
       {1, 1, 1, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 2, {SDL_SCANCODE_R, SDL_SCANCODE_F, SDL_SCANCODE_D, SDL_SCANCODE_G},
       {0, 0, 0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {1, 2, {SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH, SDL_SCANCODE_RETURN},
       {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 1}},
      {1, 2, {SDL_SCANCODE_UP, SDL_SCANCODE_DOWN, SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT},
       {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 1, 0}},
      {2, 1, {SDL_SCANCODE_C}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos1 << "," << c.pos2 << " key " << c.keys[0]);
    ui_svga_pads[0] = {-1, c.pos1};
    ui_svga_pads[1] = {-1, c.pos2};
    std::memset(mem68k_cont, 0, sizeof(mem68k_cont));
    for (SDL_Scancode k : c.keys)
      push_key(k, true);
    poll();
    EXPECT_EQ(pad(0), c.want1);
    EXPECT_EQ(pad(1), c.want2);
    for (SDL_Scancode k : c.keys)
      push_key(k, false);
    poll();
    EXPECT_EQ(pad(0), pad_bits{});
    if (c.pos2 >= 0) {
      EXPECT_EQ(pad(1), pad_bits{});
    }
  }
}

// A tap within one field counts once; a repeat is no new press; a key held
// when a menu opens counts as released afterwards.
TEST_F(Input, TapsRepeatsAndMenus)
{
  tap_key(SDL_SCANCODE_A);
  poll();
  EXPECT_EQ(mem68k_cont[0].a, 1);
  poll();
  EXPECT_EQ(mem68k_cont[0].a, 0);

  push_key(SDL_SCANCODE_F5, true);
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(ui_svga_info, 0);
  SDL_Event e;
  std::memset(&e, 0, sizeof(e));
  e.type = SDL_KEYDOWN;
  e.key.repeat = 1;
  e.key.keysym.scancode = SDL_SCANCODE_F5;
  SDL_PushEvent(&e);
  ASSERT_TRUE(svga_passes(2));
  EXPECT_EQ(ui_svga_info, 0);   // held, repeated: one toggle
  push_key(SDL_SCANCODE_F5, false);
  tap_key(SDL_SCANCODE_F5);
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(ui_svga_info, 1);
  // Pressed twice between two fields: one toggle.
  tap_key(SDL_SCANCODE_F5);
  tap_key(SDL_SCANCODE_F5);
  ASSERT_TRUE(svga_passes(2));
  EXPECT_EQ(ui_svga_info, 0);

  push_key(SDL_SCANCODE_A, true);
  poll();
  EXPECT_EQ(mem68k_cont[0].a, 1);
  {
    menu_keys keys("0");
    ui_svga_doresetmenu();
  }
  poll();
  EXPECT_EQ(mem68k_cont[0].a, 0);
}

TEST_F(Input, JoysticksDriveThePads)
{
  ASSERT_EQ(vga_init(), 0);
  int dev = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(dev, 0) << SDL_GetError();
  SDL_Joystick *j = SDL_JoystickOpen(dev);
  ASSERT_NE(j, nullptr);
  kes_loglevel = 0;
  ASSERT_EQ(reinit({"-j", "joy0,key0"}), 0);
  EXPECT_EQ(ui_svga_joycount, 1);
  EXPECT_EQ(ui_svga_pads[0].joystick, 0);

  struct Case {
    int button;   // -1 none
    int x, y;     // axis values in steps of 256
    pad_bits want;
  } cases[] = {
      {0, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}},     {1, 0, 0, {0, 1, 0, 0, 0, 0, 0, 0}},
      {2, 0, 0, {0, 0, 1, 0, 0, 0, 0, 0}},     {3, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}},
      {-1, -64, -64, {0, 0, 0, 0, 0, 0, 0, 0}}, {-1, 64, 64, {0, 0, 0, 0, 0, 0, 0, 0}},
      {-1, -65, 0, {0, 0, 0, 0, 0, 1, 0, 0}},  {-1, 65, 0, {0, 0, 0, 0, 0, 0, 1, 0}},
      {-1, 0, -65, {0, 0, 0, 1, 0, 0, 0, 0}},  {-1, 0, 65, {0, 0, 0, 0, 1, 0, 0, 0}},
      {-1, -128, 127, {0, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " " << c.x << "," << c.y);
    for (int b = 0; b < 4; b++)
      SDL_JoystickSetVirtualButton(j, b, b == c.button ? SDL_PRESSED : SDL_RELEASED);
    SDL_JoystickSetVirtualAxis(j, 0, (Sint16)(c.x * 256));
    SDL_JoystickSetVirtualAxis(j, 1, (Sint16)(c.y * 256 + (c.y == 127 ? 255 : 0)));
    poll();
    EXPECT_EQ(pad(0), c.want);
  }

  // Pad checks that need joysticks.
  kes_loglevel = 1;
  {
    stdout_capture cap;
    EXPECT_EQ(reinit({"-j", "key0,joy0"}), 0);
    EXPECT_EQ(reinit({"-j", "joy1,none"}), 1);
    EXPECT_NE(cap.end().find("\n[CRIT ] Invalid joystick selected for first player\n"),
              std::string::npos);
  }
  int dev2 = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
  ASSERT_GE(dev2, 0);
  {
    stdout_capture cap;
    EXPECT_EQ(reinit({"-j", "joy1,joy0"}), 0);
    EXPECT_EQ(ui_svga_joycount, 2);
    EXPECT_EQ(reinit({"-j", "joy0,joy0"}), 1);
    EXPECT_NE(cap.end().find("\n[CRIT ] The same joystick was selected for both players!\n"),
              std::string::npos);
  }
  kes_loglevel = 0;
  ASSERT_EQ(reinit({"-k", "1"}), 0);
  SDL_JoystickClose(j);
}

TEST_F(Input, FunctionKeyToggles)
{
  struct Case {
    SDL_Scancode key;
    uint8_t *flag;
  } cases[] = {
      {SDL_SCANCODE_F5, &ui_svga_info},      {SDL_SCANCODE_F7, &vdp_overseas},
      {SDL_SCANCODE_F8, &ui_svga_plotter},   {SDL_SCANCODE_F9, &ui_svga_vsyncon},
      {SDL_SCANCODE_F10, &ui_svga_fullscreen},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    uint8_t before = *c.flag;
    ui_svga_redraw = 0;
    tap_key(c.key);
    ASSERT_TRUE(svga_passes(1));
    EXPECT_EQ(*c.flag, before ^ 1);
    EXPECT_EQ(ui_svga_redraw, 1);   // set to 2, one drawn field used it
    tap_key(c.key);
    ASSERT_TRUE(svga_passes(1));
    EXPECT_EQ(*c.flag, before);
  }
  // F3 and F11 change nothing.
  const uint8_t before[] = {ui_svga_info, vdp_overseas, ui_svga_plotter, ui_svga_vsyncon,
                            ui_svga_fullscreen, vdp_pal};
  long waits = vga_keywaits.load();
  tap_key(SDL_SCANCODE_F3);
  tap_key(SDL_SCANCODE_F11);
  ASSERT_TRUE(svga_passes(1));
  const uint8_t after[] = {ui_svga_info, vdp_overseas, ui_svga_plotter, ui_svga_vsyncon,
                           ui_svga_fullscreen, vdp_pal};
  EXPECT_EQ(0, std::memcmp(before, after, sizeof(before)));
  EXPECT_EQ(vga_keywaits.load(), waits);
  EXPECT_EQ(ui_svga_requests, 0u);
}

// F6 switches the standard: timing and the sound's field size follow, the
// chips keep their registers; NTSC is refused with a line on standard error
// while the cartridge shows 240 lines, and a cartridge asking for 240 lines on NTSC keeps the old timing.
TEST_F(Input, VideoStandard)
{
  sound_ym2612store(0, 0x30);
  sound_ym2612store(1, 0x5A);
  testing::internal::CaptureStderr();
  tap_key(SDL_SCANCODE_F6);
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(vdp_pal, 1);
  EXPECT_EQ(vdp_framerate, 50);
  EXPECT_EQ(vdp_totlines, 312);
  EXPECT_EQ(sound_sampsperfield, 441);
  EXPECT_EQ(ym2612_chips[0].regs[0x30], 0x5A);   // the chips kept their registers
  vdp_reg[1] |= 8;
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(vdp_vislines, 240);
  testing::internal::CaptureStderr();
  tap_key(SDL_SCANCODE_F6);
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "An NTSC machine cannot show this cartridge's 240-line picture: the machine "
            "stays PAL.\n");
  EXPECT_EQ(vdp_pal, 1);   // refused, and says why
  EXPECT_EQ(vdp_vislines, 240);
  vdp_reg[1] &= (uint8_t)~8;
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(vdp_vislines, 224);
  tap_key(SDL_SCANCODE_F6);
  ASSERT_TRUE(svga_passes(1));
  EXPECT_EQ(vdp_pal, 0);
  EXPECT_EQ(vdp_framerate, 60);
  EXPECT_EQ(sound_sampsperfield, 367);
  // The cartridge asks for 240 lines on NTSC: play goes on at 224.
  vdp_reg[1] |= 8;
  ASSERT_TRUE(svga_passes(3));
  EXPECT_EQ(vdp_vislines, 224);
  EXPECT_EQ(vdp_framerate, 60);
  vdp_reg[1] &= (uint8_t)~8;
  ASSERT_TRUE(svga_passes(1));
}

TEST_F(Input, ResetMenu)
{
  vdp_reg[7] = 5;
  regs.pc = 0x1234;
  {
    menu_keys keys("x1");
    ui_svga_doresetmenu();
  }
  EXPECT_EQ(vdp_reg[7], 5);      // soft: the 68000 alone
  EXPECT_EQ(regs.pc, 0x200u);    // from the reset vector
  {
    menu_keys keys("2");
    ui_svga_doresetmenu();
  }
  EXPECT_EQ(vdp_reg[7], 0);      // hard: the video chip too
}

// ESC held, a closed window and SIGINT end play after the field in progress;
// at end of input every menu returns at once.
TEST_F(Input, EndOfPlay)
{
  push_key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_FALSE(ui_svga_pass());
  push_key(SDL_SCANCODE_ESCAPE, false);
  poll();
  EXPECT_TRUE(ui_svga_pass());

  for (int how = 0; how < 3; how++) {
    SCOPED_TRACE(how);
    svga_fresh();
    if (how == 0) {
      push_event(SDL_QUIT);
      poll();
    } else if (how == 1) {
      push_event(SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE);
      poll();
    } else {
      std::signal(SIGINT, kes_sighandler);
      std::raise(SIGINT);
      EXPECT_EQ(kes_quit, 1);
    }
    long waits = vga_keywaits.load();
    ui_svga_license();
    ui_svga_dostatemenu();
    ui_svga_doimagemenu();
    ui_svga_doresetmenu();
    EXPECT_EQ(ui_svga_slotmenu(1), 0);
    EXPECT_EQ(ui_svga_getkey(), 255);
    EXPECT_GT(vga_keywaits.load(), waits);
    // Still ending after the menus cleared the key state.
    EXPECT_FALSE(ui_svga_pass());
    EXPECT_FALSE(ui_svga_pass());
  }
}

// Options read in process: numbers through strtol without range checks
// (a frame step of 256 is 0, the automatic step), words without regard to
// case, colour positions used by the next mode set-up.
TEST_F(Input, OptionValues)
{
  ASSERT_EQ(reinit({"-k", "256", "-v", "x", "-d", "music", "-i", "WEAVE"}), 0);
  EXPECT_EQ(ui_svga_framestep, 0);
  EXPECT_EQ(kes_loglevel, 0);
  EXPECT_EQ(sound_debug, 0);
  EXPECT_EQ(ui_svga_interlace, 1);
  ASSERT_EQ(reinit({"-k", "258", "-d", "SOUND", "-i", "bob", "-l", "3", "-f", "7"}), 0);
  EXPECT_EQ(ui_svga_framestep, 2);
  EXPECT_EQ(sound_debug, 1);
  EXPECT_EQ(ui_svga_interlace, 0);
  EXPECT_EQ(sound_minfields, 3);
  EXPECT_EQ(sound_maxfields, 7);
  ASSERT_EQ(reinit({"-c", "a,b,c"}), 0);
  EXPECT_EQ(ui_svga_colours[0], 0);
  EXPECT_EQ(ui_svga_colours[2], 0);
  ASSERT_EQ(reinit({"-c", "11,6,0", "-i", "Weave-Filter"}), 0);
  EXPECT_EQ(ui_svga_interlace, 2);
  ASSERT_EQ(ui_svga_setmode(), 0);
  EXPECT_EQ(ui_svga_screen.red, 11);
  EXPECT_EQ(ui_svga_screen.green, 6);
  EXPECT_EQ(ui_svga_screen.blue, 0);

  ui_svga_setcolours(-1, -1, -1);
  sound_debug = 0;
  sound_minfields = 5;
  sound_maxfields = 10;
  ASSERT_EQ(reinit({"-k", "1"}), 0);
  ASSERT_EQ(ui_svga_setmode(), 0);
  EXPECT_EQ(ui_svga_screen.red, 10);
  uiplot_setshifts(ui_svga_screen.red, ui_svga_screen.green, ui_svga_screen.blue);
  uiplot_checkpalcache(1);
}
