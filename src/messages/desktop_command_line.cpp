/*
 * Words the usage text and the one-line option errors through the `tr` it is given, so the caller
 * decides the language.
 */
#include "desktop_command_line.h"

namespace tavrel {

namespace {

// Must equal the context literal in each QT_TRANSLATE_NOOP below: Qt's tools file a text under
// that literal, while the lookup uses this constant.
constexpr const char* kContext = "tavrel";

}  // namespace

std::string DesktopUsageText(const Translate& tr) {
  return tr(kContext, QT_TRANSLATE_NOOP("tavrel",
      "用法：tavrel [--config FILE] [Qt 选项]\n"
      "  打开上传采集记录、下载黑名单的窗口。\n"
      "  --config FILE  设置文件（不存在时以默认值建立）；默认为程序旁的 config.ini，\n"
      "                 安装后为 ~/.config/tavrel/config.ini\n"
      "  -h, --help     显示本说明\n"
      "  --version      显示版本\n"
      "  收到 SIGTERM、SIGINT 或 SIGHUP 时停止正在进行的下载和上传（设备上的黑名单和记录\n"
      "  保持完整），以 128 + 信号值的状态结束。\n"));
}

std::string DesktopUsageError(UsageProblem problem, const std::string& word, const Translate& tr) {
  std::string what;
  switch (problem) {
    case UsageProblem::kMissingValue:
      what = Fill(tr(kContext, QT_TRANSLATE_NOOP("tavrel", "缺少 %1 的值")), {word});
      break;
    case UsageProblem::kUnknownOption:
      what = Fill(tr(kContext, QT_TRANSLATE_NOOP("tavrel", "未知选项 %1")), {word});
      break;
    // kNone shares this wording, so `what` is filled for each enumerator.
    case UsageProblem::kUnexpectedArgument:
    case UsageProblem::kNone:
      what = Fill(tr(kContext, QT_TRANSLATE_NOOP("tavrel", "多余的参数 %1")), {word});
      break;
  }
  // The finished phrase goes in as a value, so a "%1" typed by the user inside `word` is not
  // replaced again.
  return "tavrel: " + Fill(tr(kContext, QT_TRANSLATE_NOOP("tavrel", "%1；用法见 tavrel --help")), {what});
}

}  // namespace tavrel
