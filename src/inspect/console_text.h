// How kestrix-inspect writes: lines within the line width, and commands
// that run as pasted, on a line of their own, with the file names quoted
// as the system's command line needs them.
#pragma once

#include <string>

namespace kestrix::inspect {

// A line of prose, broken at spaces where it would pass kLineWidth; the
// lines after the first are indented by two spaces.
void say(const std::string& line);
// A command, never broken.
void sayCommand(const std::string& command);
// The same ImageMagick command twice, indented: for ImageMagick 6, whose
// program is convert, then for 7, whose program is magick (in a Windows
// command prompt convert is Windows' own disk tool).
void sayInBothImageMagicks(const std::string& arguments);

// `name` without its last extension.
std::string withoutExtension(const std::string& name);
// The name to write a fixed copy of `name` to: withoutExtension, then
// "-fixed".
std::string fixedName(const std::string& name);
// ImageMagick's `arguments` with IN as the quoted `name` and OUT, within a
// word, as fixedName(name); the whole word quoted where it needs it.
std::string imageMagickArguments(const std::string& arguments, const std::string& name);
// The way out with ImageMagick 6 (convert) and 7 (magick), or with
// GraphicsMagick (gm convert), each line a command, and the way out
// elsewhere.
enum class FixTool { kImageMagick, kGraphicsMagick };
void sayFix(const std::string& fix, const std::string& arguments, const std::string& elsewhere, const std::string& name,
            FixTool tool = FixTool::kImageMagick);

}  // namespace kestrix::inspect
