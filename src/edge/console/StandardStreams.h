#pragma once

namespace veldran {

// Gives /dev/null to each of standard input, output and error that the
// program was started without, so the descriptor cannot be handed to a file
// or socket opened later and then be mistaken for the console: a closed
// input reads as ended. A closed output gets /dev/null open for reading
// only, so that a write to it fails with EBADF as it would have on the
// closed descriptor: a file sent to "-" is then reported as not written
// instead of vanishing.
void FillClosedStandardStreams();

}  // namespace veldran
