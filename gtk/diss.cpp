// Disassembly windows: each lists one of the machine's memories as 68000
// dump lines from its first byte down as far as the window is tall.
#include <cstdio>
#include <cstring>

#include <gtk/gtk.h>

#include "cpu68k.h"
#include "cpuz80.h"
#include "diss68k.h"
#include "gtkui.h"
#include "kes.h"
#include "vdp.h"

// Slots stay taken for the run: a closed window's slot keeps its (stale)
// pointer as the mark and is never read through.
GtkWidget *ui_disswins[64];

namespace {

// The longest instruction the disassembler reads: five words.
constexpr uint32_t DISS_MAXBYTES = 10;

// A borrowed view of one memory: it owns nothing. When the memory is absent, data is null and
// length is 0, so a test of offset against length fails for every offset.
struct diss_memory {
  const uint8_t *data;
  uint32_t address;   // 68000 address shown for the first byte
  uint32_t length;
};

// Returns false only for a kind outside 0 to 5. A known kind whose memory is not there still gives
// true with length 0, so the window paints empty rows instead of skipping the drawing.
bool diss_memory_of(int kind, diss_memory &m) {
  switch (kind) {
  case 0:
    m = {cpu68k_rom, 0, cpu68k_rom ? cpu68k_romlen : 0};
    return true;
  case 1:
    // The shown addresses run from 0xFF0000 to 0xFF0000 + 0x10000 - 1 = 0xFFFFFF, the top of the
    // 68000's 24-bit address space.
    m = {cpu68k_ram, 0xFF0000, cpu68k_ram ? 0x10000u : 0};
    return true;
  case 2:
    // The video memories are measured with sizeof, so they must stay declared as arrays: a pointer
    // would give its own size here.
    m = {vdp_vram, 0, sizeof vdp_vram};
    return true;
  case 3:
    m = {vdp_cram, 0, sizeof vdp_cram};
    return true;
  case 4:
    m = {vdp_vsram, 0, sizeof vdp_vsram};
    return true;
  case 5:
    m = {cpuz80_ram, 0, cpuz80_ram ? 0x2000u : 0};
    return true;
  default:
    return false;
  }
}

// TRUE ends the handling of the draw signal, so no later handler paints over the lines.
gboolean on_drawingarea_diss_expose_event(GtkWidget *widget, cairo_t *cr, gpointer) {
  ui_gtk_redrawdiss(widget, cr);
  return TRUE;
}

}  // namespace

// Writes one dump line to out and returns its length in 16-bit words, which the caller doubles to
// step its byte offset. An unknown kind, an absent memory or an offset past the end gives 0 and an
// empty string. The caller must offer DISS68K_LINEMAX characters.
int ui_gtk_dissline(int kind, uint32_t offset, char *out) {
  out[0] = '\0';
  diss_memory m;
  if (!diss_memory_of(kind, m) || !m.data || offset >= m.length)
    return 0;
  const uint8_t *bytes = m.data + offset;
  // Near the end the decoder reads a zero-padded copy of what is left.
  uint8_t tail[DISS_MAXBYTES] = {};
  // The subtraction cannot wrap, as offset is below length by now. With length 0x2000 and offset
  // 0x1FFC, 4 bytes are copied and the other 6 stay zero.
  if (m.length - offset < DISS_MAXBYTES) {
    memcpy(tail, bytes, m.length - offset);
    bytes = tail;
  }
  return diss68k_getdumpline(m.address + offset, bytes, out);
}

// Builds the window without showing it or choosing a memory: ui_gtk_newdiss attaches both values
// that the drawing reads.
GtkWidget *create_diss(void) {
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window's own name holds no reference: it would keep the window and
  // every widget registered on it alive after the user closed it.
  g_object_set_data(G_OBJECT(w), "diss", w);
  gtk_window_set_title(GTK_WINDOW(w), "Disassembly");
  ui_gtk_transient(w);
  GtkWidget *vb = ui_gtk_add(w, "vbox_diss", gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  gtk_container_add(GTK_CONTAINER(w), vb);
  GtkWidget *frame = ui_gtk_add(w, "frame_diss", gtk_frame_new("68000 ROM"));
  gtk_container_set_border_width(GTK_CONTAINER(frame), 2);
  gtk_box_pack_start(GTK_BOX(vb), frame, TRUE, TRUE, 0);
  GtkWidget *hb = ui_gtk_add(w, "hbox_diss", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_container_set_border_width(GTK_CONTAINER(hb), 2);
  gtk_container_add(GTK_CONTAINER(frame), hb);
  GtkWidget *area = ui_gtk_add(w, "drawingarea_diss", gtk_drawing_area_new());
  gtk_widget_set_size_request(area, 512, 128);
  // The area takes all the spare room, while the scrollbar beside it keeps its natural width.
  gtk_box_pack_start(GTK_BOX(hb), area, TRUE, TRUE, 0);
  GtkAdjustment *adj = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
  GtkWidget *bar =
      ui_gtk_add(w, "vscrollbar_diss", gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, adj));
  gtk_box_pack_start(GTK_BOX(hb), bar, FALSE, TRUE, 0);

  GtkWidget *bottom = ui_gtk_add(w, "hbox_dissbottom", gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  gtk_box_pack_start(GTK_BOX(vb), bottom, FALSE, FALSE, 0);
  GtkWidget *label = ui_gtk_add(w, "label_address", gtk_label_new("Address:"));
  gtk_widget_set_margin_start(label, 4);
  gtk_widget_set_margin_end(label, 4);
  gtk_box_pack_start(GTK_BOX(bottom), label, FALSE, FALSE, 0);
  GtkWidget *entry = ui_gtk_add(w, "entry_address", gtk_entry_new());
  gtk_widget_set_size_request(entry, 128, -1);
  gtk_box_pack_start(GTK_BOX(bottom), entry, FALSE, FALSE, 0);
  GtkWidget *go = ui_gtk_add(w, "button_goto", gtk_button_new_with_label("Goto"));
  gtk_container_set_border_width(GTK_CONTAINER(go), 4);
  gtk_box_pack_start(GTK_BOX(bottom), go, FALSE, FALSE, 0);

  g_signal_connect(area, "draw", G_CALLBACK(on_drawingarea_diss_expose_event), nullptr);
  return w;
}

// Returns the new window, or null once all 64 slots are taken.
GtkWidget *ui_gtk_newdiss(int kind) {
  GtkWidget *w = create_diss();
  // Kind and offset travel as integers packed in pointers. A 0 becomes a null pointer, which reads
  // back as 0 just as a missing entry does.
  g_object_set_data(G_OBJECT(w), "kestrovia_diss_type", GINT_TO_POINTER(kind));
  g_object_set_data(G_OBJECT(w), "kestrovia_diss_offset", GINT_TO_POINTER(0));
  for (GtkWidget *&slot : ui_disswins)
    if (!slot) {
      slot = w;
      return w;
    }
  ui_gtk_msgbox("Too many disassembly windows!");
  // The window got no slot, so nothing else would keep track of it.
  gtk_widget_destroy(w);
  return nullptr;
}

// Draws the rows that the clip touches. Kind and offset come from the toplevel, so several windows
// can share this code with no state of their own elsewhere.
void ui_gtk_redrawdiss(GtkWidget *widget, cairo_t *cr) {
  GtkWidget *top = gtk_widget_get_toplevel(widget);
  uint32_t offset = (uint32_t)GPOINTER_TO_INT(g_object_get_data(G_OBJECT(top), "kestrovia_diss_offset"));
  int kind = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(top), "kestrovia_diss_type"));
  diss_memory m;
  if (!diss_memory_of(kind, m))
    return;

  PangoContext *pc = gtk_widget_get_pango_context(widget);
  PangoFontMetrics *metrics = pango_context_get_metrics(pc, ui_font, nullptr);
  int ascent = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics));
  int descent = PANGO_PIXELS(pango_font_metrics_get_descent(metrics));
  int h = ascent + descent;
  // The metrics come with a reference of their own, dropped once both heights are read.
  pango_font_metrics_unref(metrics);
  // The row height divides below, so zero must not get past here.
  if (h <= 0)
    return;

  GdkRectangle area;
  if (!gdk_cairo_get_clip_rectangle(cr, &area)) {
    area.x = area.y = 0;
    area.width = gtk_widget_get_allocated_width(widget);
    area.height = gtk_widget_get_allocated_height(widget);
  }
  // Row n covers the pixels from n * h - 2 to (n + 1) * h - 2; adding 2 undoes that shift before
  // the division. With h = 16 and a clip from 30 to 50, y is 32, first is 2 and last is 52 / 16 =
  // 3.
  int y = area.y + 2;
  if (y < 0)
    y = 0;
  int first = y / h;
  int last = (area.height + y) / h;
  // Text only on lines that fit the area whole, descent included: the
  // band below the last of them is left as background.
  const int whole = (gtk_widget_get_allocated_height(widget) + 2 - descent) / h - 1;
  offset += 2 * (uint32_t)first;

  GtkStyleContext *style = gtk_widget_get_style_context(widget);
  GdkRGBA fg;
  gtk_style_context_get_color(style, gtk_style_context_get_state(style), &fg);
  PangoLayout *layout = pango_layout_new(pc);
  pango_layout_set_font_description(layout, ui_font);
  char text[2 + DISS68K_LINEMAX];
  for (int line = first; line <= last; line++) {
    // With a height of 128, h = 16 and descent 4, whole is 126 / 16 - 1 = 6. Row 6 has its
    // baseline at 110 and ends at 114; row 7 would reach 130.
    if (line > whole) {
      cairo_save(cr);
      gtk_render_background(style, cr, 0, line * h - 2, 4096, h);
      cairo_restore(cr);
      continue;
    }
    printf("offset=%X\n", offset);
    text[0] = '>';
    text[1] = ' ';
    // Tested before decoding, because the decoding moves offset on: the last instruction may carry
    // it past the end, and its line must still be drawn.
    bool shown = offset < m.length;
    if (shown)
      offset += 2 * (uint32_t)ui_gtk_dissline(kind, offset, text + 2);
    cairo_save(cr);
    // The row is cleared even when it has no text, and before the text is drawn, since the
    // background covers the whole row.
    gtk_render_background(style, cr, 0, line * h - 2, 4096, h);
    cairo_restore(cr);
    if (!shown)
      continue;
    pango_layout_set_text(layout, text, -1);
    // Cairo places a layout by its top left corner, so the layout's own baseline is subtracted to
    // set the text on the row's baseline.
    int baseline = (line + 1) * h - 2;
    gdk_cairo_set_source_rgba(cr, &fg);
    cairo_move_to(cr, 2, baseline - PANGO_PIXELS(pango_layout_get_baseline(layout)));
    pango_cairo_show_layout(cr, layout);
  }
  fflush(stdout);
  g_object_unref(layout);
}
