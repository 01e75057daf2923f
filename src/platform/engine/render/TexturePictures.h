// Textures as the renderer samples them (RGBA8, top row first), converted
// once per texture and again only when its pixels change.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/engine/Texture2D.h"
#include "platform/engine/render/Raster.h"

namespace gh::engine::render {

// A texture's pixels as a picture; an empty picture when its format has no
// converter here or its pixels are fewer than its size needs.
Picture toPicture(const Texture2D& texture);

class TexturePictures {
 public:
  // The picture of `texture`, or nullptr when it cannot be drawn.
  const Picture* of(const std::shared_ptr<Texture2D>& texture);
  // Forgets the pictures of textures that are gone.
  void prune();

 private:
  struct Entry {
    std::weak_ptr<Texture2D> texture;
    uint64_t revision = 0;
    Picture picture;
  };
  std::unordered_map<const Texture2D*, Entry> entries_;
};

}  // namespace gh::engine::render
