// The main window's device hint: what it says of one handheld and of several, in the room beside
// the service line, in both languages.
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "device_hint.h"
#include "main_window.h"
#include "sample_device.h"
#include "shown_language.h"
#include "support/temp_dir.h"

namespace tavrel::gui {

namespace {

// Checks the hint text and tooltip that MakeDeviceHint forms from a list of devices, a font and a
// width. Two tests build the devices by hand with Summary and take font and width from the label
// of a real main window, so a text that passes also fits there. The last test goes the whole way:
// it writes sample devices to disk, names them in TAVREL_DEVICE_ROOTS, opens the window and polls
// the label until the hint appears.
constexpr int kWait = 60000;  // ms; generous for a loaded machine, never reached when all is well
// Too wide to stand whole beside its figures in the label, so a hint for it has to cut the name
// or, with several devices, give their number instead.
const std::string kLongName = "PORVAN-HANDHELD-CHECKPOINT-0042-SPARE-UNIT";

// A device summary: `waiting` records of the first kind, the first `present` lists on the
// device, the first `today` of those of today; `unreadable` makes the last kind's count fail.
DeviceSummary Summary(int waiting, int present, int today, bool unreadable = false) {
  DeviceSummary summary;
  summary.waiting[0].count = waiting;
  // The first kind keeps its count, so the cases show that one unreadable kind is enough: with 3
  // waiting the hint says the records cannot be read, and not "3".
  if (unreadable) summary.waiting.back().why = Status(StatusCode::kDatabaseUnopenable);
  for (int i = 0; i < static_cast<int>(summary.lists.size()); ++i) {
    // Summary(3, 8, 7) makes lists 0 to 7 present and 0 to 6 of today, so one is old. A list that
    // is not present is never marked as of today, whatever `today` says.
    summary.lists[static_cast<std::size_t>(i)].present = i < present;
    summary.lists[static_cast<std::size_t>(i)].today = i < present && i < today;
  }
  return summary;
}

}  // namespace

class DeviceHintTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;

 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
  }
  void cleanup() {
    qunsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  void theHintSaysEachDeviceOrHowManyThereAre() {
    // The label is the plain name, while the root holds it inside a path, so the tooltip checks
    // can tell the two apart.
    const auto device = [](const std::string& name, const DeviceSummary& summary) {
      return HintedDevice{"/media/officer/" + name + "/", name, summary};
    };
    // When several devices do not fit, their figures are merged: 3 and 4 waiting give 7, and the
    // worst state of the lists wins. One list out of date on one device makes the whole "非今日", a
    // missing one makes it "不全", and one unreadable count replaces the sum.
    const struct {
      const char* what;
      std::vector<HintedDevice> devices;
      QString text;  // with "…" where a shortened name leaves out some of its middle
    } cases[] = {
        {"lists all of today", {device("A1", Summary(0, 8, 8))}, "设备 A1：无待上传记录，黑名单为今日"},
        {"one list old", {device("A1", Summary(3, 8, 7))}, "设备 A1：3 条待上传，黑名单非今日"},
        {"no lists at all", {device("A1", Summary(3, 0, 0))}, "设备 A1：3 条待上传，黑名单不全"},
        {"one list missing", {device("A1", Summary(3, 7, 7))}, "设备 A1：3 条待上传，黑名单不全"},
        {"a count unreadable", {device("A1", Summary(3, 8, 8, true))},
         "设备 A1：待上传记录无法读取，黑名单为今日"},
        {"a long name gives way", {device(kLongName, Summary(12, 8, 0))},
         "设备 PORVAN…：12 条待上传，黑名单非今日"},
        {"two devices, each named",
         {device("A1", Summary(3, 8, 8)), device("B2", Summary(0, 0, 0))},
         "A1：3 条待上传，黑名单为今日；B2：无待上传记录，黑名单不全"},
        {"two devices that do not fit",
         {device(kLongName, Summary(3, 8, 8)), device(kLongName + "-2", Summary(4, 8, 7))},
         "2 台设备：7 条待上传，黑名单非今日"},
        {"three devices that do not fit, one unreadable",
         {device(kLongName, Summary(3, 8, 8)), device("B2", Summary(4, 8, 8, true)),
          device(kLongName + "-3", Summary(0, 2, 2))},
         "3 台设备：待上传记录无法读取，黑名单不全"},
    };
    CTavrelDlg main;
    auto* label = main.findChild<QLabel*>("device-hint");
    QVERIFY(label);
    const int width = label->contentsRect().width();
    for (const auto& c : cases) {
      const DeviceHint hint = MakeDeviceHint(c.devices, label->fontMetrics(), width);
      // Without "…" the split gives one part and the text must match exactly. With it there are
      // two, such as "设备 PORVAN" and "：12 条待上传，黑名单非今日", and the hint must start and end with them;
      // how much of the name survives depends on the font.
      const QStringList ends = c.text.split(QChar(0x2026));
      QVERIFY2(ends.size() == 1 ? hint.text == c.text
                                : hint.text.startsWith(ends[0]) && hint.text.endsWith(ends[1]) &&
                                      hint.text.contains(QChar(0x2026)),
               qPrintable(QString(c.what) + ": " + hint.text));
      QVERIFY2(label->fontMetrics().horizontalAdvance(hint.text) <= width,
               qPrintable(QString(c.what) + ": " + hint.text));
      // The tooltip says where each device is, and the whole of each line.
      if (c.devices.size() == 1) {
        QCOMPARE(hint.toolTip, QString::fromStdString(c.devices[0].root));
      } else {
        const QStringList lines = hint.toolTip.split('\n');
        QCOMPARE(lines.size(), qsizetype(c.devices.size()));
        for (std::size_t i = 0; i < c.devices.size(); ++i) {
          // The lines follow the order of the devices and carry the full label, even where the
          // hint itself cut the name or gave only a number.
          QVERIFY2(lines[static_cast<int>(i)].startsWith(
                       "设备 " + QString::fromStdString(c.devices[i].label) + "："),
                   qPrintable(lines[static_cast<int>(i)]));
          QVERIFY2(lines[static_cast<int>(i)].contains(QString::fromStdString(c.devices[i].root)),
                   qPrintable(lines[static_cast<int>(i)]));
        }
      }
    }
    // No devices means no hint at all, not a text that says there are none.
    QCOMPARE(MakeDeviceHint({}, label->fontMetrics(), width).text, QString());

    // Two handhelds of one name are told apart by where they are (given the room).
    const DeviceHint twins = MakeDeviceHint(
        {{"/a/HANDHELD/", "HANDHELD", Summary(1, 8, 8)}, {"/b/HANDHELD/", "HANDHELD", Summary(0, 8, 8)}},
        label->fontMetrics(), 4 * width);
    QCOMPARE(twins.text, QString("HANDHELD（/a/HANDHELD/）：1 条待上传，黑名单为今日；"
                                 "HANDHELD（/b/HANDHELD/）：无待上传记录，黑名单为今日"));
    // The tooltip keeps the plain name for twins, since each line already ends with the root.
    QCOMPARE(twins.toolTip, QString("设备 HANDHELD：1 条待上传，黑名单为今日（/a/HANDHELD/）\n"
                                    "设备 HANDHELD：无待上传记录，黑名单为今日（/b/HANDHELD/）"));
  }

  // In English the longest of them still fits beside the service line.
  void theEnglishHintFits() {
    // Set before the window is built, so that the label and the hint are both made under the
    // English locale.
    const test::ScopedLocale english("en_US");
    CTavrelDlg main;
    auto* label = main.findChild<QLabel*>("device-hint");
    const int width = label->contentsRect().width();
    const std::vector<std::vector<HintedDevice>> cases = {
        {{"/m/" + kLongName + "/", kLongName, Summary(9999, 0, 0)}},
        {{"/m/" + kLongName + "/", kLongName, Summary(1, 8, 8, true)}},
        {{"/m/A/", "A", Summary(9999, 0, 0)}, {"/m/B/", "B", Summary(9999, 8, 0)}},
        {{"/m/" + kLongName + "/", kLongName, Summary(9999, 0, 0)},
         {"/m/B/", "B", Summary(9999, 8, 0)}},
    };
    for (const std::vector<HintedDevice>& devices : cases) {
      const DeviceHint hint = MakeDeviceHint(devices, label->fontMetrics(), width);
      // An empty hint would pass both the language and the width check, so it is ruled out here.
      QVERIFY2(!test::HasCjk(hint.text) && !hint.text.isEmpty(), qPrintable(hint.text));
      QVERIFY2(label->fontMetrics().horizontalAdvance(hint.text) <= width, qPrintable(hint.text));
    }
  }

  // Two handhelds plugged in: the main window names both.
  void theMainWindowNamesEveryPluggedHandheld() {
    sample::SampleOptions options;
    options.cars = 2;
    // With every other kind at 0 the number waiting is the number of cars: 2 on A1, then 1 on B2,
    // so swapped devices would show.
    options.persons = options.articles = options.checkPersons = options.checkCars = 0;
    options.photoBytes = 0;
    sample::MakeSampleDevice(m_roots->path() + "A1/", options);
    options.cars = 1;
    sample::MakeSampleDevice(m_roots->path() + "B2/", options);
    // Named between the two devices, this folder must appear in neither the hint nor the tooltip.
    test::MakeDirs(m_roots->path() + "empty");
    qputenv("TAVREL_DEVICE_ROOTS",
            QByteArray::fromStdString(m_roots->path() + "A1/:" + m_roots->path() + "empty/:" +
                                      m_roots->path() + "B2/"));
    CTavrelDlg main;
    main.show();
    auto* label = main.findChild<QLabel*>("device-hint");
    // The text is not expected as soon as the window is shown, so it is polled until it is
    // complete.
    QTRY_COMPARE_WITH_TIMEOUT(
        label->text(),
        QString("A1：2 条待上传，黑名单不全；B2：1 条待上传，黑名单不全"), kWait);
    QCOMPARE(label->toolTip().split('\n').size(), qsizetype(2));
  }
};

}  // namespace tavrel::gui

QTEST_MAIN(tavrel::gui::DeviceHintTest)
#include "device_hint_test.moc"
