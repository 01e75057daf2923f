/*
 * Opens one container and presents its contents as a JSON document, a text summary or files on
 * disk. The BundleInspection constructor does the main work: it copies each member's bytes, parses
 * members long enough for a header and decodes their textures, and the three output functions then
 * work from that result. Object dictionaries are collected only while the JSON is built. A member
 * that does not parse or an object that does not decode keeps its error text beside it and the
 * rest carries on, whereas a container that cannot be opened throws.
 */
#include "decode/BundleInspector.h"

#include <openssl/evp.h>

#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "decode/DecodeError.h"
#include "decode/Describe.h"
#include "decode/ExtractionNames.h"
#include "decode/TexturePixels.h"
#include "platform/Format.h"

namespace US {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Compared with Type2, the class id, and not with Type1, which is the type key.
constexpr uint16_t kTextureClass = 28;
// JSON writers recurse per nesting level; a hostile type tree can nest
// dictionaries far deeper than any honest object does.
constexpr int kMaxJsonDepth = 256;

gh::Bytes readAll(gh::Stream& stream) {
  gh::Bytes bytes(static_cast<size_t>(stream.Length()));
  // Rewound before and after the copy, because the constructor parses the asset from this same
  // stream afterwards.
  stream.setPosition(0);
  size_t done = 0;
  while (done < bytes.size()) {
    // Read takes a 32-bit count and may return less than asked, so the copy runs in a loop with
    // pieces of at most 1 GiB.
    const int32_t n = stream.Read(bytes.data() + done, 0,
                                  static_cast<int32_t>(std::min<size_t>(bytes.size() - done, 1u << 30)));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // If the stream ends early, only the bytes actually read are kept.
  bytes.resize(done);
  stream.setPosition(0);
  return bytes;
}

// Caught in assetJson like other exceptions, so a dictionary that nests too deeply costs only its
// own entry.
class DepthExceeded : public std::runtime_error {
 public:
  DepthExceeded()
      : std::runtime_error("the dictionary nests deeper than " + std::to_string(kMaxJsonDepth) + " levels") {}
};

Json toJson(const ObjectDictionary& dictionary, int depth) {
  // The outermost dictionary is passed in at depth 1, so 256 levels are accepted and the 257th
  // throws.
  if (depth > kMaxJsonDepth) throw DepthExceeded();
  Json out = Json::object();
  for (const auto& [key, value] : dictionary) {
    out[key] = std::visit(
        [depth](const auto& v) -> Json {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, DictionaryRef>) {
            // A null reference becomes an empty object, so the key still appears in the output.
            return v ? toJson(*v, depth + 1) : Json::object();
          } else if constexpr (std::is_same_v<V, float>) {
            // Widened without rounding, so 0.1f is written as 0.10000000149011612.
            return static_cast<double>(v);
          } else {
            return v;
          }
        },
        value);
  }
  return out;
}

Json textureJson(const InspectedTexture& t) {
  Json out;
  out["m_PathID"] = t.m_PathID;
  // A texture that failed to decode yields just its path id and the error.
  if (!t.texture) {
    out["error"] = t.error;
    return out;
  }
  const T2D& tex = *t.texture;
  out["n"] = tex.n;
  out["a"] = tex.a;
  out["b"] = tex.b;
  out["tt"] = tex.tt;
  out["image_data_size"] = tex.image_data_size;
  out["path"] = tex.path;
  // Null means that the texture holds no pixel data, which is different from the digest of empty
  // data.
  out["md5"] = tex.d ? Json(md5Hex(*tex.d)) : Json(nullptr);
  return out;
}

Json assetJson(const InspectedMember& member) {
  AF& asset = *member.asset;
  Json out;
  out["valid"] = asset.valid;
  out["fileGen"] = asset.fileGen;
  // Only the header was read; the other fields would be defaults.
  if (!AF::supportsGeneration(asset.fileGen)) {
    out["error"] = member.error;
    return out;
  }
  out["m_Version"] = asset.m_Version;
  out["version"] = asset.version;
  out["buildType"] = asset.buildType;
  out["platform"] = asset.platform;
  out["littleEndian"] = asset.a_Stream->endian != EndianType::BigEndian;
  if (!asset.valid) out["error"] = member.error;
  Json objects = Json::array();
  // Listed whether or not the file is valid, unlike the dictionaries below.
  for (const auto& [id, object] : asset.preloadTable) {
    objects.push_back(
        Json{{"m_PathID", id}, {"Type1", object.Type1}, {"Type2", object.Type2}, {"Offset", object.Offset},
             {"Size", object.Size}});
  }
  out["objects"] = std::move(objects);
  Json textureList = Json::array();
  for (const InspectedTexture& t : member.textures) textureList.push_back(textureJson(t));
  out["textures"] = std::move(textureList);
  Json dictionaries = Json::array();
  if (asset.valid) {
    for (const auto& [id, object] : asset.preloadTable) {
      // Without a type tree there is nothing to describe the object by, so it gets no entry and
      // this list can be shorter than "objects".
      if (!asset.ClassStructures.count(object.Type1)) continue;
      Json entry{{"m_PathID", id}, {"Type2", object.Type2}};
      // The try block covers a single object, so a failure is recorded in its entry and the loop
      // goes on.
      try {
        ObjectDictionary dictionary;
        Describe::collect(object, dictionary);
        entry["value"] = toJson(dictionary, 1);
      } catch (const std::exception& e) {
        entry["error"] = failureReport(e);
      }
      dictionaries.push_back(std::move(entry));
    }
  }
  out["dictionaries"] = std::move(dictionaries);
  return out;
}

void writeFile(const fs::path& path, const gh::Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test because buffered bytes may be written only now, and a full disk would
  // otherwise go unnoticed.
  out.close();
  if (!out) throw std::runtime_error("cannot write \"" + path.string() + "\"");
}

// Metadata size, file size, generation and data offset: what any generation
// starts with.
constexpr size_t kSerializedHeaderSize = 16;

std::string unsupportedGeneration(int32_t generation) {
  return "serialized-file generation " + std::to_string(generation) +
         " is not one this reader supports (6 to 9, 14 to 17)";
}

// A container the reader does not lay out is an error for the inspector,
// though not for the decode worker: nothing would be listed.
std::unique_ptr<BF> openContainer(const std::string& fileName) {
  // The error_code overload reports through the status instead of throwing. Only a missing path
  // and a directory get their own message here; other problems surface when BF reads the file.
  std::error_code ec;
  const fs::file_status status = fs::status(fileName, ec);
  if (status.type() == fs::file_type::not_found) throw std::runtime_error("no such file");
  if (fs::is_directory(status)) throw std::runtime_error("is a directory");
  auto bundle = std::make_unique<BF>(fileName);
  if (bundle->recognised) return bundle;
  // The other known signatures set `recognised` for any format, so UnityFS is the only one that
  // can fail on its format number.
  if (bundle->signature == "UnityFS")
    throw std::runtime_error("UnityFS format " + std::to_string(bundle->format) +
                             " is not one this reader supports (format 6)");
  // The signature is whatever bytes precede the first null, so it is made printable before it
  // enters the message.
  throw std::runtime_error("not an asset bundle (signature \"" + gh::printable(bundle->signature) + "\")");
}

std::string column(const std::string& text, size_t width) {
  // Right-aligns the text: "28" in width 10 gets eight leading spaces. Longer text is kept whole
  // and pushes the row out of line.
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

// Gives 32 lower-case digits, high half of each byte first, so 0x0A becomes "0a".
std::string md5Hex(const gh::Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 digest failed");
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

// The container is opened in the initializer, so a failure there throws before any member is
// processed.
BundleInspection::BundleInspection(const std::string& fileName) : bundle(openContainer(fileName)) {
  for (const BF::MemoryAssetsFile& stored : bundle->MemoryAssetsFileList) {
    InspectedMember member;
    member.fileName = stored.fileName;
    member.bytes = readAll(*stored.memStream);
    // A short member is still listed, with its bytes but a null asset. Code that uses the members
    // has to test for that.
    if (member.bytes.size() < kSerializedHeaderSize) {
      members.push_back(std::move(member));
      continue;
    }
    auto reader = std::make_shared<EndianBinaryReader>(stored.memStream, EndianType::BigEndian);
    auto asset = std::make_unique<AF>(stored.fileName, reader);
    if (!AF::supportsGeneration(asset->fileGen)) {
      member.error = unsupportedGeneration(asset->fileGen);
    } else {
      // Done before the textures are decoded, so the asset already has its final version when T2D
      // works on its objects.
      applyContainerVersion(*asset, bundle->versionEngine, fileName);
      if (!asset->valid) member.error = asset->parseError;
      if (asset->valid) {
        for (const auto& [id, object] : asset->preloadTable) {
          if (object.Type2 != kTextureClass) continue;
          InspectedTexture texture;
          texture.m_PathID = id;
          try {
            texture.texture = std::make_unique<T2D>(object, true);
          } catch (const std::exception& e) {
            texture.error = failureReport(e);
          }
          // Failed textures are kept too, with a null texture and the error set, so each texture
          // object of a valid file has an entry.
          member.textures.push_back(std::move(texture));
        }
      }
    }
    // Moving the unique_ptr leaves the AF at the same address, so the objects' sourceFile pointers
    // stay valid when the member list grows.
    member.asset = std::move(asset);
    members.push_back(std::move(member));
  }
}

Json toJson(BundleInspection& inspection) {
  const BF& bf = *inspection.bundle;
  // The JSON type keeps insertion order, so the order of these assignments is the order of the
  // keys in the output.
  Json doc;
  doc["signature"] = bf.signature;
  doc["format"] = bf.format;
  doc["versionPlayer"] = bf.versionPlayer;
  doc["versionEngine"] = bf.versionEngine;
  Json members = Json::array();
  for (InspectedMember& member : inspection.members) {
    Json entry;
    entry["fileName"] = member.fileName;
    entry["size"] = member.bytes.size();
    entry["md5"] = md5Hex(member.bytes);
    // Null marks a member too short for a header; other members get an object, even when parsing
    // failed.
    entry["asset"] = member.asset ? assetJson(member) : Json(nullptr);
    members.push_back(std::move(entry));
  }
  doc["members"] = std::move(members);
  return doc;
}

void writeSummary(const BundleInspection& inspection, std::ostream& out) {
  const BF& bf = *inspection.bundle;
  out << "signature      " << bf.signature << "\n"
      << "format         " << bf.format << "\n"
      << "versionPlayer  " << bf.versionPlayer << "\n"
      << "versionEngine  " << bf.versionEngine << "\n"
      << "members        " << inspection.members.size() << "\n";
  for (const InspectedMember& member : inspection.members) {
    out << "\n" << member.fileName << "  " << member.bytes.size() << " bytes\n";
    if (!member.asset) {
      out << "  not a serialized file: too short for a header\n";
      continue;
    }
    const AF& asset = *member.asset;
    if (!AF::supportsGeneration(asset.fileGen)) {
      out << "  not a serialized file this reader understands: " << member.error << "\n";
      continue;
    }
    out << "  generation " << asset.fileGen << ", engine " << asset.m_Version << ", platform " << asset.platform
        << ", " << (asset.a_Stream->endian == EndianType::BigEndian ? "big-endian" : "little-endian") << ", "
        << asset.preloadTable.size() << " object(s)\n";
    // Does not skip the member: objects in the table of an invalid file are still printed below.
    if (!asset.valid) out << "  invalid: " << member.error << "\n";
    if (asset.preloadTable.empty()) continue;
    // Finds a texture by path id while the rows follow the object table. The pointers refer into
    // member.textures, which does not change during the loop.
    std::map<int64_t, const InspectedTexture*> textures;
    for (const InspectedTexture& t : member.textures) textures[t.m_PathID] = &t;
    out << "  " << column("path id", 20) << column("class id", 10) << column("offset", 12) << column("size", 12)
        << "\n";
    for (const auto& [id, object] : asset.preloadTable) {
      out << "  " << column(std::to_string(id), 20) << column(std::to_string(object.Type2), 10)
          << column(std::to_string(object.Offset), 12) << column(std::to_string(object.Size), 12);
      auto it = textures.find(id);
      if (it != textures.end()) {
        const InspectedTexture& t = *it->second;
        if (t.texture) {
          out << "  texture \"" << t.texture->n << "\" " << t.texture->a << "x" << t.texture->b << " format "
              << t.texture->tt;
          if (!t.texture->path.empty()) out << " in " << t.texture->path;
        } else {
          out << "  texture unreadable: " << t.error;
        }
      }
      out << "\n";
    }
  }
}

// Runs two passes over the members, sharing one ExtractionNames: the first writes the members and
// settles their names, the second adds texture folders named after them. An existing file at a
// target path is overwritten, and a failed write throws and ends the extraction.
Extraction extract(const BundleInspection& inspection, const fs::path& directory) {
  Extraction result;
  ExtractionNames names;
  std::vector<std::string> placed;
  for (size_t i = 0; i < inspection.members.size(); ++i) {
    const InspectedMember& member = inspection.members[i];
    // placed[i] stays matched to members[i], which the second pass relies on. The second argument
    // carries the index, such as "member_3".
    placed.push_back(names.place(member.fileName, "member_" + std::to_string(i)));
    const fs::path path = directory / fs::u8path(placed.back());
    writeFile(path, member.bytes);
    result.written.push_back(path);
  }
  for (size_t i = 0; i < inspection.members.size(); ++i) {
    const InspectedMember& member = inspection.members[i];
    bool anyPixels = false;
    // Checked beforehand so that a member without pixel data does not claim a folder name.
    for (const InspectedTexture& t : member.textures) anyPixels |= t.texture && t.texture->d;
    if (!anyPixels) continue;
    const fs::path folder = directory / fs::u8path(names.place(placed[i] + ".textures", "textures"));
    for (const InspectedTexture& t : member.textures) {
      if (!t.texture || !t.texture->d) continue;
      const T2D& tex = *t.texture;
      const fs::path raw = folder / (std::to_string(t.m_PathID) + ".raw");
      // Written before the PNG is attempted, so the raw pixels are on disk even if the conversion
      // fails.
      writeFile(raw, *tex.d);
      result.written.push_back(raw);
      std::optional<gh::Bytes> png;
      try {
        // When textureToRgba returns no image, the PNG is left out without a warning; a
        // runtime_error adds one.
        if (auto image = gh::textureToRgba(tex.tt, tex.a, tex.b, *tex.d)) png = gh::encodePng(*image);
      } catch (const std::runtime_error& e) {
        result.warnings.push_back(member.fileName + " texture " + std::to_string(t.m_PathID) + ": " + e.what());
      }
      // Written outside the try block, because writeFile also throws runtime_error and a failed
      // write must not be reduced to a conversion warning.
      if (png) {
        const fs::path path = folder / (std::to_string(t.m_PathID) + ".png");
        writeFile(path, *png);
        result.written.push_back(path);
      }
    }
  }
  return result;
}

}  // namespace US
