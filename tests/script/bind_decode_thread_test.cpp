// Misc from Lua: a component the script adds, completions as Lua functions
// (nil error on success), Misc.INFO fields and dictionaries as tables, the
// USINIT hooks as native callback objects, and Lua hooks that the worker
// hands to the frame tick.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScriptBindTest.h"
#include "decode/Misc.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Bind.h"
#include "support/SampleBundle.h"
#include "support/TempDir.h"

namespace {

using gh::Bytes;

// Each test starts with a Misc component and a Lua function, record, that turns a completion into
// an entry of results. A test queues a read, steps frames until the entry is there, then compares
// a summary string.
class DecodeBindTest : public gh::script::testing::ScriptBindTest {
 protected:
  void SetUp() override {
    ScriptBindTest::SetUp();
    // Misc's hooks and other static state outlive a test, so they are reset on both sides of it.
    Misc::statics().reset();
    // On failure info is nil and the entry holds just err and tag, so tests of failures must not
    // read the other fields. bytes counts from 0 while list is a Lua table that counts from 1.
    run(R"(
      misc = GameObject.New('Misc'):AddComponent(typeof(Misc))
      results = {}
      function record(err, tag, info)
        local r = { err = err, tag = tag }
        if info then
          r.a, r.b, r.flag, r.format, r.size = info.a, info.b, info.flag, info.textureFormat, info.bytes.Length
          r.first = info.bytes[0]
          r.list = info.list
        end
        results[#results + 1] = r
      end
    )");
  }
  void TearDown() override {
    // The globals are dropped before the collection, or the component and the recorded results
    // would still be reachable.
    run("misc = nil; results = nil; collectgarbage()");
    Misc::statics().reset();
    ScriptBindTest::TearDown();
  }

  // Makes a byte array available to scripts under a global name. lua_setglobal pops the pushed
  // value, so the stack is left as it was.
  void setBytes(const char* name, const Bytes& bytes) {
    gh::lua::Value<gh::ByteArray>::push(L(), gh::makeByteArray(bytes));
    lua_setglobal(L(), name);
  }

  // Stepping is part of the wait, not just a delay: Lua hooks run in the frame tick, so a worker
  // waiting for one gets no further until engine.step is called. Gives up after ten seconds and
  // returns false.
  bool stepUntil(const std::string& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      run("done = (" + condition + ") and true or false");
      if (global("done") == "true") return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static Bytes bundle(int32_t format, Bytes pixels, int dictionaries) {
    return gh::fixtures::sampleBundle(sample(format, std::move(pixels), dictionaries));
  }
  // The picture is fixed at 4 x 4, so the pixels must fit the format: 64 bytes for format 4 (4
  // bytes a pixel), 16 for format 54 (one ASTC block).
  static gh::fixtures::SampleBundle sample(int32_t format, Bytes pixels, int dictionaries) {
    gh::fixtures::SampleBundle b;
    gh::fixtures::TextureObjectFields spec;
    spec.width = 4;
    spec.height = 4;
    spec.format = format;
    spec.pixels = std::move(pixels);
    b.textures = {spec};
    // Two dictionaries become item0 with 100 and item1 with 101.
    for (int i = 0; i < dictionaries; ++i) b.dictionaries.push_back({"item" + std::to_string(i), 100 + i});
    return b;
  }

  gh::engine::Engine engine;
  gh::test::TempDir dir;
};

TEST_F(DecodeBindTest, ReadBufferDeliversTheInfoWithItsDictionaries) {
  setBytes("bundle", bundle(4, Bytes(64, 9), 2));
  run("USINIT.init(); accepted = misc:readBuffer(bundle, 'tag', nil, false, 4, record)");
  EXPECT_EQ(global("accepted"), "true");
  ASSERT_TRUE(stepUntil("#results == 1"));
  run(R"(
    r = results[1]
    summary = table.concat({tostring(r.err), r.tag, r.a, r.b, tostring(r.flag), r.format, r.size, r.first,
                            #r.list, r.list[2].m_Name, r.list[2].value}, ' ')
  )");
  // In order: no error, the tag, 4 x 4, flag false, format 4, 64 bytes starting with 9, and two
  // dictionaries, the second being item1 with 101.
  EXPECT_EQ(global("summary"), "nil tag 4 4 false 4 64 9 2 item1 101");
  // The record is the scripts' too: New, and every field writable.
  run("i = Misc.INFO.New(); i.a = 3; i.list = {{k = 'v'}}; check = i.a .. i.list[1].k .. Misc.MAX_BUFF_SIZE");
  EXPECT_EQ(global("check"), "3v8388608");
}

TEST_F(DecodeBindTest, FileCompletionsGetNilErrorsOrTheFailure) {
  // The callback leaves data out, since a failed read has nothing to show there; the failure
  // arrives as a plain string in err.
  run(R"(
    function recordFile(err, tag, data) results[#results + 1] = tostring(err) .. ' ' .. tag end
    misc:readFile('/no/such/file', 'f', recordFile)
  )");
  ASSERT_TRUE(stepUntil("#results == 1"));
  run("r = results[1]");
  EXPECT_EQ(global("r"), "not File.Exists f");
  // This callback fills results[2] itself. Its last argument is the length, 0 on failure, which
  // ends up directly behind the error text.
  run("again = misc:readFileIntPtr('/no/such/file', 'g', function(err, tag, p, n) results[2] = err .. n end)");
  ASSERT_TRUE(stepUntil("#results == 2"));
  run("r = results[2]");
  EXPECT_EQ(global("r"), "not File.Exists0");
}

TEST_F(DecodeBindTest, ALuaHookRunsInTheFrameTickAndWritesTheBuffer) {
  setBytes("bundle", bundle(54, Bytes(16, 0), 0));
  // The same hook fills both decoder slots, so the test does not depend on which one is used. The
  // source block is all zeros, and the 77 written to dst[0] must come back as the first byte of
  // the result.
  run(R"(
    function hook(src, w, h, dst, bw, bh)
      hookArgs = table.concat({w, h, bw, bh, dst.Length}, ' ')
      dst[0] = 77
    end
    Misc.init(nil, nil, nil, hook, hook)
    misc:readBuffer(bundle, 'astc', nil, false, 4, record)
  )");
  ASSERT_TRUE(stepUntil("#results == 1"));
  run("r = results[1]; summary = tostring(r.err) .. ' ' .. tostring(r.flag) .. ' ' .. r.first");
  EXPECT_EQ(global("summary"), "nil true 77");
  // The hook is handed a destination of 16777216 bytes, twice Misc.MAX_BUFF_SIZE, and not one cut
  // to the 64 bytes of this picture. A hook must therefore work from the sizes it is given, not
  // from dst.Length.
  EXPECT_EQ(global("hookArgs"), "4 4 4 4 16777216");
}

TEST_F(DecodeBindTest, LuaDecompressHooksRunInTheFrameTickAndGiveTheirStreamsBack) {
  gh::fixtures::SampleBundle lzma = sample(4, Bytes(64, 9), 1);
  lzma.layout.tableCompression = lzma.layout.blockCompression = gh::fixtures::Compression::Lzma;
  // The same content is packed in two ways, so both reads must give the same picture and
  // dictionary.
  setBytes("blocks", gh::fixtures::sampleBundle(lzma));
  setBytes("web", gh::fixtures::webContainer({{lzma.memberName, gh::fixtures::sampleSerializedFile(lzma)}}));
  run(R"(
    local H = SevenZip.Compression.LZMA.SevenZipHelper
    calls = ''
    Misc.init(nil, function(s) calls = calls .. 'whole ' return H.StreamDecompress(s) end,
              function(s, n) calls = calls .. 'sized ' return H.StreamDecompress(s, n) end, USINIT.dec, USINIT.dech)
    misc:readBuffer(blocks, 'blocks', nil, false, 4, record)
  )");
  ASSERT_TRUE(stepUntil("#results == 1"));
  // Sent after the first read has completed, which keeps the entries in results and calls in a
  // fixed order.
  run("misc:readBuffer(web, 'web', nil, false, 4, record)");
  ASSERT_TRUE(stepUntil("#results == 2"));
  run(R"(
    local s = {}
    for _, r in ipairs(results) do s[#s + 1] = table.concat({tostring(r.err), r.tag, r.size, r.first, #r.list}, ' ') end
    summary = table.concat(s, ', ') .. ': ' .. calls
  )");
  // The block table and the web container go through the one-argument form,
  // the data blocks through the sized one.
  EXPECT_EQ(global("summary"), "nil blocks 64 9 1, nil web 64 9 1: whole sized whole ");
}

TEST_F(DecodeBindTest, ARaisingLuaHookFailsTheJobWithItsText) {
  setBytes("bundle", bundle(54, Bytes(16, 0), 0));
  run(R"(
    Misc.init(nil, nil, nil, function() error('no ASTC here') end, nil)
    misc:readBuffer(bundle, 'bad', nil, false, 4, record)
  )");
  ASSERT_TRUE(stepUntil("#results == 1"));
  run("e = results[1].err");
  // Lua puts the position of the error call before the message, so the test looks for the text
  // within it.
  EXPECT_NE(global("e").find("no ASTC here"), std::string::npos) << global("e");
  // The worker serves the next request.
  run("USINIT.init(); misc:readBuffer(bundle, 'next', nil, false, 4, record)");
  // USINIT.init has replaced the raising hook, so the same bundle now decodes, with flag true.
  ASSERT_TRUE(stepUntil("#results == 2"));
  run("r = results[2]; summary = tostring(r.err) .. ' ' .. r.tag .. ' ' .. tostring(r.flag)");
  EXPECT_EQ(global("summary"), "nil next true");
}

TEST_F(DecodeBindTest, AWaitingLuaHookGivesUpWhenTheWorkerIsStopped) {
  // No frame is stepped until the end of this test: a step would run the hook and release the
  // worker, and the wait under test would be over.
  setBytes("bundle", bundle(54, Bytes(16, 0), 0));
  run(R"(
    Misc.init(nil, nil, nil, function() ran = true end, nil)
    misc:readBuffer(bundle, 'stopped', nil, false, 4, record)
  )");
  // One deadline covers both polling loops, so together they take at most about ten seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Misc::statics().hookCalls.pending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A pending call means the worker has handed over the hook and is waiting for a frame that does
  // not come.
  ASSERT_TRUE(Misc::statics().hookCalls.pending());
  // Teardown without a frame in between: the worker must not wait for one.
  ASSERT_NE(engine.find("Misc"), nullptr);
  engine.destroyImmediate(*engine.find("Misc"));
  while (Misc::statics().hookCalls.pending() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_FALSE(Misc::statics().hookCalls.pending()) << "the worker still waits for a frame";
  // Frames may be stepped again now. With a new Misc component in place, the stopped job's
  // completion still reaches its callback.
  run("misc = GameObject.New('Misc2'):AddComponent(typeof(Misc))");
  ASSERT_TRUE(stepUntil("#results == 1"));
  run("e = results[1].err");
  EXPECT_EQ(global("e"), gh::MainThreadCall::kGaveUp);
  // The abandoned hook must not run late, when frames resume.
  EXPECT_EQ(global("ran"), "nil");
}

TEST_F(DecodeBindTest, TheReadmeWiringDecodesAstcOnTheWorker) {
  // 4 x 4 solid blue in one ASTC void-extent block (RGBA 0, 0, 255, 255).
  const Bytes block = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // The block's last eight bytes are its colour, two bytes a channel, so blue and alpha are FF FF
  // and red and green are zero.
  setBytes("bundle", bundle(54, block, 0));
  run(R"(
    Misc.init(nil, USINIT.streamDecompress, USINIT.streamDecompressSize, USINIT.decAstc, USINIT.decAstc)
    misc:readBuffer(bundle, 'astc', nil, false, 4, function(err, tag, info)
      pixel = tostring(err) .. ' ' .. info.bytes[0] .. ' ' .. info.bytes[2] .. ' ' .. info.bytes[3]
    end)
  )");
  ASSERT_TRUE(stepUntil("pixel"));
  // bytes[0] is red, bytes[2] blue and bytes[3] alpha of the first pixel.
  EXPECT_EQ(global("pixel"), "nil 0 255 255");
}

TEST_F(DecodeBindTest, TheAstcHookIsNativeAndCallable) {
  // A 4 x 4 picture needs one 16-byte block, but the source has 4 bytes. The 64-byte destination
  // is large enough, so the source length alone causes the error.
  run(R"(
    hook = USINIT.decAstc
    ok, err = pcall(function() hook(ByteArray.New(4), 4, 4, ByteArray.New(64), 4, 4) end)
  )");
  EXPECT_EQ(global("ok"), "false");
  EXPECT_NE(global("err").find("needs 16 bytes"), std::string::npos) << global("err");
}

}  // namespace
