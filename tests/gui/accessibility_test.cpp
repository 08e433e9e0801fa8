// What a screen reader and the keyboard meet in every window, offscreen on a 1280×800 screen at
// 1.5× (as a laptop is often set up): each input says what it is, each Tab stop shows that it has
// the focus, and the sync window fits the screen.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTest>
#include <QTextEdit>

#include <functional>
#include <memory>

#include "about_dialog.h"
#include "config/device_layout.h"
#include "config/settings.h"
#include "download_dialog.h"
#include "job_texts.h"
#include "main_window.h"
#include "message_box.h"
#include "qt_translate.h"
#include "record_view_dialog.h"
#include "sample_device.h"
#include "settings_dialog.h"
#include "shown_language.h"
#include "support/temp_dir.h"
#include "sync_window.h"
#include "upload_dialog.h"

namespace tavrel::gui {

// The screen the tests run on, in device pixels, and its scale.
constexpr QSize kScreenPixels(1280, 800);
constexpr double kScale = 1.5;

namespace {

constexpr int kWait = 60000;  // ms; generous for a loaded machine, never reached when all is well
// What a desktop's title bar and panel take from the screen's height, in device pixels.
constexpr int kTitleBarPixels = 40;

// What a screen reader says `node` is: its own name, or that of the label it is related to. On
// Linux a combo box's own name is its value; its label comes through the relation alone.
QString SpokenName(QAccessibleInterface* node) {
  if (node->role() != QAccessible::ComboBox) {
    if (QString name = node->text(QAccessible::Name); !name.isEmpty()) return name;
  }
  for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
    if (label && !label->text(QAccessible::Name).isEmpty()) return label->text(QAccessible::Name);
  }
  return {};
}

// Every shown node under `node`; a view's cells and a selector's entries name themselves.
void Walk(QAccessibleInterface* node, const std::function<void(QAccessibleInterface*)>& visit) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (!child || child->state().invisible) continue;
    visit(child);
    switch (child->role()) {
      case QAccessible::Table:
      case QAccessible::List:
      case QAccessible::Tree:
      case QAccessible::ComboBox:
        break;
      default:
        Walk(child, visit);
    }
  }
}

// What the officer can reach and work: a control that takes the focus or a tab. A tab list is
// told by its tabs, a widget that hands its focus on by the one it hands it to.
bool IsInput(QAccessibleInterface* node) {
  switch (node->role()) {
    case QAccessible::PageTab:
      return true;
    case QAccessible::PageTabList:
      return false;
    default: {
      const auto* widget = qobject_cast<const QWidget*>(node->object());
      return node->state().focusable && !(widget && widget->focusProxy());
    }
  }
}

// Controls that show the focus themselves: a frame, a highlight, a caret.
bool ShowsItsFocus(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return label->textInteractionFlags() & Qt::TextSelectableByKeyboard;
  }
  return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QLineEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
         qobject_cast<QTabBar*>(widget) || qobject_cast<QAbstractItemView*>(widget) ||
         qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QTextEdit*>(widget);
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;

  std::string Device() const { return m_roots->path() + "HANDHELD/"; }

  // Every window, once the device is found and its first reading shown.
  std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> Windows() {
    const auto sync = [](int page) {
      auto window = std::make_unique<CSyncWindow>();
      QSignalSpy shown(window.get(), &CSyncWindow::summaryShown);
      shown.wait(kWait);
      window->findChild<QTabWidget*>("pages")->setCurrentIndex(page);
      return window;
    };
    return {
        {"main window", [] { return std::make_unique<CTavrelDlg>(); }},
        {"About box", [] { return std::make_unique<CAboutDlg>(); }},
        {"settings", [] { return std::make_unique<CDlgSettings>(); }},
        {"upload", [] { return std::make_unique<CDlgUpload>(); }},
        {"record view",
         [this] {
           auto view = std::make_unique<CRecordViewDialog>(
               nullptr, MakeDeviceLayout(Device()), RecordKind::Car,
               QStringList{"编号", "号牌"},
               ListRow{"320100000001261215080001000001", "A12345"});
           QSignalSpy shown(view.get(), &CRecordViewDialog::photosShown);
           shown.wait(kWait);
           return view;
         }},
        {"download", [] { return std::make_unique<CDlgDownload>(); }},
        {"sync", [sync] { return sync(0); }},
        {"sync, journal page", [sync] { return sync(1); }},
        {"message box",
         [] {
           return std::unique_ptr<QWidget>(
               BuildMessageBox(nullptr, "127.0.0.1", "Tavrel").release());
         }},
    };
  }

 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
    sample::SampleOptions options;
    options.cars = 2;
    options.photoBytes = 0;
    sample::MakeSampleDevice(Device(), options);
    qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(Device()));
  }
  void cleanup() {
    qunsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  // Each input a screen reader meets says what it is, in either language, and no two of a window
  // say the same; no text is shown empty.
  void everyInputSaysWhatItIs() {
    for (const char* locale : {"zh_CN", "en_US"}) {
      const test::ScopedLocale language(locale);
      for (const auto& [name, open] : Windows()) {
        const std::unique_ptr<QWidget> window = open();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList inputs, faults;
        int nodes = 0;
        Walk(QAccessible::queryAccessibleInterface(window.get()), [&](QAccessibleInterface* node) {
          // A tab or a scroll bar's part is no object of its own: its parent's says where it is.
          const QObject* object = node->object() ? node->object() : node->parent()->object();
          const QString what =
              QString("%1 %2").arg(object->metaObject()->className(), object->objectName());
          const QString spoken = SpokenName(node);
          ++nodes;
          if (const auto* label = qobject_cast<const QLabel*>(node->object())) {
            // An empty text would be read out as its frame's title.
            if (label->text().isEmpty() && label->pixmap().isNull()) {
              faults << what + " is shown empty";
            }
          } else if (IsInput(node)) {
            if (spoken.isEmpty()) {
              faults << what + " has no name";
            } else if (inputs.contains(spoken)) {
              faults << what + " is called as another: " + spoken;
            }
            inputs << spoken;
          }
        });
        QVERIFY2(faults.isEmpty(), qPrintable(QString("%1, %2: %3").arg(locale, name,
                                                                        faults.join("; "))));
        QVERIFY2(nodes > 2, name);
      }
    }
  }

  // Each Tab stop shows that it has the focus: Tab never lands where the officer cannot see it.
  void noTabStopIsUnseen() {
    for (const auto& [name, open] : Windows()) {
      const std::unique_ptr<QWidget> window = open();
      window->show();
      QVERIFY(QTest::qWaitForWindowExposed(window.get()));
      int stops = 0;
      for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(window.get()) ||
            widget->focusProxy()) {
          continue;
        }
        ++stops;
        QVERIFY2(ShowsItsFocus(widget), qPrintable(QString("%1: %2 %3 takes the focus unseen")
                                                       .arg(name, widget->metaObject()->className(),
                                                            widget->objectName())));
      }
      QVERIFY2(stops > 0, name);
    }
  }

  // The sync window and its title bar fit the screen, in either language, with its rows at their
  // longest.
  void theSyncWindowFitsTheScreen() {
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size() * kScale, kScreenPixels);
    const QSize room = (QSizeF(kScreenPixels - QSize(0, kTitleBarPixels)) / kScale).toSize();
    for (const char* locale : {"zh_CN", "en_US"}) {
      const test::ScopedLocale language(locale);
      CSyncWindow sync;
      QSignalSpy shown(&sync, &CSyncWindow::summaryShown);
      QVERIFY(shown.wait(kWait));
      const auto say = [](const char* source) {
        return QCoreApplication::translate("tavrel::gui::CSyncWindow", source);
      };
      constexpr int kManyRecords = 9999;
      for (int k = 0; k < kRecordKindCount; ++k) {
        sync.findChild<QLabel*>(QString("kind-%1-waiting").arg(k))
            ->setText(say("%1 条待上传").arg(kManyRecords));
        sync.findChild<QLabel*>(QString("kind-%1-state").arg(k))
            ->setText(say("未完成，已上传 %1 条").arg(kManyRecords));
      }
      for (int i = 0; i < static_cast<int>(kBlacklists.size()); ++i) {
        sync.findChild<QLabel*>(QString("list-%1-copy").arg(i))
            ->setText(say("%1（非今日）").arg("2024-12-31 23:59"));
        sync.findChild<QLabel*>(QString("list-%1-state").arg(i))
            ->setText(QString::fromStdString(
                          BlacklistStatusText(BlacklistProgress::kDownloading, QtTranslate())) +
                      " 999.9 MiB");
      }
      sync.show();
      QVERIFY(QTest::qWaitForWindowExposed(&sync));
      const QSize size = sync.frameGeometry().size().expandedTo(sync.minimumSizeHint());
      QVERIFY2(size.width() <= room.width() && size.height() <= room.height(),
               qPrintable(QString("%1: %2×%3 in %4×%5")
                              .arg(locale)
                              .arg(size.width())
                              .arg(size.height())
                              .arg(room.width())
                              .arg(room.height())));
    }
  }
};

}  // namespace tavrel::gui

// A screen of 1280×800 device pixels at 1.5×, whatever the machine has.
int main(int argc, char** argv) {
  using tavrel::gui::kScale;
  using tavrel::gui::kScreenPixels;
  QTemporaryFile screens;
  if (!screens.open()) return 1;
  screens.write(QString(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1,)"
                        R"( "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                    .arg(kScreenPixels.width())
                    .arg(kScreenPixels.height())
                    .toUtf8());
  screens.flush();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
  qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
  QApplication app(argc, argv);
  QTEST_SET_MAIN_SOURCE_PATH
  tavrel::gui::AccessibilityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "accessibility_test.moc"
