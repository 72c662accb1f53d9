// Pads from the keyboard (real X key events through xdotool), the pad
// clearing on a real entry into the main window, and pads from SDL's
// virtual joysticks, in the program's own process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include <gdk/gdkx.h>

#include "cpu68k.h"
#include "gtktest.h"
#include "gtkui.h"
#include "kes.h"
#include "mem68k.h"

namespace {

SDL_Joystick *ui_extra = nullptr;   // a third joystick, which drives nothing
std::string startup_err;            // what start-up wrote on standard error

class Input : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    static bool started = false;
    if (started)
      return;
    started = true;
    gtktest_startx();
    // Three virtual joysticks, attached before start-up opens 0 and 1.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    for (int i = 0; i < 3; i++)
      ASSERT_GE(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 8, 0), 0);
    // Start-up's joystick lines go to standard error.
    fflush(stderr);
    const int saved = dup(2);
    FILE *log = std::fopen((gtktest_home() + "/startup.err").c_str(), "w+");
    dup2(fileno(log), 2);
    ASSERT_EQ(gtktest_init(), 0);
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::rewind(log);
    char line[256];
    while (std::fgets(line, sizeof(line), log))
      startup_err += line;
    std::fclose(log);
    ui_extra = SDL_JoystickOpen(2);
    gtktest_load(gtktest_cart("gtk_pads.bin"));
    gtktest_pump(100);
    ui_gtk_sdlevents();   // the joysticks' first state: centred, nothing pressed
  }
  void SetUp() override
  {
    gtkopts_setvalue("key1_b", "s");
    gtkopts_setvalue("key2_c", "KP_Subtract");
    gtkopts_setvalue("key1_up", "Up");
    gtkopts_setvalue("key1_left", "Left");
    gtkopts_setvalue("key1_a", "a");
    ui_gtk_newoptions();
    ui_gtk_mainenter();
  }
  static unsigned long xid()
  {
    return gdk_x11_window_get_xid(gtk_widget_get_window(ui_win_main));
  }
  static void xdo(std::vector<std::string> args)
  {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(gtktest_system(args), 0);
  }
  // Sends key actions to the focused main window and handles the events.
  static void keys(const std::vector<std::string> &actions)
  {
    std::vector<std::string> args = {"windowfocus", "--sync", std::to_string(xid())};
    xdo(args);
    for (const std::string &a : actions) {
      const size_t sp = a.find(' ');
      xdo({a.substr(0, sp), a.substr(sp + 1)});
      gtktest_pump(30);
    }
  }
  static int32_t *field(int pad, const std::string &b)
  {
    mem68k_buttons &p = mem68k_cont[pad];
    if (b == "a") return &p.a;
    if (b == "b") return &p.b;
    if (b == "c") return &p.c;
    if (b == "up") return &p.up;
    if (b == "down") return &p.down;
    if (b == "left") return &p.left;
    if (b == "right") return &p.right;
    return &p.start;
  }
  static std::string pressed()
  {
    std::string s;
    static const char *names[] = {"a", "b", "c", "up", "down", "left", "right", "start"};
    for (int pad = 0; pad < 2; pad++)
      for (const char *n : names)
        if (*field(pad, n))
          s += std::to_string(pad + 1) + n + " ";
    return s;
  }
};

TEST_F(Input, DefaultKeysPressAndReleaseTheirButtons)
{
  const struct {
    const char *key;
    const char *held;
  } cases[] = {
      {"a", "1a "},         {"s", "1b "},        {"d", "1c "},         {"Up", "1up "},
      {"Down", "1down "},   {"Left", "1left "},  {"Right", "1right "}, {"Return", "1start "},
      {"KP_Divide", "2a "}, {"KP_Enter", "2start "}, {"KP_8", "2up "},  {"KP_6", "2right "},
  };
  for (const auto &c : cases) {
    keys({std::string("keydown ") + c.key});
    EXPECT_EQ(pressed(), c.held) << c.key;
    keys({std::string("keyup ") + c.key});
    EXPECT_EQ(pressed(), "") << c.key;
  }
}

TEST_F(Input, ModifiersNeverLeaveAButtonHeld)
{
  // Shift pressed while the key is held: the release carries another keyval.
  keys({"keydown a", "keydown Shift_L"});
  EXPECT_EQ(pressed(), "1a ");
  keys({"keyup a", "keyup Shift_L"});
  EXPECT_EQ(pressed(), "");
  // With Shift held first the press itself is an upper-case keyval.
  keys({"keydown Shift_L", "keydown s"});
  EXPECT_EQ(pressed(), "1b ");
  keys({"keyup Shift_L", "keyup s"});
  EXPECT_EQ(pressed(), "");
  // Caps Lock on.
  keys({"key Caps_Lock", "keydown d"});
  EXPECT_EQ(pressed(), "1c ");
  keys({"keyup d", "key Caps_Lock"});
  EXPECT_EQ(pressed(), "");
}

TEST_F(Input, SharedKeysFollowTheMatchingOrder)
{
  // One key for player 1's b and player 2's c moves both.
  gtkopts_setvalue("key2_c", "s");
  // One key for player 1's up and left moves only left.
  gtkopts_setvalue("key1_up", "Left");
  // An unknown name makes the button unreachable.
  gtkopts_setvalue("key1_a", "NoSuchKey");
  ui_gtk_newoptions();
  EXPECT_EQ(ui_keytable[0][0], 0u);
  keys({"keydown s", "keydown Left", "keydown a"});
  EXPECT_EQ(pressed(), "1b 1left 2c ");
  keys({"keyup s", "keyup Left", "keyup a"});
  EXPECT_EQ(pressed(), "");
}

TEST_F(Input, KeysReachTheCartridgeThroughThePads)
{
  keys({"keydown a", "keydown Right"});
  EXPECT_EQ(pressed(), "1a 1right ");
  gtktest_field(2);
  EXPECT_EQ(cpu68k_ram[1] & 0x10, 0) << "A reads as pressed with TH low";
  EXPECT_EQ(cpu68k_ram[0] & 0x08, 0) << "right reads as pressed with TH high";
  keys({"keyup a", "keyup Right"});
  gtktest_field(2);
  EXPECT_EQ(cpu68k_ram[1] & 0x10, 0x10);
  EXPECT_EQ(cpu68k_ram[0] & 0x08, 0x08);
}

TEST_F(Input, OnlyARealEntryIntoTheMainWindowClearsThePads)
{
  int x, y;
  gdk_window_get_origin(gtk_widget_get_window(ui_win_main), &x, &y);
  GtkWidget *menubar = ui_gtk_lookup(ui_win_main, "menubar_top");
  GtkWidget *area = ui_gtk_lookup(ui_win_main, "drawingarea_main");
  GtkAllocation mb, da;
  gtk_widget_get_allocation(menubar, &mb);
  gtk_widget_get_allocation(area, &da);
  auto move = [&](int px, int py) {
    xdo({"mousemove", "--sync", std::to_string(px), std::to_string(py)});
    gtktest_pump(60);
  };
  move(x + 300, y + mb.height / 2);   // over the menu bar, between the titles
  mem68k_cont[0].a = 1;
  mem68k_cont[1].start = 1;
  // Into the native drawing area and back: inner crossings.
  move(x + da.x + da.width / 2, y + da.y + da.height / 2);
  move(x + 300, y + mb.height / 2);
  EXPECT_EQ(pressed(), "1a 2start ");
  // Out of the window and in again.
  move(x + da.width + 200, y + da.height + 200);
  EXPECT_EQ(pressed(), "1a 2start ");
  move(x + da.x + 20, y + da.y + 20);
  EXPECT_EQ(pressed(), "");
}

TEST_F(Input, JoysticksDrivePadsByAxisThresholdAndButton)
{
  ASSERT_EQ(ui_joysticks, 3);
  EXPECT_NE(startup_err.find("3 joysticks detected\nJoystick 0: "), std::string::npos)
      << startup_err;
  EXPECT_NE(startup_err.find("\nJoystick 2: "), std::string::npos) << startup_err;
  ASSERT_NE(ui_joystick[0], nullptr);
  ASSERT_NE(ui_joystick[1], nullptr);
  const struct {
    int stick, axis;
    Sint16 value;
    const char *held;
  } axes[] = {
      {0, 0, -16384, ""},      {0, 0, -16385, "1left "}, {0, 0, 16384, ""},
      {0, 0, 16385, "1right "}, {0, 0, 0, ""}, {0, 1, -16385, "1up "},  {0, 1, 32767, "1down "},
      {0, 1, 0, ""},           {1, 0, -32768, "2left "}, {1, 0, 0, ""},
      {1, 2, 32767, ""},       {2, 0, -32768, ""},
  };
  for (const auto &c : axes) {
    SDL_Joystick *j = c.stick < 2 ? ui_joystick[c.stick] : ui_extra;
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(j, c.axis, c.value), 0);
    ui_gtk_sdlevents();
    EXPECT_EQ(pressed(), c.held) << "joystick " << c.stick << " axis " << c.axis << " value "
                                 << c.value;
  }
  const struct {
    int stick, button;
    const char *held;
  } buttons[] = {
      {0, 0, "1a "}, {0, 1, "1b "}, {0, 2, "1c "}, {0, 3, "1start "},
      {0, 4, ""},    {1, 0, "2a "}, {1, 3, "2start "}, {2, 0, ""},
  };
  for (const auto &c : buttons) {
    SDL_Joystick *j = c.stick < 2 ? ui_joystick[c.stick] : ui_extra;
    ASSERT_EQ(SDL_JoystickSetVirtualButton(j, c.button, SDL_PRESSED), 0);
    ui_gtk_sdlevents();
    EXPECT_EQ(pressed(), c.held) << "joystick " << c.stick << " button " << c.button;
    ASSERT_EQ(SDL_JoystickSetVirtualButton(j, c.button, SDL_RELEASED), 0);
    ui_gtk_sdlevents();
    EXPECT_EQ(pressed(), "");
  }
}

} // namespace

namespace {

TEST_F(Input, KeysHeldWhenTheMainWindowLosesTheFocusAreReleased)
{
  // As when Control+S opens the state selector while "s" (player 1's b) is
  // held: the key's release goes to the other window, never to the main one.
  keys({"keydown s"});
  mem68k_cont[1].start = 1;   // held on a joystick
  EXPECT_EQ(pressed(), "1b 2start ");
  gtk_widget_show(ui_win_about);
  gtktest_pump(100);
  const unsigned long about = gdk_x11_window_get_xid(gtk_widget_get_window(ui_win_about));
  xdo({"windowfocus", "--sync", std::to_string(about)});
  gtktest_pump(100);
  EXPECT_EQ(pressed(), "2start ") << "the key's button is let go, the joystick's stays";
  xdo({"keyup", "s"});
  gtk_widget_hide(ui_win_about);
  keys({});
  EXPECT_EQ(pressed(), "2start ");
  mem68k_cont[1].start = 0;
}

} // namespace
