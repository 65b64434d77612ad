#pragma once

namespace veldran {

// Gives /dev/null to each of standard input, output and error that the
// program was started without, so the descriptor cannot be handed to a file
// or socket opened later and then be mistaken for the console: a closed
// input reads as ended, a closed output swallows what is written.
void FillClosedStandardStreams();

}  // namespace veldran
