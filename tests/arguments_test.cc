// Reading the command line.
#include "driver/arguments.h"

#include <gtest/gtest.h>

namespace kestrix {
namespace {

// Leading blanks are skipped, one sign is taken, and digits are read up to the first other
// character; with no digits the value is 0. Out-of-range text stops at the nearest limit:
// 4294967297 gives 2147483647, where 32-bit wrapping would give 1.
TEST(ParseLenientIntTest, ReadsWhatTheTextStartsWith) {
  const struct {
    const char* text;
    int32_t value;
  } kCases[] = {
      {"3", 3},
      {"3x", 3},
      {" 7", 7},
      {"\t\n 12", 12},
      {"+2", 2},
      {"-5", -5},
      {"word", 0},
      {"", 0},
      {"-", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"007", 7},
      {"8192", 8192},
      {"12 34", 12},
      {"2147483647", 2147483647},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483649", -2147483647 - 1},
      {"4294967297", 2147483647},
      {"999999999999999999999999999999", 2147483647},
      {"-999999999999999999999999999999", -2147483647 - 1},
      {"000000000000000000000000000042", 42},
  };
  for (const auto& item : kCases) EXPECT_EQ(parseLenientInt(item.text), item.value) << '"' << item.text << '"';
}

TEST(NamesEqualIgnoringCaseTest, FoldsOnlyTheLettersAToZ) {
  EXPECT_TRUE(namesEqualIgnoringCase("a.bmp", "A.BMP"));
  EXPECT_TRUE(namesEqualIgnoringCase("Dir/T.tga", "dir/t.TGA"));
  EXPECT_FALSE(namesEqualIgnoringCase("a.bmp", "a.bmp2"));
  EXPECT_FALSE(namesEqualIgnoringCase("a.bmp", "./a.bmp"));
  // The bytes 0xC4 and 0xE4 differ by 0x20, just as 'A' and 'a' do, so a fold that reached beyond
  // A to Z would match them.
  EXPECT_FALSE(namesEqualIgnoringCase("\xc4.raw", "\xe4.raw"));
  EXPECT_TRUE(namesEqualIgnoringCase("", ""));
}

}  // namespace
}  // namespace kestrix
