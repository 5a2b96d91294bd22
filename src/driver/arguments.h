// Reading the command line.
#pragma once

#include <cstdint>

namespace kestrix {

// Lenient decimal: leading white space, one optional sign, then digits up to
// the first other character; no digits read as 0. Values beyond the signed
// 32-bit range saturate at its ends instead of wrapping.
int32_t parseLenientInt(const char* text);

// The two names are the same text, letters A to Z matching either case.
bool namesEqualIgnoringCase(const char* first, const char* second);

}  // namespace kestrix
