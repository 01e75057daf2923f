// The native byte array shared by the host and the scripts.
//
// Scripts see one array type (indexed from 0, with a `Length`); the host holds
// the same storage through a shared pointer, so an array filled by a script
// (the socket send slot, say) is read by the host without a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace gh {

using Bytes = std::vector<uint8_t>;
using ByteArray = std::shared_ptr<Bytes>;

inline ByteArray makeByteArray(size_t size = 0) { return std::make_shared<Bytes>(size); }
inline ByteArray makeByteArray(Bytes bytes) { return std::make_shared<Bytes>(std::move(bytes)); }

}  // namespace gh
