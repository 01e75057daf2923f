// The immediate-mode GUI: controls that components draw from OnGUI, in the
// GUI pass of Engine::step. Its controls, layout and draw list join here.
#pragma once

namespace gh::engine {

class Gui;

}  // namespace gh::engine
