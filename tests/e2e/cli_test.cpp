// tavrel-cli against the simulator's servers and generated devices.
#include <json/json.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include <gtest/gtest.h>

#include "config/ini_file.h"
#include "devicedb/record_kind.h"
#include "download/blacklists.h"
#include "config/device_layout.h"
#include "sample_device.h"
#include "upload/upload_lock.h"
#include "support/read_only_device.h"
#include "support/scripted_peer.h"
#include "support/sim_fixture.h"
#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::ReadFile;

// Unlike the download tests, a run that a signal ended is not told apart here: its status is
// simply -1.
struct CliResult {
  int status = -1;
  std::string out, err;
};

// The language a child speaks is the test's choice, never the runner's locale: every variable
// the programs read is set or removed. LANG=C is how a script asks for the Chinese texts.
enum class Locale { kChinese, kEnglish };

// Builds the front of a shell command, ending in a space so that the program's path can follow.
// The three removed variables would outrank LANG.
std::string LocaleEnv(Locale locale) {
  return std::string("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES ") +
         (locale == Locale::kEnglish ? "LANG=en_US.UTF-8 " : "LANG=C.UTF-8 ");
}

// A newline ends a line rather than separating two, so "a\nb\n" and "a\nb" both give two lines,
// and an empty text gives none. Empty lines in the middle are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    // For a last line without a newline, find gives npos; cutting that to the size makes start
    // pass the end and stops the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Whether `line` (UTF-8) holds a CJK character or CJK punctuation ("：", "，").
bool HasCjk(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto lead = static_cast<unsigned char>(line[i]);
    // Only three-byte sequences matter, as the ranges below lie within what three bytes can
    // encode. Continuation bytes are under 0xE0 and are skipped here, so stepping one byte at a
    // time is enough. A sequence cut off at the end of the line is ignored.
    if (lead < 0xE0 || lead >= 0xF0 || i + 2 >= line.size()) continue;
    // The lead byte gives four bits and the other two give six each: "：" is EF BC 9A, which makes
    // 0xFF1A and falls in the last range.
    const unsigned point = (lead & 0x0Fu) << 12 |
                           (static_cast<unsigned char>(line[i + 1]) & 0x3Fu) << 6 |
                           (static_cast<unsigned char>(line[i + 2]) & 0x3Fu);
    if ((point >= 0x2E80 && point <= 0x9FFF) || (point >= 0xF900 && point <= 0xFAFF) ||
        (point >= 0xFF00 && point <= 0xFFEF)) {
      return true;
    }
  }
  return false;
}

// The words of three or more ASCII letters in `line` once `values` (paths, ids, names), options
// and code names (HTTP, SQLITE_NOTADB, EACCES) are taken out: words a Chinese line must not hold.
std::vector<std::string> StrayAsciiWords(std::string line, std::vector<std::string> values) {
  // The longest first: "Suspect" must not leave the "Car" of "SuspectCar" behind.
  std::sort(values.begin(), values.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& value : values) {
    // The space put in place of a value keeps the text on both sides from joining into a new word.
    // A value must not be empty or a single space, because find would then succeed for ever.
    for (std::size_t at; (at = line.find(value)) != std::string::npos;) {
      line.replace(at, value.size(), " ");
    }
  }
  // The first half takes out options such as --kind, the second half names of two or more
  // capitals, digits and underscores. This runs after the values are gone, so that a path is
  // removed whole and not in pieces.
  static const std::regex kOptionsAndCodes(R"(--?[a-z][a-z-]*|\b[A-Z][A-Z0-9_]+\b)");
  line = std::regex_replace(line, kOptionsAndCodes, " ");
  static const std::regex kWord("[A-Za-z]{3,}");
  std::vector<std::string> words;
  for (auto it = std::sregex_iterator(line.begin(), line.end(), kWord);
       it != std::sregex_iterator(); ++it) {
    words.push_back(it->str());
  }
  return words;
}

// Runs `command` (a shell command line) with its standard error in `errFile`.
CliResult RunCommand(const std::string& command, const std::string& errFile) {
  CliResult result;
  // popen hands over standard output only, so standard error goes through a file. In a command
  // joined by "&&" the redirection belongs to the last part. The file name stands in single quotes
  // and must not contain one.
  FILE* pipe = ::popen((command + " 2>'" + errFile + "'").c_str(), "r");
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  // The pipe is read to its end before pclose, so the child cannot block on a full pipe while its
  // status is awaited.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.err = ReadFile(errFile);
  return result;
}

// Each test starts with a new sample device that has three records of each of the five kinds
// waiting; the counts 3 and 15 below rest on that. The upload journal is kept beside the settings
// file in the work folder, so it starts empty for each test too.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sample::SampleOptions options;
    options.photoBytes = 300;
    sample::MakeSampleDevice(device.path(), options);
  }

  // The arguments pass through a shell unchanged, so a caller must quote paths itself, as Device()
  // does.
  CliResult Run(const std::string& args, Locale locale = Locale::kChinese) {
    return RunCommand(LocaleEnv(locale) + TAVREL_CLI_PATH + " --config '" + config + "' " + args,
                      work.File("stderr.txt"));
  }

  // Writes the settings file with the servers' ports.
  void UseServers(const test::SimServers& sim) {
    // soapServer() gives host and port in one text; what follows the colon is the port. This call
    // has to come first, because it creates the settings file that the next line edits.
    UseUploadPort(sim.soapServer().substr(sim.soapServer().find(':') + 1));
    ASSERT_TRUE(WriteIniValue(config, "download", "port", std::to_string(sim.downloadPort())));
  }
  void UseUploadPort(const std::string& port) {
    // The result is ignored: no server needs to answer for the settings file to appear.
    Run("service-info");  // creates the file with its defaults
    ASSERT_TRUE(WriteIniValue(config, "upload", "port", port));
  }

  std::string Device() const { return "--device '" + device.path() + "'"; }

  // config is built from work, so work must stay declared before it.
  test::TempDir work;
  test::TempDir device;
  std::string config = work.File("config.ini");
};

// Takes each kind through its whole life: listed, uploaded, then nothing left. The count of
// records goes to standard error, so that standard output of "pending" has exactly one line per
// record.
TEST_F(CliTest, UploadEveryKind) {
  test::SimServers sim;
  UseServers(sim);
  const struct {
    const char* kind;
    const char* name;
  } kinds[] = {{"car", "车辆信息"},
               {"person", "人员信息"},
               {"article", "物品信息"},
               {"check-person", "人员核查记录"},
               {"check-car", "车辆核查记录"}};
  for (const auto& k : kinds) {
    CliResult pending = Run("pending " + Device() + " --kind " + k.kind);
    EXPECT_EQ(pending.status, 0) << k.kind;
    EXPECT_EQ(std::count(pending.out.begin(), pending.out.end(), '\n'), 3) << k.kind;
    EXPECT_EQ(pending.err, std::string("共 3 条未上传") + k.name + "\n");

    CliResult upload = Run("upload " + Device() + " --kind " + k.kind);
    EXPECT_EQ(upload.status, 0) << upload.err;
    EXPECT_EQ(upload.out, std::string("上传成功,共上传 3 条") + k.name + "\n");
    EXPECT_NE(upload.err.find("正在上传(3/3)..."), std::string::npos);

    CliResult again = Run("upload " + Device() + " --kind " + k.kind);
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, std::string("没有未上传记录") + k.name + "\n");
  }
  // Five kinds with three records each; the repeated uploads in the loop therefore sent nothing.
  EXPECT_EQ(sim.uploads().size(), 15u);
}

TEST_F(CliTest, RefusalMidRunAndUnreachableServer) {
  {
    // The simulator gives these answers in order: "0" accepts the first record sent and "-3"
    // refuses the second.
    test::SimServers sim({"0", "-3"});
    UseServers(sim);
    CliResult upload = Run("upload " + Device() + " --kind check-car");
    EXPECT_EQ(upload.status, 1);
    EXPECT_EQ(upload.out, "上传失败,请重新再试\n");
    CliResult pending = Run("pending " + Device() + " --kind check-car");
    // The top record went; the refused one and the last stay, in listing order reversed.
    EXPECT_EQ(pending.out.substr(0, 9), "00000002\t");
    // Uploading stops at the refusal, so of three records one is gone, one was refused and one was
    // never sent.
    EXPECT_EQ(std::count(pending.out.begin(), pending.out.end(), '\n'), 2);
  }
  // The servers are gone now.
  CliResult upload = Run("upload " + Device() + " --kind car");
  EXPECT_EQ(upload.status, 1);
  EXPECT_EQ(upload.out, "上传失败,请重新再试\n");
  // Listing reads the device alone and works without a server. The count is still 3 because a
  // failed connection must leave the records as they were.
  EXPECT_EQ(Run("pending " + Device() + " --kind car").err, "共 3 条未上传车辆信息\n");

  CliResult info = Run("service-info");
  EXPECT_EQ(info.status, 1);
  // On failure standard output stays empty, so a script cannot take an error for the service text.
  EXPECT_EQ(info.out, "");
}

TEST_F(CliTest, ServiceInfoIsTrimmed) {
  // Only the ends are trimmed: the spaces around "转" are part of the text and stay.
  test::SimServers sim({}, " \r\n 025-84420000 转 8 \r\n");
  UseServers(sim);
  CliResult info = Run("service-info");
  EXPECT_EQ(info.status, 0);
  EXPECT_EQ(info.out, "025-84420000 转 8\n");
}

TEST_F(CliTest, DeviceChecksAndUsage) {
  const struct {
    std::string args;
    int status;
    std::string err;
  } cases[] = {
      {"pending --device '  ' --kind car", 2, "请选择设备盘符\n"},
      {"upload --device '" + work.path() + "' --kind car", 2,
       "未找到数据库文件，请确认设备与电脑已连接好\n"},
      {"download --device '" + work.path() + "' --all", 2,
       "未找到黑名单目录，请确认设备上是否已正确安装了程序\n"},
      {"download --device '' Drug", 2, "请选择设备盘符\n"},
      {"status --device '" + work.path() + "'", 2, "未找到数据库文件，请确认设备与电脑已连接好\n"},
      {"sync --device ' '", 2, "请选择设备盘符\n"},
  };
  // Status 2 means that the command could not begin, through wrong arguments or no usable device,
  // while 1 is kept for a run that started and failed. The whole of standard error is compared, so
  // an extra line would fail the test too.
  for (const auto& c : cases) {
    CliResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  // Each of these is wrong in one way: an unknown kind, option, list or command, a missing choice
  // of lists, or an argument too many. The refusal must fit in a single line that begins with the
  // program's name.
  const std::vector<std::string> misuses = {"pending " + Device() + " --kind boat",
                                            "pending --bogus",
                                            "download " + Device() + " NoSuchList",
                                            "download " + Device(), "frobnicate",
                                            "service-info extra", "status " + Device() + " --all",
                                            "sync " + Device() + " extra"};
  for (const std::string& args : misuses) {
    CliResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.err.starts_with("tavrel-cli: ")) << args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
  }
  // Run already passes --config, so the option appears twice here, and the expected message shows
  // that the second one counts.
  CliResult noFolder = Run("--config '" + work.File("no/such/folder/config.ini") + "' pending " +
                           Device() + " --kind car");
  EXPECT_EQ(noFolder.status, 2);
  EXPECT_NE(noFolder.err.find("所在的文件夹不存在或不可写入"), std::string::npos) << noFolder.err;
  for (const std::string command :
       {"pending", "upload", "download", "service-info", "show", "journal", "status", "sync"}) {
    const struct {
      Locale locale;
      std::string start;
    } helps[] = {{Locale::kChinese, "用法：tavrel-cli [--config FILE] " + command},
                 {Locale::kEnglish, "usage: tavrel-cli [--config FILE] " + command}};
    for (const auto& help : helps) {
      CliResult r = Run(command + " --help", help.locale);
      EXPECT_EQ(r.status, 0) << command;
      EXPECT_TRUE(r.out.starts_with(help.start)) << r.out;
    }
  }
}

// All three programs, without a display: an unknown option is refused in one line with status
// 2; -h, --help and --version are answered on standard output wherever they stand.
TEST(ProgramOptions, RefusedInOneLineOrAnsweredAnywhere) {
  // These cases need no device and no server, so they do without the fixture. The answer is
  // matched at the start of standard output for status 0, and anywhere in the single error line
  // for status 2.
  const std::string cli = TAVREL_CLI_PATH, sim = TAVREL_SIM_PATH;
  const struct {
    std::string program, args;
    int status;
    std::string answer;  // status 0: how standard output starts; 2: what the one line names
  } cases[] = {
      {cli, "--bogus", 2, "--bogus"},
      {cli, "--config F --bogus upload", 2, "--bogus"},
      {cli, "upload --config F --device D --bogus", 2, "--bogus"},
      {cli, "-h", 0, "usage: tavrel-cli [--config FILE] COMMAND"},
      {cli, "--config F --version", 0, "tavrel-cli " TAVREL_VERSION "\n"},
      {cli, "upload -h --config F", 0, "usage: tavrel-cli [--config FILE] upload "},
      {cli, "--config F pending --device D --bogus --help", 0,
       "usage: tavrel-cli [--config FILE] pending "},
      {cli, "download --all --version", 0, "tavrel-cli " TAVREL_VERSION "\n"},
      {sim, "--bogus", 2, "--bogus"},
      {sim, "serve --bogus", 2, "--bogus"},
      {sim, "make-device D --bogus 1", 2, "--bogus"},
      {sim, "-h", 0, "usage:\n  tavrel-sim serve"},
      {sim, "serve --seed 1 --help", 0, "usage:\n  tavrel-sim serve"},
      {sim, "make-device D --version", 0, "tavrel-sim " TAVREL_VERSION "\n"},
#ifdef TAVREL_GUI_PATH
      {TAVREL_GUI_PATH, "--bogus", 2, "--bogus"},
      {TAVREL_GUI_PATH, "-platform offscreen --config F stray", 2, "stray"},
      {TAVREL_GUI_PATH, "-h", 0, "usage: tavrel [--config FILE]"},
      {TAVREL_GUI_PATH, "--config F --help", 0, "usage: tavrel [--config FILE]"},
      {TAVREL_GUI_PATH, "--bogus --version", 0, "tavrel " TAVREL_VERSION "\n"},
#endif
  };
  // The commands run inside this folder, so the relative names F and D cannot touch files
  // elsewhere.
  test::TempDir work;
  for (const auto& c : cases) {
    const std::string name = std::filesystem::path(c.program).filename().string();
    // Without a display a program that opened its window would abort, not hang; a server that
    // started anyway is ended by the bound. English through LANGUAGE, over a locale every system
    // has: the desktop program warns on one that is not installed.
    const CliResult r = RunCommand("cd '" + work.path() +
                                       "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "
                                       "-u LC_ALL -u LC_MESSAGES LANGUAGE=en LANG=C.UTF-8 "
                                       "timeout 120 '" + c.program + "' " + c.args,
                                   work.File("stderr.txt"));
    // The program's name and arguments label each failure, as the cases share the same checks. A
    // program that the time limit ended would return 124, which matches neither expected status.
    const std::string line = name + " " + c.args;
    EXPECT_EQ(r.status, c.status) << line << ": " << r.err;
    // The two outcomes use opposite streams: an answer leaves standard error empty, and a refusal
    // leaves standard output empty.
    if (c.status == 0) {
      EXPECT_TRUE(r.out.starts_with(c.answer)) << line << ": " << r.out;
      EXPECT_EQ(r.err, "") << line;
    } else {
      EXPECT_EQ(r.out, "") << line;
      EXPECT_TRUE(r.err.starts_with(name + ": ")) << line << ": " << r.err;
      EXPECT_NE(r.err.find(c.answer), std::string::npos) << line << ": " << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << line << ": " << r.err;
    }
  }
}

TEST_F(CliTest, FailuresSayWhyAndWhatStillWaits) {
  // Record 00000003 is sent first and accepted, 00000002 is refused, and 00000001 is not tried;
  // the refused and the untried one make the 2 that still wait.
  test::SimServers sim({"0", "-3"});
  UseServers(sim);
  CliResult upload = Run("upload " + Device() + " --kind check-car");
  EXPECT_EQ(upload.status, 1);
  EXPECT_NE(upload.err.find("记录 00000002：服务器未接受该记录，返回 \"-3\""), std::string::npos)
      << upload.err;
  EXPECT_NE(upload.err.find("仍有 2 条车辆核查记录等待上传"), std::string::npos) << upload.err;

  CliResult journal = Run("journal");
  EXPECT_EQ(journal.status, 0);
  // An accepted check record is deleted from the device, so the journal says so in place of "已标记",
  // which it uses for a car.
  EXPECT_NE(journal.out.find("车辆核查记录  00000003  返回 \"0\"  已删除\n"), std::string::npos)
      << journal.out;
  EXPECT_NE(journal.out.find("车辆核查记录  00000002  返回 \"-3\"  未改动  服务器未接受该记录，返回 \"-3\"\n"),
            std::string::npos)
      << journal.out;
  // The same journal file is read again in English: the stored lines carry codes, and the words
  // are chosen when they are shown.
  CliResult english = Run("journal", Locale::kEnglish);
  EXPECT_NE(english.out.find("  00000003  answer \"0\"  deleted\n"), std::string::npos)
      << english.out;
  EXPECT_NE(english.out.find("  00000002  answer \"-3\"  unchanged  The server did not accept"),
            std::string::npos)
      << english.out;
  EXPECT_EQ(Run("journal --since 2099-01-01").out, "");
  // A date that cannot be read is a usage error with status 2, while a valid date without entries
  // is an empty success.
  EXPECT_EQ(Run("journal --since yesterday").status, 2);
}

TEST_F(CliTest, OneRecordByIdAndItsDocument) {
  test::SimServers sim;
  UseServers(sim);
  const std::string id = "320100000002261215080002000002";
  // The document is shown before the upload because afterwards the record no longer waits and
  // could not be shown.
  CliResult show = Run("show " + Device() + " --kind person --id " + id);
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_TRUE(sim.uploads().empty());  // shown, not sent
  CliResult upload = Run("upload " + Device() + " --kind person --id " + id);
  EXPECT_EQ(upload.status, 0) << upload.err;
  EXPECT_EQ(upload.out, "上传成功,共上传 1 条人员信息\n");
  EXPECT_NE(upload.err.find("仍有 2 条人员信息等待上传"), std::string::npos);
  ASSERT_EQ(sim.uploads().size(), 1u);
  // What "show" prints must be byte for byte what the server receives, so that a record can be
  // checked before it is sent.
  EXPECT_EQ(sim.uploads()[0].document, show.out);

  // Now it waits no longer: neither shown nor sent again.
  EXPECT_EQ(Run("show " + Device() + " --kind person --id " + id).status, 1);
  EXPECT_EQ(Run("upload " + Device() + " --kind person --id " + id).status, 1);
  EXPECT_EQ(sim.uploads().size(), 1u);
}

// The server took the record but its mark could not be committed (another program read the
// database for longer than the program waits): the next run marks it without sending it again.
TEST_F(CliTest, AnAcceptedRecordLeftUnmarkedIsNotSentAgain) {
  test::SimServers sim;
  UseServers(sim);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(sample::DeviceLayout(device.path()).checkDb.c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* reading = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT * FROM T_CheckCar", -1, &reading, nullptr), SQLITE_OK);
  // One step without finishing the statement keeps SQLite's read lock on the database. The upload
  // can still read its records, but it cannot commit a change while the lock is held.
  ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
  CliResult held = Run("upload " + Device() + " --kind check-car");
  // The statement must be finalized before the connection is closed; sqlite3_close refuses while
  // one is open, and the lock would stay for the next run.
  sqlite3_finalize(reading);
  sqlite3_close(reader);
  EXPECT_EQ(held.status, 1);
  EXPECT_NE(held.err.find("记录已上传到服务器，但未能从设备上删除"), std::string::npos) << held.err;
  // The run stops at the first record it cannot delete, so just one of the three has reached the
  // server.
  ASSERT_EQ(sim.uploads().size(), 1u);

  CliResult next = Run("upload " + Device() + " --kind check-car");
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find("此前已被服务器接受，本次只在设备上补记，未重复发送"), std::string::npos)
      << next.err;
  // One record came from the blocked run and two from this one. Had the accepted record been sent
  // again, there would be four.
  EXPECT_EQ(sim.uploads().size(), 3u);  // the other two records, once each
  EXPECT_EQ(Run("pending " + Device() + " --kind check-car").out, "");
}

TEST_F(CliTest, PendingKeepsOneRecordPerLine) {
  // This adds a fourth record, and it is listed first. Its fields hold the very characters that
  // separate columns and lines in the output.
  sample::InsertRow(sample::DeviceLayout(device.path()).checkDb, "T_CheckCar",
                    {"9", "a\tb", "line\nbreak\r", "back\\slash"});
  CliResult pending = Run("pending " + Device() + " --kind check-car");
  EXPECT_EQ(std::count(pending.out.begin(), pending.out.end(), '\n'), 4);
  // Tab, newline and return become two visible characters, and a backslash is doubled so that the
  // original text can be recovered. Empty columns keep their tabs: nine tabs make ten columns.
  EXPECT_EQ(pending.out.substr(0, pending.out.find('\n')),
            "9\t\ta\\tb\tline\\nbreak\\r\tback\\\\slash\t\t\t\t\t");
}

// Control characters from the device or the server never reach the terminal as they are: an
// escape sequence in an id would retitle the window or clear the screen.
TEST_F(CliTest, DeviceAndServerTextIsEscapedOnTheTerminal) {
  sample::InsertRow(sample::DeviceLayout(device.path()).checkDb, "T_CheckCar",
                    {"99\x1b]0;owned\x07\xc2\x9b" "2J\xe2\x80\xae" "gpj", "plate"});
  // Controls are written by their code, so the two bytes of U+009B become \x9b, while U+202E is
  // written as its three UTF-8 bytes.
  const std::string escaped = "99\\x1b]0;owned\\x07\\x9b2J\\xe2\\x80\\xaegpj";
  CliResult pending = Run("pending " + Device() + " --kind check-car");
  EXPECT_EQ(pending.out.substr(0, pending.out.find('\t')), escaped);

  // XML has no ESC: a server can send only DEL and the C1 controls.
  test::SimServers sim({"-3"}, "025\x7f\xc2\x9b" "2J\r\n");
  UseServers(sim);
  CliResult upload = Run("upload " + Device() + " --kind check-car");
  EXPECT_EQ(upload.status, 1);
  // The inserted record is the first one sent, so the refusal is about it and its id appears in
  // the message.
  EXPECT_NE(upload.err.find("记录 " + escaped + "："), std::string::npos) << upload.err;
  CliResult info = Run("service-info");
  EXPECT_EQ(info.out, "025\\x7f\\x9b2J\n");
  CliResult journal = Run("journal");
  EXPECT_NE(journal.out.find("  " + escaped + "  返回 \"-3\""), std::string::npos) << journal.out;
  // The four commands show the text by different routes, so both streams of each are searched for
  // a raw ESC.
  for (const CliResult* r : {&pending, &upload, &journal, &info}) {
    EXPECT_EQ(r->out.find('\x1b'), std::string::npos);
    EXPECT_EQ(r->err.find('\x1b'), std::string::npos);
  }
}

TEST_F(CliTest, ReadOnlyDeviceIsAFailure) {
  test::TempDir readOnlyRoot;
  // Declared after the folder, this object is destroyed first, while the folder still exists.
  test::ReadOnlyDevice readOnly(readOnlyRoot.path());
  sample::SampleOptions options;
  options.photoBytes = 0;
  sample::MakeSampleDevice(readOnlyRoot.path(), options);
  // Where the folder cannot be made read-only, the test would prove nothing, so it is skipped
  // rather than passed.
  if (!readOnly.MakeReadOnly()) GTEST_SKIP() << "no way to make a folder read-only here";
  test::SimServers sim;
  UseServers(sim);
  CliResult upload = Run("upload --device '" + readOnlyRoot.path() + "' --kind car");
  EXPECT_EQ(upload.status, 1);
  EXPECT_EQ(upload.out, "上传失败,请重新再试\n");
  EXPECT_NE(upload.err.find("设备数据库不可写，未上传"), std::string::npos) << upload.err;
  EXPECT_NE(upload.err.find("仍有 3 条车辆信息等待上传"), std::string::npos);
  // The database is tried for writing before anything is sent. Otherwise the server would accept
  // records that the device goes on listing as waiting.
  EXPECT_TRUE(sim.uploads().empty());  // nothing it could not mark
}

// Each journal line in the reader's language: what happened on the device and why, from the
// stored status; an earlier version's reason as it was written; a code of a later version named.
TEST_F(CliTest, JournalLinesInTheReadersLanguage) {
  // The start that the journal lines share; each case supplies the remaining members and the
  // closing brace. The "status" member is itself JSON stored as a string, which is why its quotes
  // are escaped inside.
  const std::string head = R"({"time":"2026-12-15 08:00:01","kind":"car","id":"A1","rowid":"7",)";
  const struct {
    std::string members;           // after `head`
    std::string chinese, english;  // how the rendered line ends
  } cases[] = {
      {R"("answer":"0","device":"marked"})", R"(车辆信息  A1  返回 "0"  已标记)",
       R"(  A1  answer "0"  marked)"},
      {R"("answer":"0","device":"accepted","digest":"d","row":"r","key":"k"})",
       R"(  A1  返回 "0"  服务器已接受)", R"(  A1  answer "0"  accepted)"},
      {R"("answer":"-3","device":"unchanged",)"
       R"("status":"{\"code\":\"server-refused\",\"answer\":\"-3\"}"})",
       R"(  A1  返回 "-3"  未改动  服务器未接受该记录，返回 "-3")",
       R"(  A1  answer "-3"  unchanged  The server did not accept the record: it answered "-3")"},
      {R"("answer":"-9","device":"unchanged","reason":"服务器未完成调用：连接超时"})",
       "  未改动  服务器未完成调用：连接超时", "  unchanged  服务器未完成调用：连接超时"},
      {R"("answer":"-9","device":"unchanged",)"
       R"("status":"{\"code\":\"call-incomplete\",\"cause\":{\"code\":\"quantum-leap\"}}"})",
       "  未改动  未知原因（quantum-leap）", "  unchanged  Unknown reason (quantum-leap)"},
  };
  std::string journal;
  for (const auto& c : cases) journal += head + c.members + "\n";
  // The added last line is no JSON. It must be counted and skipped without spoiling the other
  // lines or the exit status.
  test::WriteFile(work.File("upload-journal.jsonl"), journal + "not a line of ours\n");

  const struct {
    Locale locale;
    std::string skipped;
  } readers[] = {{Locale::kChinese, "跳过了 1 行无法读取的内容\n"},
                 {Locale::kEnglish, "1 unreadable lines skipped\n"}};
  for (const auto& reader : readers) {
    const CliResult r = Run("journal", reader.locale);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, reader.skipped);
    const std::vector<std::string> lines = Lines(r.out);
    // Checked with ASSERT because the loop uses the same index for the lines and the cases.
    ASSERT_EQ(lines.size(), std::size(cases)) << r.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& end =
          reader.locale == Locale::kChinese ? cases[i].chinese : cases[i].english;
      EXPECT_TRUE(lines[i].starts_with("2026-12-15 08:00:01  ")) << lines[i];
      EXPECT_NE(lines[i].find(end), std::string::npos) << lines[i] << "\nwanted: " << end;
      // The old reason is a value: as it was written, in Chinese.
      const bool oldReason = cases[i].members.find("\"reason\"") != std::string::npos;
      if (reader.locale == Locale::kEnglish && !oldReason) {
        EXPECT_FALSE(HasCjk(lines[i])) << lines[i];
      }
    }
  }
}

// Every line a failing command writes is whole in one language: no English word in a Chinese
// line, no Chinese in an English one; values (paths, ids, names, code names) as they are.
TEST_F(CliTest, EachFailureIsSaidInOneLanguage) {
  // Each of the two extra devices fails at a different stage: broken cannot be opened as a
  // database, while unmarkable can be read but refuses the mark.
  test::TempDir broken;
  sample::MakeSampleDevice(broken.path(), {});
  test::WriteFile(sample::DeviceLayout(broken.path()).dezDb,
                  std::string("SQLite format 3\0junk", 20));
  test::TempDir unmarkable;
  sample::MakeSampleDevice(unmarkable.path(), {});
  // The trigger aborts any update of the car table. The record is therefore read and sent as
  // usual, and the failure comes only when it is to be marked.
  sample::ExecSql(sample::DeviceLayout(unmarkable.path()).dezDb,
                  "CREATE TRIGGER no BEFORE UPDATE ON T_DEZ_CJCAR "
                  "BEGIN SELECT RAISE(ABORT,'locked by the handheld'); END");
  // Three kinds of line are mixed: a refusal with a known code, a failure with a code the program
  // does not know, and one that is not JSON.
  const std::string journalWithFailures =
      R"({"time":"2026-12-15 08:00:01","kind":"check-car","id":"00000002","answer":"-3",)"
      R"("device":"unchanged","status":"{\"code\":\"server-refused\",\"answer\":\"-3\"}"})"
      "\n"
      R"({"time":"2026-12-15 08:00:02","kind":"car","id":"00000001","answer":"-9",)"
      R"("device":"unchanged","status":"{\"code\":\"quantum-leap\"}"})"
      "\nnot a line of ours\n";
  // Each case is a function that prepares its own failure, because it runs once per language and
  // must fail both times. Servers live only as long as the call that made them.
  const struct {
    const char* what;
    std::function<CliResult(Locale)> run;
  } cases[] = {
      {"unknown option", [&](Locale l) { return Run("pending --bogus", l); }},
      {"unknown kind", [&](Locale l) { return Run("pending " + Device() + " --kind boat", l); }},
      {"no device",
       [&](Locale l) { return Run("upload --device '" + work.path() + "' --kind car", l); }},
      {"refused connection",
       [&](Locale l) {
         { const test::SimServers gone; UseServers(gone); }
         return Run("upload " + Device() + " --kind car", l);
       }},
      {"HTTP 500",
       [&](Locale l) {
         // This peer replies with a fixed HTTP error, to reach a failure in the transport rather
         // than an answer from the service.
         const test::ScriptedPeer peer({{{"HTTP/1.1 500 Internal Server Error\r\n"
                                           "Content-Length: 0\r\nConnection: close\r\n\r\n"}}});
         UseUploadPort(std::to_string(peer.port()));
         return Run("upload " + Device() + " --kind car", l);
       }},
      {"server refusal",
       [&](Locale l) {
         const test::SimServers sim({"-3"});
         UseServers(sim);
         return Run("upload " + Device() + " --kind check-car", l);
       }},
      {"record not waiting",
       [&](Locale l) { return Run("show " + Device() + " --kind car --id nosuch", l); }},
      {"unreadable database",
       [&](Locale l) { return Run("upload --device '" + broken.path() + "' --kind car", l); }},
      {"device that cannot take the mark",
       [&](Locale l) {
         const test::SimServers sim;
         UseServers(sim);
         return Run("upload --device '" + unmarkable.path() + "' --kind car", l);
       }},
      {"another upload running",
       [&](Locale l) {
         const test::SimServers sim;
         UseServers(sim);
         // The lock another run would hold: this process reads no settings, so the device's
         // database is named as the sample device lays it out.
         DeviceLayout layout;
         layout.deviceRoot = device.path();
         layout.dezDb = sample::DeviceLayout(device.path()).dezDb;
         UploadLock running;
         // The lambda returns a value, so EXPECT has to do here; ASSERT would not compile.
         EXPECT_TRUE(UploadLock::Acquire(layout, RecordKind::Car, &running).ok());
         return Run("upload " + Device() + " --kind car", l);
       }},
      {"download failing",
       [&](Locale l) {
         sim::DownloadServiceOptions options;
         options.missing = {"Drug"};
         const test::SimServers sim({}, "", options);
         UseServers(sim);
         return Run("download " + Device() + " Drug", l);
       }},
      {"sync with a refusal and a missing list",
       [&](Locale l) {
         // Two different failures in one run: a refused record and a list the server does not
         // have, so the closing summary has to word both.
         sim::DownloadServiceOptions options;
         options.missing = {"Drug"};
         const test::SimServers sim({"-3"}, "", options);
         UseServers(sim);
         return Run("sync " + Device(), l);
       }},
      {"journal with failed lines",
       [&](Locale l) {
         // This replaces whatever the earlier cases wrote to the journal, so the lines shown are
         // exactly the prepared ones.
         test::WriteFile(work.File("upload-journal.jsonl"), journalWithFailures);
         return Run("journal", l);
       }},
  };
  // These words may stand in a Chinese line because they are data or names, not prose: paths, ids,
  // an unknown code and the function names that database errors carry.
  std::vector<std::string> values = {
      device.path(), broken.path(), unmarkable.path(), work.path(), "upload-journal.jsonl", "nosuch", "quantum-leap",
      "CSqlStatement::NextRow", "CSqlStatement::Execute"};
  for (const char* command :
       {"service-info", "pending", "upload", "show", "journal", "download", "status", "sync"}) {
    // A command's name is allowed only after the program's name, as in "tavrel-cli upload"; a bare
    // "upload" in a Chinese sentence is still reported.
    values.push_back(std::string("tavrel-cli ") + command);
  }
  values.push_back("tavrel-cli");
  for (const char* kind : {"check-person", "check-car", "person", "article", "car"}) {
    values.push_back(kind);
  }
  for (const auto& list : kBlacklists) values.push_back(list.name);

  for (const auto& c : cases) {
    for (const Locale locale : {Locale::kChinese, Locale::kEnglish}) {
      const CliResult r = c.run(locale);
      const char* language = locale == Locale::kChinese ? "Chinese" : "English";
      // A failure must be explained, so silence on standard error fails the case before any
      // language check.
      EXPECT_NE(r.err, "") << c.what;
      for (const std::string* text : {&r.err, &r.out}) {
        for (const std::string& line : Lines(*text)) {
          if (locale == Locale::kChinese) {
            // Comparing with an empty list, rather than testing for emptiness, makes a failure
            // print the words that were found.
            EXPECT_EQ(StrayAsciiWords(line, values), std::vector<std::string>())
                << c.what << ", " << language << ": " << line;
          } else {
            EXPECT_FALSE(HasCjk(line)) << c.what << ", " << language << ": " << line;
          }
        }
      }
    }
  }
}


// The day of the test's own clock, as the CLI's JSON gives it.
std::string LocalDay() {
  // The local time zone is used, not UTC, because the day shown to the user is the local one; near
  // midnight the two differ.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return day;
}

// If the text does not parse, the failure is recorded and the value is still returned, so the
// checks that follow may fail as well.
Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
      << errors << "\n" << text;
  return value;
}

// The order in which the program lists and uploads the kinds; the line numbers used in later tests
// depend on these being five.
constexpr const char* kKindNames[] = {"car", "person", "article", "check-person", "check-car"};

// The device as the officer sees it at a glance and as a monitoring script reads it: the counts
// are the listings' own, the lists go from absent to today's with a download and a stale copy
// says so.
TEST_F(CliTest, StatusOfTheDeviceInTextAndJson) {
  const std::string root = device.path();
  // For a root that ends in a slash, such as /tmp/x/, parent_path only drops the slash and
  // filename then gives x, which is the label expected.
  const std::string label = std::filesystem::path(root).parent_path().filename().string();
  // The day is taken before the first run and compared at the end, to notice a test that passes
  // midnight.
  const std::string before = LocalDay();
  CliResult json = Run("status " + Device() + " --json");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1) << json.out;
  Json::Value summary = ParseJson(json.out);
  EXPECT_EQ(summary["device"].asString(), root);
  EXPECT_EQ(summary["label"].asString(), label);
  EXPECT_EQ(summary["kinds"].size(), std::size(kKindNames));
  for (const char* kind : kKindNames) {
    const CliResult pending = Run("pending " + Device() + " --kind " + kind);
    const Json::Value& entry = summary["kinds"][kind];
    const auto listed = std::count(pending.out.begin(), pending.out.end(), '\n');
    // The count must equal the number of lines "pending" prints for the kind, so the two commands
    // cannot disagree about what is waiting.
    EXPECT_EQ(entry["waiting"], Json::Value(Json::Int(listed))) << kind;
    EXPECT_TRUE(entry["reason"].isNull()) << kind;
  }
  ASSERT_EQ(summary["lists"].size(), kBlacklists.size());
  for (const auto& list : kBlacklists) {
    const Json::Value& entry = summary["lists"][list.name];
    // For an absent list, size and modified are null and not 0 or empty, so a script can tell "not
    // there" from "there but empty".
    EXPECT_EQ(entry, ParseJson(R"({"present":false,"size":null,"modified":null,"today":false})"))
        << list.name;
  }
  // Keys and values are the same in every language; only the words of a reason would differ.
  EXPECT_EQ(ParseJson(Run("status " + Device() + " --json", Locale::kEnglish).out), summary);

  const CliResult text = Run("status " + Device());
  EXPECT_EQ(text.status, 0);
  std::string expected = "设备 " + label + "（" + root + "）\n"
                         "车辆信息：3 条等待上传\n人员信息：3 条等待上传\n物品信息：3 条等待上传\n"
                         "人员核查记录：3 条等待上传\n车辆核查记录：3 条等待上传\n";
  for (const auto& list : kBlacklists) expected += std::string("黑名单 ") + list.name + "：设备上没有\n";
  // The totals are five kinds with three records each, and none of the eight lists is present yet.
  EXPECT_EQ(text.out, expected + "共 15 条等待上传；黑名单 0/8 为今日的\n");

  test::SimServers sim;
  UseServers(sim);
  ASSERT_EQ(Run("download " + Device() + " --all").status, 0);
  const std::string blacklistDir = sample::DeviceLayout(root).blacklistDir;
  // 49 hours is longer than two days of 24, so the copy belongs to an earlier calendar day
  // whatever the hour, even if a clock change made a day 25 hours long.
  std::filesystem::last_write_time(blacklistDir + "Escapee.db3",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(49));
  json = Run("status " + Device() + " --json");
  EXPECT_EQ(json.status, 0);
  summary = ParseJson(json.out);
  const bool sameDay = before == LocalDay();  // across midnight, which copy is today's is moot
  for (const auto& list : kBlacklists) {
    const Json::Value& entry = summary["lists"][list.name];
    const bool stale = std::string(list.name) == "Escapee";
    EXPECT_TRUE(entry["present"].asBool()) << list.name;
    EXPECT_EQ(entry["size"].asUInt64(), std::filesystem::file_size(blacklistDir + list.name + ".db3"))
        << list.name;
    // The first ten characters of the time are its date, which is then compared with the day that
    // the same summary calls today.
    const std::string day = entry["modified"].asString().substr(0, 10);
    if (stale) {
      EXPECT_NE(day, summary["today"].asString());
      EXPECT_FALSE(entry["today"].asBool());
    } else if (sameDay) {
      EXPECT_EQ(day, summary["today"].asString()) << list.name;
      EXPECT_TRUE(entry["today"].asBool()) << list.name;
    }
  }
  const std::vector<std::string> lines = Lines(Run("status " + Device()).out);
  // One line for the device, five for the kinds, eight for the lists and one for the totals: 15.
  // The lists therefore begin at index 6, with Escapee first.
  ASSERT_EQ(lines.size(), 1 + std::size(kKindNames) + kBlacklists.size() + 1);
  EXPECT_TRUE(lines[6].starts_with("黑名单 Escapee：")) << lines[6];
  EXPECT_TRUE(lines[6].ends_with(" 字节，非今日")) << lines[6];
  if (sameDay) {
    EXPECT_TRUE(lines[7].ends_with(" 字节，今日")) << lines[7];
    EXPECT_EQ(lines.back(), "共 15 条等待上传；黑名单 7/8 为今日的");
  }
  for (const std::string& line : Lines(Run("status " + Device(), Locale::kEnglish).out)) {
    EXPECT_FALSE(HasCjk(line)) << line;
  }
}

// A database that cannot be read gives its kinds a reason, code and words, never a count of 0;
// the run fails only when nothing at all could be counted.
TEST_F(CliTest, StatusOfUnreadableDatabases) {
  const sample::DeviceLayout layout(device.path());
  // The length is given because the text contains a zero byte: 15 characters, the zero and "junk"
  // make 20. Without it the string would end before the zero.
  const std::string junk("SQLite format 3\0junk", 20);
  const struct {
    std::vector<std::string> broken;
    int status;
    std::vector<std::string> unread;  // kinds without a count
  } cases[] = {
      {{layout.dezDb}, 0, {"car", "person", "article"}},
      {{layout.dezDb, layout.checkDb}, 1, {"car", "person", "article", "check-person", "check-car"}},
  };
  for (const auto& c : cases) {
    for (const std::string& file : c.broken) test::WriteFile(file, junk);
    const CliResult r = Run("status " + Device() + " --json", Locale::kEnglish);
    EXPECT_EQ(r.status, c.status) << r.err;
    const Json::Value summary = ParseJson(r.out);
    for (const char* kind : kKindNames) {
      const Json::Value& entry = summary["kinds"][kind];
      if (std::find(c.unread.begin(), c.unread.end(), kind) == c.unread.end()) {
        // Damage to one database must not disturb the kinds in the other, which keep their count
        // of 3.
        EXPECT_EQ(entry["waiting"], Json::Value(3)) << kind;
        continue;
      }
      // A null says that the number is unknown; a 0 would tell the user that nothing is left to
      // upload.
      EXPECT_TRUE(entry["waiting"].isNull()) << kind;
      EXPECT_EQ(entry["reason"]["code"].asString(), "database-unopenable") << kind;
      EXPECT_NE(entry["reason"]["text"].asString(), "") << kind;
      EXPECT_FALSE(HasCjk(entry["reason"]["text"].asString())) << kind;
    }
    const CliResult text = Run("status " + Device());
    EXPECT_EQ(text.status, c.status);
    EXPECT_NE(text.out.find("车辆信息：无法得知等待上传的记录数："), std::string::npos) << text.out;
    // The number of kinds before these words is left out of the search, since it differs between
    // the two cases.
    EXPECT_NE(text.out.find("类无法得知；黑名单 0/8 为今日的\n"), std::string::npos) << text.out;
  }
}

TEST_F(CliTest, SyncUploadsEveryKindThenFetchesEveryList) {
  test::SimServers sim;
  UseServers(sim);
  const std::string before = LocalDay();
  const CliResult r = Run("sync " + Device());
  EXPECT_EQ(r.status, 0) << r.err;
  // The results come in a fixed order: first the kinds, then the lists, then one line of totals.
  std::string expected =
      "车辆信息\t已上传 3 条\n人员信息\t已上传 3 条\n物品信息\t已上传 3 条\n"
      "人员核查记录\t已上传 3 条\n车辆核查记录\t已上传 3 条\n";
  for (const auto& list : kBlacklists) expected += std::string(list.name) + "\t下载成功\n";
  EXPECT_EQ(r.out, expected + "已上传 15 条；黑名单 8/8 已更新\n");
  // Progress belongs to standard error, so the result lines above stay readable for a script.
  for (const char* progress : {"车辆信息：3 条等待上传\n", "正在上传车辆信息(3/3)...\n",
                               "车辆核查记录：已上传 3 条\n", "Important: 下载成功\n"}) {
    EXPECT_NE(r.err.find(progress), std::string::npos) << progress << " in\n" << r.err;
  }
  // The kinds in the Parts' order, each record once.
  const std::vector<test::SimServers::Upload> uploads = sim.uploads();
  ASSERT_EQ(uploads.size(), 15u);
  for (std::size_t i = 0; i < uploads.size(); ++i) {
    // With three records per kind, i / 3 gives the kind: uploads 0 to 2 are kind 0, 3 to 5 are
    // kind 1, and 12 to 14 are kind 4. This holds only while the enumerators of RecordKind start
    // at 0 in upload order.
    EXPECT_EQ(uploads[i].operation, FactsOf(static_cast<RecordKind>(i / 3)).operation) << i;
  }

  const Json::Value summary = ParseJson(Run("status " + Device() + " --json").out);
  const bool sameDay = before == LocalDay();  // across midnight, which copy is today's is moot
  for (const char* kind : kKindNames) {
    EXPECT_EQ(summary["kinds"][kind]["waiting"], Json::Value(0)) << kind;
  }
  for (const auto& list : kBlacklists) {
    EXPECT_TRUE(summary["lists"][list.name]["present"].asBool()) << list.name;
    if (sameDay) {
      EXPECT_TRUE(summary["lists"][list.name]["today"].asBool()) << list.name;
    }
  }
  const CliResult again = Run("sync " + Device());
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.out.starts_with("车辆信息\t无等待上传的记录\n")) << again.out;
  // The count stays at 15: a second sync finds nothing waiting and sends nothing again.
  EXPECT_EQ(sim.uploads().size(), 15u);
}

// One kind refused at its second record stops there and the next kind goes on; a list the server
// does not have keeps its old copy; the run fails and its summary names both.
// Without --device, sync and status take every handheld plugged in, one after the other, and say
// which; with none plugged in they say so and fail.
TEST_F(CliTest, SyncAndStatusWithoutADeviceTakeEveryHandheld) {
  test::SimServers sim;
  UseServers(sim);
  test::TempDir second;
  sample::SampleOptions options;
  options.photoBytes = 100;
  options.imei = "860000000000002";  // another handheld, not the first one's copy
  sample::MakeSampleDevice(second.path(), options);
  test::TempDir empty;  // a folder, but no handheld in it
  test::TempDir links;
  const std::string linked = links.path() + "/handheld";
  std::filesystem::create_directory_symlink(device.path(), linked);
  // The roots are a list separated by colons and are set just for the one command. No --device is
  // passed, so the program has to find the handhelds among them.
  const auto runWith = [&](const std::string& roots, const std::string& args) {
    return RunCommand(LocaleEnv(Locale::kChinese) + "TAVREL_DEVICE_ROOTS='" + roots + "' " +
                          TAVREL_CLI_PATH + " --config '" + config + "' " + args,
                      work.File("stderr.txt"));
  };
  const struct {
    const char* what;
    std::string roots;
    int devices;
  } cases[] = {
      {"none plugged in", empty.path(), 0},
      {"one", device.path() + ":" + empty.path(), 1},
      {"one, also through a link", device.path() + ":" + linked, 1},
      {"two", device.path() + ":" + second.path(), 2},
  };
  for (const auto& c : cases) {
    const CliResult status = runWith(c.roots, "status --json");
    const CliResult sync = runWith(c.roots, "sync");
    if (c.devices == 0) {
      for (const CliResult& r : {status, sync}) {
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("未找到手持设备"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
      }
      continue;
    }
    EXPECT_EQ(status.status, 0) << c.what << ": " << status.err;
    // Each device gets its own line of JSON, so the number of lines is the number of devices
    // found.
    EXPECT_EQ(Lines(status.out).size(), static_cast<std::size_t>(c.devices)) << c.what;
    EXPECT_EQ(sync.status, 0) << c.what << ": " << sync.err;
    for (const std::string& root : {device.path(), second.path()}) {
      // A device counts as plugged in when its path is among the roots, and the messages must name
      // it exactly then.
      const bool plugged = c.roots.find(root) != std::string::npos;
      // The handheld reached through a link may be named by either path.
      const bool named = sync.err.find(root) != std::string::npos ||
                         (root == device.path() && sync.err.find(linked) != std::string::npos);
      EXPECT_EQ(named, plugged) << c.what << ": " << sync.err;
    }
    // One line per kind and list and a line of figures, per device.
    EXPECT_EQ(Lines(sync.out).size(),
              static_cast<std::size_t>(c.devices) * (std::size(kKindNames) + kBlacklists.size() + 1))
        << sync.out;
  }
  // Every record of both devices went up once.
  EXPECT_EQ(sim.uploads().size(), 30u);
}

TEST_F(CliTest, SyncGoesOnPastARefusedKindAndAFailedList) {
  sim::DownloadServiceOptions options;
  options.missing = {"Drug"};
  // Three answers go to the cars and the fourth to the first person, so the "-3" meets the second
  // person. The records after these five answers are accepted.
  test::SimServers sim({"0", "0", "0", "0", "-3"}, "", options);  // the second person refused
  UseServers(sim);
  const std::string drug = sample::DeviceLayout(device.path()).blacklistDir + "Drug.db3";
  test::WriteFile(drug, "yesterday's list");
  const std::vector<std::string> persons = Lines(Run("pending " + Device() + " --kind person").out);
  ASSERT_EQ(persons.size(), 3u);
  // The listing is read before the sync and has the order in which records are sent, so its second
  // line names the record that will be refused. The id ends at the first tab.
  const std::string refused = persons[1].substr(0, persons[1].find('\t'));

  const CliResult r = Run("sync " + Device());
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Then the figures, then one sentence per cause.
  ASSERT_EQ(lines.size(), std::size(kKindNames) + kBlacklists.size() + 3) << r.out;
  EXPECT_EQ(lines[0], "车辆信息\t已上传 3 条");
  EXPECT_EQ(lines[1], "人员信息\t已上传 1/3 条，停在记录 " + refused + "：服务器未接受该记录，返回 \"-3\"");
  EXPECT_EQ(lines[2], "物品信息\t已上传 3 条");
  EXPECT_EQ(lines[4], "车辆核查记录\t已上传 3 条");
  // Lists follow the five kinds, so the position of a list in kBlacklists plus 5 is its line.
  EXPECT_EQ(lines[5 + FindBlacklist("Drug")], "Drug\t下载失败：服务器返回 HTTP 404");
  EXPECT_EQ(lines[5 + FindBlacklist("Escapee")], "Escapee\t下载成功");
  EXPECT_EQ(lines[lines.size() - 3], "已上传 13 条，1 类未完成；黑名单 7/8 已更新");
  EXPECT_EQ(lines[lines.size() - 2], "服务器未接受人员信息记录 " + refused +
                                         "（返回 \"-3\"）：该类其后的记录未上传。请核对这条记录，或与服务器管理员联系。");
  EXPECT_EQ(lines.back(), "服务器上还没有今天的黑名单（吸毒人员库）：设备保留原有的名单，请稍后再同步。");
  EXPECT_EQ(test::ReadFile(drug), "yesterday's list");
  // 14 calls reached the server but only 13 records were accepted: 3 + 1 + 3 + 3 + 3, plus the
  // refused one.
  EXPECT_EQ(sim.uploads().size(), 14u);
  EXPECT_EQ(Lines(Run("pending " + Device() + " --kind person").out).size(), 2u);
}

// The journal's filters, each line as the unfiltered journal renders it.
TEST_F(CliTest, JournalFilters) {
  // Joins the common members with the rest given by the caller and adds the closing brace, so rest
  // must be complete JSON members without one.
  const auto line = [](const std::string& time, const std::string& kind, const std::string& id,
                       const std::string& rest) {
    return R"({"time":")" + time + R"(","kind":")" + kind + R"(","id":")" + id + R"(",)" + rest + "}\n";
  };
  // These values tie lines of one upload together: A3's later line repeats its row, and A4's
  // failure repeats row4 under "call". A2's row occurs nowhere else, so its mark is still open.
  const std::string row2(32, '2'), row3(32, '3'), row4(32, '4'), key(32, 'k');
  test::WriteFile(
      work.File("upload-journal.jsonl"),
      line("2026-12-14 08:00:00", "car", "A1", R"("answer":"0","device":"marked")") +
          line("2026-12-15 08:00:00", "person", "P1",
               R"("answer":"-3","device":"unchanged","status":"{\"code\":\"server-refused\",\"answer\":\"-3\"}")") +
          line("2026-12-15 09:00:00", "check-car", "C1",
               R"("answer":"-9","device":"unchanged","status":"{\"code\":\"call-incomplete\"}")") +
          // Accepted, and never marked.
          line("2026-12-16 08:00:00", "car", "A2",
               R"("answer":"0","device":"accepted","digest":"d","row":")" + row2 + R"(","key":")" + key + "\"") +
          // Accepted, then marked by the next run.
          line("2026-12-16 08:00:01", "car", "A3",
               R"("answer":"0","device":"accepted","digest":"d","row":")" + row3 + R"(","key":")" + key + "\"") +
          // Accepted, and the mark failed: the attempt's own line is its one line.
          line("2026-12-16 08:00:02", "car", "A4",
               R"("answer":"0","device":"accepted","digest":"d","row":")" + row4 + R"(","key":")" + key + "\"") +
          line("2026-12-16 08:00:02", "car", "A4",
               R"("answer":"0","device":"unchanged","status":"{\"code\":\"sent-not-marked\"}","call":")" +
                   row4 + "\"") +
          line("2026-12-17 08:00:00", "car", "A3", R"("answer":"0","device":"marked","row":")" + row3 + "\""));
  // The unfiltered output is the reference: a filter may leave lines out or reverse them, but may
  // not change their text.
  const CliResult all = Run("journal");
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("  A4  返回 \"0\"  未改动  "), std::string::npos) << all.out;
  const struct {
    std::string args;
    std::string ids;  // the lines shown, by id, in order
  } cases[] = {
      {"", "A1 P1 C1 A2 A3 A4 A3"},
      {"--newest-first", "A3 A4 A3 A2 C1 P1 A1"},
      {"--since 2026-12-15 --until 20261216", "P1 C1 A2 A3 A4"},
      {"--until 2026-12-14", "A1"},
      {"--since 2026-12-18", ""},
      {"--kind car", "A1 A2 A3 A4 A3"},
      {"--kind check-car", "C1"},
      {"--result accepted", "A1 A3"},
      {"--result refused", "P1"},
      {"--result failed", "C1"},
      {"--result accepted-not-marked", "A2 A4"},
      {"--kind car --result accepted --newest-first", "A3 A1"},
      {"--kind person --result accepted", ""},
  };
  for (const auto& c : cases) {
    const CliResult r = Run("journal " + c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    std::string ids;
    for (const std::string& shown : Lines(r.out)) {
      EXPECT_NE(all.out.find(shown + "\n"), std::string::npos) << c.args << ": " << shown;
      // Fields are two spaces apart, while the time has a single space inside. The inner find
      // stops after the time, the outer one after the kind, and 2 more leads to the id: with a
      // 19-byte time and the 12 bytes of "车辆信息", the id starts at 35.
      const std::size_t id = shown.find("  ", shown.find("  ") + 2) + 2;
      ids += (ids.empty() ? "" : " ") + shown.substr(id, shown.find("  ", id) - id);
    }
    EXPECT_EQ(ids, c.ids) << c.args;
  }
  // A filter value that is not understood is refused with status 2; showing an empty journal
  // instead would look like a valid answer.
  for (const std::string misuse : {"--until tomorrow", "--kind boat", "--result maybe"}) {
    const CliResult r = Run("journal " + misuse);
    EXPECT_EQ(r.status, 2) << misuse;
    EXPECT_TRUE(r.err.starts_with("tavrel-cli: ")) << r.err;
  }
}

}  // namespace
}  // namespace tavrel
