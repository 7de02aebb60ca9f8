/*
 * Checks the conversion between the host's seconds and the packed 32-bit stamp, and then the
 * stamps that real files get and give. Utc and Packed build the expected values independently of
 * the code under test, and one table of pairs serves both directions. A stamp holds UTC fields in
 * steps of two seconds, kept within 1980 to 2107, and must order as an unsigned number. The later
 * cases check that the local time zone plays no part and that file times follow the same rules.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_home.h"

namespace {

using testing_support::TempHome;

// timegm reads the fields as UTC, where mktime would apply the local zone. Years in std::tm count
// from 1900 and months from 0.
std::time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return timegm(&fields);
}

// From the top: 7 bits of year since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute and 5 of
// half seconds. 1980-01-01 00:00:00 gives 1 << 21 | 1 << 16 = 0x210000. Nothing is checked, so the
// arguments must be in range.
constexpr dos::PackedTime Packed(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<dos::PackedTime>(year - 1980) << 25 |
         static_cast<dos::PackedTime>(month) << 21 | static_cast<dos::PackedTime>(day) << 16 |
         static_cast<dos::PackedTime>(hour) << 11 | static_cast<dos::PackedTime>(minute) << 5 |
         static_cast<dos::PackedTime>(second / 2);
}

struct PackCase {
  const char* name;
  std::time_t utc;
  dos::PackedTime packed;
};

// Seven year bits reach 1980 + 127 = 2107, and the last slot of a minute is 58, so moments outside
// the range fall to the nearest end. 2044 is year 64, the first to set bit 31.
const PackCase kPackCases[] = {
    {"an ordinary moment", Utc(2023, 11, 14, 22, 13, 20), Packed(2023, 11, 14, 22, 13, 20)},
    {"an odd second falls to the even one", Utc(2023, 11, 14, 22, 13, 21),
     Packed(2023, 11, 14, 22, 13, 20)},
    {"the oldest stamp", Utc(1980, 1, 1, 0, 0, 0), dos::kOldestStamp},
    {"before 1980", Utc(1979, 12, 31, 23, 59, 59), dos::kOldestStamp},
    {"the start of the host's epoch", 0, dos::kOldestStamp},
    {"before the host's epoch", -86400, dos::kOldestStamp},
    {"the newest stamp", Utc(2107, 12, 31, 23, 59, 58), Packed(2107, 12, 31, 23, 59, 58)},
    {"after the newest stamp", Utc(2107, 12, 31, 23, 59, 59), Packed(2107, 12, 31, 23, 59, 58)},
    {"long after", Utc(2200, 6, 1, 0, 0, 0), Packed(2107, 12, 31, 23, 59, 58)},
    {"2044 sets the top bit", Utc(2044, 1, 1, 0, 0, 0), Packed(2044, 1, 1, 0, 0, 0)},
    {"a leap day", Utc(2024, 2, 29, 12, 0, 0), Packed(2024, 2, 29, 12, 0, 0)},
};

TEST(PackTime, PacksTheUtcFieldsClampedToTheStampRange) {
  for (const PackCase& row : kPackCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(dos::PackTime(row.utc), row.packed);
  }
}

TEST(PackTime, UnpackGivesTheEvenSecondBack) {
  for (const PackCase& row : kPackCases) {
    SCOPED_TRACE(row.name);
    // Starts from the packed value, since the odd second and the clamped moments in the table
    // cannot be recovered from it.
    EXPECT_EQ(dos::PackTime(dos::UnpackTime(row.packed)), row.packed);
  }
  EXPECT_EQ(dos::UnpackTime(Packed(2023, 11, 14, 22, 13, 20)), Utc(2023, 11, 14, 22, 13, 20));
  // Zero has month 0 and day 0, which is no date, so it must be treated as the oldest stamp.
  EXPECT_EQ(dos::UnpackTime(0), Utc(1980, 1, 1, 0, 0, 0)) << "no stamp sets the oldest moment";
}

TEST(PackTime, LaterMomentsPackLargerAcross2044) {
  // Compared as unsigned values, as the pair comparison compares them.
  EXPECT_GT(dos::PackTime(Utc(2044, 1, 1, 0, 0, 0)), dos::PackTime(Utc(2043, 12, 31, 23, 59, 58)));
  // Read as signed numbers, every stamp from 2044 on would be negative and sort before 1980.
  EXPECT_GT(dos::PackTime(Utc(2107, 1, 1, 0, 0, 0)), dos::PackTime(Utc(1980, 1, 1, 0, 0, 2)));
}

TEST(PackTime, TwoSecondSlotsPackEqualAndTheNextSlotLarger) {
  // Seconds 10 and 11 share a slot, 12 begins the next one, and 9 belongs to the slot before.
  const std::time_t even = Utc(2023, 5, 6, 7, 8, 10);
  EXPECT_EQ(dos::PackTime(even), dos::PackTime(even + 1));
  EXPECT_LT(dos::PackTime(even + 1), dos::PackTime(even + 2));
  EXPECT_LT(dos::PackTime(even - 1), dos::PackTime(even));
}

// Runs the body under a time zone with daylight saving time, and puts the old zone back.
class UnderTimeZone {
 public:
  explicit UnderTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // The C library takes up a changed TZ at tzset, so it is called here and again after the old
    // value is back.
    tzset();
  }
  ~UnderTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set, in which case the destructor removes the variable rather than
  // setting it to an empty text.
  std::optional<std::string> old_;
};

TEST(PackTime, DoesNotDependOnTheLocalTimeZoneOrItsDaylightSaving) {
  // Central Europe leaves summer time on 2023-10-29 at 01:00 UTC: local 02:00-03:00 comes
  // twice. Moments across that hour must still pack in order, and alike in every zone.
  const std::time_t first_pass = Utc(2023, 10, 29, 0, 30, 0);   // 02:30 summer time
  const std::time_t second_pass = Utc(2023, 10, 29, 1, 30, 0);  // 02:30 winter time
  dos::PackedTime in_utc_first = dos::PackTime(first_pass);
  dos::PackedTime in_utc_second = dos::PackTime(second_pass);
  // The two stamps above were taken before this line changes the zone. The text means one hour
  // ahead of UTC, with summer time from the last Sunday of March to the last Sunday of October at
  // 03:00.
  UnderTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  EXPECT_EQ(dos::PackTime(first_pass), in_utc_first);
  EXPECT_EQ(dos::PackTime(second_pass), in_utc_second);
  EXPECT_LT(dos::PackTime(first_pass), dos::PackTime(second_pass));
  EXPECT_EQ(dos::UnpackTime(in_utc_second), second_pass);
}

TEST(FileStamps, MtimesInTheSameTwoSecondSlotGiveEqualStamps) {
  TempHome home;
  std::string first = home.Home() + "/FIRST.BIN", second = home.Home() + "/SECOND.BIN";
  TempHome::WriteFile(first, "1");
  TempHome::WriteFile(second, "2");
  // UTIME_OMIT leaves the access time alone. 1700000000 is even, so it opens a slot that also
  // holds 1700000001.9.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 100000000}};  // .1 s into the slot
  ASSERT_EQ(utimensat(AT_FDCWD, first.c_str(), times, 0), 0);
  times[1] = {1700000001, 900000000};  // 1.9 s into it
  ASSERT_EQ(utimensat(AT_FDCWD, second.c_str(), times, 0), 0);
  auto stamp_of = [](const std::string& name) {
    dos::BlockFile file;
    file.Open(name, 1);
    dos::PackedTime stamp = file.GetTime();
    file.Close();
    return stamp;
  };
  EXPECT_EQ(stamp_of("FIRST.BIN"), stamp_of("SECOND.BIN"));
  EXPECT_EQ(stamp_of("FIRST.BIN"), dos::PackTime(1700000000));
  EXPECT_EQ(dos::IoResult(), dos::kOk);
}

TEST(FileStamps, SetTimeSetsTheEvenSecondExactly) {
  TempHome home;
  TempHome::WriteFile(home.Home() + "/F.BIN", "x");
  dos::BlockFile file;
  file.Open("F.BIN", 1);
  file.SetTime(Packed(2044, 3, 4, 5, 6, 8));
  file.Close();
  EXPECT_EQ(dos::IoResult(), dos::kOk);
  struct stat status;
  ASSERT_EQ(stat((home.Home() + "/F.BIN").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, Utc(2044, 3, 4, 5, 6, 8));
  // The fraction must be cleared as well, not left over from when the file was written.
  EXPECT_EQ(status.st_mtim.tv_nsec, 0);
}

}  // namespace
