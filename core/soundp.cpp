// Sound output: the device set-up for the sound module and the blocking
// per-field write. The device is an OSS-style layer over ALSA (oss.h); its
// ALSA name comes from KES_AUDIO_DEVICE (default "default"). With no device
// named and no sound card the layer's silent device keeps the time instead.

#include "soundp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log.h"
#include "oss.h"
#include "sound.h"
#include "vdp.h"

int soundp_dev = -1;
int soundp_frag = 0;
int soundp_format = 0;
int soundp_stereo = 0;
int soundp_speed = 0;
int soundp_silent = 0;

namespace {

// One field of interleaved stereo samples.
uint8_t soundp_buf[SOUND_MAXSAMPS * 4];

// Bytes still owed to the device of a sample whose first bytes went out
// before a failed write; they are sent first at the next write so that
// left and right stay in step.
uint8_t soundp_owed[4];
unsigned int soundp_owedlen = 0;

// Writes every byte unless the device fails; returns the bytes written.
size_t soundp_writeall(const uint8_t *p, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t r = oss_write(soundp_dev, p + done, len - done);
    if (r > 0) {
      done += (size_t)r;
      continue;
    }
    if (r < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (r == 0)
      errno = EIO;
    break;
  }
  return done;
}

int soundp_fail(void) {
  soundp_stop();
  return 1;
}

}  // namespace

int soundp_start(void) {
  if (soundp_dev != -1)
    soundp_stop();
  soundp_owedlen = 0;
  soundp_dev = oss_open(oss_devicename());
  bool silent = false;
  if (soundp_dev < 0 && oss_nocard()) {
    // No device asked for and no card to play on: silent, but in time. Said
    // once, not again at every reset while it stays so.
    const int err = errno;
    soundp_dev = oss_openpacer();
    silent = soundp_dev >= 0;
    if (silent && !soundp_silent)
      ui_log_critical("No sound card found: running silently at real speed");
    if (!silent)
      errno = err;
  }
  soundp_silent = silent ? 1 : 0;
  if (soundp_dev < 0) {
    soundp_dev = -1;
    ui_log_critical("open /dev/dsp failed: %s", strerror(errno));
    return 1;
  }

  int fragbytes = 4 * sound_sampsperfield;
  int shift = 0;
  while (shift < 30 && (1 << shift) < fragbytes)
    shift++;
  soundp_frag = (sound_maxfields << 16) | shift;
  int arg = soundp_frag;
  if (oss_setfragment(soundp_dev, &arg) == -1) {
    ui_log_critical("Error setting fragment size: %s", strerror(errno));
    return soundp_fail();
  }

  soundp_format = OSS_AFMT_S16_LE;
  if (oss_setfmt(soundp_dev, &soundp_format) == -1) {
    ui_log_critical("Error setting sound device format: %s", strerror(errno));
    return soundp_fail();
  }
  if (soundp_format != OSS_AFMT_S16_LE && soundp_format != OSS_AFMT_S16_BE) {
    ui_log_critical("Sound device format not supported (must be 16 bit)");
    return soundp_fail();
  }

  soundp_stereo = 1;
  if (oss_stereo(soundp_dev, &soundp_stereo) == -1) {
    ui_log_critical("Error setting stereo: %s", strerror(errno));
    return soundp_fail();
  }
  if (soundp_stereo != 1) {
    ui_log_critical("Sound device does not support stereo");
    return soundp_fail();
  }

  soundp_speed = sound_speed;
  if (oss_speed(soundp_dev, &soundp_speed) == -1) {
    ui_log_critical("Error setting sound speed: %s", strerror(errno));
    return soundp_fail();
  }
  int diff = abs(soundp_speed - sound_speed);
  if (diff > 99) {
    ui_log_critical("Sound device does not support sample rate %d (returned %d)",
                    sound_speed, soundp_speed);
    return soundp_fail();
  }
  if (diff > 0)
    ui_log_normal("Warning: Sample rate not exactly 22050");

  oss_bufinfo info;
  if (oss_getospace(soundp_dev, &info) == -1) {
    ui_log_critical("Error getting output space info");
    return soundp_fail();
  }
  ui_log_verbose("Total allocated fragments = %d (requested %d)", info.fragstotal,
                 sound_maxfields);
  ui_log_verbose("Fragment size = %d (requested %d)", info.fragsize, fragbytes);
  ui_log_verbose("Bytes free in buffer = %d", info.bytes);
  int framerate = vdp_framerate > 0 ? (int)vdp_framerate : 60;
  ui_log_verbose("Theshold = %d bytes (%d fields of sound === %dms latency)",
                 4 * sound_threshold, sound_minfields, sound_minfields * 1000 / framerate);
  if (4 * sound_threshold >= info.bytes) {
    ui_log_critical("Threshold exceeds bytes free in buffer");
    return soundp_fail();
  }
  return 0;
}

void soundp_stop(void) {
  if (soundp_dev != -1)
    oss_close(soundp_dev);
  soundp_dev = -1;
}

void soundp_output(const int16_t *left, const int16_t *right, unsigned int n) {
  if (n > (unsigned int)SOUND_MAXSAMPS) {
    ui_log_critical("Too many samples passed to soundp_output!");
    return;
  }
  const bool swap = soundp_format == OSS_AFMT_S16_BE;
  uint8_t *p = soundp_buf;
  for (unsigned int i = 0; i < n; i++) {
    uint16_t l = (uint16_t)left[i], r = (uint16_t)right[i];
    if (swap) {
      p[0] = (uint8_t)(l >> 8); p[1] = (uint8_t)l;
      p[2] = (uint8_t)(r >> 8); p[3] = (uint8_t)r;
    } else {
      p[0] = (uint8_t)l; p[1] = (uint8_t)(l >> 8);
      p[2] = (uint8_t)r; p[3] = (uint8_t)(r >> 8);
    }
    p += 4;
  }

  if (soundp_owedlen) {
    size_t done = soundp_writeall(soundp_owed, soundp_owedlen);
    if (done < soundp_owedlen) {
      memmove(soundp_owed, soundp_owed + done, soundp_owedlen - done);
      soundp_owedlen -= (unsigned int)done;
      ui_log_critical("Error writing to sound device: %s", strerror(errno));
      return;
    }
    soundp_owedlen = 0;
  }

  size_t len = (size_t)n * 4;
  size_t done = soundp_writeall(soundp_buf, len);
  if (done < len) {
    // The rest of the field is lost; a sample cut in two is finished at the
    // next write.
    int err = errno;
    size_t cut = done % 4;
    if (cut) {
      soundp_owedlen = (unsigned int)(4 - cut);
      memcpy(soundp_owed, soundp_buf + done, soundp_owedlen);
    }
    ui_log_critical("Error writing to sound device: %s", strerror(err));
  }
}

int soundp_samplesbuffered(void) {
  oss_bufinfo info;
  if (soundp_dev == -1 || oss_getospace(soundp_dev, &info) == -1) {
    if (soundp_dev == -1)
      errno = EBADF;
    ui_log_critical("Error getting output space info: %s", strerror(errno));
    return -1;
  }
  return (info.fragstotal * info.fragsize - info.bytes) / 4;
}
