// libreader.so entered from two threads at once, as the main thread and the
// package reader thread do.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/reader/reader.h"
#include "support/ZipFixture.h"

namespace {

// Four readers share one package at once, two per entry with the main thread among them. Worker
// threads count mismatches instead of asserting, and the total is checked after the joins.
TEST(ReaderThreads, ConcurrentReadsOfThePackageAllSucceed) {
  gh::test::TempDir dir;
  std::string big(300000, '\0');
  // 7 and 251 share no factor, so the bytes repeat only every 251 positions and a block read from
  // a wrong offset would nearly always differ.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  gh::test::writeZip(dir / "pkg.apk", {{"assets/big", big}, {"assets/small", "small entry"}});
  ASSERT_EQ(SetupAssetManager((dir / "pkg.apk").c_str()), 0);

  std::atomic<int> failures{0};
  auto readBig = [&] {
    std::string out(big.size(), '\0');
    for (int i = 0; i < 20; ++i)
      if (loadAsset("assets/big", out.data(), static_cast<int32_t>(out.size())) != static_cast<int32_t>(big.size()) ||
          out != big)
        ++failures;
  };
  auto readSmall = [&] {
    // Exactly the length of "small entry", with no terminator, so the string is built with an
    // explicit length.
    char out[11];
    for (int i = 0; i < 500; ++i) {
      if (existsAsset("assets/small") != 1 || getAssetLength("assets/small") != 11 ||
          loadAsset("assets/small", out, 11) != 11 || std::string(out, 11) != "small entry")
        ++failures;
    }
  };
  std::thread a(readBig), b(readSmall), c(readBig);
  readSmall();
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
