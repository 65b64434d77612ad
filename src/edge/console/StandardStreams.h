#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// Gives /dev/null to each of standard input, output and error that the
// program was started without, so the descriptor cannot be handed to a file
// or socket opened later and then be mistaken for the console: a closed
// input reads as ended. A closed output gets /dev/null open for reading
// only, so that a write to it fails with EBADF as it would have on the
// closed descriptor: a file sent to "-" is then reported as not written
// instead of vanishing.
void FillClosedStandardStreams();

// The reason of a refusal alone (its first line, without the key prompt of
// the window program), as "PROGRAM: REASON" on standard error: for the
// programs that have no console of their own and wait for no key.
void PrintRefusalReason(std::string_view program, const std::vector<std::string>& lines);

}  // namespace veldran
