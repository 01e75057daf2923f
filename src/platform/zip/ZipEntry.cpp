#include "platform/zip/ZipEntry.h"

#include <algorithm>
#include <array>
#include <limits>

namespace gh::zipentry {
namespace {

// A length-258 match at distance 1 costs two bits at best.
constexpr uint64_t kDeflateRatioLimit = 1032;

std::string claimsTooMuch(uint64_t declared, uint64_t compressed) {
  return "it claims " + std::to_string(declared) + " bytes, more than its " + std::to_string(compressed) +
         " compressed byte(s) can hold";
}

std::string damagedData(const char* why) { return "its data is damaged: " + std::string(why); }

std::string longerThanClaimed(uint64_t declared) {
  return "it holds more than the " + std::to_string(declared) + " bytes it claims";
}

std::string shorterThanClaimed(uint64_t total, uint64_t declared) {
  return "it holds " + std::to_string(total) + " bytes, not the " + std::to_string(declared) + " it claims";
}

}  // namespace

std::optional<uint64_t> contentLimit(const zip_stat_t& st, uint64_t archiveSize) {
  if (!(st.valid & ZIP_STAT_COMP_SIZE) || !(st.valid & ZIP_STAT_COMP_METHOD)) return std::nullopt;
  const uint64_t compressed = std::min<uint64_t>(st.comp_size, archiveSize);
  switch (st.comp_method) {
    case ZIP_CM_STORE:
      return compressed;
    case ZIP_CM_DEFLATE:
      if (compressed > std::numeric_limits<uint64_t>::max() / kDeflateRatioLimit) return std::nullopt;
      return compressed * kDeflateRatioLimit;
    default:
      return std::nullopt;
  }
}

std::string checkDeclaredSize(const zip_stat_t& st, uint64_t archiveSize) {
  const std::optional<uint64_t> limit = contentLimit(st, archiveSize);
  if (!limit || st.size <= *limit) return "";
  return claimsTooMuch(st.size, std::min<uint64_t>(st.comp_size, archiveSize));
}

std::string readToEnd(zip_file_t* file, uint64_t declaredSize, std::span<uint8_t> dest, const Sink& rest) {
  std::array<uint8_t, 16384> scratch;
  uint64_t total = 0;
  for (;;) {
    const bool intoDest = total < dest.size();
    uint8_t* to = intoDest ? dest.data() + total : scratch.data();
    uint64_t room = intoDest ? dest.size() - total : scratch.size();
    // Never more than one byte past the claim: a longer entry fails at once.
    if (declaredSize - total < room) room = declaredSize - total + 1;
    const zip_int64_t n = zip_fread(file, to, room);
    if (n < 0) return damagedData(zip_file_strerror(file));
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > declaredSize) return longerThanClaimed(declaredSize);
    if (!intoDest && rest) rest(scratch.data(), static_cast<size_t>(n));
  }
  return total == declaredSize ? "" : shorterThanClaimed(total, declaredSize);
}

}  // namespace gh::zipentry
