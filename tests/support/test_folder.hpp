// FreshTestFolder: an empty folder of the running test's own under the system's temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace vondrel::test {

// Named after the prefix, the test and a random number, so that tests running side by side (ctest's
// parallel cases, or copies of one binary) never share a folder. Anything left under the name goes.
inline std::filesystem::path FreshTestFolder(std::string_view prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (std::string(prefix) + "-" + info->name() + "-" + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace vondrel::test
