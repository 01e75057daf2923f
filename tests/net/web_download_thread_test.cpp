// WebDownload against a real nginx: fresh downloads, resume with 206, 200
// and 416, files already complete, gzip bodies, redirects, destinations that
// cannot be written, and the rule that a result must be reported before the
// next download starts.
#include "net/WebDownload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "net/http/DownloadRunner.h"
#include "net/http/NginxServer.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "platform/Log.h"

namespace {

using gh::test::download;
using gh::test::DownloadRunner;
using gh::test::NginxServer;
using gh::test::patternBytes;
using gh::test::readFile;
using gh::test::TempDir;
using gh::test::writeFile;

// Runs real downloads against one nginx per suite and judges each by the reported error and size,
// the bytes on disk or the lines nginx logged. The fixture notes the log length at set-up, so a
// test sees its own requests and no earlier ones. WebDownload keeps its progress and state in
// statics, which are reset around each test. Results reach the caller through frame steps, so the
// tests either use a helper that waits for the completion or step a DownloadRunner themselves.
constexpr size_t kFileSize = 100'000;  // not a multiple of the 1,024-byte chunk

class WebDownloadNginx : public ::testing::Test {
 protected:
  // Runs once for each suite built on this fixture. The derived suites share the one static
  // pointer, which works because gtest finishes a suite, TearDownTestSuite included, before it
  // sets up the next.
  static void SetUpTestSuite() {
    server_ = new NginxServer(std::nullopt, "    location = /moved { return 302 /files/a.bin; }\n");
    server_->put("files/a.bin", patternBytes(kFileSize));
    // Same bytes as files/a.bin, but the resume case for this path expects a plain 200 in answer
    // to a range request, so the client must rewrite the file instead of appending.
    server_->put("norange/a.bin", patternBytes(kFileSize));
    server_->put("files/empty.bin", "");
    std::string text;
    // The size is tested before each append, so the text ends at or just past 60,000 bytes, on a
    // whole line.
    for (int i = 0; text.size() < 60'000; ++i) text += "line " + std::to_string(i) + " of the gzip test text\n";
    server_->put("gz/text.txt", text);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    gh::Log::setSink(nullptr);
    // A state left over from an earlier test would make the first download here be refused as
    // still loading.
    WebDownload::reset();
    logStart_ = server_->accessLog().size();
  }
  void TearDown() override {
    WebDownload::reset();
    gh::Log::resetSink();
  }

  // Access log lines written by this test.
  std::vector<std::string> requests() const {
    // The min keeps the start iterator inside the vector if the log is shorter than at set-up; the
    // result is then empty. With 5 lines at set-up and 7 now, the last 2 are returned.
    auto all = server_->accessLog();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(logStart_, all.size())), all.end()};
  }

  static NginxServer* server_;
  TempDir dir_;
  size_t logStart_ = 0;
};
NginxServer* WebDownloadNginx::server_ = nullptr;

TEST_F(WebDownloadNginx, FreshDownloadCreatesMissingDirectoriesAndSendsOneProbe) {
  const std::string path = dir_.file("new/deeper/a.bin");
  const auto done = download(server_->url("/files/a.bin"), path, true);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, static_cast<int32_t>(kFileSize));
  EXPECT_EQ(readFile(path), patternBytes(kFileSize));
  EXPECT_EQ(WebDownload::statics().totalSize.load(), static_cast<int32_t>(kFileSize));
  EXPECT_EQ(WebDownload::statics().loadedSize.load(), static_cast<int32_t>(kFileSize));
  const auto log = requests();
  // Fatal on a mismatch, because the next two checks index the log.
  ASSERT_EQ(log.size(), 2u);
  // The probe does not offer gzip, the GET does. nginx drops Content-Length from a body it
  // compresses on the fly, so a probe that offered gzip could come back without a size.
  EXPECT_EQ(log[0], "HEAD /files/a.bin HTTP/1.1 range=[-] ae=[-] status=200 ce=[-]");
  EXPECT_EQ(log[1], "GET /files/a.bin HTTP/1.1 range=[-] ae=[gzip] status=200 ce=[-]");
}

// Each case starts from an existing destination file and ends with the
// whole served file on disk; what differs is what goes over the wire.
struct ResumeCase {
  const char* name;
  const char* url;
  // Its length becomes the range offset when resuming: 40,000 bytes on disk ask for bytes=40000-.
  std::string existing;
  bool resumeBroken;
  // Compared whole and in order, so an extra, missing or reordered GET fails the case.
  std::vector<std::string> get;  // the GET lines of the access log
  bool retryLogged;
};
// gtest finds this overload by argument type; without it a failing case would be printed as a dump
// of the struct's raw bytes.
void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.name; }

class WebDownloadResume : public WebDownloadNginx, public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(WebDownloadResume, EndsWithTheWholeFile) {
  const ResumeCase& c = GetParam();
  const std::string path = dir_.file("a.bin");
  writeFile(path, c.existing);
  // Must exist before the download starts, or the retry line would be missed.
  gh::LogCapture capture;
  const auto done = download(server_->url(c.url), path, c.resumeBroken);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, static_cast<int32_t>(kFileSize));
  // The size alone would not reveal a body appended to the wrong leading bytes.
  EXPECT_EQ(readFile(path), patternBytes(kFileSize));
  std::vector<std::string> gets;
  for (const auto& line : requests())
    if (line.starts_with("GET")) gets.push_back(line);
  EXPECT_EQ(gets, c.get);
  // Checked in both directions: a retry that is not logged fails, and so does a retry line in a
  // case that needs none.
  EXPECT_EQ(capture.contains(gh::LogType::Log, "[WebDownload] Error retry error:GET "), c.retryLogged);
  if (c.retryLogged) {
    EXPECT_TRUE(capture.contains("416"));
  }
}

// With 40,000 right bytes on disk, the 206 brings the other 60,000 and they are appended. A 200
// carries the whole file, so the old content has to go. 150,000 bytes lie past the end of a
// 100,000-byte file, hence the 416 and a second GET without a range. The redirect case expects the
// range on both requests: bytes=1000- goes to /moved and again to its target, which sends the
// remaining 99,000.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebDownloadResume,
    ::testing::Values(
        ResumeCase{"RangeAnswered206Appends", "/files/a.bin", patternBytes(kFileSize).substr(0, 40'000), true,
                   {"GET /files/a.bin HTTP/1.1 range=[bytes=40000-] ae=[gzip] status=206 ce=[-]"}, false},
        ResumeCase{"RangeAnswered200Rewrites", "/norange/a.bin", patternBytes(40'000, 7), true,
                   {"GET /norange/a.bin HTTP/1.1 range=[bytes=40000-] ae=[gzip] status=200 ce=[-]"}, false},
        ResumeCase{"RangeRefused416RetriesWithoutRange", "/files/a.bin", patternBytes(150'000, 9), true,
                   {"GET /files/a.bin HTTP/1.1 range=[bytes=150000-] ae=[gzip] status=416 ce=[-]",
                    "GET /files/a.bin HTTP/1.1 range=[-] ae=[gzip] status=200 ce=[-]"},
                   true},
        ResumeCase{"ResumeOffRewrites", "/files/a.bin", patternBytes(40'000, 7), false,
                   {"GET /files/a.bin HTTP/1.1 range=[-] ae=[gzip] status=200 ce=[-]"}, false},
        ResumeCase{"EmptyFileGetsNoRange", "/files/a.bin", "", true,
                   {"GET /files/a.bin HTTP/1.1 range=[-] ae=[gzip] status=200 ce=[-]"}, false},
        ResumeCase{"RedirectFollowed", "/moved", patternBytes(kFileSize).substr(0, 1'000), true,
                   {"GET /moved HTTP/1.1 range=[bytes=1000-] ae=[gzip] status=302 ce=[-]",
                    "GET /files/a.bin HTTP/1.1 range=[bytes=1000-] ae=[gzip] status=206 ce=[-]"},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing left to fetch: the probe alone decides, no GET goes out.
struct NoGetCase {
  const char* name;
  const char* url;
  // Also the content expected afterwards, and its length is the size the completion must report.
  std::string existing;  // "" with `fresh`: no file at all
  bool fresh;
  bool resumeBroken;
};
void PrintTo(const NoGetCase& c, std::ostream* os) { *os << c.name; }

class WebDownloadWithoutGet : public WebDownloadNginx, public ::testing::WithParamInterface<NoGetCase> {};

TEST_P(WebDownloadWithoutGet, SucceedsFromTheProbeAlone) {
  const NoGetCase& c = GetParam();
  const std::string path = dir_.file("out.bin");
  if (!c.fresh) writeFile(path, c.existing);
  const auto done = download(server_->url(c.url), path, c.resumeBroken);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, static_cast<int32_t>(c.existing.size()));
  EXPECT_EQ(readFile(path), c.existing);
  const auto log = requests();
  // A single line proves that no GET followed the probe.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].starts_with("HEAD ")) << log[0];
}

// A full local copy matches the 100,000 bytes the probe reports, so nothing is missing. For the
// empty file the probe reports zero, which settles the download whether or not resuming is on.
INSTANTIATE_TEST_SUITE_P(Cases, WebDownloadWithoutGet,
                         ::testing::Values(NoGetCase{"AlreadyComplete", "/files/a.bin", patternBytes(kFileSize), false,
                                                     true},
                                           NoGetCase{"ZeroLengthNewFile", "/files/empty.bin", "", true, true},
                                           NoGetCase{"ZeroLengthResumeOff", "/files/empty.bin", "", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebDownloadNginx, GzipBodyIsStoredDecoded) {
  const std::string path = dir_.file("text.txt");
  const auto done = download(server_->url("/gz/text.txt"), path, false);
  // Taken from the server's document root, so the comparison is with the uncompressed text that
  // nginx served.
  const std::string text = readFile(server_->root() + "/gz/text.txt");
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, static_cast<int32_t>(text.size()));
  EXPECT_EQ(readFile(path), text);
  const auto log = requests();
  ASSERT_EQ(log.size(), 2u);
  // ce=[gzip] shows that the body really was compressed on the wire; without this check the test
  // would also pass on a plain response.
  EXPECT_EQ(log[1], "GET /gz/text.txt HTTP/1.1 range=[-] ae=[gzip] status=200 ce=[gzip]");
}

TEST_F(WebDownloadNginx, MissingFileFailsWithTheStatus) {
  const std::string path = dir_.file("missing.bin");
  // The query string is there to show that the failure text names the status without repeating the
  // URL's parameters.
  const auto done = download(server_->url("/files/missing.bin?token=secret"), path, true);
  EXPECT_NE(done.text().find("404"), std::string::npos) << done.text();
  EXPECT_EQ(done.text().find("secret"), std::string::npos) << done.text();
  EXPECT_EQ(done.size, -1);
}

// Destinations that cannot be made or written: the failure's text through
// the completion, and the thread serves the next download.
struct FileFailureCase {
  const char* name;
  // A function, because the parameters are built before any test's temporary directory exists.
  std::function<std::string(const TempDir&)> path;
  std::string expected;  // after the quoted path
};
void PrintTo(const FileFailureCase& c, std::ostream* os) { *os << c.name; }

class WebDownloadFileFailure : public WebDownloadNginx, public ::testing::WithParamInterface<FileFailureCase> {};

TEST_P(WebDownloadFileFailure, ReportsTheFailureAndKeepsServing) {
  const FileFailureCase& c = GetParam();
  std::filesystem::create_directories(dir_.file("a-directory"));
  writeFile(dir_.file("a-file"), "x");
  const std::string path = c.path(dir_);
  // One runner serves both downloads, so the second start also shows that a failure leaves
  // WebDownload ready for more work.
  DownloadRunner runner;
  // Starting succeeds even for an impossible destination; the failure arrives later, through the
  // completion.
  ASSERT_TRUE(runner.start(server_->url("/files/a.bin"), path, true));
  const auto failed = runner.finish();
  EXPECT_EQ(failed.size, -1);
  EXPECT_TRUE(failed.text().starts_with("WebDownload: cannot ")) << failed.text();
  EXPECT_NE(failed.text().find("\"" + path + "\": " + c.expected), std::string::npos) << failed.text();

  ASSERT_TRUE(runner.start(server_->url("/files/a.bin"), dir_.file("good.bin"), true));
  EXPECT_EQ(runner.finish().error, std::nullopt);
  EXPECT_EQ(readFile(dir_.file("good.bin")), patternBytes(kFileSize));
}

// The first two destinations fail before a byte can be stored. /dev/full can be opened and refuses
// the data, so it exercises the write path instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebDownloadFileFailure,
    ::testing::Values(
        FileFailureCase{"DestinationIsADirectory", [](const TempDir& d) { return d.file("a-directory"); },
                        "Is a directory"},
        FileFailureCase{"DirectoryUnderAFile", [](const TempDir& d) { return d.file("a-file/sub/a.bin"); },
                        "Not a directory"},
        // Every write fails with ENOSPC.
        FileFailureCase{"DiskFull", [](const TempDir&) { return std::string("/dev/full"); },
                        "No space left on device"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebDownloadNginx, DownloadIsRefusedUntilTheResultIsReported) {
  DownloadRunner runner;
  const std::string path = dir_.file("a.bin");
  gh::LogCapture capture;
  ASSERT_TRUE(runner.start(server_->url("/files/a.bin"), path, false));
  // No frame step has run since the first start, so its result cannot have been reported, however
  // far the thread has got.
  EXPECT_FALSE(runner.start(server_->url("/files/a.bin"), dir_.file("b.bin"), false));
  EXPECT_TRUE(capture.contains(gh::LogType::Error, "[WebDownload loading ERROR:] WebDownload loading"));

  // Finished on the thread but not reported by a frame tick: still refused.
  ASSERT_TRUE(gh::test::waitFor([] { return WebDownload::statics().state.load() == WebDownload::STATE_COMPLETE; }));
  // Drops the first refusal's line, which would otherwise satisfy the next check.
  capture.clear();
  EXPECT_FALSE(runner.start(server_->url("/files/a.bin"), dir_.file("b.bin"), false));
  EXPECT_TRUE(capture.contains(gh::LogType::Error, "[WebDownload loading ERROR:] WebDownload loading"));

  runner.step();
  // Exactly one: the two refused starts must not produce completions of their own.
  ASSERT_EQ(runner.completions().size(), 1u);
  EXPECT_EQ(runner.completions()[0].error, std::nullopt);
  EXPECT_EQ(WebDownload::statics().state.load(), WebDownload::STATE_IDLE);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("b.bin")));

  // The same thread serves the next one.
  ASSERT_TRUE(runner.start(server_->url("/files/a.bin"), dir_.file("b.bin"), false));
  EXPECT_EQ(runner.finish().size, static_cast<int32_t>(kFileSize));
  EXPECT_EQ(readFile(dir_.file("b.bin")), patternBytes(kFileSize));
}

TEST_F(WebDownloadNginx, CompletionMayStartTheNextDownload) {
  DownloadRunner runner;
  std::vector<std::string> results;
  auto& component = runner.component();
  const std::string url = server_->url("/files/a.bin");
  const std::string second = dir_.file("second.bin");
  ASSERT_TRUE(component.Download(
      url, dir_.file("first.bin"),
      [&](std::optional<std::string> error, int32_t size) {
        results.push_back(error.value_or("none") + ":" + std::to_string(size));
        // Started from inside the first completion, so WebDownload must already count as idle when
        // it calls back; otherwise this call would be refused like any start during a download.
        EXPECT_TRUE(component.Download(
            url, second, [&](std::optional<std::string> e, int32_t s) { results.push_back(e.value_or("none") + ":" + std::to_string(s)); }, nullptr,
            false));
      },
      nullptr, false));
  // Also keeps the captured locals alive until the inner callback has run.
  ASSERT_TRUE(runner.stepUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (std::vector<std::string>{"none:100000", "none:100000"}));
  EXPECT_EQ(readFile(second), patternBytes(kFileSize));
}

}  // namespace
