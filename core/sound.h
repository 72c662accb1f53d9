// Sound module: passes the YM2612 and PSG register writes to the chip
// emulations, renders and mixes each line's samples into the field buffer,
// writes every field to the sound output (soundp.h) and records GYM or KXM
// music logs of the chips' register writes.
#ifndef KES_SOUND_H
#define KES_SOUND_H

#include <cstdint>

// Size of one half of the field buffer: the most stereo samples of a field.
constexpr int SOUND_MAXSAMPS = 882;

// Settings.
extern int sound_speed;      // sample rate in Hz (22050)
extern int sound_on;         // write the samples to the device
extern int sound_fm;         // render the YM2612 (its timers run only then)
extern int sound_psg;        // render and mix the PSG
#if !KES_SVGA
extern int sound_filter;     // low-pass filter factor in percent, 0-100
#endif
extern int sound_minfields;  // fields of sound to keep queued in the device
extern int sound_maxfields;  // device fragments requested
extern int sound_debug;      // log queue level and feedback every field

// Derived and shared state.
extern int sound_sampsperfield;  // stereo samples per field
extern int sound_threshold;      // sound_sampsperfield * sound_minfields
extern int sound_feedback;       // -1: device queue ran low last field
// The field buffer: SOUND_MAXSAMPS left samples followed by SOUND_MAXSAMPS
// right samples; the first sound_sampsperfield of each half are valid after
// a field.
extern int16_t sound_soundbuf[2][SOUND_MAXSAMPS];
extern int sound_logsample;      // last DAC value since the last KXM line entry, -1 none
extern uint8_t sound_address1;   // latched register number, YM2612 part I
extern uint8_t sound_address2;   // latched register number, YM2612 part II
extern uint8_t *sound_logbuf;    // music-log bytes of the current field
extern unsigned int sound_logbufsize;
extern unsigned int sound_loglen;
extern int sound_fieldsamples;   // a DAC value was logged in this KXM field
extern int sound_active;         // the output device is open
extern int32_t sound_filterleft;  // filter accumulators: previous output in
extern int32_t sound_filterright; // the upper 16 bits
extern int16_t *sound_bufptrs[2]; // left/right pointers handed to the FM chip

int sound_init(void);
int sound_reset(void);
// After a change of the video standard: the samples per field and the queue
// threshold follow vdp_framerate and a running output restarts with
// fragments of the new field; the chips keep their registers and state.
// 0, or -1 when the output cannot be restarted.
int sound_newrate(void);
int sound_start(void);
void sound_stop(void);
void sound_final(void);
void sound_startfield(void);
void sound_line(void);
void sound_endfield(void);
void sound_ym2612store(uint8_t port, uint8_t value);
uint8_t sound_ym2612fetch(uint8_t port);
void sound_sn76496store(uint8_t value);
void sound_kesreset(void);

#endif
