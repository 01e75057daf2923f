/*
 * Checks whole-file reads in their forms: into a returned buffer, into memory the caller supplies,
 * and limited to the first bytes. Failures are checked through the exception's category, its
 * absent flag and its exact message.
 */
#include "platform/WholeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace {

using Failure = gh::FileReadError::Failure;

// The temporary stream closes at the end of the statement, so the text is on disk before a caller
// reads it back.
void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(WholeFile, ReadsWholeFilesAndHeads) {
  gh::test::TempDir dir;
  write(dir / "a", "hello");
  write(dir / "empty", "");
  EXPECT_EQ(gh::readWholeFile(dir / "a"), (gh::Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_TRUE(gh::readWholeFile(dir / "empty").empty());
  EXPECT_EQ(gh::readFileHead(dir / "a", 2), (gh::Bytes{'h', 'e'}));
  // Asking for more than the file holds is no error: 99 requested bytes yield the 5 there are.
  EXPECT_EQ(gh::readFileHead(dir / "a", 99).size(), 5u);

  gh::Bytes into(5);
  size_t asked = 0;
  // The callback learns the size before anything is read and answers with the destination, which
  // must have room for that many bytes.
  gh::readWholeFile(dir / "a", [&](size_t size) {
    asked = size;
    return into.data();
  });
  EXPECT_EQ(asked, 5u);
  EXPECT_EQ(into[4], 'o');
  // A refused buffer reads nothing and is no error.
  EXPECT_NO_THROW(gh::readWholeFile(dir / "a", [](size_t) -> uint8_t* { return nullptr; }));
}

TEST(WholeFile, FailuresNameThePathAndTheReason) {
  gh::test::TempDir dir;
  write(dir / "big", "0123456789");
  // Nobody opens the writing end, so an ordinary blocking open for reading would wait forever; the
  // read has to refuse the pipe instead.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    size_t limit;
    Failure failure;
    std::string reason;
    bool absent;
  };
  // Absent covers paths that exist but are not regular files, such as the directory and the pipe,
  // while a file over its limit counts as present. The last file has 10 bytes against a limit of
  // 9, so it is one byte too long.
  const Case cases[] = {
      {dir / "missing", gh::kMaxWholeFileBytes, Failure::Missing, "no such file", true},
      {dir / "missing/below", gh::kMaxWholeFileBytes, Failure::Missing, "no such file", true},
      {dir.path().string(), gh::kMaxWholeFileBytes, Failure::NotRegular, "not a regular file", true},
      {dir / "fifo", gh::kMaxWholeFileBytes, Failure::NotRegular, "not a regular file", true},
      {dir / "big", 9, Failure::TooLarge, "larger than 9 bytes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      gh::readWholeFile(c.path, c.limit);
      ADD_FAILURE() << "no error";
    } catch (const gh::FileReadError& e) {
      EXPECT_EQ(e.failure(), c.failure);
      EXPECT_EQ(e.absent(), c.absent);
      EXPECT_EQ(std::string(e.what()), "cannot read " + c.path + ": " + c.reason);
    }
  }
}

}  // namespace
