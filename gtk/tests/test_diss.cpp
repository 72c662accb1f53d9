// Disassembly windows: the memories they show, the dump lines near the end
// of a memory, drawing with its "offset=" lines, and the limit of 64.
#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cpu68k.h"
#include "cpuz80.h"
#include "diss68k.h"
#include "dialogs_util.h"
#include "kes.h"
#include "vdp.h"

namespace {

class DissTest : public ::testing::Test {
protected:
  void SetUp() override {
    dlg_start();
    dlg_takemessages();
    kes_loadmemrom(initcart, initcart_len);
  }
  void TearDown() override { dlg_takemessages(); }
  static std::string line(int kind, uint32_t offset, int *words = nullptr) {
    char out[DISS68K_LINEMAX];
    std::memset(out, 'x', sizeof out);
    int n = ui_gtk_dissline(kind, offset, out);
    if (words)
      *words = n;
    return out;
  }
  // Draws the window's drawing area as an expose of the rectangle would;
  // returns the standard output of the drawing.
  static std::string draw(GtkWidget *win, int y, int height) {
    GtkWidget *area = ui_gtk_lookup(win, "drawingarea_diss");
    int width = gtk_widget_get_allocated_width(area);
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, 600);
    cairo_t *cr = cairo_create(s);
    cairo_rectangle(cr, 0, y, width, height);
    cairo_clip(cr);
    testing::internal::CaptureStdout();
    ui_gtk_redrawdiss(area, cr);
    std::string out = testing::internal::GetCapturedStdout();
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
  }
  // Draws the whole area on white as the window shows it, into a new
  // surface the caller destroys; returns the standard output of the drawing.
  static std::string paint(GtkWidget *area, int width, int height, cairo_surface_t **surface) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    testing::internal::CaptureStdout();
    gtk_widget_draw(area, cr);
    std::string out = testing::internal::GetCapturedStdout();
    cairo_destroy(cr);
    cairo_surface_flush(s);
    *surface = s;
    return out;
  }
  // Dark pixels (text) in rows top .. bottom - 1 of a painted surface.
  static int dark_pixels(cairo_surface_t *s, int width, int top, int bottom) {
    int n = 0;
    const unsigned char *px = cairo_image_surface_get_data(s);
    for (int y = top; y < bottom; y++)
      for (int x = 0; x < width; x++) {
        const unsigned char *p = px + y * cairo_image_surface_get_stride(s) + x * 4;
        n += p[0] < 128 && p[1] < 128 && p[2] < 128;
      }
    return n;
  }
  static int line_height(GtkWidget *area, int *descent = nullptr) {
    PangoFontMetrics *m =
        pango_context_get_metrics(gtk_widget_get_pango_context(area), ui_font, nullptr);
    int d = PANGO_PIXELS(pango_font_metrics_get_descent(m));
    int h = PANGO_PIXELS(pango_font_metrics_get_ascent(m)) + d;
    pango_font_metrics_unref(m);
    if (descent)
      *descent = d;
    return h;
  }
  // Lines whose text fits an area of the height whole.
  static int whole_lines(GtkWidget *area, int height) {
    int d = 0;
    const int h = line_height(area, &d);
    return (height + 2 - d) / h;
  }
};

TEST_F(DissTest, LinesOfEachMemory) {
  // Work RAM starts at FF0000; a move.w #$1234,d0 there.
  std::memcpy(cpu68k_ram, "\x30\x3c\x12\x34\x4e\x71", 6);
  int words = 0;
  std::string ram = line(1, 0, &words);
  EXPECT_EQ(ram.rfind("ff0000 : 303c 1234", 0), 0u) << ram;
  EXPECT_EQ(words, 2);
  EXPECT_EQ(line(1, 4).rfind("ff0004 : 4e71", 0), 0u);
  EXPECT_NE(ram.find("MOVE"), std::string::npos) << ram;
  EXPECT_EQ(ram.back(), '\n');
  // Below 0x100 the lines are long-word data.
  vdp_cram[0] = 0x0E;
  vdp_cram[1] = 0xEE;
  std::string cram = line(3, 0, &words);
  EXPECT_EQ(cram.rfind("     0 : ", 0), 0u) << cram;
  EXPECT_NE(cram.find("dc.l"), std::string::npos) << cram;
  EXPECT_EQ(words, 2);
  // The cartridge image is the welcome cartridge: its first long is the stack.
  std::string rom = line(0, 0);
  char expect[16];
  std::snprintf(expect, sizeof expect, "%02x%02x", initcart[0], initcart[1]);
  EXPECT_NE(rom.find(expect), std::string::npos) << rom;
  EXPECT_NE(rom.find("dc.l"), std::string::npos) << rom;
  EXPECT_EQ(line(2, 0).rfind("     0 : ", 0), 0u);
  EXPECT_EQ(line(4, 0).rfind("     0 : ", 0), 0u);
  EXPECT_EQ(line(5, 0).rfind("     0 : ", 0), 0u);
  EXPECT_EQ(line(6, 0), "");
  EXPECT_EQ(line(-1, 0), "");
}

TEST_F(DissTest, TheEndOfAMemoryIsNeverReadPast) {
  struct {
    int kind;
    uint32_t length;
    uint8_t *data;
  } mems[] = {{1, 0x10000, cpu68k_ram}, {3, 0x80, vdp_cram},   {4, 0x50, vdp_vsram},
              {5, 0x2000, cpuz80_ram},  {2, 0x10000, vdp_vram}, {0, cpu68k_romlen, cpu68k_rom}};
  for (const auto &m : mems) {
    SCOPED_TRACE(m.kind);
    // The last word holds the first word of a long instruction (move.l
    // #imm,abs.l: five words), which reaches past the end.
    uint8_t keep[2] = {m.data[m.length - 2], m.data[m.length - 1]};
    m.data[m.length - 2] = 0x23;
    m.data[m.length - 1] = 0xFC;
    int words = 0;
    std::string last = line(m.kind, m.length - 2, &words);
    EXPECT_GE(words, 1);
    EXPECT_FALSE(last.empty());
    if (m.length > 0x100) {
      EXPECT_NE(last.find("23fc 0000 0000 0000 0000"), std::string::npos) << last;
      EXPECT_NE(last.find("MOVE"), std::string::npos) << last;
    }
    EXPECT_EQ(line(m.kind, m.length - 1).empty(), false);
    EXPECT_EQ(line(m.kind, m.length, &words), "");
    EXPECT_EQ(words, 0);
    EXPECT_EQ(line(m.kind, m.length + 100), "");
    m.data[m.length - 2] = keep[0];
    m.data[m.length - 1] = keep[1];
  }
}

TEST_F(DissTest, WindowDrawsLinesAndPrintsTheirOffsets) {
  GtkWidget *win = ui_gtk_newdiss(1);
  ASSERT_NE(win, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(win)), "Disassembly");
  EXPECT_STREQ(gtk_frame_get_label(GTK_FRAME(ui_gtk_lookup(win, "frame_diss"))), "68000 ROM");
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(win), "kestrovia_diss_type")), 1);
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(win), "kestrovia_diss_offset")), 0);
  gtk_widget_show(win);
  gtktest_pump(200);
  GtkWidget *area = ui_gtk_lookup(win, "drawingarea_diss");
  ASSERT_GE(gtk_widget_get_allocated_height(area), 128);
  const int h = line_height(area);
  ASSERT_GT(h, 0);

  std::memset(cpu68k_ram, 0, 64);
  std::memcpy(cpu68k_ram, "\x30\x3c\x12\x34\x4e\x71\x4e\x71", 8);   // 2 + 1 + 1 words
  const int height = gtk_widget_get_allocated_height(area);
  std::string out = draw(win, 0, height);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l);)
    lines.push_back(l);
  const int expect = whole_lines(area, height);
  ASSERT_EQ((int)lines.size(), expect) << out;
  EXPECT_EQ(lines[0], "offset=0");
  EXPECT_EQ(lines[1], "offset=4");
  EXPECT_EQ(lines[2], "offset=6");
  EXPECT_EQ(lines[3], "offset=8");

  // A partial expose counts one word per line above it.
  out = draw(win, 3 * h, 2 * h);
  EXPECT_EQ(out.substr(0, out.find('\n')), "offset=6");

  // The drawing shows text in the foreground colour on the lines.
  const int width = gtk_widget_get_allocated_width(area);
  cairo_surface_t *s = nullptr;
  paint(area, width, height, &s);
  EXPECT_GT(dark_pixels(s, width, 0, h), 20);
  cairo_surface_destroy(s);
  gtk_widget_destroy(win);
}

TEST_F(DissTest, TheFootOfTheAreaShowsNoPartOfALine) {
  GtkWidget *win = ui_gtk_newdiss(1);
  ASSERT_NE(win, nullptr);
  GtkWidget *area = ui_gtk_lookup(win, "drawingarea_diss");
  int descent = 0;
  const int h = line_height(area, &descent);
  ASSERT_GT(h, 0);
  // An area with half a line below its last whole one.
  gtk_widget_set_size_request(area, 512, 12 * h + h / 2);
  gtk_widget_show(win);
  gtktest_pump(200);
  const int width = gtk_widget_get_allocated_width(area);
  const int height = gtk_widget_get_allocated_height(area);
  ASSERT_EQ(height, 12 * h + h / 2);
  std::memset(cpu68k_ram, 0, 256);
  cairo_surface_t *s = nullptr;
  const std::string out = paint(area, width, height, &s);
  const int lines = whole_lines(area, height);
  EXPECT_EQ(lines, 12);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), lines) << out;
  // Text on the last whole line, none below it.
  const int foot = lines * h - 2 + descent;
  EXPECT_GT(dark_pixels(s, width, foot - h, foot), 20);
  EXPECT_EQ(dark_pixels(s, width, foot, height), 0);
  cairo_surface_destroy(s);
  gtk_widget_destroy(win);
}

TEST_F(DissTest, ASmallMemoryDrawsNothingPastItsEnd) {
  GtkWidget *win = ui_gtk_newdiss(4);   // 0x50 bytes: 40 dc.l lines would need 80 words
  ASSERT_NE(win, nullptr);
  gtk_window_resize(GTK_WINDOW(win), 512, 800);
  gtk_widget_show(win);
  gtktest_pump(200);
  GtkWidget *area = ui_gtk_lookup(win, "drawingarea_diss");
  std::string out = draw(win, 0, gtk_widget_get_allocated_height(area));
  // dc.l lines of 4 bytes: 20 lines reach the end, the rest print offsets
  // at or past it and draw nothing.
  EXPECT_NE(out.find("offset=4C\noffset=50\n"), std::string::npos) << out;
  gtk_widget_destroy(win);
}

// Object data is released only when its object is finalized.
void dss_mark_finalized(gpointer flag) { *static_cast<bool *>(flag) = true; }

TEST_F(DissTest, AClosedWindowIsReleasedWithItsWidgets) {
  GtkWidget *win = create_diss();
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(ui_gtk_lookup(win, "diss"), win);
  GtkWidget *area = ui_gtk_lookup(win, "drawingarea_diss");
  ASSERT_NE(area, nullptr);
  bool win_gone = false, area_gone = false;
  g_object_set_data_full(G_OBJECT(win), "test_finalized", &win_gone, dss_mark_finalized);
  g_object_set_data_full(G_OBJECT(area), "test_finalized", &area_gone, dss_mark_finalized);
  gtk_widget_show(win);
  gtktest_pump(100);
  testing::internal::CaptureStdout();
  gtk_window_close(GTK_WINDOW(win));   // as the window manager closes it
  gtktest_pump(100);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(win_gone);
  EXPECT_TRUE(area_gone);
}

TEST_F(DissTest, SixtyFourWindowsARun) {
  int used = 0;
  for (GtkWidget *w : ui_disswins)
    used += w != nullptr;
  std::vector<GtkWidget *> made;
  for (int i = used; i < 64; i++) {
    GtkWidget *w = ui_gtk_newdiss(i % 6);
    ASSERT_NE(w, nullptr) << i;
    made.push_back(w);
  }
  EXPECT_EQ(dlg_takemessages(), std::vector<std::string>{});
  // Closing windows frees no slot.
  for (GtkWidget *w : made)
    gtk_widget_destroy(w);
  EXPECT_EQ(ui_gtk_newdiss(1), nullptr);
  EXPECT_EQ(dlg_takemessages(), std::vector<std::string>{"Too many disassembly windows!"});
}

}  // namespace
