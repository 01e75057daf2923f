// Cuts the server's byte stream into frames.
//
// A frame is a 16-bit little-endian length L followed by L + 1 body bytes,
// L + 3 bytes in all; it is stored whole, length field included, in one slot.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gh {

// Where cut frames go: the receive queue, or a test's stand-in.
class FrameSlots {
 public:
  virtual ~FrameSlots() = default;
  // A slot of at least the slot size to copy the next frame into, or
  // nullptr to stop cutting (the connection is gone).
  virtual uint8_t* acquire() = 0;
  // The slot returned by the last `acquire` now holds a frame.
  virtual void commit() = 0;
};

enum class CutStop {
  NeedMore,  // the rest of the buffer is not a whole frame yet
  TooLong,   // the next frame is whole but longer than a slot: the stream is unusable
  NoSlot,    // `acquire` gave up
};

struct CutResult {
  CutStop stop = CutStop::NeedMore;
  int32_t frames = 0;     // frames committed
  int32_t frameSize = 0;  // with TooLong: the size the length field announced
};

// Total size of a frame whose length field is `lengthField`.
constexpr int32_t frameSize(int32_t lengthField) { return lengthField + 3; }

// Cuts whole frames from buffer[0, length) into `slots` (each `slotSize`
// bytes), oldest first, then moves the bytes it did not consume to the start
// of the buffer and stores their count in `length`.
CutResult cutFrames(uint8_t* buffer, int32_t& length, int32_t slotSize, FrameSlots& slots);

}  // namespace gh
