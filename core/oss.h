// A small OSS-style playback device over ALSA (libasound2): a write-only
// blocking open, the fragment, format, stereo and rate requests of the OSS
// ioctls (each answers with what the device grants), the free-space query,
// blocking writes and close. Failures return -1 with errno set.
//
// The ALSA device comes from the environment variable KES_AUDIO_DEVICE
// (default "default"), for example KES_AUDIO_DEVICE=null for a run without
// sound hardware, or KES_AUDIO_DEVICE="file:'out.raw',raw" to record the
// stream to a file.
//
// When no device is named and ALSA's default device cannot be opened on a
// machine without a sound card, the sound output plays to a silent device of
// this layer instead (oss_openpacer), which keeps time like a card: a write
// blocks until real time has caught up with the bytes queued before it at the
// granted rate, and the space query answers from the same clock.
//
// For tests, oss_double replaces ALSA with a device that grants whatever it
// is told to and keeps every byte written, and oss_hooks replaces the clock,
// the card query and the default name.
#ifndef KES_OSS_H
#define KES_OSS_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

// Sample formats, with the OSS codes.
constexpr int OSS_AFMT_U8 = 0x08;
constexpr int OSS_AFMT_S16_LE = 0x10;
constexpr int OSS_AFMT_S16_BE = 0x20;

// Output space, as SNDCTL_DSP_GETOSPACE reports it.
struct oss_bufinfo {
  int fragments;   // whole fragments free
  int fragstotal;  // fragments in the buffer
  int fragsize;    // bytes per fragment
  int bytes;       // bytes free
};

// KES_AUDIO_DEVICE, or oss_hooks.defaultname ("default") when it is unset or
// empty; oss_devicenamed tells which.
const char *oss_devicename(void);
bool oss_devicenamed(void);
int oss_open(const char *name);
int oss_openpacer(void);   // the silent device that keeps time
// True when no device is named and ALSA has no sound card (never while the
// double stands in for ALSA): a failed open of the default device is then
// met with the silent device.
bool oss_nocard(void);
int oss_setfragment(int dev, int *frag);  // count << 16 | log2(bytes)
int oss_setfmt(int dev, int *fmt);
int oss_stereo(int dev, int *stereo);
int oss_speed(int dev, int *speed);
int oss_getospace(int dev, oss_bufinfo *info);
ssize_t oss_write(int dev, const void *buf, size_t bytes);
int oss_close(int dev);

// The device double. Requests are granted as asked unless a grant_ field
// says otherwise; fail_errno makes one kind of request fail.
enum oss_request {
  OSS_REQ_SETFRAGMENT,
  OSS_REQ_SETFMT,
  OSS_REQ_STEREO,
  OSS_REQ_SPEED,
  OSS_REQ_GETOSPACE,
  OSS_REQ_COUNT
};

struct oss_doubledev {
  bool enabled = false;       // route every oss_ call to the double
  int open_errno = 0;         // non-zero: the open fails with this errno
  int fail_errno[OSS_REQ_COUNT] = {};
  int grant_format = 0;       // 0: grant the requested format
  int grant_stereo = -1;      // -1: grant the requested stereo flag
  int grant_speed = 0;        // 0: grant the requested rate
  int grant_fragstotal = 0;   // 0: grant the requested fragment count
  int grant_fragsize = 0;     // 0: grant the requested fragment size
  int queued_bytes = 0;       // bytes reported as still queued
  // One entry per write call, used in order: n >= 0 accepts at most n bytes,
  // n < 0 fails with errno -n. When it runs out every byte is accepted.
  std::vector<long> write_script;

  // What happened.
  bool open = false;
  int opens = 0;
  int closes = 0;
  int writes = 0;
  int frag_request = 0;
  int fmt_request = 0;
  int stereo_request = 0;
  int speed_request = 0;
  std::vector<uint8_t> written;
};

extern oss_doubledev oss_double;

// What the layer takes from the system.
struct oss_systemhooks {
  const char *defaultname;           // the device used when none is named
  bool (*hascard)(void);             // ALSA knows at least one sound card
  uint64_t (*now)(void);             // monotonic time in nanoseconds
  void (*sleepuntil)(uint64_t when); // returns once now() has reached `when`
};

extern oss_systemhooks oss_hooks;
extern const oss_systemhooks oss_systemdefaults;

#endif
