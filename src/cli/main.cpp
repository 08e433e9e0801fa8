// tavrel-cli: Tavrel's jobs from a terminal, for scripts and machines without a display.
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli_context.h"
#include "cli_words.h"
#include "config/settings.h"
#include "config/settings_folder.h"
#include "download_command.h"
#include "service/service_calls.h"
#include "status_command.h"
#include "status_text.h"
#include "sync_command.h"
#include "terminal_text.h"
#include "upload_commands.h"
#include "util/network_startup.h"
#include "util/text.h"

namespace {

using tavrel::cli::Say;
using tavrel::cli::Words;

// Option names, command names and the KIND and NAME values are the same in every language.
constexpr const char* kUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] COMMAND [OPTIONS]\n"
    "\n"
    "命令：\n"
    "  service-info                          显示客服电话\n"
    "  pending  --device DIR --kind KIND     列出等待上传的记录\n"
    "  upload   --device DIR --kind KIND [--id ID]  上传等待上传的记录（或其中一条）\n"
    "  show     --device DIR --kind KIND --id ID    显示一条记录上传时发送的文档\n"
    "  journal  [--since DAY] [--until DAY] [--kind KIND]\n"
    "           [--result RESULT] [--newest-first]  显示上传日志\n"
    "  download --device DIR (--all | NAME...)  把当天的黑名单放到设备上\n"
    "  status   [--device DIR] [--json]      显示等待上传的记录数和黑名单是否为今日的\n"
    "  sync     [--device DIR]               上传全部等待上传的记录，同时下载全部黑名单\n"
    "\n"
    "KIND：car | person | article | check-person | check-car\n"
    "--config FILE  设置文件（不存在时按默认值创建）；默认为程序旁的\n"
    "               config.ini，安装后为 ~/.config/tavrel/config.ini\n"
    "-h, --help     显示本说明；跟在命令后时显示该命令的说明\n"
    "--version      显示版本\n");

constexpr const char* kServiceInfoUsage = QT_TRANSLATE_NOOP("tavrel-cli",
    "用法：tavrel-cli [--config FILE] service-info\n"
    "  显示网络服务提供的客服电话；调用失败时不显示任何内容。\n");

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
      {"status", tavrel::cli::RunStatus, tavrel::cli::kStatusUsage},
      {"sync", tavrel::cli::RunSync, tavrel::cli::kSyncUsage},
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
        line.problem = Say(QT_TRANSLATE_NOOP("tavrel-cli", "缺少 %1 的值"), {arg});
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
  tavrel::cli::InstallAlertHook();
  const CommandLine line = ReadCommandLine(argc, argv);
  const Command* command = line.words.empty() ? nullptr : FindCommand(line.words.front());
  if (line.answer == CommandLine::Answer::kVersion) {
    std::cout << "tavrel-cli " TAVREL_VERSION "\n";
    return tavrel::cli::kExitOk;
  }
  if (line.answer == CommandLine::Answer::kHelp && !command) {
    std::cout << Say(kUsage);
    return tavrel::cli::kExitOk;
  }
  if (!line.problem.empty()) return tavrel::cli::UsageError({}, line.problem);
  if (line.words.empty()) {
    std::cerr << Say(kUsage);
    return tavrel::cli::kExitUsage;
  }
  const std::string& first = line.words.front();
  if (first == "help") {
    std::cout << Say(kUsage);
    return tavrel::cli::kExitOk;
  }
  if (!command) {
    return tavrel::cli::UsageError(
        {}, first.starts_with('-') ? Say(QT_TRANSLATE_NOOP("tavrel-cli", "未知选项 %1"), {first})
                                   : Say(QT_TRANSLATE_NOOP("tavrel-cli", "未知命令 %1"), {first}));
  }

  // A command's help comes once its settings file is in place, as for a run: scripts write a new
  // file's defaults that way.
  const tavrel::SettingsFolderState settings = PrepareSettings(line.configFile);
  if (line.answer == CommandLine::Answer::kHelp) {
    std::cout << Say(command->usage);
    return tavrel::cli::kExitOk;
  }
  if (settings != tavrel::SettingsFolderState::kUsable) {
    std::cerr << "tavrel-cli: "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli", "设置文件 %1 所在的文件夹不存在或不可写入"),
                     {std::filesystem::absolute(line.configFile).string()})
              << "\n";
    return tavrel::cli::kExitUsage;
  }
  if (const tavrel::Status network = tavrel::StartNetworkLibrary(); !network.ok()) {
    std::cerr << tavrel::StatusText(network, Words()) << "\n";
    return tavrel::cli::kExitFailed;
  }
  return command->run({line.words.begin() + 1, line.words.end()});
}
