// The downloader's body decoding (gzip and zlib over a stream) and the URL
// text its messages carry.
#include "net/HttpInflateStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "net/HttpClient.h"
#include "support/Compress.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

using gh::HttpInflateStream;
using gh::test::compress;
using gh::test::Wrapper;

// Hands out at most `step` bytes per read, as a slow network would.
class TrickleStream final : public gh::ForwardOnlyStream {
 public:
  TrickleStream(std::string bytes, int32_t step)
      : ForwardOnlyStream("TrickleStream: the test body"), bytes_(std::move(bytes)), step_(step) {}
  int32_t Read(uint8_t* destination, int32_t offset, int32_t count) override {
    const auto at = static_cast<size_t>(Position());
    const auto n = static_cast<int32_t>(
        std::min<size_t>({static_cast<size_t>(count), static_cast<size_t>(step_), bytes_.size() - at}));
    std::copy_n(bytes_.data() + at, n, destination + offset);
    advance(n);
    return n;
  }
  void Close() override {}

 private:
  std::string bytes_;
  int32_t step_;
};

std::string decodeAll(const std::string& body, HttpInflateStream::Format format, int32_t sourceStep,
                      int32_t readSize) {
  TrickleStream source(body, sourceStep);
  HttpInflateStream stream(source, format);
  std::string out;
  std::string chunk(static_cast<size_t>(readSize), '\0');
  for (int32_t n; (n = stream.Read(reinterpret_cast<uint8_t*>(chunk.data()), 0, readSize)) > 0;)
    out.append(chunk.data(), static_cast<size_t>(n));
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(out.size()));
  return out;
}

const std::string kText = gh::test::patternBytes(3000) + std::string(40'000, 'a') + gh::test::patternBytes(5000, 3);

struct DecodeCase {
  const char* name;
  HttpInflateStream::Format format;
  std::string body;
  std::string expected;
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class InflateDecodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(InflateDecodes, WhateverTheChunkSizes) {
  const DecodeCase& c = GetParam();
  for (const auto& [sourceStep, readSize] : {std::pair{1, 1024}, {7, 1}, {16384, 1024}, {100000, 65536}})
    EXPECT_EQ(decodeAll(c.body, c.format, sourceStep, readSize), c.expected)
        << "source step " << sourceStep << ", read size " << readSize;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InflateDecodes,
    ::testing::Values(
        DecodeCase{"Gzip", HttpInflateStream::Format::Gzip, compress(kText, Wrapper::Gzip), kText},
        DecodeCase{"GzipMembersJoined", HttpInflateStream::Format::Gzip,
                   compress("first ", Wrapper::Gzip) + compress("second", Wrapper::Gzip), "first second"},
        DecodeCase{"Zlib", HttpInflateStream::Format::Zlib, compress(kText, Wrapper::Zlib), kText},
        DecodeCase{"GzipOfNothing", HttpInflateStream::Format::Gzip, compress("", Wrapper::Gzip), ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCase {
  const char* name;
  HttpInflateStream::Format format;
  std::string body;
  std::string error;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class InflateRejects : public ::testing::TestWithParam<BadCase> {};

TEST_P(InflateRejects, WithAClearError) {
  const BadCase& c = GetParam();
  try {
    decodeAll(c.body, c.format, 512, 1024);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
  }
}

const std::string kGzip = compress(kText, Wrapper::Gzip);
const std::string kZlib = compress(kText, Wrapper::Zlib);
std::string flipped(std::string s, size_t at) {
  s[at] = static_cast<char>(s[at] ^ 0x5a);
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InflateRejects,
    ::testing::Values(
        BadCase{"NotGzip", HttpInflateStream::Format::Gzip, "plain text, not gzip", "gzip body is damaged"},
        BadCase{"EmptyGzip", HttpInflateStream::Format::Gzip, "", "gzip body ends inside the compressed stream"},
        BadCase{"TruncatedGzip", HttpInflateStream::Format::Gzip, kGzip.substr(0, kGzip.size() - 5),
                "gzip body ends inside the compressed stream"},
        BadCase{"GzipWithBadChecksum", HttpInflateStream::Format::Gzip, flipped(kGzip, kGzip.size() - 6),
                "gzip body is damaged"},
        BadCase{"GzipThenGarbage", HttpInflateStream::Format::Gzip, kGzip + "garbage!", "gzip body is damaged"},
        BadCase{"GzipSentAsZlib", HttpInflateStream::Format::Zlib, kGzip, "deflate body is damaged"},
        BadCase{"ZlibThenMore", HttpInflateStream::Format::Zlib, kZlib + "x",
                "deflate body has data after the end of the compressed stream"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DescribeUrl, DropsUserInfoAndQuery) {
  EXPECT_EQ(gh::describeUrl("https://user:secret@cdn.example.com:8443/a/b.zip?token=abc#frag"),
            "https://cdn.example.com:8443/a/b.zip");
  EXPECT_EQ(gh::describeUrl("http://127.0.0.1/x"), "http://127.0.0.1/x");
  EXPECT_EQ(gh::describeUrl("not a url"), "not a url");
}

}  // namespace
