// The one translation unit that compiles stb_image's implementation; only
// the decoders the engine needs.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
