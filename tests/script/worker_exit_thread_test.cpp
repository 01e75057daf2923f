// The player's exit path ends every background thread: with the package
// reader idle, a download waiting for an answer that never comes and the
// socket worker polling, the engine's quit and one drain of the worker
// registry leave none of their threads in the process.
#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "net/SocketManager.h"
#include "net/WebDownload.h"
#include "net/http/RawHttpServer.h"
#include "package/AndroidZip.h"
#include "package/PackageReader.h"
#include "platform/Worker.h"
#include "platform/android/Android.h"
#include "platform/engine/Engine.h"
#include "support/ZipFixture.h"

namespace {

using namespace std::chrono_literals;

// Names of this process's threads, from /proc.
std::multiset<std::string> threadNames() {
  std::multiset<std::string> names;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return names;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  closedir(tasks);
  return names;
}

bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerExit, TheEnginesQuitAndOneDrainEndEveryWorkerThread) {
  std::atomic<int> asked{0};
  gh::test::RawHttpServer silent([&asked](const gh::test::RawHttpServer::Request&) {
    ++asked;
    gh::test::RawHttpServer::Reply reply;
    reply.neverAnswer = true;
    return reply;
  });
  gh::test::TempDir dir;
  gh::test::writeZip(dir / "game.apk", {{"assets/cfg", "1.0.7"}});
  gh::android::Activity activity(dir / "game.apk");
  gh::android::Activity::setCurrent(&activity);
  AndroidZip::init(false);

  {
    gh::engine::Engine engine;
    auto zip = engine.createObject("AndroidZip").AddComponent<AndroidZip>();
    auto download = engine.createObject("Download").AddComponent<WebDownload>();
    std::optional<std::string> unzipped;
    zip->unzip("cfg", false, "", [&](std::string, std::string error, std::shared_ptr<MemoryRegionStream>) {
      unzipped = error;
    });
    ASSERT_TRUE(download->Download(silent.url("/never"), dir / "never.bin", {}, {}, false));
    SocketManager::init();
    ASSERT_TRUE(waitFor([&] {
      engine.step(0.02);
      return unzipped.has_value();
    }));
    EXPECT_EQ(*unzipped, "");
    ASSERT_TRUE(waitFor([&] { return asked > 0; })) << "the download did not start";
    // A thread names itself once it runs; the woken package reader may have
    // answered before the socket thread got that far.
    for (const char* name : {"socket", "download", "package reader"})
      EXPECT_TRUE(waitFor([name] { return threadNames().count(name) == 1; })) << name;
    engine.shutdown();
  }
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(gh::WorkerRegistry::drain(2s).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "the exit waited for the download";
  EXPECT_TRUE(waitFor([] {
    const auto names = threadNames();
    return !names.count("socket") && !names.count("download") && !names.count("package reader");
  })) << "a worker thread is still in the process";

  SocketManager::reset();
  WebDownload::reset();
  AndroidZip::statics().reset();
  gh::PackageReader::reset();
  gh::android::Activity::setCurrent(nullptr);
}

}  // namespace
