#include "inspect/console_text.h"
#include "inspect/inspect.h"
#include "platform/platform.h"

namespace {

void usage() {
  kestrix::consoleLine("Usage: kestrix-inspect FILE...");
  kestrix::consoleLine("Reads each file's header as its format defines it, says what it found, and prints the");
  kestrix::consoleLine("kestrix command that turns the file correctly, or why none can.");
}

}  // namespace

int main(int argc, char** argv) {
  kestrix::prepareProcess();
  char** arguments = kestrix::argumentsInUtf8(argc, argv);
  const std::string first = argc > 1 ? arguments[1] : "";
  if (argc == 2 && first == "--help") {
    usage();
    return kestrix::inspect::kReadsAsIs;
  }
  if (argc == 2 && first == "--version") {
    kestrix::consoleLine("kestrix-inspect 0.80");
    return kestrix::inspect::kReadsAsIs;
  }
  if (argc < 2) {
    usage();
    return kestrix::inspect::kCannotRead;
  }
  int count = argc - 1;
  char** names = kestrix::namesWithWildcardsExpanded(count, arguments + 1);
  return kestrix::inspect::inspectFiles(count, names);
}
