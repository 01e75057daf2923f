// The downloader's HTTP client against hostile response heads that libcurl
// itself mishandles, on one client reused across requests as the download
// thread does.
#include "net/HttpClient.h"

#include <gtest/gtest.h>

#include <string>

#include "net/http/RawHttpServer.h"

namespace {

using gh::test::RawHttpServer;

// A request that ended in a malformed redirect, then a response whose first
// header line is folded: libcurl 7.88 read the previous request's freed
// header here (an ASan report in this test), now the folded line is an error.
TEST(HttpClient, FoldedFirstHeaderAfterAFailedRequestIsAnError) {
  RawHttpServer server([](const RawHttpServer::Request& r) {
    RawHttpServer::Reply reply;
    if (r.target == "/loop") {
      reply.bytes = "HTTP/1.0 302 Found\r\nLocation: /loop\r\n\r\xc5\x9c\xdf 20\n";
    } else if (r.target == "/folded") {
      reply.bytes = "HTTP/1.1 200 OK\r\n a: 2\r\nContent-Length: 2\r\n\r\nok";
    } else {
      reply = RawHttpServer::answer(r, "200 OK", {"Content-Length: 2"}, "ok");
    }
    return reply;
  });
  gh::HttpClient client;
  const auto get = [&](const std::string& path) {
    gh::HttpRequest request;
    request.url = server.url(path);
    request.responseTimeout = std::chrono::seconds(5);
    request.readTimeout = std::chrono::seconds(5);
    gh::HttpResponse& response = client.send(request);
    std::string body;
    uint8_t buffer[64];
    while (const int32_t n = response.Read(buffer, 0, sizeof buffer)) body.append(buffer, buffer + n);
    return body;
  };
  EXPECT_THROW(get("/loop"), gh::HttpError);
  try {
    get("/folded");
    ADD_FAILURE() << "a folded first header was taken";
  } catch (const gh::HttpError& e) {
    EXPECT_NE(std::string(e.what()).find("GET " + server.url("/folded") + " failed"), std::string::npos) << e.what();
  }
  EXPECT_EQ(get("/plain"), "ok");
}

}  // namespace
