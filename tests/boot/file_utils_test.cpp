/*
 * Checks the file helpers against real files in a scratch folder, and the text decoders they are
 * compared with against byte tables. Most cases follow one pattern: the fixture's own `write`
 * prepares the input, a FileUtils call acts on it, and `contents` or std::filesystem looks at the
 * result, so a fault in one helper is not hidden by another. Failures show up in two ways that
 * callers must tell apart: many calls throw, while reading gives an empty optional and appending
 * only logs. The search path test works on the loader's shared instance and therefore resets it
 * before and after.
 */
#include "boot/FileUtils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "boot/ScriptFileLoader.h"
#include "platform/Log.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The code point U+FEFF in UTF-8; at the start of a file it is a byte order mark, elsewhere an
// ordinary character.
const std::string kBom = "\xEF\xBB\xBF";
// U+FFFD in UTF-8, the character that stands for input that cannot be decoded.
const std::string kReplacement = "\xEF\xBF\xBD";

// Gives each test its own folder and changes the process-wide log sink, which TearDown has to put
// back for the tests that follow.
class FileUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink(nullptr);
  }
  // Runs before the members are destroyed, so the folder is accessible again by the time
  // `scratch_` goes. The error code overload keeps a failed change from throwing.
  void TearDown() override {
    gh::Log::resetSink();
    std::error_code ec;  // a test may have taken the folder's permissions away
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
  }
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }

  static void write(const std::string& file, const std::string& bytes) { gh::test::writeFile(file, bytes); }
  static std::string contents(const std::string& file) { return gh::test::readFile(file); }
  // The tests promise nothing about the order in which files are listed, so both sides of a
  // comparison go through this.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  // Must stay declared before `dir_`: members are initialised in declaration order, and `dir_` is
  // taken from it.
  const gh::test::TempDir scratch_;
  const std::string dir_ = scratch_.path().string();
};

gh::Bytes bytes(const std::string& s) { return gh::Bytes(s.begin(), s.end()); }

}  // namespace

// The mark chooses the decoding and is dropped from the text; without one the bytes are taken as
// UTF-8. The UTF-32 LE mark FF FE 00 00 begins with the UTF-16 LE mark FF FE, so the longer one
// has to be recognised first.
TEST(TextEncodings, FileTextHonoursByteOrderMarks) {
  const struct {
    const char* name;
    // The cases with zero bytes give their length, since a string built from a bare literal would
    // end at the first zero. For the surrogate pair, 3D D8 00 DE reads low byte first as D83D
    // DE00, which is 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The out of range case is 0x110000,
    // one above the last code point.
    std::string bytes;
    std::string text;
  } cases[] = {
      {"no mark", "a\xE2\x82\xAC", "a\xE2\x82\xAC"},
      {"UTF-8 mark", kBom + "a", "a"},
      {"UTF-16 LE", std::string("\xFF\xFE" "a\0\xAC\x20", 6), "a\xE2\x82\xAC"},
      {"UTF-16 BE", std::string("\xFE\xFF\0a\x20\xAC", 6), "a\xE2\x82\xAC"},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16 unpaired surrogate", std::string("\xFF\xFE\x3D\xD8" "a\0", 6), kReplacement + "a"},
      {"UTF-16 odd byte", std::string("\xFF\xFE" "a\0b", 5), "a" + kReplacement},
      {"UTF-32 LE", std::string("\xFF\xFE\0\0" "a\0\0\0\x00\xF6\x01\0", 12), "a\xF0\x9F\x98\x80"},
      {"UTF-32 BE", std::string("\0\0\xFE\xFF\0\0\0a", 8), "a"},
      {"UTF-32 out of range", std::string("\0\0\xFE\xFF\0\x11\0\0", 8), kReplacement},
      {"invalid UTF-8", "a\xFF", "a" + kReplacement},
  };
  for (const auto& c : cases) EXPECT_EQ(gh::text::decodeText(bytes(c.bytes)), c.text) << c.name;
}

// A run of bytes that could still have become a valid character yields one U+FFFD; a byte that
// cannot continue the sequence starts a new decision. E2 82 is a good beginning cut short, so it
// gives one. In ED A0 80, ED allows only 80 to 9F next, so ED fails alone, and then A0 and 80 each
// fail as stray continuation bytes: three.
TEST(TextEncodings, Utf8DecodingReplacesEachMaximalInvalidPart) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {kBom + "a", "\xEF\xBB\xBF" "a"},  // the mark stays as U+FEFF
      {"\x80", kReplacement},
      {"\xE2\x82", kReplacement},              // truncated 3-byte sequence
      {"\xE2\x82" "A", kReplacement + "A"},    // broken one resumes at the breaking byte
      {"\xC0\xAF", kReplacement + kReplacement},  // overlong
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // surrogate
      {"\xF0\x80\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},
      {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // above U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xF0\x9F\x98", kReplacement},
  };
  // The inputs are not valid text, so the failure message shows them in escaped form.
  for (const auto& c : cases) EXPECT_EQ(gh::text::decodeUtf8(bytes(c.bytes)), c.text) << testing::PrintToString(c.bytes);
}

// `read` drops a leading mark, while both forms of `bytesToString` keep it. A missing file and a
// directory give an empty optional, not an exception and not an empty string.
TEST_F(FileUtilsTest, ReadAndBytesToStringTreatTheMarkDifferently) {
  write(path("bom.txt"), kBom + "a");
  EXPECT_EQ(FileUtils::read(path("bom.txt")), "a");
  EXPECT_EQ(FileUtils::read(path("missing.txt")), std::nullopt);
  EXPECT_EQ(FileUtils::read(dir_), std::nullopt);

  const gh::ByteArray array = gh::makeByteArray(bytes(kBom + "a"));
  EXPECT_EQ(FileUtils::bytesToString(array), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(FileUtils::bytesToString(gh::ByteArray()), "");

  MemoryRegionStream region(array->data(), static_cast<int64_t>(array->size()));
  // Starting at the end shows that the whole region is read whatever the position was, and that
  // the stream is left at 0 afterwards.
  region.setPosition(region.Length());
  EXPECT_EQ(FileUtils::bytesToString(&region), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(region.Position(), 0);
  MemoryRegionStream noRegion(nullptr, 0);
  EXPECT_EQ(FileUtils::bytesToString(&noRegion), "");
  // The cast selects the stream overload; a bare nullptr would also convert to a ByteArray.
  EXPECT_EQ(FileUtils::bytesToString(static_cast<MemoryRegionStream*>(nullptr)), "");
}

TEST_F(FileUtilsTest, CreateReplacesContentAndMakesParents) {
  const std::string file = path("new/dir/f.txt");
  FileUtils::create(file, std::string("a much longer first content"));
  EXPECT_EQ(contents(file), "a much longer first content");
  // Shorter than the first content on purpose: anything left of the old text would show after it.
  FileUtils::create(file, std::string("short é"));
  EXPECT_EQ(contents(file), "short é");  // UTF-8, no mark
  FileUtils::create(file, gh::makeByteArray(gh::Bytes{0, 1, 2}));
  EXPECT_EQ(contents(file), std::string("\0\1\2", 3));
  // Empty bytes must still give a file, of length zero.
  FileUtils::create(file, gh::makeByteArray());
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);

  write(path("blocker"), "x");
  // A regular file stands where the parent folder would have to be, so the parents cannot be made.
  EXPECT_THROW(FileUtils::create(path("blocker/f.txt"), std::string("y")), std::runtime_error);
}

// The first call has to make both the folder `log` and the file; the second must add to it. Unlike
// `create`, a failure to open does not reach the caller as an exception.
TEST_F(FileUtilsTest, WriteAppendCreatesThenAppendsAndLogsOpenFailures) {
  const std::string file = path("log/out.txt");
  FileUtils::writeAppend(file, "ab");
  FileUtils::writeAppend(file, "cd");
  EXPECT_EQ(contents(file), "abcd");

  // A directory in the file's place cannot be opened for appending.
  gh::LogCapture log;
  fs::create_directories(path("adir"));
  EXPECT_NO_THROW(FileUtils::writeAppend(path("adir"), "x"));
  const auto entries = log.entries();
  // Fatal, because the lines below index the first entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, gh::LogType::Error);
  EXPECT_EQ(entries[0].message.rfind("文件打开失败", 0), 0u);
  EXPECT_NE(entries[0].message.find(path("adir")), std::string::npos);
}

// `exists` answers for directories only, and `fileExists` for files only. Code that swaps them
// gets false for a path that is there.
TEST_F(FileUtilsTest, ExistenceTestsTellFilesFromDirectories) {
  write(path("f"), "x");
  fs::create_directories(path("d"));
  EXPECT_FALSE(FileUtils::exists(path("f")));
  EXPECT_TRUE(FileUtils::exists(path("d")));
  EXPECT_FALSE(FileUtils::exists(path("none")));
  EXPECT_TRUE(FileUtils::fileExists(path("f")));
  EXPECT_FALSE(FileUtils::fileExists(path("d")));
  EXPECT_FALSE(FileUtils::fileExists(path("none")));

  FileUtils::delete_(path("d"));  // not a file: nothing happens
  FileUtils::delete_(path("none"));
  FileUtils::delete_(path("f"));
  EXPECT_TRUE(fs::exists(path("d")));
  EXPECT_FALSE(fs::exists(path("f")));

  FileUtils::createDir(path("a/b/c"));
  // Repeating the call on a folder that is already there must be harmless.
  FileUtils::createDir(path("a/b/c"));
  EXPECT_TRUE(fs::is_directory(path("a/b/c")));
  write(path("file"), "x");
  EXPECT_THROW(FileUtils::createDir(path("file/x")), std::exception);
}

TEST_F(FileUtilsTest, CopyCreatesTheParentAndReplaces) {
  write(path("src.bin"), "new");
  // The old target is longer than the source, so a copy that did not truncate would leave a tail.
  write(path("out/there/dst.bin"), "old and longer");
  FileUtils::copy(path("src.bin"), path("out/there/dst.bin"));
  EXPECT_EQ(contents(path("out/there/dst.bin")), "new");
  FileUtils::copy(path("src.bin"), path("fresh/dst.bin"));
  EXPECT_EQ(contents(path("fresh/dst.bin")), "new");
  EXPECT_THROW(FileUtils::copy(path("missing"), path("x")), std::exception);
}

// Without a pattern only the folder itself is listed; with one, the folders below are searched
// too. So `getFiles(dir_)` and `getFiles(dir_, "*")` differ by the three files under `sub`.
TEST_F(FileUtilsTest, GetFilesListsDirectlyOrByPatternBelow) {
  for (const char* f : {"a.lua", "b.txt", "ab.lua", "sub/c.lua", "sub/deeper/d.lua", "sub/e.txt"}) write(path(f), "");
  EXPECT_EQ(sorted(FileUtils::getFiles(dir_)), sorted({path("a.lua"), path("ab.lua"), path("b.txt")}));

  // The pattern is held against the file's name, not its relative path: "?.txt" finds sub/e.txt
  // because the name is e.txt. `?` stands for exactly one character, so "?" alone matches none of
  // these names, and "*.LUA" shows that case counts.
  const struct {
    const char* pattern;
    std::vector<std::string> files;
  } cases[] = {
      {"*.lua", {path("a.lua"), path("ab.lua"), path("sub/c.lua"), path("sub/deeper/d.lua")}},
      {"?.txt", {path("b.txt"), path("sub/e.txt")}},
      {"a*", {path("a.lua"), path("ab.lua")}},
      {"*", {path("a.lua"), path("ab.lua"), path("b.txt"), path("sub/c.lua"), path("sub/deeper/d.lua"),
             path("sub/e.txt")}},
      {"?", {}},
      {"*.LUA", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(FileUtils::getFiles(dir_, c.pattern)), sorted(c.files)) << c.pattern;

  EXPECT_THROW(FileUtils::getFiles(path("missing")), std::exception);
  EXPECT_THROW(FileUtils::getFiles(path("missing"), "*"), std::exception);
}

// Sizes beyond 2 GiB wrap around as a signed 32-bit number. 5 GiB is 5368709120, and less 2^32
// leaves 1073741824; 3 GiB is 3221225472, whose top bit is set, so it reads as -1073741824.
// Callers cannot take the result as the size of large files.
TEST_F(FileUtilsTest, GetSizeKeepsTheLow32Bits) {
  const struct {
    uintmax_t size;
    int32_t expected;
  } cases[] = {{5, 5}, {5ull << 30, 1073741824}, {3ull << 30, -1073741824}};
  for (const auto& c : cases) {
    write(path("sparse"), "");
    // Sets the length without writing gigabytes of data; the file system can keep the rest as a
    // hole.
    fs::resize_file(path("sparse"), c.size);
    EXPECT_EQ(FileUtils::getSize(path("sparse")), c.expected) << c.size;
  }
  EXPECT_THROW(FileUtils::getSize(path("missing")), std::exception);
}

// 10.5 goes down to 10 and 11.5 up to 12, while one nanosecond beside the half decides by
// nearness. The nanoseconds count forward even before 1970, so {-11, 500000000} is -10.5 and
// rounds to -10.
TEST_F(FileUtilsTest, LastWriteTimeRoundsHalvesToEven) {
  const struct {
    time_t seconds;
    long nanos;
    const char* expected;
  } cases[] = {
      {10, 500000000, "10"}, {11, 500000000, "12"}, {10, 499999999, "10"}, {10, 500000001, "11"},
      {0, 0, "0"},           {-11, 500000000, "-10"}, {1700000000, 999999999, "1700000001"},
  };
  write(path("t"), "x");
  for (const auto& c : cases) {
    // The first entry sets the access time, the second the modification time, which is the one
    // read back.
    const timespec times[2] = {{c.seconds, c.nanos}, {c.seconds, c.nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path("t").c_str(), times, 0), 0);
    EXPECT_EQ(FileUtils::getLastWriteTime(path("t")), c.expected) << c.seconds << "." << c.nanos;
  }
  EXPECT_THROW(FileUtils::getLastWriteTime(path("missing")), std::runtime_error);
}

// Characters outside ASCII are hashed as a question mark, so "é" and "?" share a digest. Different
// names in other scripts can therefore collide.
TEST(FileUtilsMd5, HashesTheAsciiForm) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"?", "d1457b72c3fb323a2671125aef3eab5d"},
      {"é", "d1457b72c3fb323a2671125aef3eab5d"},
      {"a\xF0\x9F\x98\x80" "b", "0166d849f21a9d699d896ea2a79a375f"},
      {"Hello, World", "82bb413746aee42f89dea2b59614f9ef"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUtils::Md5Sum(c.input), c.digest) << c.input;
}

TEST_F(FileUtilsTest, DeleteDirectoryRemovesReadOnlyTreesButNotLinkTargets) {
  write(path("tree/a.txt"), "a");
  write(path("tree/sub/b.txt"), "b");
  write(path("outside/keep.txt"), "keep");
  // If deletion followed this link, keep.txt outside the tree would go with it.
  fs::create_symlink(path("outside"), path("tree/sub/link"));
  fs::permissions(path("tree/a.txt"), fs::perms::owner_read, fs::perm_options::replace);
  fs::permissions(path("tree/sub/b.txt"), fs::perms::owner_read, fs::perm_options::replace);
  // Taken away last, since the link and files could not be created in `sub` after that. Without
  // the write bit an ordinary user cannot remove entries from a folder, so the deletion has to
  // restore the permission first.
  fs::permissions(path("tree/sub"), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

  FileUtils::DeleteDirectory(path("tree"));
  EXPECT_FALSE(fs::exists(path("tree")));
  EXPECT_EQ(contents(path("outside/keep.txt")), "keep");
  EXPECT_THROW(FileUtils::DeleteDirectory(path("tree")), std::exception);

  // A target that is itself a link goes as a link.
  fs::create_directory_symlink(path("outside"), path("linked-tree"));
  FileUtils::DeleteDirectory(path("linked-tree"));
  // `symlink_status` looks at the link itself instead of following it to `outside`, which is still
  // there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path("linked-tree"))));
  EXPECT_EQ(contents(path("outside/keep.txt")), "keep");
}

// A new path goes to the front, so the one added last is searched first. Adding a path that is
// already present leaves the order alone, and removing an absent one does nothing.
TEST(FileUtilsSearchPath, FrontPlacementInTheLoader) {
  ScriptFileLoader& loader = ScriptFileLoader::Instance();
  loader.reset();
  const std::vector<std::string> before = *loader.searchPaths;
  FileUtils::AddSearchPath("/data/a/?.lua");
  FileUtils::AddSearchPath("/data/b/?.lua");
  ASSERT_GE(loader.searchPaths->size(), 2u);
  EXPECT_EQ((*loader.searchPaths)[0], "/data/b/?.lua");
  EXPECT_EQ((*loader.searchPaths)[1], "/data/a/?.lua");
  const std::vector<std::string> withBoth = *loader.searchPaths;
  FileUtils::AddSearchPath("/data/a/?.lua");
  EXPECT_EQ(*loader.searchPaths, withBoth);
  FileUtils::RemoveSeachPath("/data/b/?.lua");
  FileUtils::RemoveSeachPath("/data/not-there/?.lua");
  EXPECT_EQ(loader.searchPaths->front(), "/data/a/?.lua");
  FileUtils::RemoveSeachPath("/data/a/?.lua");
  EXPECT_EQ(*loader.searchPaths, before);
  // The loader is shared by the whole process; later tests should not inherit this one's paths.
  loader.reset();
}
