// What the desktop program says on its terminal before it has a window (its usage, a wrong
// option): from the built-in catalogue, since Qt's translator needs the application it is
// answered without.
#pragma once

#include <string>

#include "translate.h"

namespace tavrel {

enum class UsageProblem { kNone, kMissingValue, kUnknownOption, kUnexpectedArgument };

std::string DesktopUsageText(const Translate& tr);

// "tavrel: unknown option --bogus; tavrel --help shows the usage", one line, no line feed.
std::string DesktopUsageError(UsageProblem problem, const std::string& word, const Translate& tr);

}  // namespace tavrel
