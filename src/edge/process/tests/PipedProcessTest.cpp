// A child process run over its three pipes: its input passed whole, its two
// outputs kept apart, its exit status, and a program that is not there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "process/PipedProcess.h"

namespace veldran {
namespace {

ProcessRun RunChild(std::vector<std::string> arguments, std::string_view input = {}) {
  ProcessInvocation invocation;
  invocation.arguments = std::move(arguments);
  invocation.timeLimit = std::chrono::seconds(20);
  return RunPipedProcess(input, invocation);
}

TEST(PipedProcess, PassesTheInputWholeAndKeepsTheOutputsApart) {
  // More than a pipe holds, so that writing and reading must interleave.
  std::string input;
  for (int i = 0; input.size() < 300'000; ++i) {
    input += std::to_string(i) + "\n";
  }
  const ProcessRun run = RunChild({"sh", "-c", "cat; echo said >&2; exit 3"}, input);
  ASSERT_EQ(run.setup, ProcessRun::Setup::Ran);
  EXPECT_EQ(run.exchange.output, input);
  EXPECT_EQ(run.exchange.messages, "said\n");
  EXPECT_FALSE(run.exchange.stoppedReading || run.exchange.timedOut || run.exchange.tooLarge);
  ASSERT_TRUE(WIFEXITED(run.ending.status));
  EXPECT_EQ(WEXITSTATUS(run.ending.status), 3);
  EXPECT_FALSE(run.ending.killed);
}

TEST(PipedProcess, SaysWhenTheProgramIsNotThere) {
  const ProcessRun run = RunChild({"veldran-no-such-program-here"});
  EXPECT_EQ(run.setup, ProcessRun::Setup::NotStarted);
  EXPECT_EQ(run.setupError, ENOENT);
}

}  // namespace
}  // namespace veldran
