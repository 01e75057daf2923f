// Builders of asset-bundle fixtures: byte writers, LZMA and LZ4 helpers,
// containers of each family and serialized files of each generation, laid
// out field by field as the readers expect them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ByteArray.h"

namespace gh::fixtures {

// Appends numbers in a chosen byte order, strings and padding.
class ByteWriter {
 public:
  explicit ByteWriter(bool bigEndian = true) : bigEndian(bigEndian) {}
  bool bigEndian;
  Bytes bytes;

  ByteWriter& u8(uint8_t v) { bytes.push_back(v); return *this; }
  ByteWriter& i16(int16_t v) { return put(static_cast<uint16_t>(v), 2); }
  ByteWriter& u16(uint16_t v) { return put(v, 2); }
  ByteWriter& i32(int32_t v) { return put(static_cast<uint32_t>(v), 4); }
  ByteWriter& u32(uint32_t v) { return put(v, 4); }
  ByteWriter& i64(int64_t v) { return put(static_cast<uint64_t>(v), 8); }
  ByteWriter& f32(float v);
  ByteWriter& f64(double v);
  ByteWriter& strz(std::string_view text);
  ByteWriter& raw(const Bytes& data) { bytes.insert(bytes.end(), data.begin(), data.end()); return *this; }
  ByteWriter& raw(std::string_view text) { bytes.insert(bytes.end(), text.begin(), text.end()); return *this; }
  ByteWriter& zeros(size_t n) { bytes.insert(bytes.end(), n, 0); return *this; }
  ByteWriter& align(size_t alignment);
  // int32 length, the bytes, then padding to 4.
  ByteWriter& alignedString(std::string_view text);
  size_t size() const { return bytes.size(); }
  void patchU32(size_t at, uint32_t v);

 private:
  ByteWriter& put(uint64_t v, int width);
};

// -- Compression ---------------------------------------------------------------

Bytes lz4Block(const Bytes& data);
// 5 property bytes (lc 3, lp 0, pb 2, 8 MiB dictionary) and raw LZMA1 data,
// coded with liblzma's `preset`.
Bytes lzmaRaw(const Bytes& data, uint32_t preset = 6);
// The same with the 8-byte little-endian size field after the properties.
Bytes lzmaWithSize(const Bytes& data);
// The ".lz4" envelope around a container.
Bytes lz4Envelope(const Bytes& container);

// -- Containers -----------------------------------------------------------------

struct Member {
  std::string name;
  Bytes data;
};

enum class Compression : int16_t { None = 0, Lzma = 1, Lz4 = 2, Lz4HC = 3 };

// "UnityRaw" (or another web signature given stored data) of format < 6 or > 6.
Bytes rawContainer(const std::vector<Member>& members, int32_t format = 3, int16_t dataOffset = 0);
// "UnityWeb" / "úúúúúúúú": the directory and data as one LZMA stream with size field.
Bytes webContainer(const std::vector<Member>& members, const std::string& signature = "UnityWeb", int32_t format = 3);

struct BlockLayout {
  std::string signature = "UnityFS";
  int32_t format = 6;
  Compression tableCompression = Compression::Lz4HC;
  bool tableAtEnd = false;
  Compression blockCompression = Compression::Lz4HC;
  // Decoded bytes per block; the data of all members is cut into blocks this big.
  size_t blockSize = 1 << 17;
  std::string versionPlayer = "5.x.x";
  std::string versionEngine = "2017.4.3f1";
  uint32_t lzmaPreset = 6;  // for LZMA blocks
};

// One block as it lies in the container.
struct StoredBlock {
  int32_t decodedSize;
  Bytes bytes;
};

// The block-based layout; under a web signature it gets the padding byte.
// `blocks`, when given, receives the stored blocks in container order.
Bytes blockContainer(const std::vector<Member>& members, const BlockLayout& layout = {},
                     std::vector<StoredBlock>* blocks = nullptr);

// -- Serialized files -------------------------------------------------------------

struct TreeNode {
  std::string type;
  std::string name;
  int32_t size = -1;
  int32_t flags = 0;
  std::vector<TreeNode> children;
  // Generation 14+: write this (offset, selector) pair for the type instead of
  // resolving the text.
  std::optional<std::pair<uint16_t, uint16_t>> typeRef;
};

// A type-tree node in one call.
TreeNode treeNode(std::string type, std::string name, std::vector<TreeNode> children = {}, int32_t flags = 0,
                  int32_t size = -1);

struct TypeEntry {
  int32_t classId = 0;
  int16_t scriptIndex = -1;      // generation 16+
  bool leadingZeroWord = false;  // generation 16+: a zero word the reader skips 16 bytes for
  std::optional<TreeNode> root;  // the tree (root node with its children)
};

struct ObjectEntry {
  int64_t pathId = 0;
  int32_t typeKey = 0;     // generations below 16: Type1
  uint16_t classId = 0;    // generations below 16: Type2
  int32_t typeIndex = 0;   // generation 16+
  Bytes data;
};

struct SerializedFile {
  int32_t generation = 17;
  std::string version = "5.6.3f1";
  int32_t platform = 13;
  bool littleEndian = true;  // order of everything after the header (generations 8+)
  bool typeTrees = true;     // generation 14+
  std::vector<TypeEntry> types;
  std::vector<ObjectEntry> objects;
  std::vector<std::pair<std::string, std::string>> shared;  // (aName, fileName)
  uint32_t dataOffset = 0;   // 0: chosen by the writer
};

// The metadata is little-endian for generations 6 and 7, as their readers expect.
Bytes serializedFile(const SerializedFile& file);
// The byte order object bytes must use for `file`.
bool objectsLittleEndian(const SerializedFile& file);

// The same members in a container of each family and layout the reader
// knows: raw, web, UnityFS with LZ4 and with LZMA blocks, and the web
// signature in format 6 with its table at the end; with a label each.
std::vector<std::pair<std::string, Bytes>> everyContainerFamily(const std::vector<Member>& members);

// -- Object payloads ----------------------------------------------------------------

// The fields of one texture object (class 28) that textureObject() lays out.
struct TextureObjectFields {
  std::string name = "tex";
  int32_t width = 2;
  int32_t height = 2;
  int32_t format = 4;
  Bytes pixels;
  std::vector<int32_t> version{5, 6};  // the file's version numbers (major, minor)
  int32_t platform = 13;
  int32_t generation = 17;
  std::string streamPath;  // non-empty: pixels in a separate stream file
  uint32_t streamOffset = 0;
  uint32_t streamSize = 0;
};

// A texture object laid out for the texture reader.
Bytes textureObject(const TextureObjectFields& spec, bool littleEndian);

// Texture-like bytes: smooth gradients with noise, so that LZ4 and LZMA find
// some but not all redundancy, as in real atlases.
Bytes texturePixels(size_t size, uint32_t seed);

}  // namespace gh::fixtures
