// Picture output: the plotters turn each drawn field's lines into screen
// pixels in a field buffer, with a border in the background colour; the end
// of the field copies the buffer onto the SDL surface over the drawing area,
// at 100% or 200%, de-interlacing the double-resolution mode at 200%.
#include <cstring>

#include "gtkui.h"
#include "log.h"
#include "uiplot.h"
#include "vdp.h"

// Builds each drawn field in ui_fieldnew, one of three buffers that rotate, and then presents it.
// The line plotter fills the buffer row by row through ui_line, the cell plotter in one go through
// ui_gtk_plotframe; ui_endfield then calls ui_gtk_showfield, which copies the field to the surface
// and rotates the buffers. ui_gtk_initfields must have set the buffer pointers before the first
// field, and ui_gtk_sizechange fetches the surface and derives the colour shifts from its format.
// Earlier fields are kept because interlaced output joins the new field with the one before it.
SDL_Window *ui_sdlwindow = nullptr;
SDL_Surface *ui_screen = nullptr;
int ui_mustlock = 0;
int ui_view = 0;
int ui_interlace = 2;
uint8_t ui_cellplotter = 0;
unsigned int ui_hborder = 8, ui_vborder = 8;
uint8_t ui_linebuf[320];
uint8_t ui_framebuf[256][336];
uint8_t *ui_fieldnew = nullptr;
uint8_t *ui_fieldold[2] = {nullptr, nullptr};
int ui_fieldtoggle = 0;
unsigned int ui_fieldlines = 0;

namespace {

// Field rows the line plotter wrote in the field under way; the scheduler
// does not reach every border row of a tall border (a field has only so many
// lines above and below the picture).
int ui_firstrow = -1, ui_lastrow = -1;

alignas(64) uint8_t ui_fieldbuf[3][UI_FIELD_MAXH * UI_FIELD_ROWBYTES32];

// Geometry of the current field, taken afresh at every call.
struct geometry {
  unsigned int W;   // picture width
  unsigned int L;   // border pixels left (and right) of the picture
  unsigned int R;   // row width
  unsigned int P;   // bytes per screen pixel
};

// The row width is the same for both picture widths, as the narrower picture gets 32 more border
// pixels on each side. With ui_hborder at 8, 320 + 2 * 8 and 256 + 2 * 40 both make 336. Without a
// surface P is 0, and the row functions then write nothing.
geometry ui_geometry(void)
{
  geometry g;
  const bool h40 = (vdp_reg[12] & 1) != 0;
  g.W = h40 ? 320 : 256;
  g.L = ui_hborder + (h40 ? 0 : 32);
  g.R = 2 * ui_hborder + 320;
  g.P = ui_screen ? ui_screen->format->BytesPerPixel : 0;
  return g;
}

inline uint8_t *ui_fieldrow(uint8_t *buf, unsigned int row, unsigned int P)
{
  return buf + (size_t)row * UI_FIELD_MAXW * P;
}

uint32_t ui_bordercolour(void)
{
  uiplot_checkpalcache(0);
  return uiplot_palcache[vdp_reg[7] & 0x3F];
}

template <typename T> inline void ui_fill(T *p, unsigned int n, uint32_t c)
{
  for (unsigned int i = 0; i < n; i++)
    p[i] = (T)c;
}

// One picture row: left border, converted picture, right border.
void ui_plotrow(uint8_t *row, const vdp_pixel *src, const geometry &g, uint32_t border)
{
  if (g.P == 2) {
    uint16_t *d = (uint16_t *)row;
    ui_fill(d, g.L, border);
    uiplot_convertdata16(src, d + g.L, g.W);
    ui_fill(d + g.L + g.W, g.L, border);
  } else if (g.P == 4) {
    uint32_t *d = (uint32_t *)row;
    ui_fill(d, g.L, border);
    uiplot_convertdata32(src, d + g.L, g.W);
    ui_fill(d + g.L + g.W, g.L, border);
  }
}

void ui_borderrow(uint8_t *row, const geometry &g, uint32_t border)
{
  if (g.P == 2)
    ui_fill((uint16_t *)row, g.R, border);
  else if (g.P == 4)
    ui_fill((uint32_t *)row, g.R, border);
}

} // namespace

unsigned int ui_gtk_piclines(void)
{
  return vdp_vislines ? (unsigned int)vdp_vislines : 224;
}

void ui_gtk_initfields(void)
{
  std::memset(ui_fieldbuf[0], 0, sizeof(ui_fieldbuf[0]));
  std::memset(ui_fieldbuf[1], 0, sizeof(ui_fieldbuf[1]));
  ui_fieldold[0] = ui_fieldbuf[0];
  ui_fieldold[1] = ui_fieldbuf[1];
  ui_fieldnew = ui_fieldbuf[2];
  ui_fieldtoggle = 0;
}

void ui_line(int line)
{
  if (!ui_drawfield)
    return;
  if (ui_cellplotter) {
    if (line == vdp_vislines / 2)
      ui_gtk_plotframe();
    return;
  }
  if (line < -(int)ui_vborder || line >= vdp_vislines + (int)ui_vborder)
    return;
  const geometry g = ui_geometry();
  const uint32_t border = ui_bordercolour();
  const int r = line + (int)ui_vborder;
  uint8_t *row = ui_fieldrow(ui_fieldnew, (unsigned int)r, g.P);
  // Records the span of rows written, so that ui_gtk_showfield can fill the others. This relies on
  // the lines arriving in ascending order.
  if (ui_firstrow < 0)
    ui_firstrow = r;
  ui_lastrow = r;
  if (line >= 0 && line < vdp_vislines) {
    const unsigned int field = ((vdp_reg[12] >> 1) & 3) == 3 ? vdp_oddframe : 0;
    vdp_renderline((unsigned int)line, ui_linebuf, field);
    ui_plotrow(row, ui_linebuf, g, border);
  } else {
    ui_borderrow(row, g, border);
  }
}

void ui_gtk_plotframe(void)
{
  const geometry g = ui_geometry();
  const uint32_t border = ui_bordercolour();
  // Starting at row 8, column 8 leaves 8 spare pixels on both sides of a 320 pixel line (8 + 320 +
  // 8 = 336) and 8 spare rows above the picture.
  vdp_renderframe(&ui_framebuf[8][8], 336);
  if (g.P != 2 && g.P != 4)
    return;
  const unsigned int lines = (unsigned int)vdp_vislines;
  for (unsigned int i = 0; i < lines; i++)
    ui_plotrow(ui_fieldrow(ui_fieldnew, ui_vborder + i, g.P), &ui_framebuf[i + 8][8], g, border);
  for (unsigned int i = 0; i < ui_vborder; i++) {
    ui_borderrow(ui_fieldrow(ui_fieldnew, i, g.P), g, border);
    ui_borderrow(ui_fieldrow(ui_fieldnew, ui_vborder + lines + i, g.P), g, border);
  }
}

void ui_endfield(void)
{
  if (ui_avi)
    ui_gtk_aviaudio();
  if (ui_drawfield)
    ui_gtk_showfield();
}

namespace {

// 200% rows 2y and 2y + 1 from field row y, for 16- or 32-bit pixels.
template <typename T> struct scaler;
template <> struct scaler<uint16_t> {
  static void x2(const uint16_t *s, uint16_t *d, unsigned int pitch, unsigned int w)
  {
    uiplot_render16_x2(s, nullptr, d, pitch, w);
  }
  static void x2h(const uint16_t *s, uint16_t *d, unsigned int w)
  {
    uiplot_render16_x2h(s, nullptr, d, w);
  }
  static void filter(const uint16_t *a, const uint16_t *b, uint16_t *d, unsigned int w)
  {
    uiplot_irender16_weavefilter(a, b, d, w);
  }
};
template <> struct scaler<uint32_t> {
  static void x2(const uint32_t *s, uint32_t *d, unsigned int pitch, unsigned int w)
  {
    uiplot_render32_x2(s, nullptr, d, pitch, w);
  }
  static void x2h(const uint32_t *s, uint32_t *d, unsigned int w)
  {
    uiplot_render32_x2h(s, nullptr, d, w);
  }
  static void filter(const uint32_t *a, const uint32_t *b, uint32_t *d, unsigned int w)
  {
    uiplot_irender32_weavefilter(a, b, d, w);
  }
};

template <typename T>
void ui_copy200(uint8_t *pixels, unsigned int pitch, unsigned int rows, unsigned int fieldrows,
                unsigned int width, uint8_t *prev)
{
  using S = scaler<T>;
  const unsigned int P = sizeof(T);
  const bool interlaced = ((vdp_reg[12] >> 1) & 3) == 3;
  // Outside the double-resolution mode, or with setting 0, both output rows come from the new
  // field alone, so two moments are not mixed in one picture.
  if (!interlaced || ui_interlace == 0) {
    for (unsigned int y = 0; y < rows; y++)
      S::x2((const T *)ui_fieldrow(ui_fieldnew, y, P), (T *)(pixels + 2 * y * pitch), pitch,
            width);
    return;
  }
  // The new field is the odd one when vdp_oddframe is set, and the previous field supplies the
  // other half. Field row 5 of the even field belongs to output row 10, and that of the odd field
  // to row 11.
  uint8_t *even = vdp_oddframe ? prev : ui_fieldnew;
  uint8_t *odd = vdp_oddframe ? ui_fieldnew : prev;
  for (unsigned int y = 0; y < rows; y++) {
    T *d0 = (T *)(pixels + 2 * y * pitch);
    T *d1 = (T *)(pixels + (2 * y + 1) * pitch);
    const T *e = (const T *)ui_fieldrow(even, y, P);
    const T *o = (const T *)ui_fieldrow(odd, y, P);
    if (ui_interlace == 1) {
      S::x2h(e, d0, width);
      S::x2h(o, d1, width);
    } else {
      // The row below the field's last one does not exist: the last odd row
      // is then blended with its own even row.
      const T *e1 = y + 1 < fieldrows ? (const T *)ui_fieldrow(even, y + 1, P) : e;
      S::filter(e, o, d0, width);
      S::filter(o, e1, d1, width);
    }
  }
}

} // namespace

void ui_gtk_showfield(void)
{
  if (!ui_cellplotter && ui_screen) {
    // Border rows the field's lines never reached get the border colour.
    const geometry g = ui_geometry();
    const int fieldrows = (int)(ui_gtk_piclines() + 2 * ui_vborder);
    const uint32_t border = ui_bordercolour();
    for (int r = 0; r < fieldrows; r++)
      if (ui_firstrow < 0 || r < ui_firstrow || r > ui_lastrow)
        ui_borderrow(ui_fieldrow(ui_fieldnew, (unsigned int)r, g.P), g, border);
  }
  ui_firstrow = ui_lastrow = -1;
  // slot points to the older of the two kept fields, and prev is the one shown last. At the end
  // the new field takes the older one's place, and the buffer freed by this becomes the next
  // ui_fieldnew, so no field is copied.
  uint8_t **slot = &ui_fieldold[ui_fieldtoggle];
  uint8_t *prev = ui_fieldold[1 - ui_fieldtoggle];
  if (ui_screen) {
    const geometry g = ui_geometry();
    const unsigned int fieldrows = ui_gtk_piclines() + 2 * ui_vborder;
    const unsigned int scale = ui_view == 1 ? 2 : 1;
    if (ui_view != 0 && ui_view != 1)
      ui_err("invalid screen mode\n");
    if (ui_view == 1 && g.P != 2 && g.P != 4)
      ui_err("unsupported mode for 200%% scaling\n");
    // Never write past the surface, whatever size it was made for.
    unsigned int rows = fieldrows;
    if (rows > (unsigned int)ui_screen->h / scale)
      rows = (unsigned int)ui_screen->h / scale;
    unsigned int width = g.R;
    if (width > (unsigned int)ui_screen->w / scale)
      width = ((unsigned int)ui_screen->w / scale) & ~1u;
    if (ui_mustlock && SDL_LockSurface(ui_screen) != 0)
      ui_err("Failed to lock SDL surface");
    // Read only after the lock, because SDL promises a valid pixel pointer for a surface that
    // needs locking only while it is locked.
    uint8_t *pixels = (uint8_t *)ui_screen->pixels;
    const unsigned int pitch = (unsigned int)ui_screen->pitch;
    if (ui_view == 0) {
      for (unsigned int y = 0; y < rows; y++)
        std::memcpy(pixels + y * pitch, ui_fieldrow(ui_fieldnew, y, g.P), (size_t)width * g.P);
    } else if (g.P == 2) {
      ui_copy200<uint16_t>(pixels, pitch, rows, fieldrows, width, prev);
    } else {
      ui_copy200<uint32_t>(pixels, pitch, rows, fieldrows, width, prev);
    }
    if (ui_mustlock)
      SDL_UnlockSurface(ui_screen);
    SDL_UpdateWindowSurface(ui_sdlwindow);
  }
  // Runs before the buffers rotate, while ui_fieldnew still points to the field just shown.
  if (ui_avi)
    ui_gtk_avivideo();
  ui_fieldtoggle ^= 1;
  uint8_t *next = *slot;
  *slot = ui_fieldnew;
  ui_fieldnew = next;
}

void ui_gtk_sizechange(void)
{
  const unsigned int lines = ui_gtk_piclines();
  int w, h;
  if (ui_view == 0) {
    // Borders of 8 and 224 lines give 336 by 240 here, and 672 by 480 at 200%.
    w = (int)(2 * ui_hborder + 320);
    h = (int)(lines + 2 * ui_vborder);
  } else if (ui_view == 1) {
    w = (int)(4 * ui_hborder + 640);
    h = (int)(2 * (lines + 2 * ui_vborder));
  } else {
    ui_err("invalid screen mode\n");
  }
  GtkWidget *area = ui_gtk_lookup(ui_win_main, "drawingarea_main");
  if (area)
    gtk_widget_set_size_request(area, w, h);
  if (ui_sdlwindow) {
    SDL_SetWindowSize(ui_sdlwindow, w, h);
    // Resizing a window invalidates its former SDL surface, so the surface is fetched again after
    // each size change.
    ui_screen = SDL_GetWindowSurface(ui_sdlwindow);
    if (!ui_screen)
      ui_err("Couldn't set up the SDL surface: %s", SDL_GetError());
  }
  GtkWidget *bar = ui_gtk_lookup(ui_win_main, "hbox_bottom");
  if (bar) {
    if (ui_statusbar)
      gtk_widget_show(bar);
    else
      gtk_widget_hide(bar);
  }
  ui_fieldlines = lines;
  if (!ui_screen)
    return;
  ui_mustlock = SDL_MUSTLOCK(ui_screen) ? 1 : 0;
  const SDL_PixelFormat *f = ui_screen->format;
  // Finds the shift that puts a 5-bit colour value into the top five bits of a channel. In a 5-6-5
  // layout the red mask 0xF800 has its top bit at 15 and gives 11, green 0x07E0 gives 6 and blue
  // 0x001F gives 0. Zero is handled apart because __builtin_clz is undefined for it.
  auto top = [](uint32_t mask) { return mask ? 31 - __builtin_clz(mask) - 4 : -5; };
  uiplot_setshifts(top(f->Rmask), top(f->Gmask), top(f->Bmask));
  // Has to follow uiplot_setshifts, since the cached colours are screen pixels and depend on the
  // shifts.
  uiplot_checkpalcache(1);
}

void ui_gtk_redraw(void)
{
  if (ui_sdlwindow && ui_screen)
    SDL_UpdateWindowSurface(ui_sdlwindow);
}
