/*
 * Copies a file's bytes unaltered through a stream buffer; an empty file gives an empty string.
 */
#include "util/file_text.h"

#include <fstream>
#include <sstream>

namespace tavrel {

bool ReadFileText(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  *contents = ss.str();
  return true;
}

}  // namespace tavrel
