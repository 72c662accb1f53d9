// AVI writer (see avi.h). All integers of the file are little-endian.
#include "avi.h"

#include <bit>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <sys/types.h>
#include <unistd.h>

#include <jpeglib.h>
#include <jerror.h>

#include "file.h"

namespace {

// The one libjpeg compressor and its error manager, which jumps back into
// the writer instead of ending the process.
struct avi_jerror {
  // Must stay the first member: libjpeg only knows the address of pub, and avi_jerror_exit casts
  // that pointer back to the whole structure.
  jpeg_error_mgr pub;
  jmp_buf jump;
  int err;   // errno of a failed write, EIO for any other failure
};
// Shared by every handle, so a second MJPEG recording would overwrite the settings and destination
// of the first; avi_jpegowner prevents that.
jpeg_compress_struct avi_cinfo;
avi_jerror avi_jerr;
avi_handle *avi_jpegowner = nullptr;   // the open MJPEG recording, if any

// libjpeg requires error_exit not to return. The errno of a write is kept only for a write error
// that set one; any other message becomes EIO, since errno may be stale then.
void avi_jerror_exit(j_common_ptr cinfo)
{
  avi_jerror *e = (avi_jerror *)cinfo->err;
  const int err = errno;
  e->err = cinfo->err->msg_code == JERR_FILE_WRITE && err ? err : EIO;
  std::longjmp(e->jump, 1);
}

void putcc(uint8_t *p, const char *cc) { std::memcpy(p, cc, 4); }

// Saturates instead of wrapping, for header fields computed in 64 bits.
uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)v; }

// The end of the last complete chunk: the header less the movi list's type,
// plus the movi list.
uint64_t avi_end(const avi_handle *h) { return AVI_HEADERSIZE - 4 + (uint64_t)h->movilen; }

// Whether bytes more fit below the file limit; EFBIG otherwise.
bool avi_fits(avi_handle *h, uint64_t bytes)
{
  // bytes has to include the 8-byte chunk header and any padding. A file of exactly maxfile bytes
  // is still allowed.
  if (avi_end(h) + bytes <= h->maxfile)
    return true;
  // Unlike failed, this does not block the handle: a smaller chunk may still fit later. It lets
  // the caller tell the size limit from a write error.
  h->full = 1;
  errno = EFBIG;
  return false;
}

// After a failed write: drop whatever of the chunk is buffered or on disk,
// so that the file ends at the last complete chunk again. Returns -1 with
// errno err (EIO when it is 0).
int avi_fail(avi_handle *h, int err)
{
  if (!err)
    err = EIO;
  // Buffered bytes have to go out before the cut; flushed afterwards they would lengthen the file
  // again.
  std::fflush(h->file);
  std::clearerr(h->file);
  const off_t end = (off_t)avi_end(h);
  // Truncating does not move the file position, so without the seek the next chunk would start
  // beyond the end and leave a gap. If either step fails, the handle takes no more chunks and
  // avi_close leaves the sizes unpatched.
  if (ftruncate(fileno(h->file), end) != 0 || fseeko(h->file, end, SEEK_SET) != 0)
    h->failed = 1;
  errno = err;
  return -1;
}

// Clears errno first, so that callers can hand it to avi_fail without reporting an older error.
// Writing zero bytes succeeds, which the JPEG padding relies on.
bool avi_write(avi_handle *h, const void *data, size_t n)
{
  errno = 0;
  return n == 0 || std::fwrite(data, 1, n, h->file) == n;
}

bool avi_writechunk(avi_handle *h, avi_chunkheader &c, uint32_t size)
{
  c.size = size;
  uint8_t b[8];
  putcc(b, c.fourcc);
  file_put32(b + 4, size);
  return avi_write(h, b, 8);
}

// Completes a chunk: everything reaches the file before it counts.
bool avi_flush(avi_handle *h)
{
  errno = 0;
  return std::fflush(h->file) == 0;
}

// Once the file could not be cut back, movilen no longer describes its end, so further chunks are
// turned away.
bool avi_refuse(const avi_handle *h)
{
  if (!h->failed)
    return false;
  errno = EIO;
  return true;
}

// Compresses one frame into the file at its current position; 0, or -1 with
// the error in avi_jerr.err. Nothing here may need a destructor: the error
// manager jumps back to the setjmp.
int avi_compress(const avi_handle *h, const uint8_t *frame)
{
  // Set anew for each frame, because the jump target of avi_jpegsetup is dead once that function
  // has returned. Aborting keeps the compressor and its parameters, ready for another frame.
  if (setjmp(avi_jerr.jump)) {
    jpeg_abort_compress(&avi_cinfo);
    return -1;
  }
  // TRUE writes the tables into every frame, so each chunk is a complete JPEG image.
  jpeg_start_compress(&avi_cinfo, TRUE);
  const size_t stride = (size_t)3 * h->params.width;
  while (avi_cinfo.next_scanline < avi_cinfo.image_height) {
    JSAMPROW row = (JSAMPROW)(frame + stride * avi_cinfo.next_scanline);
    jpeg_write_scanlines(&avi_cinfo, &row, 1);
  }
  // Writes out libjpeg's own buffer, so the position avi_video_jpeg asks for next is the end of
  // the image. Errors here also jump to the setjmp above.
  jpeg_finish_compress(&avi_cinfo);
  return 0;
}

// Sets the compressor up for h: 4:4:4 sampling keeps pixel art sharp. 0 or
// -1 with errno.
int avi_jpegsetup(avi_handle *h)
{
  // The error manager and jump target come before jpeg_CreateCompress, which can itself report an
  // error.
  avi_cinfo.err = jpeg_std_error(&avi_jerr.pub);
  avi_jerr.pub.error_exit = avi_jerror_exit;
  if (setjmp(avi_jerr.jump)) {
    jpeg_destroy_compress(&avi_cinfo);
    errno = avi_jerr.err;
    return -1;
  }
  jpeg_CreateCompress(&avi_cinfo, 62, sizeof(avi_cinfo));
  jpeg_stdio_dest(&avi_cinfo, h->file);
  avi_cinfo.image_width = h->params.width;
  avi_cinfo.image_height = h->params.height;
  avi_cinfo.input_components = 3;
  avi_cinfo.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and resets quality and sampling, so both are set after
  // it.
  jpeg_set_defaults(&avi_cinfo);
  jpeg_set_quality(&avi_cinfo, h->params.quality > 100 ? 100 : (int)h->params.quality, FALSE);
  for (int i = 0; i < avi_cinfo.num_components; i++) {
    avi_cinfo.comp_info[i].h_samp_factor = 1;
    avi_cinfo.comp_info[i].v_samp_factor = 1;
  }
  return 0;
}

// Largest JPEG libjpeg can make of a w x h frame at 4:4:4, tables included.
uint64_t avi_jpegbound(uint32_t w, uint32_t h)
{
  // Both sides are rounded up to multiples of 16: 320 x 224 gives 320 * 224 * 6 + 2048 = 432128
  // bytes.
  return (uint64_t)((w + 15) & ~15u) * ((h + 15) & ~15u) * 6 + 2048;
}

} // namespace

uint32_t dib_setheader(uint8_t *b, uint32_t width, uint32_t height)
{
  // Rows are padded to 4 bytes: width 321 gives 963, stored as 964. The product is 32-bit, so the
  // caller must bound the dimensions first, as avi_open does.
  const uint32_t size = ((3 * width + 3) & ~3u) * height;
  std::memset(b, 0, 40);
  file_put32(b, 40);
  file_put32(b + 4, width);
  // A positive height means bottom-up rows, the order avi_video_raw writes.
  file_put32(b + 8, height);
  file_put16(b + 12, 1);
  file_put16(b + 14, 24);
  file_put32(b + 16, 0);
  file_put32(b + 20, size);
  return size;
}

avi_handle *avi_open(const char *path, const avi_params *params, int mjpeg)
{
  const avi_params &p = *params;
  // Computed in 64 bits so that a huge width cannot wrap round and pass the checks. Width 1024
  // gives 3072 and is accepted for raw frames, 1025 gives 3076 and is refused.
  const uint64_t rowbytes = ((uint64_t)3 * p.width + 3) & ~(uint64_t)3;
  if (p.width == 0 || p.height == 0 || p.rate == 0 || p.fps1000 == 0 ||
      (!mjpeg && rowbytes > AVI_ROWMAX) ||
      (mjpeg && (p.width > JPEG_MAX_DIMENSION || p.height > JPEG_MAX_DIMENSION)) ||
      rowbytes * p.height > 0x7FFFFFFF) {
    errno = EINVAL;
    return nullptr;
  }
  // Checked before the file is opened, so a refused recording does not truncate path.
  if (mjpeg && avi_jpegowner) {
    errno = EBUSY;
    return nullptr;
  }
  // The zeroed memory matters: the counters and flags start at 0, and a null file marks a failed
  // open below.
  avi_handle *h = (avi_handle *)std::calloc(1, sizeof(avi_handle));
  if (!h)
    return nullptr;
  // A pipe nobody reads is refused at once.
  const int fd = file_openout(path);
  if (fd >= 0) {
    h->file = fdopen(fd, "wb");
    if (!h->file) {
      const int err = errno;
      close(fd);
      errno = err;
    }
  }
  if (!h->file) {
    const int err = errno;
    std::free(h);
    errno = err;
    return nullptr;
  }
  // Has to precede any other use of the stream. The buffer lives inside the handle, so the stream
  // must be closed before the handle is freed.
  setvbuf(h->file, h->iobuf, _IOFBF, sizeof(h->iobuf));
  h->params = p;
  h->rowbytes = (uint32_t)rowbytes;
  std::memcpy(h->videoheader.fourcc, "00db", 4);
  std::memcpy(h->audioheader.fourcc, "01wb", 4);
  // The list size counts its type "movi", so avi_end starts at 340, right behind the header.
  h->movilen = 4;
  // The order must match values in avi_close.
  const uint32_t patch[5] = {AVI_POS_RIFFSIZE, AVI_POS_MOVILEN, AVI_POS_FRAMES, AVI_POS_VIDEOLEN,
                             AVI_POS_AUDIOLEN};
  std::memcpy(h->patchpos, patch, sizeof(patch));
  h->mjpeg = mjpeg ? 1 : 0;
  h->maxfile = AVI_MAXFILE;

  // Bytes for one frame and its sound, at 4 bytes per stereo sample: 22050 Hz at 60000 frames per
  // 1000 seconds adds 1470.
  const uint64_t framebytes =
      (uint64_t)3 * p.width * p.height + (uint64_t)4 * p.rate * 1000 / p.fps1000;
  const uint32_t usec = clamp32(1000000000ull / p.fps1000);
  uint8_t b[AVI_HEADERSIZE] = {};
  putcc(b + 0, "RIFF");
  putcc(b + 8, "AVI ");
  putcc(b + 12, "LIST");
  // List sizes count from behind the size field: 20 + 308 = 328, where the "movi" list begins. The
  // stream lists end likewise at 96 + 124 = 220 and 228 + 100 = 328, so moving a field means
  // adjusting these and the AVI_POS offsets.
  file_put32(b + 16, 308);
  putcc(b + 20, "hdrl");
  putcc(b + 24, "avih");
  file_put32(b + 28, 56);
  file_put32(b + 32, usec);
  file_put32(b + 36, clamp32(framebytes * p.fps1000 / 1000));
  file_put32(b + 44, 0x100);
  file_put32(b + 56, 2);
  file_put32(b + 60, clamp32(2 * framebytes));
  file_put32(b + 64, p.width);
  file_put32(b + 68, p.height);
  putcc(b + 88, "LIST");
  file_put32(b + 92, 124);
  putcc(b + 96, "strl");
  putcc(b + 100, "strh");
  file_put32(b + 104, 64);
  putcc(b + 108, "vids");
  if (mjpeg)
    putcc(b + 112, "MJPG");
  // The frame rate is the second value divided by this one: 1000000 / 16666 for 60 frames a
  // second.
  file_put32(b + 128, usec);
  file_put32(b + 132, 1000000);
  file_put32(b + 144, clamp32(2 * framebytes));
  file_put32(b + 164, p.width);
  file_put32(b + 168, p.height);
  putcc(b + 172, "strf");
  file_put32(b + 176, 40);
  dib_setheader(b + 180, p.width, p.height);
  // Replaces the compression field, 16 bytes into the header dib_setheader has just filled.
  if (mjpeg)
    putcc(b + 196, "MJPG");
  putcc(b + 220, "LIST");
  file_put32(b + 224, 100);
  putcc(b + 228, "strl");
  putcc(b + 232, "strh");
  file_put32(b + 236, 64);
  putcc(b + 240, "auds");
  file_put32(b + 260, 1);
  file_put32(b + 264, p.rate);
  file_put32(b + 284, 4);
  putcc(b + 304, "strf");
  file_put32(b + 308, 16);
  file_put16(b + 312, 1);
  file_put16(b + 314, 2);
  file_put32(b + 316, p.rate);
  file_put32(b + 320, clamp32((uint64_t)4 * p.rate));
  file_put16(b + 324, 4);
  file_put16(b + 326, 16);
  putcc(b + 328, "LIST");
  putcc(b + 336, "movi");

  int err = 0;
  // A failed setup has already destroyed the compressor; a failed header write has to do it here.
  if (mjpeg && avi_jpegsetup(h) != 0) {
    err = errno;
  } else if (!avi_write(h, b, sizeof(b)) || !avi_flush(h)) {
    err = errno ? errno : EIO;
    if (mjpeg)
      jpeg_destroy_compress(&avi_cinfo);
  }
  if (err) {
    std::fclose(h->file);
    std::free(h);
    errno = err;
    return nullptr;
  }
  // Claimed only after everything succeeded, so no error path leaves a freed handle as owner.
  if (mjpeg)
    avi_jpegowner = h;
  return h;
}

int avi_video(avi_handle *h, const uint8_t *frame)
{
  return h->mjpeg ? avi_video_jpeg(h, frame) : avi_video_raw(h, frame);
}

int avi_video_raw(avi_handle *h, const uint8_t *frame)
{
  if (avi_refuse(h))
    return -1;
  const uint32_t w = h->params.width, height = h->params.height;
  const uint32_t size = h->rowbytes * height;
  if (!avi_fits(h, (uint64_t)size + 8))
    return -1;
  if (!avi_writechunk(h, h->videoheader, size))
    return avi_fail(h, errno);
  uint8_t *row = h->row;
  // The padding is cleared once, as the loop below touches only the first 3 * w bytes.
  std::memset(row + 3 * w, 0, h->rowbytes - 3 * w);
  for (uint32_t r = 0; r < height; r++) {
    // Input rows run top-down and the file's bottom-up, so the last row goes first; each pixel
    // turns from R, G, B into B, G, R.
    const uint8_t *s = frame + (size_t)3 * w * (height - 1 - r);
    for (uint32_t x = 0; x < w; x++) {
      row[3 * x] = s[3 * x + 2];
      row[3 * x + 1] = s[3 * x + 1];
      row[3 * x + 2] = s[3 * x];
    }
    if (!avi_write(h, row, h->rowbytes))
      return avi_fail(h, errno);
  }
  if (!avi_flush(h))
    return avi_fail(h, errno);
  // Counted only after the flush: until then movilen marks the previous chunk's end, where
  // avi_fail cuts.
  h->frames++;
  h->movilen += size + 8;
  return 0;
}

int avi_video_jpeg(avi_handle *h, const uint8_t *frame)
{
  if (avi_refuse(h))
    return -1;
  // The compressed size is unknown yet, so the worst case must fit, plus 8 header bytes and up to
  // 3 of padding.
  if (!avi_fits(h, avi_jpegbound(h->params.width, h->params.height) + 8 + 3))
    return -1;
  const off_t p = (off_t)avi_end(h);
  if (!avi_writechunk(h, h->videoheader, 0))
    return avi_fail(h, errno);
  if (avi_compress(h, frame) != 0)
    return avi_fail(h, avi_jerr.err);
  const off_t q = ftello(h->file);
  if (q < 0)
    return avi_fail(h, errno);
  // Keeps the file a multiple of 4 long: q = 1001 gives 3, and the outer % 4 turns 4 into 0 for q
  // = 1000.
  const uint32_t pad = (uint32_t)((4 - q % 4) % 4);
  static const uint8_t zeros[4] = {0, 0, 0, 0};
  if (!avi_write(h, zeros, pad))
    return avi_fail(h, errno);
  // The padding counts as chunk data: p = 340 and q = 1001 give 1004 - 340 - 8 = 656.
  const uint32_t size = (uint32_t)(q + pad - p - 8);
  uint8_t b[4];
  file_put32(b, size);
  h->videoheader.size = size;
  errno = 0;
  // Goes back to fill in the size written as 0, then returns to the end, where the next chunk
  // starts.
  if (fseeko(h->file, p + 4, SEEK_SET) != 0 || !avi_write(h, b, 4) ||
      fseeko(h->file, q + pad, SEEK_SET) != 0 || !avi_flush(h))
    return avi_fail(h, errno);
  h->frames++;
  h->movilen += size + 8;
  return 0;
}

int avi_audio(avi_handle *h, const int16_t *samples, uint32_t n)
{
  if (avi_refuse(h))
    return -1;
  const uint64_t bytes = (uint64_t)4 * n;
  if (!avi_fits(h, bytes + 8))
    return -1;
  if (!avi_writechunk(h, h->audioheader, (uint32_t)bytes))
    return avi_fail(h, errno);
  if constexpr (std::endian::native == std::endian::little) {
    if (!avi_write(h, samples, bytes))
      return avi_fail(h, errno);
  } else {
    uint8_t b[256];
    // Converts 128 samples at a time; n = 367 makes 734 samples, five full blocks and one of 94.
    for (uint32_t i = 0; i < 2 * n; i += 128) {
      const uint32_t k = 2 * n - i < 128 ? 2 * n - i : 128;
      for (uint32_t j = 0; j < k; j++)
        file_put16(b + 2 * j, (uint16_t)samples[i + j]);
      if (!avi_write(h, b, 2 * k))
        return avi_fail(h, errno);
    }
  }
  if (!avi_flush(h))
    return avi_fail(h, errno);
  h->sampleframes += n;
  h->movilen += (uint32_t)bytes + 8;
  return 0;
}

int avi_close(avi_handle *h)
{
  // An earlier failure skips the patching, but the file is still closed and the handle freed.
  int err = h->failed ? EIO : 0;
  const uint64_t length = avi_end(h);
  // The RIFF size leaves out its own first 8 bytes: a recording without chunks gets 332 and a list
  // size of 4.
  const uint32_t values[5] = {(uint32_t)(length - 8), h->movilen, h->frames, h->frames,
                              h->sampleframes};
  for (int i = 0; i < 5 && !err; i++) {
    uint8_t b[4];
    file_put32(b, values[i]);
    errno = 0;
    if (fseeko(h->file, h->patchpos[i], SEEK_SET) != 0 || !avi_write(h, b, 4))
      err = errno ? errno : EIO;
  }
  if (!err && !avi_flush(h))
    err = errno ? errno : EIO;
  if (std::fclose(h->file) != 0 && !err)
    err = errno ? errno : EIO;
  if (h->mjpeg && avi_jpegowner == h) {
    jpeg_destroy_compress(&avi_cinfo);
    avi_jpegowner = nullptr;
  }
  std::free(h);
  if (err) {
    errno = err;
    return -1;
  }
  return 0;
}

namespace {

template <typename T>
void avi_packrows(uint8_t *rgb, const uint8_t *src, size_t pitch, const avi_pixfmt &f, uint32_t w,
                  uint32_t h)
{
  const uint32_t rm = f.mask[0], gm = f.mask[1], bm = f.mask[2];
  const unsigned rs = f.shift[0], gs = f.shift[1], bs = f.shift[2];
  const unsigned rl = f.loss[0], gl = f.loss[1], bl = f.loss[2];
  for (uint32_t y = 0; y < h; y++) {
    const uint8_t *s = src + pitch * y;
    uint8_t *d = rgb + (size_t)3 * w * y;
    for (uint32_t x = 0; x < w; x++) {
      T v;
      // Copied rather than dereferenced, since src and pitch need not be aligned for T.
      std::memcpy(&v, s + sizeof(T) * x, sizeof(T));
      const uint32_t px = v;
      // With mask 0xF800, shift 11 and loss 3, the pixel 0xFFFF gives 31 << 3 = 248.
      d[3 * x] = (uint8_t)(((px & rm) >> rs) << rl);
      d[3 * x + 1] = (uint8_t)(((px & gm) >> gs) << gl);
      d[3 * x + 2] = (uint8_t)(((px & bm) >> bs) << bl);
    }
  }
}

} // namespace

void avi_pack(uint8_t *rgb, const uint8_t *src, size_t pitch, const avi_pixfmt &f, uint32_t w,
              uint32_t h)
{
  // The pixel size is chosen once per picture, which keeps the test out of the inner loop.
  if (f.bytes == 2)
    avi_packrows<uint16_t>(rgb, src, pitch, f, w, h);
  else if (f.bytes == 4)
    avi_packrows<uint32_t>(rgb, src, pitch, f, w, h);
  else
    std::memset(rgb, 0, (size_t)3 * w * h);
}
