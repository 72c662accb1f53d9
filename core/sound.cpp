// Sound module: chip register writes, per-line rendering and mixing, the
// per-field device write with the queue feedback, and the GYM and KXM music
// logs.

#include "sound.h"

#include <cstdlib>
#include <cstring>

#include "kes.h"
#include "log.h"
#include "soundp.h"
#include "ui.h"
#include "vdp.h"

#include "sn76496.h"
#include "ym2612.h"

int sound_speed = 22050;
int sound_on = 1;
int sound_fm = 1;
int sound_psg = 1;
#if !KES_SVGA
int sound_filter = 50;
#endif
int sound_minfields = 5;
int sound_maxfields = 10;
int sound_debug = 0;

int sound_sampsperfield = 0;
int sound_threshold = 0;
int sound_feedback = 0;
int16_t sound_soundbuf[2][SOUND_MAXSAMPS];
int sound_logsample = 0;
uint8_t sound_address1 = 0;
uint8_t sound_address2 = 0;
uint8_t *sound_logbuf = nullptr;
unsigned int sound_logbufsize = 0;
unsigned int sound_loglen = 0;
int sound_fieldsamples = 0;
int sound_active = 0;
int32_t sound_filterleft = 0;
int32_t sound_filterright = 0;
int16_t *sound_bufptrs[2] = {nullptr, nullptr};

namespace {

constexpr unsigned int SOUND_LOGCHUNK = 8192;
constexpr int SOUND_GYM = 1;
constexpr int SOUND_KXM = 2;

// Both chip emulations are set up; after a failed start they are not, and
// nothing may reach them.
bool sound_chipsready = false;
// The music-log mode the current field's log bytes were begun for.
int sound_logmode = 0;
// DAC entries (lines) in the current KXM field.
unsigned int sound_kxmlines = 0;

int16_t sound_psgbuf[SOUND_MAXSAMPS];

// Where each line's samples begin in the field (S * L / T for S samples and
// T lines), worked out once for the field's size and line count.
constexpr unsigned int SOUND_EDGELINES = 1024;
uint16_t sound_edges[SOUND_EDGELINES + 1];
unsigned int sound_edgesamples = 0, sound_edgelines = 0;

inline void sound_lineedges(unsigned int S, unsigned int T, unsigned int L, unsigned int &first,
                            unsigned int &end)
{
  if (T > SOUND_EDGELINES || S > 0xFFFF) {
    first = S * L / T;
    end = S * (L + 1) / T;
    return;
  }
  if (S != sound_edgesamples || T != sound_edgelines) {
    for (unsigned int l = 0; l <= T; l++)
      sound_edges[l] = (uint16_t)(S * l / T);
    sound_edgesamples = S;
    sound_edgelines = T;
  }
  first = sound_edges[L];
  end = sound_edges[L + 1];
}

void sound_logbyte(uint8_t byte) {
  if (!sound_logbuf) {
    sound_logbuf = static_cast<uint8_t *>(malloc(SOUND_LOGCHUNK));
    if (!sound_logbuf)
      ui_err("out of memory");
    sound_logbufsize = SOUND_LOGCHUNK;
  }
  sound_logbuf[sound_loglen++] = byte;
  if (sound_loglen >= sound_logbufsize) {
    ui_log_verbose("sound log buffer limit increased");
    uint8_t *grown = static_cast<uint8_t *>(realloc(sound_logbuf, sound_logbufsize + SOUND_LOGCHUNK));
    if (!grown)
      ui_err("out of memory");
    sound_logbuf = grown;
    sound_logbufsize += SOUND_LOGCHUNK;
  }
}

// Begins the field's log bytes for the current mode: the KXM field header.
void sound_logbegin(void) {
  sound_loglen = 0;
  sound_logmode = kes_musiclog;
  if (kes_musiclog == SOUND_KXM) {
    sound_logbyte(0x00);
    sound_logbyte((uint8_t)(vdp_totlines >> 8));
    sound_logbyte((uint8_t)vdp_totlines);
    sound_fieldsamples = 0;
    sound_kxmlines = 0;
  }
}

// A log started (or changed) after the field began starts the field's bytes
// afresh, so that no other format's bytes reach it and a KXM field gets its
// header.
inline void sound_logcheck(void) {
  if (sound_logmode != kes_musiclog)
    sound_logbegin();
}

void sound_logrecord(uint8_t type, uint8_t a) {
  sound_logcheck();
  sound_logbyte(type);
  sound_logbyte(a);
}

void sound_logrecord(uint8_t type, uint8_t a, uint8_t b) {
  sound_logcheck();
  sound_logbyte(type);
  sound_logbyte(a);
  sound_logbyte(b);
}

// Drops the line entries of a KXM field without DAC data.
void sound_kxmcompact(void) {
  unsigned int in = 3, out = 3;
  while (in < sound_loglen) {
    uint8_t b = sound_logbuf[in];
    if (b > 0x0F || b == 0x04)
      ui_err("assertion of no samples failed");
    if (b == 0x00)
      ui_err("field marker in middle of field data");
    if (b >= 0x06)
      ui_err("invalid data in sound log buffer");
    unsigned int len = b == 0x05 ? 1 : b == 0x03 ? 2 : 3;
    if (in + len > sound_loglen)
      ui_err("invalid data in sound log buffer");
    if (b != 0x05) {
      memmove(sound_logbuf + out, sound_logbuf + in, len);
      out += len;
    }
    in += len;
  }
  sound_loglen = out;
  sound_logbuf[1] = 0;
  sound_logbuf[2] = 0;
}

#if !KES_SVGA
// One step of the low-pass filter: the previous output sample is the upper
// half of the accumulator.
inline int16_t sound_filterstep(int32_t &acc, int32_t x, int32_t f, int32_t g) {
  int32_t prev = (int16_t)(uint16_t)((uint32_t)acc >> 16);
  acc = prev * f + x * g;
  return (int16_t)(acc >> 16);
}
#endif

void sound_mixline(void) {
  unsigned int S = (unsigned int)sound_sampsperfield;
  unsigned int T = (unsigned int)vdp_totlines;
  unsigned int L = (unsigned int)vdp_line;
  if (T == 0 || L >= T)
    return;
  unsigned int first, end;
  sound_lineedges(S, T, L, first, end);
  if (end > (unsigned int)SOUND_MAXSAMPS)
    end = SOUND_MAXSAMPS;
  if (first >= end)
    return;
  int n = (int)(end - first);

  int16_t *left = &sound_soundbuf[0][first];
  int16_t *right = &sound_soundbuf[1][first];
  sound_bufptrs[0] = left;
  sound_bufptrs[1] = right;

  const bool fm = sound_fm == 1 && sound_chipsready;
  const bool psg = sound_psg == 1 && sound_chipsready;
  if (fm)
    YM2612UpdateOne(0, sound_bufptrs, n);
  if (psg)
    SN76496Update(0, sound_psgbuf, n);

  if (!fm && !psg) {
    for (int i = 0; i < n; i++)
      left[i] = right[i] = 0;
    return;
  }

#if !KES_SVGA
  int filter = sound_filter < 0 ? 0 : sound_filter > 100 ? 100 : sound_filter;
  const int32_t f = (filter * 65536) / 100;
  const int32_t g = 65536 - f;
#endif
  for (int i = 0; i < n; i++) {
    int32_t xl, xr;
    if (fm) {
      xl = (3 * (int32_t)left[i]) >> 2;
      xr = (3 * (int32_t)right[i]) >> 2;
      if (psg) {
        int32_t p = (int32_t)sound_psgbuf[i] >> 2;
        xl += p;
        xr += p;
      }
    } else {
      xl = xr = (int32_t)sound_psgbuf[i] >> 2;
    }
#if KES_SVGA
    left[i] = (int16_t)xl;
    right[i] = (int16_t)xr;
#else
    left[i] = sound_filterstep(sound_filterleft, xl, f, g);
    right[i] = sound_filterstep(sound_filterright, xr, f, g);
#endif
  }
}

}  // namespace

namespace {

void sound_fieldsize(void) {
  int framerate = vdp_framerate > 0 ? (int)vdp_framerate : 60;
  sound_sampsperfield = sound_speed / framerate;
  if (sound_sampsperfield > SOUND_MAXSAMPS)
    sound_sampsperfield = SOUND_MAXSAMPS;
  sound_threshold = sound_sampsperfield * sound_minfields;
}

}  // namespace

int sound_newrate(void) {
  sound_fieldsize();
  if (!sound_active)
    return 0;
  return sound_start();
}

int sound_init(void) {
  sound_fieldsize();

  if (sound_start())
    return -1;

  sound_chipsready = false;
  if (YM2612Init(1, vdp_clock / 7, sound_speed, nullptr, nullptr)) {
    ui_log_verbose("YM2612 failed init");
    sound_stop();
    return 1;
  }
  if (SN76496Init(0, vdp_clock / 15, 0, sound_speed)) {
    ui_log_verbose("SN76496 failed init");
    sound_stop();
    YM2612Shutdown();
    return 1;
  }
  sound_chipsready = true;

  // A new log buffer; the bytes of the field under way are kept.
  unsigned int size = SOUND_LOGCHUNK;
  while (size <= sound_loglen)
    size += SOUND_LOGCHUNK;
  uint8_t *buf = static_cast<uint8_t *>(malloc(size));
  if (!buf)
    ui_err("out of memory");
  if (sound_logbuf && sound_loglen)
    memcpy(buf, sound_logbuf, sound_loglen);
  else
    sound_loglen = 0;
  free(sound_logbuf);
  sound_logbuf = buf;
  sound_logbufsize = size;

  ui_log_verbose("YM2612 Initialised @ sample rate %d", sound_speed);
  return 0;
}

int sound_reset(void) {
  sound_stop();
  YM2612Shutdown();
  sound_chipsready = false;
  return sound_init();
}

int sound_start(void) {
  if (sound_active)
    sound_stop();
  ui_log_verbose("Starting sound...");
  if (soundp_start()) {
    ui_log_verbose("Failed to start sound hardware");
    return -1;
  }
  sound_active = 1;
  ui_log_verbose("Started sound.");
  return 0;
}

void sound_stop(void) {
  if (!sound_active)
    return;
  ui_log_verbose("Stopping sound...");
  soundp_stop();
  sound_active = 0;
  ui_log_verbose("Stopped sound.");
}

void sound_final(void) {
  sound_stop();
  YM2612Shutdown();
  sound_chipsready = false;
}

void sound_startfield(void) {
  sound_logbegin();
}

void sound_line(void) {
  if (kes_musiclog == SOUND_KXM) {
    sound_logcheck();
    if (sound_logsample == -1) {
      sound_logbyte(0x05);
    } else {
      if (sound_logsample < 0x10)
        sound_logbyte(0x04);
      sound_logbyte((uint8_t)sound_logsample);
      sound_logsample = -1;
      sound_fieldsamples = 1;
    }
    sound_kxmlines++;
  }
  sound_mixline();
}

void sound_endfield(void) {
  if (kes_musiclog)
    sound_logcheck();
  if (kes_musiclog == SOUND_GYM) {
    sound_logbyte(0x00);
  } else if (kes_musiclog == SOUND_KXM) {
    if (!sound_fieldsamples) {
      sound_kxmcompact();
    } else {
      // The line count holds the entries the field has, also when the
      // video standard changed after the field began.
      sound_logbuf[1] = (uint8_t)(sound_kxmlines >> 8);
      sound_logbuf[2] = (uint8_t)sound_kxmlines;
    }
  }
  if (kes_musiclog)
    ui_musiclog(sound_logbuf, sound_loglen);

  // Without an open device (a failed restart) the field is not written.
  if (!sound_on || !sound_active) {
    sound_feedback = 0;
    return;
  }
  int b = soundp_samplesbuffered();
  if (b == -1)
    ui_err("Failed to read pending bytes in output sound buffer");
  sound_feedback = b < sound_threshold ? -1 : 0;
  if (sound_debug) {
    ui_log_verbose("End of field - sound system says %d bytes buffered", b);
    ui_log_verbose("Threshold %d, therefore feedback = %d ", sound_threshold, sound_feedback);
  }
  soundp_output(sound_soundbuf[0], sound_soundbuf[1], (unsigned int)sound_sampsperfield);
}

void sound_ym2612store(uint8_t port, uint8_t value) {
  switch (port) {
  case 0:
    sound_address1 = value;
    break;
  case 1:
    if (sound_address1 == 0x2A)
      sound_logsample = value;
    else if (kes_musiclog)
      sound_logrecord(0x01, sound_address1, value);
    break;
  case 2:
    sound_address2 = value;
    break;
  case 3:
    if (kes_musiclog)
      sound_logrecord(0x02, sound_address2, value);
    break;
  default:
    break;
  }
  if (sound_chipsready)
    YM2612Write(0, port, value);
}

uint8_t sound_ym2612fetch(uint8_t port) {
  if (!sound_chipsready)
    return 0;
  return (uint8_t)YM2612Read(0, port);
}

void sound_sn76496store(uint8_t value) {
  if (kes_musiclog)
    sound_logrecord(0x03, value);
  if (sound_chipsready)
    SN76496Write(0, value);
}

void sound_kesreset(void) {
  if (sound_chipsready)
    YM2612ResetChip(0);
}
