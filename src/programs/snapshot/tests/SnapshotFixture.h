#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "snapshot/tests/SnapshotProcess.h"

namespace veldran::snapshot_test {

// Each test runs the tool in a directory of its own.
class SnapshotTest : public testing::Test {
 protected:
  void WriteSettings(const Settings& settings, const std::string& name = "VELDRAN.txt") {
    WriteWholeFile(dir_ / name, JoinLines(SettingsLines(settings)));
  }

  Outcome Run(const std::vector<std::string>& arguments, Launch launch = {}) {
    launch.workDir = dir_.Path();
    return RunSnapshot(arguments, launch);
  }

  // Runs the tool and expects it to have written its files.
  void RunExpectingSuccess(const std::vector<std::string>& arguments) {
    const Outcome outcome = Run(arguments);
    ASSERT_FALSE(outcome.timedOut);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
  }

  nlohmann::json ReadJson(const std::string& name) {
    return nlohmann::json::parse(ReadWholeFile(dir_ / name));
  }

  ScratchDirectory dir_;
};

}  // namespace veldran::snapshot_test
