// A run on a PNG, which the input's first bytes mark whatever its name:
// its layout comes from the file alone.
#pragma once

#include "driver/refusal.h"
#include "raster/failure.h"

namespace kestrix {

// Whether the input starts with the PNG signature, in `isPng`; a failed
// read is returned. A file shorter than the signature is no PNG.
Failure sniffPng(int input, bool& isPng);

// Everything between the opening of both files and their closing for a
// PNG input; the output is still empty after a refusal.
Refusal checkAndTurnPng(int input, int output, int argc, char** argv);

}  // namespace kestrix
