// The upload journal: one JSON line per record attempt, from the desktop program and the
// command line alike, so that what reached the server and what the device says can always be
// told apart afterwards. Lines are appended whole (one write, O_APPEND), so runs side by side
// never tear each other's lines. The journal is an aid: failing to write it never fails an upload.
#pragma once

#include <string>
#include <vector>

#include "devicedb/record_kind.h"
#include "upload/record_upload.h"

namespace tavrel {

// upload-journal.jsonl beside the settings file.
std::string UploadJournalPath();

// The line of one attempt: {"time":"2026-12-15 08:00:01","kind":"car","id":"…","answer":"0",
// "device":"marked"|"deleted"|"unchanged","reason":"…"} and a line feed.
std::string JournalLine(const std::string& localTime, RecordKind kind, const UploadOutcome& outcome);

// Appends the attempt's line; false when the journal cannot be written.
bool AppendToUploadJournal(const std::string& path, RecordKind kind, const UploadOutcome& outcome);

}  // namespace tavrel
