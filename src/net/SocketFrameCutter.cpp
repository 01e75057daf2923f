#include "net/SocketFrameCutter.h"

#include <cstring>

namespace gh {

CutResult cutFrames(uint8_t* buffer, int32_t& length, int32_t slotSize, FrameSlots& slots) {
  CutResult result;
  int32_t off = 0;
  while (off + 2 < length) {
    const int32_t size = frameSize(buffer[off] | (buffer[off + 1] << 8));
    // A frame is judged only once it is whole: until then an announced size
    // beyond a slot just waits in the buffer like any partial frame.
    if (size > length - off) break;
    if (size > slotSize) {
      result.stop = CutStop::TooLong;
      result.frameSize = size;
      break;
    }
    uint8_t* slot = slots.acquire();
    if (slot == nullptr) {
      result.stop = CutStop::NoSlot;
      break;
    }
    std::memcpy(slot, buffer + off, static_cast<size_t>(size));
    slots.commit();
    ++result.frames;
    off += size;
  }
  if (off > 0) {
    std::memmove(buffer, buffer + off, static_cast<size_t>(length - off));
    length -= off;
  }
  return result;
}

}  // namespace gh
