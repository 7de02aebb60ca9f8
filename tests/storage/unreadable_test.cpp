// An index or a balancing file that is there and cannot be read is not a missing one: nothing
// is read from it as if it were empty, and nothing is written over it.

#include "tests/support/unreadable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "storage/links.h"
#include "storage/program_state.h"
#include "storage/set_index.h"
#include "tests/storage/program_fixture.h"

namespace {

using testing_support::Describe;
using testing_support::kUnreadableWays;
using testing_support::StandingThere;
using testing_support::TempHome;
using testing_support::Unreadable;

// The child's exit code when it could not become an ordinary user.
constexpr int kNoOrdinaryUser = 79;

class UnreadableFile : public ProgramFixture {
 protected:
  // Runs `body` in a child, as an ordinary user where `way` needs one; the child's checks decide
  // its exit code (0 when all held).
  ChildEnd Run(Unreadable way, const std::function<void()>& body) {
    return RunInChild(display_, [&] {
      std::string why = testing_support::BecomeUserFor(way, home_.Root());
      if (!why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        dos::EndProgram(kNoOrdinaryUser);
      }
      body();
      dos::EndProgram(::testing::Test::HasFailure() ? 1 : 0);
    });
  }
  std::string Index() const { return HomeFile("MIRRABEL.INX"); }
};

TEST_F(UnreadableFile, AnIndexIsNeitherReadAsEmptyNorWrittenOver) {
  const std::string index = Lines({"Work", "MRB1.MRB", "Letters", "MRB2.MRB"});
  for (Unreadable way : kUnreadableWays) {
    SCOPED_TRACE(Describe(way));
    TempHome::WriteFile(Index(), index);
    testing_support::MakeUnreadable(Index(), way);
    ChildEnd end = Run(way, [] {
      EXPECT_TRUE(IndexUnreadable());
      EXPECT_TRUE(ReadSetEntries().empty());
      AppendSet("New set", "MRB1.MRB");
      RemoveSet("Work", "MRB1.MRB", DeleteBalancingFile::kYes);
      EXPECT_FALSE(SetsChanged);  // nothing was removed
    });
    if (end.exit_code == kNoOrdinaryUser) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_TRUE(end.boxes.empty());
    EXPECT_EQ(StandingThere(Index()), way == Unreadable::kFolderInItsPlace ? "(folder)" : index);
    EXPECT_FALSE(TempHome::Exists(HomeFile("MIRRABEL.TMP")));
    testing_support::MakeReadable(Index(), way, index);
  }
}

TEST_F(UnreadableFile, AnIndexThatIsMissingOrReadIsNotUnreadable) {
  EXPECT_FALSE(IndexUnreadable());
  TempHome::WriteFile(Index(), Lines({"Work", "MRB1.MRB"}));
  EXPECT_FALSE(IndexUnreadable());
}

TEST_F(UnreadableFile, ABalancingFileIsNotWrittenOverUntilALoadReadsIt) {
  const std::string links = Lines({"C:\\work\\a.txt", "A:\\A.TXT", "C:\\work\\b.txt", "A:\\B.TXT"});
  const std::string refusal =
      "0 " + std::to_string(win::MB_OK | win::MB_ICONSTOP) +
      " Mirrabel: The balancing file of the set \"Test set\", " + home_.HomeDos() +
      "\\MRB1.MRB, is there but cannot be read.\r\rThe set's links cannot be shown, added or "
      "removed until it can be read; Mirrabel writes nothing over it.";
  const std::string path = BalancingFile();
  for (Unreadable way : kUnreadableWays) {
    SCOPED_TRACE(Describe(way));
    TempHome::WriteFile(path, links);
    testing_support::MakeUnreadable(path, way);
    display_.AnswerMessageBox(win::IDOK);
    display_.AnswerMessageBox(win::IDOK);
    ChildEnd end = Run(way, [&] {
      EXPECT_TRUE(SetFileUnreadable());
      EXPECT_EQ(LoadLinks(), LoadOutcome::kUnreadable);
      EXPECT_EQ(LinkCount, 0);
      AppendLink("C:\\work\\c.txt", "A:\\C.TXT");  // refused: the file cannot be read
      EXPECT_EQ(StandingThere(path), way == Unreadable::kFolderInItsPlace ? "(folder)" : links);
      testing_support::MakeReadable(path, way, links);
      AppendLink("C:\\work\\c.txt", "A:\\C.TXT");  // refused: the table is not the file's
      EXPECT_EQ(LoadLinks(), LoadOutcome::kComplete);
      EXPECT_EQ(LinkCount, 2);
      AppendLink("C:\\work\\c.txt", "A:\\C.TXT");
    });
    if (end.exit_code == kNoOrdinaryUser) GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(end.boxes, (std::vector<std::string>{refusal, refusal}));
    EXPECT_EQ(TempHome::ReadFile(path), links + Lines({"C:\\work\\c.txt", "A:\\C.TXT"}));
  }
}

}  // namespace
