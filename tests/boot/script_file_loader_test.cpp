/*
 * Checks how a script name becomes bytes. A name first passes an optional rewriting hook, is then
 * put into the search patterns in list order and tested by the file system or an exists hook, and
 * is finally read from disk or through a read hook. Compressed content is expanded on the way out.
 * Most tests use a loader of their own with files in a temporary directory; the last one goes
 * through the process-wide loader and has to reset it before and after.
 */
#include "boot/ScriptFileLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "boot/SevenZipHelper.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using SevenZip::Compression::LZMA::SevenZipHelper;

// A null array becomes "<null>", so a missing script shows up as a failed comparison and can't be
// mistaken for an empty one.
std::string text(const gh::ByteArray& bytes) { return bytes ? std::string(bytes->begin(), bytes->end()) : "<null>"; }

// Each test gets a fresh loader, so patterns and hooks set in one can't leak into the next.
class LoaderTest : public ::testing::Test {
 protected:
  // Returns the full path, which is the form FindFile is expected to answer with.
  std::string write(const std::string& relative, const gh::Bytes& bytes) {
    const fs::path path = dir_ / relative;
    gh::test::writeFile(path, bytes);
    return path.string();
  }
  std::string write(const std::string& relative, const std::string& content) {
    return write(relative, gh::Bytes(content.begin(), content.end()));
  }
  std::string root() const { return dir_.string(); }

  const gh::test::TempDir scratch_;
  // Has to stay below scratch_, which must be constructed before its path is taken.
  const fs::path dir_ = scratch_.path();
  ScriptFileLoader loader;
};

// The list grows as a, then b a, then b a c. A pattern already present is refused and also keeps
// its place: asking for "c/?" at the front leaves it last.
TEST_F(LoaderTest, FrontPlacementAndDuplicates) {
  EXPECT_TRUE(loader.AddSearchPath("a/?"));
  EXPECT_TRUE(loader.AddSearchPath("b/?", true));
  EXPECT_TRUE(loader.AddSearchPath("c/?", false));
  EXPECT_FALSE(loader.AddSearchPath("a/?"));
  EXPECT_FALSE(loader.AddSearchPath("c/?", true));
  EXPECT_EQ(*loader.searchPaths, (std::vector<std::string>{"b/?", "a/?", "c/?"}));
  EXPECT_TRUE(loader.RemoveSearchPath("a/?"));
  EXPECT_FALSE(loader.RemoveSearchPath("a/?"));
  EXPECT_EQ(*loader.searchPaths, (std::vector<std::string>{"b/?", "c/?"}));
}

TEST_F(LoaderTest, BootPatternsAreTriedInReverseOrderOfAddition) {
  loader.AddSearchPath(root() + "/?", true);
  loader.AddSearchPath(root() + "/src/Lua/?.lua", true);
  loader.AddSearchPath(root() + "/src/ToLua/Lua/?.lua", true);
  std::vector<std::string> asked;
  // Answering no each time forces the search through the whole list and records the order.
  loader.ExistsFileProxy = [&](const std::string& path) {
    asked.push_back(path);
    return false;
  };
  EXPECT_FALSE(loader.FindFile("Main.lua").has_value());
  // The ".lua" of the name is taken off before it replaces the question mark, so the bare pattern
  // asks for "Main" and the others don't end in ".lua.lua".
  EXPECT_EQ(asked, (std::vector<std::string>{root() + "/src/ToLua/Lua/Main.lua", root() + "/src/Lua/Main.lua",
                                             root() + "/Main"}));
}

TEST_F(LoaderTest, FindFileNameForms) {
  const std::string file = write("src/a.lua", "return 1");
  loader.AddSearchPath(root() + "/src/?.lua");
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  };
  // An empty name gives an empty path, which is not the same answer as nothing found. "a.LUA"
  // keeps its ending and so looks for src/a.LUA.lua, which doesn't exist.
  const Case cases[] = {
      {"a", file},
      {"a.lua", file},
      {"", std::string()},
      {"/x/y", std::string("/x/y.lua")},  // rooted: no search, no existence test
      {"/x/y.lua", std::string("/x/y.lua")},
      {"a.LUA", std::nullopt},  // the suffix test is case-sensitive
      {"missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(loader.FindFile(c.name), c.expected) << c.name;
}

TEST_F(LoaderTest, ExistsHookReplacesTheFileSystemTest) {
  write("a.lua", "return 1");
  loader.AddSearchPath(root() + "/?.lua");
  // The file is on disk, yet the hook's no is final. The size is reset from 99 to 0 along with the
  // null result.
  loader.ExistsFileProxy = [](const std::string&) { return false; };
  int32_t size = 99;
  EXPECT_EQ(loader.ReadFile("a", size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(LoaderTest, ReadFileFromTheFileSystem) {
  write("a.lua", "print('a')");
  loader.AddSearchPath(root() + "/?.lua");
  int32_t size = 0;
  EXPECT_EQ(text(loader.ReadFile("a", size)), "print('a')");
  EXPECT_EQ(size, 10);
  size = 5;
  EXPECT_EQ(loader.ReadFile("nothing", size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST_F(LoaderTest, NameHookRewritesFirst) {
  write("real.lua", "x");
  loader.AddSearchPath(root() + "/?.lua");
  // Runs before the search, so "alias" is looked up as real.lua. A hook may also answer with no
  // name at all, as it does for "gone".
  loader.LuaFileRaw = [](const std::string& name) -> std::optional<std::string> {
    if (name == "gone") return std::nullopt;
    return name == "alias" ? std::string("real") : name;
  };
  int32_t size = 0;
  EXPECT_EQ(text(loader.ReadFile("alias", size)), "x");
  // No name is no script, not the empty name.
  std::vector<std::optional<std::string>> paths;
  loader.ReadFileProxy = [&](const std::optional<std::string>& path, int32_t&) -> std::shared_ptr<MemoryRegionStream> {
    paths.push_back(path);
    return nullptr;
  };
  EXPECT_EQ(loader.ReadFile("gone", size), nullptr);
  // The read hook is still called, exactly once, and is told that there is no path. An empty name
  // would have reached it as an empty string.
  EXPECT_EQ(paths, (std::vector<std::optional<std::string>>{std::nullopt}));
}

// The loader tells compressed scripts by their first bytes. The second file differs from the
// header used in the damaged-script test only in its fourth byte, 0x40 against 0x80, and that is
// enough for it to pass through as plain content.
TEST_F(LoaderTest, CompressedScriptsByProfile) {
  const std::string source = "return 'compressed module'";
  const gh::ByteArray memory = SevenZipHelper::Compress(gh::makeByteArray(gh::Bytes(source.begin(), source.end())));
  ASSERT_TRUE(SevenZipHelper::isCompress(memory));
  write("m.lua", *memory);
  // The file profile's header is not the loader's: returned unchanged.
  const gh::Bytes fileProfile = {0x5D, 0x00, 0x00, 0x40, 0x00, 1, 2, 3};
  write("f.lua", fileProfile);
  loader.AddSearchPath(root() + "/?.lua");
  int32_t size = 0;
  EXPECT_EQ(text(loader.ReadFile("m", size)), source);
  // The size reported is that of the expanded script, not of the file.
  EXPECT_EQ(size, static_cast<int32_t>(source.size()));
  EXPECT_EQ(*loader.ReadFile("f", size), fileProfile);
}

TEST_F(LoaderTest, DamagedCompressedScriptsFailTheLoad) {
  // Ten bytes: the five that mark a compressed script and five more, too few for the eight-byte
  // size that should follow.
  const gh::Bytes shortHeader = {0x5D, 0x00, 0x00, 0x80, 0x00, 1, 2, 3, 4, 5};
  write("bad.lua", shortHeader);
  gh::Bytes hugeSize(100, 0x11);
  const uint8_t header[] = {0x5D, 0x00, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 1, 0, 0};  // 2^40 bytes declared
  // Overwrites the first 13 of 100 bytes. The size is stored low byte first, so the 1 in its sixth
  // byte means 2^40.
  std::copy(std::begin(header), std::end(header), hugeSize.begin());
  write("huge.lua", hugeSize);
  loader.AddSearchPath(root() + "/?.lua");
  int32_t size = 0;
  // Damage throws, whereas a missing script returns null, so the two can't be confused.
  EXPECT_THROW(loader.ReadFile("bad", size), std::runtime_error);
  EXPECT_THROW(loader.ReadFile("huge", size), std::runtime_error);
}

TEST_F(LoaderTest, ReadHook) {
  loader.AddSearchPath("pkg/?.lua");
  loader.ExistsFileProxy = [](const std::string& path) { return path != "pkg/none.lua"; };
  gh::Bytes region = {'a', 'b', 'c'};
  std::vector<std::optional<std::string>> paths;
  bool atEnd = false;
  // Captures by reference, so turning atEnd on later changes what the next call returns. The
  // stream only views `region`, which has to outlive it.
  loader.ReadFileProxy = [&](const std::optional<std::string>& path,
                             int32_t& size) -> std::shared_ptr<MemoryRegionStream> {
    paths.push_back(path);
    if (!path || path->empty()) return nullptr;
    size = 3;
    auto stream = std::make_shared<MemoryRegionStream>(region.data(), 3);
    if (atEnd) stream->setPosition(3);
    return stream;
  };
  int32_t size = 0;
  EXPECT_EQ(text(loader.ReadFile("x", size)), "abc");
  EXPECT_EQ(size, 3);
  // A 3-byte stream at its end is not repositioned: three zero bytes.
  atEnd = true;
  EXPECT_EQ(*loader.ReadFile("x", size), (gh::Bytes{0, 0, 0}));
  // Not found: the hook gets no path and answers null; an empty name
  // reaches it as the empty path.
  size = 7;
  EXPECT_EQ(loader.ReadFile("none", size), nullptr);
  EXPECT_EQ(loader.ReadFile("", size), nullptr);
  // One call for each ReadFile, in order: found twice, not found, empty name.
  EXPECT_EQ(paths, (std::vector<std::optional<std::string>>{"pkg/x.lua", "pkg/x.lua", std::nullopt, ""}));
  EXPECT_EQ(size, 7);  // left as the hook set it
  EXPECT_EQ(region, (gh::Bytes{'a', 'b', 'c'}));  // the region is never touched
}

TEST_F(LoaderTest, ReadHookWithCompressedRegion) {
  const std::string source = "return 42";
  gh::ByteArray coded = SevenZipHelper::Compress(gh::makeByteArray(gh::Bytes(source.begin(), source.end())));
  loader.AddSearchPath("?");
  loader.ExistsFileProxy = [](const std::string&) { return true; };
  loader.ReadFileProxy = [&](const std::optional<std::string>&, int32_t& size) {
    size = static_cast<int32_t>(coded->size());
    auto stream = std::make_shared<MemoryRegionStream>(coded->data(), static_cast<int64_t>(coded->size()));
    // The stream is handed over two bytes in. The loader has to go back to the start, or it would
    // miss the header and return the compressed bytes.
    stream->setPosition(2);
    return stream;
  };
  int32_t size = 0;
  EXPECT_EQ(text(loader.ReadFile("m", size)), source);
  EXPECT_EQ(size, static_cast<int32_t>(source.size()));
}

TEST_F(LoaderTest, HookFailuresAndBundlesFailTheLoad) {
  loader.AddSearchPath("?");
  // An exception from a hook passes through ReadFile to the caller and is not turned into a
  // missing script.
  loader.ExistsFileProxy = [](const std::string&) -> bool { throw std::runtime_error("hook failed"); };
  int32_t size = 0;
  EXPECT_THROW(loader.ReadFile("a", size), std::runtime_error);
  loader.beZip = true;
  EXPECT_THROW(loader.ReadFile("a", size), std::runtime_error);
}

TEST_F(LoaderTest, GetBuffer) {
  // A new buffer is filled with zeros. Zero length is allowed and gives an empty array, a negative
  // one throws.
  EXPECT_EQ(*ScriptFileLoader::getBuffer(4), (gh::Bytes{0, 0, 0, 0}));
  EXPECT_TRUE(ScriptFileLoader::getBuffer(0)->empty());
  EXPECT_THROW(ScriptFileLoader::getBuffer(-1), std::overflow_error);
  EXPECT_EQ(ScriptFileLoader::MAX_BUFF_SIZE, 4194304);
}

TEST_F(LoaderTest, ScriptSourceUsesTheProcessLoader) {
  write("mod/x.lua", "return 'x'");
  // scriptSource takes no loader and asks the process-wide one, so the fixture's own loader plays
  // no part here.
  ScriptFileLoader& instance = ScriptFileLoader::Instance();
  instance.reset();
  instance.AddSearchPath(root() + "/?.lua");
  const auto chunk = ScriptFileLoader::scriptSource()("mod/x");
  ASSERT_TRUE(chunk.has_value());
  EXPECT_EQ(std::string(chunk->bytes.begin(), chunk->bytes.end()), "return 'x'");
  // The chunk name is "@" and the name as it was asked for, not the path of the file. Lua reads
  // the "@" as the sign of a file name and shows the rest in its error messages.
  EXPECT_EQ(chunk->chunkName, "@mod/x");
  EXPECT_FALSE(ScriptFileLoader::scriptSource()("none").has_value());
  instance.reset();
}

}  // namespace
