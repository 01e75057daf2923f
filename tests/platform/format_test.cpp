/*
 * Checks that gh::format fills numbered placeholders, that it throws when pattern and values do
 * not match, and that gh::printable escapes and shortens raw bytes for messages.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

TEST(Format, FillsNumberedPlaceholders) {
  EXPECT_EQ(gh::format("{0} 不是压缩文件", {"a.lua"}), "a.lua 不是压缩文件");
  EXPECT_EQ(gh::format("bad argument #{0} to '{1}' ({2})", {"2", "send", "number expected"}),
            "bad argument #2 to 'send' (number expected)");
  EXPECT_EQ(gh::format("{1}-{0}-{1}", {"a", "b"}), "b-a-b");
  EXPECT_EQ(gh::format("no placeholders", {}), "no placeholders");
  // Values are never read as patterns.
  EXPECT_EQ(gh::format("jar:file://{0}!/assets/", {"/x/{1}.apk"}), "jar:file:///x/{1}.apk!/assets/");
}

// Both directions count as errors: a placeholder without a value and a value that no placeholder
// uses. The pattern is listed beside the call because the message must quote it.
TEST(Format, APatternThatLosesAValueOrShowsAPlaceholderIsAnError) {
  const std::pair<const char*, std::function<std::string()>> cases[] = {
      {"{0}", [] { return gh::format("{0}", {}); }},
      {"{0} and {1}", [] { return gh::format("{0} and {1}", {"one"}); }},
      {"no placeholder", [] { return gh::format("no placeholder", {"lost"}); }},
      {"{0} only", [] { return gh::format("{0} only", {"a", "b"}); }},
  };
  for (const auto& [pattern, call] : cases) {
    SCOPED_TRACE(pattern);
    try {
      call();
      // Reached only if the call returned; an exception of another type would leave the test body
      // and fail it too.
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(pattern), std::string::npos) << e.what();
    }
  }
}

TEST(Format, PrintableEscapesEveryByteAMessageCannotShow) {
  EXPECT_EQ(gh::printable("UnityFS"), "UnityFS");
  // The length of 7 is needed because the text contains a zero byte, at which the plain
  // constructor would stop after "a".
  EXPECT_EQ(gh::printable(std::string("a\0\x1b\x7f\xff\"\\", 7)), "a\\x00\\x1b\\x7f\\xff\\\"\\\\");
  EXPECT_EQ(gh::printable("0123456789", 4), "0123...");
}

}  // namespace
