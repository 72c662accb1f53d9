// The windowed program's front-end state and the functions its files share.
// Every window is built once by a create_* function that registers each
// widget on its top-level window under a fixed name; other code finds
// widgets only through ui_gtk_lookup. Signal handlers forward to the
// ui_gtk_* actions declared here. Each group names the file that owns it.
#pragma once
#include <cstddef>
#include <cstdint>

#include <SDL.h>
#include <gtk/gtk.h>

#include "gtkopts.h"

// ---- Widget registry (gtk/widgets.cpp) ----
// Stores w on top under name, holding a reference for top's lifetime.
void ui_gtk_register(GtkWidget *top, const char *name, GtkWidget *w);
// The widget registered on top under name; NULL and a warning when none.
GtkWidget *ui_gtk_lookup(GtkWidget *top, const char *name);
// Registers w on top under name and shows it; returns w.
GtkWidget *ui_gtk_add(GtkWidget *top, const char *name, GtkWidget *w);
// Makes a dialog or secondary window transient for the main window, so that
// window managers keep it above the main window.
void ui_gtk_transient(GtkWidget *w);

// ---- Start-up, main loop, frame decision and menu actions (gtk/main.cpp) ----
constexpr const char *UI_VERSION = "0.35";
extern char *ui_rompath;            // cartridge named on the command line, or NULL
extern char *ui_confpath;           // configuration file path
extern int ui_playing;              // the main loop runs fields
extern uint8_t ui_drawfield;        // the field about to run is drawn
extern uint8_t ui_frameskip;        // fixed frame skip n, 0 automatic
extern uint8_t ui_statusbar;        // the status bar is shown
extern int ui_lastv30;              // VDP register 1 bit 3 at the last video set-up, -1 none
extern int ui_lastpal;              // vdp_pal at the last video set-up, -1 none
extern uint8_t ui_fpsring[64];      // 1 per drawn field of the last second
extern unsigned int ui_fpspos;      // next entry of ui_fpsring
extern unsigned int ui_autoskipped; // fields skipped in a row by the automatic frame skip
extern unsigned int ui_evencount;   // even fields decided in interlace mode
extern int ui_loopentered;          // ui_loop has started (the core is initialised)
extern GtkWidget *ui_win_main, *ui_win_about, *ui_win_console, *ui_win_opts, *ui_win_codes,
    *ui_win_filesel;
extern PangoFontDescription *ui_font;  // "Monospace 8", for the disassembly windows
extern int ui_joysticks;               // joysticks SDL reported at start-up
extern SDL_Joystick *ui_joystick[2];   // joysticks 0 and 1, or NULL

int ui_setinfo(void);
[[noreturn]] void ui_usage(void);
void ui_gtk_newframe(void);
// Fields per second of the next field, as the frame decision will set it up.
unsigned int ui_gtk_fieldrate(void);
void ui_gtk_play(void);
void ui_gtk_pause(void);
void ui_gtk_quit(void);
void ui_gtk_softreset(void);
void ui_gtk_hardreset(void);
gboolean ui_gtk_configure(GtkWidget *widget, GdkEventConfigure *event, gpointer data);

// ---- Picture output (gtk/picture.cpp) ----
constexpr int UI_FIELD_MAXW = 384;   // 320 + 2 x 32 border pixels
constexpr int UI_FIELD_MAXH = 304;   // 240 + 2 x 32 border rows
extern SDL_Window *ui_sdlwindow;     // SDL's window over drawingarea_main
extern SDL_Surface *ui_screen;       // its surface, replaced at every re-size
extern int ui_mustlock;
extern int ui_view;                  // 0 100%, 1 200%
extern int ui_interlace;             // 0 bob, 1 weave, 2 weave-filter
extern uint8_t ui_cellplotter;
extern unsigned int ui_hborder, ui_vborder;   // 0..32
extern uint8_t ui_linebuf[320];
extern uint8_t ui_framebuf[256][336];
extern uint8_t *ui_fieldnew;         // buffer the plotters write the current field into
extern uint8_t *ui_fieldold[2];
extern int ui_fieldtoggle;
extern unsigned int ui_fieldlines;   // picture lines the surface was sized for
// Rows of the field buffers: 384 pixels of 2 or 4 bytes.
constexpr int UI_FIELD_ROWBYTES32 = UI_FIELD_MAXW * 4;

void ui_gtk_plotframe(void);
void ui_gtk_showfield(void);
void ui_gtk_sizechange(void);
void ui_gtk_redraw(void);
void ui_gtk_initfields(void);        // clears the first two buffers, sets up the rotation
// Picture lines of the current field (vdp_vislines, 224 before the video timing exists).
unsigned int ui_gtk_piclines(void);

// ---- Keyboard and joystick input (gtk/input.cpp) ----
extern uint32_t ui_keytable[2][8];         // keyvals by a, b, c, up, down, left, right, start
extern const char *const ui_gtk_keys[8];   // "a", "b", "c", "start", "left", "right", "up", "down"
void ui_gtk_key(guint keyval, guint16 keycode, int pressed);
void ui_gtk_mainenter(void);
void ui_gtk_mainleave(void);
void ui_gtk_mainfocusout(void);   // the main window lost the keyboard focus
void ui_gtk_sdlevents(void);

// ---- Main window and its menus (gtk/mainwin.cpp) ----
GtkWidget *create_mainwin(void);

// ---- Applying the configuration (gtk/apply.cpp) ----
void ui_gtk_newoptions(void);
void ui_gtk_viewsync(void);
// The next ui_gtk_newoptions writes the configured region (region set) and
// video standard (videostd set) into the machine even when they are
// unchanged, over the cartridge detection's choice: the user picked them.
void ui_gtk_pickhardware(int region, int videostd);

// ---- Options dialog (gtk/opts.cpp) ----
GtkWidget *create_opts(void);
void ui_gtk_opts_from_conf(void);
void ui_gtk_opts_to_conf(void);
void ui_gtk_options(void);
void ui_gtk_applyoptions(void);
void ui_gtk_saveoptions(void);
gboolean on_keyval_press_event(GtkWidget *widget, GdkEventKey *event, gpointer data);
// Restarts the sound output after a change of the buffered-field bounds
// (old_min, old_max are the bounds before it); keeps the minimum at or
// below the maximum first. A restart that fails puts the old bounds back
// and tries again; only when that fails too does the program end.
void ui_gtk_soundbounds(int old_min, int old_max);

// ---- File selector and message dialogs (gtk/filesel.cpp) ----
extern int ui_filesel_type;   // 0 ROM, 1 state, 2 GYM, 3 KXM, 4 patch file, 5 AVI
extern int ui_filesel_dir;    // 0 load, 1 save or start
extern int ui_answer;
// The shared file selector, titled "Select file..."; OK runs
// ui_gtk_filesel_ok, Cancel and the window manager hide it.
GtkWidget *create_filesel(void);
void ui_gtk_filesel(int type, int dir);
void ui_gtk_filesel_ok(void);
// The OK dispatch for a path: the overwrite question, the action of
// ui_filesel_type and ui_filesel_dir, and a message box for a failure.
void ui_gtk_filesel_dispatch(const char *path);
GtkWidget *ui_gtk_msgbox(const char *text);
int ui_gtk_question(const char *text, int style);
void ui_gtk_question_answer(GtkWidget *button, gpointer value);
// When set, questions are answered by this function instead of a dialog
// (0 for the first button, anything else for the second).
extern int (*ui_gtk_question_hook)(const char *text, int style);
// Cuts text at the first byte that is not valid UTF-8.
void ui_gtk_utf8cut(char *text);

// ---- Music logs (gtk/musiclog.cpp) ----
extern int ui_musiclog_fd;
// Starts a GYM (kxm 0) or KXM (kxm 1) log into path; on failure writes the
// message for the user into msg (size bytes), else leaves msg empty.
void ui_gtk_openmusiclog(int kxm, const char *path, char *msg, size_t size);
void ui_gtk_closemusiclog(void);
// Closes a running log at the end of the program; a failure goes to standard error.
void ui_gtk_endmusiclog(void);

// ---- AVI recording (gtk/avirecord.cpp; the writer in gtk/avi.h) ----
struct avi_handle;
struct avi_params;
extern avi_handle *ui_avi;    // recording in progress, or NULL
extern avi_params ui_avi_params;   // the running recording's parameters
extern uint8_t ui_avi_skip;   // its forced frame skip, kept in ui_frameskip until it stops
// Starts a recording into path; a message for the user goes into msg as above.
void ui_gtk_openavi(const char *path, char *msg, size_t size);
void ui_gtk_aviaudio(void);
void ui_gtk_avivideo(void);
void ui_gtk_closeavi(void);
// Ends a running recording at the end of the program as Stop does (sizes
// patched), with a failure on standard error instead of a message box.
void ui_gtk_endavi(void);

// ---- Cheat-code window (gtk/codes.cpp) ----
GtkWidget *create_codes(void);
void ui_gtk_codes(void);
void ui_gtk_codes_refresh(void);
void ui_gtk_codes_add(void);
void ui_gtk_codes_delete(void);
void ui_gtk_codes_deleteall(void);
void ui_gtk_codes_clearsel(void);
void ui_gtk_codes_ok(void);
void ui_gtk_codes_apply(void);

// ---- Disassembly windows (gtk/diss.cpp) ----
extern GtkWidget *ui_disswins[64];
GtkWidget *create_diss(void);
GtkWidget *ui_gtk_newdiss(int kind);
void ui_gtk_redrawdiss(GtkWidget *widget, cairo_t *cr);
// The dump line (without the "> " prefix) of memory kind at offset into out
// (DISS68K_LINEMAX bytes); the words it covers, or 0 with out empty at or
// past the end of the memory.
int ui_gtk_dissline(int kind, uint32_t offset, char *out);

// ---- Information and console windows (gtk/about.cpp) ----
GtkWidget *create_about(void);
GtkWidget *create_console(void);
void ui_gtk_about(void);
void ui_gtk_console(void);
void ui_gtk_closeconsole(void);
