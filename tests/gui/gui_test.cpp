// The Qt front end, offscreen: real dialogs, real clicks, boxes read through the hook.
#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <latch>
#include <thread>

#include "about_dialog.h"
#include "alert_box.h"
#include "artwork.h"
#include "chosen_settings.h"
#include "config/device_layout.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "dialog_units.h"
#include "download_dialog.h"
#include "main_window.h"
#include "message_box.h"
#include "record_view_dialog.h"
#include "sample_device.h"
#include "settings_dialog.h"
#include "shown_language.h"
#include "sync_window.h"
#include "support/read_only_device.h"
#include "support/scripted_peer.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "upload_dialog.h"
#include "util/alert.h"
#include "window_jobs.h"

namespace tavrel::gui {

namespace {

// The Latin words of a Chinese text are names (the product's, the program's, the platform's in
// the About box, the version's "V"), "IP" and the keys of accelerators, nothing else.
bool LatinWordsAreNames(QString text) {
  // Accelerator marks go first, so a key letter is not taken for a word: "采集信息上传(&U)" becomes
  // "采集信息上传" and passes.
  static const QRegularExpression accelerator(R"(\(&[A-Z]\)|\[&[0-9]\])");
  static const QRegularExpression word("[A-Za-z]+");
  // Compared with whole runs of letters, case included: "V1.0" gives the word "V", which is
  // listed, while "v" or "Version" would fail.
  static const QStringList names = {"Orlisk", "Tavrel", "V", "Windows", "Mobile", "IP"};
  text.remove(accelerator);
  for (QRegularExpressionMatchIterator words = word.globalMatch(text); words.hasNext();) {
    // One unlisted word settles it; a text without Latin letters never gets here and passes.
    if (!names.contains(words.next().captured())) return false;
  }
  return true;
}

}  // namespace

// One call of the message box hook, kept so that a test can check it afterwards.
struct ShownBox {
  QString text, caption;
  // Worked out inside the hook, on the thread that called it, since it could not be told later.
  bool onUiThread;
};

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it, so every
// test starts with settings of its own, an empty list of boxes and the recording hook in place.
// The helpers stay outside the slots section, or they would be run as tests too.
class GuiTest : public QObject {
  Q_OBJECT

 private:
  // Filled by the hook without a lock, so it relies on boxes being shown on the UI thread; the
  // alert test checks that through onUiThread.
  std::vector<ShownBox> m_boxes;
  std::unique_ptr<test::ScopedSettings> m_settings;

  // Controls carry their numeric id, in decimal, as object name. The search covers nested
  // children, and the result is null unless both the name and the type T match.
  template <class T>
  T* Control(QWidget* dialog, int id) {
    return dialog->findChild<T*>(QString::number(id));
  }

  // Closes the next modal dialog once it is up; true when one came up.
  void CloseNextModal(bool* seen) {
    *seen = false;
    // Must be set up before the call that opens the dialog: that call blocks in an event loop of
    // its own, and the zero timer fires from there. The flag is written through the pointer, so it
    // has to outlive the timer.
    QTimer::singleShot(0, [seen] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        *seen = modal->inherits("tavrel::gui::CAboutDlg");
        static_cast<QDialog*>(modal)->reject();
      }
    });
  }

 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    m_boxes.clear();
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption) {
      m_boxes.push_back({text, caption, QThread::currentThread() == qApp->thread()});
    });
  }
  void cleanup() {
    // The hook captures this object, so it is taken out before the test's settings go and does not
    // stay behind after the last test.
    SetMessageBoxHook(nullptr);
    m_settings.reset();
  }

  void dialogUnitsGiveTheTemplateSizes() {
    // At this font both directions scale by 1.5: 480 x 240 units give 720 x 360 pixels.
    QCOMPARE(DluSize(DialogFont::kSong9pt, 480, 240), QSize(720, 360));
    // Halves round up: 387 * 1.5 = 580.5 gives 581 and 25 * 1.5 = 37.5 gives 38, while 52 and 80
    // come out whole as 78 and 120.
    QCOMPARE(DluRect(DialogFont::kSong9pt, 387, 52, 80, 25), QRect(581, 78, 120, 38));
  }

  void picturesAreDrawnAtTheDevicePixelRatio() {
    const struct {
      int id;
      // The size at ratio 1; the pixel sizes expected below are derived from it.
      QSize size;
    } pictures[] = {{kMainBackground, {720, 360}}, {kUploadBanner, {605, 60}},
                    {kDownloadBanner, {605, 60}}, {kIcon, {96, 96}}};
    for (const auto& picture : pictures) {
      for (qreal ratio : {1.0, 1.5, 2.0}) {
        const QImage image = DialogArtwork(picture.id, ratio);
        const QString what = QString("picture %1 at %2").arg(picture.id).arg(ratio);
        QVERIFY2(image.devicePixelRatio() == ratio, qPrintable(what));
        // A fraction of a pixel is rounded up: the 605 wide banner at 1.5 is 907.5, so the image
        // must be 908 pixels wide.
        QVERIFY2(image.size() == QSize(qCeil(picture.size.width() * ratio),
                                       qCeil(picture.size.height() * ratio)),
                 qPrintable(what));
      }
      if (picture.id == kIcon) continue;  // the window icon is not painted on a dialog
      // Painted where the screen has that many device pixels, each lands on one: no scaling.
      for (qreal ratio : {1.0, 2.0}) {
        // Only whole ratios are painted, so the picture's size times the ratio is a whole number
        // of pixels, as in 1440 x 720 for the main background at 2.
        QImage screen(picture.size * ratio, QImage::Format_RGB888);
        // Makes the painter's coordinates logical ones, so the picture is painted at its size for
        // ratio 1 and still fills the larger image. The comparison below also looks at the ratio.
        screen.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels; with a known fill, a spot the painting misses shows
        // up as a difference instead of as chance.
        screen.fill(Qt::black);
        {
          // The inner block ends the painter before the image it paints on is compared.
          QPainter painter(&screen);
          PaintDialogBitmap(nullptr, painter, picture.id);
        }
        QCOMPARE(screen, DialogArtwork(picture.id, ratio));
      }
    }
    // A ratio of zero and an id without a picture both give a null image, not an empty picture of
    // some size.
    QVERIFY(DialogArtwork(kMainBackground, 0).isNull());
    QVERIFY(DialogArtwork(135, 1).isNull());
  }

  void iconIsDrawnAtEachSize() {
    for (int size : {16, 32, 256}) {
      const QImage icon = IconArtwork(size);
      QCOMPARE(icon.size(), QSize(size, size));
      QCOMPARE(icon.devicePixelRatio(), 1.0);
      // The shield's middle is filled, its corners are see-through.
      QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
      // The corner looked at is the bottom left one.
      QCOMPARE(qAlpha(icon.pixel(0, size - 1)), 0);
    }
  }

  void firstStartWritesTheSettingsFile() {
    // Checked before the dialog exists, so that the file found afterwards must come from its
    // constructor.
    QVERIFY(!test::PathExists(m_settings->file()));
    CTavrelDlg dialog;
    QVERIFY(test::PathExists(m_settings->file()));
    QCOMPARE(QString::fromStdString(GetUploadServer()), QString("127.0.0.1:8001"));
    QCOMPARE(dialog.windowTitle(), QString("Orlisk-上传与下载 V1.0"));
    QCOMPARE(dialog.size(), QSize(720, 360));
    QCOMPARE(Control<QPushButton>(&dialog, 1006)->text(), QString("采集信息上传(&U)"));
    QCOMPARE(Control<QPushButton>(&dialog, 1045)->text(), QString("退 出(&E)"));
  }

  // tavrel --config FILE: a file that could not be kept is refused with a box saying why, and the
  // settings stay where they were.
  void aSettingsFileThatCannotBeKeptIsRefused() {
    test::TempDir folder;
    test::MakeDirs(folder.File("locked"));
    test::ReadOnlyDevice locked(folder.File("locked"));
    struct Case {
      std::string file;
      QString reason;
    };
    std::vector<Case> cases = {{folder.File("none/config.ini"), "文件夹不存在"}};
    // Where the folder cannot be made read-only, this case is left out and only the missing folder
    // is tried.
    if (locked.MakeReadOnly()) cases.push_back({folder.File("locked/config.ini"), "文件夹不可写"});
    for (const Case& c : cases) {
      m_boxes.clear();
      QVERIFY(!UseChosenSettingsFile(c.file));
      QCOMPARE(m_boxes.size(), size_t(1));
      QCOMPARE(m_boxes[0].text, "无法使用设置文件 " + QString::fromStdString(c.file) + "：" + c.reason);
      QCOMPARE(m_boxes[0].caption, QString("Tavrel"));
      // A refusal must leave the path in use alone, not just report the error.
      QCOMPARE(GetSettingsFilePath(), m_settings->file());
    }

    m_boxes.clear();
    const std::string usable = folder.File("config.ini");
    QVERIFY(UseChosenSettingsFile(usable));
    QVERIFY(m_boxes.empty());
    QCOMPARE(GetSettingsFilePath(), usable);
    // The chosen path is in effect beyond this dialog-free call, so the test's own settings file
    // is put back by hand.
    UseSettingsFile(m_settings->file());
  }

  void serviceLineShowsTheTrimmedAnswer() {
    test::SimServers sim({}, "  \r\n 025-84420000 \r\n");
    EnsureDefaultSettings();
    // Comes after the defaults are written and before the window is built, because the window asks
    // for the service line as it starts.
    sim.UseInSettings();
    CTavrelDlg dialog;
    // The answer comes in later through the event loop, so the label is polled while events are
    // handled.
    QTRY_COMPARE(Control<QLabel>(&dialog, 1046)->text(), QString("客服电话：025-84420000"));
  }

  void serviceLineStaysEmptyWhenTheServiceIsDown() {
    EnsureDefaultSettings();
    SetUploadPort("1");
    CTavrelDlg dialog;
    // Attaching the spy after the constructor is early enough because the signal is emitted from
    // the event loop, which runs again only in wait().
    QSignalSpy shown(&dialog, &CTavrelDlg::serviceInfoShown);
    QVERIFY(shown.wait(15000));
    QCOMPARE(Control<QLabel>(&dialog, 1046)->text(), QString());
    // An answer of nothing but white space counts as no answer: the label stays empty instead of
    // showing the prefix "客服电话：" alone.
    dialog.OnServiceInfo(" \t\r\n ");
    QCOMPARE(Control<QLabel>(&dialog, 1046)->text(), QString());
    dialog.OnServiceInfo("\n12345\n");
    QCOMPARE(Control<QLabel>(&dialog, 1046)->text(), QString("客服电话：12345"));
  }

  void serviceLineDropsUnicodeWhiteSpace() {
    // The same answers the command line trims (TrimWhiteSpace in the core).
    const struct {
      const char* answer;
      const char* shown;
    } cases[] = {
        {"\u3000025-84420000\u3000", "客服电话：025-84420000"},
        {"\u00A0 客服 12345\u2003\r\n", "客服电话：客服 12345"},
        {"\u3000\u00A0\r\n", ""},
    };
    CTavrelDlg dialog;
    for (const auto& c : cases) {
      dialog.OnServiceInfo(c.answer);
      QCOMPARE(Control<QLabel>(&dialog, 1046)->text(), QString(c.shown));
    }
  }

  void mainWindowAsksForMinimiseAndCloseOnly() {
    CTavrelDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // What the window manager is asked for: without CustomizeWindowHint it adds its defaults.
    QCOMPARE(dialog.windowHandle()->flags(),
             Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  }

  void messageBoxHasChineseOkAndNoIcon() {
    QWidget owner;
    // The box is built but not run, so its parts can be read without a modal loop and without the
    // hook.
    const std::unique_ptr<QMessageBox> box = BuildMessageBox(&owner, "设置失败，请重新设置", "提示");
    QCOMPARE(box->windowTitle(), QString("提示"));
    QCOMPARE(box->text(), QString("设置失败，请重新设置"));
    QCOMPARE(box->parentWidget(), &owner);
    QCOMPARE(box->buttons().size(), qsizetype(1));
    QCOMPARE(box->button(QMessageBox::Ok)->text(), QString("确定"));
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QVERIFY(box->iconPixmap().isNull());
  }

  // Every window speaks the language of the locale, whole: under an English locale no Chinese
  // is left, by default no English word but a name or an accelerator's key.
  void windowsSpeakTheLanguageOfTheLocale() {
    EnsureDefaultSettings();
    test::TempDir device;
    sample::SampleOptions options;
    options.cars = 1;
    options.photoBytes = 200;  // not pictures: the record view names them
    sample::MakeSampleDevice(device.path(), options);
    const struct {
      const char* name;
      // Each entry builds its window anew, because the texts are looked at once per locale.
      std::function<std::unique_ptr<QWidget>()> open;
    } windows[] = {
        {"main window",
         [] {
           auto window = std::make_unique<CTavrelDlg>();
           window->OnServiceInfo("025-84420000");
           return window;
         }},
        {"About box", [] { return std::make_unique<CAboutDlg>(); }},
        {"settings", [] { return std::make_unique<CDlgSettings>(); }},
        {"upload", [] { return std::make_unique<CDlgUpload>(); }},
        {"download", [] { return std::make_unique<CDlgDownload>(); }},
        {"device sync",
         [&device] {
           // Set only while this window looks for devices and cleared once its summary is there,
           // so the windows opened afterwards do not see the sample device.
           qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(device.path()));
           auto window = std::make_unique<CSyncWindow>();
           QSignalSpy shown(window.get(), &CSyncWindow::summaryShown);
           // The texts are collected only after the summary has arrived, since part of them
           // depends on what was read from the device.
           shown.wait(15000);
           qunsetenv("TAVREL_DEVICE_ROOTS");
           return window;
         }},
        {"record view",
         [&device] {
           auto view = std::make_unique<CRecordViewDialog>(
               nullptr, MakeDeviceLayout(device.path()), RecordKind::Car, QStringList(),
               ListRow{"320100000001261215080001000001"});
           QSignalSpy shown(view.get(), &CRecordViewDialog::photosShown);
           shown.wait(15000);
           return view;
         }},
        {"message box",
         [] {
           // The text is an address and the caption is empty, so what the language check judges is
           // the text the box adds itself, such as its button.
           return std::unique_ptr<QWidget>(BuildMessageBox(nullptr, "127.0.0.1", "").release());
         }},
    };
    for (const char* locale : {"en_US", "zh_CN"}) {
      // Has to be in force before the window is built, since the texts are chosen while it is set
      // up.
      const test::ScopedLocale language(locale);
      const bool english = QByteArray(locale).startsWith("en");
      for (const auto& window : windows) {
        const std::unique_ptr<QWidget> shown = window.open();
        const QStringList texts = test::ShownTexts(shown.get());
        // Keeps the loop below from passing for a window that yielded no texts to check.
        QVERIFY2(texts.size() > 1, window.name);
        for (const QString& text : texts) {
          const QString at = QString("%1, %2: %3").arg(locale, window.name, text);
          QVERIFY2(english ? !test::HasCjk(text) : LatinWordsAreNames(text), qPrintable(at));
        }
      }
    }
  }

  void closingDoesNotWaitForTheWorker() {
    // The worker is still waiting for an answer when the window goes; its late answer is dropped.
    test::ScriptedPeer silent({test::PeerScript{{}, std::chrono::milliseconds(0), true}});
    EnsureDefaultSettings();
    SetUploadIp("127.0.0.1");
    SetUploadPort(std::to_string(silent.port()));
    { CTavrelDlg dialog; }
    // Handles events for a moment with the window gone, so that anything still addressed to it
    // would turn up within this test.
    QTest::qWait(50);
  }

  void escapeAndExitButtonClose() {
    {
      CTavrelDlg dialog;
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      // The exit button has the focus from the start; the check needs an exposed window, as focus
      // is given only then.
      QCOMPARE(QApplication::focusWidget(), Control<QWidget>(&dialog, 1045));
      QTest::keyClick(&dialog, Qt::Key_Escape);
      QVERIFY(!dialog.isVisible());
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }
    CTavrelDlg dialog;
    dialog.show();
    QTest::mouseClick(Control<QPushButton>(&dialog, 1045), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
  }

  void systemMenuCommandsOpenTheAboutBox() {
    CTavrelDlg dialog;
    // The ids 16, 17 and 31 (0x10, 0x11 and 0x1F) differ only in the low four bits and all open
    // the box; 32 (0x20) is the first id beyond them and is not handled.
    for (unsigned id : {16u, 17u, 31u}) {
      bool seen = false;
      // Must precede the command, which does not return until the box is closed.
      CloseNextModal(&seen);
      QVERIFY(dialog.HandleSystemCommand(id));
      QVERIFY2(seen, qPrintable(QString::number(id)));
    }
    QVERIFY(!dialog.HandleSystemCommand(32));
    QVERIFY(!dialog.HandleSystemCommand(0xF060));
  }

  void settingsDialogValidatesInOrderAndTrims() {
    EnsureDefaultSettings();
    CDlgSettings dialog;
    auto* uploadIp = Control<QLineEdit>(&dialog, 1015);
    QCOMPARE(uploadIp->text(), QString("127.0.0.1"));
    // Two blanks, not an empty string: a field with only spaces has to count as missing. With all
    // four blank, one click must report the first field alone.
    for (int id : {1015, 1016, 1017, 1018}) Control<QLineEdit>(&dialog, id)->setText("  ");
    QTest::mouseClick(Control<QPushButton>(&dialog, 1020), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].text, QString("请输入上传服务器IP地址"));
    QCOMPARE(m_boxes[0].caption, QString("提示"));

    const char* expected[] = {"请输入上传服务器端口号", "请输入下载服务器IP地址",
                              "请输入下载服务器端口号"};
    const std::string before = test::ReadFile(m_settings->file());
    uploadIp->setText("  10.0.0.9 ");
    // Each round clicks, expects the complaint about field 1016 + i, then fills that field so the
    // next click gets one step further. After the third round all four fields have a value.
    for (int i = 0; i < 3; ++i) {
      QTest::mouseClick(Control<QPushButton>(&dialog, 1020), Qt::LeftButton);
      QCOMPARE(m_boxes.back().text, QString(expected[i]));
      // "80a" is taken as a port, so the dialog asks only that the field is not blank, not that it
      // is a number.
      Control<QLineEdit>(&dialog, 1016 + i)->setText(i == 0 ? "80a" : "x");
    }
    QCOMPARE(test::ReadFile(m_settings->file()), before);  // nothing written meanwhile
    QTest::mouseClick(Control<QPushButton>(&dialog, 1020), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(QString::fromStdString(GetUploadIp()), QString("10.0.0.9"));
    QCOMPARE(QString::fromStdString(GetUploadPort()), QString("80a"));
  }

  void settingsDialogEnterAndCancelWriteNothing() {
    EnsureDefaultSettings();
    const std::string before = test::ReadFile(m_settings->file());
    {
      CDlgSettings dialog;
      dialog.show();
      Control<QLineEdit>(&dialog, 1015)->setText("9.9.9.9");
      // Enter in a field closes the dialog without saving, unlike Enter on the save button, which
      // the next test covers.
      QTest::keyClick(Control<QLineEdit>(&dialog, 1015), Qt::Key_Return);
      QVERIFY(!dialog.isVisible());
    }
    {
      CDlgSettings dialog;
      dialog.show();
      Control<QLineEdit>(&dialog, 1015)->setText("9.9.9.9");
      QTest::mouseClick(Control<QPushButton>(&dialog, 1019), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
    }
    // The whole file is compared, so a rewrite that changed any other byte would be noticed too.
    QCOMPARE(test::ReadFile(m_settings->file()), before);
    QVERIFY(m_boxes.empty());
  }

  void settingsDialogEnterOnAButtonPressesIt() {
    EnsureDefaultSettings();
    const struct {
      Qt::Key key;
      int button;
      bool saved;
    } cases[] = {
        {Qt::Key_Return, 1020, true},
        {Qt::Key_Enter, 1020, true},
        {Qt::Key_Space, 1020, true},
        {Qt::Key_Return, 1019, false},
    };
    for (const auto& c : cases) {
      const QString at = QString("key %1 on %2").arg(c.key).arg(c.button);
      QVERIFY(SetUploadIp("127.0.0.1"));
      CDlgSettings dialog;
      dialog.show();
      Control<QLineEdit>(&dialog, 1015)->setText("10.2.2.2");
      auto* button = Control<QPushButton>(&dialog, c.button);
      button->setFocus();
      // Sent to the button itself, as the same key in a field has another effect.
      QTest::keyClick(button, c.key);
      QVERIFY2(!dialog.isVisible(), qPrintable(at));
      QCOMPARE(dialog.result(), int(c.saved ? QDialog::Accepted : QDialog::Rejected));
      QCOMPARE(QString::fromStdString(GetUploadIp()), QString(c.saved ? "10.2.2.2" : "127.0.0.1"));
    }
    QVERIFY(m_boxes.empty());
  }

  void settingsDialogReportsAFailedWrite() {
    EnsureDefaultSettings();
    // A read-only file makes the save fail. The dialog then has to stay open with the typed value,
    // and the stored address has to remain the old one.
    QCOMPARE(chmod(m_settings->file().c_str(), 0444), 0);
    CDlgSettings dialog;
    dialog.show();
    Control<QLineEdit>(&dialog, 1015)->setText("10.1.1.1");
    QTest::mouseClick(Control<QPushButton>(&dialog, 1020), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].text, QString("设置失败，请重新设置"));
    QVERIFY(dialog.isVisible());
    QCOMPARE(QString::fromStdString(GetUploadIp()), QString("127.0.0.1"));
  }

  void settingsDialogKeepsChangesMadeMeanwhile() {
    EnsureDefaultSettings();
    CDlgSettings dialog;
    SetDownloadIp("10.9.9.9");  // another window, or an edit by hand, while this one is open
    Control<QLineEdit>(&dialog, 1016)->setText("9001");
    QTest::mouseClick(Control<QPushButton>(&dialog, 1020), Qt::LeftButton);
    QVERIFY(m_boxes.empty());
    QCOMPARE(QString::fromStdString(GetUploadPort()), QString("9001"));
    QCOMPARE(QString::fromStdString(GetDownloadIp()), QString("10.9.9.9"));
  }

  // A value copied from an older PC in the handheld's code page shows readable; left as it is,
  // its bytes stay in the file when another field is applied. Changed, it is written as shown.
  void settingsDialogKeepsTheBytesOfAFieldLeftAsItWas() {
    // These bytes are not valid UTF-8, so reading them as such and saving the result would damage
    // them for good.
    const std::string gbk = "\xB7\xFE\xCE\xF1\xC6\xF7";  // 服务器
    const struct {
      const char* section;
      const char* key;
      // The field that shows the old bytes, followed by the field typed into. In the last row they
      // are the same one, and there the value is expected in UTF-8 instead of the old bytes.
      int field;
      int changed;
      const char* typed;
      std::string written;
    } cases[] = {
        {"upload", "ip", 1015, 1018, "9001", gbk},
        {"download", "ip", 1017, 1016, "9002", gbk},
        {"upload", "port", 1016, 1017, "10.0.0.3", gbk},
        {"download", "ip", 1017, 1017, "服务器2", "服务器2"},
    };
    for (const auto& c : cases) {
      const QString at = QString("%1 %2, typed into %3").arg(c.section, c.key).arg(c.changed);
      // Every row starts from a new file with default values, so bytes planted by the row before
      // cannot satisfy this one.
      std::remove(m_settings->file().c_str());
      EnsureDefaultSettings();
      QVERIFY(WriteIniValue(m_settings->file(), c.section, c.key, gbk));
      CDlgSettings dialog;
      QCOMPARE(Control<QLineEdit>(&dialog, c.field)->text(), QString("服务器"));
      Control<QLineEdit>(&dialog, c.changed)->setText(c.typed);
      QTest::mouseClick(Control<QPushButton>(&dialog, 1020), Qt::LeftButton);
      QVERIFY2(dialog.result() == QDialog::Accepted, qPrintable(at));
      const std::string file = test::ReadFile(m_settings->file());
      // Proves that the save took place; otherwise the untouched bytes below would pass for a file
      // nobody had written.
      QVERIFY2(file.find(c.typed) != std::string::npos, qPrintable(at));
      QVERIFY2(file.find("\xEF\xBF\xBD") == std::string::npos, qPrintable(at));  // no U+FFFD
      QVERIFY2(ReadIniValue(m_settings->file(), c.section, c.key) == c.written, qPrintable(at));
    }
    QVERIFY(m_boxes.empty());
  }

  void alertsFromAWorkerShowOnTheUiThreadAndWait() {
    InstallGuiAlertHook();
    // Without a caption of its own, the box says "error" in the user's language.
    const struct {
      const char* locale;
      std::string caption;
      QString shown;
    } cases[] = {{"zh_CN", "", "错误"},
                 {"en_US", "", "Error"},
                 {"en_US", "CSqlStatement::Execute", "CSqlStatement::Execute"}};
    for (const auto& c : cases) {
      const test::ScopedLocale language(c.locale);
      m_boxes.clear();
      // Shared between the worker and this thread, hence atomic. It is set only after Alert() has
      // returned, that is, once the box has been dealt with.
      std::atomic<bool> returned{false};
      std::thread worker([&] {
        Alert("CSqlStatement::NextRow SQLITE_BUSY", c.caption);
        returned = true;
      });
      // Polling keeps the event loop running, and the box needs it to show. Joining first would
      // block this thread while the worker waits for it.
      QTRY_VERIFY(returned.load());
      worker.join();
      QCOMPARE(m_boxes.size(), size_t(1));
      QCOMPARE(m_boxes[0].text, QString("CSqlStatement::NextRow SQLITE_BUSY"));
      QCOMPARE(m_boxes[0].caption, c.shown);
      QVERIFY(m_boxes[0].onUiThread);
    }
    SetAlertHook(nullptr);
  }

  void aJobWaitingForAnAlertIsStoppedAndJoined() {
    InstallGuiAlertHook();
    QWidget window;
    {
      // Declared before the jobs, so it is destroyed after them: their destructor joins the thread
      // that still refers to it. The later tests keep the same order.
      std::latch started(1);
      WindowJobs jobs(&window);
      jobs.Start([&started](std::stop_token) {
        started.count_down();
        Alert("CSqlStatement::Execute SQLITE_BUSY", "错误");
      });
      // Makes sure the job is running before the block ends, so that the stop reaches a started
      // job and not one that never got going.
      started.wait();
    }  // joined while the window's thread handles nothing: the stop ended the wait
    SetAlertHook(nullptr);
    // Only here does this thread handle events again, so the box that was queued for it appears
    // now, after the job that asked for it has ended.
    QTRY_COMPARE(m_boxes.size(), size_t(1));  // the box is still shown
  }

  void jobReportsArriveInOrderWithoutTheJobWaiting() {
    QWidget window;
    // Changed only by the posted functions, which run on this thread, so it needs no lock; the
    // worker merely passes its address along.
    std::vector<int> applied;
    std::latch ended(1);
    WindowJobs jobs(&window);
    jobs.Start([&applied, &ended, reports = jobs.reports()](std::stop_token) {
      for (int i = 0; i < 100; ++i) reports.Post([&applied, i] { applied.push_back(i); });
      ended.count_down();
    });
    // Blocks the only thread that could apply a report. If Post() waited for its report to be
    // applied, the job would never reach the count down and the test would hang here.
    ended.wait();  // no event handled meanwhile
    QVERIFY(applied.empty());
    QTRY_COMPARE(applied.size(), size_t(100));
    for (int i = 0; i < 100; ++i) QCOMPARE(applied[static_cast<std::size_t>(i)], i);
  }

  void reportsWaitingWhenTheWindowGoesAreDropped() {
    // On the heap, so that the test can destroy it at a chosen moment while a report is still
    // waiting.
    auto window = std::make_unique<QWidget>();
    bool applied = false;
    // A plain bool is enough: the worker sets it before the count down, and this thread reads it
    // only after waiting on the latch.
    bool posted = false;
    {
      std::latch done(1);
      WindowJobs jobs(window.get());
      jobs.Start([&applied, &posted, &done, reports = jobs.reports()](std::stop_token) {
        posted = reports.Post([&applied] { applied = true; });
        done.count_down();
      });
      done.wait();
    }
    window.reset();
    // Delivers whatever is still queued, so that a report which outlived the window would run now
    // and set the flag.
    QCoreApplication::sendPostedEvents();
    // The report was accepted while the window was alive, so its absence comes from the window
    // going and not from a refused post.
    QVERIFY(posted);
    QVERIFY(!applied);
  }
};

}  // namespace tavrel::gui

// Supplies main() with a QApplication and runs the tests in the order they are declared. The
// generated moc code is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(tavrel::gui::GuiTest)
#include "gui_test.moc"
