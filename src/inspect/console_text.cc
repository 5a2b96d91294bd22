/*
 * Turns messages and suggested fixes into console lines. Prose is wrapped by say, while commands
 * go out whole through sayCommand so that they can be pasted. sayFix brings the two together: it
 * has imageMagickArguments put the file's names into a command template and quote each word, then
 * prints the result for the chosen tool. Nothing is kept between calls.
 */
#include "inspect/console_text.h"

#include <cstring>
#include <sstream>

#include "inspect/inspect.h"
#include "platform/platform.h"

namespace kestrix::inspect {

void say(const std::string& line) {
  std::string rest = line;
  std::string indent;
  while (indent.size() + rest.size() > kLineWidth) {
    const size_t room = kLineWidth - indent.size();
    // A space found exactly at `room` still fits, as the space itself is not printed. Were the
    // width 10, "one two three four" would become "one two", "  three" and "  four".
    const size_t space = rest.rfind(' ', room);
    // Without a space to break at, the rest goes out as one overlong line.
    if (space == std::string::npos || space == 0) break;
    consoleLine((indent + rest.substr(0, space)).c_str());
    rest = rest.substr(space + 1);
    indent = "  ";
  }
  consoleLine((indent + rest).c_str());
}

void sayCommand(const std::string& command) { consoleLine(command.c_str()); }

void sayInBothImageMagicks(const std::string& arguments) {
  sayCommand("  convert " + arguments);
  sayCommand("  magick " + arguments);
}

std::string quotedWord(const std::string& word) {
  if (commandLineQuoting() == CommandLineQuoting::kWindows) {
    // Characters that cmd.exe reads as its own; a file name holds no '"'.
    const bool plain = !word.empty() && word.find_first_of(" \t&()[]{}^=;!'+,`~%") == std::string::npos;
    return plain ? word : "\"" + word + "\"";
  }
  static const char kPlain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:@%=";
  if (!word.empty() && word.find_first_not_of(kPlain) == std::string::npos) return word;
  std::string quoted = "'";
  // Nothing can be escaped within single quotes, so a quote in the name closes them, adds an
  // escaped one and reopens them: it's becomes 'it'\''s'.
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string withoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  // The dot must lie in the last part of the path and not begin it: "a.b/c" and "dir/.rc" stay
  // whole.
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1) && dot > 0;
  return extension ? name.substr(0, dot) : name;
}

std::string fixedName(const std::string& name) { return withoutExtension(name) + "-fixed"; }

std::string imageMagickArguments(const std::string& arguments, const std::string& name) {
  std::istringstream words(arguments);
  std::string result;
  // The template is split before the name goes in and quoted after, so a name with spaces remains
  // one word: BMP3:OUT.bmp becomes 'BMP3:my map-fixed.bmp' for "my map.bmp" in a POSIX shell.
  for (std::string word; words >> word;) {
    if (word == "IN") {
      word = name;
    } else if (const size_t out = word.find("OUT"); out != std::string::npos) {
      word.replace(out, 3, fixedName(name));
    }
    if (!result.empty()) result += ' ';
    result += quotedWord(word);
  }
  return result;
}

void sayFix(const std::string& fix, const std::string& arguments, const std::string& elsewhere, const std::string& name,
            FixTool tool) {
  // Without a command, `elsewhere` is not printed either.
  if (arguments.empty()) {
    say("Fix: " + fix);
    return;
  }
  if (tool == FixTool::kGraphicsMagick) {
    say("Fix: " + fix + " In GraphicsMagick:");
    sayCommand("  gm convert " + imageMagickArguments(arguments, name));
  } else {
    say("Fix: " + fix + " In ImageMagick 6, then 7:");
    sayInBothImageMagicks(imageMagickArguments(arguments, name));
  }
  if (!elsewhere.empty()) say("Or " + elsewhere);
}

}  // namespace kestrix::inspect
