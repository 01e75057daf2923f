// The decode worker from C++: requests, the worker's jobs, delivery in the
// frame tick, refusals, failures and the worker's lifetime.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "decode/Misc.h"
#include "decode/MiscMessages.h"
#include "decode/SevenZipHooks.h"
#include "decode/USINIT.h"
#include "platform/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/GameObject.h"
#include "support/Files.h"
#include "support/SampleBundle.h"
#include "support/TempDir.h"

namespace {

using gh::Bytes;
using gh::fixtures::SampleBundle;
using gh::fixtures::TextureObjectFields;

// Upper bound for each wait on the worker. A stall then ends in a failed expectation and not in a
// test run that hangs.
constexpr auto kDeadline = std::chrono::seconds(10);

// Collects a delivery from any of the three callback kinds. The callbacks keep a reference to it,
// so it must live until its delivery has come. calls counts deliveries, which lets a test tell
// none from one and one from two.
struct Result {
  int calls = 0;
  std::optional<std::string> error;
  std::string tag;
  std::shared_ptr<Misc::INFO> info;
  gh::ByteArray data;
  uint8_t* address = nullptr;
  // Starts at -1, which no delivery uses, so a size of 0 is known to come from the callback.
  int32_t size = -1;
};

// A decode hook that holds its job until the test opens it; a hook left
// closed gives up at the deadline, so a failed test never leaves the worker
// stuck.
class Gate {
 public:
  // The hook keeps a pointer to this gate, so the gate must outlive any job using it. It writes no
  // pixels: tests that use it look at timing and state, not at the image.
  Misc::DEC hook() {
    return [this](gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t) {
      // Counted before entered is set, so a test that has seen entered also sees this call in the
      // count.
      ++calls;
      entered = true;
      const auto deadline = std::chrono::steady_clock::now() + kDeadline;
      while (!opened && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
  }
  // Must be called before the request it is meant to hold. It also clears entered, or waitEntered
  // would return at once because of an earlier job.
  void close() {
    opened = false;
    entered = false;
  }
  void open() { opened = true; }
  // Returns false if the worker did not reach the hook by the deadline. It steps no frames, so
  // nothing is delivered while it waits.
  bool waitEntered() const {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!entered && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return entered;
  }
  std::atomic<int> calls{0};

 private:
  // Both flags are atomic because the worker and the test thread use them at the same time.
  std::atomic<bool> entered{false};
  // Open at the start, so a gate that no test closes lets jobs straight through.
  std::atomic<bool> opened{true};
};

// Describes one texture object. Format numbers 3 and 4 are used below for raw pixels, and 54, 57
// and 59 for data that goes through a decode hook.
TextureObjectFields texture(int32_t width, int32_t height, int32_t format, Bytes pixels) {
  TextureObjectFields spec;
  spec.name = "tex" + std::to_string(width);
  spec.width = width;
  spec.height = height;
  spec.format = format;
  spec.pixels = std::move(pixels);
  return spec;
}

// Builds a complete bundle in memory. Dictionary number i is named d followed by i and holds the
// value i * 10, so the second one is d1 with 10.
Bytes bundleOf(std::vector<TextureObjectFields> textures, int dictionaries = 0) {
  SampleBundle bundle;
  bundle.textures = std::move(textures);
  for (int i = 0; i < dictionaries; ++i) {
    std::string name = "d";  // appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "d" + text
    name += std::to_string(i);
    bundle.dictionaries.push_back({name, i * 10});
  }
  return gh::fixtures::sampleBundle(bundle);
}

using gh::test::readBytes;
using gh::test::writeFile;

// Misc keeps its state, buffers and worker in statics, so each test has to start and end with a
// reset or it would inherit the previous test's job.
class MiscTest : public ::testing::Test {
 protected:
  // The reset comes before the component is created, so the new component never sees an old state.
  // Tests that need hooks of their own call Misc::init after this has run.
  void SetUp() override {
    Misc::statics().reset();
    gh::Log::setSink([](const std::string&, const std::string&, gh::LogType) {});
    misc = engine.createObject("Misc").AddComponent<Misc>();
    USINIT::init();
  }
  void TearDown() override {
    // Done while the gate, the engine and the silent log sink still exist, since a running job may
    // use them until the worker has ended.
    Misc::statics().reset();
    gh::Log::resetSink();
  }

  // Keeps a reference to r. The delivery happens inside engine.step on the test thread, so the
  // plain fields need no lock.
  Misc::Complete decodeInto(Result& r) {
    return [&r](std::optional<std::string> error, std::string tag, std::shared_ptr<Misc::INFO> info) {
      ++r.calls;
      r.error = std::move(error);
      r.tag = std::move(tag);
      r.info = std::move(info);
    };
  }
  // The data is the array the request was served from. It can be longer than the file, so its size
  // is not the file's length.
  Misc::CompleteFile fileInto(Result& r) {
    return [&r](std::optional<std::string> error, std::string tag, gh::ByteArray data) {
      ++r.calls;
      r.error = std::move(error);
      r.tag = std::move(tag);
      r.data = std::move(data);
    };
  }
  // The address is a raw pointer into the shared buffer. Storing it here does not keep that buffer
  // alive.
  Misc::CompleteFileIntPtr addressInto(Result& r) {
    return [&r](std::optional<std::string> error, std::string tag, uint8_t* address, int32_t size) {
      ++r.calls;
      r.error = std::move(error);
      r.tag = std::move(tag);
      r.address = address;
      r.size = size;
    };
  }

  // Steps frames until `r` has `calls` deliveries or the deadline passes.
  bool stepUntil(const Result& r, int calls = 1) {
    // Wall-clock time, not frame time: the worker runs on real time however many frames are
    // stepped.
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (r.calls < calls) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // A finished job is delivered by a frame, so waiting without stepping would never see a
      // result.
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // One full round trip: request, wait and result. EXPECT is used because the ASSERT macros return
  // without a value and cannot be used in a function that returns one. num is the number of bytes
  // per pixel the decode buffer is sized for.
  Result decodeBuffer(const Bytes& bundle, int32_t num = 4, bool flag = false,
                      std::optional<std::string> path3 = std::nullopt) {
    Result r;
    EXPECT_TRUE(misc->readBuffer(gh::makeByteArray(bundle), "tag", std::move(path3), flag, num, decodeInto(r)));
    EXPECT_TRUE(stepUntil(r));
    return r;
  }

  // Members are destroyed in reverse order: the gate first, then the component pointer and the
  // engine, and the directory last.
  gh::test::TempDir dir;
  gh::engine::Engine engine;
  std::shared_ptr<Misc> misc;
  // Outlives TearDown, which waits for the worker: a job still in the hook
  // never outlives it.
  Gate gate;
};

TEST_F(MiscTest, RawTextureAndDictionariesAreDeliveredAndWritten) {
  const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  writeFile(dir / "b.bundle", bundleOf({texture(2, 2, 4, pixels)}, 2));
  Result r;
  // The test makes no out folder, so the request itself has to create it before it writes the
  // pixels.
  ASSERT_TRUE(misc->read(dir / "b.bundle", "tag", dir / "out/pixels.raw", false, 4, decodeInto(r)));
  ASSERT_TRUE(stepUntil(r));
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.tag, "tag");
  ASSERT_TRUE(r.info);
  EXPECT_EQ(r.info->a, 2);
  EXPECT_EQ(r.info->b, 2);
  EXPECT_FALSE(r.info->flag);
  EXPECT_EQ(r.info->textureFormat, 4);
  EXPECT_EQ(*r.info->bytes, pixels);
  // The dictionaries are listed in bundle order, next to the texture and not in place of it.
  ASSERT_EQ(r.info->list.size(), 2u);
  EXPECT_EQ(std::get<std::string>(*r.info->list[1]->find("m_Name")), "d1");
  EXPECT_EQ(std::get<int32_t>(*r.info->list[1]->find("value")), 10);
  EXPECT_EQ(readBytes(dir / "out/pixels.raw"), pixels);
  // Delivery is what returns the state to idle; until then a new request would be refused.
  EXPECT_EQ(Misc::statics().state.load(), Misc::STATE_IDLE);

  // A texture of no bytes is still a texture: delivered, and an empty file.
  // (From 5.3 on, no inline bytes means a stream file; 5.2 stores none.)
  SampleBundle old;
  old.version = "5.2.0f1";
  old.textures = {texture(2, 2, 4, {})};
  old.textures[0].version = {5, 2};
  // Writes to the same path as before, so reading back an empty file also shows that the 16
  // earlier bytes were replaced.
  const Result empty = decodeBuffer(gh::fixtures::sampleBundle(old), 4, false, dir / "out/pixels.raw");
  ASSERT_FALSE(empty.error) << *empty.error;
  EXPECT_TRUE(empty.info->bytes->empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "out/pixels.raw"));
  EXPECT_EQ(readBytes(dir / "out/pixels.raw"), Bytes{});
}

TEST_F(MiscTest, TheInfoRecordIsReusedAndTheLastTextureWins) {
  // The second texture is 1 x 3 at three bytes per pixel, so its 9 bytes, its size and its format
  // all differ from the first one's and a mixture of the two would be noticed.
  const Result first = decodeBuffer(bundleOf({texture(2, 2, 4, Bytes(16, 1)), texture(1, 3, 3, Bytes(9, 7))}));
  ASSERT_FALSE(first.error) << *first.error;
  EXPECT_EQ(first.info->a, 1);
  EXPECT_EQ(first.info->b, 3);
  EXPECT_EQ(first.info->textureFormat, 3);
  EXPECT_EQ(*first.info->bytes, Bytes(9, 7));
  const Result second = decodeBuffer(bundleOf({texture(2, 2, 4, Bytes(16, 1))}));
  // Both results point to one record, so first.info now shows the second request's values. That is
  // why the first result is checked before the second request is made.
  EXPECT_EQ(second.info, first.info);
  EXPECT_EQ(second.info->a, 2);
}

TEST_F(MiscTest, ARawTexturesPixelsAreReadIntoTheLastArrayNobodyHolds) {
  const Result first = decodeBuffer(bundleOf({texture(4, 4, 4, Bytes(64, 3))}));
  ASSERT_FALSE(first.error) << *first.error;
  // A weak pointer, because a strong one would count as a holder and prevent the reuse that is
  // being tested.
  const std::weak_ptr<gh::Bytes> delivered = first.info->bytes;
  const Result second = decodeBuffer(bundleOf({texture(4, 4, 4, Bytes(64, 5))}));
  ASSERT_FALSE(second.error) << *second.error;
  // If the old array had been freed, lock would return null and the comparison would fail as well.
  EXPECT_EQ(second.info->bytes, delivered.lock()) << "a repeated request allocates its pixels anew";
  EXPECT_EQ(*second.info->bytes, Bytes(64, 5));
  // An array that someone still holds keeps its bytes.
  const gh::ByteArray kept = second.info->bytes;
  const Result third = decodeBuffer(bundleOf({texture(4, 4, 4, Bytes(64, 6))}));
  ASSERT_FALSE(third.error) << *third.error;
  EXPECT_NE(third.info->bytes, kept);
  EXPECT_EQ(*kept, Bytes(64, 5));
  EXPECT_EQ(*third.info->bytes, Bytes(64, 6));
}

TEST_F(MiscTest, ASecondRequestWhilePendingIsRefusedAndLogged) {
  // The first job is held in its hook, so its state stays the request state
  // for as long as the refusals are tried.
  Misc::init({}, {}, {}, gate.hook(), gate.hook());
  // Format 54 goes through the hook, which is where the gate can hold it; a raw format would
  // finish without ever reaching the gate. The 16 bytes are one block of 4 x 4 pixels.
  const Bytes bundle = bundleOf({texture(4, 4, 54, Bytes(16, 0))});
  writeFile(dir / "b.bundle", bundle);
  struct Case {
    const char* label;
    int32_t pending;
  } cases[] = {{"read", Misc::STATE_READ}, {"readBuffer", Misc::STATE_READ_BUFFER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Closed again in each round, since the previous round left the gate open.
    gate.close();
    Result r;
    ASSERT_TRUE(c.pending == Misc::STATE_READ
                    ? misc->read(dir / "b.bundle", "one", std::nullopt, false, 1, decodeInto(r))
                    : misc->readBuffer(gh::makeByteArray(bundle), "one", std::nullopt, false, 1, decodeInto(r)));
    ASSERT_TRUE(gate.waitEntered());
    // Refused while pending, and again once finished but not yet delivered.
    for (const int32_t state : {c.pending, int32_t(Misc::STATE_DECODED)}) {
      if (state == Misc::STATE_DECODED) {
        gate.open();
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        // No frame is stepped in this loop. A step would deliver the result and set the state to
        // idle before the refusals could be tried.
        while (Misc::statics().state.load() != state && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(Misc::statics().state.load(), state);
      }
      // Created for each state, so the lines compared below come from these four calls alone.
      gh::LogCapture log;
      Result refused;
      EXPECT_FALSE(misc->read(dir / "b.bundle", "two", std::nullopt, false, 1, decodeInto(refused)));
      EXPECT_FALSE(misc->readBuffer(gh::makeByteArray(bundle), "two", std::nullopt, false, 1, decodeInto(refused)));
      EXPECT_FALSE(misc->readFile(dir / "b.bundle", "two", fileInto(refused)));
      EXPECT_FALSE(misc->readFileIntPtr(dir / "b.bundle", "two", addressInto(refused)));
      std::vector<std::string> lines;
      for (const auto& entry : log.entries()) {
        EXPECT_EQ(entry.type, gh::LogType::Error);
        lines.push_back(entry.message);
      }
      const std::string n = std::to_string(state);
      // The log carries the state's number. read and readBuffer share one text, and the two file
      // requests share another.
      EXPECT_EQ(lines, (std::vector<std::string>{"[MISC READ ERROR] state:" + n, "[MISC READ ERROR] state:" + n,
                                                 "[MISC READ FILE ERROR] state:" + n,
                                                 "[MISC READ FILE ERROR] state:" + n}));
      // A refusal is reported by the return value and the log; the callback of a refused request
      // is not called.
      EXPECT_EQ(refused.calls, 0);
    }
    // The refusals changed nothing: the first request is delivered as asked.
    ASSERT_TRUE(stepUntil(r));
    EXPECT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.tag, "one");
    // Once delivered, the same call is accepted.
    EXPECT_TRUE(misc->read(dir / "b.bundle", "two", std::nullopt, false, 1, decodeInto(r)));
    // r already holds one delivery, so this waits for the second. The gate is still open and does
    // not hold this job.
    ASSERT_TRUE(stepUntil(r, 2));
    EXPECT_EQ(r.tag, "two");
  }
}

// The state has to be idle before the callback runs. If it were reset afterwards, the inner
// request would be refused, or its state would be overwritten once the callback returned.
TEST_F(MiscTest, ACallbackMayIssueTheNextRequestAtOnce) {
  const Bytes bundle = bundleOf({texture(2, 2, 4, Bytes(16, 1))});
  Result second;
  Result first;
  Misc::Complete chained = [&](std::optional<std::string>, std::string tag, std::shared_ptr<Misc::INFO>) {
    ++first.calls;
    first.tag = tag;
    EXPECT_TRUE(misc->readBuffer(gh::makeByteArray(bundle), "next", std::nullopt, false, 4, decodeInto(second)));
  };
  ASSERT_TRUE(misc->readBuffer(gh::makeByteArray(bundle), "first", std::nullopt, false, 4, chained));
  // Waiting for the second result steps the frames that deliver the first one too.
  ASSERT_TRUE(stepUntil(second));
  EXPECT_EQ(first.tag, "first");
  EXPECT_EQ(second.tag, "next");
}

// The request's flag picks between the last two hooks given to Misc::init, and either one must
// receive the texture's size and block edge.
TEST_F(MiscTest, AstcTexturesGoThroughTheHookChosenByTheFlag) {
  struct Seen {
    std::string hook;
    int32_t width = 0, height = 0, edge = 0;
    size_t destination = 0;
  } seen;
  // Returns a hook that notes its own name and arguments. The worker fills seen and the test reads
  // it after the delivery, when the job is over.
  auto recorder = [&seen](std::string name) {
    return Misc::DEC([&seen, name](gh::ByteArray source, int32_t w, int32_t h, gh::ByteArray dst, int32_t bw, int32_t bh) {
      seen = {name, w, h, bw, dst->size()};
      EXPECT_EQ(bw, bh);
      EXPECT_EQ(source->size(), 16u);
      // Writes 3 * 2 * 4 = 24 bytes, far less than the destination holds, so the start of the
      // buffer can be told from the rest.
      std::fill_n(dst->begin(), w * h * 4, uint8_t(0xAB));
    });
  };
  Misc::init({}, US::sevenZipStreamDecompress(), US::sevenZipStreamDecompressSize(), recorder("dec"), recorder("dech"));
  // The image is smaller than one 4 x 4 block and still needs a whole block of 16 bytes.
  const Bytes bundle = bundleOf({texture(3, 2, 54, Bytes(16, 0))});
  for (const bool flag : {false, true}) {
    SCOPED_TRACE(flag);
    const Result r = decodeBuffer(bundle, 4, flag, dir / "astc.raw");
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(seen.hook, flag ? "dech" : "dec");
    EXPECT_EQ(seen.edge, 4);
    // The destination is sized in steps: 4194304 bytes for each byte per pixel, times 4.
    EXPECT_EQ(seen.destination, 16777216u);
    // True for both values of the request's flag: in the info record it says that a hook decoded
    // the pixels, not which hook did.
    EXPECT_TRUE(r.info->flag);
    EXPECT_EQ(r.info->bytes->size(), 16777216u);
    // The delivered array is the whole buffer, but the file gets just the image's 24 bytes.
    EXPECT_EQ(readBytes(dir / "astc.raw"), Bytes(3 * 2 * 4, 0xAB));
  }
}

// The info record is reused and a hook-decoded texture does not set its format, so the 3 from the
// raw texture stays. Code reading the record has to look at flag before it relies on
// textureFormat.
TEST_F(MiscTest, AHookDecodedTextureKeepsTheLastRawFormat) {
  ASSERT_FALSE(decodeBuffer(bundleOf({texture(2, 2, 3, Bytes(12, 1))})).error);
  const Result r = decodeBuffer(bundleOf({texture(4, 4, 57, Bytes(16, 0))}));
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_TRUE(r.info->flag);
  EXPECT_EQ(r.info->textureFormat, 3);
}

TEST_F(MiscTest, TheDecodeBufferIsReusedAndGrowsBeforeAHookCanOverrun) {
  size_t destination = 0;
  Misc::DEC hook = [&](gh::ByteArray, int32_t w, int32_t h, gh::ByteArray dst, int32_t, int32_t) {
    destination = dst->size();
    // Checked inside the hook, because growing the buffer after the call would be too late.
    ASSERT_GE(dst->size(), size_t(w) * size_t(h));
    // Touches the last pixel, so a buffer that is too small makes at throw and the request fails.
    dst->at(size_t(w) * size_t(h) - 1) = 1;
  };
  Misc::init({}, {}, {}, hook, hook);
  ASSERT_FALSE(decodeBuffer(bundleOf({texture(4, 4, 54, Bytes(16, 0))}), 1).error);
  // Holding the array keeps its address from being given to a new one, so the equal pointers below
  // really mean reuse.
  const gh::ByteArray first = Misc::statics().buffer;
  EXPECT_EQ(destination, 4194304u);
  ASSERT_FALSE(decodeBuffer(bundleOf({texture(4, 4, 54, Bytes(16, 0))}), 1).error);
  EXPECT_EQ(Misc::statics().buffer, first) << "an identical request allocates no new buffer";
  // 2100 x 2100 at one byte per pixel is more than the 4 MiB step.
  const int32_t blocks = (2100 + 11) / 12;
  // 2100 pixels are exactly 175 blocks of 12, so the texture has 175 * 175 * 16 = 490000 bytes of
  // input.
  const Result big = decodeBuffer(bundleOf({texture(2100, 2100, 59, Bytes(size_t(blocks) * blocks * 16, 0))}), 1);
  ASSERT_FALSE(big.error) << *big.error;
  // 4410000 bytes: the buffer grows to what the image needs and not to the next multiple of the
  // step.
  EXPECT_EQ(destination, 2100u * 2100u);
}

TEST_F(MiscTest, GenerationSixFilesTakeTheContainerVersionUnlessMainData) {
  // Generation-6 files read as "2.5.0f5"; a 5.6 texture has more fields, so
  // it reads right only with the container's version.
  SampleBundle bundle;
  // The generation decides which version the parser assumes, while the texture's fields are
  // written for 5.6. The two agree only if the version in the bundle header is taken over.
  bundle.generation = 6;
  TextureObjectFields spec = texture(2, 2, 4, Bytes(16, 5));
  spec.version = {5, 6};
  bundle.textures = {spec};
  bundle.layout.versionEngine = "5.6.3f1";
  const Bytes bytes = gh::fixtures::sampleBundle(bundle);
  const Result r = decodeBuffer(bytes);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(*r.info->bytes, Bytes(16, 5));
  // The same bytes under another name, so a different outcome can come from the file name alone.
  writeFile(dir / "mainData", bytes);
  Result named;
  ASSERT_TRUE(misc->read(dir / "mainData", "", std::nullopt, false, 4, decodeInto(named)));
  ASSERT_TRUE(stepUntil(named));
  // Either an error or wrong pixels will do. How a misread texture fails depends on the bytes, so
  // the test rules out just the correct result.
  EXPECT_FALSE(named.info && *named.info->bytes == Bytes(16, 5));
}

TEST_F(MiscTest, FileReadsUseOneBufferThatGrowsOnlyForLargerFiles) {
  writeFile(dir / "small", Bytes(100, 7));
  Result r;
  ASSERT_TRUE(misc->readFile(dir / "small", "s", fileInto(r)));
  ASSERT_TRUE(stepUntil(r));
  ASSERT_FALSE(r.error);
  // 8388608 bytes are delivered for a file of 100. The real length is in fileSize, and the bytes
  // behind it are not part of the file.
  ASSERT_EQ(r.data->size(), 8388608u);
  EXPECT_TRUE(std::all_of(r.data->begin(), r.data->begin() + 100, [](uint8_t b) { return b == 7; }));
  EXPECT_EQ(Misc::statics().fileSize, 100);

  // 10 MiB, more than the 8 MiB buffer left by the first request, so the buffer has to grow.
  Bytes large(10485760);
  // The bytes run 0, 31, 62 and so on, so data that is shifted by a few positions does not compare
  // equal.
  for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t(i * 31);
  writeFile(dir / "large", large);
  Result at;
  ASSERT_TRUE(misc->readFileIntPtr(dir / "large", "l", addressInto(at)));
  ASSERT_TRUE(stepUntil(at));
  ASSERT_FALSE(at.error);
  EXPECT_EQ(at.size, 10485760);
  // The pointer leads straight into the shared buffer and not to a copy, so it is valid only as
  // long as that buffer is kept.
  EXPECT_EQ(at.address, Misc::statics().buffer->data());
  EXPECT_EQ(Misc::statics().buffer->size(), 10485760u);
  EXPECT_TRUE(std::equal(large.begin(), large.end(), at.address));
}

// A missing file is found by the worker, not by the caller: the request is accepted and the error
// arrives through the callback.
TEST_F(MiscTest, MissingFilesFailBothFileRequests) {
  Result r;
  ASSERT_TRUE(misc->readFile(dir / "none", "a", fileInto(r)));
  ASSERT_TRUE(stepUntil(r));
  EXPECT_EQ(r.error, "not File.Exists");
  EXPECT_FALSE(r.data);
  Result at;
  // Any non-null address will do. It shows that the callback really passed null and did not just
  // leave the field alone.
  at.address = reinterpret_cast<uint8_t*>(&at);
  ASSERT_TRUE(misc->readFileIntPtr(dir / "none", "b", addressInto(at)));
  ASSERT_TRUE(stepUntil(at));
  EXPECT_EQ(at.error, "not File.Exists");
  EXPECT_EQ(at.address, nullptr);
  EXPECT_EQ(at.size, 0);
}

TEST_F(MiscTest, AnAbsentCallbackDropsItsDeliveryAndTheNextRequestIsServed) {
  gh::LogCapture log;
  const Bytes bundle = bundleOf({texture(2, 2, 4, Bytes(16, 1))});
  // Empty callbacks for each delivery kind: a decoded texture and two failed file reads.
  const std::function<bool()> requests[] = {
      [&] { return misc->readBuffer(gh::makeByteArray(bundle), "a", std::nullopt, false, 4, {}); },
      [&] { return misc->readFile(dir / "none", "b", {}); },
      [&] { return misc->readFileIntPtr(dir / "none", "c", {}); },
  };
  for (const auto& request : requests) {
    ASSERT_TRUE(request());
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // There is no result to watch, so the loop waits for the state to become idle. If an absent
    // callback stopped the delivery short of that, later requests would be refused for good.
    while (Misc::statics().state.load() != Misc::STATE_IDLE && std::chrono::steady_clock::now() < deadline) {
      engine.step(0.016);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Misc::statics().state.load(), Misc::STATE_IDLE);
  }
  // Dropping a delivery is normal and leaves no log line, not even for the two missing files.
  EXPECT_TRUE(log.entries().empty()) << log.entries()[0].message;
  EXPECT_EQ(decodeBuffer(bundle).tag, "tag");
}

// Each bad input fails its request with a one-line error, and the worker
// serves the next request.
TEST_F(MiscTest, BadBundlesFailTheRequestAndTheWorkerGoesOn) {
  const Bytes good = bundleOf({texture(2, 2, 4, Bytes(16, 1))});
  gh::fixtures::BlockLayout lzma;
  lzma.blockCompression = gh::fixtures::Compression::Lzma;
  SampleBundle lzmaBundle;
  lzmaBundle.textures = {texture(2, 2, 4, Bytes(16, 1))};
  lzmaBundle.layout = lzma;
  // Has no pixels of its own and names a stream file of 16 bytes, which the request must report as
  // an error.
  TextureObjectFields streamed = texture(2, 2, 4, {});
  streamed.streamPath = "archive:/CAB-sample.resS";
  streamed.streamSize = 16;
  // Throws on the worker's side, where an exception that got out of the job would end the process
  // instead of failing the request.
  Misc::DEC raising = [](gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t) {
    throw std::runtime_error("hook refused the block");
  };
  struct Case {
    std::string label;
    std::optional<Bytes> bytes;  // absent: read a missing file
    // Removes the decompression hooks, so the LZMA bundle cannot be unpacked.
    bool unsetHooks = false;
    // A part of the error text. When it is empty, any message is accepted as long as it is not
    // blank and has no line break.
    std::string expected;
  };
  // The bundle without a texture is well formed and holds a dictionary. It fails because a decode
  // request has to produce pixels.
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, false, "cannot open"},
      {"not a bundle", Bytes{'h', 'e', 'l', 'l', 'o'}, false, ""},
      {"truncated", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)), false, ""},
      {"LZMA without a hook", gh::fixtures::sampleBundle(lzmaBundle), true, ""},
      {"stream-file texture", bundleOf({streamed}, 1), false, "stream file"},
      {"no texture", bundleOf({}, 1), false, "[MISC] decode error bytes==null"},
      {"raising hook", bundleOf({texture(4, 4, 54, Bytes(16, 0))}), false, "hook refused the block"},
  };
  for (const Case& c : cases) {
    for (const bool fromFile : {true, false}) {
      // A missing file cannot be expressed as a buffer, so that case runs through read alone.
      if (!c.bytes && !fromFile) continue;
      SCOPED_TRACE(c.label + (fromFile ? " through read" : " through readBuffer"));
      // Puts the normal hooks back first, so the changes made for one case do not carry over to
      // the next.
      USINIT::init();
      if (c.unsetHooks) Misc::init({}, {}, {}, {}, {});
      if (c.label == "raising hook") Misc::init({}, {}, {}, raising, raising);
      Result r;
      if (fromFile) {
        if (c.bytes) writeFile(dir / "bad.bundle", *c.bytes);
        ASSERT_TRUE(misc->read(dir / (c.bytes ? "bad.bundle" : "missing.bundle"), "bad", std::nullopt, false, 4,
                               decodeInto(r)));
      } else {
        ASSERT_TRUE(misc->readBuffer(gh::makeByteArray(*c.bytes), "bad", std::nullopt, false, 4, decodeInto(r)));
      }
      ASSERT_TRUE(stepUntil(r));
      ASSERT_TRUE(r.error);
      EXPECT_FALSE(r.error->empty());
      // The message has to fit on one log line, so a line break inside it counts as a failure.
      EXPECT_EQ(r.error->find('\n'), std::string::npos) << *r.error;
      if (!c.expected.empty()) {
        EXPECT_NE(r.error->find(c.expected), std::string::npos) << *r.error;
      }
      EXPECT_FALSE(r.info);
      EXPECT_EQ(r.tag, "bad");
      // Hooks are restored before the follow-up request, which then fails only if the bad input
      // left something behind in the worker or its state.
      USINIT::init();
      const Result next = decodeBuffer(good);
      EXPECT_FALSE(next.error) << *next.error;
    }
  }
}

// Ticked between two Misc components: in the frame a hook ran, waits until
// the worker has published the job's result, as a slow frame would.
class ResultWaiter : public gh::engine::Component {
 public:
  // Takes the frame number by reference, because the hook sets it long after this component has
  // been created.
  explicit ResultWaiter(const int64_t& hookFrame) : hookFrame_(hookFrame) {}
  void Update() override {
    // The value starts at -1, which matches no frame, so the component does nothing until the hook
    // has run in the current frame.
    if (hookFrame_ != engine().frameCount()) return;
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // Blocks the frame on purpose. The worker must be able to finish from here without further
    // help from the main thread, or this wait would last until the deadline.
    while (Misc::statics().state.load() != Misc::STATE_DECODED && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  const int64_t& hookFrame_;
};

// The worker finishes its job once a hook has run on the main thread; the
// result comes in the next frame, also to a Misc ticked after it finished.
TEST_F(MiscTest, AResultAfterAMainThreadHookComesInTheFrameAfterTheHook) {
  int64_t hookFrame = -1;
  Misc::DEC hook = [&](gh::ByteArray, int32_t, int32_t, gh::ByteArray, int32_t, int32_t) {
    // The lambda runs in a frame on the main thread, so hookFrame is written and read by the same
    // thread.
    Misc::onMainThread([&] { hookFrame = engine.frameCount(); });
  };
  Misc::init({}, {}, {}, hook, hook);
  // The creation order matters: the first Misc runs the hook, this component waits for the result,
  // and the Misc added next then finds a finished job in the same frame.
  engine.createObject("Waiter").AddComponent<ResultWaiter>(hookFrame);
  engine.createObject("Later Misc").AddComponent<Misc>();
  Result r;
  int64_t deliveredFrame = -1;
  // A callback of its own, because Result does not record the frame in which the delivery came.
  Misc::Complete complete = [&](std::optional<std::string> error, std::string, std::shared_ptr<Misc::INFO>) {
    ++r.calls;
    r.error = std::move(error);
    deliveredFrame = engine.frameCount();
  };
  ASSERT_TRUE(misc->readBuffer(gh::makeByteArray(bundleOf({texture(4, 4, 54, Bytes(16, 0))})), "hooked", std::nullopt,
                               false, 1, complete));
  ASSERT_TRUE(stepUntil(r));
  EXPECT_FALSE(r.error) << *r.error;
  ASSERT_GT(hookFrame, 0);
  // Exactly one frame later. The later Misc sees the finished job in the hook's frame and still
  // has to leave it for the next one.
  EXPECT_EQ(deliveredFrame, hookFrame + 1);
}

// A job held inside its hook while the component is torn down: the old
// worker finishes that job and ends; the next request starts a new worker,
// and only that one serves it.
TEST_F(MiscTest, ATornDownWorkerEndsAfterItsJobAndNeverServesBesideANewOne) {
  gate.close();
  Misc::init({}, {}, {}, gate.hook(), gate.hook());
  const Bytes bundle = bundleOf({texture(4, 4, 54, Bytes(16, 0))});
  Result r;
  ASSERT_TRUE(misc->readBuffer(gh::makeByteArray(bundle), "held", std::nullopt, false, 1, decodeInto(r)));
  ASSERT_TRUE(gate.waitEntered());
  // A reference to the one static worker object. The same object is started again below, so it can
  // be asked about both the old and the new run.
  gh::Worker& worker = Misc::statics().thread;
  // Returns while the job is still held in the gate: tearing down asks the worker to stop but does
  // not wait for it, which would block here.
  engine.destroyImmediate(*misc);
  EXPECT_TRUE(worker.stopRequested());
  EXPECT_TRUE(worker.alive());
  gate.open();
  // A new component delivers what the old worker finished.
  misc = engine.createObject("Misc2").AddComponent<Misc>();
  // Request and result live in the statics and not in the component, so a job started for the
  // destroyed one can be delivered by its successor.
  ASSERT_TRUE(stepUntil(r));
  EXPECT_FALSE(r.error) << *r.error;
  // The result is published before the thread ends, so the end of the thread needs a wait of its
  // own.
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (worker.alive() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(worker.alive()) << "the stopped worker goes on after its job";

  Result next;
  ASSERT_TRUE(misc->readBuffer(gh::makeByteArray(bundle), "next", std::nullopt, false, 1, decodeInto(next)));
  EXPECT_TRUE(worker.alive());
  // Starting again must clear the stop request, or the new worker would end without going on to
  // later jobs.
  EXPECT_FALSE(worker.stopRequested());
  ASSERT_TRUE(stepUntil(next));
  EXPECT_EQ(next.tag, "next");
  // One hook call per request. A second worker serving the same job would raise the count to
  // three.
  EXPECT_EQ(gate.calls, 2);
}

}  // namespace
