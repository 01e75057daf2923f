/*
 * Checks a typed key and value store kept in one file of a given directory. Setters change the
 * values in memory, and Save writes them by way of a temporary file, so a failed save leaves the
 * previous file whole. Opening a store loads the file up to the first damaged record and logs a
 * warning if there is one.
 */
#include "platform/engine/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Log.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using gh::engine::PlayerPrefs;

TEST(PlayerPrefs, ValuesSurviveASaveAndKeepTheirType) {
  gh::test::TempDir dir;
  {
    PlayerPrefs prefs(dir.path());
    prefs.SetInt("level", -7);
    prefs.SetFloat("volume", 0.25f);
    // The explicit length of 10 keeps the zero byte and what follows it; a plain C string would
    // end after 3 characters.
    prefs.SetString("name", std::string("a\nb\0c 3 4\n", 10));  // any byte, also the format's own
    prefs.SetString("key with spaces\n", "");
    prefs.SetInt("gone", 1);
    prefs.DeleteKey("gone");
    EXPECT_TRUE(prefs.Save());
    EXPECT_FALSE(prefs.dirty());
  }
  // A second store on the same directory, so these values come from the disk.
  PlayerPrefs again(dir.path());
  EXPECT_EQ(again.GetInt("level"), -7);
  EXPECT_FLOAT_EQ(again.GetFloat("volume"), 0.25f);
  EXPECT_EQ(again.GetString("name"), std::string("a\nb\0c 3 4\n", 10));
  EXPECT_TRUE(again.HasKey("key with spaces\n"));
  EXPECT_FALSE(again.HasKey("gone"));
  // Another type's getter gives the fallback, as the engine does.
  EXPECT_EQ(again.GetInt("name", 9), 9);
  EXPECT_EQ(again.GetString("level", "none"), "none");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "PlayerPrefs.dat.tmp"));
}

TEST(PlayerPrefs, AnUnwritableDirectoryLogsAndKeepsTheValuesInMemory) {
  gh::test::TempDir dir;
  std::ofstream(dir.file("plain")) << "a file, not a directory";
  gh::LogCapture log;
  // The path names a regular file, so nothing can be created beneath it.
  PlayerPrefs prefs(dir.path() / "plain");
  prefs.SetInt("score", 3);
  EXPECT_FALSE(prefs.Save());
  EXPECT_TRUE(log.contains(gh::LogType::Error, "PlayerPrefs: cannot write"));
  // Still dirty, because the change has not reached the disk.
  EXPECT_TRUE(prefs.dirty());
  EXPECT_EQ(prefs.GetInt("score"), 3);
}

TEST(PlayerPrefs, AFailedSaveLeavesTheOldFileWhole) {
  gh::test::TempDir dir;
  PlayerPrefs prefs(dir.path());
  prefs.SetString("a", "old");
  ASSERT_TRUE(prefs.Save());
  const std::string before = gh::test::readFile(prefs.file());
  // The temporary file cannot be made: a directory holds its name.
  std::filesystem::create_directory(dir.path() / "PlayerPrefs.dat.tmp");
  gh::LogCapture log;
  prefs.SetString("a", "new");
  EXPECT_FALSE(prefs.Save());
  EXPECT_EQ(gh::test::readFile(prefs.file()), before);
  EXPECT_EQ(PlayerPrefs(dir.path()).GetString("a"), "old");
}

TEST(PlayerPrefs, DamagedFilesGiveTheValuesBeforeTheDamage) {
  gh::test::TempDir dir;
  {
    PlayerPrefs prefs(dir.path());
    prefs.SetInt("a", 1);
    prefs.SetInt("b", 2);
    prefs.SetString("c", "three");
    ASSERT_TRUE(prefs.Save());
  }
  const std::string whole = gh::test::readFile(dir.path() / "PlayerPrefs.dat");
  // A record is its type, key length and value length on one line, then key and value run
  // together: "i 1 1\na1" is the integer a = 1. This finds the record of c, after those of a and
  // b.
  const size_t third = whole.find("s 1 5");
  ASSERT_NE(third, std::string::npos);
  struct Case {
    const char* what;
    std::string content;
    // How many of the three keys must remain. Damage in the first record gives 0 although b and c
    // are intact, because loading stops there and does not skip ahead.
    size_t kept;
  };
  const Case cases[] = {
      {"cut inside the last record", whole.substr(0, whole.size() - 3), 2},
      {"a length past the end", whole.substr(0, third) + "s 1 999\ncthree\n", 2},
      {"an unknown type", whole.substr(0, third) + "x 1 5\ncthree\n", 2},
      {"a number that is not one", std::string(whole).replace(whole.find("i 1 1\na1"), 8, "i 1 1\naZ"), 0},
      {"no magic line", "garbage", 0},
      {"empty", "", 0},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the content is in the file
    // before the store opens it.
    std::ofstream(dir.path() / "PlayerPrefs.dat", std::ios::binary | std::ios::trunc) << c.content;
    gh::LogCapture log;
    PlayerPrefs prefs(dir.path());
    EXPECT_EQ(static_cast<size_t>(prefs.HasKey("a")) + prefs.HasKey("b") + prefs.HasKey("c"), c.kept) << c.what;
    EXPECT_TRUE(log.contains(gh::LogType::Warning, "PlayerPrefs:")) << c.what;
  }
}

}  // namespace
