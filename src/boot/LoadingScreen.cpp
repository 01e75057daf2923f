/*
 * Builds the widgets of the loading screen in code and hands back the three that change later: the
 * picture, the status text and the bar. Objects are created from back to front, since creation
 * order decides what covers what. The text, track and bar share one helper that places them as
 * strips measured from the bottom edge.
 */
#include "boot/LoadingScreen.h"

#include "platform/engine/RectTransform.h"

namespace gh::boot {
namespace {

// A strip along the bottom of the screen, `inset` of the width in from each
// side, `height` high with its lower edge `above` the bottom.
void bottomStrip(engine::GameObject& object, float inset, float above, float height) {
  auto rt = object.AddComponent<engine::RectTransform>();
  rt->anchorMin = {inset, 0};
  rt->anchorMax = {1 - inset, 0};
  rt->pivot = {0.5f, 0};
  rt->anchoredPosition = {0, above};
  // Width 0 adds nothing to the span between the anchors: inset 0.1 leaves 0.8 of the screen
  // width.
  rt->sizeDelta = {0, height};
}

}  // namespace

LoadingScreen makeLoadingScreen(engine::Engine& engine) {
  engine.createObject("Canvas").AddComponent<engine::Canvas>();
  LoadingScreen screen;
  // First, so it lies under the rest.
  engine::GameObject& picture = engine.createObject(kLoadingPicturePath);
  auto stretch = picture.AddComponent<engine::RectTransform>();
  stretch->anchorMin = {0, 0};
  stretch->anchorMax = {1, 1};
  stretch->sizeDelta = {0, 0};
  screen.picture = picture.AddComponent<engine::RawImage>();
  // Alpha 0 hides the picture until Main sets the alpha to 1.
  screen.picture->color = {1, 1, 1, 0};
  screen.picture->raycastTarget = false;

  engine::GameObject& text = engine.createObject(kLoadingTextPath);
  bottomStrip(text, 0, 52, 32);
  screen.text = text.AddComponent<engine::Text>();
  screen.text->alignment = engine::TextAnchor::MiddleCenter;
  screen.text->fontSize = 22;
  screen.text->color = {1, 1, 1, 1};
  screen.text->raycastTarget = false;

  engine::GameObject& track = engine.createObject("Canvas/Loading/Bg/Track");
  bottomStrip(track, 0.1f, 28, 12);
  auto trackImage = track.AddComponent<engine::Image>();
  trackImage->color = {0, 0, 0, 0.5f};
  trackImage->raycastTarget = false;

  engine::GameObject& bar = engine.createObject(kLoadingBarPath);
  // Same strip as the track, and created after it, so the fill covers the track as it grows.
  bottomStrip(bar, 0.1f, 28, 12);
  screen.bar = bar.AddComponent<engine::Image>();
  screen.bar->color = {0.35f, 0.8f, 0.45f, 1};
  screen.bar->setFillAmount(0);
  screen.bar->raycastTarget = false;
  return screen;
}

}  // namespace gh::boot
