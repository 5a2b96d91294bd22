// One run of the program, from the command line to the closing line.
#pragma once

namespace kestrix {

// Runs `kestrix file_in file_out mode# [x] [y] [bpp] [header] [trailer]` and
// returns the exit status: 0 after "Rotation complete.", 1 after the help
// screen and after every refusal or failure. The input name, argv[1], is
// lower-cased in place. Both files are closed before it returns.
int runKestrix(int argc, char** argv);

}  // namespace kestrix
