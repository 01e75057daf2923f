// The UI widgets scripts drive: Text, Image, RawImage, Button with its
// onClick, Toggle, Canvas, and the values they take (Color, Rect, Sprite,
// Texture2D). Color and Rect are values: reading one gives a copy, so
// `text.color.r = 0` changes nothing; assign a whole Color instead.
#include <stdexcept>

#include "platform/engine/Camera.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ui.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/UiValues.h"
#include "script/bind/bind_parts.h"

namespace gh::script {
namespace {

namespace engine = gh::engine;
using gh::lua::ClassBuilder;
using engine::Color;
using engine::Rect;

constexpr int kMaxTextureSide = 16384;

struct TextAnchors {};
struct RectTransformUtility {};

void bindValues(lua_State* L) {
  ClassBuilder<Color>(L, "Color")
      .staticFunction(
          "New", [] { return std::make_shared<Color>(Color{0, 0, 0, 0}); },
          [](float r, float g, float b) { return std::make_shared<Color>(Color{r, g, b, 1}); },
          [](float r, float g, float b, float a) { return std::make_shared<Color>(Color{r, g, b, a}); })
      .staticProperty("white", [] { return Color{1, 1, 1, 1}; })
      .staticProperty("black", [] { return Color{0, 0, 0, 1}; })
      .staticProperty("clear", [] { return Color{0, 0, 0, 0}; })
      .field("r", &Color::r)
      .field("g", &Color::g)
      .field("b", &Color::b)
      .field("a", &Color::a);
  ClassBuilder<Rect>(L, "Rect")
      .staticFunction("New", [](float x, float y, float width, float height) {
        return std::make_shared<Rect>(Rect{x, y, width, height});
      })
      .field("x", &Rect::x)
      .field("y", &Rect::y)
      .field("width", &Rect::width)
      .field("height", &Rect::height);
  ClassBuilder<TextAnchors>(L, "TextAnchor")
      .staticConstant("UpperLeft", engine::TextAnchor::UpperLeft)
      .staticConstant("UpperCenter", engine::TextAnchor::UpperCenter)
      .staticConstant("UpperRight", engine::TextAnchor::UpperRight)
      .staticConstant("MiddleLeft", engine::TextAnchor::MiddleLeft)
      .staticConstant("MiddleCenter", engine::TextAnchor::MiddleCenter)
      .staticConstant("MiddleRight", engine::TextAnchor::MiddleRight)
      .staticConstant("LowerLeft", engine::TextAnchor::LowerLeft)
      .staticConstant("LowerCenter", engine::TextAnchor::LowerCenter)
      .staticConstant("LowerRight", engine::TextAnchor::LowerRight);
}

void bindTextures(lua_State* L) {
  using engine::Texture2D;
  ClassBuilder<Texture2D>(L, "Texture2D")
      // A readable RGBA32 texture of transparent black pixels.
      .staticFunction("New",
                      [](int32_t width, int32_t height) {
                        if (width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide)
                          throw std::invalid_argument("Texture2D.New: size " + std::to_string(width) + "x" +
                                                      std::to_string(height) + " is outside 1 to 16384");
                        auto texture = std::make_shared<Texture2D>(width, height, Texture2D::kRGBA32, false);
                        texture->LoadRawTextureData(Bytes(static_cast<size_t>(width) * height * 4));
                        return texture;
                      })
      .property("width", [](Texture2D& t) { return t.width(); })
      .property("height", [](Texture2D& t) { return t.height(); })
      .property("format", [](Texture2D& t) { return t.format(); })
      .field("name", &Texture2D::name)
      .method("LoadImage", [](Texture2D& t, const ByteArray& bytes) { return bytes && t.LoadImage(*bytes); })
      .method("GetPixel", [](Texture2D& t, int32_t x, int32_t y) {
        const auto p = t.GetPixel(x, y);
        return Color{p[0], p[1], p[2], p[3]};
      });
  ClassBuilder<engine::Sprite>(L, "Sprite")
      .staticFunction(
          "Create",
          [](std::shared_ptr<Texture2D> texture, Rect rect, engine::Vector2 pivot) {
            if (!texture) throw gh::lua::ArgumentError(1, "Texture2D expected, got nil");
            return std::make_shared<engine::Sprite>(engine::Sprite{texture, rect, pivot, texture->name});
          })
      .property("texture", [](engine::Sprite& s) { return s.texture; })
      .property("rect", [](engine::Sprite& s) { return s.rect; })
      .property("pivot", [](engine::Sprite& s) { return s.pivot; })
      .field("name", &engine::Sprite::name);
}

void bindWidgets(lua_State* L) {
  using engine::Image;
  using engine::RawImage;
  using engine::Text;
  ClassBuilder<Text>(L, "Text")
      .property(
          "text", [](Text& t) { return t.text(); }, [](Text& t, std::string text) { t.setText(std::move(text)); })
      .field("color", &Text::color)
      .field("fontSize", &Text::fontSize)
      .field("alignment", &Text::alignment)
      .field("raycastTarget", &Text::raycastTarget);
  ClassBuilder<Image>(L, "Image")
      .property(
          "fillAmount", [](Image& i) { return i.fillAmount(); }, [](Image& i, float v) { i.setFillAmount(v); })
      .field("color", &Image::color)
      .field("sprite", &Image::sprite)
      .field("raycastTarget", &Image::raycastTarget)
      .field("material", &Image::material);
  ClassBuilder<RawImage>(L, "RawImage")
      .field("texture", &RawImage::texture)
      .field("color", &RawImage::color)
      .field("uvRect", &RawImage::uvRect)
      .field("raycastTarget", &RawImage::raycastTarget)
      .method("SetNativeSize", &RawImage::SetNativeSize);

  using Clicked = engine::UnityEvent<>;
  ClassBuilder<Clicked>(L, "Button.ButtonClickedEvent")
      .method("AddListener", [](Clicked& e, Clicked::Listener l) { e.AddListener(std::move(l)); })
      .method("RemoveListener", [](Clicked& e, Clicked::Listener l) { e.RemoveListener(l); })
      .method("RemoveAllListeners", &Clicked::RemoveAllListeners)
      .method("Invoke", [](Clicked& e) { e.Invoke(); });
  ClassBuilder<engine::Button>(L, "Button")
      .property("onClick", [](engine::Button& b) { return b.onClick; })
      .field("interactable", &engine::Button::interactable);

  using Changed = engine::UnityEvent<bool>;
  ClassBuilder<Changed>(L, "Toggle.ToggleEvent")
      .method("AddListener", [](Changed& e, Changed::Listener l) { e.AddListener(std::move(l)); })
      .method("RemoveListener", [](Changed& e, Changed::Listener l) { e.RemoveListener(l); })
      .method("RemoveAllListeners", &Changed::RemoveAllListeners)
      .method("Invoke", [](Changed& e, bool on) { e.Invoke(on); });
  ClassBuilder<engine::Toggle>(L, "Toggle")
      .property(
          "isOn", [](engine::Toggle& t) { return t.isOn(); }, [](engine::Toggle& t, bool on) { t.setIsOn(on); })
      .property("onValueChanged", [](engine::Toggle& t) { return t.onValueChanged; })
      .field("interactable", &engine::Toggle::interactable);
  ClassBuilder<engine::Canvas>(L, "Canvas")
      .field("renderMode", &engine::Canvas::renderMode)
      .field("sortingOrder", &engine::Canvas::sortingOrder);
}

// Layout: the element's own rectangle, and hit tests in screen pixels
// against the rectangle it covers under its canvas.
void bindLayout(lua_State* L) {
  using engine::RectTransform;
  ClassBuilder<RectTransform>(L, "RectTransform")
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta)
      .field("pivot", &RectTransform::pivot)
      .field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .property("rect", [](RectTransform& r) { return r.rect(); });
  // The camera argument is taken and unused: the canvas covers the screen.
  auto contains = [](RectTransform& r, engine::Vector2 p) {
    const std::optional<Rect> area = r.screenRect();
    return area && p.x >= area->x && p.x < area->x + area->width && p.y >= area->y && p.y < area->y + area->height;
  };
  ClassBuilder<RectTransformUtility>(L, "RectTransformUtility")
      .staticFunction("RectangleContainsScreenPoint", contains,
                      [contains](RectTransform& r, engine::Vector2 p, std::shared_ptr<engine::Camera>) {
                        return contains(r, p);
                      });
}

}  // namespace

void bindUi(lua_State* L) {
  bindValues(L);
  bindTextures(L);
  bindWidgets(L);
  bindLayout(L);
}

}  // namespace gh::script
