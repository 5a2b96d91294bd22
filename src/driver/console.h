// The fixed console texts of a run.
#pragma once

#include "driver/refusal.h"
#include "raster/failure.h"
#include "raster/layout.h"

namespace kestrix {

void printBanner();
// The help screen with its two key waits; the run then ends with status 1.
void showHelpScreen();
// "File open error: N" and, for five well-known numbers, what it means.
void reportOpenFailure(int errorNumber);
void printSummary(const char* inputName, const char* outputName, const RasterLayout& layout, int32_t mode);
void printSizeMismatch(int64_t expected, int64_t fileSize);
// "Error reading input file." or "Error writing output file.", then why.
void printFailure(const Failure& failure);
// What is wrong with a PNG that cannot be read, as a line.
const char* pngFaultText(PngFault fault);
// The one place where every refusal is worded: its line or lines.
void printRefusal(const Refusal& refusal);

}  // namespace kestrix
