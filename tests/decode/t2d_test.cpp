#include "decode/T2D.h"

#include <gtest/gtest.h>

#include "decode/DecodeError.h"
#include "support/AssetWriter.h"

using gh::Bytes;
using gh::fixtures::SerializedFile;
using gh::fixtures::TextureObjectFields;

namespace {

// af owns the parsed file; texture is a plain pointer obtained from its table, to be used only
// while af lives. Moving a Loaded does not move the AF, which stays where it is on the heap.
struct Loaded {
  std::unique_ptr<US::AF> af;
  const US::APD* texture;
};

Loaded load(const TextureObjectFields& spec, const std::string& versionText) {
  SerializedFile f;
  f.generation = spec.generation;
  f.version = versionText;
  f.platform = spec.platform;
  gh::fixtures::TypeEntry type;
  type.classId = 28;
  f.types = {type};
  f.typeTrees = false;
  gh::fixtures::ObjectEntry object;
  object.pathId = 5;
  object.typeKey = 28;
  object.classId = 28;
  object.data = gh::fixtures::textureObject(spec, gh::fixtures::objectsLittleEndian(f));
  object.data.resize(object.data.size() + 8, 0xEE);  // something after the texture
  f.objects = {object};
  auto reader = std::make_shared<US::EndianBinaryReader>(std::make_shared<gh::MemoryStream>(gh::fixtures::serializedFile(f)),
                                                         US::EndianType::BigEndian);
  Loaded loaded{std::make_unique<US::AF>("CAB", reader), nullptr};
  if (!loaded.af->valid) throw std::runtime_error(loaded.af->parseError);
  loaded.texture = loaded.af->preloadTable.find(5);
  return loaded;
}

TEST(T2DTest, LayoutFollowsTheEngineVersion) {
  const struct {
    const char* versionText;
    std::vector<int32_t> numbers;
    bool mipFlag;
    int32_t lightmap;
    int32_t colorSpace;
  } cases[] = {
      {"5.6.3f1", {5, 6}, false, 3, 1}, {"4.7.2f1", {4, 7}, true, 3, 1},  {"5.1.0f1", {5, 1}, true, 3, 1},
      {"5.2.0f1", {5, 2}, false, 3, 1}, {"2017.1.0f3", {2017, 1}, false, 3, 1}, {"3.4.0f1", {3, 4}, true, 3, 0},
      {"3.5.0f1", {3, 5}, true, 3, 1},  {"2.6.0f1", {2, 6}, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.versionText);
    TextureObjectFields spec;
    spec.name = "Atlas";
    spec.width = 4;
    spec.height = 2;
    spec.format = 4;
    spec.pixels = Bytes(32, 0x5A);
    spec.version = c.numbers;
    const Loaded l = load(spec, c.versionText);
    const US::T2D t(*l.texture, true);
    EXPECT_EQ(t.n, "Atlas");
    EXPECT_EQ(t.a, 4);
    EXPECT_EQ(t.b, 2);
    EXPECT_EQ(t.tt, 4);
    EXPECT_EQ(t.m_CompleteImageSize, 32);
    EXPECT_EQ(t.m_MipMap, c.mipFlag);
    EXPECT_EQ(t.m_MipCount, c.mipFlag ? 0 : 1);
    EXPECT_TRUE(t.m_IsReadable);
    EXPECT_EQ(t.m_TextureDimension, 2);
    EXPECT_EQ(t.m_MipBias, 0.5f);
    EXPECT_EQ(t.m_WrapMode, 1);
    EXPECT_EQ(t.m_LightmapFormat, c.lightmap);
    EXPECT_EQ(t.m_ColorSpace, c.colorSpace);
    EXPECT_EQ(t.image_data_size, 32);
    ASSERT_TRUE(t.d);
    EXPECT_EQ(*t.d, spec.pixels);
    EXPECT_EQ(l.af->a_Stream->Position(), l.texture->Offset + l.texture->Size - 8);
  }
}

TEST(T2DTest, PixelsInAStreamFileAreNotLoaded) {
  TextureObjectFields spec;
  spec.version = {5, 3};
  spec.streamPath = "archive:/CAB-1/CAB-1.resS";
  spec.streamOffset = 4096;
  spec.streamSize = 65536;
  const Loaded l = load(spec, "5.3.4f1");
  const US::T2D t(*l.texture, true);
  EXPECT_FALSE(t.d);
  EXPECT_EQ(t.path, spec.streamPath);
  EXPECT_EQ(t.offset, 4096u);
  EXPECT_EQ(t.size, 65536u);
  EXPECT_EQ(t.image_data_size, 65536);
}

TEST(T2DTest, EmptyInlineDataBeforeStreamFiles) {
  TextureObjectFields spec;
  spec.version = {5, 2};
  spec.pixels = {};
  const Loaded l = load(spec, "5.2.0f1");
  const US::T2D t(*l.texture, true);
  ASSERT_TRUE(t.d);
  EXPECT_TRUE(t.d->empty());
  EXPECT_TRUE(t.path.empty());
  // Without the switch the pixels are not taken.
  EXPECT_FALSE(US::T2D(*l.texture, false).d);
}

TEST(T2DTest, PlatformMinusTwoSkipsTheObjectHeader) {
  for (int32_t gen : {9, 14, 17}) {
    SCOPED_TRACE(gen);
    TextureObjectFields spec;
    spec.platform = -2;
    spec.generation = gen;
    spec.name = "Header";
    spec.pixels = Bytes(16, 3);
    const Loaded l = load(spec, "5.6.3f1");
    ASSERT_EQ(l.af->platform, -2);
    const US::T2D t(*l.texture, true);
    EXPECT_EQ(t.n, "Header");
    EXPECT_EQ(*t.d, spec.pixels);
  }
}

TEST(T2DTest, FailuresEndTheRead) {
  TextureObjectFields spec;
  spec.pixels = Bytes(16, 1);
  Loaded l = load(spec, "5.6.3f1");
  l.af->version = {5};
  EXPECT_THROW(US::T2D(*l.texture, true), US::DecodeError);
  l.af->version = {5, 6};
  US::APD outside = *l.texture;
  outside.Offset = static_cast<uint32_t>(l.af->a_Stream->Length() - 6);
  EXPECT_THROW(US::T2D(outside, true), US::DecodeError);
}

}  // namespace
