// WebDownload against a scripted test server, for what nginx will not do on
// request: the exact request headers, progress while a body is held back,
// no length, wrong lengths, deflate and broken gzip bodies, a body cut off
// and resumed, failing peers, the 7 s timeout, and a torn-down component.
#include "net/WebDownload.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "support/Compress.h"
#include "net/http/DownloadRunner.h"
#include "support/Gate.h"
#include "net/http/Ports.h"
#include "net/http/RawHttpServer.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "platform/Log.h"

namespace {

using gh::test::compress;
using gh::test::DownloadRunner;
using gh::test::Gate;
using gh::test::OpenAtExit;
using gh::test::patternBytes;
using gh::test::RawHttpServer;
using gh::test::readFile;
using gh::test::TempDir;
using gh::test::Wrapper;
using gh::test::writeFile;
using Request = RawHttpServer::Request;
using Reply = RawHttpServer::Reply;

std::string lengthHeader(size_t n) { return "Content-Length: " + std::to_string(n); }

// A server that probes with `headLength` ("" for none) and sends `body`
// to a GET with the given extra headers.
RawHttpServer::Handler serving(const std::string& body, const std::string& headLength,
                               std::vector<std::string> getHeaders) {
  return [=](const Request& r) {
    if (r.method == "HEAD")
      return RawHttpServer::answer(r, "200 OK", headLength.empty() ? std::vector<std::string>{} :
                                                                     std::vector<std::string>{headLength}, "");
    return RawHttpServer::answer(r, "200 OK", getHeaders, body);
  };
}

class WebDownloadPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    gh::Log::setSink(nullptr);
    WebDownload::reset();
  }
  void TearDown() override {
    WebDownload::reset();
    gh::Log::resetSink();
  }
  TempDir dir_;
};

TEST_F(WebDownloadPeer, SendsTheDesignedHeaders) {
  const std::string body = "hello";
  RawHttpServer server(serving(body, lengthHeader(body.size()), {lengthHeader(body.size())}));
  const auto done = gh::test::download(server.url("/a.bin"), dir_.file("a.bin"), true);
  EXPECT_EQ(done.error, std::nullopt);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const Request& head = requests[0];
  EXPECT_EQ(head.method, "HEAD");
  EXPECT_EQ(head.version, "HTTP/1.1");
  EXPECT_EQ(head.headers.count("accept-encoding"), 0u);
  EXPECT_EQ(head.headers.count("range"), 0u);
  const Request& get = requests[1];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.target, "/a.bin");
  EXPECT_EQ(get.version, "HTTP/1.1");
  EXPECT_EQ(get.header("user-agent"), "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:5.0) Gecko/20100101 Firefox/5.0");
  EXPECT_EQ(get.header("accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(get.header("accept-language"), "en-us,en;q=0.5");
  EXPECT_EQ(get.header("accept-encoding"), "gzip");
  EXPECT_EQ(get.header("accept-charset"), "ISO-8859-1,utf-8;q=0.7,*;q=0.7");
  EXPECT_EQ(get.header("connection"), "keep-alive");
  EXPECT_EQ(get.headers.count("expect"), 0u);
  EXPECT_EQ(get.headers.count("range"), 0u);
  EXPECT_EQ(get.headers.count("authorization"), 0u);
}

// Progress shows the previous download's values while the probe runs (0 and
// 0 before the first download), then the bytes on disk against the probed
// total.
struct ProgressCase {
  const char* name;
  bool withLength;
  int32_t previousSize;  // a download of this size comes first; 0: none
};
void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.name; }

class WebDownloadProgress : public WebDownloadPeer, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(WebDownloadProgress, ReportsProbeThenCopy) {
  const bool withLength = GetParam().withLength;
  const int32_t previous = GetParam().previousSize;
  const std::string body = patternBytes(6000);
  const int32_t total = withLength ? 6000 : -1;
  Gate probe, halfway;
  RawHttpServer server([&](const Request& r) {
    std::vector<std::string> headers;
    if (r.target == "/first") {
      const std::string first = patternBytes(static_cast<size_t>(previous));
      return RawHttpServer::answer(r, "200 OK", {lengthHeader(first.size())}, first);
    }
    if (withLength) headers.push_back(lengthHeader(body.size()));
    if (r.method == "HEAD") {
      probe.wait();
      return RawHttpServer::answer(r, "200 OK", headers, "");
    }
    Reply reply = RawHttpServer::answer(r, "200 OK", headers, body.substr(0, 3000));
    reply.beforeRest = [&] { halfway.wait(); };
    reply.rest = body.substr(3000);
    return reply;
  });
  OpenAtExit openProbe(probe), openHalfway(halfway);

  DownloadRunner runner;
  if (previous > 0) {
    ASSERT_TRUE(runner.start(server.url("/first"), dir_.file("first.bin"), false));
    ASSERT_EQ(runner.finish().size, previous);
  }
  ASSERT_TRUE(runner.start(server.url("/a.bin"), dir_.file("a.bin"), false));
  ASSERT_TRUE(runner.stepUntil([&] { return runner.progress().size() >= 3; }));
  for (const auto& [loaded, expected] : runner.progress()) {
    EXPECT_EQ(loaded, previous);
    EXPECT_EQ(expected, previous);
  }
  probe.open();
  const auto halfReported = [&] {
    return !runner.progress().empty() && runner.progress().back() == std::make_pair(int32_t{3000}, total);
  };
  ASSERT_TRUE(runner.stepUntil(halfReported)) << "last progress " << runner.progress().back().first << "/"
                                              << runner.progress().back().second;
  halfway.open();
  const auto done = runner.finish();
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, 6000);
  EXPECT_EQ(readFile(dir_.file("a.bin")), body);
  for (const auto& [loaded, expected] : runner.progress()) {
    EXPECT_TRUE(expected == previous || expected == total) << expected;
    EXPECT_LE(loaded, 6000);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WebDownloadProgress,
                         ::testing::Values(ProgressCase{"WithLength", true, 0}, ProgressCase{"WithoutLength", false, 0},
                                           ProgressCase{"AfterAnotherDownload", true, 1234}),
                         [](const auto& info) { return std::string(info.param.name); });

// Completed bodies whose size or encoding decides the result.
struct BodyCase {
  const char* name;
  std::string headLength;              // "" for no length
  std::vector<std::string> getHeaders;
  std::string body;                    // as sent
  std::string stored;                  // what the file must hold afterwards
  std::string error;                   // "" for success
};
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class WebDownloadBody : public WebDownloadPeer, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(WebDownloadBody, StoresTheBodyAndChecksItsSize) {
  const BodyCase& c = GetParam();
  RawHttpServer server(serving(c.body, c.headLength, c.getHeaders));
  const auto done = gh::test::download(server.url("/a.bin"), dir_.file("a.bin"), false);
  EXPECT_EQ(done.error, c.error.empty() ? std::nullopt : std::optional<std::string>(c.error));
  EXPECT_EQ(done.size, c.error.empty() ? static_cast<int32_t>(c.stored.size()) : -1);
  EXPECT_EQ(readFile(dir_.file("a.bin")), c.stored);
}

const std::string kText = [] {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "deflate line " + std::to_string(i) + "\n";
  return text;
}();
const std::string kDeflated = compress(kText, Wrapper::Zlib);
const std::string kGzipped = compress(kText, Wrapper::Gzip);

INSTANTIATE_TEST_SUITE_P(
    Cases, WebDownloadBody,
    ::testing::Values(
        BodyCase{"NoLengthAnywhere", "", {}, patternBytes(5000), patternBytes(5000), ""},
        BodyCase{"LongerThanProbe", lengthHeader(1000), {lengthHeader(1500)}, patternBytes(1500), patternBytes(1500),
                 "total size error: fileSize:1500 totalSize:1000"},
        BodyCase{"ShorterThanProbe", lengthHeader(2000), {lengthHeader(1500)}, patternBytes(1500), patternBytes(1500),
                 "total size error: fileSize:1500 totalSize:2000"},
        BodyCase{"DeflateDecoded", lengthHeader(kText.size()),
                 {lengthHeader(kDeflated.size()), "Content-Encoding: deflate"}, kDeflated, kText, ""},
        BodyCase{"GzipWithParametersDecoded", lengthHeader(kText.size()),
                 {lengthHeader(kGzipped.size()), "Content-Encoding: gzip;q=1"}, kGzipped, kText, ""},
        // The encoding names are compared case-sensitively: "GZIP" is stored as sent.
        BodyCase{"UpperCaseEncodingStoredAsSent", "", {lengthHeader(kGzipped.size()), "Content-Encoding: GZIP"},
                 kGzipped, kGzipped, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Bad peers and bad URLs, met in resume mode: a failure with its text
// through the completion, and the same download thread serves the next
// download. The gzip bodies come as 200 answers to the ranged GET, so the
// file restarts from 0 before the body fails.
struct FailureCase {
  const char* name;
  std::function<std::string(const RawHttpServer&)> url;
  std::string expectedText;
  size_t gets;        // GET requests the server must have seen
  bool keepsPartial;  // the partial file is left as it was, for a later resume
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WebDownloadFailure : public WebDownloadPeer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebDownloadFailure, ReportsTheFailureAndKeepsServing) {
  const FailureCase& c = GetParam();
  const std::string good = patternBytes(3000);
  RawHttpServer server([&](const Request& r) {
    if (r.target == "/good") return serving(good, lengthHeader(good.size()), {lengthHeader(good.size())})(r);
    if (r.target == "/missing") return RawHttpServer::answer(r, "404 Not Found", {"Content-Length: 0"}, "");
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(3000)}, "");
    if (r.target == "/error") return RawHttpServer::answer(r, "500 Internal Server Error", {"Content-Length: 0"}, "");
    if (r.target == "/garbage-gzip")
      return RawHttpServer::answer(r, "200 OK", {"Content-Length: 25", "Content-Encoding: gzip"},
                                   "this is not a gzip body!!");
    if (r.target == "/truncated-gzip") {
      const std::string half = kGzipped.substr(0, kGzipped.size() / 2);
      return RawHttpServer::answer(r, "200 OK", {lengthHeader(half.size()), "Content-Encoding: gzip"}, half);
    }
    return RawHttpServer::answer(r, "500 Internal Server Error", {"Content-Length: 0"}, "");
  });

  DownloadRunner runner;
  gh::LogCapture capture;
  const std::string partial = patternBytes(1000, 5);
  writeFile(dir_.file("bad.bin"), partial);
  ASSERT_TRUE(runner.start(c.url(server), dir_.file("bad.bin"), true));
  const auto failed = runner.finish();
  EXPECT_NE(failed.text().find(c.expectedText), std::string::npos) << failed.text();
  EXPECT_EQ(failed.size, -1);
  size_t gets = 0;
  for (const auto& r : server.requests()) gets += r.method == "GET";
  EXPECT_EQ(gets, c.gets);
  if (c.keepsPartial) {
    EXPECT_EQ(readFile(dir_.file("bad.bin")), partial);
  }

  ASSERT_TRUE(runner.start(server.url("/good"), dir_.file("good.bin"), false));
  const auto done = runner.finish();
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(readFile(dir_.file("good.bin")), good);
  EXPECT_TRUE(WebDownload::threadAlive());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebDownloadFailure,
    ::testing::Values(
        FailureCase{"ProbeStatus404", [](auto& s) { return s.url("/missing"); }, "answered 404 Not Found", 0, true},
        // The first GET fails, the retry fails as well: two GETs, then the
        // failure, and the partial file is not rewritten.
        FailureCase{"GetStatus500Twice", [](auto& s) { return s.url("/error"); }, "answered 500", 2, true},
        FailureCase{"GarbageGzip", [](auto& s) { return s.url("/garbage-gzip"); }, "gzip body is damaged", 1, false},
        FailureCase{"TruncatedGzip", [](auto& s) { return s.url("/truncated-gzip"); },
                    "gzip body ends inside the compressed stream", 1, false},
        FailureCase{"RefusedConnection",
                    [](auto&) {
                      // Held for the rest of the test process.
                      static const gh::test::RefusingPort refusing;
                      return "http://127.0.0.1:" + std::to_string(refusing.port()) + "/a.bin";
                    },
                    "Couldn't connect to server", 0, true},
        FailureCase{"UnknownHost", [](auto&) { return std::string("http://gamehost-test.invalid/a.bin"); },
                    "resolve", 0, true},
        FailureCase{"NotAUrl", [](auto&) { return std::string("not a url"); }, "not an http or https URL", 0, true},
        FailureCase{"FileScheme", [](auto&) { return std::string("file:///etc/hostname"); },
                    "not an http or https URL", 0, true},
        FailureCase{"FtpScheme", [](auto& s) { return "ftp://127.0.0.1:" + std::to_string(s.port()) + "/a.bin"; },
                    "not an http or https URL", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebDownloadPeer, BodyCutOffKeepsThePartForAResume) {
  const std::string body = patternBytes(10'000);
  std::atomic<int> gets{0};
  RawHttpServer server([&](const Request& r) {
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, "");
    if (gets++ == 0) {
      // Promises 10,000 bytes, sends 4,000 and hangs up.
      Reply reply = RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, body.substr(0, 4000));
      return reply;
    }
    if (r.header("range") != "bytes=4000-") return RawHttpServer::answer(r, "400 Bad Request", {lengthHeader(0)}, "");
    return RawHttpServer::answer(
        r, "206 Partial Content",
        {lengthHeader(6000), "Content-Range: bytes 4000-9999/10000"}, body.substr(4000));
  });
  const std::string path = dir_.file("a.bin");
  DownloadRunner runner;
  ASSERT_TRUE(runner.start(server.url("/a.bin"), path, true));
  const auto cut = runner.finish();
  EXPECT_NE(cut.text().find("GET http://127.0.0.1:" + std::to_string(server.port()) + "/a.bin failed"),
            std::string::npos)
      << cut.text();
  EXPECT_EQ(readFile(path), body.substr(0, 4000));

  ASSERT_TRUE(runner.start(server.url("/a.bin"), path, true));
  const auto resumed = runner.finish();
  EXPECT_EQ(resumed.error, std::nullopt);
  EXPECT_EQ(resumed.size, 10'000);
  EXPECT_EQ(readFile(path), body);
}

TEST_F(WebDownloadPeer, PartialAnswerFromAnotherOffsetIsRefused) {
  const std::string body = patternBytes(3000);
  RawHttpServer server([&](const Request& r) {
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, "");
    return RawHttpServer::answer(r, "206 Partial Content",
                                 {lengthHeader(body.size()), "Content-Range: bytes 0-2999/3000"}, body);
  });
  const std::string path = dir_.file("a.bin");
  writeFile(path, body.substr(0, 1000));
  const auto done = gh::test::download(server.url("/a.bin"), path, true);
  EXPECT_NE(done.text().find("asked for bytes from 1000"), std::string::npos) << done.text();
  EXPECT_EQ(readFile(path), body.substr(0, 1000));
}

TEST_F(WebDownloadPeer, ProbeWithoutAnswerTimesOutAfterSevenSeconds) {
  RawHttpServer server([](const Request& r) {
    if (r.method == "HEAD" && r.target == "/slow") {
      Reply reply;
      reply.neverAnswer = true;
      return reply;
    }
    return RawHttpServer::answer(r, "200 OK", {lengthHeader(2)}, "ok");
  });
  DownloadRunner runner;
  ASSERT_TRUE(runner.start(server.url("/slow"), dir_.file("slow.bin"), false));
  const auto failed = runner.finish(30);
  EXPECT_NE(failed.text().find("HEAD http://127.0.0.1:" + std::to_string(server.port()) +
                              "/slow failed: no response within 7000 ms"),
            std::string::npos)
      << failed.text();
  EXPECT_EQ(failed.size, -1);
}

// The GET has the same 7 s limit as the probe; its failure is the one
// retry's reason, and the retry rewrites the partial file from the start.
TEST_F(WebDownloadPeer, GetWithoutAnswerIsRetriedWithoutRangeAfterSevenSeconds) {
  const std::string body = patternBytes(4000);
  std::atomic<int> gets{0};
  RawHttpServer server([&](const Request& r) {
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, "");
    if (gets++ == 0) {
      Reply reply;
      reply.neverAnswer = true;
      return reply;
    }
    return RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, body);
  });
  const std::string path = dir_.file("a.bin");
  writeFile(path, patternBytes(1500, 7));
  gh::LogCapture capture;
  const auto done = gh::test::download(server.url("/a.bin"), path, true);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, 4000);
  EXPECT_EQ(readFile(path), body);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("range"), "bytes=1500-");
  EXPECT_EQ(requests[2].headers.count("range"), 0u);
  EXPECT_TRUE(capture.contains(gh::LogType::Log, "[WebDownload] Error retry error:GET http://127.0.0.1:" +
                                                     std::to_string(server.port()) +
                                                     "/a.bin failed: no response within 7000 ms"));
}

// A body that trickles (here one byte per 20 ms against a floor of 200
// bytes in 300 ms) ends with a clear error; the bytes that came stay on
// disk and the next download resumes from them.
TEST_F(WebDownloadPeer, TricklingBodyEndsAtTheFloorAndKeepsThePartForAResume) {
  const std::string body = patternBytes(3000);
  RawHttpServer server([&](const Request& r) {
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, "");
    if (r.header("range").empty()) {
      Reply reply = RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, body.substr(0, 500));
      reply.rest = body.substr(500);
      reply.trickle = std::chrono::milliseconds(20);
      return reply;
    }
    const size_t from = std::stoul(r.header("range").substr(6));
    return RawHttpServer::answer(
        r, "206 Partial Content",
        {lengthHeader(body.size() - from),
         "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/3000"},
        body.substr(from));
  });
  WebDownload::statics().minBodyBytes = 200;
  WebDownload::statics().minBodyWindow = std::chrono::milliseconds(300);
  const std::string path = dir_.file("a.bin");
  DownloadRunner runner;
  ASSERT_TRUE(runner.start(server.url("/a.bin"), path, true));
  const auto slow = runner.finish(10);
  EXPECT_NE(slow.text().find("GET http://127.0.0.1:" + std::to_string(server.port()) +
                             "/a.bin failed: the body brought "),
            std::string::npos)
      << slow.text();
  EXPECT_NE(slow.text().find("ms, below the floor of 200"), std::string::npos) << slow.text();
  EXPECT_EQ(slow.size, -1);
  const std::string part = readFile(path);
  ASSERT_GE(part.size(), 500u);
  ASSERT_LT(part.size(), body.size());
  EXPECT_EQ(part, body.substr(0, part.size()));

  ASSERT_TRUE(runner.start(server.url("/a.bin"), path, true)) << "the download thread is still held";
  const auto resumed = runner.finish(10);
  EXPECT_EQ(resumed.error, std::nullopt);
  EXPECT_EQ(readFile(path), body);
}

// A body that stops after its headers fails at the design's 7 s limit,
// not at the HTTP client's own long one.
TEST_F(WebDownloadPeer, SilentBodyFailsAfterSevenSeconds) {
  RawHttpServer server([](const Request& r) {
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(100)}, "");
    Reply reply = RawHttpServer::answer(r, "200 OK", {lengthHeader(100)}, "");
    reply.rest = std::string(100, 'x');
    reply.trickle = std::chrono::milliseconds(60'000);
    return reply;
  });
  DownloadRunner runner;
  ASSERT_TRUE(runner.start(server.url("/a.bin"), dir_.file("a.bin"), false));
  const auto silent = runner.finish(20);
  EXPECT_NE(silent.text().find("7000 ms"), std::string::npos) << silent.text();
  EXPECT_EQ(silent.size, -1);
}

TEST_F(WebDownloadPeer, TornDownComponentLetsTheDownloadFinish) {
  const std::string body = patternBytes(5000);
  Gate release;
  RawHttpServer server([&](const Request& r) {
    if (r.method == "HEAD") return RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, "");
    Reply reply = RawHttpServer::answer(r, "200 OK", {lengthHeader(body.size())}, body.substr(0, 1000));
    if (r.target == "/held") reply.beforeRest = [&] { release.wait(); };
    reply.rest = body.substr(1000);
    return reply;
  });
  OpenAtExit openRelease(release);
  const std::string path = dir_.file("a.bin");
  {
    DownloadRunner runner;
    ASSERT_TRUE(runner.start(server.url("/held"), path, false));
    ASSERT_TRUE(runner.stepUntil([] { return WebDownload::statics().loadedSize.load() == 1000; }));
    runner.engine().destroyImmediate(runner.component());
    EXPECT_TRUE(WebDownload::threadAlive());
    release.open();
    ASSERT_TRUE(gh::test::waitFor([] { return WebDownload::statics().state.load() == WebDownload::STATE_COMPLETE; }));
    EXPECT_EQ(readFile(path), body);
    ASSERT_TRUE(gh::test::waitFor([] { return !WebDownload::threadAlive(); }));
    // Another component reports the finished download and starts the next.
    auto other = runner.engine().createObject("Net/Other").AddComponent<WebDownload>();
    std::vector<int32_t> sizes;
    other->callback = [&](std::optional<std::string>, int32_t size) { sizes.push_back(size); };
    ASSERT_TRUE(runner.stepUntil([&] { return !sizes.empty(); }));
    EXPECT_EQ(sizes, std::vector<int32_t>{5000});
  }
  // A new thread serves the next download.
  const auto next = gh::test::download(server.url("/again"), dir_.file("b.bin"), false);
  EXPECT_EQ(next.error, std::nullopt);
  EXPECT_EQ(readFile(dir_.file("b.bin")), body);
}

}  // namespace
