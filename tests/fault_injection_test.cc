// The whole run over files in memory, with one read, write or close made to
// fail or to come back short, at every point of the run in turn. Each time
// the run must end with status 1 and the matching message, never claim
// success, leave the input as it was and close every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver.h"
#include "platform/platform-memory.h"
#include "raster/buffers.h"
#include "rasters.h"

namespace kestrix {
namespace {

using test::Bytes;
using test::runDriver;

struct Scenario {
  const char* what;
  std::vector<std::string> arguments;  // after the program name
  size_t inputLength;
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.what; }

bool printed(const char* line) {
  const auto& lines = memory::consoleLines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void prepare(const Scenario& scenario, const Bytes& input) {
  memory::reset();
  memory::putFile(scenario.arguments[0], input);
}

// A 16-bit BMP header for a width x height raster at the front of `bytes`.
Bytes withBmpHeader(Bytes bytes, int32_t width, int32_t height) {
  if (bytes.size() >= 54) test::putBmpFields(bytes, 54, width, height, 16);
  return bytes;
}

void walkEveryOperation(const Scenario& scenario) {
  Bytes input = test::seededBytes(scenario.inputLength, static_cast<uint32_t>(scenario.inputLength));
  if (scenario.arguments[0].find(".bmp") != std::string::npos) input = withBmpHeader(input, 64, 48);

  prepare(scenario, input);
  ASSERT_EQ(runDriver(scenario.arguments), 0) << scenario.what;
  const std::vector<memory::Operation> log = memory::operationLog();

  const memory::FaultKind kKinds[] = {memory::FaultKind::kFail, memory::FaultKind::kShort};
  for (size_t n = 1; n <= log.size(); ++n) {
    const bool onOutput = log[n - 1].onWritable;
    const bool isHeaderRead = n == 1 && log[0].kind == 'r' && scenario.arguments[0].find(".bmp") != std::string::npos;
    for (const memory::FaultKind kind : kKinds) {
      // A header read that comes back short is a file too short for its
      // header, and nothing to report.
      if (kind == memory::FaultKind::kShort && (isHeaderRead || log[n - 1].kind == 'c')) continue;
      prepare(scenario, input);
      memory::setFault(memory::Fault{kind, static_cast<int64_t>(n), onOutput ? ENOSPC : EIO});
      const int status = runDriver(scenario.arguments);
      const std::string where = std::string(scenario.what) + ", operation " + std::to_string(n) + " of " +
                                std::to_string(log.size()) + " ('" + log[n - 1].kind + "'" +
                                (kind == memory::FaultKind::kShort ? ", short)" : ", failed)");
      EXPECT_EQ(status, 1) << where;
      EXPECT_TRUE(printed(onOutput ? "Error writing output file." : "Error reading input file.")) << where;
      const char* reason = onOutput                            ? std::strerror(ENOSPC)
                           : kind == memory::FaultKind::kShort ? "Unexpected end of file."
                                                               : std::strerror(EIO);
      EXPECT_TRUE(printed(reason)) << where;
      EXPECT_FALSE(printed("Rotation complete.")) << where;
      EXPECT_EQ(*memory::findFile(scenario.arguments[0]), input) << where;
      EXPECT_EQ(memory::openDescriptorCount(), 0) << where;
    }
  }
  std::printf("%s: %zu operations walked\n", scenario.what, log.size());
  // The walk is only worth something if the run made many transfers.
  EXPECT_GT(log.size(), 4u) << scenario.what;
}

// For each mode a small raster and one that takes several bands, tiles or
// chunks, so that every kind of transfer of the mode is hit.
const Scenario kScenarios[] = {
    {"mode 1, chunks and a remainder",
     {"in.raw", "out.raw", "1", "0", "0", "24", "5", "7"},
     static_cast<size_t>(2 * kHalfTurnChunk + 3 * 1001 + 12)},
    {"mode 1, a BMP", {"in.bmp", "out.raw", "1"}, 54 + 64 * 48 * 2},
    {"mode 2, a BMP", {"in.bmp", "out.raw", "2"}, 54 + 64 * 48 * 2},
    {"mode 2, several output bands", {"in.raw", "out.raw", "2", "5000", "30", "8", "3", "2"}, 3 + 5000 * 30 + 2},
    {"mode 3, several bands", {"in.raw", "out.raw", "3", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2},
    {"mode 4, several bands", {"in.raw", "out.raw", "4", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2},
    {"mode 5, several bands", {"in.raw", "out.raw", "5", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2},
    {"mode 6, several bands", {"in.raw", "out.raw", "6", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2},
    {"mode 7, several bands", {"in.raw", "out.raw", "7", "2000", "301", "16", "3", "2"}, 3 + 2000 * 301 * 2 + 2},
    {"mode 7, a BMP", {"in.bmp", "out.raw", "7"}, 54 + 64 * 48 * 2},
};

class FaultInjectionTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultInjectionTest, EveryFailedTransferIsReported) { walkEveryOperation(GetParam()); }

INSTANTIATE_TEST_SUITE_P(EveryMode, FaultInjectionTest, ::testing::ValuesIn(kScenarios));

TEST(InMemoryRunTest, SuccessfulRunClosesBothFilesAndMatchesTheRealLayer) {
  const Bytes input = withBmpHeader(test::seededBytes(54 + 64 * 48 * 2, 5), 64, 48);
  memory::reset();
  memory::putFile("in.bmp", input);
  ASSERT_EQ(runDriver({"in.bmp", "out.bmp", "1"}), 0);
  EXPECT_EQ(memory::openDescriptorCount(), 0);
  EXPECT_EQ(memory::consoleLines().back(), "Rotation complete.");
  EXPECT_EQ(memory::findFile("out.bmp")->size(), input.size());
}

TEST(InMemoryRunTest, HelpScreenWaitsForTwoKeys) {
  memory::reset();
  EXPECT_EQ(runDriver({"only-one"}), 1);
  EXPECT_EQ(memory::keyWaitCount(), 2);
  EXPECT_EQ(memory::findFile("only-one"), nullptr);
}

}  // namespace
}  // namespace kestrix
