// Writes the demo's sample asset bundle to the path given: a UnityFS
// container (LZ4 blocks) holding one serialized file with an 8x8 RGBA
// picture and two class-213 objects. Made with the test fixtures' writer at
// build time, so a new user has a bundle for `gamehost bundle` at once and
// the demo has one to decode.
#include <cstdio>
#include <fstream>

#include "support/SampleBundle.h"

namespace {

// A gradient: red grows to the right, green upwards, blue constant.
gh::Bytes gradient(int width, int height) {
  gh::Bytes pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      pixels.push_back(static_cast<uint8_t>(x * 255 / (width - 1)));
      pixels.push_back(static_cast<uint8_t>(y * 255 / (height - 1)));
      pixels.push_back(160);
      pixels.push_back(255);
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
    return 2;
  }
  gh::fixtures::SampleBundle bundle;
  gh::fixtures::TextureObjectFields picture;
  picture.name = "demo_picture";
  picture.width = picture.height = 8;
  picture.format = 4;  // RGBA32
  picture.pixels = gradient(picture.width, picture.height);
  bundle.textures = {picture};
  bundle.dictionaries = {{"demo_greeting", 1}, {"demo_answer", 42}};
  bundle.layout.blockCompression = gh::fixtures::Compression::Lz4;
  bundle.layout.versionEngine = bundle.version;
  const gh::Bytes bytes = gh::fixtures::sampleBundle(bundle);

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
