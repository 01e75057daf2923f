// Networking: the downloader component's script member. Its two callback
// types are the general System.Action_string_int (completion: error or nil,
// size) and System.Action_int_int (progress: bytes so far, expected total).
#include "net/WebDownload.h"
#include "platform/lua/Bind.h"
#include "platform/lua/Delegates.h"
#include "script/bind/bind_parts.h"

namespace gh::script {

void bindDownload(lua_State* L) {
  gh::lua::ClassBuilder<WebDownload>(L, "WebDownload")
      .method("Download", [](WebDownload& download, std::string webPath, std::string savePath,
                             WebDownload::CompleteCallback complete, WebDownload::ProgressCallback progress,
                             bool resumeBroken) {
        return download.Download(webPath, savePath, std::move(complete), std::move(progress), resumeBroken);
      });
}

}  // namespace gh::script
