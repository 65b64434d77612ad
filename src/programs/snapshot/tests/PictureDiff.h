#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldran::snapshot_test {

// Compares two pictures of 640 x 480 colour indices. When they differ, writes
// NAME-actual.png (the picture as it came out) and NAME-diff.png (the
// expected picture dimmed, every differing pixel in light red) into the
// build's test-pictures folder and returns a message that counts the
// differing pixels, names the first and both files; empty when they agree.
std::string ComparePictures(std::string_view name, const std::vector<std::uint8_t>& actual,
                            const std::vector<std::uint8_t>& expected);

}  // namespace veldran::snapshot_test
