// A Status as the desktop program and the command line say it by default, for tests that
// assert the exact Chinese text.
#pragma once

#include <string>

#include "status_text.h"

namespace tavrel::test {

inline std::string ChineseText(const Status& status) {
  return StatusText(status, TranslateWith(Catalogue::Of(Language::kChinese)));
}

}  // namespace tavrel::test
