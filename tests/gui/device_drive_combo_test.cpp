// The device selector: the names it shows for the candidate roots, and how it follows devices
// that come and go. Roots are folders named in TAVREL_DEVICE_ROOTS, beside whatever the machine
// has mounted; none of those holds the probe file.
#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "download_dialog.h"
#include "support/temp_dir.h"

namespace tavrel::gui {

namespace {

// Builds device roots as folders, names them in the environment and checks what the selector makes
// of them. A folder counts as a device when it holds this probe file, given relative to the root.
// The tests make folders with Plug and name them with UseRoots before they fill the selector, so
// that the list is in place when it is read. Two tests use the selector inside the download
// dialog, for its real width and font; the last uses one on its own, changes the folders and calls
// FollowDeviceRoots.
constexpr const char* kProbe = "Storage Card/probe.db3";

}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it, so every
// test gets new settings and a new folder of roots.
class DeviceDriveComboTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;

  // The name is appended directly, so the path of the TempDir must end in a slash. The closing
  // slash matters too: roots are compared as whole strings.
  std::string Root(const std::string& name) const { return m_roots->path() + name + "/"; }
  // Replaces the whole list, joined by colons: {"one", "empty"} becomes the two roots with one ":"
  // between them. It creates no folder, so a root can stay named after its folder is gone.
  void UseRoots(const std::vector<std::string>& names) const {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ":") + Root(name);
    ::setenv("TAVREL_DEVICE_ROOTS", list.c_str(), 1);
  }
  // A folder named `name`, a device (holding the probe file) or not.
  void Plug(const std::string& name, bool device = true) const {
    // A folder that is no device gets "Storage Card" as well, so the probe file alone makes the
    // difference. That file is empty: its presence is what counts.
    test::MakeDirs(Root(name) + "Storage Card");
    if (device) test::WriteFile(Root(name) + kProbe, "");
  }
  // Gives -1 for a root that is not listed; setCurrentIndex would then clear the selection.
  static int IndexOf(const CDeviceDriveCombo& combo, const std::string& root) {
    return combo.findData(QString::fromStdString(root));
  }

 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
  }
  void cleanup() {
    ::unsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  void entriesShowNamesWithTheirPathsAsTooltips() {
    const std::string longName = "PORVAN-HANDHELD-CHECKPOINT-0042-SPARE";
    // The braced list needs one element type, hence c_str(). The two names with a slash make
    // nested folders that share the last part, HANDHELD.
    for (const std::string name : {"A1", "一号", longName.c_str(), "x/HANDHELD", "y/HANDHELD"}) {
      Plug(name, false);
    }
    UseRoots({"A1", "一号", longName, "x/HANDHELD", "y/HANDHELD"});
    CDlgDownload dialog;  // the selector at its place, in its dialog's font
    auto* combo = dialog.findChild<CDeviceDriveCombo*>("1002");
    QVERIFY(combo);
    QCOMPARE(combo->width(), DluSize(DialogFont::kShellDlg8pt, 48, 0).width());
    // No root holds the probe file, so filling lists them all and chooses none, and the tooltip
    // stays empty with the selection.
    FillDeviceDriveCombo(combo, [] { return std::string(kProbe); }, {});
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->toolTip(), QString());

    const struct {
      std::string root;
      QString name;    // in the list
      bool wholeInBox;  // shown unshortened in the closed box
    } cases[] = {
        {Root("A1"), "A1", true},
        {Root("一号"), "一号", true},
        {Root(longName), QString::fromStdString(longName), false},
        // Two devices of one name are told apart by their paths.
        {Root("x/HANDHELD"), QString::fromStdString("HANDHELD（" + Root("x/HANDHELD") + "）"), false},
        {Root("y/HANDHELD"), QString::fromStdString("HANDHELD（" + Root("y/HANDHELD") + "）"), false},
    };
    for (const auto& c : cases) {
      const QString root = QString::fromStdString(c.root);
      const int index = IndexOf(*combo, c.root);
      QVERIFY2(index >= 0, qPrintable(root));
      QCOMPARE(combo->itemText(index), c.name);
      QCOMPARE(combo->itemData(index, Qt::ToolTipRole).toString(), root);
      combo->setCurrentIndex(index);
      QCOMPARE(combo->CurrentRoot(), c.root);
      QCOMPARE(combo->toolTip(), root);
      const QString shown = combo->ClosedText();
      if (c.wholeInBox) {
        QCOMPARE(shown, c.name);
      } else {
        // Both ends kept, where names of one make differ.
        QVERIFY2(shown != c.name && shown.contains(QChar(0x2026)), qPrintable(shown));
        // The cut has to fall in the middle: "HANDHELD（…）" with its path must still begin with "H"
        // and end with "）".
        QVERIFY2(shown.front() == c.name.front() && shown.back() == c.name.back(),
                 qPrintable(shown));
      }
    }
  }

  // The box keeps its 48 units; the open list shows every name whole, however long.
  void theOpenListIsAsWideAsTheLongestName() {
    const std::string longName = "PORVAN-HANDHELD-CHECKPOINT-0042-SPARE";
    for (const std::string name : {"A1", "HANDHELD", longName.c_str()}) Plug(name, false);
    for (const std::vector<std::string>& roots :
         {std::vector<std::string>{"A1", "HANDHELD"}, {"A1", "HANDHELD", longName}}) {
      UseRoots(roots);
      CDlgDownload dialog;
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      auto* combo = dialog.findChild<CDeviceDriveCombo*>("1002");
      FillDeviceDriveCombo(combo, [] { return std::string(kProbe); }, {});
      combo->showPopup();
      QAbstractItemView* list = combo->view();
      QTRY_VERIFY(list->isVisible());
      for (int i = 0; i < combo->count(); ++i) {
        const QModelIndex index = combo->model()->index(i, 0);
        const int needed = list->sizeHintForIndex(index).width();
        QVERIFY2(list->viewport()->width() >= needed,
                 qPrintable(QString("%1: %2 < %3").arg(combo->itemText(i)).arg(
                     list->viewport()->width()).arg(needed)));
        // Width alone would also pass for a row that takes no room, so each row must have a
        // rectangle of its own.
        QVERIFY2(!list->visualRect(index).isEmpty(), qPrintable(combo->itemText(i)));
      }
      QVERIFY(list->window()->width() >= combo->width());
      combo->hidePopup();
      QCOMPARE(combo->width(), DluSize(DialogFont::kShellDlg8pt, 48, 0).width());
    }
  }

  // Each case fills a selector, puts it in a start state, changes the folders and lets
  // FollowDeviceRoots catch up.
  void theSelectionFollowsTheDevices() {
    enum class Start { kByProbe, kNone, kOne, kEmpty };
    const struct {
      const char* name;
      Start start;
      std::function<void(DeviceDriveComboTest&)> change;
      const char* selected;  // afterwards; "" for none
      DeviceFollow result;
    } cases[] = {
        {"the chosen device unplugged, another remains", Start::kByProbe,
         [](DeviceDriveComboTest& t) {
           std::filesystem::remove_all(t.Root("two"));
           t.UseRoots({"one", "empty"});
         },
         "one", DeviceFollow::kChosen},
        {"the chosen device's folder gone, its root still named", Start::kByProbe,
         [](DeviceDriveComboTest& t) { std::filesystem::remove_all(t.Root("two")); }, "one",
         DeviceFollow::kChosen},
        {"the last device unplugged", Start::kByProbe,
         [](DeviceDriveComboTest& t) {
           std::filesystem::remove_all(t.Root("one"));
           std::filesystem::remove_all(t.Root("two"));
           // "empty" is still listed but holds no probe file, so the selection is lost and does
           // not move to it.
           t.UseRoots({"empty"});
         },
         "", DeviceFollow::kLost},
        {"another device plugged in", Start::kOne,
         [](DeviceDriveComboTest& t) {
           t.Plug("usb");
           t.UseRoots({"one", "two", "usb", "empty"});
         },
         "one", DeviceFollow::kUnchanged},
        {"a folder chosen by hand stays", Start::kEmpty,
         [](DeviceDriveComboTest& t) { std::filesystem::remove_all(t.Root("two")); }, "empty",
         DeviceFollow::kUnchanged},
        {"a device appears while none is chosen", Start::kNone,
         [](DeviceDriveComboTest& t) {
           t.Plug("usb");
           t.UseRoots({"one", "two", "usb", "empty"});
         },
         "usb", DeviceFollow::kChosen},
        {"nothing chosen and no device", Start::kNone,
         [](DeviceDriveComboTest& t) {
           std::filesystem::remove(t.Root("one") + kProbe);
           std::filesystem::remove(t.Root("two") + kProbe);
         },
         "", DeviceFollow::kUnchanged},
    };
    const ProbePath probe = [] { return std::string(kProbe); };
    for (const auto& c : cases) {
      // Earlier cases delete folders and probe files, so each case starts from a new set.
      m_roots = std::make_unique<test::TempDir>();
      Plug("one");
      Plug("two");
      Plug("empty", false);
      UseRoots({"one", "two", "empty"});
      CDeviceDriveCombo combo;
      FillDeviceDriveCombo(&combo, probe, {});
      // The last in path order that holds the probe file.
      QVERIFY2(combo.CurrentRoot() == Root("two"), c.name);
      switch (c.start) {
        case Start::kByProbe:
          break;
        case Start::kNone:
          combo.setCurrentIndex(-1);
          break;
        case Start::kOne:
          combo.setCurrentIndex(IndexOf(combo, Root("one")));
          break;
        case Start::kEmpty:
          combo.setCurrentIndex(IndexOf(combo, Root("empty")));
          break;
      }
      // The change comes after the selection is made, so the selector still lists the old roots
      // when FollowDeviceRoots is called.
      c.change(*this);
      int followUps = 0;
      const DeviceFollow result = FollowDeviceRoots(&combo, probe, [&followUps] { ++followUps; });
      QVERIFY2(result == c.result, c.name);
      QVERIFY2(combo.CurrentRoot() == (*c.selected ? Root(c.selected) : ""), c.name);
      // The callback belongs to a new choice: once for kChosen, not at all for kLost or
      // kUnchanged.
      QVERIFY2(followUps == (c.result == DeviceFollow::kChosen ? 1 : 0), c.name);
      QVERIFY2(combo.toolTip() == QString::fromStdString(combo.CurrentRoot()), c.name);
    }
  }
};

}  // namespace tavrel::gui

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tavrel::gui::DeviceDriveComboTest)
#include "device_drive_combo_test.moc"
