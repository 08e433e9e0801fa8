// The journal as a workbook, read back from the file: the sheet's cells with their types and
// formats, the way a spreadsheet finds them.
#include "journal_xlsx.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace tavrel {
namespace {

// Built on the first call and kept for the whole run, so the tests can hold the reference freely.
const Translate& Chinese() {
  static const Translate tr = TranslateWith(Catalogue::Of(Language::kChinese));
  return tr;
}
const Translate& English() {
  static const Translate tr = TranslateWith(Catalogue::Of(Language::kEnglish));
  return tr;
}

// One member of the zip file `zip`, as `unzip` reads it (the test fails when it cannot).
std::string Member(const std::string& zip, const std::string& member) {
  int out[2];
  if (::pipe(out) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  // In the child, the pipe's write end takes the place of standard output. Both original
  // descriptors are then closed there, so that unzip holds the pipe only through its standard
  // output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  // The arguments reach unzip without a shell, so a path with spaces or Chinese characters needs
  // no quoting. The null pointer marks the end of the list.
  const char* argv[] = {"unzip", "-p", zip.c_str(), member.c_str(), nullptr};
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, which is why the failure message below uses
  // `spawned` and not errno.
  const int spawned = posix_spawnp(&pid, "unzip", &actions, nullptr,
                                   const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string bytes;
  char buffer[65536];
  // The parent has closed its own write end by now; with it still open, read would never report
  // the end and the loop would hang. A result of -1 enters the body, where EINTR leads to another
  // read and any other error ends the loop.
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR) break;
  }
  ::close(out[0]);
  if (spawned != 0) {
    ADD_FAILURE() << "unzip could not be started (scripts/install-deps installs it): "
                  << std::strerror(spawned);
    return {};
  }
  // Waiting comes after the pipe is drained: unzip would block on a member larger than the pipe's
  // buffer, and waiting first would then deadlock. The wait also reaps the child.
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "unzip -p " << zip << " " << member;
  return bytes;
}

// An element with its attributes, its own text and its children.
struct Node {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;
  std::vector<Node> children;

  // The first child of that name, or null. The pointer leads into `children`, so it is good only
  // while this node lives and its children do not change.
  const Node* Child(const std::string& childName) const {
    for (const Node& child : children) {
      if (child.name == childName) return &child;
    }
    return nullptr;
  }
  std::vector<const Node*> All(const std::string& childName) const {
    std::vector<const Node*> found;
    for (const Node& child : children) {
      if (child.name == childName) found.push_back(&child);
    }
    return found;
  }
  // A missing attribute reads as an empty string, so callers cannot tell the two apart; the cell
  // code below relies on this for its defaults.
  std::string Attribute(const std::string& attribute) const {
    const auto found = attributes.find(attribute);
    return found == attributes.end() ? std::string() : found->second;
  }
};

// The document element of `xml`; the test fails when it is not well formed.
Node ParseXml(const std::string& xml) {
  // `open` is the path from the document down to the innermost open element. It starts with the
  // address of this object's own `document`, so a copy of a Reading would still point into the
  // first one.
  struct Reading {
    Node document;
    std::vector<Node*> open{&document};
  } reading;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate("UTF-8"),
                                                                       XML_ParserFree);
  XML_SetUserData(parser.get(), &reading);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* r = static_cast<Reading*>(data);
        Node node;
        node.name = name;
        // Expat passes names and values in turn, ended by a null name, hence the step of two.
        for (int i = 0; attributes[i]; i += 2) node.attributes[attributes[i]] = attributes[i + 1];
        r->open.back()->children.push_back(std::move(node));
        // Adding a child may move its earlier siblings in memory. Those are closed already and no
        // longer in `open`, whose pointers lead only to ancestors, so the path stays valid.
        r->open.push_back(&r->open.back()->children.back());
      },
      [](void* data, const XML_Char*) { static_cast<Reading*>(data)->open.pop_back(); });
  // Expat may deliver one run of text in several pieces, so each is appended. The text has no
  // terminating null; its length must be used.
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
    static_cast<Reading*>(data)->open.back()->text.append(text, static_cast<std::size_t>(length));
  });
  // The final 1 says that this is the whole document, so an element left open counts as an error.
  const bool parsed = XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) ==
                      XML_STATUS_OK;
  EXPECT_TRUE(parsed) << XML_ErrorString(XML_GetErrorCode(parser.get())) << "\n" << xml;
  if (!parsed || reading.document.children.empty()) return {};
  return std::move(reading.document.children.front());
}

// A cell as a spreadsheet reads it.
struct Cell {
  std::string type;    // "s" shared text, "n" number
  std::string value;   // the text, or the number as written
  std::string format;  // the number format's code ("@" text, "General" none)
};

// Resolves the file's indirections once, in the constructor, and keeps finished cells by
// reference. A string cell holds an index into the shared strings; a style number leads to a
// cellXfs entry, then to a number format id, and then to its code.
class Workbook {
 public:
  explicit Workbook(const std::string& path) {
    const Node sheet = ParseXml(Member(path, "xl/worksheets/sheet1.xml"));
    const Node strings = ParseXml(Member(path, "xl/sharedStrings.xml"));
    const Node styles = ParseXml(Member(path, "xl/styles.xml"));
    // Cells refer to these by position, so an item without a direct `t` still takes a place;
    // leaving it out would shift each later index by one.
    std::vector<std::string> texts;
    for (const Node* item : strings.All("si")) {
      const Node* t = item->Child("t");
      texts.push_back(t ? t->text : std::string());
    }
    // Number formats by id: the workbook's own, and the built-in ones used here.
    std::map<std::string, std::string> formats = {{"0", "General"}, {"49", "@"}};
    if (const Node* numFmts = styles.Child("numFmts")) {
      for (const Node* f : numFmts->All("numFmt")) {
        formats[f->Attribute("numFmtId")] = f->Attribute("formatCode");
      }
    }
    // Also addressed by position: a cell's `s` attribute is an index into this list, so the order
    // of the `xf` elements must be kept.
    std::vector<std::string> cellFormats;
    if (const Node* xfs = styles.Child("cellXfs")) {
      for (const Node* xf : xfs->All("xf")) cellFormats.push_back(formats[xf->Attribute("numFmtId")]);
    }
    m_sheetName = ParseXml(Member(path, "xl/workbook.xml")).Child("sheets")->Child("sheet")->Attribute("name");
    const Node* data = sheet.Child("sheetData");
    if (!data) return;
    for (const Node* row : data->All("row")) {
      for (const Node* c : row->All("c")) {
        Cell cell;
        // A cell without a type attribute is a number by the default of the file format.
        cell.type = c->Attribute("t").empty() ? "n" : c->Attribute("t");
        const Node* v = c->Child("v");
        cell.value = v ? v->text : std::string();
        if (cell.type == "s" && v) cell.value = texts.at(std::stoul(v->text));
        const std::string style = c->Attribute("s");
        // A cell without a style takes entry 0. An index past the end throws, which fails the
        // test.
        cell.format = cellFormats.at(style.empty() ? 0 : std::stoul(style));
        m_cells[c->Attribute("r")] = cell;
      }
    }
  }

  // The cell at `ref` ("A2"); a blank one when the sheet has none there.
  Cell At(const std::string& ref) const {
    const auto found = m_cells.find(ref);
    return found == m_cells.end() ? Cell{} : found->second;
  }
  const std::string& sheetName() const { return m_sheetName; }

 private:
  std::map<std::string, Cell> m_cells;
  std::string m_sheetName;
};

JournalEntry Entry(const std::string& time, RecordKind kind, const std::string& id,
                   const std::string& answer, JournalResult result) {
  JournalEntry entry;
  entry.time = time;
  entry.kind = kind;
  entry.id = id;
  entry.answer = answer;
  entry.result = result;
  return entry;
}

// Days since the workbook's day 0 (1899-12-30), with the time of day as a fraction.
double Serial(int year, unsigned month, unsigned day, int seconds) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year(year) / month / day};
  const sys_days epoch{std::chrono::year(1899) / 12 / 30};
  // For example, 1900-01-01 at midnight is 2.0, and 08:00:01 adds 28801 / 86400, about 0.333345.
  return static_cast<double>((date - epoch).count()) + seconds / 86400.0;
}

TEST(JournalXlsxTest, TimesAreDatesAndEverythingElseIsText) {
  const std::string thirty = "123456789012345678901234567890";
  JournalEntry refused = Entry("2026-12-15 08:00:01", RecordKind::Car, thirty, "-3",
                               JournalResult::kRefused);
  refused.status = Status(StatusCode::kServerRefused).WithAnswer("-3");
  const std::vector<JournalEntry> entries = {
      refused,
      Entry("2026-12-15 08:00:02", RecordKind::Person, "00000003", "0", JournalResult::kAccepted),
      // Written as it is: a cell of a workbook is never run as a formula.
      Entry("2026-12-15 08:00:03", RecordKind::Article, "=HYPERLINK(\"x\")", "-9",
            JournalResult::kFailed),
      // No date: text as written. Bytes that are no UTF-8 and a noncharacter: U+FFFD.
      Entry("2026-02-30 08:00:00", RecordKind::CheckCar, "X\xFF" "1\xEF\xBF\xBF", "0",
            JournalResult::kAccepted),
  };
  test::TempDir dir;
  const std::string path = dir.File("记录.xlsx");
  ASSERT_EQ(WriteJournalXlsx(entries, Chinese(), path), 0);
  const Workbook book(path);
  EXPECT_EQ(book.sheetName(), "上传记录");

  // Row 1 holds the titles, so the first entry is in row 2 and the fourth in row 5. Titles have
  // the General format and text cells below them "@", which keeps "00000003" and the thirty digits
  // as typed.
  const struct {
    const char* ref;
    std::string type, value, format;
  } cells[] = {
      {"A1", "s", "时间", "General"},
      {"C1", "s", "记录号", "General"},
      {"F1", "s", "原因", "General"},
      {"B2", "s", "车辆信息", "@"},
      {"C2", "s", thirty, "@"},
      {"D2", "s", "被拒绝", "@"},
      {"E2", "s", "-3", "@"},
      {"F2", "s", "服务器未接受该记录，返回 \"-3\"", "@"},
      {"C3", "s", "00000003", "@"},
      {"E3", "s", "0", "@"},
      {"C4", "s", "=HYPERLINK(\"x\")", "@"},
      {"A5", "s", "2026-02-30 08:00:00", "@"},
      {"C5", "s", "X\xEF\xBF\xBD" "1\xEF\xBF\xBD", "@"},
  };
  for (const auto& c : cells) {
    const Cell cell = book.At(c.ref);
    EXPECT_EQ(cell.type, c.type) << c.ref;
    EXPECT_EQ(cell.value, c.value) << c.ref;
    EXPECT_EQ(cell.format, c.format) << c.ref;
  }
  // The times: numbers of days in a date-time format.
  const struct {
    const char* ref;
    double serial;
  } times[] = {{"A2", Serial(2026, 12, 15, 8 * 3600 + 1)},
               {"A3", Serial(2026, 12, 15, 8 * 3600 + 2)},
               {"A4", Serial(2026, 12, 15, 8 * 3600 + 3)}};
  for (const auto& t : times) {
    const Cell cell = book.At(t.ref);
    EXPECT_EQ(cell.type, "n") << t.ref;
    // The tolerance of 1e-8 days is just under a millisecond, while a time wrong by one second
    // would be off by about 1.2e-5 and fail.
    EXPECT_NEAR(std::strtod(cell.value.c_str(), nullptr), t.serial, 1e-8) << t.ref;
    EXPECT_EQ(cell.format, "yyyy-mm-dd hh:mm:ss") << t.ref;
  }
  // No reason: a blank cell.
  EXPECT_EQ(book.At("F3").value, "");
}

TEST(JournalXlsxTest, EnglishTitlesAndAnEmptyJournal) {
  test::TempDir dir;
  const std::string path = dir.File("journal.xlsx");
  ASSERT_EQ(WriteJournalXlsx({}, English(), path), 0);
  const Workbook book(path);
  EXPECT_EQ(book.sheetName(), "Upload journal");
  EXPECT_EQ(book.At("A1").value, "Time");
  // An empty type means that the sheet has no such cell, since a cell that exists reads as at
  // least "n". An empty journal thus has a title row and nothing below it.
  EXPECT_EQ(book.At("A2").type, "");
}

// Failure comes back as an errno value, with 0 kept for success; the missing parent folder is not
// created.
TEST(JournalXlsxTest, AFolderThatIsNotThereIsSaid) {
  test::TempDir dir;
  EXPECT_EQ(WriteJournalXlsx({}, Chinese(), dir.File("gone/journal.xlsx")), ENOENT);
}

}  // namespace
}  // namespace tavrel
