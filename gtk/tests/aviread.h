// A small reader of the AVI files the recorder writes, for the tests: the
// header's little-endian fields by offset and the chunks of the movi list.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct aviread_chunk {
  std::string fourcc;
  uint32_t size;
  size_t offset;   // file offset of the chunk's data
};

struct aviread_file {
  std::vector<uint8_t> bytes;
  std::vector<aviread_chunk> chunks;
  bool ok = false;   // the movi list parses to its end, every chunk 4-aligned

  uint32_t u32(size_t at) const
  {
    return at + 4 <= bytes.size() ? (uint32_t)bytes[at] | (uint32_t)bytes[at + 1] << 8 |
                                        (uint32_t)bytes[at + 2] << 16 |
                                        (uint32_t)bytes[at + 3] << 24
                                  : 0xDEADBEEF;
  }
  uint16_t u16(size_t at) const
  {
    return at + 2 <= bytes.size() ? (uint16_t)(bytes[at] | bytes[at + 1] << 8) : 0xBEEF;
  }
  std::string cc(size_t at) const
  {
    return at + 4 <= bytes.size() ? std::string((const char *)&bytes[at], 4) : "";
  }
  size_t count(const std::string &fourcc) const
  {
    size_t n = 0;
    for (const auto &c : chunks)
      n += c.fourcc == fourcc;
    return n;
  }
};

inline aviread_file aviread(const std::string &path)
{
  aviread_file f;
  FILE *fp = std::fopen(path.c_str(), "rb");
  if (!fp)
    return f;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0)
    f.bytes.insert(f.bytes.end(), buf, buf + n);
  std::fclose(fp);
  if (f.bytes.size() < 340)
    return f;
  size_t at = 340;
  while (at + 8 <= f.bytes.size()) {
    if (at % 4)
      return f;
    aviread_chunk c{f.cc(at), f.u32(at + 4), at + 8};
    if (c.offset + c.size > f.bytes.size())
      return f;
    f.chunks.push_back(c);
    at = c.offset + c.size;
  }
  f.ok = at == f.bytes.size();
  return f;
}
