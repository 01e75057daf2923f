/*
 * Turns stored names into relative paths that are unique within one ExtractionNames object. place
 * splits and filters the name, then tests the joined path against the files and directories
 * recorded so far. Every result is recorded before it is returned, so the outcome depends on the
 * order of calls.
 */
#include "decode/ExtractionNames.h"

#include <vector>

namespace US {
namespace {

// Well below the 255-byte limit of common file systems, leaving room for the
// suffixes added here and by the inspector.
constexpr size_t kMaxComponent = 200;

// Cuts at a UTF-8 character boundary.
std::string cut(std::string component) {
  if (component.size() <= kMaxComponent) return component;
  // component[end] is the first byte dropped; while it is a continuation byte, end steps back to
  // the lead byte of that character.
  size_t end = kMaxComponent;
  while (end > 0 && (static_cast<unsigned char>(component[end]) & 0xC0) == 0x80) --end;
  component.resize(end);
  return component;
}

std::vector<std::string> components(const std::string& stored) {
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&] {
    if (!part.empty() && part != "." && part != "..") parts.push_back(cut(part));
    part.clear();
  };
  for (char c : stored) {
    if (c == '/' || c == '\\') {
      flush();
    } else {
      part.push_back(c);
    }
  }
  flush();
  return parts;
}

std::string join(const std::vector<std::string>& parts, char separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out.push_back(separator);
    out += part;
  }
  return out;
}

}  // namespace

bool ExtractionNames::isFree(const std::string& path) const {
  if (files_.count(path) || directories_.count(path)) return false;
  // "a/b/c" needs "a" and "a/b" as directories, so neither may already be a file.
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (files_.count(path.substr(0, slash))) return false;
  return true;
}

void ExtractionNames::take(const std::string& path) {
  files_.insert(path);
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
    directories_.insert(path.substr(0, slash));
}

std::string ExtractionNames::place(const std::string& stored, const std::string& fallback) {
  std::vector<std::string> parts = components(stored);
  // The fallback is used as given, neither split nor filtered.
  if (parts.empty()) parts.push_back(fallback);
  std::string path = join(parts, '/');
  if (!isFree(path)) {
    const std::string flat = cut(join(parts, '_'));
    path = flat;
    // Placing "a/b" three times gives "a/b", "a_b" and "a_b~2".
    for (int n = 2; !isFree(path); ++n) path = flat + "~" + std::to_string(n);
  }
  take(path);
  return path;
}

}  // namespace US
