/*
 * Writes local clock time as digit-only texts and puts separators back into such texts for
 * display.
 */
#include "config/date_text.h"

#include <cstdio>

#include "util/text.h"

namespace tavrel {

namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills the caller's struct, whereas localtime would share one static result between threads.
  localtime_r(&now, &local);
  return local;
}

}  // namespace

std::string FormatDayText(const std::tm& t) {
  char buffer[64];
  // tm_year counts from 1900 and tm_mon from 0: 124, 0 and 5 give 20240105.
  std::snprintf(buffer, sizeof buffer, "%d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buffer;
}

std::string FormatTimestampText(const std::tm& t) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string GetTodayText() { return FormatDayText(LocalNow()); }
std::string GetNowText() { return FormatTimestampText(LocalNow()); }

std::string FormatCompactDateTime(const std::string& text) {
  std::u32string chars = DecodeUtf8(text);
  const std::size_t length = chars.size();
  if (length < 8) return text;
  // Each position allows for separators already inserted: 202401051230 becomes 2024-01-051230,
  // then 2024-01-05 12:30.
  chars.insert(4, 1, U'-');
  chars.insert(7, 1, U'-');
  if (length == 12 || length == 14) {
    chars.insert(10, 1, U' ');
    chars.insert(13, 1, U':');
  }
  if (length == 14) chars.insert(16, 1, U':');
  return EncodeUtf8(chars);
}

}  // namespace tavrel
