// A read-only stream over a slice of bytes kept alive by a shared owner.
//
// The container reader hands out member files as views of one decoded buffer
// instead of one copy per member: overlapping directory entries then cost
// nothing, and the buffer lives exactly as long as some member needs it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ByteArray.h"
#include "platform/Stream.h"

namespace gh {

// Immutable bytes shared by views; `data` points into storage owned by `owner`.
struct SharedBytes {
  std::shared_ptr<const void> owner;
  const uint8_t* data = nullptr;
  int64_t size = 0;

  static SharedBytes adopt(Bytes bytes);
};

class ByteViewStream final : public ReadOnlyStream {
 public:
  // The view [offset, offset + length) of `bytes`; the caller keeps it inside.
  ByteViewStream(SharedBytes bytes, int64_t offset, int64_t length);
  explicit ByteViewStream(SharedBytes bytes) : ByteViewStream(bytes, 0, bytes.size) {}

  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Length() const override { return length_; }
  int64_t Position() const override { return position_; }
  void setPosition(int64_t position) override;
  void Close() override { closed_ = true; }

  const uint8_t* data() const { return begin_; }

 private:
  void checkOpen() const;
  std::shared_ptr<const void> owner_;
  const uint8_t* begin_;
  int64_t length_;
  int64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace gh
