// The scene objects Eventer needs and what it says when they are missing.
#pragma once

namespace gh::components {

inline constexpr const char* kEventSystemObject = "EventSystem";
inline constexpr const char* kCanvasObject = "Canvas";
inline constexpr const char* kNoEventSystem =
    "Eventer: the scene has no active object \"EventSystem\" with an EventSystem; the pointer-down is not handled";
inline constexpr const char* kNoCanvas =
    "Eventer: the scene has no active object \"Canvas\" with a GraphicRaycaster; the pointer-down is not handled";

}  // namespace gh::components
