#include "driver/run.h"

int main(int argc, char** argv) { return kestrix::runKestrix(argc, argv); }
