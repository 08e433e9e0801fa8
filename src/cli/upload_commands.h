// tavrel-cli pending / upload / show / journal: the upload dialog's jobs from a terminal.
#pragma once

#include <string>
#include <vector>

namespace tavrel::cli {

int RunPending(const std::vector<std::string>& args);
int RunUpload(const std::vector<std::string>& args);
int RunShow(const std::vector<std::string>& args);
int RunJournal(const std::vector<std::string>& args);

extern const char* const kPendingUsage;
extern const char* const kUploadUsage;
extern const char* const kShowUsage;
extern const char* const kJournalUsage;

}  // namespace tavrel::cli
