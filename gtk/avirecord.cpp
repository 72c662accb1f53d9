// AVI recording: what the window shows and the machine plays, into an AVI
// file through the writer of avi.h. Sound is written for every field, the
// picture for every drawn field; while a recording runs the frame decision
// draws every n-th field (the configuration's "aviframeskip"), so that the
// video has the fixed rate its header states.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "avi.h"
#include "gtkui.h"
#include "sound.h"
#include "vdp.h"

avi_handle *ui_avi = nullptr;
avi_params ui_avi_params;
uint8_t ui_avi_skip = 0;

namespace {

// One frame as packed R, G, B rows, for the largest field; one field's sound
// for the most samples a field can have, plus the one frame the fraction adds.
uint8_t ui_avi_framebuf[(size_t)3 * UI_FIELD_MAXW * UI_FIELD_MAXH];
int16_t ui_avi_soundbuf[2 * (SOUND_MAXSAMPS + 1)];
char ui_avi_error[300];   // why the recording stopped during a field

gboolean ui_avi_stopped(gpointer)
{
  // Back to the configured frame skip, then tell the user why.
  ui_gtk_newoptions();
  ui_gtk_msgbox(ui_avi_error);
  return G_SOURCE_REMOVE;
}

// A feed failed during a field: end the recording with what it holds (the
// writer keeps the file at its last complete chunk) and report once the
// field is over, when GTK may be used again.
void ui_avi_fail(int err)
{
  const bool full = ui_avi->full;
  const int closed = avi_close(ui_avi);
  const int closeerr = errno;
  ui_avi = nullptr;
  ui_avi_skip = 0;
  if (full)
    std::snprintf(ui_avi_error, sizeof ui_avi_error,
                  "The AVI recording was stopped: the file reached the 4 GiB size limit of "
                  "the AVI format");
  else
    std::snprintf(ui_avi_error, sizeof ui_avi_error,
                  "The AVI recording was stopped: writing it failed: %s", std::strerror(err));
  if (closed != 0) {
    const size_t n = std::strlen(ui_avi_error);
    std::snprintf(ui_avi_error + n, sizeof ui_avi_error - n, " (closing it failed: %s)",
                  std::strerror(closeerr));
  }
  g_idle_add(ui_avi_stopped, nullptr);
}

} // namespace

void ui_gtk_openavi(const char *path, char *msg, size_t size)
{
  if (size)
    msg[0] = 0;
  if (ui_avi) {
    std::snprintf(msg, size, "There is already an avi in progress");
    return;
  }
  // The forced skip divides the field rate and must fit the frame decision:
  // the options dialog's range 1..10.
  const char *skiptext = gtkopts_text("aviframeskip");
  const long asked = gtkopts_number("aviframeskip");
  const long skip = asked < 1 ? 1 : asked > 10 ? 10 : asked;
  const bool mjpeg = gtkopts_is("aviformat", "jpeg");
  const long quality = gtkopts_number("jpegquality");
  // The rate the next field runs with.
  const uint32_t fieldrate = ui_gtk_fieldrate();

  ui_avi_params.width = 2 * ui_hborder + 320;
  ui_avi_params.height = 2 * ui_vborder + ui_gtk_piclines();
  ui_avi_params.rate = (uint32_t)sound_speed;
  ui_avi_params.fps1000 = fieldrate * 1000 / (uint32_t)skip;
  ui_avi_params.quality = quality < 0 ? 0 : quality > 100 ? 100 : (uint32_t)quality;
  if (ui_avi_params.width > UI_FIELD_MAXW || ui_avi_params.height > UI_FIELD_MAXH) {
    std::snprintf(msg, size, "An error occured whilst trying to start the AVI: %s",
                  std::strerror(EINVAL));
    return;
  }
  ui_avi = avi_open(path, &ui_avi_params, mjpeg ? 1 : 0);
  if (!ui_avi) {
    std::snprintf(msg, size, "An error occured whilst trying to start the AVI: %s",
                  std::strerror(errno));
    return;
  }
  ui_avi_skip = (uint8_t)skip;
  ui_frameskip = ui_avi_skip;
  if (skip != asked)
    std::snprintf(msg, size,
                  "The AVI frame skip '%s' is outside 1 to 10: recording with a frame skip of %ld",
                  skiptext, skip);
}

void ui_gtk_aviaudio(void)
{
  if (!ui_avi)
    return;
  uint32_t n = sound_sampsperfield < 1 ? 1
               : sound_sampsperfield > SOUND_MAXSAMPS ? SOUND_MAXSAMPS
                                                      : (uint32_t)sound_sampsperfield;
  for (uint32_t i = 0; i < n; i++) {
    ui_avi_soundbuf[2 * i] = sound_soundbuf[0][i];
    ui_avi_soundbuf[2 * i + 1] = sound_soundbuf[1][i];
  }
  ui_avi_soundbuf[2 * n] = ui_avi_soundbuf[2 * n - 2];
  ui_avi_soundbuf[2 * n + 1] = ui_avi_soundbuf[2 * n - 1];
  // The sample rate rarely divides by the field rate: a thousandth-frame
  // fraction adds one frame now and then (22050 / 60 = 367.5).
  const uint32_t fieldrate = vdp_framerate > 0 ? (uint32_t)vdp_framerate : 60;
  ui_avi->fraction += ui_avi->params.rate * 1000 / fieldrate % 1000;
  if (ui_avi->fraction > 1000) {
    ui_avi->fraction -= 1000;
    n++;
  }
  if (avi_audio(ui_avi, ui_avi_soundbuf, n) != 0)
    ui_avi_fail(errno);
}

void ui_gtk_avivideo(void)
{
  if (!ui_avi)
    return;
  const uint32_t w = ui_avi->params.width, h = ui_avi->params.height;
  avi_pixfmt f = {};
  if (ui_screen) {
    const SDL_PixelFormat *pf = ui_screen->format;
    f = {pf->BytesPerPixel,
         {pf->Rmask, pf->Gmask, pf->Bmask},
         {pf->Rshift, pf->Gshift, pf->Bshift},
         {pf->Rloss, pf->Gloss, pf->Bloss}};
  }
  // Rows of the field buffer hold 384 pixels; other pixel sizes than 2 and 4
  // bytes are never drawn and record black.
  avi_pack(ui_avi_framebuf, ui_fieldnew, (size_t)UI_FIELD_MAXW * f.bytes, f, w, h);
  if (avi_video(ui_avi, ui_avi_framebuf) != 0)
    ui_avi_fail(errno);
}

namespace {

// Patches the sizes and closes the running recording; 0, or the error of
// the close.
int ui_avi_end(void)
{
  const int r = avi_close(ui_avi);
  const int err = errno;
  ui_avi = nullptr;
  ui_avi_skip = 0;
  return r != 0 ? err : 0;
}

} // namespace

void ui_gtk_closeavi(void)
{
  if (!ui_avi) {
    ui_gtk_msgbox("There is no avi to close");
    return;
  }
  const int err = ui_avi_end();
  ui_gtk_newoptions();
  if (err)
    ui_gtk_msgbox(std::strerror(err));
}

void ui_gtk_endavi(void)
{
  if (!ui_avi)
    return;
  if (const int err = ui_avi_end())
    std::fprintf(stderr, "An error occured whilst closing the AVI: %s\n", std::strerror(err));
}
