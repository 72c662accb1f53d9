// OSS-style playback device over ALSA. ALSA wants all hardware parameters
// at once while OSS takes them one ioctl at a time, so each request narrows
// a parameter space and reports what the device would grant; the space is
// installed on the device at the first query or write.

#include "oss.h"

#include <alsa/asoundlib.h>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

oss_doubledev oss_double;

namespace {

constexpr int OSS_MAXDEVS = 4;
constexpr int OSS_DOUBLEDEV = 100;  // handle of the double
constexpr int OSS_PACERDEV = 101;   // handle of the silent device

struct oss_device {
  snd_pcm_t *pcm = nullptr;
  snd_pcm_hw_params_t *hw = nullptr;  // narrowed by the requests
  bool prepared = false;              // hw installed on the device
  int format = -1;                    // granted OSS format, -1 none asked
  int channels = 0;                   // granted channels, 0 none asked
  unsigned int rate = 0;              // granted rate, 0 none asked
  int frag = 0;                       // fragment request, 0 none
  int framebytes = 1;
  snd_pcm_uframes_t period = 0;       // frames
  unsigned int periods = 0;
  snd_pcm_uframes_t buffer = 0;       // frames
};

oss_device oss_devs[OSS_MAXDEVS];

void oss_silent(const char *, int, const char *, int, const char *, ...) {}

int oss_fail(int err) {
  errno = err;
  return -1;
}

oss_device *oss_lookup(int dev) {
  if (dev < 0 || dev >= OSS_MAXDEVS || !oss_devs[dev].pcm)
    return nullptr;
  return &oss_devs[dev];
}

bool oss_isdouble(int dev) {
  return oss_double.enabled && dev == OSS_DOUBLEDEV && oss_double.open;
}

snd_pcm_format_t oss_alsaformat(int fmt) {
  switch (fmt) {
  case OSS_AFMT_S16_LE: return SND_PCM_FORMAT_S16_LE;
  case OSS_AFMT_S16_BE: return SND_PCM_FORMAT_S16_BE;
  case OSS_AFMT_U8: return SND_PCM_FORMAT_U8;
  default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

int oss_formatbytes(int fmt) { return fmt == OSS_AFMT_U8 ? 1 : 2; }

// Installs the parameters asked for so far (OSS defaults for the rest:
// unsigned 8-bit mono at 8000 Hz) and the fragment request.
int oss_prepare(oss_device *d) {
  if (d->prepared)
    return 0;
  int err;
  if (d->format < 0) {
    d->format = OSS_AFMT_U8;
    if ((err = snd_pcm_hw_params_set_format(d->pcm, d->hw, SND_PCM_FORMAT_U8)) < 0)
      return oss_fail(-err);
  }
  if (d->channels == 0) {
    unsigned int ch = 1;
    if ((err = snd_pcm_hw_params_set_channels_near(d->pcm, d->hw, &ch)) < 0)
      return oss_fail(-err);
    d->channels = (int)ch;
  }
  if (d->rate == 0) {
    unsigned int r = 8000;
    if ((err = snd_pcm_hw_params_set_rate_near(d->pcm, d->hw, &r, nullptr)) < 0)
      return oss_fail(-err);
    d->rate = r;
  }
  d->framebytes = oss_formatbytes(d->format) * d->channels;
  if (d->frag) {
    // The fragment request is advice: a device that cannot follow it keeps
    // sizes of its own, which the space query reports.
    int count = (d->frag >> 16) & 0x7FFF;
    int shift = d->frag & 0xFFFF;
    if (shift > 24)
      shift = 24;
    snd_pcm_uframes_t frames = ((snd_pcm_uframes_t)1 << shift) / d->framebytes;
    if (frames < 1)
      frames = 1;
    snd_pcm_hw_params_t *trial;
    snd_pcm_hw_params_alloca(&trial);
    snd_pcm_hw_params_copy(trial, d->hw);
    if (snd_pcm_hw_params_set_period_size_near(d->pcm, trial, &frames, nullptr) == 0) {
      snd_pcm_hw_params_copy(d->hw, trial);
      if (count >= 2 && count < 0x7FFF) {
        unsigned int n = (unsigned int)count;
        if (snd_pcm_hw_params_set_periods_near(d->pcm, trial, &n, nullptr) == 0)
          snd_pcm_hw_params_copy(d->hw, trial);
      }
    }
  }
  if ((err = snd_pcm_hw_params(d->pcm, d->hw)) < 0)
    return oss_fail(-err);
  snd_pcm_hw_params_get_period_size(d->hw, &d->period, nullptr);
  snd_pcm_hw_params_get_periods(d->hw, &d->periods, nullptr);
  snd_pcm_hw_params_get_buffer_size(d->hw, &d->buffer);
  if (d->period == 0)
    d->period = 1;
  if (d->periods == 0)
    d->periods = (unsigned int)(d->buffer / d->period);
  d->prepared = true;
  return 0;
}

// After an underrun or a suspend the stream is started afresh, as an OSS
// device carries on after playing silence.
int oss_recover(oss_device *d, int err) {
  if (err == -ESTRPIPE) {
    while ((err = snd_pcm_resume(d->pcm)) == -EAGAIN)
      usleep(10000);
    if (err == 0)
      return 0;
  }
  return snd_pcm_prepare(d->pcm);
}

// The double.

int oss_double_request(oss_request req) {
  if (oss_double.fail_errno[req])
    return oss_fail(oss_double.fail_errno[req]);
  return 0;
}

int oss_double_fragcount() {
  return oss_double.grant_fragstotal ? oss_double.grant_fragstotal
                                     : (oss_double.frag_request >> 16) & 0x7FFF;
}

int oss_double_fragsize() {
  if (oss_double.grant_fragsize)
    return oss_double.grant_fragsize;
  int shift = oss_double.frag_request & 0xFFFF;
  return shift < 31 ? 1 << shift : 0;
}

ssize_t oss_double_write(const void *buf, size_t bytes) {
  oss_double.writes++;
  size_t take = bytes;
  if (!oss_double.write_script.empty()) {
    long step = oss_double.write_script.front();
    oss_double.write_script.erase(oss_double.write_script.begin());
    if (step < 0)
      return oss_fail((int)-step);
    if ((size_t)step < take)
      take = (size_t)step;
  }
  const uint8_t *p = static_cast<const uint8_t *>(buf);
  oss_double.written.insert(oss_double.written.end(), p, p + take);
  return (ssize_t)take;
}

// The system's side.

bool oss_alsahascard() {
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

uint64_t oss_monotonic() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

void oss_monotonicsleep(uint64_t when) {
  timespec ts;
  ts.tv_sec = (time_t)(when / 1000000000u);
  ts.tv_nsec = (long)(when % 1000000000u);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// The silent device: it grants every request like a card and plays the
// queued bytes at the granted rate, by the clock. `base` is when the bytes
// still counted in `written` began to play; a queue that has run dry starts
// again at the next write, as a card does after an underrun.
struct oss_pacerdev {
  bool open = false;
  bool running = false;     // parameters installed
  int frag = 0;             // fragment request, 0 none
  int format = -1;          // granted OSS format, -1 none asked
  int channels = 0;         // granted channels, 0 none asked
  int rate = 0;             // granted rate, 0 none asked
  int fragsize = 0;
  int fragstotal = 0;
  uint64_t capacity = 0;    // bytes
  uint64_t bytespersec = 0;
  uint64_t base = 0;        // ns
  uint64_t written = 0;     // bytes since base
};

oss_pacerdev oss_pace;

constexpr uint64_t OSS_NS = 1000000000u;

bool oss_ispacer(int dev) { return dev == OSS_PACERDEV && oss_pace.open; }

void oss_pacer_prepare() {
  oss_pacerdev &p = oss_pace;
  if (p.running)
    return;
  if (p.format < 0)
    p.format = OSS_AFMT_U8;
  if (p.channels == 0)
    p.channels = 1;
  if (p.rate == 0)
    p.rate = 8000;
  int count = 16, shift = 12;
  if (p.frag) {
    count = (p.frag >> 16) & 0x7FFF;
    shift = p.frag & 0xFFFF;
  }
  count = count < 2 ? 2 : count > 256 ? 256 : count;
  shift = shift < 4 ? 4 : shift > 16 ? 16 : shift;
  p.fragsize = 1 << shift;
  p.fragstotal = count;
  p.capacity = (uint64_t)p.fragsize * (uint64_t)p.fragstotal;
  p.bytespersec = (uint64_t)p.rate * (uint64_t)(oss_formatbytes(p.format) * p.channels);
  p.base = oss_hooks.now();
  p.written = 0;
  p.running = true;
}

// Brings the play position up to `now` and returns the bytes still queued.
uint64_t oss_pacer_queued(uint64_t now) {
  oss_pacerdev &p = oss_pace;
  const uint64_t elapsed = now > p.base ? now - p.base : 0;
  const uint64_t played =
      (uint64_t)((unsigned __int128)elapsed * p.bytespersec / OSS_NS);
  if (played >= p.written) {
    p.base = now;   // ran dry
    p.written = 0;
    return 0;
  }
  // Whole seconds played are taken off, so that the counts stay small.
  const uint64_t secs = played / p.bytespersec;
  p.base += secs * OSS_NS;
  p.written -= secs * p.bytespersec;
  return p.written - (played - secs * p.bytespersec);
}

ssize_t oss_pacer_write(size_t bytes) {
  oss_pacerdev &p = oss_pace;
  oss_pacer_prepare();
  size_t done = 0;
  while (done < bytes) {
    const uint64_t chunk = bytes - done < p.capacity ? bytes - done : p.capacity;
    const uint64_t queued = oss_pacer_queued(oss_hooks.now());
    if (queued + chunk > p.capacity) {
      // Blocks until enough of the queue has played: the first byte past
      // the room is played at base + (written + chunk - capacity) / rate.
      const uint64_t need = p.written + chunk - p.capacity;
      const uint64_t wait =
          (uint64_t)(((unsigned __int128)need * OSS_NS + p.bytespersec - 1) / p.bytespersec);
      oss_hooks.sleepuntil(p.base + wait);
      oss_pacer_queued(oss_hooks.now());
    }
    p.written += chunk;
    done += (size_t)chunk;
  }
  return (ssize_t)done;
}

}  // namespace

const oss_systemhooks oss_systemdefaults = {"default", oss_alsahascard, oss_monotonic,
                                            oss_monotonicsleep};
oss_systemhooks oss_hooks = oss_systemdefaults;

const char *oss_devicename(void) {
  const char *name = getenv("KES_AUDIO_DEVICE");
  return name && *name ? name : oss_hooks.defaultname;
}

bool oss_devicenamed(void) {
  const char *name = getenv("KES_AUDIO_DEVICE");
  return name && *name;
}

bool oss_nocard(void) {
  return !oss_double.enabled && !oss_devicenamed() && !oss_hooks.hascard();
}

int oss_openpacer(void) {
  if (oss_pace.open)
    return oss_fail(EBUSY);
  oss_pace = oss_pacerdev();
  oss_pace.open = true;
  return OSS_PACERDEV;
}

int oss_open(const char *name) {
  if (oss_double.enabled) {
    if (oss_double.open)
      return oss_fail(EBUSY);
    oss_double.opens++;
    if (oss_double.open_errno)
      return oss_fail(oss_double.open_errno);
    oss_double.open = true;
    oss_double.frag_request = 0;
    oss_double.fmt_request = 0;
    oss_double.stereo_request = 0;
    oss_double.speed_request = 0;
    return OSS_DOUBLEDEV;
  }
  static bool silenced = false;
  if (!silenced) {
    snd_lib_error_set_handler(oss_silent);
    silenced = true;
  }
  int dev = 0;
  while (dev < OSS_MAXDEVS && oss_devs[dev].pcm)
    dev++;
  if (dev == OSS_MAXDEVS)
    return oss_fail(EMFILE);
  oss_device *d = &oss_devs[dev];
  *d = oss_device();
  int err = snd_pcm_open(&d->pcm, name, SND_PCM_STREAM_PLAYBACK, 0);
  if (err < 0) {
    d->pcm = nullptr;
    return oss_fail(-err);
  }
  if ((err = snd_pcm_hw_params_malloc(&d->hw)) < 0 ||
      (err = snd_pcm_hw_params_any(d->pcm, d->hw)) < 0 ||
      (err = snd_pcm_hw_params_set_access(d->pcm, d->hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) {
    oss_close(dev);
    return oss_fail(-err);
  }
  return dev;
}

int oss_setfragment(int dev, int *frag) {
  if (oss_ispacer(dev)) {
    if (oss_pace.running)
      return oss_fail(EBUSY);
    oss_pace.frag = *frag;
    return 0;
  }
  if (oss_isdouble(dev)) {
    oss_double.frag_request = *frag;
    return oss_double_request(OSS_REQ_SETFRAGMENT);
  }
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  if (d->prepared)
    return oss_fail(EBUSY);
  d->frag = *frag;
  return 0;
}

int oss_setfmt(int dev, int *fmt) {
  if (oss_ispacer(dev)) {
    if (oss_pace.running)
      return oss_fail(EBUSY);
    if (oss_alsaformat(*fmt) == SND_PCM_FORMAT_UNKNOWN)
      return oss_fail(EINVAL);
    oss_pace.format = *fmt;
    return 0;
  }
  if (oss_isdouble(dev)) {
    oss_double.fmt_request = *fmt;
    if (oss_double_request(OSS_REQ_SETFMT))
      return -1;
    if (oss_double.grant_format)
      *fmt = oss_double.grant_format;
    return 0;
  }
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  if (d->prepared)
    return oss_fail(EBUSY);
  if (oss_alsaformat(*fmt) == SND_PCM_FORMAT_UNKNOWN)
    return oss_fail(EINVAL);
  // The format asked for, else the other byte order, else 8-bit.
  const int order[3] = {*fmt, *fmt == OSS_AFMT_S16_BE ? OSS_AFMT_S16_LE : OSS_AFMT_S16_BE,
                        OSS_AFMT_U8};
  for (int f : order) {
    if (snd_pcm_hw_params_test_format(d->pcm, d->hw, oss_alsaformat(f)) == 0) {
      int err = snd_pcm_hw_params_set_format(d->pcm, d->hw, oss_alsaformat(f));
      if (err < 0)
        return oss_fail(-err);
      d->format = f;
      *fmt = f;
      return 0;
    }
  }
  return oss_fail(EINVAL);
}

int oss_stereo(int dev, int *stereo) {
  if (oss_ispacer(dev)) {
    if (oss_pace.running)
      return oss_fail(EBUSY);
    *stereo = *stereo ? 1 : 0;
    oss_pace.channels = *stereo ? 2 : 1;
    return 0;
  }
  if (oss_isdouble(dev)) {
    oss_double.stereo_request = *stereo;
    if (oss_double_request(OSS_REQ_STEREO))
      return -1;
    if (oss_double.grant_stereo >= 0)
      *stereo = oss_double.grant_stereo;
    return 0;
  }
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  if (d->prepared)
    return oss_fail(EBUSY);
  unsigned int ch = *stereo ? 2 : 1;
  int err = snd_pcm_hw_params_set_channels_near(d->pcm, d->hw, &ch);
  if (err < 0)
    return oss_fail(-err);
  d->channels = (int)ch;
  *stereo = ch == 2 ? 1 : 0;
  return 0;
}

int oss_speed(int dev, int *speed) {
  if (oss_ispacer(dev)) {
    if (oss_pace.running)
      return oss_fail(EBUSY);
    if (*speed <= 0)
      return oss_fail(EINVAL);
    oss_pace.rate = *speed;
    return 0;
  }
  if (oss_isdouble(dev)) {
    oss_double.speed_request = *speed;
    if (oss_double_request(OSS_REQ_SPEED))
      return -1;
    if (oss_double.grant_speed)
      *speed = oss_double.grant_speed;
    return 0;
  }
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  if (d->prepared)
    return oss_fail(EBUSY);
  if (*speed <= 0)
    return oss_fail(EINVAL);
  unsigned int r = (unsigned int)*speed;
  int err = snd_pcm_hw_params_set_rate_near(d->pcm, d->hw, &r, nullptr);
  if (err < 0)
    return oss_fail(-err);
  d->rate = r;
  *speed = (int)r;
  return 0;
}

int oss_getospace(int dev, oss_bufinfo *info) {
  if (oss_ispacer(dev)) {
    oss_pacer_prepare();
    const uint64_t queued = oss_pacer_queued(oss_hooks.now());
    info->fragsize = oss_pace.fragsize;
    info->fragstotal = oss_pace.fragstotal;
    info->bytes = (int)(oss_pace.capacity - queued);
    info->fragments = info->bytes / info->fragsize;
    return 0;
  }
  if (oss_isdouble(dev)) {
    if (oss_double_request(OSS_REQ_GETOSPACE))
      return -1;
    info->fragstotal = oss_double_fragcount();
    info->fragsize = oss_double_fragsize();
    info->bytes = info->fragstotal * info->fragsize - oss_double.queued_bytes;
    info->fragments = info->fragsize ? info->bytes / info->fragsize : 0;
    return 0;
  }
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  if (oss_prepare(d))
    return -1;
  snd_pcm_sframes_t avail = snd_pcm_avail(d->pcm);
  if (avail == -EPIPE || avail == -ESTRPIPE) {
    // Ran dry: everything has been played.
    int err = oss_recover(d, (int)avail);
    if (err < 0)
      return oss_fail(-err);
    avail = (snd_pcm_sframes_t)d->buffer;
  } else if (avail < 0) {
    return oss_fail((int)-avail);
  }
  if ((snd_pcm_uframes_t)avail > d->buffer)
    avail = (snd_pcm_sframes_t)d->buffer;
  info->fragsize = (int)(d->period * d->framebytes);
  info->fragstotal = (int)d->periods;
  info->bytes = (int)(avail * d->framebytes);
  info->fragments = info->bytes / info->fragsize;
  return 0;
}

// Writes whole frames only and blocks until all of them are queued; an
// interrupted or failed write reports the bytes queued before it, if any.
ssize_t oss_write(int dev, const void *buf, size_t bytes) {
  if (oss_ispacer(dev))
    return oss_pacer_write(bytes);
  if (oss_isdouble(dev))
    return oss_double_write(buf, bytes);
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  if (oss_prepare(d))
    return -1;
  const char *p = static_cast<const char *>(buf);
  snd_pcm_uframes_t left = bytes / d->framebytes;
  size_t done = 0;
  while (left > 0) {
    snd_pcm_sframes_t r = snd_pcm_writei(d->pcm, p + done, left);
    if (r > 0) {
      done += (size_t)r * d->framebytes;
      left -= (snd_pcm_uframes_t)r;
      continue;
    }
    if (r == 0 || r == -EAGAIN) {
      snd_pcm_wait(d->pcm, 100);
      continue;
    }
    if (r == -EPIPE || r == -ESTRPIPE) {
      int err = oss_recover(d, (int)r);
      if (err == 0)
        continue;
      r = err;
    }
    if (done > 0)
      break;
    return oss_fail((int)-r);
  }
  return (ssize_t)done;
}

int oss_close(int dev) {
  if (oss_ispacer(dev)) {
    oss_pace = oss_pacerdev();
    return 0;
  }
  if (oss_isdouble(dev)) {
    oss_double.open = false;
    oss_double.closes++;
    return 0;
  }
  oss_device *d = oss_lookup(dev);
  if (!d)
    return oss_fail(EBADF);
  int err = snd_pcm_close(d->pcm);
  if (d->hw)
    snd_pcm_hw_params_free(d->hw);
  *d = oss_device();
  return err < 0 ? oss_fail(-err) : 0;
}
