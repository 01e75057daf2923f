// `US::T2D`: a texture object (class id 28): name, size, pixel format,
// sampling settings and, when stored inline, the pixel bytes. The layout
// follows the engine version of the file that holds it.
#pragma once

#include <cstdint>
#include <string>

#include "decode/AF.h"
#include "platform/ByteArray.h"

namespace US {

class T2D {
 public:
  // readSwitch: load the inline pixel bytes into `d` (otherwise `d` stays
  // absent); into `reuse` when given, which then becomes `d`, so that a
  // caller reading the same texture again need not allocate its pixels anew.
  T2D(const APD& preloadData, bool readSwitch, gh::ByteArray reuse = nullptr);

  std::string n;
  int32_t a = 0;
  int32_t b = 0;
  int32_t m_CompleteImageSize = 0;
  int32_t tt = 0;
  bool m_MipMap = false;
  int32_t m_MipCount = 0;  // newer layout only
  bool m_IsReadable = false;
  bool m_ReadAllowed = false;
  int32_t m_ImageCount = 0;
  int32_t m_TextureDimension = 0;
  int32_t m_FilterMode = 0;
  int32_t m_Aniso = 0;
  float m_MipBias = 0;
  int32_t m_WrapMode = 0;
  int32_t m_LightmapFormat = 0;
  int32_t m_ColorSpace = 0;
  int32_t image_data_size = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  std::string path;
  gh::ByteArray d;
};

}  // namespace US
