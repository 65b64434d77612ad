#pragma once

#include <string>
#include <vector>

namespace veldran {

// Gives /dev/null to each of standard input, output and error that the
// program was started without, so the descriptor cannot be handed to a file
// or socket opened later and then be mistaken for the console: a closed
// input reads as ended, a closed output swallows what is written.
void FillClosedStandardStreams();

// The lines of a refusal, for a program that has no console of its own to
// show them on: on standard error.
void PrintToStandardError(const std::vector<std::string>& lines);

}  // namespace veldran
