/*
 * Builds asset files in memory for tests: serialized files with type trees and objects, texture
 * payloads, and the raw, web and block containers that wrap such files as members. Everything is
 * appended to a ByteWriter, whose bigEndian flag applies to each number at the moment it is
 * written, so the order of flag changes and writes matters. Sizes and offsets that come before the
 * data they describe are either computed in advance or patched in afterwards.
 */
#include "support/AssetWriter.h"

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <bit>
#include <map>
#include <random>
#include <stdexcept>

namespace gh::fixtures {

TreeNode treeNode(std::string type, std::string name, std::vector<TreeNode> children, int32_t flags, int32_t size) {
  TreeNode n;
  n.type = std::move(type);
  n.name = std::move(name);
  n.size = size;
  n.flags = flags;
  n.children = std::move(children);
  return n;
}

// Writes the low `width` bytes of v and drops the rest. For 0x1234 and width 2 the shifts are 8
// and 0 in big-endian order, giving 12 34, and 0 and 8 in little-endian order, giving 34 12.
ByteWriter& ByteWriter::put(uint64_t v, int width) {
  for (int i = 0; i < width; ++i) {
    const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
    bytes.push_back(static_cast<uint8_t>(v >> shift));
  }
  return *this;
}

ByteWriter& ByteWriter::f32(float v) { return put(std::bit_cast<uint32_t>(v), 4); }
ByteWriter& ByteWriter::f64(double v) { return put(std::bit_cast<uint64_t>(v), 8); }

ByteWriter& ByteWriter::strz(std::string_view text) {
  raw(text);
  return u8(0);
}

// Pads relative to the start of this writer's own buffer: 5 bytes aligned to 4 get three zeros, an
// already aligned buffer gets none.
ByteWriter& ByteWriter::align(size_t alignment) {
  while (bytes.size() % alignment) bytes.push_back(0);
  return *this;
}

// The length prefix leaves out the padding. "abcde" in an aligned buffer takes 4 + 5 + 3 = 12
// bytes and stores 5.
ByteWriter& ByteWriter::alignedString(std::string_view text) {
  i32(static_cast<int32_t>(text.size()));
  raw(text);
  return align(4);
}

// Overwrites four existing bytes in the writer's current byte order. It does not grow the buffer:
// at() throws when the position lies beyond the end.
void ByteWriter::patchU32(size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(v >> (bigEndian ? 8 * (3 - i) : 8 * i));
}

// -- Compression ---------------------------------------------------------------

Bytes lz4Block(const Bytes& data) {
  // Reserves the worst case, since incompressible input grows slightly; the real length is cut to
  // size afterwards.
  Bytes out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
  const int n = LZ4_compress_HC(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                                static_cast<int>(data.size()), static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT);
  if (n <= 0) throw std::runtime_error("lz4Block: compression failed");
  out.resize(static_cast<size_t>(n));
  return out;
}

namespace {

// Used by the encoder and also written into the properties, so the two cannot disagree.
constexpr uint32_t kDictionary = 1u << 23;

Bytes lzmaEncode(const Bytes& data, uint32_t preset = 6) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, preset);
  options.dict_size = kDictionary;
  // These three values are tied to the property byte 0x5D in lzmaProperties: (pb * 5 + lp) * 9 +
  // lc = (2 * 5 + 0) * 9 + 3 = 93. They are set after the preset, which fills in the whole
  // structure and would overwrite them.
  options.lc = 3;
  options.lp = 0;
  options.pb = 2;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&stream, filters) != LZMA_OK) throw std::runtime_error("lzma: encoder");
  // The single lzma_code call below must finish the stream, so the buffer has room for data that
  // does not shrink: 100 bytes of input get 1174.
  Bytes out(data.size() + data.size() / 2 + 1024);
  stream.next_in = data.data();
  stream.avail_in = data.size();
  stream.next_out = out.data();
  stream.avail_out = out.size();
  const lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
  if (ret != LZMA_STREAM_END) throw std::runtime_error("lzma: encoding failed");
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  return out;
}

void lzmaProperties(ByteWriter& w) {
  w.u8(0x5D);
  // The dictionary size is little-endian whatever order the caller's writer uses, so the flag is
  // switched for this one number and then restored.
  const bool big = w.bigEndian;
  w.bigEndian = false;
  w.u32(kDictionary);
  w.bigEndian = big;
}

}  // namespace

// Five property bytes followed directly by the stream. The decoded size is not included and has to
// be stored elsewhere.
Bytes lzmaRaw(const Bytes& data, uint32_t preset) {
  ByteWriter w;
  lzmaProperties(w);
  return w.raw(lzmaEncode(data, preset)).bytes;
}

// Puts the decoded size as eight little-endian bytes between the properties and the stream, which
// makes a 13-byte header.
Bytes lzmaWithSize(const Bytes& data) {
  ByteWriter w(false);
  lzmaProperties(w);
  w.i64(static_cast<int64_t>(data.size()));
  return w.raw(lzmaEncode(data)).bytes;
}

Bytes lz4Envelope(const Bytes& container) {
  const Bytes stored = lz4Block(container);
  ByteWriter w(false);
  w.i32(0).i32(static_cast<int32_t>(container.size())).i32(static_cast<int32_t>(stored.size())).i32(0);
  return w.raw(stored).bytes;
}

// -- Containers -----------------------------------------------------------------

namespace {

// Directory and member data of a web or raw container, offsets from `base`.
Bytes directoryAndData(const std::vector<Member>& members) {
  ByteWriter dir;
  // The directory's size must be known first, as the members' offsets count from its start: 4
  // bytes for the count, then for each member its name, a zero and two 4-byte numbers. A single
  // member "a" gives 4 + 1 + 1 + 8 = 14, so its data starts at 14.
  size_t dirSize = 4;
  for (const Member& m : members) dirSize += m.name.size() + 1 + 8;
  dir.i32(static_cast<int32_t>(members.size()));
  size_t offset = dirSize;
  for (const Member& m : members) {
    dir.strz(m.name).i32(static_cast<int32_t>(offset)).i32(static_cast<int32_t>(m.data.size()));
    offset += m.data.size();
  }
  for (const Member& m : members) dir.raw(m.data);
  return dir.bytes;
}

void webHeader(ByteWriter& w, const std::string& signature, int32_t format) {
  w.strz(signature).i32(format).strz("5.x.x").strz("5.6.3f1");
  if (format < 6) w.i32(0);
}

}  // namespace

Bytes rawContainer(const std::vector<Member>& members, int32_t format, int16_t dataOffset) {
  ByteWriter w;
  webHeader(w, "UnityRaw", format);
  // The 20 bytes added are the six fields written below; changing those fields means changing this
  // sum.
  const size_t headerSize = w.size() + 2 + 2 + 4 + 4 + 8;
  // Zero asks for the first multiple of 4 after the header. With a format below 6 the header is 31
  // + 20 = 51 bytes, so the data starts at 52.
  if (dataOffset == 0) dataOffset = static_cast<int16_t>((headerSize + 3) / 4 * 4);
  const Bytes data = directoryAndData(members);
  w.i16(0).i16(dataOffset).i32(0).i32(1).i32(static_cast<int32_t>(data.size())).i32(static_cast<int32_t>(data.size()));
  // Checked before padding because the subtraction below is unsigned and would wrap to a huge
  // count.
  if (w.size() > static_cast<size_t>(dataOffset)) throw std::runtime_error("rawContainer: data offset too small");
  w.zeros(static_cast<size_t>(dataOffset) - w.size());
  return w.raw(data).bytes;
}

// Directory and data are compressed as one stream, so the member offsets refer to the decoded
// bytes. The decoded size is stored in the stream's own header, and the last header field stays 0.
Bytes webContainer(const std::vector<Member>& members, const std::string& signature, int32_t format) {
  ByteWriter w;
  webHeader(w, signature, format);
  const size_t headerSize = w.size() + 2 + 2 + 4 + 4 + 8;
  const auto dataOffset = static_cast<int16_t>((headerSize + 3) / 4 * 4);
  const Bytes stored = lzmaWithSize(directoryAndData(members));
  w.i16(0).i16(dataOffset).i32(0).i32(1).i32(static_cast<int32_t>(stored.size())).i32(0);
  w.zeros(static_cast<size_t>(dataOffset) - w.size());
  return w.raw(stored).bytes;
}

namespace {

Bytes compress(const Bytes& data, Compression c, uint32_t lzmaPreset = 6) {
  switch (c) {
    case Compression::Lzma: return lzmaRaw(data, lzmaPreset);
    case Compression::Lz4:
    case Compression::Lz4HC: return lz4Block(data);
    default: return data;
  }
}

}  // namespace

// Joins all members and cuts the result into blocks without regard to where a member ends. Members
// of 100 and 50 bytes with a block size of 64 give blocks of 64, 64 and 22, and the second member
// has offset 100 in the decoded data. When `stored` is given, it receives each block's decoded
// size and stored bytes.
Bytes blockContainer(const std::vector<Member>& members, const BlockLayout& layout, std::vector<StoredBlock>* stored) {
  Bytes all;
  for (const Member& m : members) all.insert(all.end(), m.data.begin(), m.data.end());

  ByteWriter table;
  table.zeros(16);
  struct Stored { int32_t decoded; Bytes bytes; };
  std::vector<Stored> blocks;
  // The second condition lets empty input through once, so that it still yields one empty block.
  // The block size must be above 0, as it is the loop's step.
  for (size_t at = 0; at < all.size() || (all.empty() && blocks.empty()); at += layout.blockSize) {
    const size_t n = std::min(layout.blockSize, all.size() - at);
    const Bytes piece(all.begin() + static_cast<std::ptrdiff_t>(at), all.begin() + static_cast<std::ptrdiff_t>(at + n));
    blocks.push_back({static_cast<int32_t>(n), compress(piece, layout.blockCompression, layout.lzmaPreset)});
    if (all.empty()) break;
  }
  table.i32(static_cast<int32_t>(blocks.size()));
  for (const Stored& b : blocks)
    table.i32(b.decoded).i32(static_cast<int32_t>(b.bytes.size())).i16(static_cast<int16_t>(layout.blockCompression));
  table.i32(static_cast<int32_t>(members.size()));
  int64_t offset = 0;
  for (const Member& m : members) {
    table.i64(offset).i64(static_cast<int64_t>(m.data.size())).i32(4).strz(m.name);
    offset += static_cast<int64_t>(m.data.size());
  }
  // An LZMA table carries its decoded size in front of the stream, whereas LZMA blocks do not,
  // since their sizes are listed in the table.
  const Bytes storedTable = layout.tableCompression == Compression::Lzma ? lzmaWithSize(table.bytes)
                                                                          : compress(table.bytes, layout.tableCompression);

  const bool web = layout.signature != "UnityFS";
  ByteWriter w;
  w.strz(layout.signature).i32(layout.format).strz(layout.versionPlayer).strz(layout.versionEngine);
  w.i64(0).i32(static_cast<int32_t>(storedTable.size())).i32(static_cast<int32_t>(table.size()));
  // The low bits name the table's compression; 0x80 says that the table follows the blocks.
  w.i32(static_cast<int32_t>(layout.tableCompression) | (layout.tableAtEnd ? 0x80 : 0));
  if (web) w.u8(0);
  if (!layout.tableAtEnd) w.raw(storedTable);
  for (const Stored& b : blocks) w.raw(b.bytes);
  if (layout.tableAtEnd) w.raw(storedTable);
  if (stored) {
    stored->clear();
    // Moves the bytes out of the blocks, so this has to come after they have been written to the
    // container.
    for (Stored& b : blocks) stored->push_back({b.decoded, std::move(b.bytes)});
  }
  return w.bytes;
}

// -- Serialized files -------------------------------------------------------------

namespace {

// Offsets of a few common names in the engine's shared name table (each name's
// offset in the 0-separated list of all 101 names).
const std::map<std::string, uint16_t>& commonNames() {
  static const std::map<std::string, uint16_t> names = {
      {"Array", 49},  {"Base", 55},   {"bool", 76},     {"data", 106},   {"float", 161},
      {"int", 222},   {"m_Name", 427}, {"size", 795},   {"string", 840}, {"vector", 981},
      {"UInt8", 928}, {"SInt64", 814}, {"Type*", 1051}, {"Vector2f", 988}};
  return names;
}

// Second half of a name reference: this value marks an offset into the shared table, 0 an offset
// into the tree's own strings.
constexpr uint16_t kCommonSelector = 0x8000;

TreeNode baseNode() {
  TreeNode node;
  node.type = "Base";
  node.name = "Base";
  return node;
}

// Writes a node and then its children, numbering them in that order. The index is passed by
// reference so that the count runs on across branches: the root is 0, its first child 1, and that
// child's children come before the root's second child.
void writeOldNode(ByteWriter& w, const TreeNode& node, int32_t& index) {
  w.strz(node.type).strz(node.name).i32(node.size).i32(index++).i32(node.type == "Array" ? 1 : 0).i32(1);
  w.i32(node.flags).i32(static_cast<int32_t>(node.children.size()));
  for (const TreeNode& child : node.children) writeOldNode(w, child, index);
}

struct FlatNode {
  const TreeNode* node;
  uint8_t depth;
};

// Lists parents before their children with their depth, which together preserve the shape of the
// tree. The entries point into `node`, which must outlive them.
void flatten(const TreeNode& node, uint8_t depth, std::vector<FlatNode>& out) {
  out.push_back({&node, depth});
  for (const TreeNode& child : node.children) flatten(child, static_cast<uint8_t>(depth + 1), out);
}

// "int" gives {222, 0x8000}. A name outside the shared table is appended to `local` on first use
// and found there again later.
std::pair<uint16_t, uint16_t> nameRef(const std::string& text, std::string& local) {
  auto it = commonNames().find(text);
  if (it != commonNames().end()) return {it->second, kCommonSelector};
  // The terminator is part of the search, so "ab" does not match the start of "abc". It may match
  // the end of "cab", which is fine because a string runs from its offset to the zero.
  const std::string needle = text + '\0';
  size_t at = local.find(needle);
  if (at == std::string::npos) {
    at = local.size();
    local += needle;
  }
  return {static_cast<uint16_t>(at), 0};
}

void writeNewTree(ByteWriter& w, const TreeNode& root) {
  std::vector<FlatNode> nodes;
  flatten(root, 0, nodes);
  std::string local;
  // The records go to a separate writer because the size of the string table is written before
  // them and is known only once every name has been resolved.
  ByteWriter records(w.bigEndian);
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TreeNode& n = *nodes[i].node;
    const auto type = n.typeRef ? *n.typeRef : nameRef(n.type, local);
    const auto name = nameRef(n.name, local);
    records.u16(1).u8(nodes[i].depth).u8(n.type == "Array" ? 1 : 0);
    records.u16(type.first).u16(type.second).u16(name.first).u16(name.second);
    records.i32(n.size).i32(static_cast<int32_t>(i)).i32(n.flags);
  }
  w.i32(static_cast<int32_t>(nodes.size())).i32(static_cast<int32_t>(local.size()));
  w.raw(records.bytes).raw(local);
}

int32_t typeKeyOf(const SerializedFile& file, const TypeEntry& type) {
  // Script types get negative keys from generation 16 on: index 0 becomes -1, index 2 becomes -3.
  if (file.generation >= 16 && type.scriptIndex >= 0) return -1 - type.scriptIndex;
  return type.classId;
}

void writeTypes(ByteWriter& w, const SerializedFile& file) {
  w.i32(static_cast<int32_t>(file.types.size()));
  for (const TypeEntry& type : file.types) {
    w.i32(type.classId);
    if (file.generation <= 13) {
      const TreeNode root = type.root.value_or(baseNode());
      int32_t index = 0;
      writeOldNode(w, root, index);
      continue;
    }
    if (file.generation >= 16) {
      w.u8(0).i16(type.scriptIndex);
      if (type.leadingZeroWord) w.zeros(16);
    }
    const int32_t key = typeKeyOf(file, type);
    // A type with a negative key has 16 more bytes in front of the 16 that every type has from
    // generation 14 on.
    if (key < 0) w.raw(Bytes(16, 0x11));
    w.raw(Bytes(16, 0x22));
    if (file.typeTrees) writeNewTree(w, type.root.value_or(baseNode()));
  }
}

// Where the reader ends up after the platform: it turns little-endian when the
// number it reads is above 255.
void writePlatform(ByteWriter& w, const SerializedFile& file) {
  // The platform itself is written in the file's declared order, everything after it in the order
  // a reader will have settled on.
  w.bigEndian = !file.littleEndian;
  w.i32(file.platform);
  w.bigEndian = !objectsLittleEndian(file);
}

void writeObjects(ByteWriter& w, const SerializedFile& file, const std::vector<uint32_t>& offsets) {
  w.i32(static_cast<int32_t>(file.objects.size()));
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const ObjectEntry& o = file.objects[i];
    if (file.generation >= 14) {
      w.align(4);
      w.i64(o.pathId);
    } else {
      w.i32(static_cast<int32_t>(o.pathId));
    }
    w.u32(offsets[i]).i32(static_cast<int32_t>(o.data.size()));
    // From generation 16 on an object refers to its type by position in the type list; before that
    // it stores the key and class directly.
    if (file.generation >= 16) {
      w.i32(o.typeIndex);
    } else {
      w.i32(o.typeKey).u16(o.classId).u16(0);
    }
    if (file.generation == 15) w.u8(0);
  }
}

void writeTail(ByteWriter& w, const SerializedFile& file) {
  if (file.generation >= 14) {
    w.i32(1).i32(0).align(4).i64(0);
  }
  w.i32(static_cast<int32_t>(file.shared.size()));
  for (const auto& [aName, fileName] : file.shared) w.strz(aName).zeros(20).strz(fileName);
}

std::vector<uint32_t> objectOffsets(const SerializedFile& file) {
  std::vector<uint32_t> offsets;
  uint32_t at = 0;
  for (const ObjectEntry& o : file.objects) {
    offsets.push_back(at);
    // Rounds each start up to a multiple of 8: objects of 5 and 12 bytes start at 0 and 8, and a
    // third one at 24.
    at = (at + static_cast<uint32_t>(o.data.size()) + 7) / 8 * 8;
  }
  return offsets;
}

void writeData(ByteWriter& w, const SerializedFile& file, const std::vector<uint32_t>& offsets, size_t dataOffset) {
  for (size_t i = 0; i < file.objects.size(); ++i) {
    // Fills the gap up to the object's start. The difference is unsigned, so the writer must not
    // have passed that position already.
    w.zeros(dataOffset + offsets[i] - w.size());
    w.raw(file.objects[i].data);
  }
}

}  // namespace

bool objectsLittleEndian(const SerializedFile& file) {
  if (file.generation == 6 || file.generation == 7) return true;
  const auto stored = static_cast<uint32_t>(file.platform);
  // The reader takes the number as big-endian. Platform 5 stored little-endian reads as
  // 0x05000000, above 255, so the rest is little-endian; stored big-endian it reads as 5. Platform
  // 0 reads as 0 either way, so the rest is big-endian even if littleEndian is set.
  const uint32_t read = file.littleEndian ? __builtin_bswap32(stored) : stored;
  return read > 255;
}

Bytes serializedFile(const SerializedFile& file) {
  const std::vector<uint32_t> offsets = objectOffsets(file);
  ByteWriter w;
  // Both sizes and the data offset are placeholders here and are patched once the layout is
  // complete.
  w.i32(0).i32(0).i32(file.generation).u32(0);
  if (file.generation >= 9) {
    w.zeros(4).strz(file.version);
    writePlatform(w, file);
    if (file.generation >= 14) w.u8(file.typeTrees ? 1 : 0);
    writeTypes(w, file);
    if (file.generation <= 13) w.zeros(4);
    writeObjects(w, file, offsets);
    writeTail(w, file);
    // Taken before the padding, and without the 16 bytes of the first four fields.
    const uint32_t metadataSize = static_cast<uint32_t>(w.size() - 16);
    w.align(16);
    const size_t dataOffset = file.dataOffset ? file.dataOffset : w.size();
    writeData(w, file, offsets, dataOffset);
    // The header is big-endian, but writing the platform may have left the writer little-endian.
    w.bigEndian = true;
    w.patchU32(0, metadataSize);
    w.patchU32(4, static_cast<uint32_t>(w.size()));
    w.patchU32(12, static_cast<uint32_t>(dataOffset));
    return w.bytes;
  }
  // Generations 6 to 8: object data first, metadata at the end.
  const size_t dataOffset = file.dataOffset ? file.dataOffset : 16;
  writeData(w, file, offsets, dataOffset);
  const size_t metadataStart = w.size();
  w.u8(0);
  if (file.generation >= 7) w.strz(file.version);
  if (file.generation == 8) {
    writePlatform(w, file);
  } else {
    w.bigEndian = false;
  }
  writeTypes(w, file);
  if (file.generation >= 7) w.zeros(4);
  writeObjects(w, file, offsets);
  writeTail(w, file);
  w.bigEndian = true;
  // Here the metadata is the end of the file, so its size is whatever follows the object data.
  w.patchU32(0, static_cast<uint32_t>(w.size() - metadataStart));
  w.patchU32(4, static_cast<uint32_t>(w.size()));
  w.patchU32(12, static_cast<uint32_t>(dataOffset));
  return w.bytes;
}

// -- Object payloads ----------------------------------------------------------------

Bytes textureObject(const TextureObjectFields& spec, bool littleEndian) {
  const int32_t major = spec.version.at(0);
  const int32_t minor = spec.version.at(1);
  ByteWriter w(!littleEndian);
  if (spec.platform == -2) {
    w.u32(0);
    for (int i = 0; i < 2; ++i) {
      w.i32(0);
      if (spec.generation >= 14) w.i64(7); else w.i32(7);
    }
  }
  w.alignedString(spec.name);
  w.i32(spec.width).i32(spec.height).i32(static_cast<int32_t>(spec.pixels.size())).i32(spec.format);
  // Up to version 5.1 this field is a single byte, from 5.2 on a 4-byte number.
  if (major < 5 || (major == 5 && minor <= 1)) w.u8(1); else w.i32(1);
  w.u8(1).u8(0).align(4);
  w.i32(1).i32(2).i32(1).i32(1).f32(0.5f).i32(1);
  if (major == 2017) w.i32(0).i32(0);
  if (major >= 3) {
    w.i32(3);
    if (major > 3 || minor >= 5) w.i32(1);
  }
  // With a stream path the inline data length is 0 and the position in the other file follows;
  // otherwise the pixels come right after their length.
  if (!spec.streamPath.empty()) {
    w.i32(0).u32(spec.streamOffset).u32(spec.streamSize).alignedString(spec.streamPath);
  } else {
    w.i32(static_cast<int32_t>(spec.pixels.size())).raw(spec.pixels);
  }
  return w.bytes;
}

std::vector<std::pair<std::string, Bytes>> everyContainerFamily(const std::vector<Member>& members) {
  BlockLayout lz4;
  // Small blocks make even short members span several of them.
  lz4.blockSize = 64;
  BlockLayout lzma;
  lzma.tableCompression = Compression::Lzma;
  lzma.blockCompression = Compression::Lzma;
  lzma.blockSize = 256;
  BlockLayout atEnd;
  atEnd.tableAtEnd = true;
  atEnd.blockCompression = Compression::None;
  atEnd.signature = "UnityWeb";
  return {{"raw", rawContainer(members)},
          {"web", webContainer(members)},
          {"UnityFS LZ4", blockContainer(members, lz4)},
          {"UnityFS LZMA", blockContainer(members, lzma)},
          {"web format 6, table at end", blockContainer(members, atEnd)}};
}

Bytes texturePixels(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(size);
  // A slow gradient, a fixed step per channel and noise from 0 to 7, cut to a byte. The standard
  // fixes the generator's sequence, so one seed gives the same pixels everywhere.
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>((i / 4 % 512) / 2 + (i % 4) * 40 + rng() % 8);
  return out;
}

}  // namespace gh::fixtures
