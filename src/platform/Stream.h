// Seekable byte streams: the common interface and the growable in-memory
// stream. `MemoryRegionStream` (platform/) is the other implementation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace gh {

enum class SeekOrigin { Begin, Current, End };

class Stream {
 public:
  virtual ~Stream() = default;

  // Copies up to `count` bytes into destination[offset...]; returns how many.
  virtual int32_t Read(uint8_t* destination, int32_t offset, int32_t count) = 0;
  // Writes count bytes from source[offset...] at the position, or throws
  // without writing anything.
  virtual void Write(const uint8_t* source, int32_t offset, int32_t count) = 0;
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  virtual void setPosition(int64_t position) = 0;
  virtual void Close() = 0;

  // One byte, or -1 at the end.
  int32_t ReadByte() {
    uint8_t b = 0;
    return Read(&b, 0, 1) == 1 ? b : -1;
  }
  // Copies from the position to the end into `target`.
  void CopyTo(Stream& target);
};

// A growable in-memory stream that owns its bytes.
class MemoryStream final : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override;
  void Write(const uint8_t* source, int32_t offset, int32_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Length() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void setPosition(int64_t position) override;
  void Close() override { closed_ = true; }

  const std::vector<uint8_t>& buffer() const { return bytes_; }
  std::vector<uint8_t> ToArray() const { return bytes_; }
  std::vector<uint8_t> release() { position_ = 0; return std::move(bytes_); }

 private:
  void checkOpen() const;
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace gh
