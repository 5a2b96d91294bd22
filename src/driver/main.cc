/*
 * Passes the arguments from argumentsInUtf8 to runKestrix, whose result becomes the exit status.
 */
#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  char** arguments = kestrix::argumentsInUtf8(argc, argv);
  return kestrix::runKestrix(argc, arguments);
}
