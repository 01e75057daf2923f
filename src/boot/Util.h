// `Util`: two text-file operations and the hand-over of a downloaded Android
// package to the system's installer.
#pragma once

#include <optional>
#include <string>

class Util {
 public:
  // Creates or empties the file and writes str as UTF-8; the parent
  // directory must exist.
  static void str2file(const std::string& str, const std::string& filename);
  // The whole text, or nullopt when the file cannot be opened; a failure
  // while reading an opened file is thrown.
  static std::optional<std::string> file2str(const std::string& filename);
  // "" when the installer was started, else the error text (also logged as
  // an error) with the Java exception and its stack. The first attempt
  // (bReTry false) addresses the system's package installer directly; a
  // retry lets the system choose. Goes through the by-name Java interface.
  static std::string installAPK(const std::string& path, bool bReTry);
};
