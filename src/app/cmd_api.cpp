// `gamehost api [--json]`: the whole script surface, read from a script
// state with every binding installed, so the reference is what scripts get.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/commands.h"
#include "platform/Log.h"
#include "platform/lua/ApiReference.h"
#include "platform/lua/LuaHost.h"
#include "script/bind/install.h"

namespace {

using gh::lua::ApiReference;
using gh::lua::MemberInfo;

// The readOnly flag goes out for each kind of member, methods included, while the text form shows
// it just for members that are not callable.
nlohmann::json memberJson(const MemberInfo& m) {
  return {{"name", m.name}, {"kind", m.kind}, {"signature", m.signature}, {"readOnly", m.readOnly}};
}

// Each inner array is finished first and then moved into its parent object, so the lists are not
// copied. The "constructor" key is present for each class and holds null when the class has none.
nlohmann::json toJson(const ApiReference& api) {
  // Made as an explicit array so that an empty reference prints [] and not null.
  nlohmann::json classes = nlohmann::json::array();
  for (const auto& c : api.classes) {
    nlohmann::json members = nlohmann::json::array();
    for (const MemberInfo& m : c.members) members.push_back(memberJson(m));
    classes.push_back({{"name", c.name},
                       {"namespace", c.nameSpace},
                       {"fullName", c.fullName()},
                       {"constructor", c.constructor ? nlohmann::json(c.constructor->signature) : nlohmann::json()},
                       {"members", std::move(members)}});
  }
  nlohmann::json types = nlohmann::json::array();
  for (const auto& t : api.callbackTypes) types.push_back({{"name", t.name}, {"signature", t.signature}});
  return {{"classes", std::move(classes)}, {"callbackTypes", std::move(types)}};
}

void printText(const ApiReference& api) {
  for (const auto& c : api.classes) {
    std::printf("class %s\n", c.fullName().c_str());
    if (c.constructor) std::printf("  New%s\n", c.constructor->signature.c_str());
    for (const MemberInfo& m : c.members) {
      // A callable's signature follows its name directly; for other kinds ": " goes between the
      // two.
      const bool callable = m.kind == "method" || m.kind == "static";
      std::printf("  %-16s %s%s%s%s\n", m.kind.c_str(), m.name.c_str(), callable ? "" : ": ", m.signature.c_str(),
                  !callable && m.readOnly ? " (read only)" : "");
    }
  }
  std::printf("\ncallback types (%zu)\n", api.callbackTypes.size());
  for (const auto& t : api.callbackTypes) std::printf("  %-48s %s\n", t.name.c_str(), t.signature.c_str());
}

// The flag lives in a shared pointer because the callback runs after setup has returned.
void setup(CLI::App& app, int& exitCode) {
  CLI::App* api = app.add_subcommand("api", "Print every bound class and callback type scripts can use");
  auto json = std::make_shared<bool>(false);
  api->add_flag("--json", *json, "Print the reference as JSON");
  api->callback([json, &exitCode] {
    // Comes before the host is made, so the change already holds while the bindings install.
    gh::Log::setSink(nullptr);
    gh::lua::LuaHost host;
    gh::script::installBindings(host);
    // Reads the live state, so the bindings must be installed by now.
    const ApiReference reference = gh::lua::describeBindings(host.state());
    if (*json) {
      std::cout << toJson(reference).dump(2) << "\n";
    } else {
      printText(reference);
    }
    exitCode = 0;
  });
}

// Constructed during static initialisation; nothing here calls setup directly.
const gh::app::CommandRegistrar registrar("api", setup);

}  // namespace
