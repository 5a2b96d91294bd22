// The lines that no real run here can be made to print, from whole runs
// over files in memory: the open failures 17 and 22, and a file that ends
// before its layout does.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver.h"
#include "platform/platform-memory.h"
#include "rasters.h"

namespace kestrix::test {
namespace {

using Lines = std::vector<std::string>;

// The console lines after the seven of the banner.
Lines belowTheBanner() {
  const auto& lines = memory::consoleLines();
  return lines.size() < 7 ? Lines{} : Lines(lines.begin() + 7, lines.end());
}

TEST(ConsoleTextsInMemoryTest, OpenFailuresThatNoRealRunGives) {
  const struct {
    int errorNumber;
    Lines printed;
  } kCases[] = {
      {EEXIST, {"File open error: 17", "File exists and _O_CREAT | _O_EXCL specified."}},
      {EINVAL, {"File open error: 22", "Invalid oflag or pmode argument."}},
      {EMFILE, {"File open error: 24", "No more file handles available (Too many open files)."}},
      {EACCES, {"File open error: 13", "Permission denied."}},
      {ENOENT, {"File open error: 2", "File or path not found."}},
      {EIO, {"File open error: " + std::to_string(EIO), ""}},
  };
  for (const auto& item : kCases) {
    memory::reset();
    memory::putFile("in.raw", seededBytes(16, 1));
    memory::setOpenFailure("out.raw", item.errorNumber);
    EXPECT_EQ(runDriver({"in.raw", "out.raw", "1", "4", "4", "8"}), 1) << item.errorNumber;
    EXPECT_EQ(belowTheBanner(), item.printed) << item.errorNumber;
  }
}

// An output that cannot be emptied fails the first write to it, and
// nothing is written.
TEST(ConsoleTextsInMemoryTest, OutputThatCannotBeEmptied) {
  for (const char* mode : {"1", "2", "7"}) {
    memory::reset();
    memory::putFile("in.raw", seededBytes(16, 1));
    const Bytes old = seededBytes(40, 2);
    memory::putFile("out.raw", old);
    memory::setTruncateFailure(EPERM);
    EXPECT_EQ(runDriver({"in.raw", "out.raw", mode, "4", "4", "8"}), 1) << mode;
    const Lines printed = belowTheBanner();
    ASSERT_GE(printed.size(), 2U) << mode;
    EXPECT_EQ(Lines(printed.end() - 2, printed.end()), (Lines{"Error writing output file.", "Operation not permitted"}))
        << mode;
    EXPECT_EQ(*memory::findFile("out.raw"), old) << mode;
    EXPECT_EQ(memory::openDescriptorCount(), 0) << mode;
  }
}

// The input comes back shorter than its length said, as a file does that
// is cut short while it is read: at the second read, the first of the
// pixels (the first looks for a PNG's signature).
TEST(ConsoleTextsInMemoryTest, UnexpectedEndOfFile) {
  memory::reset();
  memory::putFile("in.raw", seededBytes(16, 1));
  memory::setFault(memory::Fault{memory::FaultKind::kShort, 2, EIO});
  EXPECT_EQ(runDriver({"in.raw", "out.raw", "1", "4", "4", "8"}), 1);
  const Lines tail = {"Rotating 180 degrees.", "Error reading input file.", "Unexpected end of file."};
  const Lines printed = belowTheBanner();
  ASSERT_GE(printed.size(), tail.size());
  EXPECT_EQ(Lines(printed.end() - 3, printed.end()), tail);
}

}  // namespace
}  // namespace kestrix::test
