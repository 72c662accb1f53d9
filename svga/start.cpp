// The console program's start-up: command line, pad assignment, the layer
// and joysticks, the raw image dump (-s) and the start of play.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "cpu68k.h"
#include "file.h"
#include "kes.h"
#include "log.h"
#include "sound.h"
#include "svga.h"
#include "ui.h"
#include "uiplot.h"
#include "vga.h"

// A pad is {joystick, keyboard} with -1 for unused: player one has keyboard position 0, player two
// nothing.
ui_svga_pad ui_svga_pads[2] = {{-1, 0}, {-1, -1}};
int ui_svga_colours[3] = {-1, -1, -1};
char *ui_svga_romfile = nullptr;
int ui_svga_saverom = 0;
int ui_svga_joycount = 0;
unsigned ui_svga_initdelay = 1;

namespace {

// One pad's part of -j: key0-key2, joy0-joy1 or none.
int parsepad(const char *part, ui_svga_pad *pad)
{
  // Has to come first: "none" is four characters long too and would reach the tests for key and
  // joy.
  if (strcasecmp(part, "none") == 0) {
    pad->joystick = -1;
    pad->keyboard = -1;
    return 0;
  }
  // The exact length guarantees that part[3] is the digit and that nothing follows it. "key1"
  // gives {-1, 1} and "joy0" gives {0, -1}, while "key" and "key10" are refused.
  if (std::strlen(part) != 4)
    return -1;
  char d = part[3];
  if (strncasecmp(part, "key", 3) == 0 && d >= '0' && d <= '2') {
    pad->joystick = -1;
    pad->keyboard = d - '0';
    return 0;
  }
  if (strncasecmp(part, "joy", 3) == 0 && d >= '0' && d <= '1') {
    pad->joystick = d - '0';
    pad->keyboard = -1;
    return 0;
  }
  return -1;
}

// Checks the pads against the joysticks found, so it must run after ui_svga_joyinit. Returns 1
// with the reason logged, 0 when the choice can be played.
int checkpads(void)
{
  const ui_svga_pad &p1 = ui_svga_pads[0];
  const ui_svga_pad &p2 = ui_svga_pads[1];
  // Joysticks are numbered from 0, so with one found only joy0 passes. An unused joystick, -1, is
  // below any count and passes too.
  if (p1.joystick >= ui_svga_joycount) {
    ui_log_critical("Invalid joystick selected for first player");
    return 1;
  }
  if (p2.joystick >= ui_svga_joycount) {
    ui_log_critical("Invalid joystick selected for second player");
    return 1;
  }
  if (p1.joystick >= 0 && p1.joystick == p2.joystick) {
    ui_log_critical("The same joystick was selected for both players!");
    return 1;
  }
  // Two keyboard players can only meet when player one has no joystick, as parsepad sets just one
  // of the two fields.
  if (p1.joystick < 0) {
    if (p1.keyboard >= 0 && p1.keyboard == p2.keyboard) {
      ui_log_critical("The same keyboard position was selected for both players!");
      return 1;
    }
    // Position 0 cannot share the keyboard with another position: key0,key1 is refused, while
    // key1,key2 and key0,joy0 are accepted.
    if ((p1.keyboard == 0 && p2.keyboard >= 0) || (p2.keyboard == 0 && p1.keyboard >= 0)) {
      ui_log_critical("Invalid keyboard configuration");
      return 1;
    }
  }
  return 0;
}

// Header text as part of a file name: no directory separators, control
// bytes or bytes from 0x80.
void filename_safe(char *s)
{
  for (; *s; s++) {
    // Through unsigned char, because where char is signed a byte from 0x80 would be negative and
    // the test against 0x7F would miss it.
    unsigned char c = (unsigned char)*s;
    if (c == '/' || c < 0x20 || c >= 0x7F)
      *s = '_';
  }
}

// True for an empty name as well as for one padded with spaces.
bool blank(const char *s)
{
  for (; *s; s++)
    if (*s != ' ')
      return false;
  return true;
}

} // namespace

void ui_svga_usage(void)
{
  std::fprintf(stderr,
               "Kestrovia console edition version " UI_SVGA_VERSION "\n"
               "kestrovia [options] <rom>\n\n"
               "  -v <verbose level> can be: 0 = none, 1 = critical, 2 = normal, 3 = verbose\n"
               "  -d sound - turns on debug mode for sound\n"
               "  -l <sound latency> is the number of video fields worth of sound to\n"
               "     try to keep buffered (default 5)\n"
               "  -f <sound fragments> is the number of video fields worth of sound to\n"
               "     allow buffered (approx) (default 10)\n"
               "  -w <work dir> indicates where saved games are stored (default is current dir)\n"
               "  -c [<r>,<g>,<b>] sets the colour bit positions of where red, green and blue\n"
               "     5-bit values should be shifted to (default 10,5,0 for 15-bit modes)\n"
               "  -i <mode> selects de-interlace mode, one of: bob weave weave-filter\n"
               "  -k <x> forces the frame step (1=all frames, 2=every other, etc.)\n"
               "  -j <pad1>,<pad2> sets the input device for each joypad (default key0,none)\n"
               "  -s will save the ROM to the work directory in raw format\n\n"
               "  ROM types supported: .rom or .smd interleaved (autodetected)\n"
               "  Sound latency will be kept between -l and -a values. If you are having sound\n"
               "  problems try -l 20 -f 30\n");
  // Does not return. ui_init relies on this: it goes on to read argv[optind] after the argument
  // count was checked.
  std::exit(1);
}

int ui_svga_setcolours(int red, int green, int blue)
{
  ui_svga_colours[0] = red;
  ui_svga_colours[1] = green;
  ui_svga_colours[2] = blue;
  return 0;
}

// Reads "red,green,blue" bit positions; "10,5,0" gives 10, 5 and 0. Returns -1 when a comma is
// missing or a value lies outside 0 to 15, and then none of the three is stored.
int ui_svga_parsecolours(const char *text)
{
  char buf[32];
  // Works on a copy, since the commas are replaced by end bytes to split the text.
  std::snprintf(buf, sizeof(buf), "%s", text);
  char *c1 = std::strchr(buf, ',');
  if (!c1)
    return -1;
  char *c2 = std::strchr(c1 + 1, ',');
  if (!c2)
    return -1;
  *c1 = '\0';
  *c2 = '\0';
  long v[3] = {std::strtol(buf, nullptr, 10), std::strtol(c1 + 1, nullptr, 10),
               std::strtol(c2 + 1, nullptr, 10)};
  for (long x : v)
    if (x < 0 || x > 15)
      return -1;
  return ui_svga_setcolours((int)v[0], (int)v[1], (int)v[2]);
}

// Splits at the first comma only. A third part stays attached to the second, which parsepad then
// refuses for its length.
int ui_svga_parsepads(const char *text)
{
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%s", text);
  char *comma = std::strchr(buf, ',');
  if (!comma)
    return -1;
  *comma = '\0';
  if (parsepad(buf, &ui_svga_pads[0]) != 0)
    return -1;
  return parsepad(comma + 1, &ui_svga_pads[1]);
}

int ui_svga_libinit(ui_svga_screenrec *screen)
{
  ui_log_request("Initialising svgalib...");
  if (ui_svga_initdelay)
    sleep(ui_svga_initdelay);
  if (vga_init() != 0) {
    ui_log_critical("Failed to initialise SVGALib");
    return 1;
  }
  // Points the library at the program's own quit flag, so both work with the same variable.
  vga_stopflag = &kes_quit;
  // All drawing goes through this one record, filled in by the video set-up.
  (void)screen;
  return 0;
}

// Returns how many joysticks can be used. The second is tried only if the first was found, so the
// count is also the upper limit for joystick numbers, which checkpads depends on.
int ui_svga_joyinit(void)
{
  ui_log_request("Checking for svgalib joysticks...");
  if (joystick_init(0, nullptr) < 0) {
    ui_log_verbose("Joystick 0 not found");
    return 0;
  }
  ui_log_normal("Joystick 0 initialised");
  if (joystick_init(1, nullptr) < 0) {
    ui_log_verbose("Joystick 1 not found");
    return 1;
  }
  ui_log_normal("Joystick 1 initialised");
  return 2;
}

void ui_svga_atexit(void)
{
  // Back to text mode first, while the library is still running; vga_quit ends it.
  ui_svga_textmode();
  vga_quit();
}

void ui_final(void)
{
  ui_svga_textmode();
}

// Takes the options, then starts the library and checks the pads. Returns 0 when play can start
// and 1 on an error it has reported; wrong usage ends the process. Pads, optind and the cartridge
// name are set anew, so a second call does not build on the first.
int ui_init(int argc, char *argv[])
{
  ui_svga_pads[0] = {-1, 0};
  ui_svga_pads[1] = {-1, -1};

  if (ui_svga_unpackfont() != 0) {
    std::fprintf(stderr, "Failed to unpack font, out of memory?\n");
    return 1;
  }

  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "i:c:w:f:sd:v:l:j:k:")) != -1) {
    switch (c) {
    case 'i':
      if (strcasecmp(optarg, "bob") == 0)
        ui_svga_interlace = 0;
      else if (strcasecmp(optarg, "weave") == 0)
        ui_svga_interlace = 1;
      else if (strcasecmp(optarg, "weave-filter") == 0)
        ui_svga_interlace = 2;
      else {
        std::fprintf(stderr, "-i option not understood, must be bob|weave|weave-filter\n");
        return 1;
      }
      break;
    case 'c':
      if (ui_svga_parsecolours(optarg) != 0) {
        std::fprintf(stderr, "-c option not understood, must be 'red,green,blue'\n");
        return 1;
      }
      break;
    case 'w':
      // Saves and screenshots go to the current directory: a directory
      // that cannot be entered would put them somewhere else. The cartridge
      // is loaded afterwards, so a relative path is read from here.
      if (chdir(optarg) != 0) {
        std::fprintf(stderr, "Failed to change to work directory '%s': %s\n", optarg,
                     std::strerror(errno));
        return 1;
      }
      break;
    case 'f':
      sound_maxfields = (int)std::strtol(optarg, nullptr, 10);
      break;
    case 's':
      ui_svga_saverom = 1;
      break;
    case 'd':
      if (strcasecmp(optarg, "sound") == 0)
        sound_debug = 1;
      break;
    case 'v':
      kes_loglevel = (int)std::strtol(optarg, nullptr, 10);
      break;
    case 'l':
      sound_minfields = (int)std::strtol(optarg, nullptr, 10);
      break;
    case 'j':
      if (ui_svga_parsepads(optarg) != 0) {
        std::fprintf(stderr, "-j option not understood\n");
        return 1;
      }
      break;
    case 'k':
      ui_svga_framestep = (uint8_t)std::strtol(optarg, nullptr, 10);
      break;
    default:
      ui_svga_usage();
    }
  }
  // Tested after all options are read, so -l and -f may come in either order, and one given alone
  // is compared with the other's default. For example, -l 20 -f 10 is refused and -l 20 -f 30
  // accepted.
  if (sound_minfields < 0 || sound_maxfields < 0 || sound_minfields > sound_maxfields) {
    if (sound_minfields < 0)
      std::fprintf(stderr, "-l %d is negative: the sound latency must be 0 or more\n",
                   sound_minfields);
    else if (sound_maxfields < 0)
      std::fprintf(stderr, "-f %d is negative: the sound fragments must be 0 or more\n",
                   sound_maxfields);
    else
      std::fprintf(stderr, "-l %d is above -f %d: the sound latency must not exceed the "
                           "sound fragments\n",
                   sound_minfields, sound_maxfields);
    ui_svga_usage();
  }
  int free_args = argc - optind;
  if (free_args < 1 || free_args > 3)
    ui_svga_usage();
  std::free(ui_svga_romfile);
  // The path is only kept here; loading waits until ui_svga_startplay, after a possible -w has
  // changed the directory. Of up to three free arguments, only the first is used.
  ui_svga_romfile = strdup(argv[optind]);
  if (!ui_svga_romfile) {
    std::fprintf(stderr, "Out of memory\n");
    return 1;
  }

  static bool registered = false;
  // The handler is registered once per process and before the library starts, so an exit during
  // the steps below also restores text mode.
  if (!registered) {
    if (std::atexit(ui_svga_atexit) != 0) {
      ui_log_critical("Failed to set exit handler");
      return 1;
    }
    registered = true;
  }

  if (ui_svga_libinit(&ui_svga_screen) != 0) {
    ui_log_critical("Failed to initialise platform dependent UI");
    return 1;
  }
  ui_svga_joycount = ui_svga_joyinit();
  ui_log_verbose("%d joysticks detected", ui_svga_joycount);
  // Needs the joystick count from just above; before that, each joystick choice would be refused.
  if (checkpads() != 0)
    return 1;

  std::memset(ui_svga_framebuf[0], 0, sizeof(ui_svga_framebuf[0]));
  std::memset(ui_svga_framebuf[1], 0, sizeof(ui_svga_framebuf[1]));
  // Gives each of the three slots its own buffer; other code reaches the frames through these
  // pointers.
  ui_svga_frames[0] = ui_svga_framebuf[0];
  ui_svga_frames[1] = ui_svga_framebuf[1];
  ui_svga_frames[2] = ui_svga_framebuf[2];
  return 0;
}

// Builds "name (checksum-country)". The checksum is upper-case hex without leading zeros, so
// 0x0A3F appears as A3F. The name falls back to the cartridge file's own when the header has none.
void ui_svga_romname(char *out, unsigned size)
{
  char name[sizeof(kes_leafname) + sizeof(kes_cartinfo.name_overseas)];
  char country[sizeof(kes_cartinfo.country)];
  std::snprintf(name, sizeof(name), "%s",
                blank(kes_cartinfo.name_overseas) ? kes_leafname : kes_cartinfo.name_overseas);
  std::snprintf(country, sizeof(country), "%s", kes_cartinfo.country);
  // Cleans the local copies, so the cartridge information itself keeps its original text.
  filename_safe(name);
  filename_safe(country);
  std::snprintf(out, size, "%s (%X-%s)", name, (unsigned)kes_cartinfo.checksum, country);
}

// Dumps the cartridge as it lies in memory after loading into the current directory. Returns 0 or
// 1, which becomes the program's exit status. An existing file is refused, not replaced.
int ui_svga_writerom(void)
{
  char name[8192];
  ui_svga_romname(name, sizeof(name));
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd == -1) {
    std::fprintf(stderr, "Failed to write file: %s\n", std::strerror(errno));
    return 1;
  }
  int err = 0;
  if (!file_writeall(fd, cpu68k_rom, cpu68k_romlen))
    err = errno;
  // Close runs even after a failed write, but its error is taken only if there was none before, so
  // the message names the first cause.
  if (close(fd) != 0 && !err)
    err = errno;
  if (err) {
    std::fprintf(stderr, "Failed to write file: %s\n", std::strerror(err));
    // A partly written dump is removed; left behind, it would also block the next try, because of
    // O_EXCL.
    unlink(name);
    return 1;
  }
  std::printf("Successfully wrote: %s\n", name);
  return 0;
}

// Returns 0 when the game can run, and 1 when the program should end with the exit status in
// *status. That is not always an error: a finished -s dump returns 1 with status 0.
int ui_svga_startplay(int *status)
{
  if (!ui_svga_romfile || !*ui_svga_romfile) {
    ui_log_critical("You must specify a ROM to load");
    *status = 1;
    return 1;
  }
  const char *err = kes_loadimage(ui_svga_romfile);
  if (err) {
    ui_log_critical("Failed to load ROM image: %s", err);
    *status = 1;
    return 1;
  }
  // Comes before the video mode is set, so a dump never leaves the text screen and its messages
  // stay readable.
  if (ui_svga_saverom) {
    *status = ui_svga_writerom();
    return 1;
  }
  if (ui_svga_setmode() != 0) {
    ui_log_critical("Failed to start VGA mode");
    *status = 1;
    return 1;
  }
  // Follows ui_svga_setmode because the colour positions come from the screen record that the mode
  // set-up fills in.
  uiplot_setshifts(ui_svga_screen.red, ui_svga_screen.green, ui_svga_screen.blue);
  uiplot_checkpalcache(1);
  *status = 0;
  return 0;
}
