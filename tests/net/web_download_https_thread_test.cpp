// WebDownload over https against nginx with a certificate from the test's own
// CA: refused with the system's roots, refused for a host name the
// certificate does not name, accepted with the CA, sent as HTTP/1.0, and
// never redirected to plain http.
#include "net/WebDownload.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http/DownloadRunner.h"
#include "net/http/NginxServer.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "net/http/TestCa.h"
#include "platform/Log.h"

namespace {

using gh::test::download;
using gh::test::NginxServer;
using gh::test::patternBytes;
using gh::test::readFile;
using gh::test::TempDir;
using gh::test::TestCa;

class WebDownloadHttps : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ca_ = new TestCa;
    server_ = new NginxServer(ca_->serverFiles());
    server_->put("files/a.bin", patternBytes(50'000));
  }
  static void TearDownTestSuite() {
    delete server_;
    delete ca_;
  }
  void SetUp() override {
    gh::Log::setSink(nullptr);
    WebDownload::reset();
  }
  void TearDown() override {
    WebDownload::reset();
    gh::Log::resetSink();
  }

  static TestCa* ca_;
  static NginxServer* server_;
  TempDir dir_;
};
TestCa* WebDownloadHttps::ca_ = nullptr;
NginxServer* WebDownloadHttps::server_ = nullptr;

TEST_F(WebDownloadHttps, CertificateOfAnUnknownCaIsRefused) {
  const auto done = download(server_->httpsUrl("localhost", "/files/a.bin"), dir_.file("a.bin"), false);
  EXPECT_NE(done.text().find("certificate"), std::string::npos) << done.text();
  EXPECT_EQ(done.size, -1);
}

TEST_F(WebDownloadHttps, HostNameNotInTheCertificateIsRefused) {
  WebDownload::statics().caBundle = ca_->caCertificate();
  const auto done = download(server_->httpsUrl("127.0.0.1", "/files/a.bin"), dir_.file("a.bin"), false);
  EXPECT_NE(done.text().find("matches target host name '127.0.0.1'"), std::string::npos) << done.text();
  EXPECT_EQ(done.size, -1);
}

TEST_F(WebDownloadHttps, TrustedCertificateIsAcceptedOverHttp10) {
  WebDownload::statics().caBundle = ca_->caCertificate();
  const std::string path = dir_.file("a.bin");
  // Upper-case scheme: the https rule ignores case.
  const auto done =
      download("HTTPS://localhost:" + std::to_string(server_->tlsPort()) + "/files/a.bin", path, false);
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_EQ(done.size, 50'000);
  EXPECT_EQ(readFile(path), patternBytes(50'000));
  const auto log = server_->accessLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_TRUE(log[log.size() - 2].starts_with("HEAD /files/a.bin HTTP/1.0 ")) << log[log.size() - 2];
  EXPECT_TRUE(log.back().starts_with("GET /files/a.bin HTTP/1.0 ")) << log.back();
}

// Redirects from https stay on https at every hop; from http they may go
// to either scheme.
TEST_F(WebDownloadHttps, RedirectsFromHttpsGoToHttpsOnly) {
  WebDownload::statics().caBundle = ca_->caCertificate();
  const std::string https = server_->httpsUrl("localhost", "");
  struct Case {
    std::string url;
    bool refused;
  };
  const Case cases[] = {
      {https + "/to-http/files/a.bin", true},
      {https + "/to-https/to-http/files/a.bin", true},
      {https + "/to-https/files/a.bin", false},
      {server_->url("/to-https/files/a.bin"), false},
      {server_->url("/to-http/files/a.bin"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const std::string path = dir_.file("a.bin");
    const auto done = download(c.url, path, false);
    if (c.refused) {
      EXPECT_NE(done.text().find("failed: a redirect from https to plain http (http://127.0.0.1:" +
                                 std::to_string(server_->port()) + "/files/a.bin) is refused"),
                std::string::npos)
          << done.text();
      EXPECT_EQ(done.size, -1);
    } else {
      EXPECT_EQ(done.error, std::nullopt);
      EXPECT_EQ(readFile(path), patternBytes(50'000));
    }
  }
}

}  // namespace
