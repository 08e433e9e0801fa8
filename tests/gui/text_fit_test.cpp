// Every English text fits the control that shows it, at the control's size: the template windows'
// labels, buttons, radio buttons and frames (the texts they hold when they open and the ones the
// jobs put in later), and the sync window's rows. The Chinese texts are the templates' own and
// are not measured here.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include "config/settings.h"
#include "device_drive_combo.h"
#include "download_dialog.h"
#include "job_texts.h"
#include "main_window.h"
#include "qt_translate.h"
#include "sample_device.h"
#include "shown_language.h"
#include "support/temp_dir.h"
#include "sync_window.h"
#include "upload_dialog.h"

namespace tavrel::gui {

namespace {

constexpr int kWait = 60000;  // ms; generous for a loaded machine, never reached when all is well
// The most records a kind is counted with: an end of shift's worth and more.
constexpr int kManyRecords = 9999;

QString WithoutMnemonic(QString text) {
  text.replace("&&", QChar(0x1));
  text.remove('&');
  text.replace(QChar(0x1), '&');
  return text;
}

// The width `text` needs in `widget` and the width the widget has for it; nothing for a widget
// that shows no text of its own.
struct Room {
  int needed = 0;
  int available = 0;
};

std::optional<Room> RoomFor(QWidget* widget, const QString& text) {
  const QFontMetrics metrics = widget->fontMetrics();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->wordWrap()) return std::nullopt;
    const QString shown = label->buddy() ? WithoutMnemonic(text) : text;
    return Room{metrics.horizontalAdvance(shown),
                label->contentsRect().width() - 2 * label->margin()};
  }
  if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = radio->text();
    const QRect contents = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option,
                                                          radio);
    return Room{metrics.horizontalAdvance(WithoutMnemonic(text)), contents.width()};
  }
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    return Room{metrics.horizontalAdvance(WithoutMnemonic(text)), button->width() - 2 * margin};
  }
  if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = text;
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title =
        group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
    return Room{title.right() + 1, group->width()};
  }
  return std::nullopt;
}

QString TextOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return {};
}

QString Words(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

class TextFitTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;
  QStringList m_cut;

  // Notes every text of `window`'s controls that does not fit, and every text of `more` in the
  // control of that name.
  void Measure(const char* name, QWidget* window,
               const std::vector<std::pair<QString, QStringList>>& more = {}) {
    auto check = [&](QWidget* widget, const QString& text) {
      if (text.isEmpty() || !widget->isVisibleTo(window)) return;
      if (const std::optional<Room> room = RoomFor(widget, text);
          room && room->needed > room->available) {
        m_cut << QString("%1, %2 \"%3\": needs %4 px, has %5")
                     .arg(name, widget->objectName(), text)
                     .arg(room->needed)
                     .arg(room->available);
      }
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) check(widget, TextOf(widget));
    for (const auto& [object, texts] : more) {
      QWidget* widget = window->findChild<QWidget*>(object);
      QVERIFY2(widget, qPrintable(object));
      for (const QString& text : texts) check(widget, text);
    }
  }

 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
    m_cut.clear();
  }
  void cleanup() {
    qunsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  void englishTextsFitTheirControls() {
    const test::ScopedLocale english("en_US");
    const Translate& words = QtTranslate();

    {
      CTavrelDlg main;
      main.OnServiceInfo("025-84420000");
      main.show();
      Measure("main window", &main);
    }
    {
      CDlgUpload upload;
      upload.show();
      QStringList counts{QCoreApplication::translate("tavrel::gui::CDlgUpload", "正在查询，请稍后..."),
                         QCoreApplication::translate("tavrel::gui::CDlgUpload", "共 0 条未上传信息"),
                         QCoreApplication::translate("tavrel::gui::CDlgUpload", "正在停止..."),
                         QCoreApplication::translate("tavrel::gui::CDlgUpload", "正在上传(%1/%2)...")
                             .arg(kManyRecords)
                             .arg(kManyRecords),
                         QCoreApplication::translate("tavrel::gui::CDlgUpload", "正在等待另一个上传")};
      for (int k = 0; k < kRecordKindCount; ++k) {
        counts << Words(PendingCountText(kManyRecords, static_cast<RecordKind>(k), words));
      }
      Measure("upload", &upload, {{"1005", counts}});
    }
    {
      CDlgDownload download;
      download.show();
      QStringList states{Words(NotDownloadedText(words))};
      for (BlacklistProgress code :
           {BlacklistProgress::kDownloading, BlacklistProgress::kUpdating,
            BlacklistProgress::kCleaning, BlacklistProgress::kSucceeded,
            BlacklistProgress::kDownloadFailed, BlacklistProgress::kUpdateFailed}) {
        states << Words(BlacklistStatusText(code, words));
      }
      std::vector<std::pair<QString, QStringList>> more;
      for (const char* id : {"1034", "1035", "1036", "1037", "1038", "1051", "1052", "1053"}) {
        more.push_back({id, states});
      }
      Measure("download", &download, more);
    }
    {
      sample::SampleOptions options;
      options.cars = 1;
      sample::MakeSampleDevice(m_roots->path(), options);
      qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(m_roots->path()));
      CSyncWindow sync;
      QSignalSpy shown(&sync, &CSyncWindow::summaryShown);
      QVERIFY(shown.wait(kWait));
      sync.show();
      QVERIFY(QTest::qWaitForWindowExposed(&sync));
      Measure("sync", &sync);
    }
    for (const QString& cut : m_cut) qWarning().noquote() << cut;  // whole: a failure's text is cut
    QVERIFY2(m_cut.isEmpty(), "texts cut, listed above");
  }
};

}  // namespace tavrel::gui

QTEST_MAIN(tavrel::gui::TextFitTest)
#include "text_fit_test.moc"
