// Compact date and time texts from the PC's local wall-clock time.
#pragma once

#include <ctime>
#include <string>

namespace tavrel {

std::string GetTodayText();  // yyyymmdd, local time
std::string GetNowText();    // yyyymmddhhmmss, local time

// The same texts for a given broken-down time.
std::string FormatDayText(const std::tm& time);
std::string FormatTimestampText(const std::tm& time);

// yyyymmdd → yyyy-mm-dd, yyyymmddhhmm → yyyy-mm-dd hh:mm, yyyymmddhhmmss → yyyy-mm-dd hh:mm:ss.
// Works on character positions only; texts under 8 characters come back unchanged, other
// lengths of 8 or more get the two dashes.
std::string FormatCompactDateTime(const std::string& text);

}  // namespace tavrel
