// Sound module: chip register writes, per-line rendering and mixing, the
// per-field device write with the queue feedback, and the GYM and KXM music
// logs.

#include "sound.h"

#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "handoff.h"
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
int sound_worker = 1;

int sound_sampsperfield = 0;
int sound_threshold = 0;
int sound_feedback = 0;
alignas(64) int16_t sound_soundbuf[2][SOUND_MAXSAMPS];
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

// What the rendering writes sample by sample, in cache lines of its own (it
// may run on another processor): the filter accumulators as they run (the
// exported ones are brought up to date at each sound_sync and taken up again
// by the first line after it) and the line's PSG samples.
struct alignas(64) sound_renderdata {
  int32_t filterleft, filterright;
  int16_t psg[SOUND_MAXSAMPS];
};
sound_renderdata sound_rd;
bool sound_rdtaken = false;   // sound_rd holds the running accumulators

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

// Renders and mixes n samples of the field from sample first on: the FM
// chip's into the field buffer in place, the PSG's beside them, the two
// mixed and filtered (filter factor f of 65536) in place.
void sound_render(unsigned int first, int n, bool fm, bool psg, int32_t f) {
  int16_t *left = &sound_soundbuf[0][first];
  int16_t *right = &sound_soundbuf[1][first];
  int16_t *bufs[2] = {left, right};
  if (fm)
    YM2612UpdateOne(0, bufs, n);
  if (psg)
    SN76496Update(0, sound_rd.psg, n);

  if (!fm && !psg) {
    for (int i = 0; i < n; i++)
      left[i] = right[i] = 0;
    return;
  }

#if !KES_SVGA
  const int32_t g = 65536 - f;
#else
  (void)f;
#endif
  for (int i = 0; i < n; i++) {
    int32_t xl, xr;
    if (fm) {
      xl = (3 * (int32_t)left[i]) >> 2;
      xr = (3 * (int32_t)right[i]) >> 2;
      if (psg) {
        int32_t p = (int32_t)sound_rd.psg[i] >> 2;
        xl += p;
        xr += p;
      }
    } else {
      xl = xr = (int32_t)sound_rd.psg[i] >> 2;
    }
#if KES_SVGA
    left[i] = (int16_t)xl;
    right[i] = (int16_t)xr;
#else
    left[i] = sound_filterstep(sound_rd.filterleft, xl, f, g);
    right[i] = sound_filterstep(sound_rd.filterright, xr, f, g);
#endif
  }
}

// ---------------------------------------------------------------------------
// The rendering thread. The chips' writes and each line's rendering go
// through a queue, in order, to a thread of their own, so that the synthesis
// runs beside the processors and the picture; the FM chip's twin keeps its
// timers and status here, so status reads never wait. Whatever else reads or
// changes the chips, the field buffer or the filter waits for the queue to
// empty first (sound_sync). Without the thread each entry is carried out at
// once, the same code in the same order: the output is the same either way.

enum : uint8_t { SOUND_CMD_FM, SOUND_CMD_PSG, SOUND_CMD_LINE };

// Eight bytes, so that a cache line carries eight.
struct sound_cmd {
  uint8_t op;
  uint8_t port;       // FM: the port; LINE: 1 FM rendered, 2 PSG rendered
  uint8_t value;      // FM, PSG: the byte written; LINE: the filter in percent
  uint8_t unused;
  uint16_t first;     // LINE: the line's first sample and count
  uint16_t count;
};

void sound_exec(const sound_cmd &c) {
  switch (c.op) {
  case SOUND_CMD_FM:
    YM2612Write(0, c.port, c.value);
    break;
  case SOUND_CMD_PSG:
    SN76496Write(0, c.value);
    break;
  default:
    sound_render(c.first, c.count, c.port & 1, c.port & 2, (c.value * 65536) / 100);
    break;
  }
}

constexpr uint32_t SOUND_QUEUE = 4096;   // a power of two
alignas(64) sound_cmd sound_queue[SOUND_QUEUE];
// Counts of entries, all counting up and wrapping: written (this thread's
// own), handed over and done (shared, below).
uint32_t sound_qfill = 0;
uint32_t sound_qgiven = 0;  // the count handed over last
uint32_t sound_qseen = 0;   // the worker's count as last read here
// Entries handed over (set here; the worker sleeps on it when idle) and
// entries done (set by the worker; this thread sleeps on it when waiting).
kes_handcount sound_given, sound_done;
bool sound_threaded = false;      // entries go to the worker
bool sound_workerstarted = false;

void sound_workerloop(void) {
  uint32_t done = 0;
  for (;;) {
    const uint32_t head =
        kes_waitfor(sound_given, [done](uint32_t c) { return c != done; }, [] {});
    for (; done != head; done++)
      sound_exec(sound_queue[done % SOUND_QUEUE]);
    kes_publish(sound_done, done, true);
  }
}

// Waits until the worker has done every entry before `target`. A worker gone
// to sleep just as entries were handed over may not have been woken
// (sound_handover does not fence): it is nudged before this thread sleeps.
void sound_waitdone(uint32_t target) {
  kes_waitfor(sound_done, [target](uint32_t c) { return (int32_t)(target - c) <= 0; },
              [] { sound_given.count.v.notify_one(); });
}

// Hands the entries written so far to the worker, without waiting for the
// cache line.
void sound_handover(void) {
  if (sound_qgiven == sound_qfill)
    return;
  sound_qgiven = sound_qfill;
  kes_publish(sound_given, sound_qfill, false);
}

void sound_push(const sound_cmd &c) {
  if (!sound_threaded) {
    sound_exec(c);
    return;
  }
  // The worker's count is read again only when the queue looks full.
  if (sound_qfill - sound_qseen >= SOUND_QUEUE &&
      sound_qfill - (sound_qseen = sound_done.count.v.load(std::memory_order_acquire)) >=
          SOUND_QUEUE) {
    sound_handover();
    sound_waitdone(sound_qfill - SOUND_QUEUE + 1);
    sound_qseen = sound_done.count.v.load(std::memory_order_acquire);
  }
  sound_queue[sound_qfill++ % SOUND_QUEUE] = c;
  // Handed over line by line: the worker keeps up with the field, and the
  // field's end waits for one line at most.
  if (c.op == SOUND_CMD_LINE)
    sound_handover();
}

// A forked child has no worker: the parent's worker first finishes what it
// was handed, and the child carries on in line (and may start its own).
void sound_beforefork(void) { sound_sync(); }
void sound_forkedchild(void) {
  sound_threaded = false;
  sound_workerstarted = false;
  sound_qfill = 0;
  sound_qgiven = 0;
  sound_qseen = 0;
  for (kes_handcount *h : {&sound_given, &sound_done}) {
    h->count.v.store(0);
    h->asleep.v.store(false);
  }
}

// Decides, at each start of the chips, whether they are rendered on the
// worker: when sound_worker asks for it and there is a second processor.
void sound_choosethread(void) {
  sound_sync();
  sound_threaded = false;
  if (!sound_worker || kes_processors() < 2)
    return;
  if (!sound_workerstarted) {
    static bool forkhandlers = false;
    if (!forkhandlers && pthread_atfork(sound_beforefork, nullptr, sound_forkedchild) == 0)
      forkhandlers = true;
    if (!forkhandlers)
      return;
    if (!kes_startthread(sound_workerloop)) {
      ui_log_verbose("No thread for the sound: rendering it in line");
      return;
    }
    sound_workerstarted = true;
  }
  sound_threaded = true;
}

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

  sound_bufptrs[0] = &sound_soundbuf[0][first];
  sound_bufptrs[1] = &sound_soundbuf[1][first];

  const bool fm = sound_fm == 1 && sound_chipsready;
  const bool psg = sound_psg == 1 && sound_chipsready;
  // The FM chip's time moves on here at once, its samples on the worker.
  if (fm)
    YM2612TwinAdvance(0, n);
  sound_cmd c{};
  c.op = SOUND_CMD_LINE;
  c.port = (uint8_t)((fm ? 1 : 0) | (psg ? 2 : 0));
  c.first = (uint16_t)first;
  c.count = (uint16_t)n;
#if !KES_SVGA
  c.value = (uint8_t)(sound_filter < 0 ? 0 : sound_filter > 100 ? 100 : sound_filter);
#endif
  // Nothing renders now (the queue is empty since the last sound_sync): the
  // accumulators as they stand go with the lines from here on.
  if (!sound_rdtaken) {
    sound_rd.filterleft = sound_filterleft;
    sound_rd.filterright = sound_filterright;
    sound_rdtaken = true;
  }
  sound_push(c);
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
  sound_sync();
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
  sound_choosethread();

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
  sound_sync();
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
  sound_sync();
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
  // The field's samples are all rendered before anything reads them.
  sound_sync();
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
  if (sound_chipsready) {
    YM2612TwinWrite(0, port, value);
    sound_cmd c{};
    c.op = SOUND_CMD_FM;
    c.port = port;
    c.value = value;
    sound_push(c);
  }
}

uint8_t sound_ym2612fetch(uint8_t port) {
  if (!sound_chipsready)
    return 0;
  return (uint8_t)YM2612TwinRead(0, port);
}

void sound_sn76496store(uint8_t value) {
  if (kes_musiclog)
    sound_logrecord(0x03, value);
  if (sound_chipsready) {
    sound_cmd c{};
    c.op = SOUND_CMD_PSG;
    c.value = value;
    sound_push(c);
  }
}

void sound_kesreset(void) {
  if (sound_chipsready) {
    sound_sync();
    YM2612ResetChip(0);
  }
}

void sound_sync(void) {
  if (sound_threaded) {
    sound_handover();
    sound_waitdone(sound_qfill);
  }
  if (sound_rdtaken) {
    sound_filterleft = sound_rd.filterleft;
    sound_filterright = sound_rd.filterright;
    sound_rdtaken = false;
  }
}
