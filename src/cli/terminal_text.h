// Text that came from a device or a server, made safe to write to a terminal: a control
// character in a record id or an answer must not move the cursor, retitle the window or forge a
// line of output.
#pragma once

#include <string>
#include <string_view>

namespace tavrel::cli {

// `text` with tab, CR and LF written \t, \r and \n, a backslash as \\, every other C0 control,
// DEL, C1 control (U+0080–U+009F) and byte that is not UTF-8 as \xHH; the rest as it is.
std::string TerminalText(std::string_view text);

// A JSON document with DEL and the C1 controls inside its strings written as \u escapes: the
// same document, safe on a terminal (JSON already escapes the C0 controls).
std::string TerminalJson(std::string_view json);

}  // namespace tavrel::cli
