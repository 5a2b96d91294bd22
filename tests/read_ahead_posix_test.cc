// Reading ahead of a cold input: what the page cache is asked, and that the
// ranges a mode reads are in the cache once the reading ahead is done. Where the file system cannot say what the
// cache holds (a tmpfs), there is nothing to check.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/platform.h"
#include "raster/read_ahead.h"
#include "rasters.h"
#include "test_files.h"

namespace kestrix::test {
namespace {

constexpr int64_t kLength = 3 * kReadAheadStep + 12345;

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

TEST(ReadAheadTest, PageCacheIsAskedWithoutReading) {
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

// Once the reading ahead is done, the cache holds every range it was given,
// whichever way the mode reads it, and both side by side.
TEST(ReadAheadTest, EveryRangeIsInTheCacheWhenItIsDone) {
  const struct {
    const char* what;
    ReadOrder order;
  } kCases[] = {
      {"from the front, before the work", {{100, kLength - 100}, {}, true}},
      {"from the back", {{}, {100, kLength - 100}, false}},
      {"both side by side", {{0, kLength / 2}, {kLength / 2, kLength}, false}},
  };
  for (const auto& item : kCases) {
    TempDir dir;
    const int fd = coldFile(dir);
    if (pageCacheHolds(fd, 0, kLength) < 0) {
      ::close(fd);
      GTEST_SKIP() << "this file system cannot say what the page cache holds";
    }
    ReadAhead ahead;
    startReadAhead(ahead, fd, item.order);
    stopReadAhead(ahead);
    for (const ReadRange& range : {item.order.upwards, item.order.downwards}) {
      for (int64_t at = range.start; at < range.end; at += kReadAheadStep / 2) {
        EXPECT_EQ(pageCacheHolds(fd, at, 1), 1) << item.what << ", at " << at;
      }
      if (range.start < range.end) {
        EXPECT_EQ(pageCacheHolds(fd, range.end - 1, 1), 1) << item.what;
      }
    }
    ::close(fd);
  }
}

}  // namespace
}  // namespace kestrix::test
