#include "boot/SevenZipHelper.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace gh::lzma {
namespace {

// liblzma stores at least this much dictionary whatever the header says.
constexpr uint32_t kMinDictionary = 4096;
// No LZMA1 stream yields more than about 7,100 bytes per coded byte: every
// decoded bit shrinks the 32-bit range by at least the factor 2017/2048
// (adaptive probabilities stay within [31, 2017] of 2048), so one coded byte
// pays for at most ~364 bits, and the cheapest symbol, a repeated match of
// 273 bytes, takes 14 bits. A declared size beyond this bound is refused
// before anything is allocated for it.
constexpr uint64_t kMaxBytesPerCodedByte = 8192;
// First output buffer when the size is unknown or large; grown by doubling.
constexpr size_t kInitialOutput = 64 * 1024;

// -- Error texts ------------------------------------------------------------

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("LZMA: " + what); }

std::string hexByte(uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

[[noreturn]] void failCoder(lzma_ret ret, const char* coder, size_t codedOffset) {
  switch (ret) {
    case LZMA_MEM_ERROR:
      throw std::bad_alloc();
    case LZMA_OPTIONS_ERROR:
      fail(std::string(coder) + " refused the coder settings");
    case LZMA_DATA_ERROR:
      fail("damaged data near coded byte " + std::to_string(codedOffset));
    case LZMA_BUF_ERROR:
      fail("the data ends early, after " + std::to_string(codedOffset) + " coded bytes");
    default:
      fail(std::string(coder) + " failed with liblzma code " + std::to_string(static_cast<int>(ret)));
  }
}

// -- Coder settings ---------------------------------------------------------

struct Settings {
  uint32_t lc, lp, pb, dictionarySize;
};

// The properties byte is (pb * 5 + lp) * 9 + lc.
Settings parseHeader(std::span<const uint8_t> header) {
  if (header.size() < kHeaderSize) throw std::runtime_error(text::kTooShort);
  uint32_t d = header[0];
  if (d >= 9 * 5 * 5) fail("invalid properties byte " + hexByte(header[0]));
  Settings s{};
  s.lc = d % 9;
  d /= 9;
  s.lp = d % 5;
  s.pb = d / 5;
  // liblzma's LZMA1 coder supports lc + lp up to 4, which covers every
  // encoder setting in use.
  if (s.lc + s.lp > LZMA_LCLP_MAX)
    fail("unsupported properties byte " + hexByte(header[0]) + " (lc + lp above " + std::to_string(LZMA_LCLP_MAX) +
         ")");
  s.dictionarySize = static_cast<uint32_t>(header[1]) | static_cast<uint32_t>(header[2]) << 8 |
                     static_cast<uint32_t>(header[3]) << 16 | static_cast<uint32_t>(header[4]) << 24;
  return s;
}

lzma_options_lzma baseOptions() {
  lzma_options_lzma opt;
  std::memset(&opt, 0, sizeof opt);
  if (lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT)) fail("liblzma has no default preset");
  opt.preset_dict = nullptr;
  opt.preset_dict_size = 0;
  opt.ext_flags = 0;
  return opt;
}

// Runs `strm` to the end of its input, growing `out` from `produced` on;
// stops at the stream's end or when `limit` bytes exist.
lzma_ret pump(lzma_stream& strm, Bytes& out, size_t limit) {
  for (;;) {
    const size_t produced = out.size() - strm.avail_out;
    if (strm.avail_out == 0 && produced < limit) {
      const size_t grown = std::min(limit, std::max(kInitialOutput, out.size() * 2));
      out.resize(grown);
      strm.next_out = out.data() + produced;
      strm.avail_out = grown - produced;
    }
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    if (ret != LZMA_OK) return ret;
    if (strm.avail_out == 0 && out.size() >= limit) return LZMA_OK;
  }
}

struct StreamGuard {
  lzma_stream strm = LZMA_STREAM_INIT;
  ~StreamGuard() { lzma_end(&strm); }
};

}  // namespace

std::array<uint8_t, kHeaderSize> headerOf(const Profile& profile) {
  const uint32_t d = profile.dictionarySize;
  // lc 3, lp 0, pb 2.
  return {static_cast<uint8_t>((2 * 5 + 0) * 9 + 3), static_cast<uint8_t>(d), static_cast<uint8_t>(d >> 8),
          static_cast<uint8_t>(d >> 16), static_cast<uint8_t>(d >> 24)};
}

bool startsWithHeader(std::span<const uint8_t> bytes, const Profile& profile) {
  const auto header = headerOf(profile);
  return bytes.size() >= kHeaderSize && std::equal(header.begin(), header.end(), bytes.begin());
}

Bytes encode(std::span<const uint8_t> input, const Profile& profile) {
  lzma_options_lzma opt = baseOptions();
  // A dictionary larger than the input buys nothing and costs the match
  // finder's tables; the header still names the profile's size, which any
  // decoder accepts for data coded with a smaller window.
  opt.dict_size = static_cast<uint32_t>(
      std::clamp<uint64_t>(input.size(), kMinDictionary, profile.dictionarySize));
  opt.lc = 3;
  opt.lp = 0;
  opt.pb = 2;
  opt.mode = LZMA_MODE_NORMAL;
  opt.nice_len = profile.niceLength;
  opt.mf = LZMA_MF_BT4;
  opt.depth = 0;
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

  StreamGuard guard;
  lzma_stream& strm = guard.strm;
  if (const lzma_ret ret = lzma_raw_encoder(&strm, filters); ret != LZMA_OK) failCoder(ret, "encoder", 0);

  const auto header = headerOf(profile);
  Bytes out(kHeaderSize + kSizeFieldSize + std::max(kInitialOutput, input.size() / 2));
  std::copy(header.begin(), header.end(), out.begin());
  const uint64_t size = input.size();
  for (size_t i = 0; i < kSizeFieldSize; ++i) out[kHeaderSize + i] = static_cast<uint8_t>(size >> (8 * i));

  strm.next_in = input.data();
  strm.avail_in = input.size();
  strm.next_out = out.data() + kHeaderSize + kSizeFieldSize;
  strm.avail_out = out.size() - kHeaderSize - kSizeFieldSize;
  const lzma_ret ret = pump(strm, out, SIZE_MAX);
  if (ret != LZMA_STREAM_END) failCoder(ret, "encoder", 0);
  out.resize(out.size() - strm.avail_out);
  return out;
}

Bytes decode(std::span<const uint8_t> header, std::span<const uint8_t> coded, int64_t size, size_t* consumed) {
  const Settings s = parseHeader(header);
  if (size < -1) fail("negative uncompressed size " + std::to_string(size));
  const bool known = size >= 0;
  const uint64_t bound = (static_cast<uint64_t>(coded.size()) + 1) * kMaxBytesPerCodedByte;
  if (known && static_cast<uint64_t>(size) > bound)
    fail("declared size " + std::to_string(size) + " cannot come from " + std::to_string(coded.size()) +
         " coded bytes");
  if (consumed) *consumed = 0;
  if (size == 0) return {};
  const uint64_t limit = known ? static_cast<uint64_t>(size) : bound;
  if (limit > SIZE_MAX) throw std::bad_alloc();

  lzma_options_lzma opt = baseOptions();
  opt.lc = s.lc;
  opt.lp = s.lp;
  opt.pb = s.pb;
  // No match reaches further back than the output is long, so the window
  // never needs to exceed it; this keeps a hostile header from costing 4 GiB.
  opt.dict_size = static_cast<uint32_t>(std::clamp<uint64_t>(limit, kMinDictionary, std::max(s.dictionarySize, kMinDictionary)));
  // A known size ends the data; an end marker right after it is accepted.
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(opt, known ? static_cast<uint64_t>(size) : UINT64_MAX);
  const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

  StreamGuard guard;
  lzma_stream& strm = guard.strm;
  if (const lzma_ret ret = lzma_raw_decoder(&strm, filters); ret != LZMA_OK) failCoder(ret, "decoder", 0);

  Bytes out(std::min<uint64_t>(limit, std::max<uint64_t>(kInitialOutput, coded.size() * 4ull)));
  strm.next_in = coded.data();
  strm.avail_in = coded.size();
  strm.next_out = out.data();
  strm.avail_out = out.size();
  const lzma_ret ret = pump(strm, out, static_cast<size_t>(limit));
  const size_t read = coded.size() - strm.avail_in;
  if (ret != LZMA_STREAM_END) {
    if (ret == LZMA_OK) {
      if (known) fail("the decoder did not stop at the declared size " + std::to_string(size));
      fail("no end marker within " + std::to_string(limit) + " bytes");
    }
    failCoder(ret, "decoder", read);
  }
  out.resize(out.size() - strm.avail_out);
  if (known && out.size() != static_cast<uint64_t>(size))
    fail("the data ends after " + std::to_string(out.size()) + " of " + std::to_string(size) + " bytes");
  if (consumed) *consumed = read;
  return out;
}

Bytes decodeSized(std::span<const uint8_t> stream, size_t* consumed) {
  if (stream.size() < kHeaderSize) throw std::runtime_error(text::kTooShort);
  if (stream.size() < kHeaderSize + kSizeFieldSize) throw std::runtime_error(text::kCantRead);
  uint64_t size = 0;
  for (size_t i = 0; i < kSizeFieldSize; ++i) size |= static_cast<uint64_t>(stream[kHeaderSize + i]) << (8 * i);
  return decode(stream.first(kHeaderSize), stream.subspan(kHeaderSize + kSizeFieldSize), static_cast<int64_t>(size),
                consumed);
}

}  // namespace gh::lzma

namespace SevenZip::Compression::LZMA {
namespace {

std::span<const uint8_t> bytesOf(const gh::ByteArray& bytes) {
  if (!bytes) return {};
  return {bytes->data(), bytes->size()};
}

std::span<const uint8_t> regionOf(const MemoryRegionStream& stream) {
  if (!stream.base()) return {};
  return {stream.base(), static_cast<size_t>(stream.Length())};
}

}  // namespace

const std::array<CoderPropID, 8> SevenZipHelper::propIDs = {
    CoderPropID::DictionarySize, CoderPropID::PosStateBits, CoderPropID::LitContextBits, CoderPropID::LitPosBits,
    CoderPropID::Algorithm,      CoderPropID::NumFastBytes, CoderPropID::MatchFinder,    CoderPropID::EndMarker,
};

const std::array<SevenZipHelper::PropertyValue, 8> SevenZipHelper::properties = {
    PropertyValue(dictionary),
    PropertyValue(int32_t{2}),
    PropertyValue(int32_t{3}),
    PropertyValue(int32_t{0}),
    PropertyValue(int32_t{2}),
    PropertyValue(static_cast<int32_t>(gh::lzma::kMemoryProfile.niceLength)),
    PropertyValue(std::string("bt4")),
    PropertyValue(eos),
};

gh::ByteArray SevenZipHelper::Compress(const gh::ByteArray& inputBytes) {
  return gh::makeByteArray(gh::lzma::encode(bytesOf(inputBytes), gh::lzma::kMemoryProfile));
}

gh::ByteArray SevenZipHelper::Decompress(const gh::ByteArray& inputBytes) {
  return gh::makeByteArray(gh::lzma::decodeSized(bytesOf(inputBytes)));
}

gh::ByteArray SevenZipHelper::Decompress(MemoryRegionStream& newInStream) {
  newInStream.setPosition(0);
  gh::ByteArray result = gh::makeByteArray(gh::lzma::decodeSized(regionOf(newInStream)));
  newInStream.setPosition(0);
  return result;
}

std::shared_ptr<gh::MemoryStream> SevenZipHelper::StreamDecompress(gh::MemoryStream& newInStream) {
  newInStream.setPosition(0);
  const std::span<const uint8_t> input(newInStream.buffer());
  size_t consumed = 0;
  gh::Bytes bytes = gh::lzma::decodeSized(input, &consumed);
  newInStream.setPosition(static_cast<int64_t>(gh::lzma::kHeaderSize + gh::lzma::kSizeFieldSize + consumed));
  return std::make_shared<gh::MemoryStream>(std::move(bytes));
}

std::shared_ptr<gh::MemoryStream> SevenZipHelper::StreamDecompress(gh::MemoryStream& newInStream, int64_t outSize) {
  newInStream.setPosition(0);
  const std::span<const uint8_t> input(newInStream.buffer());
  if (input.size() < gh::lzma::kHeaderSize) throw std::runtime_error(gh::lzma::text::kTooShort);
  size_t consumed = 0;
  gh::Bytes bytes =
      gh::lzma::decode(input.first(gh::lzma::kHeaderSize), input.subspan(gh::lzma::kHeaderSize), outSize, &consumed);
  newInStream.setPosition(static_cast<int64_t>(gh::lzma::kHeaderSize + consumed));
  return std::make_shared<gh::MemoryStream>(std::move(bytes));
}

bool SevenZipHelper::isCompress(const gh::ByteArray& bytes) {
  return gh::lzma::startsWithHeader(bytesOf(bytes), gh::lzma::kMemoryProfile);
}

bool SevenZipHelper::isCompress(MemoryRegionStream* bytes) {
  if (!bytes || bytes->Length() < static_cast<int64_t>(gh::lzma::kHeaderSize)) return false;
  bytes->setPosition(0);
  return gh::lzma::startsWithHeader(regionOf(*bytes), gh::lzma::kMemoryProfile);
}

}  // namespace SevenZip::Compression::LZMA
