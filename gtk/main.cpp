// Start-up, command line and main loop of the windowed program: the GTK
// windows, the configuration, SDL over the main window's drawing area, and
// the loop that alternates GTK event handling with one emulated field.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk/gdkx.h>
#include <glib-unix.h>

#include "cpu68k.h"
#include "event.h"
#include "file.h"
#include "gtkui.h"
#include "kes.h"
#include "log.h"
#include "reg68k.h"
#include "sound.h"
#include "ui.h"
#include "vdp.h"

char *ui_rompath = nullptr;
char *ui_confpath = nullptr;
int ui_playing = 0;
uint8_t ui_drawfield = 0;
uint8_t ui_frameskip = 0;
uint8_t ui_statusbar = 1;
int ui_lastv30 = -1;
int ui_lastpal = -1;
uint8_t ui_fpsring[64];
unsigned int ui_fpspos = 0;
unsigned int ui_autoskipped = 0;
unsigned int ui_evencount = 0;
int ui_loopentered = 0;
GtkWidget *ui_win_main, *ui_win_about, *ui_win_console, *ui_win_opts, *ui_win_codes,
    *ui_win_filesel;
PangoFontDescription *ui_font = nullptr;
int ui_joysticks = 0;
SDL_Joystick *ui_joystick[2] = {nullptr, nullptr};

namespace {

// Test and benchmark hook, from the environment: KES_GTK_FIELDS=n starts
// playing at once (through the Play menu item), names the picture's X window
// on standard error and quits after n fields; KES_GTK_SNAPSHOT=file then
// writes the surface as a PPM image, KES_GTK_BENCH=1 reports the drawing
// rate, and KES_GTK_PAUSE=1 pauses (through the Pause item) instead of quitting.
long ui_hookfields = 0;
const char *ui_hooksnapshot = nullptr;
bool ui_hookbench = false;
bool ui_hookpause = false;
unsigned long ui_pictureid = 0;

bool ui_writesnapshot(const char *path)
{
  if (!ui_screen)
    return false;
  file_replace out;
  if (!out.open(path))
    return false;
  const SDL_PixelFormat *fmt = ui_screen->format;
  char head[48];
  const int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", ui_screen->w, ui_screen->h);
  out.write(head, (size_t)n);
  if (SDL_MUSTLOCK(ui_screen))
    SDL_LockSurface(ui_screen);
  for (int y = 0; y < ui_screen->h; y++) {
    const uint8_t *row = (const uint8_t *)ui_screen->pixels + (size_t)y * ui_screen->pitch;
    for (int x = 0; x < ui_screen->w; x++) {
      uint32_t p = 0;
      std::memcpy(&p, row + (size_t)x * fmt->BytesPerPixel, fmt->BytesPerPixel);
      uint8_t rgb[3];
      SDL_GetRGB(p, fmt, &rgb[0], &rgb[1], &rgb[2]);
      out.write(rgb, 3);
    }
  }
  if (SDL_MUSTLOCK(ui_screen))
    SDL_UnlockSurface(ui_screen);
  return out.commit();
}

double ui_seconds(void)
{
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void ui_gtk_hookend(long fields, long drawn, double secs)
{
  if (ui_hookbench)
    std::fprintf(stderr, "bench: %ld fields, %ld drawn in %.3f s: %.0f drawn fields per second\n",
                 fields, drawn, secs, secs > 0 ? (double)drawn / secs : 0.0);
  if (ui_hooksnapshot && !ui_writesnapshot(ui_hooksnapshot))
    std::fprintf(stderr, "%s: %s\n", ui_hooksnapshot, std::strerror(errno));
}

// SIGINT, SIGTERM and SIGHUP only raise flags: the loop ends at its next
// pass, the recordings are finished and SDL and GTK are released (ui_final)
// outside the handler. A second Ctrl+C before the loop could end (a modal question holds
// it) ends the process at once, still without touching X. A byte in a pipe
// that the main loop watches wakes a paused wait, even one the signal came
// just before.
int ui_sigpipe[2] = {-1, -1};

void ui_gtk_sighandler(int sig)
{
  kes_sighandler(sig);
  if (ui_sigpipe[1] >= 0) {
    const int e = errno;
    if (write(ui_sigpipe[1], "", 1) < 0) {
      // Full: a wake-up is waiting already.
    }
    errno = e;
  }
}

gboolean ui_gtk_sigwake(gint fd, GIOCondition, gpointer)
{
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
  return G_SOURCE_CONTINUE;
}

} // namespace

// Gives SDL and the font back when a signal ended the program.
void ui_final(void)
{
  for (SDL_Joystick *&j : ui_joystick) {
    if (j)
      SDL_JoystickClose(j);
    j = nullptr;
  }
  if (ui_sdlwindow)
    SDL_DestroyWindow(ui_sdlwindow);
  ui_sdlwindow = nullptr;
  ui_screen = nullptr;
  SDL_Quit();
  if (ui_font)
    pango_font_description_free(ui_font);
  ui_font = nullptr;
}

void ui_usage(void)
{
  std::fputs("kestrovia [options] [<rom>]\n\n", stderr);
  std::fputs("  -d                     debug mode\n", stderr);
  std::fputs("  -w <work dir>          set work directory\n", stderr);
  std::fputs("  -c <config file>       use alternative config file\n\n", stderr);
  std::fputs("  ROM types supported: .rom or .smd interleaved (autodetected)\n", stderr);
  std::exit(1);
}

int ui_setinfo(void)
{
  return 0;
}

int ui_init(int argc, char *argv[])
{
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default()))
    gdk_x11_display_set_window_scale(gdk_display_get_default(), 1);

  std::fprintf(stderr, "Kestrovia/gtk %s, the windowed program\n\n", UI_VERSION);

  optind = 1;
  int c;
  while ((c = getopt(argc, argv, "?dc:w:")) != -1) {
    switch (c) {
    case 'd':
      kes_debugmode = 1;
      break;
    case 'c':
      g_free(ui_confpath);
      ui_confpath = g_strdup(optarg);
      break;
    case 'w':
      if (chdir(optarg) != 0) {
        // the working directory stays as it was
      }
      break;
    default:
      ui_usage();
    }
  }
  if (optind < argc)
    ui_rompath = g_strdup(argv[optind++]);
  if (optind < argc)
    ui_usage();

  if (!ui_confpath) {
    const passwd *pw = getpwuid(getuid());
    const char *home = pw && pw->pw_dir && *pw->pw_dir ? pw->pw_dir : std::getenv("HOME");
    if (!home || !*home) {
      std::fputs("Who are you? (getpwent failed)\n", stderr);
      std::exit(1);
    }
    ui_confpath = g_strdup_printf("%s/.kesrc", home);
  }

  struct stat st;
  if (stat(ui_confpath, &st) != 0)
    std::fputs("No configuration file found, using defaults.\n", stderr);
  else if (gtkopts_load(ui_confpath) != 0)
    std::fputs("Error loading configuration file, using defaults.\n", stderr);

  ui_win_main = create_mainwin();
  ui_win_about = create_about();
  ui_win_console = create_console();
  ui_win_opts = create_opts();
  ui_win_codes = create_codes();
  ui_win_filesel = create_filesel();
  ui_gtk_transient(ui_win_about);
  ui_gtk_transient(ui_win_console);
  ui_gtk_transient(ui_win_opts);
  ui_gtk_transient(ui_win_codes);
  ui_gtk_transient(ui_win_filesel);

  ui_font = pango_font_description_from_string("Monospace 8");

  GtkWidget *clist = ui_win_codes ? (GtkWidget *)g_object_get_data(G_OBJECT(ui_win_codes),
                                                                   "clist_codes")
                                  : nullptr;
  if (clist && GTK_IS_TREE_VIEW(clist))
    gtk_tree_view_set_reorderable(GTK_TREE_VIEW(clist), TRUE);

  gtk_widget_add_events(ui_win_main, GDK_KEY_RELEASE_MASK);
  gtk_window_set_title(GTK_WINDOW(ui_win_main), "Kestrovia/gtk 0.35");
  if (!kes_debugmode)
    gtk_widget_hide(ui_gtk_lookup(ui_win_main, "debug"));
  gtk_widget_show(ui_win_main);
  g_signal_connect(ui_win_main, "configure-event", G_CALLBACK(ui_gtk_configure), nullptr);

  // SDL draws into the drawing area's own X window.
  GtkWidget *area = ui_gtk_lookup(ui_win_main, "drawingarea_main");
  gtk_widget_realize(area);
  GdkWindow *gw = gtk_widget_get_window(area);
  gdk_window_ensure_native(gw);
  // No theme background fill under SDL's picture.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gdk_window_set_background_pattern(gw, nullptr);
  G_GNUC_END_IGNORE_DEPRECATIONS
  const Window xid = gdk_x11_window_get_xid(gw);
  ui_pictureid = xid;
  gdk_display_sync(gdk_display_get_default());
  while (gtk_events_pending())
    gtk_main_iteration_do(FALSE);

  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0 ||
      !(ui_sdlwindow = SDL_CreateWindowFrom((void *)(uintptr_t)xid))) {
    std::fprintf(stderr, "Couldn't initialise SDL: %s\n", SDL_GetError());
    return -1;
  }

  ui_joysticks = SDL_NumJoysticks();
  std::fprintf(stderr, "%d joysticks detected\n", ui_joysticks);
  for (int i = 0; i < ui_joysticks; i++) {
    const char *name = SDL_JoystickNameForIndex(i);
    std::fprintf(stderr, "Joystick %d: %s\n", i, name ? name : "Unknown Joystick");
  }
  for (int i = 0; i < 2; i++)
    ui_joystick[i] = i < ui_joysticks ? SDL_JoystickOpen(i) : nullptr;
  SDL_JoystickEventState(SDL_ENABLE);

  ui_gtk_sizechange();
  ui_gtk_newoptions();
  ui_gtk_viewsync();
  ui_gtk_initfields();

  if (const char *n = std::getenv("KES_GTK_FIELDS"))
    ui_hookfields = std::atol(n);
  ui_hooksnapshot = std::getenv("KES_GTK_SNAPSHOT");
  ui_hookbench = std::getenv("KES_GTK_BENCH") != nullptr;
  ui_hookpause = std::getenv("KES_GTK_PAUSE") != nullptr;

  std::fputs("Please use the GTK menu to quit this program properly.\n", stderr);
  return 0;
}

int ui_loop(void)
{
  ui_loopentered = 1;
  // Blocking sound writes go on after a signal; the paused wait still wakes.
  if (ui_sigpipe[0] < 0 && pipe2(ui_sigpipe, O_NONBLOCK | O_CLOEXEC) == 0)
    g_unix_fd_add(ui_sigpipe[0], G_IO_IN, ui_gtk_sigwake, nullptr);
  kes_catchsignals(ui_gtk_sighandler);

  if (ui_rompath) {
    if (const char *err = kes_loadimage(ui_rompath))
      ui_gtk_msgbox(err);
  } else {
    kes_loadmemrom(initcart, initcart_len);
  }

  long fields = 0, drawn = 0;
  double start = 0;
  if (ui_hookfields > 0) {
    std::fprintf(stderr, "kestrovia: picture window 0x%lx\n", ui_pictureid);
    GtkWidget *play = ui_gtk_lookup(ui_win_main, "play");
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(play), TRUE);
    start = ui_seconds();
  }

  while (!kes_quit) {
    if (ui_playing) {
      while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
      // The events may have stopped the playing (Pause, a failed load that
      // left no cartridge).
      if (!ui_playing)
        continue;
      ui_gtk_sdlevents();
      ui_gtk_newframe();
      event_doframe();
      fields++;
      drawn += ui_drawfield;
      if (ui_hookfields > 0 && fields == ui_hookfields) {
        ui_gtk_hookend(fields, drawn, ui_seconds() - start);
        if (ui_hookpause) {
          gtk_check_menu_item_set_active(
              GTK_CHECK_MENU_ITEM(ui_gtk_lookup(ui_win_main, "pause")), TRUE);
          std::fprintf(stderr, "kestrovia: paused after %ld fields\n", fields);
        } else {
          kes_quit = 1;
        }
      }
    } else {
      while (!ui_playing && !kes_quit)
        gtk_main_iteration();
    }
  }

  // Recordings still running end with the program, complete: no window may
  // show a failure any more, so it goes to standard error.
  ui_gtk_endavi();
  ui_gtk_endmusiclog();

  if (kes_signal && kes_debugmode)
    ui_log_request("Ping - current PC = 0x%X", regs.pc);
  return 0;
}

void ui_gtk_newframe(void)
{
  // Video set-up before every field, drawn or not, so that a mode change
  // takes effect at once; a changed picture height re-sizes the display.
  // An NTSC machine has no 30-row picture: that combination keeps the
  // timing as it is until the cartridge leaves 30 rows or PAL is chosen.
  const int v30 = vdp_reg[1] & 8;
  if ((v30 != ui_lastv30 || (int)vdp_pal != ui_lastpal) && !(v30 && !vdp_pal)) {
    vdp_setupvideo();
    ui_lastv30 = v30;
    ui_lastpal = vdp_pal;
    if (ui_gtk_piclines() != ui_fieldlines)
      ui_gtk_sizechange();
  }
  const unsigned int rate =
      vdp_framerate > 0 && vdp_framerate <= 64 ? (unsigned int)vdp_framerate : 60;
  if (ui_fpspos >= rate)
    ui_fpspos = 0;

  ui_drawfield = (uint8_t)event_drawfield(ui_drawfield, ui_frameskip, &ui_autoskipped,
                                          &ui_evencount);
  if (!ui_drawfield) {
    ui_fpsring[ui_fpspos++] = 0;
    return;
  }

  unsigned int count = 0;
  for (unsigned int i = 0; i < rate; i++)
    count += ui_fpsring[i];
  ui_fpsring[ui_fpspos++] = 1;
  // The entry is written only when the figure changes.
  static unsigned int shown = ~0u;
  if (!ui_statusbar)
    shown = ~0u;
  else if (count != shown) {
    shown = count;
    char text[8];
    std::snprintf(text, sizeof(text), "%u", count);
    GtkWidget *entry = ui_gtk_lookup(ui_win_main, "entry_fps");
    if (entry)
      gtk_entry_set_text(GTK_ENTRY(entry), text);
  }
}

void ui_gtk_play(void)
{
  if (ui_playing) {
    ui_gtk_msgbox("Kestrovia is already playing a ROM");
  } else if (!cpu68k_rom || cpu68k_romlen == 0) {
    ui_gtk_msgbox("You must load a ROM into Kestrovia");
  } else {
    ui_playing = 1;
    ui_gtk_sizechange();
    if (gtk_main_level() > 0)
      gtk_main_quit();
  }
}

void ui_gtk_pause(void)
{
  if (!ui_playing)
    ui_gtk_msgbox("Kestrovia is not playing a ROM");
  else
    ui_playing = 0;
}

void ui_gtk_quit(void)
{
  kes_quit = 1;
  if (gtk_main_level() > 0)
    gtk_main_quit();
}

void ui_gtk_softreset(void)
{
  kes_softreset();
}

void ui_gtk_hardreset(void)
{
  kes_reset();
}

unsigned int ui_gtk_fieldrate(void)
{
  // The video set-up before the next field follows vdp_pal, except that
  // NTSC under 30 rows keeps the timing as it is.
  if ((vdp_reg[1] & 8) && !vdp_pal && vdp_framerate > 0)
    return (unsigned int)vdp_framerate;
  return vdp_pal ? 50 : 60;
}

gboolean ui_gtk_configure(GtkWidget *widget, GdkEventConfigure *event, gpointer)
{
  // A window that grew (view, borders, picture height) and now runs off
  // its monitor is moved back onto it; a move alone is left as it is.
  static int lastw = -1, lasth = -1;
  const bool grown = lastw >= 0 && (event->width > lastw || event->height > lasth);
  lastw = event->width;
  lasth = event->height;
  GdkWindow *gw = gtk_widget_get_window(widget);
  if (grown && gw) {
    GdkRectangle frame, work;
    gdk_window_get_frame_extents(gw, &frame);
    gdk_monitor_get_workarea(gdk_display_get_monitor_at_window(gdk_window_get_display(gw), gw),
                             &work);
    int dx = 0, dy = 0;
    if (frame.x + frame.width > work.x + work.width)
      dx = work.x + work.width - (frame.x + frame.width);
    if (frame.x + dx < work.x)
      dx = work.x - frame.x;
    if (frame.y + frame.height > work.y + work.height)
      dy = work.y + work.height - (frame.y + frame.height);
    if (frame.y + dy < work.y)
      dy = work.y - frame.y;
    if (dx || dy) {
      int x, y;
      gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
      gtk_window_move(GTK_WINDOW(widget), x + dx, y + dy);
    }
  }
  // FALSE lets GTK go on with the event: handled here, the drawing area
  // would keep its old size.
  return FALSE;
}
