/*
 * Keeps named values in a map and stores them as length-prefixed text records. Loading fills the
 * map straight from the file, record by record, and stops at the first one that does not parse.
 * Changes only mark the map dirty; Save then serializes all of it, flushes a temporary file and
 * renames that over the target. The dirty mark is cleared only after the rename, so a failed save
 * can be repeated.
 */
#include "platform/engine/PlayerPrefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/Log.h"
#include "platform/WholeFile.h"

namespace gh::engine {
namespace {

// File layout: the magic line, then per value "<type> <key bytes> <value
// bytes>\n<key><value>\n" with type i, f or s; int and float values as
// decimal text. Keys and strings may hold any byte.
constexpr std::string_view kMagic = "gamehost-playerprefs 1\n";

std::string errnoText() { return std::strerror(errno); }

// Writes all of `data` to `path` and flushes it to the disk.
bool writeDurably(const std::filesystem::path& path, const std::string& data, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errnoText();
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    // write may take only part of the data, so the loop goes on from what was accepted. A signal
    // before any byte was written just repeats the call, and a result of 0 counts as failure so
    // the loop cannot spin.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The text is taken before close, which may change errno.
      error = errnoText();
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before the caller renames the file; otherwise a power loss could
  // leave the new name on incomplete contents.
  if (::fsync(fd) != 0) {
    error = errnoText();
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    error = errnoText();
    return false;
  }
  return true;
}

// Reads "<number> " or "<number>\n" at `at`; advances past the separator.
bool readCount(std::string_view text, size_t& at, char separator, size_t& out) {
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  // from_chars accepts neither a sign nor leading blanks for an unsigned type and reports
  // overflow, so odd counts fail here. A number that runs to the end of the text fails too, for
  // want of its separator.
  auto [next, ec] = std::from_chars(begin, end, out);
  if (ec != std::errc() || next == begin || next == end || *next != separator) return false;
  at = static_cast<size_t>(next - text.data()) + 1;
  return true;
}

}  // namespace

PlayerPrefs::PlayerPrefs(std::filesystem::path directory) : directory_(std::move(directory)) {
  if (!directory_.empty()) load();
}

void PlayerPrefs::DeleteKey(const std::string& key) {
  if (values_.erase(key) != 0) dirty_ = true;
}

void PlayerPrefs::DeleteAll() {
  if (!values_.empty()) dirty_ = true;
  values_.clear();
}

std::string PlayerPrefs::serialize() const {
  std::string out(kMagic);
  for (const auto& [key, value] : values_) {
    std::string text;
    char type = 's';
    if (const auto* i = std::get_if<int32_t>(&value)) {
      type = 'i';
      text = std::to_string(*i);
    } else if (const auto* f = std::get_if<float>(&value)) {
      type = 'f';
      char buffer[32];
      // Nine significant digits are enough to bring a float back to exactly the same value.
      std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(*f));
      text = buffer;
    } else {
      text = std::get<std::string>(value);
    }
    out += type;
    // The lengths count bytes, which lets keys and strings contain blanks and newlines. The int 7
    // under "hp" becomes "i 2 1", a newline, "hp7" and a newline.
    out += ' ' + std::to_string(key.size()) + ' ' + std::to_string(text.size()) + '\n';
    out += key;
    out += text;
    out += '\n';
  }
  return out;
}

bool PlayerPrefs::Save() {
  if (!dirty_) return true;
  if (directory_.empty()) return false;
  const std::filesystem::path target = file();
  std::filesystem::path temporary = target;
  // The temporary file sits beside the target because a rename is atomic only within one file
  // system.
  temporary += ".tmp";
  std::string error;
  if (!writeDurably(temporary, serialize(), error)) {
    Log::error("PlayerPrefs: cannot write " + temporary.string() + ": " + error + "; the values stay in memory");
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    Log::error("PlayerPrefs: cannot replace " + target.string() + ": " + errnoText() + "; the values stay in memory");
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  // The rename reaches the disk with the directory.
  if (const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  dirty_ = false;
  return true;
}

void PlayerPrefs::load() {
  const std::filesystem::path path = file();
  std::error_code ec;
  // A missing file is the normal first start and gives no warning.
  if (!std::filesystem::exists(path, ec)) return;
  Bytes bytes;
  try {
    bytes = readWholeFile(path.string());
  } catch (const std::exception& e) {
    Log::warning(std::string("PlayerPrefs: ") + e.what() + "; starting without saved values");
    return;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, kMagic.size()) != kMagic) {
    Log::warning("PlayerPrefs: " + path.string() + " is not a preferences file; starting without saved values");
    return;
  }
  size_t at = kMagic.size();
  while (at < text.size()) {
    const size_t start = at;
    const char type = text[at];
    size_t keyLength = 0, valueLength = 0;
    bool ok = (type == 'i' || type == 'f' || type == 's') && at + 1 < text.size() && text[at + 1] == ' ';
    at += 2;
    // The order of the tests matters: keyLength is checked first so that the second subtraction
    // cannot wrap, and the strict comparison leaves room for the closing newline. When an earlier
    // test fails, the rest is skipped, so a position past the end is never read.
    ok = ok && readCount(text, at, ' ', keyLength) && readCount(text, at, '\n', valueLength) &&
         keyLength <= text.size() - at && valueLength <= text.size() - at - keyLength &&
         at + keyLength + valueLength < text.size() && text[at + keyLength + valueLength] == '\n';
    if (ok) {
      const std::string key(text.substr(at, keyLength));
      const std::string_view value = text.substr(at + keyLength, valueLength);
      if (type == 's') {
        // Writes to the map directly rather than through set, so loading does not mark the values
        // dirty.
        values_[key] = std::string(value);
      } else if (type == 'i') {
        int32_t n = 0;
        auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The number must fill the whole value: "7x" counts as damage.
        ok = err == std::errc() && end == value.data() + value.size();
        if (ok) values_[key] = n;
      } else {
        char* end = nullptr;
        // strtof needs a terminated string, and the view runs straight on into the rest of the
        // file.
        const std::string copy(value);
        const float f = std::strtof(copy.c_str(), &end);
        ok = !copy.empty() && end == copy.c_str() + copy.size();
        if (ok) values_[key] = f;
      }
    }
    if (!ok) {
      Log::warning("PlayerPrefs: " + path.string() + " is damaged at byte " + std::to_string(start) +
                   "; the values after it are lost");
      // Each record is found only through the lengths of the one before it, so there is no
      // reliable place to resume.
      return;
    }
    // Steps over key, value and newline: 2 + 1 + 1 = 4 bytes for "hp7".
    at += keyLength + valueLength + 1;
  }
}

}  // namespace gh::engine
