// Reads one HTTP/1.1 answer from the bytes a connection delivers, in whatever pieces they
// come: the status line, the header fields, and the body framed by chunked encoding, by
// Content-Length, or by the end of the connection. Interim answers (1xx but 101) are skipped.
// Pure logic, no sockets: the transport feeds it, and so can a test or a fuzzer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/status.h"

namespace tavrel {

class HttpAnswerReader {
 public:
  enum class State { kReading, kDone, kFailed };

  HttpAnswerReader(std::size_t maxHeadBytes, std::size_t maxBodyBytes);

  // Takes the next received bytes. Bytes after the end of the answer are ignored.
  State Feed(std::string_view bytes);
  // The peer closed the connection, or a receive ended in an error or a time-out: a body that
  // runs to the end of the connection ends here (all that came is the body); anything else
  // that is not complete fails.
  State EndOfInput();

  State state() const { return m_state; }
  // Why the answer failed (kBadStatusLine, ...); success otherwise.
  const Status& failure() const { return m_failure; }

  // Valid once the head has been read.
  int status() const { return m_status; }
  bool headRead() const { return m_headRead; }
  // The last value of field `name` (compared without regard to case), trimmed; "" when absent.
  std::string Field(std::string_view name) const;
  const std::string& body() const { return m_body; }
  std::string TakeBody() { return std::move(m_body); }

 private:
  enum class Framing { kChunked, kLength, kToEnd, kNone };
  enum class Chunk { kSize, kData, kDataEnd, kTrailer };

  State Fail(StatusCode why);
  // Consumes what it can of m_pending.
  State Advance();
  bool ParseHead(std::string_view head);
  // From the status and the fields just read; false (failed) when they do not frame a body.
  bool ChooseFraming();
  State ReadBody();
  State ReadChunks();
  // The next line (up to LF, without CR LF) of m_pending from m_at; false when incomplete.
  bool NextLine(std::string_view* line);

  std::size_t m_maxHead, m_maxBody;
  State m_state = State::kReading;
  Status m_failure;
  std::string m_pending;  // received, not yet consumed
  std::size_t m_at = 0;   // consumed part of m_pending
  bool m_headRead = false;
  int m_status = 0;
  std::vector<std::pair<std::string, std::string>> m_fields;
  Framing m_framing = Framing::kNone;
  std::size_t m_length = 0;  // Content-Length, or what remains of the current chunk
  Chunk m_chunk = Chunk::kSize;
  std::string m_body;
};

}  // namespace tavrel
