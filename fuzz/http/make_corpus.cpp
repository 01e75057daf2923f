// Writes the seed corpus of fuzz_http into the directory given: responses
// of the shapes the downloader meets (plain, chunked, partial, gzip and
// deflate bodies, a redirect, an error status), each behind the request
// byte the target reads.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/Compress.h"
#include "support/Files.h"

namespace {

// Joins status line, header lines, a blank line and the body. No header is added or checked, so
// each caller must supply framing that fits its body.
std::string response(const std::string& status, const std::vector<std::string>& headers, const std::string& body) {
  std::string text = "HTTP/1.1 " + status + "\r\n";
  for (const std::string& h : headers) text += h + "\r\n";
  return text + "\r\n" + body;
}

// Counts the bytes passed in, so an encoded response needs its compressed string here, not the
// text; an empty string gives "Content-Length: 0".
std::string length(const std::string& body) { return "Content-Length: " + std::to_string(body.size()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // Its size matters: these 74 bytes match the hand-written range 1-74/75 below, and the chunked
  // seed needs at least 26 of them for its 1a chunk.
  const std::string text = "the body of a downloaded file, long enough to compress: abcabcabcabcabcabc";
  const std::string gzip = gh::test::compress(text, gh::test::Wrapper::Gzip);
  // HTTP's "deflate" coding means the zlib wrapper, hence this second form.
  const std::string zlib = gh::test::compress(text, gh::test::Wrapper::Zlib);
  const struct {
    const char* name;
    char request;  // 0: GET, 1: ranged GET, 2: HEAD
    std::string bytes;
  } seeds[] = {
      {"plain", 0, response("200 OK", {length(text)}, text)},
      {"head", 2, response("200 OK", {length(text)}, "")},
      {"no-length", 0, response("200 OK", {"Connection: close"}, text)},
      {"chunked", 0, response("200 OK", {"Transfer-Encoding: chunked"}, "5\r\nhello\r\n1a\r\n" + text.substr(0, 26) +
                                                                           "\r\n0\r\n\r\n")},
      {"partial", 1, response("206 Partial Content", {length(text), "Content-Range: bytes 1-74/75"}, text)},
      {"gzip", 0, response("200 OK", {length(gzip), "Content-Encoding: gzip"}, gzip)},
      {"deflate", 0, response("200 OK", {length(zlib), "Content-Encoding: deflate"}, zlib)},
      {"gzip-chunked", 0,
       response("200 OK", {"Transfer-Encoding: chunked", "Content-Encoding: gzip"},
                "10\r\n" + gzip.substr(0, 16) + "\r\n" + [&] {
                  char size[16];
                  // Chunk sizes are hexadecimal: the first chunk, 10, holds 16 bytes, and this one
                  // the rest. A gzip stream exceeds 16 bytes, so the size can't be 0, which would
                  // end the body early.
                  std::snprintf(size, sizeof size, "%zx", gzip.size() - 16);
                  return std::string(size);
                }() + "\r\n" + gzip.substr(16) + "\r\n0\r\n\r\n")},
      {"interim", 0, "HTTP/1.1 100 Continue\r\n\r\n" + response("200 OK", {length(text)}, text)},
      {"redirect", 0, response("302 Found", {"Location: /elsewhere", length("")}, "")},
      {"not-satisfiable", 1, response("416 Requested Range Not Satisfiable", {length("")}, "")},
  };
  // Adding a char to a string prepends one raw byte, so request 0 becomes a NUL byte, not the
  // digit '0'.
  for (const auto& seed : seeds) gh::test::writeFile(dir / seed.name, seed.request + seed.bytes);
  return 0;
}
