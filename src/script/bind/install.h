// The entry point of the binding surface: what the player calls on the
// main state before the boot starts.
#pragma once

namespace gh::lua {
class LuaHost;
}

namespace gh::script {

// Binds every host class that scripts may reach and registers their
// callback types (again on every DelegateFactory.Register()).
void installBindings(gh::lua::LuaHost& host);

}  // namespace gh::script
