/*
 * Turns the bytes of an HTTP answer into a status, fields and a body, however they are cut. Feed
 * appends to m_pending and Advance consumes it from m_at: first heads, through ParseHead and
 * ChooseFraming, until one is not interim, then the body, through ReadBody or ReadChunks. A step
 * that lacks bytes returns and leaves its place in the members, so the next Feed resumes there.
 * After kDone or kFailed further input changes nothing. A body framed by neither length nor chunks
 * is finished by EndOfInput alone, so the caller must report the end of the connection.
 */
#include "service/http_answer.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace tavrel {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// Drops a CR at the end but not at the front. The result points into the caller's text and lives
// no longer than that.
std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsSpace(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return lower(x) == lower(y);
         });
}

// Decimal digits only, no overflow.
bool ParseDecimal(std::string_view s, std::size_t* value) {
  if (s.empty()) return false;
  std::size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const auto d = static_cast<std::size_t>(c - '0');
    // Exactly the test for v * 10 + d > max, rearranged so that it cannot overflow itself.
    if (v > (std::numeric_limits<std::size_t>::max() - d) / 10) return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

bool ParseHex(std::string_view s, std::size_t* value) {
  if (s.empty()) return false;
  std::size_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // The shift by four needs the top four bits clear, or the leading digit would be lost without
    // notice.
    if (v > (std::numeric_limits<std::size_t>::max() >> 4)) return false;
    v = (v << 4) | static_cast<std::size_t>(d);
  }
  *value = v;
  return true;
}

// 1xx but 101: the final answer follows on the same connection. 101 ends HTTP there instead.
bool IsInterim(int status) { return status >= 100 && status < 200 && status != 101; }

// A 101 falls out here too, so its answer is done as soon as its head is read.
bool HasContent(int status) { return status >= 200 && status != 204 && status != 304; }

// Repeated Content-Length values, on one line as a list or on several lines, are one value when
// they are equal; two that differ leave the end of the body to whoever reads it.
bool CombinedContentLength(const std::vector<std::pair<std::string, std::string>>& fields,
                           std::optional<std::size_t>* length, StatusCode* why) {
  // "5, 5" gives 5, "5, 6" conflicts, and "5," is bad because its last element is empty. With no
  // such field, length stays empty and the call still succeeds.
  for (const auto& [name, value] : fields) {
    if (!EqualsNoCase(name, "Content-Length")) continue;
    std::string_view rest = value;
    for (;;) {
      const std::size_t comma = rest.find(',');
      std::size_t element = 0;
      if (!ParseDecimal(TrimSpaces(rest.substr(0, comma)), &element)) {
        *why = StatusCode::kBadContentLength;
        return false;
      }
      if (*length && **length != element) {
        *why = StatusCode::kConflictingContentLength;
        return false;
      }
      *length = element;
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return true;
}

}  // namespace

HttpAnswerReader::HttpAnswerReader(std::size_t maxHeadBytes, std::size_t maxBodyBytes)
    : m_maxHead(maxHeadBytes), m_maxBody(maxBodyBytes) {}

// Returns the new state so that a caller can fail and return in one statement.
HttpAnswerReader::State HttpAnswerReader::Fail(StatusCode why) {
  m_state = State::kFailed;
  m_failure = Status(why);
  return m_state;
}

std::string HttpAnswerReader::Field(std::string_view name) const {
  for (auto it = m_fields.rbegin(); it != m_fields.rend(); ++it) {
    if (EqualsNoCase(it->first, name)) return it->second;
  }
  return {};
}

HttpAnswerReader::State HttpAnswerReader::Feed(std::string_view bytes) {
  if (m_state != State::kReading) return m_state;
  // Drop what was consumed before it piles up.
  if (m_at > 0 && m_at * 2 >= m_pending.size()) {
    // At least half of the buffer is consumed here, so the bytes moved down are never more than
    // those dropped, and many small pieces stay cheap.
    m_pending.erase(0, m_at);
    m_at = 0;
  }
  m_pending.append(bytes);
  return Advance();
}

HttpAnswerReader::State HttpAnswerReader::EndOfInput() {
  if (m_state != State::kReading) return m_state;
  if (m_headRead && m_framing == Framing::kToEnd) {
    m_state = State::kDone;
    return m_state;
  }
  // m_headRead is false again after an interim head, so a connection that ends after a 100 alone
  // counts as ended before the answer.
  return Fail(m_headRead ? StatusCode::kEndedInBody
                         : StatusCode::kEndedBeforeAnswer);
}

HttpAnswerReader::State HttpAnswerReader::Advance() {
  while (!m_headRead) {
    const std::size_t end = m_pending.find("\r\n\r\n", m_at);
    if (end == std::string::npos) {
      // The last three bytes may start the blank line that ends a head of the allowed size;
      // failing before it comes would make the answer depend on where the bytes were cut.
      if (m_pending.size() - m_at > m_maxHead + 3) return Fail(StatusCode::kAnswerHeadTooLong);
      return m_state;
    }
    const std::string_view head(m_pending.data() + m_at, end - m_at);
    if (head.size() > m_maxHead) return Fail(StatusCode::kAnswerHeadTooLong);
    // ParseHead has already called Fail, so m_state is kFailed here.
    if (!ParseHead(head)) return m_state;
    m_at = end + 4;
    if (IsInterim(m_status)) {
      // ParseHead has just set this; clearing it keeps the loop looking for the next head, which
      // may already be in m_pending.
      m_headRead = false;
      m_fields.clear();
      continue;
    }
  }
  return ReadBody();
}

bool HttpAnswerReader::ParseHead(std::string_view head) {
  // A head without fields has no CR LF, and the minimum turns npos into its full size. lineStart
  // then lies past the end and the field loop does not run.
  const std::size_t lineEnd = std::min(head.find("\r\n"), head.size());
  const std::string_view statusLine = head.substr(0, lineEnd);
  // The status is the digits after the first white space; a reason phrase is optional.
  std::size_t at = 0;
  while (at < statusLine.size() && !IsSpace(statusLine[at])) ++at;
  while (at < statusLine.size() && IsSpace(statusLine[at])) ++at;
  std::size_t digitsEnd = at;
  // For "HTTP/1.1 200 OK" at is 9 and digitsEnd is 12, which gives 200. With no digits the piece
  // is empty and ParseDecimal refuses it.
  while (digitsEnd < statusLine.size() && statusLine[digitsEnd] >= '0' &&
         statusLine[digitsEnd] <= '9') {
    ++digitsEnd;
  }
  std::size_t status = 0;
  if (!ParseDecimal(statusLine.substr(at, digitsEnd - at), &status) || status > 999) {
    Fail(StatusCode::kBadStatusLine);
    return false;
  }
  m_status = static_cast<int>(status);

  m_fields.clear();
  std::size_t lineStart = lineEnd + 2;
  while (lineStart < head.size()) {
    std::size_t next = head.find("\r\n", lineStart);
    if (next == std::string_view::npos) next = head.size();
    const std::string_view line = head.substr(lineStart, next - lineStart);
    const std::size_t colon = line.find(':');
    // A line without a colon is skipped and does not fail the answer.
    if (colon != std::string_view::npos) {
      m_fields.emplace_back(std::string(TrimSpaces(line.substr(0, colon))),
                            std::string(TrimSpaces(line.substr(colon + 1))));
    }
    lineStart = next + 2;
  }
  // Must come after the status and the fields are stored, since the framing is chosen from both.
  if (!ChooseFraming()) return false;
  m_headRead = true;
  return true;
}

// Content-Length is checked first, so a bad or conflicting one fails even a chunked answer;
// otherwise chunked wins over a length.
bool HttpAnswerReader::ChooseFraming() {
  if (!HasContent(m_status)) {
    m_framing = Framing::kNone;
    return true;
  }
  std::optional<std::size_t> length;
  StatusCode why = StatusCode::kBadContentLength;
  if (!CombinedContentLength(m_fields, &length, &why)) {
    Fail(why);
    return false;
  }
  const std::string encoding = Field("Transfer-Encoding");
  // The last coding in the list decides: "gzip, chunked" is cut after its comma and trimmed to
  // "chunked".
  if (!encoding.empty() &&
      EqualsNoCase(TrimSpaces(std::string_view(encoding).substr(
                       encoding.rfind(',') == std::string::npos ? 0 : encoding.rfind(',') + 1)),
                   "chunked")) {
    m_framing = Framing::kChunked;
    m_chunk = Chunk::kSize;
  } else if (length) {
    if (*length > m_maxBody) {
      Fail(StatusCode::kAnswerBodyTooLong);
      return false;
    }
    m_length = *length;
    m_framing = Framing::kLength;
  } else {
    m_framing = Framing::kToEnd;
  }
  return true;
}

HttpAnswerReader::State HttpAnswerReader::ReadBody() {
  const std::string_view rest(m_pending.data() + m_at, m_pending.size() - m_at);
  switch (m_framing) {
    case Framing::kNone:
      m_state = State::kDone;
      return m_state;
    case Framing::kLength: {
      // With a length of 10, 6 bytes in the body and 7 at hand, it takes 4 and leaves 3 unread.
      // The cap keeps the body from outgrowing m_length, so the subtraction cannot wrap.
      const std::size_t take = std::min(rest.size(), m_length - m_body.size());
      m_body.append(rest.substr(0, take));
      m_at += take;
      if (m_body.size() == m_length) m_state = State::kDone;
      return m_state;
    }
    case Framing::kToEnd:
      if (m_body.size() + rest.size() > m_maxBody) return Fail(StatusCode::kAnswerBodyTooLong);
      m_body.append(rest);
      m_at = m_pending.size();
      return m_state;
    case Framing::kChunked:
      return ReadChunks();
  }
  return m_state;
}

// Accepts a bare LF as well as CR LF. m_at moves only past a complete line, and the line points
// into m_pending, so it must be used before the next Feed changes that.
bool HttpAnswerReader::NextLine(std::string_view* line) {
  const std::size_t lf = m_pending.find('\n', m_at);
  if (lf == std::string::npos) return false;
  std::string_view text(m_pending.data() + m_at, lf - m_at);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  *line = text;
  m_at = lf + 1;
  return true;
}

HttpAnswerReader::State HttpAnswerReader::ReadChunks() {
  constexpr std::size_t kMaxLine = 4096;  // a chunk-size line or a trailer field
  // Judged the same whether or not the line's end has come, so the answer does not depend on
  // where the bytes were cut.
  auto lineTooLong = [&] {
    const std::size_t lf = m_pending.find('\n', m_at);
    return (lf == std::string::npos ? m_pending.size() : lf) - m_at > kMaxLine;
  };
  for (;;) {
    std::string_view line;
    switch (m_chunk) {
      case Chunk::kSize: {
        if (lineTooLong()) return Fail(StatusCode::kBadChunk);
        if (!NextLine(&line)) return m_state;
        // Anything after a semicolon is a chunk extension and is ignored: "1a;x=y" is a chunk of
        // 26 bytes.
        const std::string_view size = TrimSpaces(line.substr(0, line.find(';')));
        if (!ParseHex(size, &m_length)) return Fail(StatusCode::kBadChunk);
        // Checked before any of the chunk is taken, so the body never exceeds m_maxBody and this
        // subtraction cannot wrap. With a limit of 100 and 90 bytes read, a chunk of 10 passes and
        // one of 11 fails.
        if (m_length > m_maxBody - m_body.size()) return Fail(StatusCode::kAnswerBodyTooLong);
        m_chunk = m_length == 0 ? Chunk::kTrailer : Chunk::kData;
        break;
      }
      case Chunk::kData: {
        const std::size_t take = std::min(m_pending.size() - m_at, m_length);
        m_body.append(m_pending, m_at, take);
        m_at += take;
        m_length -= take;
        if (m_length > 0) return m_state;
        m_chunk = Chunk::kDataEnd;
        break;
      }
      case Chunk::kDataEnd:
        // With one byte at hand, a CR may be half of a CR LF and has to wait, an LF ends the data
        // by itself, and any other byte fails at once.
        if (m_pending.size() - m_at < 2) {
          if (m_pending.size() - m_at == 1 && m_pending[m_at] != '\r' && m_pending[m_at] != '\n') {
            return Fail(StatusCode::kBadChunk);
          }
          if (m_pending.size() - m_at == 1 && m_pending[m_at] == '\n') {
            ++m_at;
            m_chunk = Chunk::kSize;
            break;
          }
          return m_state;
        }
        if (m_pending.compare(m_at, 2, "\r\n") == 0) m_at += 2;
        else if (m_pending[m_at] == '\n') m_at += 1;
        else return Fail(StatusCode::kBadChunk);
        m_chunk = Chunk::kSize;
        break;
      case Chunk::kTrailer:
        if (lineTooLong()) return Fail(StatusCode::kBadTrailer);
        if (!NextLine(&line)) return m_state;
        // Trailer fields are read past and not added to m_fields; the empty line after them ends
        // the answer.
        if (line.empty()) {
          m_state = State::kDone;
          return m_state;
        }
        break;
    }
  }
}

}  // namespace tavrel
