/*
 * Checks that a counted string keeps at most the first 255 bytes however it is filled, stays
 * zero-terminated, and measures its length in bytes.
 */
#include "platform/dos/counted_string.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string k300(300, 'x');

TEST(CountedString, EveryWayOfFillingItCutsAt255Bytes) {
  CountedString built(k300);
  CountedString assigned;
  assigned = k300;
  CountedString appended("abc");
  appended += k300;
  CountedString joined = CountedString(std::string(200, 'y')) + std::string(100, 'z');
  CountedString prefixed = std::string(250, 'p') + CountedString("0123456789");

  // The cut must hold for operators that return a new string as well as for those that change one
  // in place.
  for (const CountedString* text : {&built, &assigned, &appended, &joined, &prefixed}) {
    EXPECT_EQ(text->size(), 255u);
    EXPECT_EQ(text->c_str()[255], '\0');
  }
  EXPECT_EQ(appended.view().substr(0, 4), "abcx");
  // 200 y's leave room for 55 z's, so bytes 195 to 204 straddle the join.
  EXPECT_EQ(joined.view().substr(195, 10), "yyyyyzzzzz");
  // 250 p's leave room for five of the ten digits.
  EXPECT_EQ(prefixed.view().substr(248), "pp01234");
}

TEST(CountedString, CountsBytesNotCharacters) {
  CountedString text("\xC3\xA9t\xC3\xA9");  // "été" in UTF-8
  EXPECT_EQ(text.size(), 5u);
  EXPECT_EQ(text, "\xC3\xA9t\xC3\xA9");
}

TEST(CountedString, TruncateKeepsTheFirstBytesAndItsEnd) {
  CountedString text("report.doc");
  text.Truncate(6);
  EXPECT_EQ(text, "report");
  EXPECT_STREQ(text.c_str(), "report");
  // A length beyond the current 6 bytes neither grows nor pads the text.
  text.Truncate(50);
  EXPECT_EQ(text, "report");
}

// A default string_view has no storage; appending it changes nothing (and, under the undefined
// behaviour sanitizer, copies nothing from its null pointer).
TEST(CountedString, AppendingAnEmptyViewWithoutStorageChangesNothing) {
  CountedString text("abc");
  text += std::string_view();
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(CountedString(std::string_view()) + std::string_view(), "");
}

}  // namespace
