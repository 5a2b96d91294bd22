/*
 * Turns the command line into an exit status. A lone --help or --version is answered here;
 * otherwise the arguments, after wildcard expansion, go to inspectFiles, whose status is returned.
 * Each way out of main passes through finish, so that a console window of its own waits for a key.
 */
#include <string>

#include "inspect/inspect.h"
#include "platform/platform.h"

namespace {

void usage() {
  kestrix::consoleLine("Usage: kestrix-inspect FILE...");
  kestrix::consoleLine("Reads each file's header as its format defines it, says what it found, and prints the");
  kestrix::consoleLine("kestrix command that turns the file correctly, or why none can.");
}

// A console window of its own closes with the program: what it said stays
// on the screen until a key.
int finish(int status) {
  if (kestrix::consoleIsItsOwn()) {
    kestrix::consoleLine("");
    kestrix::consoleLine("Hit a key to exit.");
    kestrix::waitForKey();
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  kestrix::prepareProcess();
  char** arguments = kestrix::argumentsInUtf8(argc, argv);
  const std::string first = argc > 1 ? arguments[1] : "";
  // Beside other arguments, --help is taken as a file name.
  if (argc == 2 && first == "--help") {
    usage();
    return finish(kestrix::inspect::kReadsAsIs);
  }
  if (argc == 2 && first == "--version") {
    kestrix::consoleLine("kestrix-inspect 0.80");
    return finish(kestrix::inspect::kReadsAsIs);
  }
  if (argc < 2) {
    usage();
    // No file named is a usage error, hence not the status of --help.
    return finish(kestrix::inspect::kCannotRead);
  }
  int count = argc - 1;
  char** names = kestrix::namesWithWildcardsExpanded(count, arguments + 1);
  return finish(kestrix::inspect::inspectFiles(count, names));
}
