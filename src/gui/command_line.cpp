/*
 * Sorts the arguments in one pass into the program's own options, the toolkit's and mistakes. The
 * first help or version request and the first problem are remembered separately, and only after
 * the loop does a problem become a usage error, so a request later on the line can still win.
 */
#include "command_line.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavrel::gui {

namespace {

// The toolkit's documented options on Linux (qt6options(7)); it takes each with one dash or two.
constexpr std::array<std::string_view, 12> kToolkitValueOptions = {
    "-platform", "-platformpluginpath", "-platformtheme", "-plugin",  "-qwindowgeometry",
    "-qwindowicon", "-qwindowtitle", "-session", "-display", "-geometry", "-style", "-stylesheet"};
constexpr std::array<std::string_view, 2> kToolkitFlags = {"-reverse", "-widgetcount"};
constexpr std::array<std::string_view, 3> kToolkitJoinedOptions = {"-style=", "-stylesheet=",
                                                                   "-qmljsdebugger="};

bool Contains(const auto& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool IsJoinedToolkitOption(std::string_view word) {
  return std::any_of(kToolkitJoinedOptions.begin(), kToolkitJoinedOptions.end(),
                     [word](std::string_view prefix) { return word.starts_with(prefix); });
}

}  // namespace

GuiCommandLine ReadGuiCommandLine(int argc, const char* const* argv) {
  GuiCommandLine line;
  UsageProblem problem = UsageProblem::kNone;
  std::string problemWord;
  const auto note = [&](UsageProblem what, std::string_view word) {
    if (problem != UsageProblem::kNone) return;
    problem = what;
    problemWord = word;
  };
  auto answer = [&line](GuiCommandLine::Action action) {
    if (line.action == GuiCommandLine::Action::kRun) line.action = action;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The lists hold one-dash spellings, so --platform is looked up as -platform. The program's
    // own options are compared as typed: -config does not count as --config.
    const std::string_view toolkit = arg.starts_with("--") ? arg.substr(1) : arg;
    const bool takesValue = arg == "--config" || Contains(kToolkitValueOptions, toolkit);
    // Checked before the branches that step over a value, so argv[++i] stays below argc.
    if (takesValue && i + 1 >= argc) {
      note(UsageProblem::kMissingValue, arg);
    } else if (arg == "--config") {
      // The next word is taken whatever it looks like, so `--config --help` names a file; with
      // several --config the last one holds.
      line.configFile = argv[++i];
    } else if (takesValue) {
      ++i;
    } else if (arg == "-h" || arg == "--help") {
      answer(GuiCommandLine::Action::kHelp);
    } else if (arg == "--version") {
      answer(GuiCommandLine::Action::kVersion);
    } else if (Contains(kToolkitFlags, toolkit) || IsJoinedToolkitOption(toolkit)) {
      // the toolkit's
    } else {
      note(arg.starts_with('-') ? UsageProblem::kUnknownOption : UsageProblem::kUnexpectedArgument,
           arg);
    }
  }
  // With `stray --help` the action is already kHelp, so the noted problem is dropped and
  // line.problem stays kNone.
  if (line.action == GuiCommandLine::Action::kRun && problem != UsageProblem::kNone) {
    line.action = GuiCommandLine::Action::kUsageError;
    line.problem = problem;
    line.problemWord = problemWord;
  }
  return line;
}

}  // namespace tavrel::gui
