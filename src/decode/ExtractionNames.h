// Relative file paths for the members of a bundle written out by the
// inspector: a stored name can be anything ("../../x", "/etc/x", names that
// clash), so each one becomes a path that stays inside the target directory
// and names no file or directory that another member already uses.
#pragma once

#include <set>
#include <string>

namespace US {

class ExtractionNames {
 public:
  // A fresh relative path for `stored`: "/" and "\" separate components;
  // empty, "." and ".." components are dropped; over-long components are
  // cut. A path that clashes with an earlier one (the same file, a file where
  // a directory is needed or the reverse) is flattened into one component
  // and numbered until it is free. An empty result becomes `fallback`.
  std::string place(const std::string& stored, const std::string& fallback);

 private:
  bool isFree(const std::string& path) const;
  void take(const std::string& path);

  std::set<std::string> files_;
  std::set<std::string> directories_;
};

}  // namespace US
