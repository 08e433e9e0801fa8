// The blacklist download dialog, offscreen, with the real jobs against the simulator in the test
// process; the end of the program on a termination signal.
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "download/blacklists.h"
#include "download_dialog.h"
#include "end_of_run.h"
#include "list_image.h"
#include "main_window.h"
#include "message_box.h"
#include "sample_device.h"
#include "shown_language.h"
#include "support/read_only_device.h"
#include "support/scripted_peer.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "termination.h"
#include "upload_dialog.h"

namespace tavrel::gui {

namespace {

// Drives the download dialog by control id, as a user would, and checks statuses, progress bars,
// message boxes and the files left on the device. In a typical test the simulator is started and
// entered in the settings, the dialog is built, a button is clicked, the status is polled until
// the job ends, and the device's file is compared with the server's. Settings, device roots and
// server must be in place before the click. Message boxes do not block: a hook set by init
// collects them in m_boxes. Some tests feed reports to the dialog directly, without any job.
constexpr int kListButtons[] = {1026, 1027, 1028, 1029, 1030, 1048, 1049, 1050};
constexpr const char* kListCaptions[] = {"[&1] 在逃人员库", "[&2] 布控人员库", "[&3] 被盗抢车辆",
                                         "[&4] 布控车辆库", "[&5] 查缉堵截库", "[&6]吸毒人员库",
                                         "[&7]重点上访库",  "[&8]重点人员库"};
// Runs parallel to kListButtons and kListCaptions, so one list number from 0 to 7 serves all
// three. The ids jump after the fifth entry, from 1038 to 1051, so they have to be looked up and
// not calculated.
constexpr int kStatusLabels[] = {1034, 1035, 1036, 1037, 1038, 1051, 1052, 1053};
// Selector, refresh, exit, reset and download all: they are disabled together while a list is
// running. Their order here is the order of the digits in SharedEnabled.
constexpr int kSharedControls[] = {1002, 1003, 1007, 1033, 1039};
// Kept out of kSharedControls because it works the other way round: enabled while something runs,
// disabled when idle.
constexpr int kStop = 1054;
constexpr int kWait = 30000;  // ms; generous for a loaded machine, never reached when all is well

const QString kNotYet = "尚未下载";
const QString kFetching = "正在下载...";
const QString kSucceeded = "下载成功";
const QString kFetchFailed = "下载失败";
const QString kUpdateFailed = "更新失败";
const QString kStopped = "已停止";

struct ShownBox {
  QString text, caption;
};

// A tmpfs on a folder for as long as the object lives.
class TmpfsMount {
 public:
  explicit TmpfsMount(const std::string& folder) : m_folder(folder) {
    // A failed mount, for instance for want of privilege, is only remembered, so that the test can
    // ask mounted() and skip.
    m_mounted = ::mount("tavrel-test", folder.c_str(), "tmpfs", 0, "size=16m") == 0;
  }
  ~TmpfsMount() {
    // The detaching unmount works even while something still has the folder open; the mount would
    // otherwise stay behind in the folder that cleanup removes.
    if (m_mounted) ::umount2(m_folder.c_str(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }
  bool Unmount() {
    // umount is called only while mounted. If it succeeds the flag falls and the result is true;
    // if it fails the flag stays, the result is false and the destructor tries again.
    m_mounted = m_mounted && ::umount(m_folder.c_str()) != 0;
    return !m_mounted;
  }

 private:
  std::string m_folder;
  bool m_mounted;
};

}  // namespace

class DownloadDialogTest : public QObject {
  Q_OBJECT

 private:
  // Boxes in the order they came. init empties it, and tests that loop over cases empty it again
  // for each case.
  std::vector<ShownBox> m_boxes;
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;

  // A candidate root named `name` (listed in TAVREL_DEVICE_ROOTS by init).
  std::string Root(const std::string& name = "device") const {
    return m_roots->path() + name + "/";
  }
  std::string DeviceFile(const std::string& list) const {
    // Looks under the default root; a test that uses another root has to build the path from
    // DeviceLayout itself.
    return sample::DeviceLayout(Root()).blacklistDir + list + ".db3";
  }
  static std::string ServerFile(const test::SimServers& sim, const std::string& list) {
    return sim.dataDir() + "blacklists/" + list + ".txt";
  }
  // A list the simulator sends of `bytes` bytes.
  static void PublishList(const test::SimServers& sim, const std::string& list, std::size_t bytes) {
    test::MakeDirs(sim.dataDir() + "blacklists");
    test::WriteFile(ServerFile(sim, list), sim::MakeListImage(bytes, 131));
  }
  // Files that are neither a list nor the check database: what a run must not leave behind.
  std::vector<std::string> Temporaries() const {
    // Looks at both ends of a download, the local folder and the device's list folder. "Drug.db3"
    // is a known list and is passed over, while any other name is reported. A folder that does not
    // exist counts as empty.
    std::vector<std::string> found;
    for (const std::string& folder :
         {GetLocalDownloadDir(), sample::DeviceLayout(Root()).blacklistDir}) {
      if (!test::PathExists(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The length check comes first: for a name shorter than four characters, size() - 4 would
        // wrap round and substr would throw.
        const bool list = name.size() > 4 && name.substr(name.size() - 4) == ".db3" &&
                          FindBlacklist(name.substr(0, name.size() - 4)) >= 0;
        if (!list && name != "Check.db3") found.push_back(entry.path().string());
      }
    }
    return found;
  }

  template <class T = QWidget>
  static T* Control(QWidget* dialog, int id) {
    // Controls carry their id as object name in decimal. The result is null when no child has that
    // name and type, and most callers here use it unchecked.
    return dialog->findChild<T*>(QString::number(id));
  }
  static QString Status(QWidget* dialog, int list) {
    return Control<QLabel>(dialog, kStatusLabels[list])->text();
  }
  static QPushButton* ListButton(QWidget* dialog, int list) {
    return Control<QPushButton>(dialog, kListButtons[list]);
  }
  static QProgressBar* TransferBar(QWidget* dialog, int list) {
    // The bar is named after its status label: list 5 has label 1051, so its bar is
    // "1051-transfer".
    return dialog->findChild<QProgressBar*>(QString::number(kStatusLabels[list]) + "-transfer");
  }
  static void Click(QWidget* dialog, int id) {
    // Sends mouse events instead of calling click(), so the button answers as it would to a user,
    // and a disabled one does nothing.
    QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton);
  }
  // Which of the five shared controls are enabled, as "11111".
  static QString SharedEnabled(QWidget* dialog) {
    QString states;
    for (int id : kSharedControls) states += Control(dialog, id)->isEnabled() ? '1' : '0';
    return states;
  }
  static bool StopEnabled(QWidget* dialog) { return Control(dialog, kStop)->isEnabled(); }
  static int CountStatus(QWidget* dialog, const QString& text) {
    int count = 0;
    for (int i = 0; i < 8; ++i) count += Status(dialog, i) == text ? 1 : 0;
    return count;
  }

 private slots:
  // Two roots are prepared: "empty", a bare folder, and "device", with the folders and check
  // database of a handheld. The dialog is expected to choose the second by itself.
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
    test::MakeDirs(Root("empty"));
    test::MakeDirs(Root());
    sample::CreateDeviceSkeleton(Root(), "15", "IMEI-1");
    ::setenv("TAVREL_DEVICE_ROOTS", (Root("empty") + ":" + Root()).c_str(), 1);
    m_boxes.clear();
    // Takes the place of a modal box, which would hold the test until somebody closed it.
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption) {
      m_boxes.push_back({text, caption});
    });
  }
  void cleanup() {
    // The hook holds a pointer to this object, so it is taken out before the rest is torn down.
    SetMessageBoxHook(nullptr);
    ::unsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  void templateControlsAtTheirPlaces() {
    CDlgDownload dialog;
    QCOMPARE(dialog.windowTitle(), QString("Orlisk-黑名单下载"));
    QCOMPARE(dialog.size(), DluSize(DialogFont::kShellDlg8pt, 380, 259));
    const struct {
      int id;  // 0: found by its text
      const char* text;
      int x, y, width, height;
    } controls[] = {
        {0, "第一步：选择设备在电脑上的盘符", 3, 42, 374, 32},
        {0, "设备盘符：", 9, 58, 41, 8},
        {1003, "刷新(&R)", 99, 55, 50, 15},
        {1040, "< 点击【刷新】按钮可自动识别设备盘符 >", 154, 58, 154, 8},
        {0, "第二步：下载黑名单", 3, 81, 162, 156},
        {1026, "[&1] 在逃人员库", 13, 94, 90, 16},
        {1030, "[&5] 查缉堵截库", 13, 164, 90, 16},
        {1007, "退出(&C)", 323, 240, 54, 16},
        {1041, "当前共有 8 个黑名单可供下载", 6, 244, 105, 8},
        {0, "1、请先确保设备已与电脑连接好，然后再进行下载；", 179, 100, 189, 8},
        {0, "4、个别黑名单数据量较大，下载可能需要一段时间，", 179, 172, 189, 8},
        {0, "请耐心等待；", 191, 196, 49, 8},
        {0, "5、黑名单每天更新一次，每天下载一次即可。", 179, 220, 180, 8},
        {1033, "重新下载(&D)", 208, 240, 54, 16},
        {kStop, "停止(&T)", 150, 240, 54, 16},
        {1034, "尚未下载", 111, 99, 45, 8},
        {1039, "全部下载(&A)", 266, 240, 54, 16},
        {0, "注意事项", 169, 81, 208, 156},
        {1048, "[&6]吸毒人员库", 13, 182, 90, 16},
        {1050, "[&8]重点人员库", 13, 218, 90, 16},
        {1053, "尚未下载", 111, 222, 45, 8},
    };
    const QList<QWidget*> all = dialog.findChildren<QWidget*>();
    for (const auto& c : controls) {
      const QString what = QString("%1 %2").arg(c.id).arg(c.text);
      QWidget* widget = nullptr;
      for (QWidget* w : all) {
        const auto* label = qobject_cast<QLabel*>(w);
        const auto* group = qobject_cast<QGroupBox*>(w);
        const auto* button = qobject_cast<QPushButton*>(w);
        const QString text = label    ? label->text()
                             : group  ? group->title()
                             : button ? button->text()
                                      : QString();
        // An entry with id 0 matches only a widget without an object name, so a numbered control
        // with the same text cannot stand in for a plain label.
        if ((c.id ? w->objectName() == QString::number(c.id) : w->objectName().isEmpty()) &&
            text == c.text) {
          widget = w;
        }
      }
      QVERIFY2(widget, qPrintable(what));
      // Statics are drawn a little taller than their line; place and width are the template's.
      const QRect rect = DluRect(DialogFont::kShellDlg8pt, c.x, c.y, c.width, c.height);
      QCOMPARE(widget->x(), rect.x());
      QCOMPARE(widget->width(), rect.width());
      // Labels may be taller than the template says, so the vertical centres are compared, with
      // one pixel left for rounding.
      QVERIFY2(std::abs(widget->geometry().center().y() - rect.center().y()) <= 1,
               qPrintable(what));
    }
    auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
    QVERIFY(combo);
    QCOMPARE(combo->pos(), DluRect(DialogFont::kShellDlg8pt, 49, 56, 48, 144).topLeft());
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(ListButton(&dialog, i)->text(), QString(kListCaptions[i]));
      QCOMPARE(Status(&dialog, i), kNotYet);
    }
    QStringList buttons;  // the list buttons and five more: no OK or Cancel
    for (auto* button : dialog.findChildren<QPushButton*>()) buttons << button->objectName();
    // findChildren gives the tree's order, which is no part of this check. Sorting as text works
    // because all the ids have four digits.
    buttons.sort();
    QCOMPARE(buttons.join(' '),
             QString("1003 1007 1026 1027 1028 1029 1030 1033 1039 1048 1049 1050 1054"));
    QVERIFY(!StopEnabled(&dialog));  // nothing runs
  }

  void tabOrderColoursAndWindowButtons() {
    CDlgDownload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), Control(&dialog, 1002));
    QStringList order;
    // The focus chain is a ring, so the walk starts at the selector and ends when it is back
    // there. Widgets that Tab cannot reach are passed over.
    QWidget* w = Control(&dialog, 1002);
    do {
      if (w->focusPolicy() & Qt::TabFocus) order << w->objectName();
      w = w->nextInFocusChain();
    } while (w != Control(&dialog, 1002));
    QCOMPARE(order.join(' '),
             QString("1002 1003 1026 1027 1028 1029 1030 1007 1054 1033 1039 1048 1049 1050"));

    const auto colour = [](QWidget* widget) {
      return widget->palette().color(QPalette::WindowText);
    };
    for (int id : kStatusLabels) QCOMPARE(colour(Control(&dialog, id)), QColor(102, 102, 102));
    QCOMPARE(colour(Control(&dialog, 1040)), QColor(255, 0, 0));
    for (QWidget* unnamed : dialog.findChildren<QWidget*>()) {
      if (unnamed->objectName().isEmpty() &&
          (qobject_cast<QLabel*>(unnamed) || qobject_cast<QGroupBox*>(unnamed))) {
        QCOMPARE(colour(unnamed), QColor(51, 51, 51));
      }
    }
    // The count of lists is a label too, but it has an id and must not take the dark grey of the
    // unnamed ones.
    QVERIFY(colour(Control(&dialog, 1041)) != QColor(51, 51, 51));

    // windowHandle() is null until the window has been created, so the flags are read after
    // show().
    const Qt::WindowFlags flags = dialog.windowHandle()->flags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  }

  void enterPressesOnlyTheFocusedButton() {
    CDlgDownload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
    // In many dialogs Return presses a default button; here, on the selector, it must neither
    // close the dialog nor start anything.
    QTest::keyClick(combo, Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QVERIFY(m_boxes.empty());
    // With no device chosen, a pressed list button answers with a box, which proves the key
    // arrived without starting a download.
    combo->setCurrentIndex(-1);
    ListButton(&dialog, 2)->setFocus();
    QTest::keyClick(ListButton(&dialog, 2), Qt::Key_Enter);
    QCOMPARE(m_boxes.size(), std::size_t(1));
    QCOMPARE(m_boxes[0].text, QString("请选择设备盘符"));
    Control(&dialog, 1007)->setFocus();
    QTest::keyClick(Control(&dialog, 1007), Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
  }

  void transferBarsSitUnderTheirLabelsAndOverlapNothing() {
    CDlgDownload dialog;
    QWidget* listsGroup = nullptr;
    for (auto* group : dialog.findChildren<QGroupBox*>()) {
      if (group->title() == "第二步：下载黑名单") listsGroup = group;
    }
    QVERIFY(listsGroup);
    for (int i = 0; i < 8; ++i) {
      QProgressBar* bar = TransferBar(&dialog, i);
      QVERIFY(bar);
      // The dialog is never shown in this test, so isVisible() would be false for every child;
      // isHidden() tells whether the bar itself was hidden.
      QVERIFY(bar->isHidden());
      QVERIFY(listsGroup->geometry().contains(bar->geometry()));
      QVERIFY(bar->y() >= Control(&dialog, kStatusLabels[i])->geometry().bottom());
      for (QWidget* other : dialog.findChildren<QWidget*>()) {
        // Geometry is relative to the parent, so only direct children of the dialog can be
        // compared with the bar. The group box is left out because it encloses the bar.
        if (other == bar || other == listsGroup || other->parentWidget() != &dialog) continue;
        QVERIFY2(!other->geometry().intersects(bar->geometry()),
                 qPrintable(bar->objectName() + " and " + other->objectName()));
      }
    }
  }

  void startIsRefusedWithoutADevice() {
    // Two ways to have no device: nothing selected, or a folder without the list directory. Each
    // is tried with a single list and with all of them, and either way one box appears.
    const struct {
      const char* root;  // selected before the click; "" leaves the selector empty
      int button;
      const char* box;
    } cases[] = {
        {"", 1026, "请选择设备盘符"},
        {"", 1039, "请选择设备盘符"},
        {"empty", 1050, "未找到黑名单目录，请确认设备上是否已正确安装了程序"},
        {"empty", 1039, "未找到黑名单目录，请确认设备上是否已正确安装了程序"},
    };
    for (const auto& c : cases) {
      const QString at = QString("%1 %2").arg(c.root).arg(c.button);
      m_boxes.clear();
      CDlgDownload dialog;
      auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
      QCOMPARE(combo->CurrentRoot(), Root());  // the device, found by its check database
      combo->setCurrentIndex(*c.root ? combo->findData(QString::fromStdString(Root(c.root))) : -1);
      Click(&dialog, c.button);
      QCOMPARE(m_boxes.size(), std::size_t(1));
      QCOMPARE(m_boxes[0].text, QString(c.box));
      QCOMPARE(m_boxes[0].caption, QString("提示"));
      QVERIFY2(CountStatus(&dialog, kNotYet) == 8, qPrintable(at));
      QCOMPARE(SharedEnabled(&dialog), QString("11111"));
    }
    // The refusal comes before any work on files: even the local download folder has not been
    // made.
    QVERIFY(!test::PathExists(GetLocalDownloadDir()));
  }

  void aListEndsWithItsButtonStateAndSaysWhy() {
    enum class Fault { kNone, kMissing, kNotADatabase, kReadOnlyDevice, kFullDevice };
    // The faults strike at different stages. An HTTP error, a body that is no database and a
    // device without enough room end as a failed download; a device that cannot be written to ends
    // as a failed update.
    const struct {
      Fault fault;
      // A reference to one of the status constants above, which outlive the table.
      const QString& status;
      bool buttonEnabled;
      const char* reason;  // the status's tooltip, as a pattern
    } cases[] = {
        {Fault::kNone, kSucceeded, false, "^$"},
        {Fault::kMissing, kFetchFailed, true, "^服务器返回 HTTP 404$"},
        {Fault::kNotADatabase, kFetchFailed, true, "^不是完整的数据库$"},
        {Fault::kReadOnlyDevice, kUpdateFailed, true, "^无法写入设备：.*/blacklist/（E[A-Z]+）$"},
        // Last: where no medium can be filled the test ends here.
        {Fault::kFullDevice, kFetchFailed, true, "^设备空间不足：需要 256 KB，可用 \\d+ (KB|字节)$"},
    };
    for (const auto& c : cases) {
      const QString at = QString("fault %1").arg(static_cast<int>(c.fault));
      sim::DownloadServiceOptions options;
      if (c.fault == Fault::kMissing) options.missing = {"Drug"};
      test::SimServers sim({}, "", options);
      sim.UseInSettings();
      if (c.fault == Fault::kNotADatabase) {
        test::MakeDirs(sim.dataDir() + "blacklists");
        test::WriteFile(ServerFile(sim, "Drug"), std::string(8192, 'x'));
      }
      // Exactly 256 KB, the figure that the reason for a full device has to name.
      if (c.fault == Fault::kFullDevice) PublishList(sim, "Drug", 256 * 1024);
      // Filled only for the two faults that need a medium of their own. It is declared before the
      // dialog, so the dialog is gone before the medium is.
      std::optional<test::ReadOnlyDevice> device;
      std::string root = Root();
      if (c.fault == Fault::kReadOnlyDevice || c.fault == Fault::kFullDevice) {
        root = Root("medium");
        test::MakeDirs(root);
        device.emplace(root);
        sample::CreateDeviceSkeleton(root, "15", "IMEI-1");
        // The old copy has to be written while the medium still takes data, before it is made
        // read-only or filled up.
        test::WriteFile(sample::DeviceLayout(root).blacklistDir + "Drug.db3", "yesterday");
        if (c.fault == Fault::kReadOnlyDevice && !device->MakeReadOnly()) {
          QSKIP("no way to make a folder read-only here");
        }
        if (c.fault == Fault::kFullDevice && !device->FillUp()) QSKIP("no medium to fill here");
        ::setenv("TAVREL_DEVICE_ROOTS", root.c_str(), 1);
      }
      CDlgDownload dialog;
      dialog.show();
      Click(&dialog, 1048);
      QTRY_VERIFY2_WITH_TIMEOUT(Status(&dialog, 5) == c.status, qPrintable(at), kWait);
      QCOMPARE(ListButton(&dialog, 5)->isEnabled(), c.buttonEnabled);
      QCOMPARE(SharedEnabled(&dialog), QString("11111"));
      // After a success the full bar stays as a record of the size; after a failure it is hidden.
      QCOMPARE(TransferBar(&dialog, 5)->isVisible(), c.status == kSucceeded);
      const QString reason = Control(&dialog, kStatusLabels[5])->toolTip();
      QVERIFY2(QRegularExpression(QString::fromUtf8(c.reason)).match(reason).hasMatch(),
               qPrintable(at + ": " + reason));
      QVERIFY(m_boxes.empty());
      QCOMPARE(Temporaries(), std::vector<std::string>{});
      if (c.status == kSucceeded) {
        QCOMPARE(test::ReadFile(DeviceFile("Drug")), test::ReadFile(ServerFile(sim, "Drug")));
        QCOMPARE(TransferBar(&dialog, 5)->value(), TransferBar(&dialog, 5)->maximum());
      } else if (device) {
        // A failed run must leave yesterday's list as it was, so the device still has one to work
        // with.
        QCOMPARE(test::ReadFile(sample::DeviceLayout(root).blacklistDir + "Drug.db3"),
                 std::string("yesterday"));
      }
      ::setenv("TAVREL_DEVICE_ROOTS", (Root("empty") + ":" + Root()).c_str(), 1);
    }
  }

  void theBarShowsWhatHasComeSoFar() {
    // The first piece below is 64 KB of these 256 KB, which gives the 25% and the quarter of the
    // bar.
    const std::string list = sim::MakeListImage(256 * 1024, 7);
    // The blank line that ends the headers is left to each case. Without a Content-Length the end
    // of the body is the closing of the connection, so the size is unknown until then.
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    const std::string sized = head + "Content-Length: " + std::to_string(list.size()) + "\r\n";
    const std::string first = list.substr(0, 64 * 1024), rest = list.substr(64 * 1024);
    enum class Shape { kEmpty, kBusy, kShare };
    const struct {
      const char* name;
      std::vector<std::string> pieces;  // a long pause after the first
      Shape shape;                      // of the bar during that pause
      const char* onTheBar;             // and the figures written on it
      const char* tip;
      const char* whenDone;
    } cases[] = {
        {"no byte yet", {sized + "\r\n", list}, Shape::kEmpty, "0 字节", "0 字节", "256 KB / 256 KB"},
        {"size unknown", {head + "\r\n" + first, rest}, Shape::kBusy, "64 KB", "64 KB", "256 KB"},
        {"size known", {sized + "\r\n" + first, rest}, Shape::kShare, "64 KB / 256 KB",
         "64 KB / 256 KB (25%)", "256 KB / 256 KB"},
    };
    for (const auto& c : cases) {
      // The pause is far longer than kWait, so the bar can be examined at leisure; EndPauses sends
      // the rest when the checks are done.
      test::ScriptedPeer peer({{c.pieces, std::chrono::minutes(5)}});
      SetDownloadIp("127.0.0.1");
      SetDownloadPort(std::to_string(peer.port()));
      CDlgDownload dialog;
      dialog.show();
      Click(&dialog, 1026);
      QVERIFY2(peer.WaitForRequests(1), c.name);
      QProgressBar* bar = TransferBar(&dialog, 0);
      QTRY_VERIFY2_WITH_TIMEOUT(bar->isVisible() && bar->text() == c.onTheBar,
                                qPrintable(QString(c.name) + ": " + bar->text()), kWait);
      QCOMPARE(bar->toolTip(), QString(c.tip));
      QCOMPARE(Status(&dialog, 0), kFetching);
      switch (c.shape) {
        case Shape::kEmpty:
          // The size is known but nothing has come: the bar has a real range and stands at its
          // start.
          QVERIFY2(bar->maximum() > 0 && bar->value() == bar->minimum(), c.name);
          break;
        case Shape::kBusy:
          // A range from 0 to 0 is how QProgressBar shows activity without a known end.
          QVERIFY2(bar->minimum() == 0 && bar->maximum() == 0, c.name);
          break;
        case Shape::kShare:
          QVERIFY2(bar->value() == bar->maximum() / 4, c.name);
          break;
      }
      peer.EndPauses();
      QTRY_VERIFY2_WITH_TIMEOUT(Status(&dialog, 0) == kSucceeded, c.name, kWait);
      // Even when the size was never announced, the finished bar gets a real range and is full.
      QVERIFY2(bar->maximum() > 0 && bar->value() == bar->maximum(), c.name);
      QCOMPARE(bar->text(), QString(c.whenDone));
      QCOMPARE(test::ReadFile(DeviceFile("Escapee")), list);
    }
  }

  void stopEndsTheRunningListsAndKeepsTheirOldCopies() {
    sim::DownloadServiceOptions options;
    options.slow = {{"Escapee", 64 * 1024}};
    options.stalled = {"BDQCar"};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    // 16 MB at 64 KB a second would take 256 seconds, far beyond kWait, so this list can end only
    // by being stopped.
    PublishList(sim, "Escapee", 16 << 20);
    for (const char* list : {"Escapee", "BDQCar"}) test::WriteFile(DeviceFile(list), "yesterday");
    CDlgDownload dialog;
    dialog.show();
    QVERIFY(!StopEnabled(&dialog));
    // A list that ends by itself leaves nothing to stop.
    Click(&dialog, 1027);
    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 1), kSucceeded, kWait);
    QVERIFY(!StopEnabled(&dialog));

    Click(&dialog, 1026);
    Click(&dialog, 1028);
    // Waits for bytes to arrive, so that the stop hits a transfer in progress; the stalled list
    // covers the stop of one that waits.
    QTRY_VERIFY_WITH_TIMEOUT(TransferBar(&dialog, 0)->value() > 0, kWait);
    QCOMPARE(Status(&dialog, 2), kFetching);
    QVERIFY(StopEnabled(&dialog));
    Click(&dialog, kStop);
    // The button goes off with the click itself, while the jobs are still ending; their statuses
    // follow later and are polled.
    QVERIFY(!StopEnabled(&dialog));  // both are asked already
    QTRY_COMPARE_WITH_TIMEOUT(CountStatus(&dialog, kStopped), 2, kWait);
    QCOMPARE(Status(&dialog, 1), kSucceeded);
    for (int list : {0, 2}) {
      QVERIFY(ListButton(&dialog, list)->isEnabled());  // to be tried again
      QCOMPARE(Control(&dialog, kStatusLabels[list])->toolTip(), QString());  // no fault
      QVERIFY(TransferBar(&dialog, list)->isHidden());
    }
    QCOMPARE(SharedEnabled(&dialog), QString("11111"));
    QVERIFY(!StopEnabled(&dialog));
    QVERIFY(dialog.isVisible());
    QVERIFY(m_boxes.empty());
    for (const char* list : {"Escapee", "BDQCar"}) {
      QCOMPARE(test::ReadFile(DeviceFile(list)), std::string("yesterday"));
    }
    QCOMPARE(Temporaries(), std::vector<std::string>{});

    // A list started again runs, and can be stopped again.
    Click(&dialog, 1028);
    QVERIFY(StopEnabled(&dialog));
    // The same list runs a second time, so the earlier stop must not carry over to the new job.
    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 2), kFetching, kWait);
    Click(&dialog, kStop);
    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 2), kStopped, kWait);
    Click(&dialog, 1007);
    QVERIFY(!dialog.isVisible());
  }

  void aSecondListRunsBesideASlowOne() {
    sim::DownloadServiceOptions options;
    // The rate is in bytes a second. It leaves time for the second list to start and finish while
    // this one is still running.
    options.slow = {{"Escapee", 128 * 1024}};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PublishList(sim, "Escapee", 384 * 1024);  // about three seconds
    CDlgDownload dialog;
    dialog.show();
    Click(&dialog, 1026);
    QTRY_COMPARE(Status(&dialog, 0), kFetching);
    QVERIFY(!ListButton(&dialog, 0)->isEnabled());
    QCOMPARE(SharedEnabled(&dialog), QString("00000"));

    Click(&dialog, 1027);
    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 1), kSucceeded, kWait);
    QCOMPARE(Status(&dialog, 0), kFetching);
    // One list has ended, but the shared controls stay off as long as another is running.
    QCOMPARE(SharedEnabled(&dialog), QString("00000"));
    // Meanwhile the slow list shows how far it got, in bytes and as a share of its size.
    QProgressBar* bar = TransferBar(&dialog, 0);
    QVERIFY(bar->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 0 && bar->value() > 0, kWait);
    QVERIFY2(QRegularExpression("^\\d+ KB / 384 KB \\(\\d+%\\)$").match(bar->toolTip()).hasMatch(),
             qPrintable(bar->toolTip()));
    // The bar shows the same figures as the tooltip without the percentage, such as "64 KB / 384
    // KB".
    QVERIFY2(bar->toolTip().startsWith(bar->text()), qPrintable(bar->text()));

    // Closing is refused while it runs, in every way there is.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    // Escape and the window's close request are each refused with a box of their own.
    QCOMPARE(m_boxes.size(), std::size_t(2));
    QVERIFY(dialog.isVisible());

    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 0), kSucceeded, kWait);
    QCOMPARE(SharedEnabled(&dialog), QString("11111"));
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(bar->toolTip(), QString("384 KB / 384 KB (100%)"));
    QCOMPARE(test::ReadFile(DeviceFile("Escapee")), test::ReadFile(ServerFile(sim, "Escapee")));
    Click(&dialog, 1007);
    QVERIFY(!dialog.isVisible());
  }

  // Under an English locale a list's figures, its reason and its stop are English too.
  void aListSaysItsStateInEnglishUnderAnEnglishLocale() {
    // Comes before the dialog is built, so that its fixed texts are made in English as well as the
    // ones that appear later.
    const test::ScopedLocale english("en_US");
    sim::DownloadServiceOptions options;
    options.missing = {"Suspect"};
    options.stalled = {"Escapee"};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    CDlgDownload dialog;
    dialog.show();
    Click(&dialog, 1026);
    Click(&dialog, 1027);
    QTRY_COMPARE_WITH_TIMEOUT(Control(&dialog, kStatusLabels[1])->toolTip(),
                              QString("The server answered HTTP 404"), kWait);
    // The stalled list has received nothing, so its bar shows the zero figure in English.
    QCOMPARE(TransferBar(&dialog, 0)->text(), QString("0 bytes"));
    QCOMPARE(Control<QPushButton>(&dialog, kStop)->text(), QString("S&top"));
    Click(&dialog, kStop);
    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 0), QString("Stopped"), kWait);
    for (const QString& text : test::ShownTexts(&dialog)) {
      QVERIFY2(!test::HasCjk(text), qPrintable(text));
    }
  }

  void downloadAllFetchesEveryListAgain() {
    test::SimServers sim;
    sim.UseInSettings();
    CDlgDownload dialog;
    dialog.show();
    // These three lists end with their buttons disabled. Their files are then overwritten, so the
    // comparison further down shows that download all fetches them again.
    for (int i = 0; i < 3; ++i) {
      Click(&dialog, kListButtons[i]);
      QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, i), kSucceeded, kWait);
    }
    for (const char* list : {"Escapee", "Suspect", "BDQCar"})
      test::WriteFile(DeviceFile(list), "old");
    // Made after the first three downloads, so it counts only the reports of the full run.
    QSignalSpy reports(&dialog, &CDlgDownload::progressApplied);
    Click(&dialog, 1039);
    QTRY_COMPARE_WITH_TIMEOUT(CountStatus(&dialog, kSucceeded), 8, kWait);
    // Four applied reports for each list, 32 in all. A report added to or taken from a successful
    // run changes this number.
    QCOMPARE(reports.count(), 8 * 4);
    for (const auto& list : kBlacklists) {
      QCOMPARE(test::ReadFile(DeviceFile(list.name)), test::ReadFile(ServerFile(sim, list.name)));
      QVERIFY(!ListButton(&dialog, FindBlacklist(list.name))->isEnabled());
    }
    QCOMPARE(SharedEnabled(&dialog), QString("11111"));
    QCOMPARE(Temporaries(), std::vector<std::string>{});
  }

  void downloadAllAsksOnceWhenTheDeviceIsNotThere() {
    // Without its check database the folder is not recognised as a device, so it has to be chosen
    // by hand below.
    std::filesystem::remove(sample::DeviceLayout(Root()).checkDb);
    CDlgDownload dialog;
    auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
    combo->setCurrentIndex(combo->findData(QString::fromStdString(Root())));
    Click(&dialog, 1039);
    QCOMPARE(m_boxes.size(), std::size_t(1));  // the first check refuses; no list is tried
    QCOMPARE(CountStatus(&dialog, kNotYet), 8);
  }

  void resetWhileIdleTouchesNoFile() {
    sim::DownloadServiceOptions options;
    options.missing = {"Suspect"};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    CDlgDownload dialog;
    dialog.show();
    Click(&dialog, 1026);
    Click(&dialog, 1027);
    // Joining the two texts lets one poll wait for both lists: the first must have succeeded and
    // the second failed at the same moment.
    QTRY_COMPARE_WITH_TIMEOUT(Status(&dialog, 0) + Status(&dialog, 1), kSucceeded + kFetchFailed,
                              kWait);
    const std::string fetched = test::ReadFile(DeviceFile("Escapee"));
    Click(&dialog, 1033);
    QCOMPARE(CountStatus(&dialog, kNotYet), 8);
    for (int i = 0; i < 8; ++i) {
      QVERIFY(ListButton(&dialog, i)->isEnabled());
      QVERIFY(TransferBar(&dialog, i)->isHidden());
    }
    // Reset sets the display back to its first state; the list already on the device stays byte
    // for byte.
    QCOMPARE(test::ReadFile(DeviceFile("Escapee")), fetched);
    QVERIFY(!test::PathExists(DeviceFile("Suspect")));
  }

  void aListIsHeldFromItsClickOn() {
    // Each action comes straight after the click, before the job's first report is applied.
    const struct {
      const char* name;
      std::function<void(CDlgDownload&)> act;
      bool refusalBox;
    } cases[] = {
        {"the same list again", [](CDlgDownload& d) { Click(&d, 1026); }, false},
        {"download all", [](CDlgDownload& d) { Click(&d, 1039); }, false},
        {"reset", [](CDlgDownload& d) { Click(&d, 1033); }, false},
        {"exit button", [](CDlgDownload& d) { Click(&d, 1007); }, false},
        {"escape", [](CDlgDownload& d) { QTest::keyClick(&d, Qt::Key_Escape); }, true},
    };
    sim::DownloadServiceOptions options;
    // 256 KB at 1 MB a second take about a quarter of a second: long enough to act during the run,
    // short enough to repeat for every case.
    options.slow = {{"Escapee", 1 << 20}};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PublishList(sim, "Escapee", 256 * 1024);
    for (const auto& c : cases) {
      m_boxes.clear();
      CDlgDownload dialog;
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      // Attached before the click, so that the very first report is counted.
      QSignalSpy reports(&dialog, &CDlgDownload::progressApplied);
      Click(&dialog, 1026);
      c.act(dialog);
      QVERIFY2(dialog.isVisible(), c.name);
      QTRY_VERIFY2_WITH_TIMEOUT(Status(&dialog, 0) == kSucceeded, c.name, kWait);
      int started = 0;
      // The first argument of the signal is the code, and code 1 marks a start. A second job, for
      // this or another list, would raise the count above one.
      for (const QList<QVariant>& report : reports) started += report.at(0).toInt() == 1 ? 1 : 0;
      QVERIFY2(started == 1, c.name);  // one job, for list 0 alone
      // The buttons are disabled and do nothing, without a word; Escape cannot be disabled, so it
      // gets a box.
      QVERIFY2(m_boxes.size() == (c.refusalBox ? 1u : 0u), c.name);
      if (c.refusalBox) QCOMPARE(m_boxes[0].text, QString("正在下载，请待下载完毕后再退出"));
      QCOMPARE(test::ReadFile(DeviceFile("Escapee")), test::ReadFile(ServerFile(sim, "Escapee")));
    }
  }

  void closingIsRefusedWhileAStatusEndsInDots() {
    enum class Way { kEscape, kCloseBox, kExitButton };
    for (Way way : {Way::kEscape, Way::kCloseBox, Way::kExitButton}) {
      const QString at = QString("way %1").arg(static_cast<int>(way));
      const auto tryToClose = [way](CDlgDownload& dialog) {
        switch (way) {
          case Way::kEscape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
          case Way::kCloseBox:
            dialog.close();
            break;
          case Way::kExitButton:
            Click(&dialog, 1007);
            break;
        }
      };
      m_boxes.clear();
      CDlgDownload dialog;
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      for (int code : {1, 2, 3}) {
        // Reports are fed in by hand, so no server or job is needed. Codes 1, 2 and 3 each leave
        // list 4 busy, which makes three refused attempts for every way.
        dialog.OnBlacklistProgress(code, 4);
        tryToClose(dialog);
        QVERIFY2(dialog.isVisible(), qPrintable(at));
      }
      // The exit button cannot be pressed at all; the other ways say why they do nothing.
      QCOMPARE(m_boxes.size(), std::size_t(way == Way::kExitButton ? 0 : 3));
      for (const ShownBox& box : m_boxes) {
        QCOMPARE(box.text, QString("正在下载，请待下载完毕后再退出"));
        QCOMPARE(box.caption, QString("提示"));
      }
      // Code -2 ends the list with a failure. Nothing is busy any more, so the same way that was
      // refused now closes the dialog.
      dialog.OnBlacklistProgress(-2, 4);
      tryToClose(dialog);
      QVERIFY2(!dialog.isVisible(), qPrintable(at));
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
  }

  void reportsOutsideTheTable() {
    // A known code with an index outside 0 to 7 touches no list but still switches the shared
    // controls: 1 and 3 turn them off, 0 and -1 on. An unknown code, such as 5, 4 or -3, changes
    // nothing and sends no signal, even when its index is valid.
    const struct {
      int code, index;
      const char* shared;  // the shared controls afterwards
      bool applied;
    } cases[] = {
        {1, 8, "00000", true},   {3, -1, "00000", true}, {0, 8, "11111", true},
        {-1, 99, "11111", true}, {5, 0, "11111", false}, {-3, 2, "11111", false},
        {4, 7, "11111", false},
    };
    for (const auto& c : cases) {
      const QString at = QString("code %1 index %2").arg(c.code).arg(c.index);
      // A new dialog for each case, since a report that turns the shared controls off would affect
      // the next one.
      CDlgDownload dialog;
      QSignalSpy applied(&dialog, &CDlgDownload::progressApplied);
      dialog.OnBlacklistProgress(c.code, c.index);
      QVERIFY2(CountStatus(&dialog, kNotYet) == 8, qPrintable(at));
      for (int i = 0; i < 8; ++i) QVERIFY2(ListButton(&dialog, i)->isEnabled(), qPrintable(at));
      QVERIFY2(SharedEnabled(&dialog) == c.shared, qPrintable(at));
      QVERIFY2(applied.count() == (c.applied ? 1 : 0), qPrintable(at));
    }
  }

  void sharedControlsFollowTheDotsOfAllEight() {
    CDlgDownload dialog;
    dialog.OnBlacklistProgress(1, 0);
    dialog.OnBlacklistProgress(2, 7);
    // List 0 ends while list 7 is still at code 2, so the controls must follow all the lists and
    // not just the last report.
    dialog.OnBlacklistProgress(0, 0);
    QCOMPARE(SharedEnabled(&dialog), QString("00000"));  // list 7 is still updating
    QVERIFY(StopEnabled(&dialog));
    dialog.OnBlacklistProgress(3, 7);
    QCOMPARE(SharedEnabled(&dialog), QString("00000"));
    QVERIFY(StopEnabled(&dialog));
    dialog.OnBlacklistProgress(-2, 7);
    QCOMPARE(SharedEnabled(&dialog), QString("11111"));
    QVERIFY(!StopEnabled(&dialog));
    QCOMPARE(Status(&dialog, 0), kSucceeded);
    QCOMPARE(Status(&dialog, 7), kUpdateFailed);
    // A success disables the list's own button, and a failure leaves it enabled for another try.
    QVERIFY(!ListButton(&dialog, 0)->isEnabled());
    QVERIFY(ListButton(&dialog, 7)->isEnabled());
  }

  void refreshFindsThePluggedDevice() {
    // The device goes before the dialog is built, so the dialog starts with nothing chosen.
    std::filesystem::remove_all(Root());
    CDlgDownload dialog;
    auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
    QCOMPARE(combo->currentIndex(), -1);
    combo->setCurrentIndex(combo->findData(QString::fromStdString(Root("empty"))));
    QCOMPARE(CountStatus(&dialog, kNotYet), 8);  // choosing a root does nothing more
    QVERIFY(m_boxes.empty());

    sample::CreateDeviceSkeleton(Root(), "15", "IMEI-1");
    Click(&dialog, 1003);
    QCOMPARE(combo->CurrentRoot(), Root());
    std::filesystem::remove_all(Root());
    // The root is still named in the environment, but its folder is gone, so refresh clears the
    // choice.
    Click(&dialog, 1003);
    QCOMPARE(combo->currentIndex(), -1);
  }

  void mountTableChangesFollowTheDevice() {
    std::filesystem::remove_all(Root());
    CDlgDownload dialog;
    auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
    // Called directly in place of a real mount, so the test needs no privileges.
    dialog.OnMountTableChanged();
    QCOMPARE(combo->currentIndex(), -1);

    sample::CreateDeviceSkeleton(Root(), "15", "IMEI-1");
    dialog.OnMountTableChanged();
    QCOMPARE(combo->CurrentRoot(), Root());
    // Another device appearing does not take the choice away.
    test::MakeDirs(Root("empty") + "Program Files/PORVAN-CAB/database/blacklist");
    // Turns the bare folder into a second device: the check database only has to be there, its
    // content "x" does not matter.
    test::WriteFile(Root("empty") + "Program Files/PORVAN-CAB/database/blacklist/Check.db3", "x");
    dialog.OnMountTableChanged();
    QCOMPARE(combo->CurrentRoot(), Root());

    // The chosen device going, the one that remains is taken as 刷新 would take it.
    std::filesystem::remove_all(Root());
    dialog.OnMountTableChanged();
    QCOMPARE(combo->CurrentRoot(), Root("empty"));
    std::filesystem::remove_all(Root("empty"));
    dialog.OnMountTableChanged();
    QCOMPARE(combo->currentIndex(), -1);  // none remains
    QVERIFY(m_boxes.empty());

    // While busy the selector is left alone, and looked at again once idle.
    dialog.OnBlacklistProgress(1, 3);
    sample::CreateDeviceSkeleton(Root(), "15", "IMEI-1");
    dialog.OnMountTableChanged();
    QCOMPARE(combo->currentIndex(), -1);
    dialog.OnBlacklistProgress(-1, 3);
    // Polled because the second look at the devices need not happen inside the call that ended the
    // last list.
    QTRY_COMPARE(combo->CurrentRoot(), Root());
  }

  void aMountedDeviceIsFoundAndForgotten() {
    if (::geteuid() != 0) QSKIP("mounting needs root");
    const std::string root = Root("mounted");
    test::MakeDirs(root);
    ::setenv("TAVREL_DEVICE_ROOTS", root.c_str(), 1);
    CDlgDownload dialog;
    dialog.show();
    auto* combo = Control<CDeviceDriveCombo>(&dialog, 1002);
    QCOMPARE(combo->currentIndex(), -1);
    // The mount itself is the event under test: nothing here calls the dialog, which has to notice
    // the changed mount table by itself.
    TmpfsMount device(root);
    if (!device.mounted()) QSKIP("no tmpfs mount here");
    sample::CreateDeviceSkeleton(root, "15", "IMEI-1");  // before the dialog looks again
    QTRY_COMPARE_WITH_TIMEOUT(combo->CurrentRoot(), root, kWait);

    QVERIFY(device.Unmount());
    // After the unmount the folder is empty again, so a plain remove is enough and the root no
    // longer exists.
    std::filesystem::remove(root);
    QTRY_COMPARE_WITH_TIMEOUT(combo->currentIndex(), -1, kWait);
    QVERIFY(m_boxes.empty());
  }

  void stopJobsAndCloseKeepsTheOldCopies() {
    sim::DownloadServiceOptions options;
    options.slow = {{"Escapee", 64 * 1024}, {"Suspect", 64 * 1024}};
    options.stalled = {"BDQCar"};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PublishList(sim, "Escapee", 16 << 20);
    PublishList(sim, "Suspect", 16 << 20);
    for (const char* list : {"Escapee", "Suspect", "BDQCar"})
      test::WriteFile(DeviceFile(list), "yesterday");
    CDlgDownload dialog;
    dialog.show();
    for (int i = 0; i < 3; ++i) Click(&dialog, kListButtons[i]);
    QTRY_VERIFY_WITH_TIMEOUT(
        TransferBar(&dialog, 0)->value() > 0 && TransferBar(&dialog, 1)->value() > 0, kWait);
    QCOMPARE(Status(&dialog, 2), kFetching);

    // Attached before the call, so that the closing cannot be missed.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.StopJobsAndClose();
    QVERIFY(dialog.isVisible());  // until every job has said it ended
    QVERIFY(finished.wait(kWait));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(CountStatus(&dialog, kStopped), 3);
    QVERIFY(m_boxes.empty());
    for (const char* list : {"Escapee", "Suspect", "BDQCar"}) {
      QCOMPARE(test::ReadFile(DeviceFile(list)), std::string("yesterday"));
    }
    QCOMPARE(Temporaries(), std::vector<std::string>{});
    // The dialog is hidden by now, so click() is used instead of mouse events. The button is
    // pressed, yet the status must stay as it was.
    ListButton(&dialog, 0)->click();  // no start once stopping
    QCOMPARE(Status(&dialog, 0), kStopped);
  }

  void destroyingADialogWithRunningJobsStopsThem() {
    sim::DownloadServiceOptions options;
    options.stalled = {"Drug"};
    options.slow = {{"Petition", 64 * 1024}};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PublishList(sim, "Petition", 16 << 20);
    test::WriteFile(DeviceFile("Petition"), "yesterday");
    {
      CDlgDownload dialog;
      dialog.show();
      Click(&dialog, 1048);
      Click(&dialog, 1049);
      // The dialog is destroyed at the next brace, with one list in mid-transfer and one stalled.
      QTRY_VERIFY_WITH_TIMEOUT(TransferBar(&dialog, 6)->value() > 0, kWait);
    }
    // Checked straight after the destructor, without polling: by the time it returns, the jobs
    // must have ended and removed their temporary files.
    QCOMPARE(test::ReadFile(DeviceFile("Petition")), std::string("yesterday"));
    QCOMPARE(Temporaries(), std::vector<std::string>{});
  }

  void mainWindowButtonOpensTheDialogModally() {
    CTavrelDlg main;
    main.show();
    QString opened;
    // The click below does not return while the modal dialog is open, so this is queued beforehand
    // and runs inside the dialog's own event loop. Rejecting the dialog lets the click return.
    QTimer::singleShot(0, &main, [&opened] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* dialog = qobject_cast<CDlgDownload*>(modal)) {
        opened = dialog->windowTitle();
        dialog->reject();
      }
    });
    Click(&main, 1032);
    QCOMPARE(opened, QString("Orlisk-黑名单下载"));
    QVERIFY(m_boxes.empty());
  }

  void endRunStopsTheJobsThenClosesTheWindows() {
    sim::DownloadServiceOptions options;
    options.slow = {{"Important", 64 * 1024}};
    test::SimServers sim({}, "", options);
    sim.UseInSettings();
    PublishList(sim, "Important", 16 << 20);
    test::WriteFile(DeviceFile("Important"), "yesterday");
    CTavrelDlg main;
    main.show();
    // Made on the heap because WA_DeleteOnClose deletes it when it closes; an object on the stack
    // would be destroyed twice.
    auto* dialog = new CDlgDownload(&main);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog modally but returns at once, unlike exec(), so the test can go on.
    dialog->open();
    Click(dialog, 1050);
    QTRY_VERIFY_WITH_TIMEOUT(TransferBar(dialog, 7)->value() > 0, kWait);
    // Becomes null when the dialog is deleted, which shows that it closed and lets the test wait
    // for that without touching a dead object.
    QPointer<CDlgDownload> watched(dialog);
    CDlgUpload upload(&main);  // its listing of the device may still run
    upload.show();
    QSignalSpy uploadFinished(&upload, &QDialog::finished);

    // Returns before everything has ended, so the closing of the windows is polled.
    EndRun();
    QTRY_VERIFY_WITH_TIMEOUT(watched.isNull(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!main.isVisible(), kWait);
    QCOMPARE(uploadFinished.count(), 1);
    QVERIFY(m_boxes.empty());
    QCOMPARE(test::ReadFile(DeviceFile("Important")), std::string("yesterday"));
    QCOMPARE(Temporaries(), std::vector<std::string>{});
  }

  void terminationSignalsBecomeRequests() {
    for (int sent : {SIGTERM, SIGINT, SIGHUP}) {
      Termination termination;
      // Must succeed before the signal is raised: by default each of these three signals would end
      // the test program.
      QVERIFY(termination.Listen());
      QSignalSpy requested(&termination, &Termination::requested);
      QCOMPARE(::raise(sent), 0);  // to this thread, which blocks it
      // The signal arrives through the event loop, which runs while this polls.
      QTRY_COMPARE(requested.count(), 1);
      QCOMPARE(requested.at(0).at(0).toInt(), sent);
      QCOMPARE(termination.receivedSignal(), sent);
    }
  }

  void theProgramEndsOnATerminationSignal() {
    for (int sent : {SIGTERM, SIGINT, SIGHUP}) {
      test::TempDir folder;
      // Each child process gets a new folder, so the appearance of the file can only come from
      // that run.
      const std::string config = folder.File("config.ini");
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("QT_QPA_PLATFORM", "offscreen");
      program.setProcessEnvironment(environment);
      program.start(TAVREL_GUI_PATH, {"--config", QString::fromStdString(config)});
      QVERIFY(program.waitForStarted());
      // The main window writes the settings file; by then the signals are taken.
      QTRY_VERIFY_WITH_TIMEOUT(test::PathExists(config), kWait);
      QCOMPARE(::kill(static_cast<pid_t>(program.processId()), sent), 0);
      QVERIFY(program.waitForFinished(kWait));
      // The program must leave by its own exit; a process killed by the signal would be reported
      // as crashed.
      QCOMPARE(program.exitStatus(), QProcess::NormalExit);
      // The shell's convention for an end by signal: SIGTERM, 15, gives 143 and SIGINT, 2, gives
      // 130.
      QCOMPARE(program.exitCode(), 128 + sent);
    }
  }
};

}  // namespace tavrel::gui

QTEST_MAIN(tavrel::gui::DownloadDialogTest)
#include "download_dialog_test.moc"
