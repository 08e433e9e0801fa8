// A digest that tells whether two upload requests carry the same document: the journal keeps
// it for every accepted record so that a later run can recognise that record without sending
// it again. It names content, it does not protect it: the device the documents come from is
// already the source of truth for them, so a fast 128-bit hash is enough, and it keeps pace with
// the network for records of several megabytes.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// 32 lower-case hexadecimal digits.
std::string DocumentDigest(std::string_view bytes);

}  // namespace tavrel
