// Interim definitions of what the other windows and recorders will supply,
// so that the program links and runs before they exist. None of them does
// anything visible; each goes when its real definition arrives.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gtkui.h"
#include "ui.h"

// ---- recorders not built yet ----
int ui_musiclog_fd = -1;
void ui_gtk_openmusiclog(int, const char *, char *msg, size_t size)
{
  if (size)
    msg[0] = 0;
}
void ui_gtk_closemusiclog(void) {}
void ui_musiclog(uint8_t *, unsigned int) {}

avi_handle *ui_avi = nullptr;
void ui_gtk_openavi(const char *, char *msg, size_t size)
{
  if (size)
    msg[0] = 0;
}
void ui_gtk_aviaudio(void) {}
void ui_gtk_avivideo(void) {}
void ui_gtk_closeavi(void) {}
