// The device sync window and the main window's way to it, offscreen, with the real sync run
// against the simulator in the test process.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "config/date_text.h"
#include "config/device_layout.h"
#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "list_image.h"
#include "main_window.h"
#include "message_box.h"
#include "sample_device.h"
#include "shown_language.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "sync/device_summary.h"
#include "sync_window.h"

namespace tavrel::gui {

namespace {

constexpr int kWait = 60000;  // ms; generous for a loaded machine, never reached when all is well
constexpr int kRecordsPerKind = 2;

struct ShownBox {
  QString text, caption;
};

}  // namespace

class SyncWindowTest : public QObject {
  Q_OBJECT

 private:
  std::vector<ShownBox> m_boxes;
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;

  std::string Root(const std::string& name = "device") const {
    return m_roots->path() + name + "/";
  }
  std::string DeviceList(const std::string& list) const {
    return sample::DeviceLayout(Root()).blacklistDir + list + ".db3";
  }
  void MakeDevice() const {
    sample::SampleOptions options;
    options.cars = options.persons = options.articles = options.checkPersons =
        options.checkCars = kRecordsPerKind;
    options.photoBytes = 100;
    sample::MakeSampleDevice(Root(), options);
  }
  // A copy of `list` on the device, written two days ago.
  void PutOldCopy(const std::string& list, const std::string& contents) const {
    test::WriteFile(DeviceList(list), contents);
    std::filesystem::last_write_time(
        DeviceList(list), std::filesystem::last_write_time(DeviceList(list)) - std::chrono::hours(48));
  }
  static void PublishList(const test::SimServers& sim, const std::string& list, std::size_t bytes) {
    test::MakeDirs(sim.dataDir() + "blacklists");
    test::WriteFile(sim.dataDir() + "blacklists/" + list + ".txt", sim::MakeListImage(bytes, 131));
  }
  DeviceSummary DeviceNow() const {
    return SummarizeDevice(MakeDeviceLayout(Root()), GetTodayText());
  }

  static QLabel* Label(QWidget* window, const QString& name) {
    return window->findChild<QLabel*>(name);
  }
  static QString Text(QWidget* window, const QString& name) { return Label(window, name)->text(); }
  static QString KindState(QWidget* window, int kind) {
    return Text(window, QString("kind-%1-state").arg(kind));
  }
  static QString ListState(QWidget* window, int list) {
    return Text(window, QString("list-%1-state").arg(list));
  }
  static int CountListState(QWidget* window, const QString& state) {
    int count = 0;
    for (int i = 0; i < 8; ++i) count += ListState(window, i) == state ? 1 : 0;
    return count;
  }
  // Every kind's two records are up (the lists may still be on their way).
  static bool KindsUploaded(QWidget* window) {
    for (int k = 0; k < kRecordKindCount; ++k) {
      if (KindState(window, k) != "已上传 2 条") return false;
    }
    return true;
  }
  static QPushButton* Button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(name);
  }
  static void Click(QWidget* window, const char* name) {
    QTest::mouseClick(Button(window, name), Qt::LeftButton);
  }
  // Which of the working controls and the stop button are enabled: drive, refresh, start,
  // close, stop as "11110".
  static QString Held(QWidget* window) {
    QString states;
    states += window->findChild<QWidget*>("drive")->isEnabled() ? '1' : '0';
    for (const char* name : {"device-refresh", "start", "close", "stop"}) {
      states += Button(window, name)->isEnabled() ? '1' : '0';
    }
    return states;
  }
  // Opens a window on the sample device and waits until its counts and dates are shown.
  static bool WaitForSummary(CSyncWindow& window) {
    return QTest::qWaitFor(
        [&window] { return Text(&window, "kind-0-waiting") != QString("—"); }, kWait);
  }
  // Starts the run and waits for its end.
  static bool SyncToTheEnd(CSyncWindow& window) {
    QSignalSpy finished(&window, &CSyncWindow::syncFinished);
    Click(&window, "start");
    return finished.count() > 0 || finished.wait(kWait);
  }

 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
    test::MakeDirs(Root("empty"));
    MakeDevice();
    qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(Root("empty") + ":" + Root()));
    m_boxes.clear();
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption) {
      m_boxes.push_back({text, caption});
    });
  }
  void cleanup() {
    SetMessageBoxHook(nullptr);
    qunsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  void everyKindAndListSucceeds() {
    test::SimServers sim;
    sim.UseInSettings();
    PutOldCopy("Drug", "old");
    CSyncWindow window;
    window.show();
    QCOMPARE(window.windowTitle(), QString("设备同步"));
    auto* pages = window.findChild<QTabWidget*>("pages");
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QString("设备同步(&Y)"));
    QCOMPARE(pages->tabText(1), QString("上传记录(&J)"));
    QCOMPARE(window.findChild<CDeviceDriveCombo*>("drive")->CurrentRoot(), Root());
    QVERIFY(WaitForSummary(window));
    for (int k = 0; k < kRecordKindCount; ++k) {
      QCOMPARE(Text(&window, QString("kind-%1-waiting").arg(k)), QString("2 条待上传"));
    }
    // A stale copy and a missing one stand out, in words as well as in colour.
    QLabel* stale = Label(&window, "list-5-copy");
    QVERIFY2(stale->text().endsWith("（非今日）"), qPrintable(stale->text()));
    QCOMPARE(stale->palette().color(QPalette::WindowText), QColor(200, 0, 0));
    QCOMPARE(Text(&window, "list-0-copy"), QString("设备上没有"));
    QCOMPARE(Held(&window), QString("11110"));

    QSignalSpy finished(&window, &CSyncWindow::syncFinished);
    Click(&window, "start");
    QCOMPARE(window.state(), CSyncWindow::State::kSyncing);
    QCOMPARE(Held(&window), QString("00001"));
    QVERIFY(finished.wait(kWait));

    QCOMPARE(window.state(), CSyncWindow::State::kIdle);
    QCOMPARE(Held(&window), QString("11110"));
    for (int k = 0; k < kRecordKindCount; ++k) QCOMPARE(KindState(&window, k), QString("已上传 2 条"));
    QCOMPARE(CountListState(&window, "下载成功"), 8);
    // All went well: the window says so, and no box repeats it.
    QCOMPARE(Text(&window, "summary"), QString("已上传 10 条；黑名单 8/8 已更新"));
    QCOMPARE(m_boxes.size(), std::size_t(0));
    QCOMPARE(sim.uploads().size(), std::size_t(5 * kRecordsPerKind));

    // The device as it is now, read by the window afresh and by the core.
    QTRY_COMPARE_WITH_TIMEOUT(Text(&window, "kind-4-waiting"), QString("0 条待上传"), kWait);
    for (int i = 0; i < 8; ++i) {
      const QString copy = Text(&window, QString("list-%1-copy").arg(i));
      QVERIFY2(copy.endsWith("（今日）"), qPrintable(copy));
    }
    const DeviceSummary device = DeviceNow();
    for (const WaitingCount& waiting : device.waiting) {
      QVERIFY(waiting.why.ok());
      QCOMPARE(waiting.count, 0);
    }
    for (const ListCopy& copy : device.lists) QVERIFY(copy.present && copy.today);
    QVERIFY(test::ReadFile(DeviceList("Drug")) != "old");
  }

  // One part failing leaves the rest to go on; the row and the summary say which, and why.
  void aFailingPartIsNamedAndTheRestGoesOn() {
    const struct {
      const char* name;
      std::vector<std::string> answers;
      std::set<std::string> missingLists;
      const char* row;
      QString rowText;
      QString summaryHead;
      QString headline;  // the one sentence of its cause
      QString reason;    // in the row's tooltip
      std::function<void(const DeviceSummary&)> device;
    } cases[] = {
        {"a car refused at its second record", {"0", "-3"}, {}, "kind-0-state",
         "未完成，已上传 1 条", "已上传 9 条，1 类未完成；黑名单 8/8 已更新",
         "服务器未接受车辆信息记录 320100000001261215080001000001（返回 \"-3\"）：该类其后的记录未上传。"
         "请核对这条记录，或与服务器管理员联系。",
         "\"-3\"",
         [](const DeviceSummary& device) {
           QCOMPARE(device.waiting[0].count, 1);
           for (int k = 1; k < kRecordKindCount; ++k) QCOMPARE(device.waiting[std::size_t(k)].count, 0);
         }},
        {"a list the server does not have", {}, {"Suspect"}, "list-1-state", "下载失败",
         "已上传 10 条；黑名单 7/8 已更新",
         "服务器上还没有今天的黑名单（布控人员库）：设备保留原有的名单，请稍后再同步。", "404",
         [this](const DeviceSummary& device) {
           QCOMPARE(test::ReadFile(DeviceList("Suspect")), std::string("yesterday"));
           QVERIFY(!device.lists[1].today);
           for (const WaitingCount& waiting : device.waiting) QCOMPARE(waiting.count, 0);
         }},
    };
    for (const auto& c : cases) {
      init();  // a fresh device for each
      PutOldCopy("Suspect", "yesterday");
      sim::DownloadServiceOptions options;
      options.missing = c.missingLists;
      test::SimServers sim(c.answers, "", options);
      sim.UseInSettings();
      CSyncWindow window;
      QVERIFY2(WaitForSummary(window), c.name);
      QVERIFY2(SyncToTheEnd(window), c.name);

      QLabel* row = Label(&window, c.row);
      QVERIFY2(row->text() == c.rowText, qPrintable(QString(c.name) + ": " + row->text()));
      QVERIFY2(row->toolTip().contains(c.reason), qPrintable(row->toolTip()));
      QCOMPARE(row->palette().color(QPalette::WindowText), QColor(200, 0, 0));
      int good = CountListState(&window, "下载成功");
      for (int k = 0; k < kRecordKindCount; ++k) good += KindState(&window, k) == "已上传 2 条";
      QVERIFY2(good == kRecordKindCount + 8 - 1, c.name);
      const QStringList summary = Text(&window, "summary").split('\n');
      QCOMPARE(summary.size(), qsizetype(2));
      QCOMPARE(summary[0], c.summaryHead);
      QCOMPARE(summary[1], c.headline);
      QCOMPARE(m_boxes.back().text, Text(&window, "summary"));
      c.device(DeviceNow());
    }
  }

  void theDeviceGoingEndsTheRun() {
    sim::DownloadServiceOptions options;
    options.slow = {{"Escapee", 64 * 1024}};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PublishList(sim, "Escapee", 512 * 1024);  // about eight seconds
    CSyncWindow window;
    window.show();
    QVERIFY(WaitForSummary(window));
    QSignalSpy finished(&window, &CSyncWindow::syncFinished);
    Click(&window, "start");
    // The records are up while the slow list is still on its way.
    QTRY_VERIFY_WITH_TIMEOUT(ListState(&window, 0).startsWith("正在下载") && KindsUploaded(&window),
                             kWait);
    QVERIFY(test::RemoveTreeInUse(Root()));  // the lists' jobs write beside the lists meanwhile
    QVERIFY(finished.wait(kWait));
    QCOMPARE(window.state(), CSyncWindow::State::kIdle);
    // The list on its way could not be put on the device, and the box says why (the window may
    // have seen the device go by now, and moved on to saying so).
    QVERIFY(!m_boxes.empty());
    const QStringList summary = m_boxes.back().text.split('\n');
    QVERIFY2(summary[0].startsWith("已上传 10 条；黑名单 ") && summary.size() >= 2,
             qPrintable(summary.join('\n')));
    QCOMPARE(summary[1], QString("设备已拔出：1 个黑名单未更新。请重新插入设备后再同步。"));

    // The device is gone from the selector and its rows; the window says to plug one in, and
    // there is nothing to start.
    window.OnMountTableChanged();
    QCOMPARE(window.findChild<CDeviceDriveCombo*>("drive")->currentIndex(), -1);
    QCOMPARE(Text(&window, "kind-0-waiting"), QString("—"));
    QVERIFY2(Text(&window, "summary").startsWith("未找到手持设备：请用数据线连接手持设备"),
             qPrintable(Text(&window, "summary")));
    QCOMPARE(Held(&window), QString("11010"));
  }

  // The window belongs to the device in it: another device chosen, the last run's rows and
  // summary go. With two handhelds plugged in, 全部设备 syncs both, one after the other, and the
  // summary has a section for each.
  void theWindowFollowsItsDeviceAndSyncsEveryHandheld() {
    sample::SampleOptions options;
    options.cars = options.persons = options.articles = options.checkPersons =
        options.checkCars = kRecordsPerKind;
    options.photoBytes = 100;
    options.imei = "860000000000002";  // another handheld, not the first one's copy
    sample::MakeSampleDevice(Root("second"), options);
    qputenv("TAVREL_DEVICE_ROOTS",
            QByteArray::fromStdString(Root("empty") + ":" + Root() + ":" + Root("second")));
    test::SimServers sim;
    sim.UseInSettings();
    CSyncWindow window;
    QVERIFY(WaitForSummary(window));
    auto* drive = window.findChild<CDeviceDriveCombo*>("drive");
    auto* all = window.findChild<QCheckBox*>("all-devices");
    QVERIFY(!all->isHidden());
    const int first = drive->findData(QString::fromStdString(Root()));
    const int second = drive->findData(QString::fromStdString(Root("second")));
    drive->setCurrentIndex(first);
    emit drive->activated(first);
    QVERIFY(SyncToTheEnd(window));
    QCOMPARE(Text(&window, "summary"), QString("已上传 10 条；黑名单 8/8 已更新"));

    drive->setCurrentIndex(second);
    emit drive->activated(second);
    QVERIFY2(Text(&window, "summary").startsWith("【开始同步】"), qPrintable(Text(&window, "summary")));
    QCOMPARE(KindState(&window, 0), QString());

    all->setChecked(true);
    QVERIFY(SyncToTheEnd(window));
    const QStringList summary = Text(&window, "summary").split('\n');
    QCOMPARE(summary.size(), qsizetype(2));
    QVERIFY2(summary[0].endsWith("：已上传 0 条；黑名单 8/8 已更新") &&
                 summary[1].endsWith("：已上传 10 条；黑名单 8/8 已更新"),
             qPrintable(summary.join('\n')));
    QCOMPARE(sim.uploads().size(), std::size_t(2 * 5 * kRecordsPerKind));
    QVERIFY(m_boxes.empty());
  }

  void closingIsRefusedWhileItRunsAndStopEndsIt() {
    sim::DownloadServiceOptions options;
    options.stalled = {"Escapee"};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PutOldCopy("Escapee", "yesterday");
    CSyncWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(WaitForSummary(window));
    QSignalSpy finished(&window, &CSyncWindow::syncFinished);
    Click(&window, "start");
    QTRY_VERIFY_WITH_TIMEOUT(ListState(&window, 0).startsWith("正在下载") &&
                                 CountListState(&window, "下载成功") == 7 && KindsUploaded(&window),
                             kWait);

    QTest::keyClick(&window, Qt::Key_Escape);
    window.close();
    Click(&window, "close");  // held: nothing happens, no box
    QVERIFY(window.isVisible());
    QCOMPARE(m_boxes.size(), std::size_t(2));
    for (const ShownBox& box : m_boxes) {
      QCOMPARE(box.text, QString("正在处理，请待处理完毕后再退出"));
      QCOMPARE(box.caption, QString("提示"));
    }

    Click(&window, "stop");
    QCOMPARE(window.state(), CSyncWindow::State::kStopping);
    QCOMPARE(Held(&window), QString("00000"));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(window.isVisible());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(ListState(&window, 0), QString("已停止"));
    QCOMPARE(test::ReadFile(DeviceList("Escapee")), std::string("yesterday"));
    QVERIFY(Text(&window, "summary").startsWith("已上传 10 条；黑名单 7/8 已更新\n同步已停止"));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
  }

  // Under an English locale the rows, the summary and its box speak English down to the reasons.
  void aRunIsToldInEnglishUnderAnEnglishLocale() {
    const test::ScopedLocale english("en_US");
    sim::DownloadServiceOptions options;
    options.missing = {"Drug"};
    test::SimServers sim({"-3"}, "", options);
    sim.UseInSettings();
    CSyncWindow window;
    QVERIFY(WaitForSummary(window));
    QVERIFY(SyncToTheEnd(window));
    QVERIFY(!m_boxes.empty());
    QStringList shown = test::ShownTexts(&window);
    shown << m_boxes.back().text << m_boxes.back().caption;
    QVERIFY(shown.join('\n').contains("\"-3\""));
    for (const QString& text : shown) QVERIFY2(!test::HasCjk(text), qPrintable(text));
  }

  void mainWindowOpensItFromAButtonAboveTheColumn() {
    CTavrelDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(QApplication::focusWidget(), main.findChild<QWidget*>("1045"));
    auto* sync = Button(&main, "sync");
    QVERIFY(sync);
    QCOMPARE(sync->text(), QString("一键同步(&Y)"));
    QCOMPARE(sync->geometry(), DluRect(DialogFont::kSong9pt, 387, 18, 80, 25));
    // The template's buttons where they were, in their tab order; the new one after them.
    const struct {
      const char* name;
      int y;
    } column[] = {{"1045", 188}, {"1006", 52}, {"1032", 86}, {"1023", 120}, {"1047", 154},
                  {"sync", 18}};
    QWidget* next = Button(&main, "1045");
    for (const auto& button : column) {
      QCOMPARE(next->objectName(), QString(button.name));
      QCOMPARE(next->geometry(), DluRect(DialogFont::kSong9pt, 387, button.y, 80, 25));
      do next = next->nextInFocusChain();
      while (!(next->focusPolicy() & Qt::TabFocus));
    }

    QString opened;
    bool modal = false;
    QTimer::singleShot(0, &main, [&] {
      if (auto* window = qobject_cast<CSyncWindow*>(QApplication::activeModalWidget())) {
        opened = window->windowTitle();
        modal = window->isModal();
        window->reject();
      }
    });
    Click(&main, "sync");
    QCOMPARE(opened, QString("设备同步"));
    QVERIFY(modal);
    QVERIFY(m_boxes.empty());
  }

  void mainWindowHintFollowsAMountedDevice() {
    qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(Root("empty")));
    CTavrelDlg main;
    main.show();
    QLabel* hint = Label(&main, "device-hint");
    QSignalSpy looked(&main, &CTavrelDlg::deviceHintShown);
    QVERIFY(looked.count() > 0 || looked.wait(kWait));
    QCOMPARE(hint->text(), QString());

    // Plugged in: the device's counts and the lists' state, beside the service line.
    qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(Root("empty") + ":" + Root()));
    const QString expected("设备 device：10 条待上传，黑名单不全");
    QTRY_COMPARE_WITH_TIMEOUT(hint->text(), expected, kWait);
    QCOMPARE(hint->toolTip(), QString::fromStdString(Root()));
    QCOMPARE(hint->geometry().top(), Label(&main, "1046")->geometry().top());
    QVERIFY(hint->geometry().right() < Label(&main, "1046")->geometry().left());

    // Not while another window is open; back once it closes.
    QString whileOpen = "not looked";
    QTimer::singleShot(0, &main, [&] {
      if (auto* window = qobject_cast<CSyncWindow*>(QApplication::activeModalWidget())) {
        whileOpen = hint->text();
        window->reject();
      }
    });
    Click(&main, "sync");
    QCOMPARE(whileOpen, QString());
    QTRY_COMPARE_WITH_TIMEOUT(hint->text(), expected, kWait);

    // Taken out: the hint goes.
    std::filesystem::remove_all(Root());
    qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(Root("empty")));
    QTRY_COMPARE_WITH_TIMEOUT(hint->text(), QString(), kWait);
    QVERIFY(m_boxes.empty());
  }
};

}  // namespace tavrel::gui

QTEST_MAIN(tavrel::gui::SyncWindowTest)
#include "sync_window_test.moc"
