/*
 * Exercises the script-facing side of the file loader, the arrays, the compression helper and the
 * file utilities, with real files in a temporary directory. Most tests run one script that packs
 * its results into global strings, which the C++ side then compares. The loader is a single
 * instance shared by the whole process, so the fixture resets it before and after each test, and a
 * test that needs require must first install the loader as the host's source.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ScriptBindTest.h"
#include "boot/ScriptFileLoader.h"
#include "platform/lua/Bind.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using gh::lua::ClassBuilder;

// A native region the test owns, handed to scripts as a MemoryRegionStream.
struct Region {
  // Static, so the bytes outlive the call that hands out a pointer to them. There is only one
  // buffer: every call to Fixture.region refills it, and a stream from an earlier call must not be
  // used afterwards.
  static inline gh::Bytes bytes;
};

class BootBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    ScriptFileLoader::Instance().reset();
    lua_pushstring(L(), dir_.c_str());
    lua_setglobal(L(), "dir");
    ClassBuilder<Region>(L(), "Fixture").staticFunction("region", [](std::string text) {
      Region::bytes.assign(text.begin(), text.end());
      return std::make_shared<MemoryRegionStream>(Region::bytes.data(), static_cast<int64_t>(Region::bytes.size()));
    });
  }
  void TearDown() override {
    // Hooks assigned by a script are functions of the Lua state, so they are dropped before the
    // base class takes that state down.
    ScriptFileLoader::Instance().reset();
    ScriptBindTest::TearDown();
  }
  void write(const std::string& name, const gh::Bytes& bytes) { gh::test::writeFile(dir_ / name, bytes); }
  void write(const std::string& name, const std::string& text) { write(name, gh::Bytes(text.begin(), text.end())); }

  // Must be declared before dir_, which is initialised from its path; members are built in
  // declaration order. It also owns the directory for the length of the test.
  const gh::test::TempDir scratch_;
  const fs::path dir_ = scratch_.path();
};

TEST_F(BootBindTest, LoaderFieldsAndSearchList) {
  write("src/m.lua", "return 1");
  // Adding the same path twice returns false the second time and keeps a single entry. With false
  // as second argument a path goes to the end of the list, so 'last/?' is found at index 1.
  run(R"(
    local l = ScriptFileLoader.Instance
    r1 = tostring(l:AddSearchPath(dir .. '/src/?.lua')) .. tostring(l:AddSearchPath(dir .. '/src/?.lua', false))
    l:AddSearchPath('last/?', false)
    local paths = l.searchPaths
    r2 = #paths .. ',' .. paths[1]
    r3 = l:FindFile('m.lua') == dir .. '/src/m.lua' and 'found' or 'lost'
    r4 = tostring(l:FindFile('none')) .. ',' .. l:FindFile('') .. ',' .. l:FindFile('/abs/x')
    local bytes, size = l:ReadFile('m')
    r5 = bytes:ToLuaString() .. ',' .. size
    l.searchPaths = { 'a/?', 'b/?' }
    r6 = table.concat(l.searchPaths:ToTable(), ' ') .. tostring(l:RemoveSearchPath('a/?')) .. tostring(l:RemoveSearchPath('a/?'))
    l.beZip = false
    r7 = ScriptFileLoader.MAX_BUFF_SIZE .. ',' .. ScriptFileLoader.getBuffer(3).Length .. ',' .. l:getBuffer(0).Length .. tostring(l.beZip)
    r8 = tostring(ScriptFileLoader.Instance == l) .. tostring(l.ReadFileProxy) .. tostring(l)
  )");
  EXPECT_EQ(global("r1"), "truefalse");
  EXPECT_EQ(global("r2"), "2,last/?");
  // The pattern already ends in .lua and so does the requested name, yet the suffix appears only
  // once in the result.
  EXPECT_EQ(global("r3"), "found");
  // A relative name that is not found gives nil, an empty name comes back empty, and an absolute
  // name skips the search list and just gains the suffix.
  EXPECT_EQ(global("r4"), "nil,,/abs/x.lua");
  // ReadFile hands the script two results, the bytes and their count; the text 'return 1' is 8
  // bytes long.
  EXPECT_EQ(global("r5"), "return 1,8");
  EXPECT_EQ(global("r6"), "a/? b/?truefalse");
  // 4194304 is 4 * 1024 * 1024. getBuffer works with a dot on the class and with a colon on the
  // instance, and a length of 0 is allowed while a negative one is an error.
  EXPECT_EQ(global("r7"), "4194304,3,0false");
  EXPECT_EQ(global("r8"), "truenilScriptFileLoader");
  EXPECT_NE(errorOf("ScriptFileLoader.getBuffer(-1)").find("negative size"), std::string::npos);
  EXPECT_NE(errorOf("ScriptFileLoader.Instance.searchPaths = { 1 }").find("table of strings expected"),
            std::string::npos);
}

TEST_F(BootBindTest, ScriptHooksDriveRequire) {
  host.setSource(ScriptFileLoader::scriptSource());
  // The required name passes through all three hooks: LuaFileRaw turns 'alias' into 'mod', the
  // search pattern makes it 'virtual/mod.lua', ExistsFileProxy accepts that path, and
  // ReadFileProxy returns the stream whose text is run as the module.
  run(R"(
    local l = ScriptFileLoader.Instance
    l:AddSearchPath('virtual/?.lua')
    asked = ''
    l.LuaFileRaw = function(name) return name == 'alias' and 'mod' or name end
    l.ExistsFileProxy = function(path) asked = asked .. path .. ';' return path == 'virtual/mod.lua' end
    l.ReadFileProxy = function(path, size)
      if path ~= 'virtual/mod.lua' then return nil end
      return Fixture.region("return 'from the hook'")
    end
    r1 = require('alias')
  )");
  EXPECT_EQ(global("r1"), "from the hook");
  // One search path means one existence check, made with the mapped name and not with 'alias'.
  EXPECT_EQ(global("asked"), "virtual/mod.lua;");
  const std::string message = errorOf("require 'other'");
  EXPECT_NE(message.find("no file 'other' through the script file loader"), std::string::npos) << message;

  // A nil name stays nil, and a path FindFile did not find reaches the read
  // hook as nil, not as "".
  run(R"(
    local l = ScriptFileLoader.Instance
    l.LuaFileRaw = function(name) if name ~= 'gone' then return name end end
    seen = ''
    l.ReadFileProxy = function(path, size) seen = seen .. tostring(path) .. ';' return nil end
    local a = l:ReadFile('gone')
    local b = l:ReadFile('missing')
    local c = l:ReadFile('')
    found = tostring(a) .. tostring(b) .. tostring(c)
  )");
  // The three reads in order: 'gone' becomes nil in LuaFileRaw, 'missing' is turned down by the
  // ExistsFileProxy still installed from the first script, and the empty name arrives as an empty
  // string, leaving only its semicolon.
  EXPECT_EQ(global("seen"), "nil;nil;;");
  EXPECT_EQ(global("found"), "nilnilnil");
}

TEST_F(BootBindTest, ScriptReadHookCannotSetTheSizeAndMustReturnAStream) {
  // The bare '?' pattern and an existence hook that accepts everything make sure that each name
  // gets as far as the read hook.
  run(R"(
    local l = ScriptFileLoader.Instance
    l:AddSearchPath('?')
    l.ExistsFileProxy = function() return true end
    l.ReadFileProxy = function(path, size) return nil end
  )");
  // An arbitrary starting value, which shows that the out parameter is left untouched when the
  // hook returns nil.
  int32_t size = 7;
  EXPECT_EQ(ScriptFileLoader::Instance().ReadFile("x", size), nullptr);
  EXPECT_EQ(size, 7);
  run("ScriptFileLoader.Instance.ReadFileProxy = function() return 'not a stream' end");
  try {
    ScriptFileLoader::Instance().ReadFile("x", size);
    FAIL() << "a string was taken for a stream";
  } catch (const gh::lua::ScriptError& e) {
    EXPECT_NE(e.message().find("MemoryRegionStream expected, got string"), std::string::npos) << e.message();
  }
  // The same wrong return value is now reached through require, where it has to surface as an
  // error in the script.
  host.setSource(ScriptFileLoader::scriptSource());
  EXPECT_NE(errorOf("require 'x'").find("MemoryRegionStream expected"), std::string::npos);
}

// String arrays are the same native kind as byte arrays: 0-based, with
// Length and #, bounds-checked; the loader's search list is a live view.
TEST_F(BootBindTest, StringArraysAreNativeArrays) {
  write("d/a.txt", "a");
  write("d/sub/b.txt", "b");
  run(R"(
    arrays = {
      bytes = ByteArray.New('xy'),
      files = FileUtils.getFiles(dir .. '/d'),
      matched = FileUtils.getFiles(dir .. '/d', '*.txt'),
      made = StringArray.New({ 'p', 'q' }),
    }
    ScriptFileLoader.Instance.searchPaths = { 'one/?', 'two/?' }
    arrays.paths = ScriptFileLoader.Instance.searchPaths
  )");
  struct Case {
    const char* array;
    const char* shape;  // Length, #, type of element 0, whether [Length] fails
  };
  // Without a pattern getFiles lists only the directory itself, hence 1 file; with '*.txt' it also
  // finds the one in the subdirectory, hence 2.
  const Case cases[] = {
      {"bytes", "2,2,number,true"}, {"files", "1,1,string,true"}, {"matched", "2,2,string,true"},
      {"made", "2,2,string,true"},  {"paths", "2,2,string,true"},
  };
  for (const Case& c : cases) {
    // Indexing at Length is one past the last element of a 0-based array and must raise an error,
    // which pcall turns into a boolean.
    run(std::string("local a = arrays.") + c.array +
        "\n shape = a.Length .. ',' .. #a .. ',' .. type(a[0]) .. ',' .. tostring(not pcall(function() return a[a.Length] end))");
    EXPECT_EQ(global("shape"), c.shape) << c.array;
  }
  EXPECT_NE(errorOf("arrays.files[0] = 5").find("string expected, got number"), std::string::npos);

  run(R"(
    local l = ScriptFileLoader.Instance
    local view = l.searchPaths
    view[0] = 'first/?'
    l:AddSearchPath('front/?')
    seen = view.Length .. ',' .. view[0] .. ',' .. view[1]
    l.searchPaths = nil
    emptied = l.searchPaths.Length
  )");
  // Writing through the view replaced 'one/?' by 'first/?'. The path added afterwards went to the
  // front, so the view now has three entries and the replaced one has moved to index 1.
  EXPECT_EQ(global("seen"), "3,front/?,first/?");
  EXPECT_EQ(global("emptied"), "0");
}

TEST_F(BootBindTest, SevenZipHelperForms) {
  // Compressed data is accepted as a byte array, a region and a memory stream. The region starts
  // at position 3 on purpose: isCompress still recognises it and leaves the position at 0, from
  // where Decompress gets all 100 bytes. StreamDecompress reads its input to the end.
  run(R"(
    local H = SevenZip.Compression.LZMA.SevenZipHelper
    local packed = H.Compress(string.rep('q', 100))
    r1 = tostring(H.isCompress(packed)) .. tostring(H.isCompress('plain text')) .. H.Decompress(packed):ToLuaString():len()
    local region = Fixture.region(packed:ToLuaString())
    region.Position = 3
    r2 = tostring(H.isCompress(region)) .. region.Position .. ',' .. H.Decompress(region).Length
    local ms = System.IO.MemoryStream.New(packed)
    r3 = H.StreamDecompress(ms).Length .. ',' .. tostring(ms.Position == ms.Length)
  )");
  EXPECT_EQ(global("r1"), "truefalse100");
  EXPECT_EQ(global("r2"), "true0,100");
  EXPECT_EQ(global("r3"), "100,true");
  struct Case {
    const char* code;
    const char* expected;
  };
  // The four-byte input is rejected as too short, while the ten-byte one gets past that check and
  // fails later with a different message.
  const Case cases[] = {
      {"SevenZip.Compression.LZMA.SevenZipHelper.Decompress('abcd')", "input .lzma is too short"},
      {"SevenZip.Compression.LZMA.SevenZipHelper.Decompress(string.char(0x5D,0,0,0x80,0,1,2,3,4,5))", "Can't Read 1"},
      {"SevenZip.Compression.LZMA.SevenZipHelper.isCompress(1)", "no form of 'isCompress' takes (number)"},
      {"SevenZip.Compression.LZMA.SevenZipHelper.StreamDecompress(System.IO.MemoryStream.New('x'), 5)",
       "input .lzma is too short"},
  };
  for (const Case& c : cases) {
    const std::string message = errorOf(c.code);
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.code << " -> " << message;
  }
}

TEST_F(BootBindTest, FileUtilsAndUtil) {
  // The listing is sorted before it is compared because directory order is not fixed.
  // DeleteDirectory is given a directory that still contains b.bin, so it has to remove the
  // contents as well.
  run(R"(
    local F = FileUtils
    F.createDir(dir .. '/d')
    F.create(dir .. '/d/a.txt', 'hello')
    F.create(dir .. '/d/b.bin', ByteArray.New(3))
    F.writeAppend(dir .. '/d/a.txt', '!')
    r1 = F.read(dir .. '/d/a.txt') .. ',' .. F.getSize(dir .. '/d/b.bin') .. ',' .. tostring(F.read(dir .. '/none'))
    r2 = tostring(F.exists(dir .. '/d')) .. tostring(F.fileExists(dir .. '/d')) .. tostring(F.fileExists(dir .. '/d/a.txt'))
    local files = F.getFiles(dir .. '/d'):ToTable()
    table.sort(files)
    r3 = #files .. ',' .. files[1]:sub(-5)
    r4 = F.Md5Sum('abc') .. ',' .. F.bytesToString('xyz') .. ',' .. F.bytesToString(Fixture.region('reg'))
    F.copy(dir .. '/d/a.txt', dir .. '/c.txt')
    F.delete(dir .. '/d/a.txt')
    r5 = tostring(F.fileExists(dir .. '/d/a.txt')) .. tostring(F.fileExists(dir .. '/c.txt'))
    F.DeleteDirectory(dir .. '/d')
    r6 = tostring(F.exists(dir .. '/d')) .. tostring(F.New())
    F.AddSearchPath('fu/?')
    r7 = ScriptFileLoader.Instance.searchPaths[0]
    F.RemoveSeachPath('fu/?')
    Util.str2file('text', dir .. '/u.txt')
    r8 = Util.file2str(dir .. '/u.txt') .. ',' .. tostring(Util.file2str(dir .. '/none')) .. ',' .. tostring(Util.New())
  )");
  EXPECT_EQ(global("r1"), "hello!,3,nil");
  // exists is true for a directory, whereas fileExists is true only for the file.
  EXPECT_EQ(global("r2"), "truefalsetrue");
  EXPECT_EQ(global("r3"), "2,a.txt");
  EXPECT_EQ(global("r4"), "900150983cd24fb0d6963f7d28e17f72,xyz,reg");
  EXPECT_EQ(global("r5"), "falsetrue");
  EXPECT_EQ(global("r6"), "falseFileUtils");
  EXPECT_EQ(global("r7"), "fu/?");
  // FileUtils edits the same list as the loader instance. The reset in SetUp left it empty, so it
  // must be empty again once the one added path is removed.
  EXPECT_TRUE(ScriptFileLoader::Instance().searchPaths->empty());
  EXPECT_EQ(global("r8"), "text,nil,Util");
  EXPECT_NE(errorOf("FileUtils.getSize(5)").find("bad argument #1 to 'getSize' (string expected, got number)"),
            std::string::npos);
}

}  // namespace
