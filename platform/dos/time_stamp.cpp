// Packed DOS time stamps, taken in UTC.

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

PackedTime PackTime(std::time_t utc) {
  static const std::time_t oldest = UtcOf(1980, 1, 1, 0, 0, 0);
  static const std::time_t newest = UtcOf(2107, 12, 31, 23, 59, 58);
  if (utc < oldest) return kOldestStamp;
  if (utc > newest) utc = newest;
  std::tm fields;
  gmtime_r(&utc, &fields);
  return static_cast<PackedTime>(fields.tm_year + 1900 - 1980) << 25 |
         static_cast<PackedTime>(fields.tm_mon + 1) << 21 |
         static_cast<PackedTime>(fields.tm_mday) << 16 |
         static_cast<PackedTime>(fields.tm_hour) << 11 |
         static_cast<PackedTime>(fields.tm_min) << 5 | static_cast<PackedTime>(fields.tm_sec / 2);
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
