// YmCustomMessage byte for byte: the field layout and varint prefixes of
// Write, getBytes after it, and Read of good, short and hostile data.
#include "components/YmCustomMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/Base64.h"

namespace {

using gh::YmCustomMessage;
using Bytes = std::vector<uint8_t>;

// The arguments come in the order in which Write lays the fields out. Every string argument
// becomes a set value, so "" here means an empty string and not an unset one; a test that needs an
// unset field has to reset it afterwards.
YmCustomMessage message(uint8_t channel, std::string account, std::string name, uint8_t vip, std::string guild,
                        std::string team) {
  YmCustomMessage m;
  m.chatChannel = channel;
  m.accountId = std::move(account);
  m.sendName = std::move(name);
  m.vipLv = vip;
  m.guildName = std::move(guild);
  m.teamId = std::move(team);
  return m;
}

// The text reaches this as a string_view, so a literal ends at its first zero byte. Data with
// zeros inside has to be spelled as Bytes.
Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A message whose every field differs from what the data under test holds,
// so that "unchanged" is visible.
YmCustomMessage previous() { return message(9, "old-account", "old-name", 99, "old-guild", "old-team"); }

// Uses EXPECT rather than ASSERT so that one run reports each field that differs. errorState and
// bw are not compared; callers check errorState themselves.
void expectFields(const YmCustomMessage& m, const YmCustomMessage& want) {
  EXPECT_EQ(m.chatChannel, want.chatChannel);
  EXPECT_EQ(m.accountId, want.accountId);
  EXPECT_EQ(m.sendName, want.sendName);
  EXPECT_EQ(m.vipLv, want.vipLv);
  EXPECT_EQ(m.guildName, want.guildName);
  EXPECT_EQ(m.teamId, want.teamId);
}

TEST(YmCustomMessage, StartsUnsetAndWithoutError) {
  const YmCustomMessage m;
  EXPECT_EQ(m.chatChannel, 0);
  EXPECT_EQ(m.vipLv, 0);
  EXPECT_FALSE(m.accountId.has_value());
  EXPECT_FALSE(m.sendName.has_value());
  EXPECT_FALSE(m.guildName.has_value());
  EXPECT_FALSE(m.teamId.has_value());
  EXPECT_FALSE(m.errorState);
  EXPECT_EQ(m.bw, nullptr);
}

// The layout is chatChannel, accountId, sendName, vipLv, guildName, teamId. The two numbers take
// one byte each, and a string is its byte count followed by its bytes. The count is stored in
// groups of 7 bits, lowest first, with the high bit set while more follow: 300 gives 300 & 0x7F =
// 0x2C, stored as 0xAC, then 300 >> 7 = 0x02.
TEST(YmCustomMessage, WriteEncodesTheFieldsInOrder) {
  const std::string s128(128, 'x');
  const std::string s300(300, 'y');
  struct Case {
    const char* what;
    YmCustomMessage m;
    Bytes expected;
  };
  // In the last case the count is taken after the replacement: "a\xFF" has 2 bytes, but U+FFFD
  // needs 3, so the prefix is 1 + 3 = 4.
  const std::vector<Case> cases = {
      {"four empty strings", message(3, "", "", 10, "", ""), {0x03, 0x00, 0x00, 0x0A, 0x00, 0x00}},
      {"each field in its place", message(1, "a", "bc", 2, "def", "g"),
       concat({{0x01, 0x01}, bytesOf("a"), {0x02}, bytesOf("bc"), {0x02, 0x03}, bytesOf("def"), {0x01}, bytesOf("g")})},
      {"127 bytes take one prefix byte", message(0, std::string(127, 'z'), "", 0, "", ""),
       concat({{0x00, 0x7F}, bytesOf(std::string(127, 'z')), {0x00, 0x00, 0x00, 0x00}})},
      {"128 bytes take two", message(0, s128, "", 0, "", ""),
       concat({{0x00, 0x80, 0x01}, bytesOf(s128), {0x00, 0x00, 0x00, 0x00}})},
      {"300 bytes", message(0, "", "", 0, "", s300), concat({{0x00, 0x00, 0x00, 0x00, 0x00, 0xAC, 0x02}, bytesOf(s300)})},
      {"UTF-8 bytes are counted, not characters", message(255, "\xE4\xB8\xAD", "", 255, "", ""),
       {0xFF, 0x03, 0xE4, 0xB8, 0xAD, 0x00, 0xFF, 0x00, 0x00}},
      {"invalid UTF-8 is written as U+FFFD", message(0, "a\xFF", "", 0, "", ""),
       {0x00, 0x04, 'a', 0xEF, 0xBF, 0xBD, 0x00, 0x00, 0x00, 0x00}},
  };
  // Each case is copied because the table is const while Write stores its writer in the message.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = c.m.Write();
    EXPECT_EQ(text, gh::encodeBase64(c.expected));
    EXPECT_EQ(c.m.getBytes(), c.expected);
  }
  // A literal result pins the text independently of encodeBase64, which the loop uses to build its
  // expectations: 03 00 00 gives "AwAA" and 0A 00 00 gives "CgAA".
  YmCustomMessage m = message(3, "", "", 10, "", "");
  EXPECT_EQ(m.Write(), "AwAACgAA");
}

TEST(YmCustomMessage, GetBytesRepeatsAndLeavesTheBufferAtTheStart) {
  YmCustomMessage m = message(5, "id", "me", 1, "", "t");
  m.Write();
  ASSERT_NE(m.bw, nullptr);
  EXPECT_EQ(m.bw->BaseStream()->Position(), 0);
  const Bytes first = m.getBytes();
  // Moves the stream off the start, so that a getBytes reading from the current position would
  // lose the first three bytes.
  m.bw->BaseStream()->setPosition(3);
  EXPECT_EQ(m.getBytes(), first);
  EXPECT_EQ(m.bw->BaseStream()->Position(), 0);
  // Fields changed after Write do not reach the kept bytes until the next Write.
  m.chatChannel = 6;
  EXPECT_EQ(m.getBytes(), first);
  m.Write();
  EXPECT_EQ(m.getBytes()[0], 6);
}

// The copies start with the same writer as the original, so an unchanged bw shows that a failing
// Write does not install a new one, whichever of the four strings is unset.
TEST(YmCustomMessage, WriteRefusesAnUnsetStringAndKeepsTheLastWriter) {
  YmCustomMessage written = message(1, "a", "b", 2, "c", "d");
  written.Write();
  const auto writer = written.bw;
  for (auto field : {&YmCustomMessage::accountId, &YmCustomMessage::sendName, &YmCustomMessage::guildName,
                     &YmCustomMessage::teamId}) {
    YmCustomMessage m = written;
    m.*field = std::nullopt;
    try {
      m.Write();
      // ADD_FAILURE records the failure without leaving the try block, so a Write that wrongly
      // returns still goes on to the bw check.
      ADD_FAILURE() << "Write with an unset string returned";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find("is not set"), std::string::npos) << e.what();
    }
    EXPECT_EQ(m.bw, writer);
  }
  YmCustomMessage fresh;
  // Only teamId, the last field written, stays unset. Even a failure that late must leave no
  // writer behind.
  fresh.accountId = fresh.sendName = fresh.guildName = "";
  EXPECT_THROW(fresh.Write(), std::invalid_argument);
  EXPECT_THROW(fresh.getBytes(), std::logic_error) << "a failed Write leaves no writer";
}

TEST(YmCustomMessage, GetBytesBeforeWriteFails) {
  YmCustomMessage m;
  try {
    m.getBytes();
    ADD_FAILURE() << "getBytes without a writer returned";
  } catch (const std::logic_error& e) {
    // The exact text matters because std::invalid_argument is itself a std::logic_error, so the
    // type alone would not tell this failure from that of an unset string.
    EXPECT_STREQ(e.what(), "YmCustomMessage.getBytes: no writer (call Write first)");
  }
}

// The values cover a two-byte length prefix, multi-byte characters and an empty string. The target
// starts with other values, so the empty guildName must really replace "old-guild".
TEST(YmCustomMessage, ReadRoundTripsWhatWriteWrote) {
  YmCustomMessage source = message(200, std::string(128, 'a'), "\xE5\x90\x8D\xE5\xAD\x97", 77, "", "team-1");
  YmCustomMessage target = previous();
  target.Read(source.Write());
  expectFields(target, source);
  EXPECT_FALSE(target.errorState);
}

// The inputs cover wrong lengths, foreign characters, misplaced padding, white space and the
// URL-safe alphabet. Such text is reported by an exception, and errorState is left for data that
// decodes but does not parse.
TEST(YmCustomMessage, ReadOfTextThatIsNotBase64ChangesNothing) {
  for (const char* text : {"AwA", "AwAACgA", "Aw!ACgAA", "A=AACgAA", "AwAACgA=A===", "AwAA CgAA", "AwAACgAA\n",
                           "====", "AwAACg==AA==", "-_AACgAA"}) {
    SCOPED_TRACE(text);
    YmCustomMessage m = previous();
    try {
      m.Read(text);
      ADD_FAILURE() << "Read returned";
    } catch (const gh::Base64Error& e) {
      // rfind with position 0 can match only at the start, so this checks the prefix and leaves
      // the decoder's own wording open.
      EXPECT_EQ(std::string(e.what()).rfind("YmCustomMessage.Read: the data is not Base64: ", 0), 0u) << e.what();
    }
    expectFields(m, previous());
    EXPECT_FALSE(m.errorState);
  }
}

TEST(YmCustomMessage, ReadOfBadBytesSetsErrorStateAndKeepsWhatWasRead) {
  const YmCustomMessage old = previous();
  struct Case {
    const char* what;
    Bytes data;
    int fieldsRead;  // in field order; the rest keep their old values
  };
  // In the case "a length beyond 32 bits", four groups of seven one-bits and 0x0F << 28 make
  // 0xFFFFFFFF, which is -1 as a signed 32-bit number. In the 6-byte case the fifth byte still
  // announces another one.
  const std::vector<Case> cases = {
      {"no bytes", {}, 0},
      {"only the first three fields", concat({{0x03, 0x01}, bytesOf("a"), {0x01}, bytesOf("b")}), 3},
      {"a length prefix of 6 bytes", {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 1},
      {"a length prefix cut off", {0x03, 0x00, 0x80}, 2},
      {"a length past the end", concat({{0x03, 0x05}, bytesOf("abc")}), 1},
      {"a length beyond 32 bits", {0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 1},
      {"teamId cut short", concat({{0x01, 0x00, 0x00, 0x02, 0x00, 0x03}, bytesOf("ab")}), 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    YmCustomMessage m = old;
    m.Read(gh::encodeBase64(c.data));
    EXPECT_TRUE(m.errorState);
    EXPECT_EQ(m.chatChannel, c.fieldsRead >= 1 ? c.data[0] : old.chatChannel);
    // data[3] is vipLv only when both strings before it are empty, as in the one case that gets
    // this far. A new case with text there needs another index.
    EXPECT_EQ(m.vipLv, c.fieldsRead >= 4 ? c.data[3] : old.vipLv);
    if (c.fieldsRead < 2) {
      EXPECT_EQ(m.accountId, old.accountId);
    }
    if (c.fieldsRead < 3) {
      EXPECT_EQ(m.sendName, old.sendName);
    }
    if (c.fieldsRead < 5) {
      EXPECT_EQ(m.guildName, old.guildName);
    }
    // No case completes teamId, so it keeps its old value in each of them, even where two of its
    // three bytes are present.
    EXPECT_EQ(m.teamId, old.teamId);
  }
  YmCustomMessage three = old;
  three.Read(gh::encodeBase64(cases[1].data));
  EXPECT_EQ(three.accountId, "a");
  EXPECT_EQ(three.sendName, "b");
}

// The single byte 0x01 fills chatChannel and then runs out, which sets errorState. Read does not
// clear that flag, so after reusing a message it tells only that some Read failed, not which one.
TEST(YmCustomMessage, AGoodReadKeepsAnEarlierErrorAndIgnoresTrailingBytes) {
  YmCustomMessage m = previous();
  m.Read(gh::encodeBase64({0x01}));
  ASSERT_TRUE(m.errorState);
  m.Read(gh::encodeBase64({0x04, 0x00, 0x01, 'n', 0x08, 0x00, 0x02, 0xC3, 0xA9, 0xAA, 0xBB}));
  EXPECT_TRUE(m.errorState);
  expectFields(m, message(4, "", "n", 8, "", "\xC3\xA9"));
}

// The prefix 2 counts the bytes as sent. The replacement happens after they are taken, so the
// resulting string is 4 bytes long.
TEST(YmCustomMessage, ReadReplacesInvalidUtf8) {
  YmCustomMessage m;
  m.Read(gh::encodeBase64({0x00, 0x02, 'a', 0xFF, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_FALSE(m.errorState);
  EXPECT_EQ(m.accountId, "a\xEF\xBF\xBD");
}

}  // namespace
