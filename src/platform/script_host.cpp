#include "platform/script_host.h"

namespace gh {
namespace {
ScriptHost* currentHost = nullptr;
}

ScriptHost* ScriptHost::current() { return currentHost; }
void ScriptHost::setCurrent(ScriptHost* host) { currentHost = host; }

}  // namespace gh
