// What every command of tavrel-cli shares: its parsed arguments and its output streams.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace tavrel::cli {

// Exit statuses of the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Arguments {
  std::map<std::string, std::string> options;  // "--device" → "DIR"
  std::vector<std::string> flags;              // "--all"
  std::vector<std::string> positional;
  bool Has(const std::string& flag) const;
};

// Splits `args` by the options this command takes; false (with `problem`, one line) for
// anything else. -h, --help and --version never reach a command: main answers them.
bool ParseArguments(const std::vector<std::string>& args,
                    const std::vector<std::string>& valueOptions,
                    const std::vector<std::string>& flagOptions, bool allowPositional,
                    Arguments* parsed, std::string* problem);

// Says `problem` on stderr in one line, with the command whose --help shows the usage (none:
// the program's), and answers kExitUsage.
int UsageError(const std::string& command, const std::string& problem);

// The device root from "--device DIR" (trimmed, made absolute, ending with '/') when the device
// holds `deviceFile`, a device path from the settings, as the dialogs check it before a job.
// Otherwise says why on stderr, `missingText` when the file is not there, and answers "".
// The devices a command works on: the one "--device DIR" names (checked as CheckedDeviceRoot
// checks it), else every handheld plugged in now, each named on stderr. Empty when there is
// none; `exitStatus` then says how to end: kExitUsage for a bad --device, kExitFailed when no
// handheld is plugged in.
std::vector<std::string> ChosenOrPluggedDevices(const Arguments& arguments,
                                                const std::string& deviceFile,
                                                const std::string& missingText, int* exitStatus);

std::string CheckedDeviceRoot(const Arguments& arguments, const std::string& deviceFile,
                              const std::string& missingText);

// True when `stream` goes to a terminal (progress then updates one line).
bool IsTerminal(std::ostream& stream);

}  // namespace tavrel::cli
