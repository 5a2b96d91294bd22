#include "inspect/inspect.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  kestrix::prepareProcess();
  char** arguments = kestrix::argumentsInUtf8(argc, argv);
  if (argc != 2) {
    kestrix::consoleLine("Usage: kestrix-inspect FILE");
    return kestrix::inspect::kCannotRead;
  }
  return kestrix::inspect::inspectFile(arguments[1]);
}
