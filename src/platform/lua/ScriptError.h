// A failed script call, as the native caller sees it.
#pragma once

#include <string>

#include "platform/FrameGuard.h"

namespace gh::lua {

// what() is the message followed by the Lua traceback (when there is one);
// the frame guard logs the two apart.
class ScriptError : public TracedError {
 public:
  using TracedError::TracedError;
};

}  // namespace gh::lua
