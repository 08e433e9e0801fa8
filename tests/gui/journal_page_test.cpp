// The journal page, offscreen, over a small journal in the test's own settings folder.
#include <QAbstractButton>
#include <QApplication>
#include <QKeySequence>
#include <QMap>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "journal_page.h"
#include "sync_window.h"
#include "message_box.h"
#include "shown_language.h"
#include "support/temp_dir.h"
#include "upload/journal_upkeep.h"
#include "upload/record_upload.h"
#include "upload/upload_journal.h"

namespace tavrel::gui {

namespace {

// `days` before today at `clock` ("08:00:00"), as the journal writes a time.
std::string At(int days, const char* clock) { return DayBeforeToday(days) + " " + clock; }

std::string Line(int days, const char* clock, RecordKind kind, const std::string& id,
                 const std::string& answer, bool settled, Status reason = {}) {
  UploadOutcome outcome = OutcomeOf({id, 1}, answer, std::move(reason));
  outcome.settled = settled;
  return JournalLine(At(days, clock), kind, outcome);
}

const Status kRefused = Status(StatusCode::kServerRefused).WithAnswer("-3");

// A record of the car kind, as an upload names it in the journal.
AcceptedRecord Car(const std::string& id, std::int64_t rowid) {
  return {RecordKind::Car, "127.0.0.1:8001", "IMEI-1", rowid, id, std::string(32, 'd')};
}

// Accepted, and the mark not made: the record's accepted line and the line of its attempt.
std::string AcceptedNotMarked(int days, const char* clock, const AcceptedRecord& record) {
  UploadOutcome outcome = OutcomeOf({record.id, record.rowid}, "0",
                                    Status(StatusCode::kSentNotMarked)
                                        .Because(Status(StatusCode::kDatabaseChangeFailed).WithSqlite(5)));
  outcome.sent = true;
  outcome.rowKey = record.RowKey();
  return AcceptedLine(At(days, clock), record) + JournalLine(At(days, clock), record.kind, outcome);
}

// The page with the officer's answer to the save dialog given beforehand.
class ExportingPage : public CJournalPage {
 public:
  QString answer;     // empty: cancelled
  int filter = 0;     // the file type chosen, by its place in the dialog
  QString suggested;  // what the dialog would have started at
  QStringList filters;

 protected:
  QString ChooseSavePath(const QString& start, QString* chosenFilter) override {
    suggested = start;
    filters = ExportFilters();
    *chosenFilter = filters.value(filter);
    return answer;
  }
};

}  // namespace

class JournalPageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<test::ScopedSettings> m_settings;
  std::vector<std::pair<QString, QString>> m_boxes;  // text, caption

  template <class T>
  static T* Control(QWidget& page, const char* name) {
    return page.findChild<T*>(name);
  }
  // The cells of one column from top to bottom.
  static QStringList Column(QWidget& page, int column) {
    QAbstractItemModel* model = Control<QTableView>(page, "entries")->model();
    QStringList cells;
    for (int row = 0; row < model->rowCount(); ++row) {
      cells << model->index(row, column).data().toString();
    }
    return cells;
  }
  static QStringList Ids(QWidget& page) { return Column(page, 2); }
  static QString Count(QWidget& page) { return Control<QLabel>(page, "count")->text(); }
  // Sets the filter as a person would: each control in turn.
  static void Filter(QWidget& page, int firstDaysAgo, int lastDaysAgo, int kind, int result) {
    const QDate today = QDate::currentDate();
    Control<QDateEdit>(page, "firstDay")->setDate(today.addDays(-firstDaysAgo));
    Control<QDateEdit>(page, "lastDay")->setDate(today.addDays(-lastDaysAgo));
    Control<QComboBox>(page, "kind")->setCurrentIndex(kind);
    Control<QComboBox>(page, "result")->setCurrentIndex(result);
  }
  // Answers the next save dialog with `path` (its suggested file into `suggested`), or cancels it
  // with an empty path.


 private slots:
  void init() {
    m_settings = std::make_unique<test::ScopedSettings>();
    const std::string journal = GetJournalPlaces().file;
    test::WriteFile(
        journal,
        Line(10, "08:00:00", RecordKind::Car, "OLD1", "-3", false, kRefused) +
            Line(3, "09:00:00", RecordKind::Person, "P1", "0", true) +
            Line(3, "09:00:05", RecordKind::Person, "P2", "-9", false,
                 Status(StatusCode::kCallIncomplete).Because(Status(StatusCode::kAnswerTimedOut))) +
            Line(1, "10:00:00", RecordKind::Car, "C1", "-3", false, kRefused) +
            // Accepted in the same second, the mark not made: shown above the line before it,
            // one row for its accepted line and its attempt's.
            AcceptedNotMarked(1, "10:00:00", Car("C2", 2)) +
            Line(0, "11:00:00", RecordKind::CheckCar, "X\u202E1", "0", true) +
            "not a line of ours\n" +
            Line(0, "11:00:01", RecordKind::Article, "=A1,\"x\"", "-3", false, kRefused));
    m_boxes.clear();
    SetMessageBoxHook([this](QWidget*, const QString& text, const QString& caption) {
      m_boxes.emplace_back(text, caption);
    });
  }
  void cleanup() {
    SetMessageBoxHook(nullptr);
    m_settings.reset();
  }

  void showsTheLastWeekNewestFirstInWords() {
    CJournalPage page;
    page.show();
    QTRY_COMPARE(Count(page), QString("共 6 条"));
    // The bidi control neither hides nor turns the id around.
    QCOMPARE(Ids(page), (QStringList{"=A1,\"x\"", "X\uFFFD1", "C2", "C1", "P2", "P1"}));
    QCOMPARE(Column(page, 1),
             (QStringList{"物品信息", "车辆核查记录", "车辆信息", "车辆信息", "人员信息", "人员信息"}));
    QCOMPARE(Column(page, 3),
             (QStringList{"被拒绝", "已上传", "已接受未标记", "被拒绝", "失败", "已上传"}));
    QCOMPARE(Column(page, 4), (QStringList{"-3", "0", "0", "-3", "-9", "0"}));
    QCOMPARE(Column(page, 5).value(4), QString("服务器未完成调用：等待应答时超时，服务器没有响应"));
    QCOMPARE(Column(page, 5).value(1), QString());
    // Accepted and not marked: one row, with its reason.
    QVERIFY2(Column(page, 5).value(2).startsWith("记录已上传到服务器，但未能在设备上标记为已上传："),
             qPrintable(Column(page, 5).value(2)));
    QCOMPARE(Control<QLabel>(page, "skipped")->text(), QString("另有 1 行无法读取"));

    // Oldest first at a click on the time column, the same second's lines turned too.
    auto* table = Control<QTableView>(page, "entries");
    table->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(Ids(page), (QStringList{"P1", "P2", "C1", "C2", "X\uFFFD1", "=A1,\"x\""}));
  }

  void filtersReadTheJournalAgain() {
    CJournalPage page;
    page.show();
    QTRY_COMPARE(Count(page), QString("共 6 条"));
    // Kind: 0 all, 1 car … 5 check-car; result: 0 all, 1 accepted, 2 refused, 3 failed,
    // 4 accepted-not-marked. Each case shows other rows than the one before it, so the rows
    // compared are the new read's.
    const struct {
      int firstDaysAgo, lastDaysAgo, kind, result;
      QStringList ids;
    } cases[] = {
        {6, 0, 1, 0, {"C2", "C1"}},
        {6, 0, 0, 2, {"=A1,\"x\"", "C1"}},
        {6, 0, 0, 4, {"C2"}},
        {6, 0, 2, 3, {"P2"}},
        {10, 10, 0, 0, {"OLD1"}},
        {1, 1, 0, 0, {"C2", "C1"}},
        {30, 0, 1, 2, {"C1", "OLD1"}},
        {6, 0, 4, 0, {}},
        {30, 0, 0, 1, {"X\uFFFD1", "P1"}},
    };
    for (const auto& c : cases) {
      Filter(page, c.firstDaysAgo, c.lastDaysAgo, c.kind, c.result);
      const QString at = QString("days %1..%2 kind %3 result %4")
                             .arg(c.firstDaysAgo).arg(c.lastDaysAgo).arg(c.kind).arg(c.result);
      QTRY_VERIFY2(Ids(page) == c.ids && Count(page) == QString("共 %1 条").arg(c.ids.size()),
                   qPrintable(at + ": " + Ids(page).join(" ")));
      // Nothing to export from an empty list.
      QCOMPARE(Control<QPushButton>(page, "export")->isEnabled(), !c.ids.isEmpty());
    }
    // A range never runs backwards: the other end follows.
    Control<QDateEdit>(page, "firstDay")->setDate(QDate::currentDate());
    QCOMPARE(Control<QDateEdit>(page, "lastDay")->date(), QDate::currentDate());
  }

  void exportWritesTheShownRowsWhole() {
    ExportingPage page;
    page.show();
    QTRY_COMPARE(Count(page), QString("共 6 条"));
    Filter(page, 6, 0, 0, 2);
    QTRY_COMPARE(Ids(page), (QStringList{"=A1,\"x\"", "C1"}));

    test::TempDir folder;
    const QString path = QString::fromStdString(folder.File("记录.csv"));
    page.answer = path;
    QTRY_VERIFY(Control<QPushButton>(page, "export")->isEnabled());
    QTest::mouseClick(Control<QPushButton>(page, "export"), Qt::LeftButton);
    // Where it went, said.
    QCOMPARE(m_boxes.size(), 1u);
    QCOMPARE(m_boxes[0], std::make_pair("已导出 2 条到：\n" + path, QString("导出完成")));
    m_boxes.clear();
    QCOMPARE(QFileInfo(page.suggested).fileName(),
             "上传记录-" + QDate::currentDate().toString("yyyyMMdd") + ".csv");
    const std::string refused = "\"服务器未接受该记录，返回 \"\"-3\"\"\"";
    const std::string expected =
        "\xEF\xBB\xBF时间,类别,记录号,结果,服务器返回,原因\r\n" + At(0, "11:00:01") +
        ",物品信息,\"'=A1,\"\"x\"\"\",被拒绝,-3," + refused + "\r\n" + At(1, "10:00:00") +
        ",车辆信息,C1,被拒绝,-3," + refused + "\r\n";
    QCOMPARE(QByteArray::fromStdString(test::ReadFile(path.toStdString())),
             QByteArray::fromStdString(expected));
    // Nothing beside it: the file it was written to first is gone.
    QCOMPARE(QDir(QString::fromStdString(folder.path())).entryList(QDir::Files | QDir::Hidden),
             QStringList{"记录.csv"});

    // A folder that is not there: a box says why, and nothing is written anywhere.
    const QString nowhere = QString::fromStdString(folder.File("gone/记录.csv"));
    page.answer = nowhere;
    QTRY_VERIFY(Control<QPushButton>(page, "export")->isEnabled());
    QTest::mouseClick(Control<QPushButton>(page, "export"), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1u);
    QVERIFY2(m_boxes[0].first.contains(nowhere) && m_boxes[0].first.contains("ENOENT"),
             qPrintable(m_boxes[0].first));
    QCOMPARE(m_boxes[0].second, QString("导出失败"));
    QVERIFY(!QFileInfo::exists(nowhere));

    // Cancelled: nothing happens.
    page.answer.clear();
    QTRY_VERIFY(Control<QPushButton>(page, "export")->isEnabled());
    QTest::mouseClick(Control<QPushButton>(page, "export"), Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1u);
  }

  // The name says the format; a name that says neither, the file type chosen. Each whole, the
  // rows shown.
  void exportWritesCsvOrAWorkbook() {
    test::WriteFile(GetJournalPlaces().file,
                    Line(0, "08:00:00", RecordKind::Car, "00000003", "-3", false, kRefused));
    ExportingPage page;
    page.show();
    QTRY_COMPARE(Count(page), QString("共 1 条"));
    test::TempDir folder;
    const struct {
      const char* name;
      int filter;  // 0 CSV, 1 workbook
      bool workbook;
    } cases[] = {
        {"a.csv", 0, false}, {"b.xlsx", 0, true}, {"c.CSV", 1, false},
        {"d.XLSX", 1, true}, {"e", 0, false},     {"f.txt", 1, true},
    };
    for (const auto& c : cases) {
      const QString path = QString::fromStdString(folder.File(c.name));
      page.answer = path;
      page.filter = c.filter;
      QTRY_VERIFY(Control<QPushButton>(page, "export")->isEnabled());
      QTest::mouseClick(Control<QPushButton>(page, "export"), Qt::LeftButton);
      QCOMPARE(m_boxes.size(), 1u);
      QCOMPARE(m_boxes[0].second, QString("导出完成"));
      QVERIFY2(m_boxes[0].first.endsWith(path), qPrintable(m_boxes[0].first));
      m_boxes.clear();
      const std::string written = test::ReadFile(path.toStdString());
      if (c.workbook) {
        QVERIFY2(written.starts_with("PK\x03\x04"), c.name);  // a zip, as every workbook is
      } else {
        QVERIFY2(written.starts_with("\xEF\xBB\xBF时间,"), c.name);
        // An id of digits stays text.
        QVERIFY2(written.find(",\"\t00000003\",") != std::string::npos, c.name);
      }
    }
    QCOMPARE(page.filters, (QStringList{"CSV 文件 (*.csv)", "Excel 工作簿 (*.xlsx)"}));
  }

  // The whole reason of the current row beside the table, where the keyboard reaches it: the
  // first row's once read, the next one's after Down; the cell shows the start, its tooltip the
  // rest.
  void theCurrentRowsWholeReasonIsBesideTheTable() {
    const std::string answer(300, '7');
    test::WriteFile(GetJournalPlaces().file,
                    Line(0, "08:00:00", RecordKind::Car, "LONG", answer, false,
                         Status(StatusCode::kServerRefused).WithAnswer(answer)) +
                        Line(0, "08:00:01", RecordKind::Car, "DONE", "0", true));
    CJournalPage page;
    page.show();
    QTRY_COMPARE(Count(page), QString("共 2 条"));
    auto* table = Control<QTableView>(page, "entries");
    auto* reason = Control<QPlainTextEdit>(page, "reason");
    QVERIFY(reason->isReadOnly());
    QVERIFY(reason->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY((reason->focusPolicy() & Qt::TabFocus) == Qt::TabFocus);
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(reason->toPlainText(), QString("无"));
    QTest::keyClick(table, Qt::Key_Down);
    const QString whole = QString::fromStdString("服务器未接受该记录，返回 \"" + answer + "\"");
    QCOMPARE(reason->toPlainText(), whole);
    const QModelIndex cell = table->model()->index(1, 5);
    QCOMPARE(cell.data().toString(), whole.left(120) + "…");
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), whole);
    // A screen reader names the box by its label.
    bool labelled = false;
    for (QLabel* l : page.findChildren<QLabel*>()) labelled = labelled || l->buddy() == reason;
    QVERIFY(labelled);
    // A sort takes the current row along, and its reason.
    table->sortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(table->currentIndex().row(), 0);
    QCOMPARE(table->currentIndex().siblingAtColumn(2).data().toString(), QString("LONG"));
    QCOMPARE(reason->toPlainText(), whole);
    QTest::keyClick(table, Qt::Key_Down);
    QCOMPARE(reason->toPlainText(), QString("无"));
  }

  // In a tab widget, as in the sync window: the table has the focus when the page first opens,
  // and from every field the keys that turn pages turn them, the field left as it was.
  void pageKeysTurnThePagesFromEveryField() {
    QTabWidget pages;
    auto* first = new QWidget;
    auto* other = new QPushButton("other", first);
    other->setObjectName("other");
    pages.addTab(first, "设备同步(&Y)");
    auto* page = new CJournalPage;
    pages.addTab(page, "上传记录(&J)");
    pages.show();
    pages.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&pages));
    other->setFocus();
    pages.setCurrentIndex(1);
    QTRY_COMPARE(Count(*page), QString("共 6 条"));
    auto* table = Control<QTableView>(*page, "entries");
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(table));

    auto* firstDay = Control<QDateEdit>(*page, "firstDay");
    auto* lastDay = Control<QDateEdit>(*page, "lastDay");
    auto* kind = Control<QComboBox>(*page, "kind");
    auto* result = Control<QComboBox>(*page, "result");
    const QDate first0 = firstDay->date(), last0 = lastDay->date();
    const struct {
      const char* name;
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {"Ctrl+PgDown", Qt::Key_PageDown, Qt::ControlModifier},
        {"Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier},
    };
    QList<QWidget*> fields;
    for (QWidget* w : page->findChildren<QWidget*>()) {
      if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() &&
          !w->focusProxy()) {
        fields << w;
      }
    }
    QVERIFY(fields.contains(firstDay) && fields.contains(table) && fields.size() >= 8);
    for (QWidget* field : fields) {
      for (const auto& k : keys) {
        const QString at = QString("%1 from %2").arg(k.name, field->objectName());
        pages.setCurrentIndex(1);
        field->setFocus();
        QVERIFY2(field->hasFocus(), qPrintable(at));
        QTest::keyClick(field, k.key, k.modifiers);
        QVERIFY2(pages.currentIndex() == 0, qPrintable(at));
        QVERIFY2(firstDay->date() == first0 && lastDay->date() == last0, qPrintable(at));
        QVERIFY2(kind->currentIndex() == 0 && result->currentIndex() == 0, qPrintable(at));
        QVERIFY2(table->currentIndex().row() == 0, qPrintable(at));
      }
    }
    // From the other page the tab widget's own Ctrl+Tab comes back.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(pages.currentIndex(), 1);
  }

  // The same in the sync window itself: Alt+J opens the journal, the table in focus, and the
  // page keys from its first date field go back to the sync page, the date as it was.
  void theSyncWindowsPagesByKeyboard() {
    test::TempDir empty;
    qputenv("TAVREL_DEVICE_ROOTS", QByteArray::fromStdString(empty.path()));
    CSyncWindow window;
    qunsetenv("TAVREL_DEVICE_ROOTS");
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* pages = window.findChild<QTabWidget*>("pages");
    auto* page = window.findChild<CJournalPage*>();
    QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
    QCOMPARE(pages->currentIndex(), 1);
    QTRY_COMPARE(Count(*page), QString("共 6 条"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Control<QTableView>(*page, "entries")));
    auto* firstDay = Control<QDateEdit>(*page, "firstDay");
    const QDate day = firstDay->date();
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Tab}) {
      QTest::keyClick(&window, Qt::Key_J, Qt::AltModifier);
      QCOMPARE(pages->currentIndex(), 1);
      QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);  // 日期(&D)
      QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(firstDay));
      QTest::keyClick(firstDay, key, Qt::ControlModifier);
      QCOMPARE(pages->currentIndex(), 0);
      QCOMPARE(firstDay->date(), day);
      QTest::keyClick(&window, Qt::Key_Y, Qt::AltModifier);
      QCOMPARE(pages->currentIndex(), 0);
    }
  }

  // Every Alt key of the window leads to one place on the page shown, in either language.
  void noAltKeyTwiceOnAPage() {
    for (const char* locale : {"zh_CN", "en_US"}) {
      const test::ScopedLocale language(locale);
      CSyncWindow window;
      window.show();
      auto* pages = window.findChild<QTabWidget*>("pages");
      for (int shown = 0; shown < pages->count(); ++shown) {
        pages->setCurrentIndex(shown);
        QStringList texts;
        for (int tab = 0; tab < pages->count(); ++tab) texts << pages->tabText(tab);
        for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
          if (button->isVisible()) texts << button->text();
        }
        for (QLabel* label : window.findChildren<QLabel*>()) {
          if (label->isVisible() && label->buddy()) texts << label->text();
        }
        QMap<QString, QString> byKey;
        for (const QString& text : texts) {
          const QString key = QKeySequence::mnemonic(text).toString();
          if (key.isEmpty()) continue;
          QVERIFY2(!byKey.contains(key), qPrintable(QString("%1 page %2: %3 for \"%4\" and \"%5\"")
                                                        .arg(locale).arg(shown)
                                                        .arg(key, byKey.value(key), text)));
          byKey.insert(key, text);
        }
        QVERIFY(byKey.size() >= 5);
      }
    }
  }

  void englishShowsNoChinese() {
    const test::ScopedLocale english("en_US");
    CJournalPage page;
    page.show();
    QTRY_VERIFY(Control<QPushButton>(page, "export")->isEnabled());
    QStringList shown = test::ShownTexts(&page);
    for (const char* name : {"kind", "result"}) {
      auto* box = Control<QComboBox>(page, name);
      for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
    }
    for (int column : {1, 3, 5}) shown << Column(page, column);
    QVERIFY(shown.size() > 20);
    for (const QString& text : shown) QVERIFY2(!test::HasCjk(text), qPrintable(text));
  }
};

}  // namespace tavrel::gui

QTEST_MAIN(tavrel::gui::JournalPageTest)
#include "journal_page_test.moc"
