// AVI writer: a RIFF AVI file with one video stream (uncompressed 24-bit
// frames or MJPEG frames) and one 16-bit stereo PCM sound stream. The whole
// header is written first with zero sizes; running totals are kept and the
// size fields are patched in place at close. No index is written.
//
// The writer knows nothing of the emulator: open a file, add video frames
// and sound blocks in any interleaving, close it. Every chunk is flushed
// when it is complete; after a failed write the file is cut back to the end
// of the last complete chunk, so that a close still leaves a valid file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// The parameters of a recording, in this order.
struct avi_params {
  uint32_t width;     // frame width in pixels
  uint32_t height;    // frame height in lines
  uint32_t rate;      // sound sample rate in Hz
  uint32_t fps1000;   // video frames per 1000 seconds
  uint32_t quality;   // JPEG quality 0-100 (MJPEG only)
};

// Offsets of the header fields patched at close, and the header's size.
constexpr uint32_t AVI_POS_RIFFSIZE = 4;
constexpr uint32_t AVI_POS_MOVILEN = 332;
constexpr uint32_t AVI_POS_FRAMES = 48;
constexpr uint32_t AVI_POS_VIDEOLEN = 140;
constexpr uint32_t AVI_POS_AUDIOLEN = 272;
constexpr uint32_t AVI_HEADERSIZE = 340;
// The sizes of a RIFF file are 32-bit: no file grows past this many bytes.
constexpr uint64_t AVI_MAXFILE = 0xFFFFFFFFu;
// Raw rows are assembled in a buffer of this size (frames up to 1024 wide).
constexpr uint32_t AVI_ROWMAX = 3072;

struct avi_chunkheader {
  char fourcc[4];
  uint32_t size;
};

struct avi_handle {
  avi_params params;
  FILE *file;
  uint32_t rowbytes;            // one raw row: 3 x width rounded up to a multiple of 4
  avi_chunkheader videoheader;  // "00db"
  avi_chunkheader audioheader;  // "01wb"
  uint32_t frames;              // video frames written
  uint32_t sampleframes;        // stereo sample frames written
  uint32_t movilen;             // size of the "movi" list: 4 plus every complete chunk
  uint32_t patchpos[5];         // 4, 332, 48, 140, 272
  uint32_t fraction;            // sound fraction accumulator of the feeding front end
  int mjpeg;                    // 1 for MJPEG frames, 0 for raw frames
  uint64_t maxfile;             // the file never grows past this (AVI_MAXFILE)
  int failed;                   // the file could not be cut back after a failed write
  int full;                     // a chunk was refused because of maxfile
  uint8_t row[AVI_ROWMAX];      // one raw row being assembled
  char iobuf[1 << 16];          // the stream's buffer
};

// Fills a 40-byte BITMAPINFOHEADER for a 24-bit bottom-up frame; returns the
// image size.
uint32_t dib_setheader(uint8_t *header, uint32_t width, uint32_t height);

// Creates or truncates path and writes the header. NULL with errno set on
// failure: EINVAL for parameters the format cannot hold (a zero size or
// rate, raw rows wider than AVI_ROWMAX bytes), EBUSY for a second MJPEG
// recording while one is open, else the error of the failing call.
avi_handle *avi_open(const char *path, const avi_params *params, int mjpeg);

// One frame from packed top-down rows of width R, G, B bytes. 0, or -1 with
// errno: EFBIG when the frame would take the file past maxfile (nothing is
// written), else the error of the failed write (EIO when it has none). A
// failed frame is not counted.
int avi_video(avi_handle *h, const uint8_t *frame);
int avi_video_jpeg(avi_handle *h, const uint8_t *frame);
int avi_video_raw(avi_handle *h, const uint8_t *frame);

// n interleaved stereo frames (left, right) as one "01wb" chunk; 0 or -1 with
// errno as for avi_video.
int avi_audio(avi_handle *h, const int16_t *samples, uint32_t n);

// Patches the sizes, closes the file and releases the handle (also when it
// fails). 0, or -1 with errno of the first failure.
int avi_close(avi_handle *h);

// Packs w x h screen pixels of 2 or 4 bytes (rows pitch bytes apart) into R,
// G, B bytes: each component is ((p & mask) >> shift) << loss. Any other
// pixel size gives black frames.
struct avi_pixfmt {
  unsigned int bytes;   // 2 or 4
  uint32_t mask[3];     // red, green, blue
  uint8_t shift[3];
  uint8_t loss[3];
};
void avi_pack(uint8_t *rgb, const uint8_t *src, size_t pitch, const avi_pixfmt &fmt, uint32_t w,
              uint32_t h);
