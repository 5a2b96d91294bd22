// The whole run over files in memory, with one read, write or close made to
// fail or to come back short, at every point of the run in turn, on one
// processor and on eight, where the reader thread makes some of the reads.
// Each time the run must end with status 1
// and the matching message, printed once, never claim success, leave the
// input as it was and the output empty, and close every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "driver.h"
#include "platform/platform-hooks.h"
#include "platform/platform-memory.h"
#include "png_builder.h"
#include "rasters.h"
#include "transforms/transforms.h"

namespace kestrix {
namespace {

using test::Bytes;
using test::runDriver;

struct Scenario {
  const char* what;
  std::vector<std::string> arguments;  // after the program name
  size_t inputLength;
  bool threaded;     // on several processors, some of its transfers are made on other threads
  bool png = false;  // the input is a PNG of 800 x 700 16-bit heights, its image data in several pieces
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.what; }

bool printed(const char* line) {
  const auto& lines = memory::consoleLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void prepare(const Scenario& scenario, const Bytes& input, int processors) {
  memory::reset();
  memory::setProcessorCounts({processors});
  memory::putFile(scenario.arguments[0], input);
}

int64_t countPrinted(const char* line) {
  const auto& lines = memory::consoleLines();
  return std::count(lines.begin(), lines.end(), line);
}

// A 16-bit BMP header for a width x height raster at the front of `bytes`,
// with an info header that says the pixels are not compressed.
Bytes withBmpHeader(Bytes bytes, int32_t width, int32_t height) {
  if (bytes.size() < 54) return bytes;
  test::putBmpFields(bytes, 54, width, height, 16);
  test::putLittleEndian(bytes, 14, 4, 40);
  test::putLittleEndian(bytes, 30, 4, 0);
  return bytes;
}

void walkEveryOperation(const Scenario& scenario, int processors) {
  Bytes input = test::seededBytes(scenario.inputLength, static_cast<uint32_t>(scenario.inputLength));
  const bool isBmp = scenario.arguments[0].find(".bmp") != std::string::npos;
  if (isBmp) input = withBmpHeader(input, 64, 48);
  if (scenario.png) input = test::simplePng(800, 700, 16, 0, test::seededBytes(800 * 700 * 2, 3), 2);

  prepare(scenario, input, processors);
  ASSERT_EQ(runDriver(scenario.arguments), 0) << scenario.what;
  const size_t operations = memory::operationLog().size();
  const int threads = hooks::threadsStarted();

  const memory::FaultKind kKinds[] = {memory::FaultKind::kFail, memory::FaultKind::kShort};
  for (size_t n = 1; n <= operations; ++n) {
    for (const memory::FaultKind kind : kKinds) {
      prepare(scenario, input, processors);
      // Which operation comes n-th can change from run to run with threads,
      // so the run is judged by the one the fault fell on.
      memory::setFault(memory::Fault{kind, static_cast<int64_t>(n), EIO});
      const int status = runDriver(scenario.arguments);
      const memory::Operation faulted = memory::faultedOperation();
      const std::string where = std::string(scenario.what) + ", " + std::to_string(processors) + " processors, " +
                                "operation " + std::to_string(n) + " of " + std::to_string(operations) + " ('" +
                                faulted.kind + "'" + (kind == memory::FaultKind::kShort ? ", short)" : ", failed)");
      // A header read that comes back short (the first, which looks for a
      // PNG's signature, and a BMP's header after it) is a file too short
      // for that header, and nothing to report; a close does not come back
      // short.
      const bool isHeaderRead = faulted.kind == 'r' && (n == 1 || (n == 2 && isBmp));
      if (kind == memory::FaultKind::kShort && (isHeaderRead || faulted.kind == 'c')) continue;
      if (faulted.kind == '-') continue;  // fewer operations this time: nothing faulted
      EXPECT_EQ(status, 1) << where;
      const bool onOutput = faulted.onWritable;
      EXPECT_EQ(countPrinted("Error writing output file.") + countPrinted("Error reading input file."), 1) << where;
      EXPECT_TRUE(printed(onOutput ? "Error writing output file." : "Error reading input file.")) << where;
      const char* reason =
          kind == memory::FaultKind::kShort && !onOutput ? "Unexpected end of file." : std::strerror(EIO);
      EXPECT_TRUE(printed(reason)) << where;
      EXPECT_FALSE(printed("Rotation complete.")) << where;
      EXPECT_EQ(*memory::findFile(scenario.arguments[0]), input) << where;
      // Whatever the run wrote is gone again, also where the output's own
      // close failed after the last write.
      const std::vector<uint8_t>* output = memory::findFile(scenario.arguments[1]);
      EXPECT_TRUE(output != nullptr && output->empty()) << where;
      EXPECT_EQ(memory::openDescriptorCount(), 0) << where;
    }
  }
  std::printf("%s, %d processors: %zu operations walked, %d threads\n", scenario.what, processors, operations, threads);
  // The walk is only worth something if the run made many transfers, and
  // on eight processors if it ran threads.
  EXPECT_GT(operations, 4u) << scenario.what;
  if (processors > 1 && scenario.threaded) {
    EXPECT_GT(threads, 0) << scenario.what;
  }
}

// For each mode a small raster and one that takes several bands, tiles or
// chunks, so that every kind of transfer of the mode is hit.
const Scenario kScenarios[] = {
    {"mode 1, chunks and a remainder",
     {"in.raw", "out.raw", "1", "0", "0", "24", "5", "7"},
     static_cast<size_t>(2 * kHalfTurnChunk + 3 * 1001 + 12),
     true},
    {"mode 1, a BMP", {"in.bmp", "out.raw", "1"}, 54 + 64 * 48 * 2, false},
    {"mode 2, a BMP", {"in.bmp", "out.raw", "2"}, 54 + 64 * 48 * 2, false},
    {"mode 2, several output bands", {"in.raw", "out.raw", "2", "5000", "30", "8", "3", "2"}, 3 + 5000 * 30 + 2, false},
    {"mode 3, several bands", {"in.raw", "out.raw", "3", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2, true},
    {"mode 4, several bands", {"in.raw", "out.raw", "4", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2, true},
    {"mode 5, several bands", {"in.raw", "out.raw", "5", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2, true},
    {"mode 6, several bands", {"in.raw", "out.raw", "6", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2, true},
    {"mode 7, several bands", {"in.raw", "out.raw", "7", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2, true},
    {"mode 7, a BMP", {"in.bmp", "out.raw", "7"}, 54 + 64 * 48 * 2, false},
    // Rows padded to 4 bytes: modes 1 and 5 make rows in pairs, mode 2 pads
    // its own rows and writes the trailer after them.
    {"mode 1, padded BMP rows", {"in.bmp", "out.raw", "1", "2001", "301", "16", "54", "0"}, 54 + 4004 * 301, true},
    {"mode 2, padded BMP rows", {"in.bmp", "out.raw", "2", "5001", "31", "8", "54", "3"}, 54 + 5004 * 31 + 3, false},
    {"mode 5, padded BMP rows", {"in.bmp", "out.raw", "5", "2001", "301", "16", "54", "0"}, 54 + 4004 * 301, true},
    // A PNG, read whole, its pieces written by the workers that made them.
    {"mode 1, a PNG", {"in.png", "out.png", "1"}, 0, true, true},
    {"mode 2, a PNG", {"in.png", "out.png", "2"}, 0, true, true},
    {"mode 5, a PNG", {"in.png", "out.png", "5"}, 0, true, true},
};

class FaultInjectionTest : public ::testing::TestWithParam<std::tuple<Scenario, int>> {};

TEST_P(FaultInjectionTest, EveryFailedTransferIsReportedOnce) {
  walkEveryOperation(std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FaultInjectionTest,
                         ::testing::Combine(::testing::ValuesIn(kScenarios), ::testing::Values(1, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<Scenario, int>>& param) {
                           std::string name = std::string(std::get<0>(param.param).what) + " on " +
                                              std::to_string(std::get<1>(param.param));
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

TEST(InMemoryRunTest, SuccessfulRunClosesBothFilesAndMatchesTheRealLayer) {
  const Bytes input = withBmpHeader(test::seededBytes(54 + 64 * 48 * 2, 5), 64, 48);
  memory::reset();
  memory::putFile("in.bmp", input);
  ASSERT_EQ(runDriver({"in.bmp", "out.bmp", "1"}), 0);
  EXPECT_EQ(memory::openDescriptorCount(), 0);
  EXPECT_EQ(memory::consoleLines().back(), "Rotation complete.");
  EXPECT_EQ(memory::findFile("out.bmp")->size(), input.size());
}

// The input seen through a mirror of its folder, as output or as input:
// another device, the same file number, length and time. Refused before
// anything is emptied, in every mode.
TEST(InMemoryRunTest, InputThroughAMirrorIsTheInput) {
  const Bytes input = test::seededBytes(16 * 8 * 2, 6);
  const std::vector<std::vector<std::string>> kNames = {{"src/in.raw", "mnt/in.raw"}, {"mnt/in.raw", "src/in.raw"}};
  for (const auto& names : kNames) {
    for (int mode = 1; mode <= 7; ++mode) {
      memory::reset();
      memory::putFile("src/in.raw", input);
      memory::putMirror("mnt/in.raw", "src/in.raw");
      EXPECT_EQ(runDriver({names[0], names[1], std::to_string(mode), "16", "8", "16"}), 1) << names[0];
      EXPECT_EQ(memory::consoleLines().back(), "Input filename and output filename cannot be the same.") << names[0];
      EXPECT_EQ(*memory::findFile("src/in.raw"), input) << names[0] << ", mode " << mode;
    }
  }
  // A file of another device with other bytes is no mirror of the input.
  memory::reset();
  memory::putFile("src/in.raw", input);
  memory::putFile("other/out.raw", test::seededBytes(16 * 8 * 2, 7));
  memory::putMirror("mnt/out.raw", "other/out.raw");
  EXPECT_EQ(runDriver({"src/in.raw", "mnt/out.raw", "7", "16", "8", "16"}), 0);
}

// Another process rewrites the input in place while the run reads it: the
// run says so, and leaves no output that mixes the two versions.
TEST(InMemoryRunTest, InputChangedDuringTheRunEmptiesTheOutput) {
  const Bytes input = test::seededBytes(3000 * 301 * 2, 8);
  for (int mode = 1; mode <= 7; ++mode) {
    for (const int processors : {1, 8}) {
      memory::reset();
      memory::setProcessorCounts({processors});
      memory::putFile("in.raw", input);
      // Mode 2 reads its input in one piece.
      memory::rewriteAfterReads("in.raw", 1);
      const std::string where = "mode " + std::to_string(mode) + " on " + std::to_string(processors);
      EXPECT_EQ(runDriver({"in.raw", "out.raw", std::to_string(mode), "3000", "301", "16"}), 1) << where;
      const auto& lines = memory::consoleLines();
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], "Error reading input file.") << where;
      EXPECT_EQ(lines.back(), "The input file changed while it was read.") << where;
      EXPECT_TRUE(memory::findFile("out.raw")->empty()) << where;
      EXPECT_EQ(memory::openDescriptorCount(), 0) << where;
    }
  }
}

// The input cut short by another process after the run's first read, so
// that the length the run then reads no longer fits the geometry: what is
// said is that the input changed, not that the geometry is wrong.
TEST(InMemoryRunTest, InputCutBeforeItsLengthIsReadIsAChange) {
  for (const int mode : {1, 2, 7}) {
    memory::reset();
    memory::putFile("in.raw", test::seededBytes(16 * 8 * 2, 9));
    memory::rewriteAfterReads("in.raw", 1, 10);
    EXPECT_EQ(runDriver({"in.raw", "out.raw", std::to_string(mode), "16", "8", "16"}), 1) << mode;
    const auto& lines = memory::consoleLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Error reading input file.") << mode;
    EXPECT_EQ(lines.back(), "The input file changed while it was read.") << mode;
    EXPECT_TRUE(memory::findFile("out.raw")->empty()) << mode;
  }
}

// The input changed by another process, then a read of the run fails
// with what the change made it meet (a device error from a page that went
// away): the reason said is the change, in a raw file's run and a PNG's
// alike. An input cut short, read to its end, says that end.
TEST(InMemoryRunTest, FailureAfterTheInputChangedSaysTheChange) {
  const test::PngBytes png = test::simplePng(64, 48, 16, 0, test::seededBytes(64 * 48 * 2, 3), 2);
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<uint8_t> input;
    int64_t cutTo;
    int64_t failedRead;  // the read that fails with EIO, or 0
    const char* reason;
  };
  const Case kCases[] = {
      {"a raw file, mode 2",
       {"in.raw", "out.raw", "2", "16", "8", "16"},
       test::seededBytes(16 * 8 * 2, 9),
       -1,
       2,
       "The input file changed while it was read."},
      {"a PNG, mode 1", {"in.raw", "out.raw", "1"}, png, -1, 2, "The input file changed while it was read."},
      {"a PNG cut short, mode 1", {"in.raw", "out.raw", "1"}, png, 40, 0, "Unexpected end of file."},
  };
  for (const Case& c : kCases) {
    memory::reset();
    memory::putFile("in.raw", c.input);
    memory::rewriteAfterReads("in.raw", 1, c.cutTo);
    if (c.failedRead > 0) memory::setFault(memory::Fault{memory::FaultKind::kFail, c.failedRead, EIO});
    EXPECT_EQ(runDriver(c.arguments), 1) << c.what;
    const auto& lines = memory::consoleLines();
    ASSERT_GE(lines.size(), 2u) << c.what;
    if (c.failedRead > 0) {
      EXPECT_EQ(memory::faultedOperation().kind, 'r') << c.what;
    }
    EXPECT_EQ(lines[lines.size() - 2], "Error reading input file.") << c.what;
    EXPECT_EQ(lines.back(), c.reason) << c.what;
    EXPECT_TRUE(memory::findFile("out.raw")->empty()) << c.what;
  }
}

TEST(InMemoryRunTest, HelpScreenWaitsForTwoKeys) {
  memory::reset();
  EXPECT_EQ(runDriver({"only-one"}), 1);
  EXPECT_EQ(memory::keyWaitCount(), 2);
  EXPECT_EQ(memory::findFile("only-one"), nullptr);
}

}  // namespace
}  // namespace kestrix
