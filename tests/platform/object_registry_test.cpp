/*
 * Checks two pieces of engine bookkeeping. Textures and components are listed in a shared registry
 * from construction to destruction, copies included. Input keeps the pointer state that applied
 * events change, and separately a queue of events by frame number, from which beginFrame picks
 * those that are due.
 */
#include "platform/engine/ObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Texture2D.h"

namespace {

using gh::engine::Engine;
using gh::engine::ObjectKind;
using gh::engine::ObjectRegistry;
using gh::engine::Texture2D;

struct Widget : gh::engine::Component {
  std::string typeName() const override { return "Widget"; }
};

TEST(ObjectRegistry, ObjectsAreListedByKindWhileTheyLive) {
  ObjectRegistry& registry = ObjectRegistry::instance();
  // The registry is shared by the whole process and may already hold objects from elsewhere, so
  // the checks compare against these starting counts.
  const size_t texturesBefore = registry.count(ObjectKind::Texture);
  const size_t componentsBefore = registry.count(ObjectKind::Component);
  {
    // Held by pointer so that it can be destroyed before the copy and the scope end.
    auto texture = std::make_unique<Texture2D>(4, 2, Texture2D::kRGBA32, false);
    texture->name = "bg";
    Texture2D copy = *texture;
    Engine engine;
    engine.createObject("Canvas/Panel").AddComponent<Widget>();

    EXPECT_EQ(registry.count(ObjectKind::Texture), texturesBefore + 2);
    EXPECT_EQ(registry.count(ObjectKind::Component), componentsBefore + 1);
    const auto textures = registry.list(ObjectKind::Texture);
    ASSERT_GE(textures.size(), 2u);
    // New objects are listed at the back, so this is the copy, which took over the name "bg".
    const auto& last = textures.back();
    EXPECT_EQ(last.name, "bg");
    EXPECT_EQ(last.type, "Texture2D");
    // 4 by 2 pixels at 4 bytes each, 32 bytes.
    EXPECT_EQ(last.size, 4 * 2 * 4);
    const auto components = registry.list(ObjectKind::Component);
    ASSERT_FALSE(components.empty());
    // A component is listed under its object's name, the last part of the path "Canvas/Panel".
    EXPECT_EQ(components.back().name, "Panel");
    EXPECT_EQ(components.back().type, "Widget");

    texture.reset();
    EXPECT_EQ(registry.count(ObjectKind::Texture), texturesBefore + 1);
  }
  EXPECT_EQ(registry.count(ObjectKind::Texture), texturesBefore);
  // The engine went out of scope with its objects, which took the widget off the list.
  EXPECT_EQ(registry.count(ObjectKind::Component), componentsBefore);
}

TEST(Input, PointerEventsLeaveThePointerState) {
  using gh::engine::PointerEvent;
  gh::engine::Input input;
  input.apply({PointerEvent::Type::Down, {10, 20}});
  EXPECT_TRUE(input.pointerPressed());
  input.apply({PointerEvent::Type::Move, {15, 25}});
  EXPECT_TRUE(input.pointerPressed());
  EXPECT_EQ(input.pointerPosition(), (gh::engine::Vector2{15, 25}));
  input.apply({PointerEvent::Type::Up, {16, 26}});
  EXPECT_FALSE(input.pointerPressed());
  EXPECT_EQ(input.pointerPosition(), (gh::engine::Vector2{16, 26}));
}

TEST(Input, EventsQueuedForAnEarlierFrameOvertakeLaterOnesAndKeepTheirOrder) {
  using gh::engine::PointerEvent;
  gh::engine::Input input;
  // Frame 5 is queued before frame 2 on purpose: frames are sorted, while events of one frame keep
  // the order in which they were queued.
  input.queue(5, {PointerEvent::Type::Down, {5, 0}});
  input.queue(2, {PointerEvent::Type::Down, {2, 0}});
  input.queue(2, {PointerEvent::Type::Up, {2, 1}});
  input.queue(5, {PointerEvent::Type::Up, {5, 1}});
  const struct {
    int64_t frame;
    std::vector<gh::engine::Vector2> positions;
  } frames[] = {{1, {}}, {2, {{2, 0}, {2, 1}}}, {4, {}}, {5, {{5, 0}, {5, 1}}}};
  for (const auto& f : frames) {
    // Nothing is due in frames 1 and 4, so the list must be empty and not repeat the events of an
    // earlier frame.
    input.beginFrame(f.frame);
    std::vector<gh::engine::Vector2> positions;
    for (const PointerEvent& e : input.frameEvents()) positions.push_back(e.position);
    EXPECT_EQ(positions, f.positions) << "frame " << f.frame;
  }
  EXPECT_FALSE(input.eventsPending());
}

}  // namespace
