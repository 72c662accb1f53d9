// The sound output: device negotiation through the device double, the
// interleaved (and byte-swapped) field writes, short and failed writes, the
// queue query, and runs on ALSA's null and file devices.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "log.h"
#include "oss.h"
#include "sound.h"
#include "soundp.h"
#include "testutil.h"
#include "vdp.h"

namespace {

// Counts hits that may overlap, because each search resumes one character after the last hit. The
// text used here, "[CRIT ]", cannot overlap itself, so the count equals the number of such
// messages.
int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    n++;
  return n;
}

// Interleaved little-endian bytes of a field, as the device should get them.
std::vector<uint8_t> interleave(const std::vector<int16_t> &l, const std::vector<int16_t> &r,
                                bool bigendian) {
  std::vector<uint8_t> out;
  // The length comes from l alone, so r must hold at least as many samples.
  for (size_t i = 0; i < l.size(); i++) {
    for (int16_t s : {l[i], r[i]}) {
      // Going through an unsigned type keeps the sign out of the shift: the sample 0xABCD is
      // negative as int16_t, yet must give exactly the bytes 0xAB and 0xCD.
      uint16_t u = (uint16_t)s;
      if (bigendian) {
        out.push_back((uint8_t)(u >> 8));
        out.push_back((uint8_t)u);
      } else {
        out.push_back((uint8_t)u);
        out.push_back((uint8_t)(u >> 8));
      }
    }
  }
  return out;
}

// Fills both channels with a repeatable ramp. The slopes and offsets differ between left and
// right, and the seed shifts both, so swapped channels, a lost sample or the wrong field show up
// in a byte comparison. Long right-hand ramps leave the 16-bit range and wrap in the cast, which
// does no harm to test data.
void make_field(std::vector<int16_t> &l, std::vector<int16_t> &r, size_t n, int seed) {
  l.resize(n);
  r.resize(n);
  for (size_t i = 0; i < n; i++) {
    l[i] = (int16_t)(seed * 1000 + (int)i * 37 - 16000);
    r[i] = (int16_t)(-seed * 777 - (int)i * 91 + 0x1234);
  }
}

// Settings as sound_init derives them, at 60 or 50 fields a second.
void set_timing(int framerate, int minfields, int maxfields) {
  // The division drops the fraction: 22050 / 60 gives 367 samples a field, and 22050 / 50 gives
  // 441. The threshold is in samples, so five fields at 60 Hz make 1835, or 7340 bytes of 16-bit
  // stereo.
  vdp_framerate = framerate;
  sound_speed = 22050;
  sound_minfields = minfields;
  sound_maxfields = maxfields;
  sound_sampsperfield = sound_speed / framerate;
  sound_threshold = sound_sampsperfield * sound_minfields;
}

// Runs the sound output against the device double. Each test starts from a fresh double and the 60
// Hz timing, and the log level is raised to 3 because some tests look for the informational "[----
// ]" lines as well as the critical ones.
class SoundpDouble : public ::testing::Test {
protected:
  void SetUp() override {
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    set_timing(60, 5, 10);
    saved_level = kes_loglevel;
    kes_loglevel = 3;
  }
  void TearDown() override {
    // Stop comes before the double is reset, so that the close still reaches the double that was
    // opened.
    soundp_stop();
    oss_double = oss_doubledev();
    kes_loglevel = saved_level;
  }
  int saved_level = 1;
};

TEST_F(SoundpDouble, DefaultsRequestTenFragmentsOfOneField) {
  stdout_capture cap;
  int r = soundp_start();
  std::string out = cap.end();
  ASSERT_EQ(r, 0) << out;
  EXPECT_TRUE(oss_double.open);
  // The fragment request packs the count in the upper 16 bits and the power of two of the size in
  // the lower ones. A field is 367 x 4 = 1468 bytes; 2^10 = 1024 is too small for it, so the
  // exponent is 11 and the size 2048.
  EXPECT_EQ(soundp_frag, (10 << 16) | 11);
  EXPECT_EQ(oss_double.frag_request, (10 << 16) | 11);
  EXPECT_EQ(oss_double.fmt_request, OSS_AFMT_S16_LE);
  EXPECT_EQ(oss_double.stereo_request, 1);
  EXPECT_EQ(oss_double.speed_request, 22050);
  EXPECT_EQ(soundp_format, OSS_AFMT_S16_LE);
  EXPECT_EQ(soundp_stereo, 1);
  EXPECT_EQ(soundp_speed, 22050);
  EXPECT_NE(out.find("[---- ] Total allocated fragments = 10 (requested 10)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[---- ] Fragment size = 2048 (requested 1468)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("[---- ] Bytes free in buffer = 20480\n"), std::string::npos) << out;
  // 7340 bytes are 5 x 367 samples of 4 bytes, and five fields at 60 a second last 83 ms.
  EXPECT_NE(out.find("[---- ] Theshold = 7340 bytes (5 fields of sound === 83ms latency)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("CRIT"), std::string::npos) << out;
}

// Both field sizes lie between 1024 and 2048 bytes, so the exponent stays 11 at either rate, while
// maxfields goes straight into the fragment count.
TEST_F(SoundpDouble, FragmentSizeHoldsOneFieldAtBothRates) {
  struct Case {
    int framerate, maxfields, frag;
  } cases[] = {
      {60, 10, (10 << 16) | 11},  // 367 samples, 1468 bytes
      {50, 10, (10 << 16) | 11},  // 441 samples, 1764 bytes
      {50, 16, (16 << 16) | 11},
  };
  for (const Case &c : cases) {
    set_timing(c.framerate, 5, c.maxfields);
    stdout_capture cap;
    EXPECT_EQ(soundp_start(), 0) << cap.end();
    // The streamed cap.end() above is evaluated only if the expectation fails, so the passing path
    // ends its capture here.
    cap.end();
    EXPECT_EQ(oss_double.frag_request, c.frag) << c.framerate;
    soundp_stop();
  }
}

// Makes each step of the set-up fail in turn, by an error from the device or by a grant that
// cannot be used. In either case the start must return 1, close what it opened and log one
// critical line.
TEST_F(SoundpDouble, SetUpFailuresCloseTheDeviceWithTheirMessage) {
  struct Case {
    const char *name;
    void (*arrange)();
    const char *message;
  } cases[] = {
      {"open", [] { oss_double.open_errno = ENOENT; },
       "[CRIT ] open /dev/dsp failed: No such file or directory\n"},
      {"fragment", [] { oss_double.fail_errno[OSS_REQ_SETFRAGMENT] = EINVAL; },
       "[CRIT ] Error setting fragment size: Invalid argument\n"},
      {"format", [] { oss_double.fail_errno[OSS_REQ_SETFMT] = EIO; },
       "[CRIT ] Error setting sound device format: Input/output error\n"},
      {"8-bit", [] { oss_double.grant_format = OSS_AFMT_U8; },
       "[CRIT ] Sound device format not supported (must be 16 bit)\n"},
      {"stereo", [] { oss_double.fail_errno[OSS_REQ_STEREO] = EINVAL; },
       "[CRIT ] Error setting stereo: Invalid argument\n"},
      {"mono", [] { oss_double.grant_stereo = 0; },
       "[CRIT ] Sound device does not support stereo\n"},
      {"speed", [] { oss_double.fail_errno[OSS_REQ_SPEED] = EINVAL; },
       "[CRIT ] Error setting sound speed: Invalid argument\n"},
      {"44100", [] { oss_double.grant_speed = 44100; },
       "[CRIT ] Sound device does not support sample rate 22050 (returned 44100)\n"},
      {"100 Hz off", [] { oss_double.grant_speed = 21950; },
       "[CRIT ] Sound device does not support sample rate 22050 (returned 21950)\n"},
      {"space", [] { oss_double.fail_errno[OSS_REQ_GETOSPACE] = EIO; },
       "[CRIT ] Error getting output space info\n"},
      {"threshold", [] { set_timing(60, 10, 5); },
       "[CRIT ] Threshold exceeds bytes free in buffer\n"},
      {"threshold equal", [] {
         // 7340 threshold bytes against exactly 7340 free bytes.
         oss_double.grant_fragstotal = 1;
         // Equality is refused too: the threshold has to be strictly below the free space. The
         // neighbouring cases are well past the limit, 14680 bytes against 5 x 2048 = 10240, and
         // 7340 against 3 x 2048 = 6144.
         oss_double.grant_fragsize = 7340;
       },
       "[CRIT ] Threshold exceeds bytes free in buffer\n"},
      {"small grant", [] { oss_double.grant_fragstotal = 3; },
       "[CRIT ] Threshold exceeds bytes free in buffer\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    set_timing(60, 5, 10);
    // Must follow the resets above, since the threshold case replaces the timing and the others
    // change the fresh double.
    c.arrange();
    stdout_capture cap;
    int r = soundp_start();
    std::string out = cap.end();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(soundp_dev, -1);
    EXPECT_FALSE(oss_double.open);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    // One line exactly: the start gives up at the first failure and does not go on to report later
    // steps.
    EXPECT_EQ(count_of(out, "[CRIT ]"), 1) << out;
  }
}

// Pins the tolerance from the inside: 21951 and 22149 are both 99 Hz off and pass, while 21950, at
// 100 Hz off, is among the failures of the set-up test.
TEST_F(SoundpDouble, RatesWithinNinetyNineHertzPassWithAWarning) {
  struct Case {
    int granted;
    bool warned;
  } cases[] = {{22050, false}, {22000, true}, {22149, true}, {21951, true}, {22051, true}};
  for (const Case &c : cases) {
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    oss_double.grant_speed = c.granted;
    stdout_capture cap;
    int r = soundp_start();
    std::string out = cap.end();
    EXPECT_EQ(r, 0) << c.granted << out;
    // The rate kept is the one the device granted, not the one requested.
    EXPECT_EQ(soundp_speed, c.granted);
    EXPECT_EQ(out.find("[---- ] Warning: Sample rate not exactly 22050\n") != std::string::npos,
              c.warned)
        << c.granted << out;
    EXPECT_EQ(out.find("CRIT"), std::string::npos) << out;
    soundp_stop();
  }
}

// A second start closes the open device before opening it again, hence two opens and one close.
// The second stop finds nothing open and must not close again, so the count ends at two.
TEST_F(SoundpDouble, StartWhileOpenReopensAndStopCloses) {
  ASSERT_EQ(soundp_start(), 0);
  ASSERT_EQ(soundp_start(), 0);
  EXPECT_EQ(oss_double.opens, 2);
  EXPECT_EQ(oss_double.closes, 1);
  soundp_stop();
  soundp_stop();
  EXPECT_EQ(oss_double.closes, 2);
  EXPECT_EQ(soundp_dev, -1);
}

TEST_F(SoundpDouble, OutputInterleavesAndSwapsForBigEndianDevices) {
  for (int format : {OSS_AFMT_S16_LE, OSS_AFMT_S16_BE}) {
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    // The double answers the format request with this value whatever was asked, so the big-endian
    // round checks that the output follows the grant.
    oss_double.grant_format = format;
    ASSERT_EQ(soundp_start(), 0);
    ASSERT_EQ(soundp_format, format);
    std::vector<int16_t> l, r;
    make_field(l, r, 367, 1);
    // Fixed first samples allow the literal byte checks below, which do not depend on interleave()
    // being right.
    l[0] = 0x1234;
    r[0] = (int16_t)0xABCD;
    soundp_output(l.data(), r.data(), 367);
    ASSERT_EQ(oss_double.written.size(), 367u * 4);
    EXPECT_EQ(oss_double.written, interleave(l, r, format == OSS_AFMT_S16_BE));
    if (format == OSS_AFMT_S16_BE) {
      EXPECT_EQ(oss_double.written[0], 0x12);
      EXPECT_EQ(oss_double.written[2], 0xAB);
    } else {
      EXPECT_EQ(oss_double.written[0], 0x34);
      EXPECT_EQ(oss_double.written[2], 0xCD);
    }
    soundp_stop();
  }
}

// The limit is a fixed 882 samples, not the current field length of 367. One sample more and the
// call is refused whole, with nothing written rather than a truncated field.
TEST_F(SoundpDouble, OutputTakesAtMostOneFieldBuffer) {
  ASSERT_EQ(soundp_start(), 0);
  std::vector<int16_t> l, r;
  make_field(l, r, 883, 2);
  stdout_capture cap;
  soundp_output(l.data(), r.data(), 883);
  std::string out = cap.end();
  EXPECT_TRUE(oss_double.written.empty());
  EXPECT_EQ(oss_double.writes, 0);
  EXPECT_NE(out.find("[CRIT ] Too many samples passed to soundp_output!\n"), std::string::npos)
      << out;

  soundp_output(l.data(), r.data(), 882);
  // Sample 883 was not passed to the second call, so it is cut off before the expected bytes are
  // built.
  l.resize(882);
  r.resize(882);
  EXPECT_EQ(oss_double.written, interleave(l, r, false));
}

// Each write to the double uses up one script entry: a positive number is how many bytes it takes,
// a negative one is the errno it fails with. EINTR and EAGAIN must be retried without a message,
// and a short write continued from the byte where it stopped, even in the middle of a sample.
TEST_F(SoundpDouble, ShortAndInterruptedWritesStillDeliverEverySample) {
  struct Case {
    const char *name;
    std::vector<long> script;
  } cases[] = {
      {"short", {6, 1, 3, 100}},
      {"interrupted", {-EINTR, 2, -EAGAIN, -EINTR}},
      {"one byte at a time", std::vector<long>(64, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    ASSERT_EQ(soundp_start(), 0);
    oss_double.write_script = c.script;
    std::vector<int16_t> l, r;
    make_field(l, r, 367, 3);
    stdout_capture cap;
    soundp_output(l.data(), r.data(), 367);
    std::string out = cap.end();
    EXPECT_EQ(oss_double.written, interleave(l, r, false));
    EXPECT_EQ(out.find("CRIT"), std::string::npos) << out;
    soundp_stop();
  }
}

// A stereo sample is 4 bytes. If a failure after 6 bytes simply dropped the rest, all later data
// would be shifted by half a sample, with the channels exchanged. So the 2 missing bytes are owed
// and go out first at the next call.
TEST_F(SoundpDouble, FailedWriteLosesWholeSamplesOnly) {
  // The device takes a sample and a half, then fails; the field's remaining
  // samples are lost, the cut sample is completed before the next field.
  struct Case {
    std::vector<long> script;
    size_t first;  // bytes of field 1 on the device, rounded up to whole samples
  } cases[] = {
      {{6, -EIO}, 8},
      {{-EIO}, 0},
      {{400, -ENOSPC}, 400},
      {{401, -EIO}, 404},
      {{3, -EIO, -EIO, 1}, 4},  // the owed byte itself fails once more
  };
  for (const Case &c : cases) {
    oss_double = oss_doubledev();
    oss_double.enabled = true;
    ASSERT_EQ(soundp_start(), 0);
    // Traced for {3, -EIO, -EIO, 1}: field 1 gets 3 bytes out and owes one. Field 2 tries that
    // byte, fails and is lost. Field 3 delivers the byte and then itself, so the device holds 4
    // bytes of field 1 followed by field 3.
    oss_double.write_script = c.script;
    std::vector<int16_t> l1, r1, l2, r2, l3, r3;
    make_field(l1, r1, 367, 4);
    make_field(l2, r2, 367, 5);
    make_field(l3, r3, 367, 6);
    stdout_capture cap;
    soundp_output(l1.data(), r1.data(), 367);
    soundp_output(l2.data(), r2.data(), 367);
    soundp_output(l3.data(), r3.data(), 367);
    std::string out = cap.end();
    EXPECT_NE(out.find("[CRIT ] Error writing to sound device: "), std::string::npos) << out;

    std::vector<uint8_t> f1 = interleave(l1, r1, false);
    std::vector<uint8_t> f2 = interleave(l2, r2, false);
    std::vector<uint8_t> f3 = interleave(l3, r3, false);
    std::vector<uint8_t> want(f1.begin(), f1.begin() + c.first);
    // Script length serves as the mark here: the one case with more than two entries is the one
    // whose retry fails.
    bool second_lost = c.script.size() > 2;  // the retry of the owed byte failed
    if (!second_lost)
      want.insert(want.end(), f2.begin(), f2.end());
    want.insert(want.end(), f3.begin(), f3.end());
    EXPECT_EQ(oss_double.written.size() % 4, 0u);
    EXPECT_EQ(oss_double.written, want) << "script of " << c.script.size();
    soundp_stop();
  }
}

// The fill level is the whole buffer less the free bytes, divided by 4 and rounded down, so 4003
// bytes count as 1000 samples. The last row is a full buffer of 10 x 2048 bytes. If the space
// query fails the result is -1, which cannot be mistaken for an empty queue.
TEST_F(SoundpDouble, QueuedSamplesFromTheFreeSpace) {
  ASSERT_EQ(soundp_start(), 0);
  struct Case {
    int queued;
    int samples;
  } cases[] = {{0, 0}, {4, 1}, {4003, 1000}, {7340, 1835}, {20480, 5120}};
  for (const Case &c : cases) {
    oss_double.queued_bytes = c.queued;
    EXPECT_EQ(soundp_samplesbuffered(), c.samples) << c.queued;
  }
  oss_double.fail_errno[OSS_REQ_GETOSPACE] = EIO;
  stdout_capture cap;
  EXPECT_EQ(soundp_samplesbuffered(), -1);
  std::string out = cap.end();
  EXPECT_NE(out.find("[CRIT ] Error getting output space info: Input/output error\n"),
            std::string::npos)
      << out;
}

// The started device: 16-bit little-endian stereo at 22050 Hz, ten empty
// fragments of 2048 bytes.
void expect_started_as_asked() {
  EXPECT_EQ(soundp_format, OSS_AFMT_S16_LE);
  EXPECT_EQ(soundp_stereo, 1);
  EXPECT_EQ(soundp_speed, 22050);
  oss_bufinfo info;
  // A failed ASSERT leaves only this helper, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  ASSERT_EQ(oss_getospace(soundp_dev, &info), 0);
  EXPECT_EQ(info.fragstotal, 10);
  EXPECT_EQ(info.fragsize, 2048);
  EXPECT_EQ(info.bytes, 20480);
  EXPECT_EQ(info.fragments, 10);
}

// Asks dev for four fragments of 4096 bytes of big-endian 16-bit stereo at
// 44100 Hz: each request is granted as made; the space info in `info`.
void expect_granted(int dev, oss_bufinfo &info) {
  // Four fragments of 2^12 bytes, 16384 in all. The variables are passed by pointer and hold the
  // granted values afterwards, so the checks below read the device's answer.
  int frag = (4 << 16) | 12, fmt = OSS_AFMT_S16_BE, stereo = 1, speed = 44100;
  EXPECT_EQ(oss_setfragment(dev, &frag), 0);
  EXPECT_EQ(oss_setfmt(dev, &fmt), 0);
  EXPECT_EQ(fmt, OSS_AFMT_S16_BE);
  EXPECT_EQ(oss_stereo(dev, &stereo), 0);
  EXPECT_EQ(stereo, 1);
  EXPECT_EQ(oss_speed(dev, &speed), 0);
  EXPECT_EQ(speed, 44100);
  ASSERT_EQ(oss_getospace(dev, &info), 0);
  EXPECT_EQ(info.fragsize, 4096);
  EXPECT_EQ(info.fragstotal, 4);
}

// Tests that set KES_AUDIO_DEVICE and the log level: both are put back.
class SoundpEnv : public ::testing::Test {
protected:
  // Keeps KES_AUDIO_DEVICE and the log level, sets the level and the timing.
  void keep(int level) {
    // The double is reset and not enabled, so that calls reach the real layer below it.
    oss_double = oss_doubledev();
    const char *old = getenv("KES_AUDIO_DEVICE");
    // The value is copied because a later setenv or unsetenv may invalidate the pointer from
    // getenv. The separate flag tells a variable that was unset from one that was set but empty.
    saved = old ? old : "";
    had = old != nullptr;
    set_timing(60, 5, 10);
    saved_level = kes_loglevel;
    kes_loglevel = level;
  }
  void restore() {
    kes_loglevel = saved_level;
    if (had)
      setenv("KES_AUDIO_DEVICE", saved.c_str(), 1);
    else
      unsetenv("KES_AUDIO_DEVICE");
  }
  std::string saved;
  bool had = false;
  int saved_level = 1;
};

// Runs with ALSA's own devices.
class SoundpAlsa : public SoundpEnv {
protected:
  void SetUp() override { keep(3); }
  void TearDown() override {
    // The device is closed before the environment and log level that it was opened under are put
    // back.
    soundp_stop();
    restore();
  }
};

TEST_F(SoundpAlsa, DeviceNameComesFromTheEnvironment) {
  unsetenv("KES_AUDIO_DEVICE");
  EXPECT_STREQ(oss_devicename(), "default");
  // An empty value counts as no name at all.
  setenv("KES_AUDIO_DEVICE", "", 1);
  EXPECT_STREQ(oss_devicename(), "default");
  setenv("KES_AUDIO_DEVICE", "null", 1);
  EXPECT_STREQ(oss_devicename(), "null");
}

TEST_F(SoundpAlsa, NullDeviceGrantsTheRequest) {
  setenv("KES_AUDIO_DEVICE", "null", 1);
  ASSERT_EQ(soundp_start(), 0);
  ASSERT_NO_FATAL_FAILURE(expect_started_as_asked());
  std::vector<int16_t> l, r;
  make_field(l, r, 367, 7);
  // Thirty fields are 44040 bytes, more than twice the 20480-byte buffer, so this also shows that
  // the writes do not get stuck.
  for (int i = 0; i < 30; i++)
    soundp_output(l.data(), r.data(), 367);
  // The null device plays at once: nothing stays queued.
  EXPECT_EQ(soundp_samplesbuffered(), 0);
}

TEST_F(SoundpAlsa, LayerReportsGrantsAndRefusesLateRequests) {
  int dev = oss_open("null");
  ASSERT_GE(dev, 0);
  oss_bufinfo info;
  ASSERT_NO_FATAL_FAILURE(expect_granted(dev, info));
  // Nothing has been written yet. The space query that ends expect_granted() is what sets the
  // device running, as the same speed request was still granted just before it.
  int speed = 44100;
  // Parameters are fixed once the device runs.
  EXPECT_EQ(oss_speed(dev, &speed), -1);
  EXPECT_EQ(errno, EBUSY);
  int bad = 0x1234;
  EXPECT_EQ(oss_close(dev), 0);
  EXPECT_EQ(oss_close(dev), -1);
  EXPECT_EQ(errno, EBADF);
  // The format is invalid as well, but the closed handle is noticed first, so the error is EBADF.
  EXPECT_EQ(oss_setfmt(dev, &bad), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(SoundpAlsa, FileDeviceRecordsTheInterleavedSamples) {
  std::string dir = temp_dir();
  std::string path = dir + "/out.raw";
  // ALSA's file plugin takes the path in quotes; the raw format adds no header, so the file can be
  // compared byte for byte.
  std::string name = "file:'" + path + "',raw";
  setenv("KES_AUDIO_DEVICE", name.c_str(), 1);
  ASSERT_EQ(soundp_start(), 0);
  std::vector<int16_t> l1, r1, l2, r2;
  make_field(l1, r1, 367, 8);
  make_field(l2, r2, 367, 9);
  soundp_output(l1.data(), r1.data(), 367);
  soundp_output(l2.data(), r2.data(), 367);
  // The device must be closed before the file is read, or samples still buffered could be absent
  // from it.
  soundp_stop();
  std::vector<uint8_t> want = interleave(l1, r1, false);
  std::vector<uint8_t> f2 = interleave(l2, r2, false);
  want.insert(want.end(), f2.begin(), f2.end());
  EXPECT_EQ(read_file(path), want);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST_F(SoundpAlsa, MissingDeviceFailsQuietly) {
  setenv("KES_AUDIO_DEVICE", "kes_no_such_device", 1);
  // alsa-lib must not print on standard error.
  std::fflush(stderr);
  char tmpl[] = "/tmp/kes-stderr-XXXXXX";
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  // Standard error is redirected at the descriptor, which catches output from the library however
  // it is written. It is put back before the first expectation, so no check can leave the test
  // with it still redirected.
  int saved_fd = dup(2);
  dup2(fd, 2);
  close(fd);
  stdout_capture cap;
  int r = soundp_start();
  std::string out = cap.end();
  std::fflush(stderr);
  dup2(saved_fd, 2);
  close(saved_fd);
  std::vector<uint8_t> err = read_file(tmpl);
  unlink(tmpl);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(soundp_dev, -1);
  EXPECT_NE(out.find("[CRIT ] open /dev/dsp failed: "), std::string::npos) << out;
  EXPECT_EQ(std::string(err.begin(), err.end()), "");
}

// The silent device used when no device is named and there is no sound
// card. Its clock is a fake that moves only when a test moves it or when the
// device sleeps.
uint64_t fake_now = 0;
int fake_sleeps = 0;
uint64_t fake_clock() { return fake_now; }
// The argument is a point in time, not a duration. Sleeping moves the clock to that point, and a
// time already past leaves it alone, so the clock never runs backwards.
void fake_sleep(uint64_t when) {
  fake_sleeps++;
  if (when > fake_now)
    fake_now = when;
}
bool no_card() { return false; }
bool a_card() { return true; }

// Runs the silent device on a fake clock, which makes its timing exact and the tests instant.
class SoundpPacer : public SoundpEnv {
protected:
  void SetUp() override {
    // Level 1 leaves out the informational lines, so a test can compare the whole output with a
    // single warning.
    keep(1);
    // A start on a named device first, so that the silent one is new.
    setenv("KES_AUDIO_DEVICE", "null", 1);
    ASSERT_EQ(soundp_start(), 0);
    soundp_stop();
    unsetenv("KES_AUDIO_DEVICE");
    // A default name that cannot be opened, together with no card, leads soundp_start() to the
    // silent device. The hooks are put in after the start on the null device, which thus ran
    // without them.
    oss_hooks = oss_systemhooks{"kes_no_such_default", no_card, fake_clock, fake_sleep};
    fake_now = 5000000000000u;
    fake_sleeps = 0;
  }
  void TearDown() override {
    soundp_stop();
    // Restored after the stop, so the device keeps its fake clock for as long as it is open.
    oss_hooks = oss_systemdefaults;
    restore();
  }
};

TEST_F(SoundpPacer, NoCardAndNoNameGiveTheSilentDeviceWithOneWarning) {
  stdout_capture cap;
  ASSERT_EQ(soundp_start(), 0);
  EXPECT_EQ(soundp_silent, 1);
  soundp_stop();
  ASSERT_EQ(soundp_start(), 0);   // as at a reset: said once
  std::string out = cap.end();
  EXPECT_EQ(out, "[CRIT ] No sound card found: running silently at real speed\n");
  EXPECT_EQ(soundp_silent, 1);
  ASSERT_NO_FATAL_FAILURE(expect_started_as_asked());
  EXPECT_EQ(soundp_samplesbuffered(), 0);
}

TEST_F(SoundpPacer, QueueAndFreeSpaceFollowTheClock) {
  ASSERT_EQ(soundp_start(), 0);
  std::vector<int16_t> l, r;
  make_field(l, r, 367, 3);   // 1468 bytes at 88200 bytes a second
  for (int i = 0; i < 5; i++)
    soundp_output(l.data(), r.data(), 367);
  EXPECT_EQ(fake_sleeps, 0);
  EXPECT_EQ(soundp_samplesbuffered(), 1835);
  fake_now += 50000000;   // 50 ms play 4410 bytes
  // 2930 bytes are left, which is 732 whole samples.
  EXPECT_EQ(soundp_samplesbuffered(), (7340 - 4410) / 4);
  oss_bufinfo info;
  ASSERT_EQ(oss_getospace(soundp_dev, &info), 0);
  EXPECT_EQ(info.bytes, 20480 - 2930);
  // Only whole free fragments count: 17550 / 2048 gives 8.
  EXPECT_EQ(info.fragments, (20480 - 2930) / 2048);
  fake_now += 1000000000;   // ran dry long ago
  // The queue stops at empty. Playing on past the end must not leave a negative count that later
  // writes would have to make up.
  EXPECT_EQ(soundp_samplesbuffered(), 0);

  // Thirteen fields fit; the fourteenth waits until 72 bytes have played.
  for (int i = 0; i < 13; i++)
    soundp_output(l.data(), r.data(), 367);
  EXPECT_EQ(fake_sleeps, 0);
  EXPECT_EQ(soundp_samplesbuffered(), 13 * 367);
  const uint64_t t0 = fake_now;
  soundp_output(l.data(), r.data(), 367);
  EXPECT_EQ(fake_sleeps, 1);
  // Thirteen fields fill 19084 of 20480 bytes and leave 1396 free, so a field of 1468 is 72 bytes
  // too long. Those take 816326.5 ns; rounding down would wake the device before there is room.
  EXPECT_EQ(fake_now - t0, 816327u);   // 72 / 88200 s, rounded up to the next ns
  EXPECT_EQ(soundp_samplesbuffered(), 5120);
  ASSERT_EQ(oss_getospace(soundp_dev, &info), 0);
  EXPECT_EQ(info.bytes, 0);

  // From a full queue every field waits for its own play time: 600 fields
  // take 600 x 1468 / 88200 s of the clock.
  const uint64_t t1 = fake_now;
  for (int i = 0; i < 600; i++)
    soundp_output(l.data(), r.data(), 367);
  EXPECT_EQ(fake_sleeps, 601);
  // The 2 ns tolerance is for the whole run. If each field's wait were rounded up on its own, the
  // errors could add up to hundreds of nanoseconds over 600 fields.
  EXPECT_NEAR((double)(fake_now - t1), 600.0 * 1468 * 1e9 / 88200, 2.0);
  EXPECT_EQ(soundp_samplesbuffered(), 5120);

  // Silence for days (sound switched off) and the count is still right.
  fake_now += 3ull * 86400 * 1000000000u;
  // Three days are 2.592e14 ns; multiplied by 88200 that exceeds 64 bits, and the bytes played
  // exceed 32 bits, so a plain product or a narrow counter would give a wrong fill level here.
  EXPECT_EQ(soundp_samplesbuffered(), 0);
  soundp_output(l.data(), r.data(), 367);
  EXPECT_EQ(soundp_samplesbuffered(), 367);
  EXPECT_EQ(fake_sleeps, 601);
}

// Silence is a fallback for one situation, no name given and no card present. A named device that
// fails, or a card that fails, is a fault the user must see, so the start returns 1 and
// soundp_silent stays 0.
TEST_F(SoundpPacer, AFailingDeviceFailsWhenNamedOrWhenThereIsACard) {
  struct Case {
    const char *name;
    const char *device;   // nullptr: none named
    bool (*hascard)();
  } cases[] = {
      {"named, no card", "kes_no_such_device", no_card},
      {"named, a card", "kes_no_such_device", a_card},
      {"default, a card", nullptr, a_card},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.device)
      setenv("KES_AUDIO_DEVICE", c.device, 1);
    else
      unsetenv("KES_AUDIO_DEVICE");
    oss_hooks.hascard = c.hascard;
    stdout_capture cap;
    EXPECT_EQ(soundp_start(), 1);
    std::string out = cap.end();
    EXPECT_EQ(soundp_dev, -1);
    EXPECT_EQ(soundp_silent, 0);
    EXPECT_NE(out.find("[CRIT ] open /dev/dsp failed: "), std::string::npos) << out;
    EXPECT_EQ(out.find("No sound card"), std::string::npos) << out;
  }
}

TEST_F(SoundpPacer, GrantsRequestsLikeACardUntilItRuns) {
  int dev = oss_openpacer();
  ASSERT_GE(dev, 0);
  // There is one silent device, and a second open is refused while the first is in use.
  EXPECT_EQ(oss_openpacer(), -1);
  EXPECT_EQ(errno, EBUSY);
  int bad = 0x1234;
  // On an open device an unknown format gives EINVAL; the refusal does not spoil the valid
  // requests that follow.
  EXPECT_EQ(oss_setfmt(dev, &bad), -1);
  EXPECT_EQ(errno, EINVAL);
  oss_bufinfo info;
  ASSERT_NO_FATAL_FAILURE(expect_granted(dev, info));
  int speed = 44100;
  EXPECT_EQ(info.bytes, 16384);
  // 176400 bytes a second: 17640 bytes are 100 ms, past the 16384 of room.
  std::vector<uint8_t> data(17640, 0);
  const uint64_t t0 = fake_now;
  // A write larger than the buffer is still taken whole. It sleeps once, until the 17640 - 16384 =
  // 1256 bytes without room have played, which is 7120181.4 ns rounded up.
  EXPECT_EQ(oss_write(dev, data.data(), data.size()), 17640);
  EXPECT_EQ(fake_sleeps, 1);
  EXPECT_EQ(fake_now - t0, 7120182u);   // 1256 bytes of 176400 a second
  EXPECT_EQ(oss_speed(dev, &speed), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(oss_close(dev), 0);
  EXPECT_EQ(oss_close(dev), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
