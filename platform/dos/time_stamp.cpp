// Packed DOS time stamps, taken in UTC.

#include <cstdint>
#include <ctime>

#include "platform/dos/dos.h"

namespace dos {
namespace {

std::time_t UtcOf(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields = {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return timegm(&fields);
}

}  // namespace

// Every time stamp query packs a moment, a reload two for each file: the calendar date comes
// from the count of days by integer steps (the proleptic Gregorian calendar, as gmtime has it)
// rather than from the C library's time-zone machinery.
PackedTime PackTime(std::time_t utc) {
  static const std::time_t oldest = UtcOf(1980, 1, 1, 0, 0, 0);
  static const std::time_t newest = UtcOf(2107, 12, 31, 23, 59, 58);
  if (utc < oldest) return kOldestStamp;
  if (utc > newest) utc = newest;
  constexpr std::int64_t kDay = 24 * 60 * 60;
  std::int64_t days = utc / kDay, seconds = utc % kDay;
  // Days counted from 0000-03-01 in 400-year eras, so that a leap day ends its year.
  std::int64_t from_march = days + 719468;
  std::int64_t era = from_march / 146097;
  std::int64_t day_of_era = from_march - era * 146097;
  std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  std::int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
  std::int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return static_cast<PackedTime>(year - 1980) << 25 | static_cast<PackedTime>(month) << 21 |
         static_cast<PackedTime>(day) << 16 | static_cast<PackedTime>(seconds / 3600) << 11 |
         static_cast<PackedTime>(seconds % 3600 / 60) << 5 |
         static_cast<PackedTime>(seconds % 60 / 2);
}

std::time_t UnpackTime(PackedTime packed) {
  // A stamp without a month or a day (0, "no stamp") stands for the first of the month, so
  // that setting it gives the oldest moment a stamp can name rather than a date before 1980.
  int month = static_cast<int>(packed >> 21 & 15);
  int day = static_cast<int>(packed >> 16 & 31);
  return UtcOf(1980 + static_cast<int>(packed >> 25), month == 0 ? 1 : month, day == 0 ? 1 : day,
               static_cast<int>(packed >> 11 & 31), static_cast<int>(packed >> 5 & 63),
               static_cast<int>(packed & 31) * 2);
}

}  // namespace dos
