// Music logs: the sound chips' register writes recorded field by field into
// a GYM file (no header) or a KXM file ("KXM" and the field rate, then the
// fields with the DAC's samples line by line). The sound module builds each
// field's block; this file owns the log file and appends the blocks.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "file.h"
#include "gtkui.h"
#include "kes.h"
#include "ui.h"
#include "vdp.h"

int ui_musiclog_fd = -1;

namespace {

off_t ui_musiclog_len = 0;   // bytes of whole field blocks in the log
char ui_musiclog_error[300];  // why the log stopped during a field

gboolean ui_musiclog_stopped(gpointer)
{
  ui_gtk_msgbox(ui_musiclog_error);
  return G_SOURCE_REMOVE;
}

// Ends the log; a failing close is the last error it can show.
int ui_musiclog_end(void)
{
  const int r = close(ui_musiclog_fd);
  ui_musiclog_fd = -1;
  kes_musiclog = 0;
  return r;
}

// The message of a log that could not be started; the path shown as text
// (valid UTF-8 whatever the file system's encoding).
void ui_musiclog_openfailed(char *msg, size_t size, const char *kind, const char *path, int err)
{
  char *name = g_filename_display_name(path);
  std::snprintf(msg, size, "An error occured whilst trying to start a %s log to '%s': %s", kind,
                name, std::strerror(err));
  g_free(name);
}

} // namespace

void ui_gtk_openmusiclog(int kxm, const char *path, char *msg, size_t size)
{
  const char *kind = kxm ? "KXM" : "GYM";
  if (size)
    msg[0] = 0;
  if (ui_musiclog_fd != -1) {
    std::snprintf(msg, size, "There is already a music log in progress");
    return;
  }
  // A pipe nobody reads is refused at once instead of hanging the program.
  const int fd = file_openout(path);
  if (fd < 0) {
    ui_musiclog_openfailed(msg, size, kind, path, errno);
    return;
  }
  off_t len = 0;
  if (kxm) {
    // The field rate the next field runs with.
    const uint8_t header[4] = {'K', 'X', 'M', (uint8_t)ui_gtk_fieldrate()};
    if (!file_writeall(fd, header, sizeof header)) {
      const int err = errno;
      close(fd);
      ui_musiclog_openfailed(msg, size, kind, path, err);
      return;
    }
    len = sizeof header;
  }
  ui_musiclog_fd = fd;
  ui_musiclog_len = len;
  kes_musiclog = kxm ? 2 : 1;
}

void ui_musiclog(uint8_t *data, unsigned int length)
{
  if (ui_musiclog_fd == -1)
    return;
  size_t done;
  if (file_writeall(ui_musiclog_fd, data, length, &done)) {
    ui_musiclog_len += length;
    return;
  }
  // The file takes no more: keep the whole fields recorded so far, stop the
  // log and tell the user once the field is over.
  const int err = errno;
  const bool cut = done == 0 || ftruncate(ui_musiclog_fd, ui_musiclog_len) == 0;
  const bool closed = ui_musiclog_end() == 0;
  const int closeerr = errno;
  int n = std::snprintf(ui_musiclog_error, sizeof ui_musiclog_error,
                        "The music log was stopped: writing it failed: %s", std::strerror(err));
  if (!cut && n > 0 && (size_t)n < sizeof ui_musiclog_error)
    n += std::snprintf(ui_musiclog_error + n, sizeof ui_musiclog_error - (size_t)n,
                       " (its last field is incomplete)");
  if (!closed && n > 0 && (size_t)n < sizeof ui_musiclog_error)
    std::snprintf(ui_musiclog_error + n, sizeof ui_musiclog_error - (size_t)n,
                  " (closing it failed: %s)", std::strerror(closeerr));
  g_idle_add(ui_musiclog_stopped, nullptr);
}

void ui_gtk_closemusiclog(void)
{
  if (ui_musiclog_fd == -1) {
    ui_gtk_msgbox("There is no log to close");
    return;
  }
  if (ui_musiclog_end() != 0) {
    char msg[300];
    std::snprintf(msg, sizeof msg, "An error occured whilst closing the music log: %s",
                  std::strerror(errno));
    ui_gtk_msgbox(msg);
  }
}

void ui_gtk_endmusiclog(void)
{
  if (ui_musiclog_fd == -1)
    return;
  if (ui_musiclog_end() != 0)
    std::fprintf(stderr, "An error occured whilst closing the music log: %s\n",
                 std::strerror(errno));
}
