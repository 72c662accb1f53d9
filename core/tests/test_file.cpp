// Writing files: every byte or a reported failure, pipes nobody reads
// refused at once, files replaced whole or kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file.h"
#include "testfs.h"
#include "testutil.h"

namespace {

class FileWrite : public ::testing::Test {
protected:
  void SetUp() override { dir = temp_dir(); }
  void TearDown() override
  {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(0, std::system(cmd.c_str()));
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  std::vector<std::string> names() const { return dir_names(dir); }
  std::string dir;
};

std::vector<uint8_t> pattern(size_t n)
{
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++)
    v[i] = (uint8_t)(i * 7 + i / 251);
  return v;
}

TEST_F(FileWrite, WriteAllReportsTheBytesTakenBeforeAFailure)
{
  const std::vector<uint8_t> data = pattern(10000);
  const int fd = open(path("cut").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  size_t done = 1;
  bool ok;
  int e;
  {
    FileSizeLimit limit(4096);   // the first write is cut short, the next refused
    ok = file_writeall(fd, data.data(), data.size(), &done);
    e = errno;
  }
  close(fd);
  EXPECT_FALSE(ok);
  EXPECT_EQ(e, EFBIG);
  EXPECT_EQ(done, 4096u);
  EXPECT_EQ(read_file(path("cut")), std::vector<uint8_t>(data.begin(), data.begin() + 4096));

  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  EXPECT_FALSE(file_writeall(full, data.data(), data.size()));
  EXPECT_EQ(errno, ENOSPC);
  close(full);
}

// Writes of every size around the replacement's buffer come out in order.
TEST_F(FileWrite, AReplacedFileHoldsEveryByteInOrder)
{
  ASSERT_TRUE(write_file(path("f"), {'o', 'l', 'd'}));
  ASSERT_EQ(0, chmod(path("f").c_str(), 0604));
  const std::vector<uint8_t> data = pattern(200000);
  const size_t sizes[] = {1, 16383, 2, 16384, 40000, 0, 7, 16385, 3};
  file_replace out;
  ASSERT_TRUE(out.open(path("f").c_str()));
  EXPECT_FALSE(out.inplace());
  size_t at = 0;
  for (int round = 0; at < data.size(); round++) {
    const size_t n = std::min(sizes[round % 9], data.size() - at);
    out.write(data.data() + at, n);
    at += n;
  }
  EXPECT_EQ(read_file(path("f")), (std::vector<uint8_t>{'o', 'l', 'd'}));   // not yet
  // A header rewritten at the end, after the bytes it precedes.
  ASSERT_TRUE(out.rewrite(2, "HEAD", 4));
  ASSERT_TRUE(out.commit());
  std::vector<uint8_t> expect = data;
  std::memcpy(expect.data() + 2, "HEAD", 4);
  EXPECT_EQ(read_file(path("f")), expect);
  struct stat st;
  ASSERT_EQ(0, stat(path("f").c_str(), &st));
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(names(), std::vector<std::string>{"f"});
}

// Through a symbolic link, a live or a dangling one, the file it names is
// written and the link stays; a replaced file keeps its owner and group.
TEST_F(FileWrite, LinksAreFollowedAndTheOwnerKept)
{
  ASSERT_EQ(0, mkdir(path("sub").c_str(), 0755));
  const struct {
    const char *old;      // the named file's contents before, or null: none
    const char *link;     // where the link points
    const char *named;    // the file it names, below the test directory
  } cases[] = {
      {"old", "real", "real"},
      {nullptr, "real", "real"},
      {nullptr, "sub/new", "sub/new"},
      {nullptr, "hop", "sub/end"},   // a link to a dangling link
  };
  // Replaces the file at name with "new".
  auto replace = [&](const char *name) {
    file_replace out;
    ASSERT_TRUE(out.open(path(name).c_str()));
    out.write("new", 3);
    ASSERT_TRUE(out.commit());
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.link);
    if (c.old) {
      ASSERT_TRUE(write_file(path(c.named), {'o', 'l', 'd'}));
    }
    if (std::strcmp(c.link, "hop") == 0) {
      ASSERT_EQ(0, symlink("sub/end", path("hop").c_str()));
    }
    ASSERT_EQ(0, symlink(c.link, path("link").c_str()));
    ASSERT_NO_FATAL_FAILURE(replace("link"));
    struct stat st;
    ASSERT_EQ(0, lstat(path("link").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read_file(path(c.named)), (std::vector<uint8_t>{'n', 'e', 'w'}));
    ASSERT_EQ(0, std::system(("rm -f '" + dir + "'/link '" + dir + "'/hop '" + dir +
                              "'/real '" + dir + "'/sub/*").c_str()));
  }
  if (geteuid() != 0)
    GTEST_SKIP() << "giving a file away needs root";
  ASSERT_TRUE(write_file(path("theirs"), {'o', 'l', 'd'}));
  ASSERT_EQ(0, chown(path("theirs").c_str(), 1234, 5678));
  ASSERT_NO_FATAL_FAILURE(replace("theirs"));
  struct stat st;
  ASSERT_EQ(0, stat(path("theirs").c_str(), &st));
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
}

// However the new file fails, or is dropped, the old one stays byte for byte
// and no new file is left beside it.
TEST_F(FileWrite, AReplacementThatFailsKeepsTheOldFile)
{
  const std::vector<uint8_t> old = pattern(5000);
  const std::vector<uint8_t> data = pattern(30000);
  const struct {
    const char *what;
    rlim_t limit;       // 0: none
    size_t chunk;       // bytes per write
    bool rewrite;       // rewrite the first bytes before the commit
    bool commit;
    int err;            // what commit reports; 0: no commit
  } cases[] = {
      {"the write stops short", 20000, 30000, false, true, EFBIG},
      {"the buffered tail does not fit", 29000, 1000, false, true, EFBIG},
      {"a rewrite after a failed write", 10000, 1000, true, true, EFBIG},
      {"never committed", 0, 1000, false, false, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(write_file(path("keep"), old));
    bool ok = true;
    int e = 0;
    {
      file_replace out;
      FileSizeLimit limit(c.limit ? c.limit : RLIM_INFINITY);
      ASSERT_TRUE(out.open(path("keep").c_str()));
      for (size_t at = 0; at < data.size(); at += c.chunk)
        out.write(data.data() + at, std::min(c.chunk, data.size() - at));
      if (c.rewrite) {
        EXPECT_FALSE(out.rewrite(0, "X", 1));
      }
      if (c.commit) {
        ok = out.commit();
        e = errno;
      }
    }
    if (c.commit) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(e, c.err);
    }
    EXPECT_EQ(read_file(path("keep")), old);
    EXPECT_EQ(names(), std::vector<std::string>{"keep"});
  }
}

// A pipe nobody reads is refused at once, by a plain output and by a
// replacement; one that is read is written in place.
TEST_F(FileWrite, APipeNobodyReadsIsRefusedAtOnce)
{
  ASSERT_EQ(0, mkfifo(path("pipe").c_str(), 0600));
  {
    AlarmGuard guard;
    errno = 0;
    EXPECT_EQ(file_openout(path("pipe").c_str()), -1);
    EXPECT_EQ(errno, ENXIO);
    file_replace out;
    errno = 0;
    EXPECT_FALSE(out.open(path("pipe").c_str()));
    EXPECT_EQ(errno, ENXIO);
    EXPECT_STREQ(std::strerror(ENXIO), "No such device or address");
  }
  const int reader = open(path("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    AlarmGuard guard;
    const int fd = file_openout(path("pipe").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);   // the writes block as usual
    EXPECT_TRUE(file_writeall(fd, "abc", 3));
    close(fd);
    file_replace out;
    ASSERT_TRUE(out.open(path("pipe").c_str()));
    EXPECT_TRUE(out.inplace());
    out.write("def", 3);
    EXPECT_TRUE(out.commit());
  }
  char got[8] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 6);
  EXPECT_STREQ(got, "abcdef");
  close(reader);
  struct stat st;
  ASSERT_EQ(0, lstat(path("pipe").c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(names(), std::vector<std::string>{"pipe"});
}

} // namespace
