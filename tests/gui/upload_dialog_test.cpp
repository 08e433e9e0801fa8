// The upload dialog, offscreen, with the real jobs against the simulator in the test process.
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "alert_box.h"
#include "config/device_layout.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "device_drive_combo.h"
#include "dialog_units.h"
#include "end_of_run.h"
#include "message_box.h"
#include "record_list_model.h"
#include "record_view_dialog.h"
#include "sample_device.h"
#include "shown_language.h"
#include "support/scripted_peer.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"
#include "upload/upload_lock.h"
#include "upload_dialog.h"
#include "util/alert.h"
#include "util/text.h"

namespace tavrel::gui {

// Qt Test calls the private slots one by one, with init before and cleanup after each, so no test
// relies on what another left behind. A test fills a device root, builds the dialog and drives it
// through its controls. Jobs report back through the event loop: a plain QCOMPARE straight after a
// call sees the state before the job's results, and a QTRY macro spins the loop until they are in.
class UploadDialogTest : public QObject {
  Q_OBJECT

 private:
  // Filled by the hook that init installs, in the order the boxes came up. Tests check both the
  // size and the order, so an unexpected box fails them as much as a missing one.
  std::vector<std::pair<QString, QString>> m_boxes;  // text, caption
  // Made anew for each test. Tests with a scripted server write its port to this object's file(),
  // and do so before they press the upload button.
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::unique_ptr<test::TempDir> m_roots;

  template <class T = QWidget>
  T* Control(QWidget* dialog, int id) {
    // The controls carry their numeric id as object name, so 1006 is found as "1006". The type has
    // to match as well: asking for a QLabel under a button's id gives null, as does an id that no
    // child has.
    return dialog->findChild<T*>(QString::number(id));
  }
  // A folder for device roots, listed as candidates: "a/", "device/", "z/".
  std::string Root(const std::string& name) { return m_roots->path() + name + "/"; }
  // Gives all five kinds the same number of records, so a test can switch kind and still know the
  // count to expect. Photos are 200 bytes of filler, a size that shows up again in the record
  // view's texts.
  void MakeDevice(const std::string& name, int records = 3) {
    sample::SampleOptions options;
    options.cars = options.persons = options.articles = options.checkPersons =
        options.checkCars = records;
    options.photoBytes = 200;
    sample::MakeSampleDevice(Root(name), options);
  }
  QString CountText(CDlgUpload& dialog) { return Control<QLabel>(&dialog, 1005)->text(); }
  // Writes `plate` into the plate field of the device's car record `id`, byte for byte.
  void SetPlate(const std::string& id, const std::string& plate) {
    // Callers run this before they build the dialog, because the dialog lists the records on
    // opening and would otherwise show the old plate.
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(sample::DeviceLayout(Root("device")).dezDb.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE T_DEZ_CJCAR SET F_CARCODE=? WHERE F_CARID=?", -1, &update,
                       nullptr);
    // The plate is bound with its explicit length, so line breaks and bytes that are not UTF-8
    // reach the database unchanged. SQLITE_STATIC makes SQLite keep the pointer instead of a copy,
    // which holds here because both strings outlive the step.
    sqlite3_bind_text(update, 1, plate.data(), static_cast<int>(plate.size()), SQLITE_STATIC);
    sqlite3_bind_text(update, 2, id.c_str(), -1, SQLITE_STATIC);
    QCOMPARE(sqlite3_step(update), SQLITE_DONE);
    // The statement has to be finalized first: sqlite3_close refuses with SQLITE_BUSY while one is
    // still open, and the connection would stay on the file the dialog is about to read.
    sqlite3_finalize(update);
    sqlite3_close(db);
  }
  // An upload answer of the service's `operation`.
  static std::string SoapAnswer(const std::string& operation, const std::string& result) {
    // The operation's name goes into both element names: "uploadCar" with "0" gives
    // uploadCarResponse around uploadCarResult around 0.
    const std::string body =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
        operation + "Response><" + operation + "Result>" + result + "</" + operation +
        "Result></" + operation + "Response></soap:Body></soap:Envelope>";
    // Content-Length counts the bytes of the body alone, so it is taken from the finished body.
    // Head and body are returned as one string, which lets a script hold back the whole answer at
    // once.
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  }
  // Keeps the model's order, so the front is the top row of the list.
  std::vector<std::string> Ids(CDlgUpload& dialog) {
    std::vector<std::string> ids;
    for (const RecordRow& row : dialog.listModel()->Records()) ids.push_back(row.id);
    return ids;
  }
  // The texts of the record view that `ask` opens, read once it is up and before it is closed;
  // empty when none opens.
  QStringList RecordViewTexts(const std::function<void()>& ask) {
    // The `ask` callback has to block until the view is closed, as a modal dialog's own event loop
    // does. The timer fires inside that loop, reads the labels and rejects the view, which lets
    // `ask` return. If nothing opens, `ask` returns by itself and the timer dies with this
    // function, leaving the list empty.
    QStringList texts;
    QTimer watch;
    watch.setInterval(10);
    connect(&watch, &QTimer::timeout, [&] {
      auto* view = qobject_cast<CRecordViewDialog*>(QApplication::activeModalWidget());
      if (!view) return;
      // Stopped before the view is rejected, so a later tick cannot read the labels a second time.
      watch.stop();
      for (QLabel* label : view->findChildren<QLabel*>()) texts << label->text();
      view->reject();
    });
    watch.start();
    ask();
    return texts;
  }
  // Picks the record view's entry of the context menu once the menu is up.
  void ChooseViewInNextMenu(QString* entry) {
    // Has to be called before the event that opens the menu: the zero timer is then already
    // waiting and fires in the menu's own event loop. The `entry` string must live until that
    // happens.
    QTimer::singleShot(0, [entry] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // Anything but exactly one enabled entry counts as wrong. The menu is then closed so that
      // its loop ends and the test goes on, and with no view opened the caller sees an empty list
      // of texts.
      if (!menu || menu->actions().size() != 1 || !menu->actions()[0]->isEnabled()) {
        if (menu) menu->close();
        return;
      }
      *entry = menu->actions()[0]->text();
      // V is the mnemonic in the entry's text, "查看记录(&V)", so this also checks that the letter
      // works.
      QTest::keyClick(menu, Qt::Key_V);
    });
  }

 private slots:
  // The three roots exist as empty folders from the start. They are candidates for the selector
  // but hold no device until a test puts one there, which is how tests play plugging in.
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    EnsureDefaultSettings();
    m_roots = std::make_unique<test::TempDir>();
    for (const char* name : {"a", "device", "z"}) test::MakeDirs(Root(name));
    // The roots are joined with ":" in the order a, device, z. The order matters to the test that
    // fills two of them and expects the later one to be taken.
    qputenv("TAVREL_DEVICE_ROOTS",
            QByteArray::fromStdString(Root("a") + ":" + Root("device") + ":" + Root("z")));
    m_boxes.clear();
    // With the hook in place a message is noted down instead of opening a modal box, which would
    // wait for a click that never comes.
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption) {
      m_boxes.emplace_back(text, caption);
    });
  }
  // Also runs after a failed test. The hook captures this object and the variable names folders in
  // the temporary directory, so both are withdrawn before the directory and the settings go.
  void cleanup() {
    SetMessageBoxHook(nullptr);
    qunsetenv("TAVREL_DEVICE_ROOTS");
    m_roots.reset();
    m_settings.reset();
  }

  void templateControlsAndColumns() {
    CDlgUpload dialog;
    QCOMPARE(dialog.windowTitle(), QString("Orlisk-采集信息上传"));
    QCOMPARE(dialog.size(), DluSize(DialogFont::kShellDlg8pt, 400, 318));
    // Positions and sizes are in dialog units, and DluRect turns them into pixels for the dialog
    // font. The upload button, for instance, sits at 282,299 and measures 55 by 16 units.
    const struct {
      int id;
      const char* text;
      int x, y, w, h;
    } controls[] = {{1003, "刷新(&R)", 99, 55, 50, 15},    {1006, "上传(&U)", 282, 299, 55, 16},
                    {1007, "退出(&C)", 342, 299, 55, 16},  {1008, "车辆信息", 66, 95, 48, 10},
                    {1009, "人员信息", 125, 95, 48, 10},   {1010, "物品信息", 184, 95, 48, 10},
                    {1021, "人员核查记录", 243, 95, 64, 10}, {1022, "车辆核查记录", 318, 95, 64, 10},
                    {1043, "一键上传(&A)", 344, 285, 52, 16}};
    for (const auto& c : controls) {
      auto* button = Control<QAbstractButton>(&dialog, c.id);
      QVERIFY2(button, qPrintable(QString::number(c.id)));
      QCOMPARE(button->text(), QString(c.text));
      QCOMPARE(button->geometry(), DluRect(DialogFont::kShellDlg8pt, c.x, c.y, c.w, c.h));
    }
    QVERIFY(Control<QRadioButton>(&dialog, 1008)->isChecked());
    QVERIFY(Control(&dialog, 1043)->isHidden());
    QVERIFY(Control(&dialog, 1004)->isHidden());
    QCOMPARE(Control<QLabel>(&dialog, 1040)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    QCOMPARE(CountText(dialog), QString("共 0 条待上传记录"));

    auto* list = Control<QTableView>(&dialog, 1011);
    // The hidden columns are the leading ones, so their number is also the index of the first
    // column shown. For 1009 columns 0 and 1 are hidden, and the title checked is that of column
    // 2, 人员类别.
    const struct {
      int kindButton, columns;
      std::vector<int> hidden;
      const char* firstShownTitle;
    } kinds[] = {{1008, 11, {0}, "车牌号"},     {1009, 13, {0, 1}, "人员类别"},
                 {1010, 9, {0, 1}, "物品种类"}, {1021, 9, {0}, "身份证号"},
                 {1022, 10, {0}, "车牌号"}};
    for (const auto& k : kinds) {
      QTest::mouseClick(Control<QRadioButton>(&dialog, k.kindButton), Qt::LeftButton);
      QCOMPARE(dialog.listModel()->columnCount(), k.columns);
      for (int c = 0; c < k.columns; ++c) {
        const bool hidden = std::count(k.hidden.begin(), k.hidden.end(), c) > 0;
        QCOMPARE(list->isColumnHidden(c), hidden);
      }
      QCOMPARE(dialog.listModel()->headerData(int(k.hidden.size()), Qt::Horizontal, Qt::DisplayRole)
                   .toString(),
               QString(k.firstShownTitle));
    }
    // Read after the loop, so it is the width of column 1 for the kind clicked last, 1022.
    QCOMPARE(list->columnWidth(1), 80);
    // With no device every start is refused with the selector's message.
    QCOMPARE(m_boxes.back(), std::make_pair(QString("请选择设备盘符"), QString("提示")));
  }

  void deviceIsFoundAndListedAfterTheColumns() {
    MakeDevice("a");
    MakeDevice("device");  // the last candidate root that holds a device is taken
    CDlgUpload dialog;
    auto* drive = Control<CDeviceDriveCombo>(&dialog, 1002);
    QCOMPARE(drive->CurrentRoot(), Root("device"));
    QCOMPARE(drive->toolTip(), QString::fromStdString(Root("device")));
    // The columns stand before the first row arrives.
    QCOMPARE(dialog.listModel()->columnCount(), 11);
    // Still zero because nothing since the constructor has run the event loop that delivers the
    // rows. Any wait placed above this line could let them in and make the check fail.
    QCOMPARE(dialog.listModel()->rowCount(), 0);
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    // With three records made, the one whose id ends in 3 is the newest, so its place at the front
    // proves the sort order.
    QCOMPARE(Ids(dialog).front(), "320100000001261215080003000003");  // the latest on top
    QTRY_VERIFY(Control(&dialog, 1007)->isEnabled());
    QVERIFY(m_boxes.empty());
  }

  void devicesWithoutTheirDatabases() {
    CDlgUpload none;
    QCOMPARE(Control<CDeviceDriveCombo>(&none, 1002)->currentIndex(), -1);
    QCOMPARE(CountText(none), QString("共 0 条待上传记录"));
    // Choosing a root by hand that holds no collected-records database.
    auto* drive = Control<CDeviceDriveCombo>(&none, 1002);
    // Root z is an empty folder that the selector still offers as an item, found by the path kept
    // as the item's data.
    drive->setCurrentIndex(drive->findData(QString::fromStdString(Root("z"))));
    // A combo box emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is emitted by hand to play that choice.
    emit drive->activated(drive->currentIndex());
    QCOMPARE(m_boxes.back().first, QString("未找到数据库文件，请确认设备与电脑已连接好"));

    // The check kinds read Check.db3 but the start test looks at dez.db3.
    MakeDevice("device");
    // Only the database of the check records goes and dez.db3 stays. The start is therefore
    // accepted, and the missing file shows up as an empty list with a count of 0, not as a
    // refusal.
    std::filesystem::remove(sample::DeviceLayout(Root("device")).checkDb);
    CDlgUpload dialog;
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QRadioButton>(&dialog, 1021), Qt::LeftButton);
    QTRY_COMPARE(CountText(dialog), QString("共 0 条未上传信息"));
    QCOMPARE(dialog.listModel()->rowCount(), 0);
  }

  void uploadAllAcceptedShowsProgressAndSuccess() {
    MakeDevice("device");
    test::SimServers sim;
    sim.UseInSettings();
    CDlgUpload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    // Created after the listing has ended and before the upload starts, so it holds only the
    // upload's own values. Three records must give exactly 1, 2, 3, with no step left out or
    // repeated.
    QSignalSpy progress(Control<QProgressBar>(&dialog, 1004), &QProgressBar::valueChanged);
    QTest::keyClick(&dialog, Qt::Key_U, Qt::AltModifier);  // 上传(&U)
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0], std::make_pair(QString("上传成功,共上传 3 条车辆信息"), QString("提示")));
    std::vector<int> values;
    for (const auto& signal : progress) values.push_back(signal[0].toInt());
    QCOMPARE(values, (std::vector<int>{1, 2, 3}));
    // The box can come up while the job is still winding down, so the end of the job is awaited
    // separately. Only after it does the list get read again and drop to 0.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBusy(), 20000);
    QTRY_COMPARE(CountText(dialog), QString("共 0 条未上传车辆信息"));
    QCOMPARE(dialog.listModel()->rowCount(), 0);
    QVERIFY(Control(&dialog, 1004)->isHidden());
    QCOMPARE(sim.uploads().size(), size_t(3));

    // Nothing left: the button says so.
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QCOMPARE(m_boxes.back().first, QString("没有未上传记录车辆信息"));
  }

  void refusalSaysWhyAndSelectsTheRecord() {
    MakeDevice("device");
    // The server accepts the first record and refuses the second. Of three check records one is
    // then gone and two are left, and the refused one, 00000002, must be the selected row.
    test::SimServers sim({"0", "-3"});
    sim.UseInSettings();
    CDlgUpload dialog;
    QTRY_VERIFY(!dialog.IsBusy());  // the car listing of the opening
    QTest::mouseClick(Control<QRadioButton>(&dialog, 1022), Qt::LeftButton);
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆核查记录"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    QVERIFY(m_boxes[0].first.startsWith("上传失败,请重新再试\n"));
    QVERIFY2(m_boxes[0].first.contains("\"-3\""), qPrintable(m_boxes[0].first));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBusy(), 20000);
    QTRY_COMPARE(CountText(dialog), QString("共 2 条未上传车辆核查记录"));
    auto* list = Control<QTableView>(&dialog, 1011);
    // The selection is set only once the list has been read again after the run, so it is waited
    // for and not checked at once.
    QTRY_COMPARE(list->selectionModel()->selectedRows().size(), qsizetype(1));
    QCOMPARE(dialog.listModel()->Row(list->selectionModel()->selectedRows()[0].row())[0],
             std::string("00000002"));
  }

  // Under an English locale the count and the whole box are English, down to the reason; the
  // server's answer is shown as it came.
  void aRefusalIsToldInEnglishUnderAnEnglishLocale() {
    // Set before the dialog is built, so that its texts are made in English from the start, and
    // kept until the test ends.
    const test::ScopedLocale english("en_US");
    MakeDevice("device");
    test::SimServers sim({"-3"});
    sim.UseInSettings();
    CDlgUpload dialog;
    // Waits on the row count, not on the count label, because the label's wording depends on the
    // language under test.
    QTRY_VERIFY(dialog.listModel()->rowCount() == 3 && !dialog.IsBusy());
    QVERIFY2(!test::HasCjk(CountText(dialog)), qPrintable(CountText(dialog)));
    QVERIFY(CountText(dialog).contains('3'));
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    const auto& [text, caption] = m_boxes[0];
    // The box has two lines, the message and the reason. The server's "-3" must stand in the
    // second one.
    const QStringList lines = text.split('\n');
    QCOMPARE(lines.size(), qsizetype(2));
    QVERIFY2(!test::HasCjk(text) && !test::HasCjk(caption), qPrintable(caption + ": " + text));
    QVERIFY2(lines[1].contains("\"-3\""), qPrintable(text));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBusy(), 20000);
  }

  // The command line (or another window) is uploading the same records: nothing is sent, and
  // the box says why.
  void anUploadRunningElsewhereIsNotJoined() {
    MakeDevice("device");
    test::SimServers sim;
    sim.UseInSettings();
    UploadLock elsewhere;
    // The lock is taken for this device and the car kind, the same pair the dialog is about to
    // upload, and is held until the end of the test. Listing does not need it, which is why the
    // count still reaches 3.
    QVERIFY(UploadLock::Acquire(MakeDeviceLayout(Root("device")), RecordKind::Car, &elsewhere).ok());
    CDlgUpload dialog;
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    QVERIFY2(m_boxes[0].first.startsWith("上传失败,请重新再试\n另一个上传正在进行"),
             qPrintable(m_boxes[0].first));
    QVERIFY(sim.uploads().empty());
    QTRY_VERIFY(!dialog.IsBusy());
  }

  void closingIsRefusedWhileAJobRuns() {
    MakeDevice("device", 1);
    const std::string answer =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<uploadCarResponse><uploadCarResult>0</uploadCarResult></uploadCarResponse>"
        "</soap:Body></soap:Envelope>";
    // The server answers late, so the upload is still running while the keys are pressed.
    test::ScriptedPeer slow({test::PeerScript{
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n",
         answer},
        std::chrono::milliseconds(1500)}});
    // Points the upload at the slow server. Its pause of 1500 ms is the time in which the three
    // attempts to close below must happen.
    WriteIniValue(m_settings->file(), "upload", "port", std::to_string(slow.port()));
    CDlgUpload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(CountText(dialog), QString("共 1 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QTRY_VERIFY(dialog.IsBusy());
    // Three ways out are tried while the upload runs: Escape, Return with the focus in the list,
    // and close(), which returns false when the dialog refuses. Each one must bring its own box,
    // hence three in all.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    Control(&dialog, 1011)->setFocus();
    QTest::keyClick(Control(&dialog, 1011), Qt::Key_Return);
    QVERIFY(!dialog.close());
    QVERIFY(dialog.isVisible());
    // Checked at once without waiting, because the fourth box is the upload's result and arrives
    // as soon as the server has answered.
    QCOMPARE(m_boxes.size(), size_t(3));
    for (const auto& box : m_boxes) {
      QCOMPARE(box, std::make_pair(QString("正在处理，请待处理完毕后再退出"), QString("提示")));
    }
    QTRY_COMPARE(m_boxes.size(), size_t(4));  // the upload's result
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBusy(), 20000);
    // The same key that was refused above must close the dialog once the job is over, so the
    // refusal belongs to the job and does not stick.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
  }

  void followsTheMountTable() {
    CDlgUpload dialog;
    QCOMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->currentIndex(), -1);
    MakeDevice("device");  // plugged in
    dialog.OnDeviceRootsChanged();
    QCOMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->CurrentRoot(), Root("device"));
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    // Without this folder the root no longer counts as a device, so deleting it stands in for
    // unplugging while the root itself remains.
    std::filesystem::remove_all(Root("device") + "Program Files");  // taken out
    dialog.OnDeviceRootsChanged();  // noticed at once, or when the query has ended
    QTRY_COMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->currentIndex(), -1);
    QCOMPARE(dialog.listModel()->rowCount(), 0);
  }

  void aMountIsNoticedWithoutPolling() {
    if (::geteuid() != 0) QSKIP("mounting needs root");
    test::TempDir prepared;
    sample::SampleOptions options;
    // The device is built outside the candidate roots, so only the mount can bring it into view. A
    // bind mount then makes the ready tree appear at root z in one step, with no call to
    // OnDeviceRootsChanged.
    options.photoBytes = 0;
    sample::MakeSampleDevice(prepared.path(), options);
    CDlgUpload dialog;
    QCOMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->currentIndex(), -1);
    if (::mount(prepared.path().c_str(), Root("z").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      QSKIP("this machine refuses mounts");
    }
    QTRY_COMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->CurrentRoot(), Root("z"));
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    ::umount2(Root("z").c_str(), MNT_DETACH);
    // The unmount above is a lazy one: MNT_DETACH takes the tree out of the path at once even if
    // the dialog still has files open there, where a plain unmount would fail as busy.
    QTRY_COMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->currentIndex(), -1);
  }

  // The view opens over its dialog and stays there once the photos are in; a photo that is not a
  // picture is listed with its size, since it is sent all the same; one that is not on the device
  // is sent empty and not listed.
  void doubleClickShowsTheRecordAndItsPhotos() {
    MakeDevice("device", 1);
    const std::string id = "320100000001261215080001000001";
    // Photos lie in a folder named after the day, and each file name is the record's id followed
    // by z and a number. The day 20261215 matches the 261215 inside the id.
    const std::string photos = sample::DeviceLayout(Root("device")).photoDir + "20261215/" + id;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // PNG data under a .jpg name, so the view has to go by the content and not by the suffix to
    // show it. It is the only decodable photo of the record.
    QVERIFY(image.save(QString::fromStdString(photos + "z1.jpg"), "PNG"));
    // With photo 4 removed and photo 1 a real picture, 2 and 3 are left as 200 bytes of filler.
    // That is why exactly those two appear in the expected texts.
    std::filesystem::remove(photos + "z4.jpg");
    CDlgUpload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(CountText(dialog), QString("共 1 条未上传车辆信息"));
    // Stays at -1 if the timer never finds the view, which tells that case apart from a view that
    // opened with no picture.
    int thumbnails = -1;
    QString plate;
    QStringList photoTexts;
    QPoint offCentre;
    // Queued before the double-click below, whose signal does not return until the view is closed.
    // The timer fires inside the view's event loop and ends it with reject.
    QTimer::singleShot(0, [&] {
      auto* view = qobject_cast<CRecordViewDialog*>(QApplication::activeModalWidget());
      if (!view) return;
      QSignalSpy shown(view, &CRecordViewDialog::photosShown);
      shown.wait(5000);
      thumbnails = 0;
      for (QLabel* label : view->findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) ++thumbnails;
        if (label->text() == "苏B67890") plate = label->text();
        if (label->isVisible() && label->text().contains("照片")) photoTexts << label->text();
      }
      // Measured only after the photos are in, since they can change the view's size and so its
      // centre. Up to 2 pixels, both axes added together, are allowed for rounding.
      offCentre = view->geometry().center() - dialog.geometry().center();
      view->reject();
    });
    auto* list = Control<QTableView>(&dialog, 1011);
    emit list->doubleClicked(dialog.listModel()->index(0, 1));
    QCOMPARE(thumbnails, 1);  // the one decodable photo; the sample's noise is not a picture
    QCOMPARE(plate, QString("苏B67890"));
    QCOMPARE(photoTexts,
             QStringList({"照片 2：无法显示 (200 字节)", "照片 3：无法显示 (200 字节)"}));
    QVERIFY2(offCentre.manhattanLength() <= 2,
             qPrintable(QString("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
  }

  // A field wider than the view wraps within it even where it has no place to break; past the
  // length a field shows, it ends in "…".
  void unbrokenFieldsWrapInTheRecordView() {
    MakeDevice("device", 1);
    const struct {
      const char* name;
      std::string value;
      bool cut;
    } cases[] = {
        {"letters", std::string(300, 'A'), false},
        {"digits after a word", "VIN " + std::string(400, '7'), false},
        {"longer than a field shows", std::string(5000, 'W'), true},
    };
    for (const auto& c : cases) {
      // Titles and row go together by position: the id under the first title, the long value under
      // the second. The view is built without a parent and never shown, as its labels can be
      // measured without that.
      CRecordViewDialog view(nullptr, MakeDeviceLayout(Root("device")), RecordKind::Car,
                             {"车辆编号", "车牌号"},
                             ListRow{"320100000001261215080001000001", c.value});
      QLabel* field = nullptr;
      QString shown;
      for (QLabel* label : view.findChildren<QLabel*>()) {
        // The field's text may carry zero-width spaces as places to break. They are taken out
        // before the text is compared with the stored value.
        shown = label->text().remove(QChar(0x200B));
        if (shown.startsWith(QString::fromStdString(c.value.substr(0, 10)))) {
          field = label;
          break;
        }
      }
      QVERIFY2(field, c.name);
      if (c.cut) {
        QVERIFY2(shown.endsWith(QChar(0x2026)), c.name);
      } else {
        QCOMPARE(shown, QString::fromStdString(c.value));
      }
      // Two conditions prove the wrapping: the narrowest width the label asks for fits within its
      // maximum, and at that maximum it needs at least three lines. A field kept on one line would
      // fail one or the other.
      QVERIFY2(field->minimumSizeHint().width() <= field->maximumWidth(), c.name);
      QVERIFY2(field->heightForWidth(field->maximumWidth()) >= 3 * field->fontMetrics().height(),
               c.name);
    }
  }

  // Bidi controls in a field cannot reorder what the list and the view show, and are sent as
  // they are.
  void bidiControlsAreShownNeutralisedAndSentAsTheyAre() {
    MakeDevice("device", 1);
    std::string plate = "苏A";
    QString shown = "苏A";
    // Each of the nine controls is followed by a "1", so that one dropped instead of replaced is
    // noticed. The shown text is 苏A plus nine pairs of replacement character and "1", 20
    // characters in all.
    for (char32_t control : {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068,
                             0x2069}) {
      AppendUtf8(plate, control);
      plate += "1";
      shown += QChar::ReplacementCharacter;
      shown += '1';
    }
    SetPlate("320100000001261215080001000001", plate);
    test::SimServers sim;
    sim.UseInSettings();
    CDlgUpload dialog;
    QTRY_COMPARE(CountText(dialog), QString("共 1 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QCOMPARE(dialog.listModel()->index(0, 1).data().toString(), shown);
    auto* list = Control<QTableView>(&dialog, 1011);
    const QStringList texts =
        RecordViewTexts([&] { emit list->doubleClicked(dialog.listModel()->index(0, 1)); });
    QVERIFY2(texts.contains(shown), qPrintable(texts.join("|")));
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].first, QString("上传成功,共上传 1 条车辆信息"));
    QCOMPARE(sim.uploads().size(), size_t(1));
    // Compares with the plate as stored, controls included. The replacement is for display only
    // and must not reach the document that is sent.
    QVERIFY(sim.uploads()[0].document.find(plate) != std::string::npos);
    QTRY_VERIFY(!dialog.IsBusy());
  }

  // The record view opens on the focused row from the keyboard and the context menu as it does
  // on a double-click; Enter alone still closes the dialog.
  void theRecordViewOpensFromTheKeyboardAndTheMenu() {
    MakeDevice("device", 3);
    CDlgUpload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    auto* list = Control<QTableView>(&dialog, 1011);
    // The middle one of three rows, so a view opened on the first or the last is caught below.
    // Column 1 is used because column 0 is hidden for cars and has no place on screen to click.
    const QModelIndex focused = dialog.listModel()->index(1, 1);
    const QPoint onFocused = list->visualRect(focused).center();
    QString entry;
    const struct {
      const char* way;
      std::function<void()> ask;
    } ways[] = {
        {"double-click",
         [&] {
           QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, onFocused);
           QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onFocused);
         }},
        {"Space", [&] { QTest::keyClick(list, Qt::Key_Space); }},
        {"Ctrl+Return", [&] { QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier); }},
        {"Ctrl+Enter on the keypad",
         [&] { QTest::keyClick(list, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier); }},
        {"menu key",
         [&] {
           // The helper is armed first because sendEvent does not return while the menu is open.
           // The keyboard's event goes to the list itself and the mouse's to its viewport, where
           // Qt would deliver each.
           ChooseViewInNextMenu(&entry);
           QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, onFocused,
                                     list->mapToGlobal(onFocused));
           QApplication::sendEvent(list, &menuKey);
         }},
        {"right-click",
         [&] {
           ChooseViewInNextMenu(&entry);
           QContextMenuEvent click(QContextMenuEvent::Mouse, onFocused,
                                   list->viewport()->mapToGlobal(onFocused));
           QApplication::sendEvent(list->viewport(), &click);
         }},
    };
    auto id = [&](int row) { return QString::fromStdString(dialog.listModel()->Row(row)[0]); };
    for (const auto& way : ways) {
      // The view of the round before was modal and took the activation with it. Window, focus and
      // current row are therefore set again, or the keys would go astray.
      dialog.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&dialog));
      list->setFocus();
      list->setCurrentIndex(focused);
      const QStringList texts = RecordViewTexts(way.ask);
      QVERIFY2(texts.contains(id(1)), qPrintable(QString(way.way) + ": " + texts.join("|")));
      QVERIFY2(!texts.contains(id(0)) && !texts.contains(id(2)), way.way);
    }
    QCOMPARE(entry, QString("查看记录(&V)"));

    list->setFocus();
    // Return without Ctrl is the counterpart of the ways above: no view may open, and the dialog
    // closes instead.
    QVERIFY(RecordViewTexts([&] { QTest::keyClick(list, Qt::Key_Return); }).isEmpty());
    QVERIFY(!dialog.isVisible());
    QVERIFY(m_boxes.empty());
  }

  void deviceGoneDuringAnUploadIsForgotten() {
    MakeDevice("device");
    const std::string answer =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
        "<uploadCarResponse><uploadCarResult>-3</uploadCarResult></uploadCarResponse>"
        "</soap:Body></soap:Envelope>";
    test::ScriptedPeer slow({test::PeerScript{
        {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) + "\r\n\r\n",
         answer},
        std::chrono::milliseconds(500)}});
    WriteIniValue(m_settings->file(), "upload", "port", std::to_string(slow.port()));
    CDlgUpload dialog;
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    // The device may be taken away only after the first request has arrived. Before that the
    // upload might not have begun, and the test would show nothing about a device lost in the
    // middle of a run.
    QTRY_VERIFY(!slow.requests().empty());
    QVERIFY(test::RemoveTreeInUse(Root("device") + "Program Files"));  // taken out mid-run
    dialog.OnDeviceRootsChanged();
    // The change is reported while the job is busy, so the selector and the list are cleared only
    // when the job has ended. The waits follow that order.
    QTRY_VERIFY(!dialog.IsBusy());
    QTRY_COMPARE(Control<CDeviceDriveCombo>(&dialog, 1002)->currentIndex(), -1);
    QCOMPARE(dialog.listModel()->rowCount(), 0);
  }

  void aNullIdIsSentAndMarkedLikeAnyOther() {
    MakeDevice("device", 1);
    // In SQL a comparison with NULL matches no row, so marking this record by F_CARID=? would
    // leave it pending. The count going from 2 to 0 shows that the mark reached it too.
    sample::ExecSql(sample::DeviceLayout(Root("device")).dezDb,
                    "INSERT INTO T_DEZ_CJCAR (F_CARID,F_CARCODE,F_OPETIME,F_ISUPLOAD) "
                    "VALUES (NULL,'no id','99999999999999','0')");
    test::SimServers sim;
    sim.UseInSettings();
    CDlgUpload dialog;
    QTRY_COMPARE(CountText(dialog), QString("共 2 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QTRY_COMPARE(m_boxes.size(), size_t(1));
    QCOMPARE(m_boxes[0].first, QString("上传成功,共上传 2 条车辆信息"));
    QTRY_COMPARE(CountText(dialog), QString("共 0 条未上传车辆信息"));
  }

  void keyboardStartsInTheSelectorAndTabLeavesTheList() {
    MakeDevice("device");
    CDlgUpload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The focus can be judged only when the listing is over, because the selector is disabled
    // during it and a disabled widget loses the focus.
    QTRY_VERIFY(!dialog.IsBusy());
    // The listing held the selector while it ran; the focus is back in it.
    QCOMPARE(dialog.focusWidget(), Control(&dialog, 1002));
    QWidget* list = Control(&dialog, 1011);
    list->setFocus();
    // By default a table view uses Tab to step from cell to cell, which would trap the keyboard in
    // the list.
    QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(dialog.focusWidget() != list);
  }

  // An arrow key chooses the next kind and leaves the focus on it: the next key goes on from
  // there, and Space keeps the kind.
  void arrowKeysChooseTheKindAndKeepTheFocusOnIt() {
    MakeDevice("device");
    CDlgUpload dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // The kinds follow one another as 1008, 1009, 1010, 1021, 1022. From 1010 two steps right lead
    // over 1021 to 1022, and the Space that follows must leave it chosen.
    const struct {
      int from;
      std::vector<Qt::Key> keys;
      int chosen;
    } cases[] = {
        {1008, {Qt::Key_Right, Qt::Key_Right}, 1010},
        {1022, {Qt::Key_Left}, 1021},
        {1009, {Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}, 1008},
        {1010, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Space}, 1022},
    };
    for (const auto& c : cases) {
      const QString at = QString("from %1 to %2").arg(c.from).arg(c.chosen);
      QTRY_VERIFY(!dialog.IsBusy());
      auto* from = Control<QRadioButton>(&dialog, c.from);
      from->setFocus();
      QTest::mouseClick(from, Qt::LeftButton);
      QTRY_VERIFY(!dialog.IsBusy());
      QCOMPARE(QApplication::focusWidget(), from);
      for (Qt::Key key : c.keys) {
        QVERIFY2(QApplication::focusWidget(), qPrintable(at));
        // The key goes to whatever has the focus at that moment, not to a fixed button. If a
        // listing dropped the focus or moved it elsewhere, the next key would miss and the wrong
        // kind would end up chosen.
        QTest::keyClick(QApplication::focusWidget(), key);
        QTRY_VERIFY(!dialog.IsBusy());
      }
      auto* chosen = Control<QRadioButton>(&dialog, c.chosen);
      QVERIFY2(chosen->isChecked(), qPrintable(at));
      QVERIFY2(QApplication::focusWidget() == chosen, qPrintable(at));
      QCOMPARE(CountText(dialog), "共 3 条未上传" + chosen->text());
    }
  }

  // A count wider than its label is cut with "…" and whole in the tooltip.
  void aCountTooWideForItsLabelIsCutAndWholeInItsTooltip() {
    const struct {
      int records;
      bool cut;
    } cases[] = {{3, false}, {5000, true}};
    for (const auto& c : cases) {
      // The device is built afresh for each case, so the 3 records of the first do not mix with
      // the 5000 of the second.
      std::filesystem::remove_all(Root("device"));
      sample::SampleOptions options;
      options.cars = options.persons = options.articles = options.checkCars = 0;
      options.checkPersons = c.records;
      options.photoBytes = 0;
      sample::MakeSampleDevice(Root("device"), options);
      CDlgUpload dialog;
      QTRY_VERIFY(!dialog.IsBusy());
      QTest::mouseClick(Control<QRadioButton>(&dialog, 1021), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBusy(), 20000);
      QCOMPARE(dialog.listModel()->rowCount(), c.records);
      const QString whole = QString("共 %1 条未上传人员核查记录").arg(c.records);
      auto* count = Control<QLabel>(&dialog, 1005);
      // Holds in both cases: the text, cut or not, never needs more room than the label has.
      QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
      if (c.cut) {
        QVERIFY2(count->text().endsWith(QChar(0x2026)), qPrintable(count->text()));
        // What stands before the "…" must be an unchanged beginning of the whole text. The tooltip
        // then carries all of it, and stays empty when nothing was cut.
        QVERIFY(whole.startsWith(count->text().chopped(1)));
        QCOMPARE(count->toolTip(), whole);
      } else {
        QCOMPARE(count->text(), whole);
        QCOMPARE(count->toolTip(), QString());
      }
    }
  }

  // 停止 is there only while an upload runs; the record in flight gets its answer and its mark,
  // then the run ends as a failure that says so. Closing stays refused until then.
  void stopEndsTheUploadAfterTheRecordInFlight() {
    // The two kinds settle a sent record differently: a car is marked on the device, a check
    // record is deleted from it. Either way one of three is done, so two are left.
    const struct {
      int kindButton;
      const char* operation;
      const char* settled;
      const char* left;
    } cases[] = {
        {1008, "uploadCar", "已上传并标记", "共 2 条未上传车辆信息"},
        {1022, "uploadCheckCar", "已上传并从设备删除", "共 2 条未上传车辆核查记录"},
    };
    for (const auto& c : cases) {
      m_boxes.clear();
      std::filesystem::remove_all(Root("device"));
      MakeDevice("device");
      // The first answer is held back until the stop has been asked for.
      test::ScriptedPeer held({test::PeerScript{
          {"", SoapAnswer(c.operation, "0")}, std::chrono::minutes(5)}});
      WriteIniValue(m_settings->file(), "upload", "port", std::to_string(held.port()));
      CDlgUpload dialog;
      auto* stop = Control<QPushButton>(&dialog, 1054);
      QCOMPARE(stop->text(), QString("停止(&T)"));
      // A listing makes the dialog busy as well, but only an upload can be stopped, so the button
      // stays disabled here.
      QVERIFY(dialog.IsBusy() && !stop->isEnabled());  // the listing of the opening
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QTRY_VERIFY(!dialog.IsBusy());
      QTest::mouseClick(Control<QRadioButton>(&dialog, c.kindButton), Qt::LeftButton);
      QTRY_VERIFY(!dialog.IsBusy());
      QVERIFY(!stop->isEnabled());
      const std::string first = dialog.listModel()->Row(0)[0];
      QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
      QVERIFY(stop->isEnabled());
      // Makes sure the first record is in flight before the stop is pressed. A stop that came
      // earlier could end the run with nothing sent, and the single request expected below would
      // be missing.
      QVERIFY(held.WaitForRequests(1));
      QTest::mouseClick(stop, Qt::LeftButton);
      QVERIFY(!stop->isEnabled());
      QCOMPARE(CountText(dialog), QString("正在停止..."));
      QTest::keyClick(&dialog, Qt::Key_Escape);
      QVERIFY(dialog.isVisible());
      QCOMPARE(m_boxes.size(), size_t(1));
      QCOMPARE(m_boxes[0].first, QString("正在处理，请待处理完毕后再退出"));
      held.EndPauses();
      QTRY_COMPARE_WITH_TIMEOUT(m_boxes.size(), size_t(2), 20000);
      // The second box names the record that was in flight and says what became of it, so the user
      // knows where the run ended.
      QCOMPARE(m_boxes[1].first, QString("上传已停止\n已停止；记录 %1 %2")
                                     .arg(QString::fromStdString(first), c.settled));
      QTRY_VERIFY_WITH_TIMEOUT(!dialog.IsBusy(), 20000);
      QTRY_COMPARE(CountText(dialog), QString(c.left));
      QCOMPARE(dialog.listModel()->RowOf(first), -1);
      // One request in all: the answer to the first record was still taken in, but the second was
      // not sent after it.
      QCOMPARE(held.requests().size(), size_t(1));
      QVERIFY(!stop->isEnabled());
    }
  }

  void longAndOddFieldsAreShownCut() {
    MakeDevice("device", 1);
    const std::string id = "320100000001261215080001000001";
    const struct {
      const char* name;
      std::string plate;
    } cases[] = {
        {"one long line", std::string(2 << 20, 'A')},
        {"many line breaks", std::string(300000, '\n')},
        {"not UTF-8", std::string(1 << 20, '\x80')},
        {"line separators", [] {
           std::string separators;
           for (int i = 0; i < 300000; ++i) separators += "\u2028";
           return separators;
         }()},
    };
    for (const auto& c : cases) {
      SetPlate(id, c.plate);
      CDlgUpload dialog;
      QTRY_COMPARE(CountText(dialog), QString("共 1 条未上传车辆信息"));
      const QString cell = dialog.listModel()->index(0, 1).data().toString();
      // A cell must stay short and on one line whatever the field holds, here at most 260
      // characters. The record view gets the full row, so its own limits are checked separately
      // through its size hint.
      QVERIFY2(cell.size() <= 260 && !cell.contains('\n'), c.name);
      QStringList titles;
      for (int col = 0; col < dialog.listModel()->columnCount(); ++col) {
        titles << dialog.listModel()->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
      }
      CRecordViewDialog view(&dialog, MakeDeviceLayout(Root("device")), RecordKind::Car, titles,
                             dialog.listModel()->Row(0));
      QVERIFY2(view.sizeHint().width() < 1000 && view.sizeHint().height() < 1000, c.name);
    }
    // Every field long and wrapping: the view still fits a screen.
    QStringList titles;
    ListRow row;
    QString longText;
    for (int i = 0; i < 2000; ++i) longText += QChar(0x68C0);  // 检
    // Thirteen is the number of columns of the person kind. Each field holds 2000 characters of
    // three bytes, 6000 bytes, so they are all long at the same time.
    for (int col = 0; col < 13; ++col) {
      titles << QString("字段%1").arg(col);
      row.push_back(longText.toStdString());
    }
    CRecordViewDialog view(nullptr, MakeDeviceLayout(Root("device")), RecordKind::Person, titles,
                           row);
    QVERIFY(view.sizeHint().width() < 1000 && view.sizeHint().height() < 1000);
  }

  void anOpenAlertBoxDoesNotHoldTheEndOfTheRun() {
    MakeDevice("device");
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(sample::DeviceLayout(Root("device")).dezDb.c_str(), &other), SQLITE_OK);
    // The exclusive transaction keeps other connections from reading the database. The dialog's
    // listing therefore runs into a busy database and raises its alert.
    QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Real boxes: the listing's busy alert waits for an answer nobody gives.
    SetMessageBoxHook(nullptr);
    InstallGuiAlertHook();
    bool ended = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&ended] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        // The timer goes on firing inside the box's own event loop, which is where the end of the
        // run has to work from. The flag makes sure EndRun is called only once, although the box
        // may still be visible at the next tick.
        if (qobject_cast<QMessageBox*>(window) && window->isVisible() && !ended) {
          ended = true;
          EndRun();
        }
      }
    });
    watch.start(20);
    CDlgUpload dialog;
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
    // The dialog must finish exactly once although nobody has answered the box.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Undone here because cleanup resets only the message box hook, and the alert hook would
    // otherwise stay in place for the tests that follow.
    SetAlertHook({});
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }

  void stopJobsAndCloseEndsTheUpload() {
    MakeDevice("device");
    test::SimServers sim;
    sim.UseInSettings();
    CDlgUpload dialog;
    dialog.show();
    QTRY_COMPARE(CountText(dialog), QString("共 3 条未上传车辆信息"));
    QTRY_VERIFY(!dialog.IsBusy());
    QTest::mouseClick(Control<QPushButton>(&dialog, 1006), Qt::LeftButton);
    QVERIFY(dialog.IsBusy());
    // Called right after the click, without running the event loop in between, so the upload has
    // had no time to get through its three records. Fewer than three may have arrived at the
    // server.
    dialog.StopJobsAndClose();
    QTRY_VERIFY(!dialog.isVisible());
    QVERIFY(sim.uploads().size() < 3);
    // The end of the program says nothing of the run it cut short.
    for (const auto& box : m_boxes) {
      // The result boxes of an upload begin with 上传, whether it succeeded, failed or was stopped,
      // so this one prefix rules out all three.
      QVERIFY2(!box.first.startsWith("上传"), qPrintable(box.first));
    }
  }
};

}  // namespace tavrel::gui

// Supplies main with a QApplication. The class is declared in a source file and not in a header,
// so the output of moc has to be included at the end, after the declaration it refers to.
QTEST_MAIN(tavrel::gui::UploadDialogTest)
#include "upload_dialog_test.moc"
