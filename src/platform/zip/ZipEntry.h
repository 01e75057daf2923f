// Reading one entry of a zip archive without trusting what the archive says
// about it.
//
// A central directory can claim any content size for an entry, and libzip
// neither bounds the claim nor checks at the end that the content had that
// size; it only verifies the checksum once an entry is read to its end. So
// callers check the claim against what the compressed data can hold before
// they allocate, and read every entry to its end through readToEnd.
#pragma once

#include <zip.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace gh::zipentry {

// The most content bytes the entry's compressed data can yield, its
// compressed size first cut to the size of the whole archive: a stored entry
// yields its bytes as they are, deflate at most 1032 bytes per compressed
// byte. nullopt for methods without a fixed ratio (bzip2) and for an entry
// whose method or compressed size is unknown.
std::optional<uint64_t> contentLimit(const zip_stat_t& st, uint64_t archiveSize);

// "" when the entry's declared size is within contentLimit (or there is no
// limit to check against), otherwise why the claim cannot be true.
std::string checkDeclaredSize(const zip_stat_t& st, uint64_t archiveSize);

using Sink = std::function<void(const uint8_t* bytes, size_t count)>;

// Reads an opened entry to its end, so that libzip verifies its checksum.
// The first dest.size() content bytes land in dest; the bytes after them go
// to `rest` when one is given, else they are only counted. Returns "" or why
// the entry is damaged: its data does not decompress, its checksum does not
// match, or its content is not exactly declaredSize bytes (reading stops as
// soon as a byte more arrives).
std::string readToEnd(zip_file_t* file, uint64_t declaredSize, std::span<uint8_t> dest, const Sink& rest = {});

}  // namespace gh::zipentry
