// Asset decoding as scripts see it: the decode worker `Misc` with its result
// record `Misc.INFO` and hook types, `USINIT`, and the two LZMA hook types
// of the bundle container reader under US.BF.
//
// The worker calls its hooks on its own thread. A hook made from a script
// function is wrapped here so that the call is handed to the main thread's
// frame tick (Misc::onMainThread); native hooks run on the worker directly.
#include "decode/BF.h"
#include "decode/Misc.h"
#include "decode/SevenZipHooks.h"
#include "decode/USINIT.h"
#include "platform/lua/Delegates.h"
#include "script/bind/DictionaryValue.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

// A hook argument of `Misc.init`: a callback of Sig that is safe to call on
// the worker thread.
template <class Sig>
struct WorkerHook {
  Callback<Sig> callback;
};

template <class R, class... A>
Callback<R(A...)> onFrameTick(Callback<R(A...)> hook) {
  return [hook](A... args) -> R {
    if constexpr (std::is_void_v<R>) {
      Misc::onMainThread([&] { hook(args...); });
    } else {
      R result{};
      Misc::onMainThread([&] { result = hook(args...); });
      return result;
    }
  };
}

}  // namespace gh::script

namespace gh::lua {

template <class R, class... A>
struct Value<gh::script::WorkerHook<R(A...)>> {
  using Inner = Value<Callback<R(A...)>>;
  static bool is(lua_State* L, int idx) { return Inner::is(L, idx); }
  static gh::script::WorkerHook<R(A...)> check(lua_State* L, int idx) {
    Callback<R(A...)> callback = Inner::check(L, idx);
    const Bindings& bindings = LuaHost::from(L).bindings();
    for (size_t i = 0; i < callback.entryCount(); ++i) {
      if (bindings.adapterOf(callback.target(i).get())) return {gh::script::onFrameTick(std::move(callback))};
    }
    return {std::move(callback)};
  }
  static std::string expected() { return Inner::expected(); }
};

}  // namespace gh::lua

namespace gh::script {

void registerDecodeCallbackTypes(lua_State* L) {
  gh::lua::registerCallbackType<std::shared_ptr<MemoryStream>(std::shared_ptr<MemoryStream>)>(
      L, "US.BF.STREAM_DECOMPRESS");
  gh::lua::registerCallbackType<std::shared_ptr<MemoryStream>(std::shared_ptr<MemoryStream>, int64_t)>(
      L, "US.BF.STREAM_DECOMPRESS_SIZE");
  // Two types of one shape.
  using Hook = void(gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t);
  gh::lua::registerCallbackType<Hook>(L, "Misc.DEC");
  gh::lua::registerCallbackType<Hook>(L, "Misc.DECH");
  gh::lua::registerCallbackType<void(std::string, gh::ByteArray)>(L, "Misc.CREATE_FILE");
  gh::lua::registerCallbackType<void(std::optional<std::string>, std::string, std::shared_ptr<Misc::INFO>)>(
      L, "System.Action_string_string_INFO");
  // A general type over the record, for scripts' own use.
  gh::lua::registerCallbackType<void(std::string, std::shared_ptr<Misc::INFO>)>(L, "System.Action_string_INFO");
  gh::lua::registerCallbackType<void(std::optional<std::string>, std::string, gh::ByteArray)>(
      L, "System.Action_string_string_bytes");
  gh::lua::registerCallbackType<void(std::optional<std::string>, std::string, uint8_t*, int32_t)>(
      L, "System.Action_string_string_IntPtr_int");
}

void bindDecode(lua_State* L) {
  using Hook = WorkerHook<void(gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t)>;
  using Decompress = WorkerHook<std::shared_ptr<MemoryStream>(std::shared_ptr<MemoryStream>)>;
  using DecompressSize = WorkerHook<std::shared_ptr<MemoryStream>(std::shared_ptr<MemoryStream>, int64_t)>;

  // The record first, so that the members below name it as scripts do.
  gh::lua::ClassBuilder<Misc::INFO>(L, "Misc.INFO")
      .constructor<>()
      .field("a", &Misc::INFO::a)
      .field("b", &Misc::INFO::b)
      .field("bytes", &Misc::INFO::bytes)
      .field("textureFormat", &Misc::INFO::textureFormat)
      .field("list", &Misc::INFO::list)
      .field("flag", &Misc::INFO::flag);

  gh::lua::ClassBuilder<Misc>(L, "Misc")
      .staticFunction("init",
                      [](Misc::CREATE_FILE create, Decompress decompress, DecompressSize decompressSize, Hook dec,
                         Hook dech) {
                        Misc::init(std::move(create), std::move(decompress.callback),
                                   std::move(decompressSize.callback), std::move(dec.callback),
                                   std::move(dech.callback));
                      })
      .staticConstant("MAX_BUFF_SIZE", Misc::MAX_BUFF_SIZE)
      .method("read",
              [](Misc& misc, std::string str, std::string str2, std::optional<std::string> str3, bool flag,
                 int32_t num, Misc::Complete complete) {
                return misc.read(std::move(str), std::move(str2), std::move(str3), flag, num, std::move(complete));
              })
      .method("readBuffer",
              [](Misc& misc, gh::ByteArray buf, std::string str2, std::optional<std::string> str3, bool flag,
                 int32_t num, Misc::Complete complete) {
                return misc.readBuffer(std::move(buf), std::move(str2), std::move(str3), flag, num,
                                       std::move(complete));
              })
      .method("readFile",
              [](Misc& misc, std::string str, std::string str2, Misc::CompleteFile complete) {
                return misc.readFile(std::move(str), std::move(str2), std::move(complete));
              })
      .method("readFileIntPtr", [](Misc& misc, std::string str, std::string str2,
                                   Misc::CompleteFileIntPtr complete) {
        return misc.readFileIntPtr(std::move(str), std::move(str2), std::move(complete));
      });

  // The hooks are callback objects, so that passing them to Misc.init keeps
  // them native (they run on the worker); they can be called like functions.
  gh::lua::ClassBuilder<USINIT>(L, "USINIT")
      .staticFunction("init", [] { USINIT::init(); })
      .staticProperty("dec", [] { return Misc::DEC(&USINIT::dec); })
      .staticProperty("dech", [] { return Misc::DECH(&USINIT::dech); })
      .staticProperty("decAstc", [] { return Misc::DEC(&USINIT::decAstc); })
      // The LZMA hooks USINIT.init installs, for a script's own Misc.init.
      .staticProperty("streamDecompress", [] { return US::sevenZipStreamDecompress(); })
      .staticProperty("streamDecompressSize", [] { return US::sevenZipStreamDecompressSize(); });
}

}  // namespace gh::script
