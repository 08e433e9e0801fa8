// tavrel-cli: Tavrel's jobs from a terminal, for scripts and machines without a display.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_context.h"
#include "config/settings.h"
#include "config/settings_folder.h"
#include "download_command.h"
#include "service/service_calls.h"
#include "terminal_text.h"
#include "upload_commands.h"
#include "util/network_startup.h"
#include "util/text.h"

namespace {

constexpr const char* kUsage =
    "usage: tavrel-cli [--config FILE] COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  service-info                          print the customer-service line\n"
    "  pending  --device DIR --kind KIND     list the records waiting for upload\n"
    "  upload   --device DIR --kind KIND [--id ID]  upload the waiting records (or one)\n"
    "  show     --device DIR --kind KIND --id ID    print the document a record is sent as\n"
    "  journal  [--since DAY]                print the upload journal\n"
    "  download --device DIR (--all | NAME...)  put the day's blacklists on the device\n"
    "\n"
    "KIND: car | person | article | check-person | check-car\n"
    "--config FILE  the settings file (created with its defaults when missing);\n"
    "               default config.ini beside the executable, or\n"
    "               ~/.config/tavrel/config.ini once installed\n"
    "-h, --help     show this text; with a command, that command's\n"
    "--version      show the version\n";

const char* const kServiceInfoUsage =
    "usage: tavrel-cli [--config FILE] service-info\n"
    "  Prints the customer-service line from the web service; nothing when the call fails.\n";

int RunServiceInfo(const std::vector<std::string>& args) {
  tavrel::cli::Arguments arguments;
  std::string problem;
  if (!tavrel::cli::ParseArguments(args, {}, {}, false, &arguments, &problem)) {
    return tavrel::cli::UsageError("service-info", problem);
  }
  const std::string line =
      tavrel::TrimWhiteSpace(tavrel::FetchServiceInfo(tavrel::GetUploadServer()));
  if (line.empty()) return tavrel::cli::kExitFailed;
  std::cout << tavrel::cli::TerminalText(line) << "\n";
  return tavrel::cli::kExitOk;
}

struct Command {
  const char* name;
  int (*run)(const std::vector<std::string>& args);
  const char* usage;
};

const Command* FindCommand(const std::string& name) {
  static const Command kCommands[] = {
      {"service-info", RunServiceInfo, kServiceInfoUsage},
      {"pending", tavrel::cli::RunPending, tavrel::cli::kPendingUsage},
      {"upload", tavrel::cli::RunUpload, tavrel::cli::kUploadUsage},
      {"show", tavrel::cli::RunShow, tavrel::cli::kShowUsage},
      {"journal", tavrel::cli::RunJournal, tavrel::cli::kJournalUsage},
      {"download", tavrel::cli::RunDownload, tavrel::cli::kDownloadUsage},
  };
  for (const Command& command : kCommands) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

struct CommandLine {
  enum class Answer { kNone, kHelp, kVersion };
  Answer answer = Answer::kNone;  // the first of -h, --help, --version on the line
  std::string configFile;
  std::string problem;             // a --config without its file
  std::vector<std::string> words;  // the command and its arguments
};

// --config FILE, -h, --help and --version count wherever they stand; the rest is the command
// and its arguments.
CommandLine ReadCommandLine(int argc, char** argv) {
  CommandLine line;
  auto answer = [&line](CommandLine::Answer a) {
    if (line.answer == CommandLine::Answer::kNone) line.answer = a;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--config") {
      if (i + 1 < argc) {
        line.configFile = argv[++i];
      } else {
        line.problem = "missing value for --config";
      }
    } else if (arg == "-h" || arg == "--help") {
      answer(CommandLine::Answer::kHelp);
    } else if (arg == "--version") {
      answer(CommandLine::Answer::kVersion);
    } else {
      line.words.push_back(arg);
    }
  }
  return line;
}

// Takes the settings file (the default one when `configFile` is empty) and writes its defaults
// when it is new; the state of its folder, which nothing was written to unless usable.
tavrel::SettingsFolderState PrepareSettings(const std::string& configFile) {
  if (!configFile.empty()) {
    const std::string file = std::filesystem::absolute(configFile).string();
    const tavrel::SettingsFolderState state = tavrel::CheckSettingsFolder(file);
    if (state != tavrel::SettingsFolderState::kUsable) return state;
    tavrel::UseSettingsFile(file);
  }
  tavrel::EnsureDefaultSettings();
  return tavrel::SettingsFolderState::kUsable;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader of our output that went away makes writes fail, not the run end half done.
  ::signal(SIGPIPE, SIG_IGN);
  const CommandLine line = ReadCommandLine(argc, argv);
  const Command* command = line.words.empty() ? nullptr : FindCommand(line.words.front());
  if (line.answer == CommandLine::Answer::kVersion) {
    std::cout << "tavrel-cli " TAVREL_VERSION "\n";
    return tavrel::cli::kExitOk;
  }
  if (line.answer == CommandLine::Answer::kHelp && !command) {
    std::cout << kUsage;
    return tavrel::cli::kExitOk;
  }
  if (!line.problem.empty()) return tavrel::cli::UsageError({}, line.problem);
  if (line.words.empty()) {
    std::cerr << kUsage;
    return tavrel::cli::kExitUsage;
  }
  const std::string& first = line.words.front();
  if (first == "help") {
    std::cout << kUsage;
    return tavrel::cli::kExitOk;
  }
  if (!command) {
    return tavrel::cli::UsageError(
        {}, (first.starts_with('-') ? "unknown option " : "unknown command ") + first);
  }

  // A command's help comes once its settings file is in place, as for a run: scripts write a new
  // file's defaults that way.
  const tavrel::SettingsFolderState settings = PrepareSettings(line.configFile);
  if (line.answer == CommandLine::Answer::kHelp) {
    std::cout << command->usage;
    return tavrel::cli::kExitOk;
  }
  if (settings != tavrel::SettingsFolderState::kUsable) {
    std::cerr << "tavrel-cli: the folder of the settings file "
              << std::filesystem::absolute(line.configFile).string()
              << " does not exist or cannot be written\n";
    return tavrel::cli::kExitUsage;
  }
  if (!tavrel::StartNetworkLibrary()) {
    std::cerr << tavrel::kNetworkStartupFailedText << "\n";
    return tavrel::cli::kExitFailed;
  }
  return command->run({line.words.begin() + 1, line.words.end()});
}
