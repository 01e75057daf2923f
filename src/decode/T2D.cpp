/*
 * Fills a texture object from its serialized form in one forward pass, all inside the constructor.
 * The reader is the source file's own, so the constructor first seeks to the object's offset, and
 * from there each read starts where the one before it ended. The reads must therefore stay in
 * exactly this order, with the file's platform and version deciding which of them take place.
 */
#include "decode/T2D.h"

#include "decode/DecodeError.h"

namespace US {

namespace {
constexpr int32_t kPlatformWithObjectHeader = -2;
}

T2D::T2D(const APD& preloadData, bool readSwitch, gh::ByteArray reuse) {
  AF& file = *preloadData.sourceFile;
  if (file.version.size() < 2) throw DecodeError(messages::shortVersion(file.version.size()));
  const int32_t major = file.version[0];
  const int32_t minor = file.version[1];
  EndianBinaryReader& reader = *file.a_Stream;

  reader.setPosition(preloadData.Offset);
  if (file.platform == kPlatformWithObjectHeader) {
    reader.ReadUInt32();
    PPtrHelpers::ReadPPtr(file);
    PPtrHelpers::ReadPPtr(file);
  }
  n = reader.ReadAlignedString(reader.ReadInt32());
  a = reader.ReadInt32();
  b = reader.ReadInt32();
  m_CompleteImageSize = reader.ReadInt32();
  tt = reader.ReadInt32();
  // Up to 5.1 a boolean is stored here, from 5.2 on an integer; the member not read keeps its
  // default.
  if (major < 5 || (major == 5 && minor <= 1)) {
    m_MipMap = reader.ReadBoolean();
  } else {
    m_MipCount = reader.ReadInt32();
  }
  m_IsReadable = reader.ReadBoolean();
  m_ReadAllowed = reader.ReadBoolean();
  reader.AlignStream(4);
  m_ImageCount = reader.ReadInt32();
  m_TextureDimension = reader.ReadInt32();
  m_FilterMode = reader.ReadInt32();
  m_Aniso = reader.ReadInt32();
  m_MipBias = reader.ReadSingle();
  m_WrapMode = reader.ReadInt32();
  if (major == 2017) {
    reader.ReadInt32();
    reader.ReadInt32();
  }
  if (major >= 3) {
    m_LightmapFormat = reader.ReadInt32();
    if (major > 3 || minor >= 5) m_ColorSpace = reader.ReadInt32();
  }
  image_data_size = reader.ReadInt32();
  // From 5.3 on, an inline size of zero is followed by a reference to pixels kept elsewhere, whose
  // size then replaces the zero. A non-empty path also keeps `d` from being loaded below.
  if (image_data_size == 0 && ((major == 5 && minor > 2) || major >= 6)) {
    offset = reader.ReadUInt32();
    size = reader.ReadUInt32();
    image_data_size = static_cast<int32_t>(size);
    path = reader.ReadAlignedString(reader.ReadInt32());
  }
  if (path.empty() && readSwitch) {
    d = reuse ? std::move(reuse) : gh::makeByteArray();
    reader.ReadBytesInto(image_data_size, *d);
  }
}

}  // namespace US
