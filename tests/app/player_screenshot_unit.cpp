// The player's screenshots: PNG files that read back as written, and a
// write that fails saying what and why.
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/player_Screenshot.h"
#include "platform/WholeFile.h"
#include "support/TempDir.h"

namespace {

TEST(Screenshot, APngReadsBackPixelForPixel) {
  gh::test::TempDir dir;
  // 3 x 2, every byte different, the alpha channel too.
  std::vector<uint8_t> rgba(3 * 2 * 4);
  // The 24 bytes run 3, 14, 25 and on. The last, 23 * 11 + 3 = 256, wraps to 0, and because 11 is
  // odd no two of them are equal.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 11 + 3);
  ASSERT_EQ(gh::app::writePng(dir / "shot.png", 3, 2, rgba.data()), std::nullopt);
  const auto bytes = gh::readWholeFile(dir / "shot.png");
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for four channels whatever the file holds, so the decoded buffer is exactly
  // as long as `rgba`; `channels` receives the file's own count.
  uint8_t* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
  ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + rgba.size()), rgba);
  // stb allocated the pixels, so stb has to free them.
  stbi_image_free(pixels);

  // The frame number is padded to six digits, and a longer one is written whole instead of being
  // cut.
  EXPECT_EQ(gh::app::everyFramePath(dir / "shots", 7), dir / "shots/frame-000007.png");
  EXPECT_EQ(gh::app::everyFramePath("shots", 1234567), "shots/frame-1234567.png");
}

TEST(Screenshot, AFailedWriteSaysWhatAndWhy) {
  gh::test::TempDir dir;
  const uint8_t pixel[4] = {1, 2, 3, 255};
  const struct {
    std::string path;
    int width;
    std::string message;
  } cases[] = {
      {dir / "missing/shot.png", 1, "cannot write " + dir / "missing/shot.png" + ": No such file or directory"},
      {dir.path().string(), 1, "cannot write " + dir.path().string() + ": Is a directory"},
      {"/dev/full", 1, "cannot write /dev/full: No space left on device"},
      {dir / "empty.png", 0, "cannot write " + dir / "empty.png" + ": no picture (0 x 1)"},
  };
  // The height is 1 throughout, so the four bytes of `pixel` are enough for both widths used, 1
  // and 0.
  for (const auto& c : cases) EXPECT_EQ(gh::app::writePng(c.path, c.width, 1, pixel), c.message) << c.path;
  // The picture of width 0 has to be refused before its file is created.
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));
}

}  // namespace
