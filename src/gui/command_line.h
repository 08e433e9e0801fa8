// The desktop program's command line, read before anything needs a display: what the program
// answers itself, the settings file it is given, and the toolkit's own options, which it leaves
// to the toolkit.
#pragma once

#include <string>

#include "desktop_command_line.h"

namespace tavrel::gui {

struct GuiCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  std::string configFile;  // as given with --config; empty when none
  UsageProblem problem = UsageProblem::kNone;  // with kUsageError: what is wrong
  std::string problemWord;                     // and the word it concerns
};

// -h, --help and --version count wherever they stand, the first one seen winning over any
// problem elsewhere on the line; otherwise the first unknown option or stray word is the
// problem.
GuiCommandLine ReadGuiCommandLine(int argc, const char* const* argv);

}  // namespace tavrel::gui
