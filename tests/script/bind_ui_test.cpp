// The UI widgets, their events and textures from scripts.
#include <gtest/gtest.h>

// This test's own copy of the PNG writer, kept private to it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "ScriptBindTest.h"
#include "platform/engine/Engine.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ui.h"

namespace {

// Builds on ScriptBindTest for running Lua and reading its globals, and adds the engine whose
// objects the scripts look up by path. The engine is a member, so it is constructed after the base
// fixture and destroyed before it, and each test starts with a fresh one.
class UiBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  gh::engine::Engine engine;
};

TEST_F(UiBindTest, WidgetsTakeTheirValues) {
  auto& object = engine.createObject("Canvas/Panel");
  auto text = object.AddComponent<gh::engine::Text>();
  auto image = object.AddComponent<gh::engine::Image>();
  auto raw = object.AddComponent<gh::engine::RawImage>();
  run(R"(
    local o = GameObject.Find('Canvas/Panel')
    local text = o:GetComponent(typeof(Text))
    text.text = 'loading'
    text.color = Color.New(1, 0, 0)
    text.color.g = 1          -- a copy: changes nothing
    text.fontSize = 20
    text.alignment = TextAnchor.MiddleCenter
    local image = o:GetComponent(typeof(Image))
    image.fillAmount = 1.5    -- the widget keeps it in [0, 1]
    local tex = Texture2D.New(4, 2)
    tex.name = 'bar'
    image.sprite = Sprite.Create(tex, Rect.New(0, 0, 4, 2), Vector2.New(0.5, 0.5))
    local raw = o:GetComponent(typeof(RawImage))
    raw.texture = tex
    raw.uvRect = Rect.New(0, 0, 0.5, 1)
    raw:SetNativeSize()
    spriteName = image.sprite.name .. image.sprite.texture.width
  )");
  // The handles were taken before the script ran, so these checks read the same components that
  // the script found by path and type.
  EXPECT_EQ(text->text(), "loading");
  // Green is still 0 here: reading text.color gave the script a separate value, and writing its g
  // field did not reach the widget.
  EXPECT_EQ(text->color, (gh::engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(text->fontSize, 20);
  EXPECT_EQ(text->alignment, gh::engine::TextAnchor::MiddleCenter);
  EXPECT_EQ(image->fillAmount(), 1.0f);
  // The sprite got its name from the texture, so tex.name has to be set before Sprite.Create. The
  // texture's width of 4 is then appended.
  EXPECT_EQ(global("spriteName"), "bar4");
  ASSERT_TRUE(raw->texture);
  EXPECT_EQ(raw->uvRect, (gh::engine::Rect{0, 0, 0.5f, 1}));
  // SetNativeSize takes the full texture width of 4, although the uvRect set just before it shows
  // half of that.
  EXPECT_EQ(raw->width, 4.0f);
}

TEST_F(UiBindTest, ButtonListenersAreAddedRemovedAndInvoked) {
  auto button = engine.createObject("Canvas/Ok").AddComponent<gh::engine::Button>();
  auto toggle = engine.createObject("Canvas/Sound").AddComponent<gh::engine::Toggle>();
  run(R"(
    log = ''
    local ok = GameObject.Find('Canvas/Ok'):GetComponent(typeof(Button))
    f = function() log = log .. 'f' end
    local owner = { name = 'g' }
    g = UnityEngine.Events.UnityAction(function(self) log = log .. self.name end, owner)
    ok.onClick:AddListener(f)
    ok.onClick:AddListener(g)
    ok.onClick:AddListener(f)
    ok.onClick:Invoke()            -- f g f
    ok.onClick:RemoveListener(f)   -- the first f only
    ok.onClick:Invoke()            -- g f
    ok.onClick:RemoveListener(function() end)  -- not there: nothing changes
    ok.onClick:Invoke()            -- g f
    local sound = GameObject.Find('Canvas/Sound'):GetComponent(typeof(Toggle))
    sound.onValueChanged:AddListener(function(on) log = log .. '|' .. tostring(on) end)
    sound.isOn = false
    sound.isOn = false             -- no change, no call
  )");
  // The three Invoke calls add "fgf", "gf" and "gf". The toggle adds "|false" once, which also
  // shows that it starts switched on: otherwise the first assignment would be no change either.
  EXPECT_EQ(global("log"), "fgfgfgf|false");
  // A native press runs the same listener list that the script filled, so the remaining g and f
  // add "gf".
  button->Press();
  EXPECT_EQ(global("log"), "fgfgfgf|falsegf");
  // A button that is not interactable ignores the press. The last check of the log proves it, as
  // nothing follows the earlier "gf".
  button->interactable = false;
  button->Press();
  run("GameObject.Find('Canvas/Ok'):GetComponent(typeof(Button)).onClick:RemoveAllListeners()");
  EXPECT_EQ(button->onClick->listenerCount(), 0u);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(global("log"), "fgfgfgf|falsegf");
}

gh::Bytes png2x2() {
  // Rows run from the top: red and half-transparent green above, blue and (10, 20, 30, 40) below.
  // The script's GetPixel counts y from the bottom, so its row 0 is the second row here.
  const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 10, 20, 30, 40};
  gh::Bytes out;
  // Encodes 2 by 2 pixels of 4 channels; the last argument is the row stride, 2 pixels of 4 bytes.
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // Appending keeps the output in order whether the encoder delivers it in one call or in
        // several.
        auto* bytes = static_cast<gh::Bytes*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
      },
      &out, 2, 2, 4, pixels, 8);
  return out;
}

TEST_F(UiBindTest, TexturesLoadImagesAndReadPixels) {
  const gh::Bytes png = png2x2();
  // The length is passed explicitly because PNG data contains zero bytes, which would end a C
  // string early.
  lua_pushlstring(L(), reinterpret_cast<const char*>(png.data()), png.size());
  lua_setglobal(L(), "png");
  run(R"(
    local t = Texture2D.New(1, 1)
    ok = t:LoadImage(png)
    size = t.width .. 'x' .. t.height .. ' ' .. t.format
    local p = t:GetPixel(1, 0)  -- bottom right: y counts from the bottom row
    second = string.format('%.2f %.2f %.2f %.2f', p.r, p.g, p.b, p.a)
    local q = t:GetPixel(-5, 99)  -- clamped to (0, 1), the top left
    clamped = string.format('%.2f %.2f', q.b, q.a)
    bad = tostring(t:LoadImage('not an image')) .. ' ' .. t.width
  )");
  EXPECT_EQ(global("ok"), "true");
  EXPECT_EQ(global("size"), "2x2 4");
  // The fourth pixel divided by 255: 10 gives 0.039, shown as 0.04, and 40 gives 0.157, shown as
  // 0.16.
  EXPECT_EQ(global("second"), "0.04 0.08 0.12 0.16");
  EXPECT_EQ(global("clamped"), "0.00 1.00");
  // A failed load returns false and leaves the earlier 2x2 image in place.
  EXPECT_EQ(global("bad"), "false 2");
}

TEST_F(UiBindTest, LayoutFromScriptsAndHitTestsInScreenPixels) {
  engine.createObject("Canvas").AddComponent<gh::engine::Canvas>();
  engine.createObject("Canvas/Corner");
  run(R"(
    local rt = GameObject.Find('Canvas/Corner'):AddComponent(typeof(RectTransform))
    rt.anchorMin = Vector2.New(0, 0)
    rt.anchorMax = Vector2.New(0, 0)
    rt.pivot = Vector2.New(0, 0)
    rt.sizeDelta = Vector2.New(200, 100)
    rt.anchoredPosition = Vector2.New(10, 10)
    local r = rt.rect
    local hit = RectTransformUtility.RectangleContainsScreenPoint
    out = string.format('%g %g %g %g', r.x, r.y, r.width, r.height) .. ' ' ..
      tostring(hit(rt, Vector2.New(10, 10))) .. tostring(hit(rt, Vector2.New(209, 109))) ..
      tostring(hit(rt, Vector2.New(210, 50))) .. tostring(hit(rt, Vector2.New(9, 50), nil))
  )");
  // The rect is relative to the pivot, so it starts at 0 although the object sits at 10. On screen
  // it covers x from 10 up to but not including 210: 10 and 209 hit, 210 and 9 miss.
  EXPECT_EQ(global("out"), "0 0 200 100 truetruefalsefalse");
  auto rt = engine.find("Canvas/Corner")->GetComponent<gh::engine::RectTransform>();
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->screenRect(), (gh::engine::Rect{10, 10, 200, 100}));
}

TEST_F(UiBindTest, WrongValuesAreScriptErrors) {
  engine.createObject("Canvas/T").AddComponent<gh::engine::Text>();
  // The widget goes into a global because every case below runs as a chunk of its own and could
  // not see a local.
  run("text = GameObject.Find('Canvas/T'):GetComponent(typeof(Text))");
  struct Case {
    const char* code;
    const char* expected;
  };
  // An assigned value counts as argument 2, since the object itself is argument 1. The same holds
  // for AddListener called with a colon, while Sprite.Create, called with a dot, counts from its
  // first real argument.
  for (const Case& c : {
           Case{"text.text = 5", "bad argument #2 to 'text' (string expected, got number)"},
           Case{"text.color = nil", "bad argument #2 to 'color' (Color expected, got nil)"},
           Case{"text.color = Rect.New(0, 0, 1, 1)", "bad argument #2 to 'color' (Color expected, got Rect)"},
           Case{"Texture2D.New(0, 4)", "size 0x4 is outside 1 to 16384"},
           Case{"Sprite.Create(nil, Rect.New(0, 0, 1, 1), Vector2.New())", "bad argument #1 to 'Create'"},
           Case{"local t = Texture2D.New(1, 1); t:LoadImage(7)", "byte[] expected, got number"},
           Case{"GameObject.Find('Canvas/T'):AddComponent(typeof(Button)).onClick:AddListener(3)",
                "bad argument #2 to 'AddListener'"},
       }) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
  // The object dies on the native side while the script's global still refers to its Text. The
  // next write must end in a script error instead of touching the destroyed widget.
  engine.destroyImmediate(engine.find("Canvas/T")->components()[0]->gameObject());
  const std::string gone = errorOf("text.text = 'x'");
  EXPECT_NE(gone.find("the Text has been destroyed"), std::string::npos) << gone;
}

}  // namespace
