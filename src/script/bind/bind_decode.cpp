// Asset decoding as scripts see it: the two LZMA hook types of the bundle
// container reader, under US.BF, so that a script can supply its own decoder.
#include "decode/BF.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

void registerDecodeCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<std::shared_ptr<MemoryStream>(std::shared_ptr<MemoryStream>)>(
      L, "US.BF.STREAM_DECOMPRESS");
  gh::lua::registerCallbackType<std::shared_ptr<MemoryStream>(std::shared_ptr<MemoryStream>, int64_t)>(
      L, "US.BF.STREAM_DECOMPRESS_SIZE");
}

}  // namespace gh::script
