// Feeds hostile byte streams through the socket worker's frame cutter with
// the worker's buffer and slot sizes, received in chunks whose sizes the
// input chooses. The frames cut must be exactly those a plain reading of the
// stream gives, each whole and at most a slot; cutting must stop at the first
// whole frame longer than a slot, and a receive that fills the buffer ends
// the stream, as in the worker.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "net/SocketFrameCutter.h"
#include "net/SocketManager.h"

namespace {

using gh::fuzz::check;

constexpr int32_t BUFFER = SocketManager::RECV_BUFF_SIZE;
constexpr int32_t SLOT = SocketManager::RECV_SLOT_SIZE;

// The frames of `stream` read one after the other: whole frames until the
// stream ends inside one or a whole frame is longer than a slot.
struct Reading {
  std::vector<size_t> offsets;  // where each whole frame starts
  bool tooLong = false;
};
Reading read(const uint8_t* stream, size_t size) {
  Reading r;
  size_t off = 0;
  while (off + 2 < size) {
    const size_t frame = static_cast<size_t>(stream[off] | (stream[off + 1] << 8)) + 3;
    if (off + frame > size) break;
    if (frame > static_cast<size_t>(SLOT)) {
      r.tooLong = true;
      break;
    }
    r.offsets.push_back(off);
    off += frame;
  }
  return r;
}

class Slots final : public gh::FrameSlots {
 public:
  uint8_t* acquire() override { return slot_.data(); }
  void commit() override {
    const size_t frame = static_cast<size_t>(slot_[0] | (slot_[1] << 8)) + 3;
    check(frame <= slot_.size());
    frames.emplace_back(slot_.begin(), slot_.begin() + static_cast<std::ptrdiff_t>(frame));
  }
  std::vector<std::vector<uint8_t>> frames;

 private:
  std::vector<uint8_t> slot_ = std::vector<uint8_t>(SLOT);
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Receive sizes cycle through 1 .. 16,384 bytes picked by the first byte.
  const size_t chunkBase = 1 + static_cast<size_t>(data[0]) * 64;
  const uint8_t* stream = data + 1;
  const size_t streamSize = size - 1;

  std::vector<uint8_t> buffer(BUFFER);
  int32_t length = 0;
  size_t fed = 0;
  Slots slots;
  bool tooLong = false;
  bool bufferFull = false;
  for (size_t round = 0; fed < streamSize && !tooLong && !bufferFull; ++round) {
    const size_t want = chunkBase + (round * 977) % 4096;
    const size_t n = std::min({want, streamSize - fed, static_cast<size_t>(BUFFER - length)});
    std::memcpy(buffer.data() + length, stream + fed, n);
    length += static_cast<int32_t>(n);
    fed += n;
    if (length == BUFFER) {
      bufferFull = true;
      break;
    }
    const gh::CutResult cut = gh::cutFrames(buffer.data(), length, SLOT, slots);
    check(length >= 0 && length < BUFFER);
    tooLong = cut.stop == gh::CutStop::TooLong;
    check(cut.stop != gh::CutStop::NoSlot);
  }

  const Reading expected = read(stream, streamSize);
  if (!bufferFull) {
    check(tooLong == expected.tooLong);
    check(slots.frames.size() == expected.offsets.size());
  } else {
    check(slots.frames.size() <= expected.offsets.size());
  }
  for (size_t i = 0; i < slots.frames.size(); ++i) {
    const std::vector<uint8_t>& frame = slots.frames[i];
    check(std::memcmp(frame.data(), stream + expected.offsets[i], frame.size()) == 0);
  }
  return 0;
}
