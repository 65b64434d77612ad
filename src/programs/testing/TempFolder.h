#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veldran {

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "veldran-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Every file and folder below it, as sorted relative paths; a symbolic link
  // is listed under its own name.
  std::vector<std::string> Entries() const;

 private:
  std::filesystem::path path_;
};

// A file's bytes as they are stored; a file that cannot be read or written
// throws.
std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace veldran
