// Sound output: opens the sound device (oss.h) for signed 16-bit stereo at
// sound_speed with fragments of one field, reports the queue level and writes
// each field with a blocking write, which paces the whole emulation.
#ifndef KES_SOUNDP_H
#define KES_SOUNDP_H

#include <cstdint>

extern int soundp_dev;     // open device, -1 when closed
extern int soundp_frag;    // fragment request: count << 16 | log2(size)
extern int soundp_format;  // granted format: OSS_AFMT_S16_LE or OSS_AFMT_S16_BE
extern int soundp_stereo;  // granted stereo flag
extern int soundp_speed;   // granted sample rate
extern int soundp_silent;  // 1 while the output is the silent device (no sound card)

int soundp_start(void);
void soundp_stop(void);
void soundp_output(const int16_t *left, const int16_t *right, unsigned int n);
int soundp_samplesbuffered(void);

#endif
