// Checks shared by the stream bindings: a (buffer, offset, count) triple
// from a script must lie inside the buffer before native code touches it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteArray.h"
#include "platform/lua/Bind.h"

namespace gh::script {

inline void checkRange(const ByteArray& buffer, int32_t offset, int32_t count, int bufferArg) {
  if (!buffer) throw gh::lua::ArgumentError(bufferArg, "byte[] expected, got nil");
  if (offset < 0) throw gh::lua::ArgumentError(bufferArg + 1, "negative offset");
  if (count < 0) throw gh::lua::ArgumentError(bufferArg + 2, "negative count");
  if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > buffer->size())
    throw gh::lua::ArgumentError(bufferArg + 2, "offset + count " + std::to_string(int64_t{offset} + count) +
                                                    " is past the end of an array of length " +
                                                    std::to_string(buffer->size()));
}

}  // namespace gh::script
