// What the page cache is asked, which decides whether a run treats its
// input as cold: the question reads nothing. Where the file system cannot
// say what the cache holds (a tmpfs), there is nothing to check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/platform.h"
#include "rasters.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

constexpr int64_t kLength = 3 * 1024 * 1024 + 12345;

// A file of kLength bytes, written out and dropped from the page cache.
int coldFile(const TempDir& dir) {
  const std::string path = dir.file("cold.raw");
  writeFile(path, seededBytes(kLength, 3));
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::fdatasync(fd), 0);
  EXPECT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  return fd;
}

TEST(PageCacheTest, IsAskedWithoutReading) {
  TempDir dir;
  const int fd = coldFile(dir);
  const int held = pageCacheHolds(fd, kLength / 2, 4096);
  if (held < 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system cannot say what the page cache holds";
  }
  EXPECT_EQ(held, 0);
  uint8_t bytes[4096];
  ASSERT_EQ(readAt(fd, bytes, sizeof bytes, kLength / 2), 4096);
  EXPECT_EQ(pageCacheHolds(fd, kLength / 2, 4096), 1);
  ::close(fd);
}

}  // namespace
}  // namespace kestrix::test
