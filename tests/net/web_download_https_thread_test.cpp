// WebDownload over https against nginx with a certificate from the test's own
// CA: refused with the system's roots, refused for a host name the
// certificate does not name, accepted with the CA, and sent as HTTP/1.0.
#include "net/WebDownload.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http/DownloadRunner.h"
#include "net/http/NginxServer.h"
#include "net/http/TempDir.h"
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

}  // namespace
