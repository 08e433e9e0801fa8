// The XML parser knows a few encodings, each by one name; iconv knows the usual ones by all
// their aliases ("utf8", "latin1", "gbk", "GB18030"). So a declared encoding is looked up by
// iconv and the text turned into UTF-8 before the parser sees it.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// The encoding named by the XML declaration at the start of `document` (after a UTF-8
// byte-order mark, if any); "" when there is no declaration or it names none.
std::string DeclaredEncoding(std::string_view document);

}  // namespace tavrel
