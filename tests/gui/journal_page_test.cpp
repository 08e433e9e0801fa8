// The journal page, offscreen, over a small journal in the test's own settings folder.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/settings.h"
#include "journal_page.h"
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

// The page with the officer's answer to the save dialog given beforehand.
class ExportingPage : public CJournalPage {
 public:
  QString answer;     // empty: cancelled
  QString suggested;  // what the dialog would have started at

 protected:
  QString ChooseSavePath(const QString& start) override {
    suggested = start;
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
            // Accepted in the same second, the mark not made: shown above the line before it.
            Line(1, "10:00:00", RecordKind::Car, "C2", "0", false,
                 Status(StatusCode::kSentNotMarked)
                     .Because(Status(StatusCode::kDatabaseChangeFailed).WithSqlite(5))) +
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
    QVERIFY(m_boxes.empty());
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
