// Streams as native objects: `MemoryRegionStream` over a native region and
// the growable `System.IO.MemoryStream`. Seek origins are 0 (begin),
// 1 (current) and 2 (end).
#include <stdexcept>

#include "platform/MemoryRegionStream.h"
#include "platform/Stream.h"
#include "platform/lua/Bind.h"
#include "script/bind/StreamArgs.h"
#include "script/bind/bind_parts.h"

namespace gh::script {
namespace {

using gh::lua::ClassBuilder;

// The 3 in the error is the script argument position: self is 1, offset 2 and origin 3. The test
// comes before the cast, so that no value outside 0 to 2 becomes a SeekOrigin.
SeekOrigin originOf(int32_t origin) {
  if (origin < 0 || origin > 2) throw gh::lua::ArgumentError(3, "seek origin 0, 1 or 2 expected");
  return static_cast<SeekOrigin>(origin);
}

// The members both stream classes share; self is argument 1.
template <class S>
void bindStreamMembers(ClassBuilder<S>& builder) {
  builder
      .method("Read",
              [](S& s, const ByteArray& buffer, int32_t offset, int32_t count) {
                // Read gets a bare pointer and cannot know the array's size, so the range has to
                // be checked first. The 2 is the buffer's argument position.
                checkRange(buffer, offset, count, 2);
                return s.Read(buffer->data(), offset, count);
              })
      .method("Write",
              [](S& s, const ByteArray& buffer, int32_t offset, int32_t count) {
                // Same order as in Read: check offset and count against the array, then hand over
                // the pointer.
                checkRange(buffer, offset, count, 2);
                s.Write(buffer->data(), offset, count);
              })
      .method("Seek", [](S& s, int64_t offset, int32_t origin) { return s.Seek(offset, originOf(origin)); })
      .method("ReadByte", [](S& s) { return s.ReadByte(); })
      .method("Close", [](S& s) { s.Close(); })
      .property("Length", [](S& s) { return s.Length(); })
      .property(
          "Position", [](S& s) { return s.Position(); }, [](S& s, int64_t position) { s.setPosition(position); });
}

}  // namespace

// Both classes get the shared members from the template, then add their own to the same builder.
void bindStreams(lua_State* L) {
  ClassBuilder<MemoryRegionStream> region(L, "MemoryRegionStream");
  bindStreamMembers(region);
  region.property("CanWrite", [](MemoryRegionStream& s) { return s.CanWrite(); })
      .property("Capacity", [](MemoryRegionStream& s) { return s.Capacity(); });

  ClassBuilder<MemoryStream> memory(L, "System.IO.MemoryStream");
  bindStreamMembers(memory);
  memory
      .staticFunction("New", [] { return std::make_shared<MemoryStream>(); },
                      [](const ByteArray& bytes) {
                        // A null array gives an empty stream; otherwise the array's bytes are
                        // passed by value.
                        return std::make_shared<MemoryStream>(bytes ? *bytes : Bytes());
                      })
      .method("ToArray", [](MemoryStream& s) { return makeByteArray(s.ToArray()); });
}

}  // namespace gh::script
