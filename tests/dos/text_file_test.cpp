/*
 * Checks the text file type against bytes on the host's disk: how lines are split and cut, where
 * Ctrl-Z ends a file, what writing and appending leave behind, and which error each wrong step
 * leaves. The fixture gives a test its own temporary home, in which plain names such as "OUT.TXT"
 * are found, and HostPath gives the host's name for the same file. The host side goes through
 * TempHome, so the code under test does not vouch for itself. Errors do not come back from the
 * calls; they stay pending until IoResult is asked.
 */
#include <sys/stat.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

class TextFileTest : public ::testing::Test {
 protected:
  std::string HostPath(const std::string& name) const { return home_.Home() + "/" + name; }

  // Every line of the file as the program reads it: a line is read while Eof() is false.
  std::vector<std::string> ReadLines(const std::string& name, std::size_t capacity) {
    // The loop below stops at 100 lines, so an Eof that never turns true fails the comparison
    // instead of hanging the test. The extra read after it must give an empty string and leave no
    // error.
    std::vector<std::string> lines;
    dos::TextFile file;
    file.OpenForReading(name);
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    while (!file.Eof() && lines.size() < 100) lines.push_back(file.ReadLine(capacity).str());
    EXPECT_EQ(file.ReadLine(capacity), "") << "a read past the end gives the empty string";
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    return lines;
  }

  TempHome home_;
};

// One file's raw bytes and the lines expected from them. Rows that give no capacity read with the
// full CountedString::kCapacity.
struct ReadingCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  std::size_t capacity = CountedString::kCapacity;
};

std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

// In the buffer row, 4095 characters make CR byte 4096 and LF byte 4097, so a 4096-byte buffer
// ends between them. Some literals are split after \x1a because a following "a" or "f" would be
// taken as another hex digit. The last row gives its length of 8 explicitly, as its NUL would
// otherwise end the string.
const ReadingCase kReadingCases[] = {
    // Line ends
    {"lines ended by CR LF", "first\r\nsecond\r\n", {"first", "second"}},
    {"no CR LF after the last line", "first\r\nsecond", {"first", "second"}},
    {"CR LF CR LF gives an empty line", "first\r\n\r\n", {"first", ""}},
    {"a lone CR ends a line", "first\rsecond\r\n", {"first", "second"}},
    {"CR CR gives an empty line", "first\r\rsecond", {"first", "", "second"}},
    {"a lone LF is an ordinary character", "fi\nrst\r\nsecond", {"fi\nrst", "second"}},
    {"LF CR keeps the LF", "first\n\rsecond", {"first\n", "second"}},
    {"an empty file has no lines", "", {}},
    // Long lines: the rest of the line is skipped
    {"a 300-character line keeps 255",
     Repeat('x', 300) + "\r\nnext\r\n",
     {Repeat('x', 255), "next"}},
    {"a 255-character line is whole", Repeat('y', 255) + "\r\n", {Repeat('y', 255)}},
    {"a smaller capacity cuts the line", "abcdef\r\ngh\r\n", {"abc", "gh"}, 3},
    {"CR LF split across the read buffer",
     Repeat('a', 4095) + "\r\nb\r\n",
     {Repeat('a', 255), "b"}},
    // Ctrl-Z ends the file
    {"Ctrl-Z after a line",
     "first\r\n\x1a"
     "after\r\n",
     {"first"}},
    {"Ctrl-Z inside a line", "first\r\nsec\x1aond\r\n", {"first", "sec"}},
    {"Ctrl-Z at the start",
     "\x1a"
     "first\r\n",
     {}},
    {"Ctrl-Z after a long line", Repeat('z', 300) + "\x1a", {Repeat('z', 255)}},
    // Binary bytes
    {"NUL and high bytes are characters",
     std::string("a\0b\x01\xff\r\n\x7f", 8),
     {std::string("a\0b\x01\xff", 5), "\x7f"}},
};

TEST_F(TextFileTest, ReadsLinesByTheReadingRules) {
  for (const ReadingCase& row : kReadingCases) {
    SCOPED_TRACE(row.name);
    TempHome::WriteFile(HostPath("CASE.TXT"), row.bytes);
    EXPECT_EQ(ReadLines("CASE.TXT", row.capacity), row.lines);
  }
}

TEST_F(TextFileTest, EofIsTrueBeforeCtrlZAndAtTheEnd) {
  TempHome::WriteFile(HostPath("Z.TXT"), "one\r\n\x1atail");
  dos::TextFile file;
  file.OpenForReading("Z.TXT");
  EXPECT_FALSE(file.Eof());
  EXPECT_EQ(file.ReadLine(), "one");
  // True although "tail" still follows in the file: Ctrl-Z counts as the end, and no number of
  // reads moves beyond it.
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.ReadLine(), "");
  EXPECT_TRUE(file.Eof()) << "reading at Ctrl-Z does not step past it";
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST_F(TextFileTest, WriteLineEndsWithCrLf) {
  dos::TextFile file;
  file.Create("OUT.TXT");
  file.WriteLine("first");
  // Write adds no line end, so this text and the next call's make up the one line "second".
  file.Write("sec");
  file.WriteLine("ond");
  file.WriteLine(Repeat('w', 5000));  // more than the buffer holds
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("OUT.TXT")),
            "first\r\nsecond\r\n" + Repeat('w', 5000) + "\r\n");
}

TEST_F(TextFileTest, CreateTruncatesAnExistingFile) {
  TempHome::WriteFile(HostPath("OUT.TXT"), "a much longer old content\r\n");
  dos::TextFile file;
  file.Create("out.txt");  // the existing file, whatever the case
  file.WriteLine("new");
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  EXPECT_EQ(TempHome::ReadFile(HostPath("OUT.TXT")), "new\r\n");
  // On a host that tells case apart, a second file "out.txt" would show that the existing one had
  // not been found.
  EXPECT_FALSE(TempHome::Exists(HostPath("out.txt")));
}

TEST_F(TextFileTest, FlushPutsTheTextOnDiskBeforeTheClose) {
  dos::TextFile file;
  file.Create("OUT.TXT");
  file.WriteLine("kept");
  file.Flush();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  // Read while the file is still open, so only Flush can have brought the line to the disk.
  EXPECT_EQ(TempHome::ReadFile(HostPath("OUT.TXT")), "kept\r\n");
  file.Close();
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // after appending the line "new"
};

// The distance is counted from the end, where 1 is the last byte. Distance 128 puts Ctrl-Z at
// index 300 - 128 = 172, so a cut there keeps 172 characters; distance 129 puts it at index 171,
// just outside the 128 bytes that are searched.
std::string WithCtrlZFromTheEnd(std::size_t distance) {
  std::string bytes = Repeat('t', 300);
  bytes[bytes.size() - distance] = '\x1a';
  return bytes;
}

// Only the last 128 bytes are searched, and the cut falls at the first Ctrl-Z among them, dropping
// whatever follows it. A Ctrl-Z further forward stays as data, and the new line goes after the old
// end.
const AppendCase kAppendCases[] = {
    {"no Ctrl-Z", "old\r\n", "old\r\nnew\r\n"},
    {"empty file", "", "new\r\n"},
    {"Ctrl-Z at the end is cut", "old\r\n\x1a", "old\r\nnew\r\n"},
    {"cut at the first Ctrl-Z of the last 128 bytes", "old\r\n\x1a\x1apad\x1a", "old\r\nnew\r\n"},
    {"Ctrl-Z 128 bytes from the end is cut", WithCtrlZFromTheEnd(128),
     Repeat('t', 172) + "new\r\n"},
    {"Ctrl-Z 129 bytes from the end stays", WithCtrlZFromTheEnd(129),
     WithCtrlZFromTheEnd(129) + "new\r\n"},
};

TEST_F(TextFileTest, AppendCutsAtCtrlZInTheLastRecord) {
  for (const AppendCase& row : kAppendCases) {
    SCOPED_TRACE(row.name);
    TempHome::WriteFile(HostPath("APP.TXT"), row.before);
    dos::TextFile file;
    file.OpenForAppend("APP.TXT");
    file.WriteLine("new");
    file.Close();
    EXPECT_EQ(dos::IoResult(), dos::kOk);
    EXPECT_EQ(TempHome::ReadFile(HostPath("APP.TXT")), row.after);
  }
}

TEST_F(TextFileTest, OpeningFailuresLeaveTheirErrors) {
  dos::TextFile file;
  file.OpenForReading("MISSING.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  file.OpenForAppend("MISSING.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kFileNotFound);
  // A missing folder gives a different error from a missing file in a folder that exists. The same
  // object goes through all these failed opens, so a failure must leave it fit for the next open.
  file.Create("NODIR\\NEW.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kPathNotFound);
  mkdir(HostPath("FOLDER").c_str(), 0755);
  file.OpenForReading("FOLDER");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(TextFileTest, ReadOnlyFileRefusesCreateAndAppend) {
  TempHome::WriteFile(HostPath("RO.TXT"), "keep\r\n");
  // For root the host itself does not enforce these bits, so a run as root passes only if the file
  // services look at them.
  chmod(HostPath("RO.TXT").c_str(), 0444);
  dos::TextFile file;
  file.Create("RO.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  file.OpenForAppend("RO.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kAccessDenied);
  EXPECT_EQ(TempHome::ReadFile(HostPath("RO.TXT")), "keep\r\n");
  file.OpenForReading("RO.TXT");
  EXPECT_EQ(dos::IoResult(), dos::kOk) << "a read-only file is read as any other";
}

TEST_F(TextFileTest, FailedWritesLeave101AndTheRestIsStillWritten) {
  // The first write carries "stored" and its line end; later ones fail. The error must outlast the
  // following calls and the close, because it is asked for only once, at the end.
  dos::testing::FailWritesFrom(2);
  dos::TextFile file;
  file.Create("OUT.TXT");
  file.WriteLine("stored");
  file.WriteLine("lost");
  file.WriteLine("lost too");
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kWriteError);
  EXPECT_EQ(TempHome::ReadFile(HostPath("OUT.TXT")), "stored\r\n");
}

TEST_F(TextFileTest, FailedReadLeaves100AndEndsTheFile) {
  TempHome::WriteFile(HostPath("IN.TXT"), "one\r\ntwo\r\n");
  // Both lines lie within ten bytes, yet only "one" may arrive: the failing second read gives an
  // empty line, and the file then counts as ended.
  dos::testing::FailReadsFrom(2);
  dos::TextFile file;
  file.OpenForReading("IN.TXT");
  EXPECT_EQ(file.ReadLine(), "one");
  EXPECT_EQ(file.ReadLine(), "");
  EXPECT_TRUE(file.Eof());
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kReadError);
}

TEST_F(TextFileTest, CallsOnTheWrongFileLeaveTheirErrors) {
  dos::TextFile file;
  file.ReadLine();
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpen);
  file.Create("OUT.TXT");
  file.ReadLine();
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpenForInput);
  // Closed first so that the same file can be opened for reading, where it is the write that is
  // refused. A file that is not open at all gives a third error, seen above.
  file.Close();
  file.OpenForReading("OUT.TXT");
  file.WriteLine("x");
  EXPECT_EQ(dos::IoResult(), dos::kFileNotOpenForOutput);
}

}  // namespace
