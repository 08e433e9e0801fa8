/*
 * Turns a command's raw words into an Arguments value, and its --device option into device roots
 * that are checked before the command works on them. ParseArguments prints nothing: it leaves its
 * problem text to the caller, which can hand it to UsageError for printing and for the exit
 * status. ChosenOrPluggedDevices goes through CheckedDeviceRoot when --device is given and
 * otherwise lists the plugged-in handhelds. What these functions say goes to stderr, which keeps
 * stdout for a command's results.
 */
#include "cli_context.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli_words.h"
#include "config/device_label.h"
#include "config/device_paths.h"
#include "config/handhelds.h"
#include "terminal_text.h"
#include "util/text.h"

namespace tavrel::cli {

bool Arguments::Has(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool ParseArguments(const std::vector<std::string>& args,
                    const std::vector<std::string>& valueOptions,
                    const std::vector<std::string>& flagOptions, bool allowPositional,
                    Arguments* parsed, std::string* problem) {
  auto contains = [](const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (contains(valueOptions, a)) {
      if (i + 1 >= args.size()) {
        *problem = Say(QT_TRANSLATE_NOOP("tavrel-cli", "缺少 %1 的值"), {a});
        return false;
      }
      // Stepping `i` here keeps the loop from reading the value again as an argument. The value is
      // taken whatever it looks like, even with a leading dash, and a repeated option keeps its
      // last value.
      parsed->options[a] = args[++i];
    } else if (contains(flagOptions, a)) {
      parsed->flags.push_back(a);
    } else if (a.empty() || a[0] != '-') {
      // An empty word counts as positional too; testing for it first keeps a[0] from being read on
      // an empty string.
      if (!allowPositional) {
        *problem = Say(QT_TRANSLATE_NOOP("tavrel-cli", "多余的参数 %1"), {a});
        return false;
      }
      parsed->positional.push_back(a);
    } else {
      *problem = Say(QT_TRANSLATE_NOOP("tavrel-cli", "未知选项 %1"), {a});
      return false;
    }
  }
  return true;
}

int UsageError(const std::string& command, const std::string& problem) {
  const std::string help =
      command.empty() ? "tavrel-cli --help" : "tavrel-cli " + command + " --help";
  std::cerr << "tavrel-cli: "
            << Say(QT_TRANSLATE_NOOP("tavrel-cli", "%1；用法见 %2"), {problem, help}) << "\n";
  return kExitUsage;
}

namespace {

// The device root from "--device DIR": trimmed, made absolute, ending with '/'; "" if empty.
std::string DeviceRootArgument(const Arguments& arguments) {
  auto it = arguments.options.find("--device");
  // A missing option and a blank value both give "", so CheckedDeviceRoot answers them with the
  // same message.
  if (it == arguments.options.end()) return {};
  const std::string trimmed = Trim(it->second);
  if (trimmed.empty()) return {};
  // With /media as the current directory, "x/../pda" becomes "/media/pda" here and "/media/pda/"
  // below. This works on the text alone, so symbolic links stay unresolved.
  std::string root = std::filesystem::absolute(trimmed).lexically_normal().string();
  if (root.back() != '/') root.push_back('/');
  return root;
}

}  // namespace

std::string CheckedDeviceRoot(const Arguments& arguments, const std::string& deviceFile,
                              const std::string& missingText) {
  const std::string root = DeviceRootArgument(arguments);
  if (root.empty()) {
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "请选择设备盘符")) << "\n";
    return {};
  }
  if (!HoldsDeviceFile(root, deviceFile)) {
    std::cerr << missingText << "\n";
    return {};
  }
  return root;
}

std::vector<std::string> ChosenOrPluggedDevices(const Arguments& arguments,
                                                const std::string& deviceFile,
                                                const std::string& missingText, int* exitStatus) {
  // The option's presence decides, not its value: a blank --device ends as a usage error instead
  // of falling back to the plugged-in handhelds.
  if (arguments.options.count("--device")) {
    const std::string root = CheckedDeviceRoot(arguments, deviceFile, missingText);
    if (root.empty()) {
      *exitStatus = kExitUsage;
      return {};
    }
    return {root};
  }
  const std::vector<std::string> handhelds = ListHandhelds();
  if (handhelds.empty()) {
    std::cerr << "tavrel-cli: "
              << Say(QT_TRANSLATE_NOOP("tavrel-cli",
                                       "未找到手持设备：请用数据线连接手持设备，或用 --device DIR 指明设备所在的文件夹"))
              << "\n";
    *exitStatus = kExitFailed;
    return {};
  }
  for (const std::string& root : handhelds) {
    std::cerr << Say(QT_TRANSLATE_NOOP("tavrel-cli", "设备：%1（%2）"),
                     {TerminalText(DeviceLabel(root)), TerminalText(root)})
              << "\n";
  }
  // `exitStatus` is written only when the answer is empty, so callers must test the list before
  // they read it.
  return handhelds;
}

// Streams are told apart by address, so any stream other than std::cerr and std::cout counts as no
// terminal.
bool IsTerminal(std::ostream& stream) {
  if (&stream == &std::cerr) return ::isatty(STDERR_FILENO);
  if (&stream == &std::cout) return ::isatty(STDOUT_FILENO);
  return false;
}

}  // namespace tavrel::cli
