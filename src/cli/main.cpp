// tavrel-cli: Tavrel's jobs from a terminal, for scripts and machines without a display.
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_context.h"
#include "config/settings.h"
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
    "Each command takes --help.\n";

const char* const kServiceInfoUsage =
    "usage: tavrel-cli [--config FILE] service-info\n"
    "  Prints the customer-service line from the web service; nothing when the call fails.\n";

int RunServiceInfo(const std::vector<std::string>& args) {
  if (!args.empty()) {
    if (args.size() == 1 && args[0] == "--help") {
      std::cout << kServiceInfoUsage;
      return tavrel::cli::kExitOk;
    }
    std::cerr << "tavrel-cli: unknown option " << args[0] << "\n" << kServiceInfoUsage;
    return tavrel::cli::kExitUsage;
  }
  const std::string line =
      tavrel::TrimWhiteSpace(tavrel::FetchServiceInfo(tavrel::GetUploadServer()));
  if (line.empty()) return tavrel::cli::kExitFailed;
  std::cout << tavrel::cli::TerminalText(line) << "\n";
  return tavrel::cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "tavrel-cli " TAVREL_VERSION "\n";
    return tavrel::cli::kExitOk;
  }
  // A reader of our output that went away makes writes fail, not the run end half done.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string configFile;
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == "--config") {
      if (i + 1 >= args.size()) {
        std::cerr << "tavrel-cli: missing value for --config\n" << kUsage;
        return tavrel::cli::kExitUsage;
      }
      configFile = args[i + 1];
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else {
      ++i;
    }
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return tavrel::cli::kExitUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "help") {
    std::cout << kUsage;
    return tavrel::cli::kExitOk;
  }

  if (!tavrel::StartNetworkLibrary()) {
    std::cerr << tavrel::kNetworkStartupFailedText << "\n";
    return tavrel::cli::kExitFailed;
  }
  if (!configFile.empty()) {
    const std::filesystem::path file = std::filesystem::absolute(configFile);
    // A settings file that cannot be kept would leave every path empty and every answer "0 records".
    const std::string folder = file.parent_path().string();
    if (!std::filesystem::is_directory(folder) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
      std::cerr << "tavrel-cli: the folder of the settings file " << file.string()
                << " does not exist or cannot be written\n";
      return tavrel::cli::kExitUsage;
    }
    tavrel::UseSettingsFile(file.string());
  }
  tavrel::EnsureDefaultSettings();

  if (command == "service-info") return RunServiceInfo(args);
  if (command == "pending") return tavrel::cli::RunPending(args);
  if (command == "upload") return tavrel::cli::RunUpload(args);
  if (command == "show") return tavrel::cli::RunShow(args);
  if (command == "journal") return tavrel::cli::RunJournal(args);
  if (command == "download") return tavrel::cli::RunDownload(args);
  std::cerr << "tavrel-cli: unknown command " << command << "\n" << kUsage;
  return tavrel::cli::kExitUsage;
}
