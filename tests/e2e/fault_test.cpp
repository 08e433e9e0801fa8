// Faults injected end to end: tavrel-cli against a tavrel-sim process that is killed, refuses or
// drops uploads at random, or paces a list; the device unplugged, its database locked, the
// program itself killed. What counts is what the device and the server hold afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <json/json.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "config/device_layout.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "devicedb/record_kind.h"
#include "devicedb/sqlite_db.h"
#include "list_image.h"
#include "sample_device.h"
#include "soap_service.h"
#include "support/temp_dir.h"
#include "upload/record_upload.h"

extern char** environ;

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;
using namespace std::chrono_literals;

// A folder in RAM where there is one: every mark is a synced commit, and a thousand of them on
// a disk would make the test slow without making it any stricter.
class RamDir {
 public:
  RamDir() {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK | X_OK) != 0) base = fs::temp_directory_path().string();
    std::string pattern = base + "/tavrel-fault-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern + "/";
  }
  ~RamDir() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  RamDir(const RamDir&) = delete;
  RamDir& operator=(const RamDir&) = delete;

  std::string File(const std::string& name) const { return m_path + name; }

 private:
  std::string m_path;
};

// This environment with the locale the checks expect: the programs' Chinese, whatever the
// runner's own locale says.
std::vector<std::string> ChineseEnvironment() {
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string variable = *e;
    const std::string name = variable.substr(0, variable.find('='));
    if (name != "LANGUAGE" && name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANG") {
      variables.push_back(variable);
    }
  }
  variables.push_back("LANG=C.UTF-8");
  return variables;
}

// A child process with its output in files, reaped once.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::string& out, const std::string& err) {
    std::vector<std::string> args = argv;
    std::vector<char*> pointers;
    for (auto& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> variables = ChineseEnvironment();
    std::vector<char*> environment;
    for (auto& v : variables) environment.push_back(v.data());
    environment.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, args[0].c_str(), &actions, nullptr, pointers.data(),
                                    environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  }
  ~Child() {
    if (Running()) {
      ::kill(m_pid, SIGKILL);
      Wait();
    }
  }
  Child(Child&& other) noexcept
      : m_pid(std::exchange(other.m_pid, -1)), m_status(other.m_status) {}
  Child& operator=(Child&&) = delete;

  bool Running() {
    if (m_pid > 0 && !m_status) Reap(WNOHANG);
    return m_pid > 0 && !m_status;
  }
  void Signal(int signal) {
    if (Running()) ::kill(m_pid, signal);
  }
  // The exit status, or minus the signal that ended it.
  int Wait() {
    while (m_pid > 0 && !m_status) Reap(0);
    return m_status.value_or(-1);
  }
 private:
  void Reap(int options) {
    int raw = 0;
    const pid_t got = ::waitpid(m_pid, &raw, options);
    if (got == m_pid) {
      m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
    } else if (got < 0 && errno != EINTR) {
      m_status = -1;
    }
  }

  pid_t m_pid = -1;
  std::optional<int> m_status;
};

// The kinds the upload cases run: one marked on the device, one deleted from it.
struct KindCase {
  const char* name;
  RecordKind kind;
  const char* idMember;  // the document member that holds the record id
  int sample::SampleOptions::*count;
};
constexpr std::array<KindCase, 2> kKinds = {{
    {"car", RecordKind::Car, "carId", &sample::SampleOptions::cars},
    {"check-car", RecordKind::CheckCar, "id", &sample::SampleOptions::checkCars},
}};

Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::string errors;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) return {};
  return value;
}

// An upload as the simulator stored it before answering.
struct Stored {
  std::string id, document, answer;
};

// `tavrel-sim serve` on free ports with its own data folder; stopped with SIGTERM at the end
// unless it was killed.
class SimProcess {
 public:
  SimProcess(const std::string& dataDir, const std::vector<std::string>& options)
      : m_dataDir(dataDir), m_child(Start(dataDir, options)) {
    const std::regex ports(R"(web service on http://[^ ]+:(\d+)/DEZServiceEx\.asmx, downloads on )"
                           R"(http://[^ ]+:(\d+)/)");
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::smatch match;
    std::string line;
    while (!std::regex_search(line = ReadFile(m_dataDir + "stdout.txt"), match, ports)) {
      if (!m_child.Running() || std::chrono::steady_clock::now() > deadline) {
        throw std::runtime_error("tavrel-sim did not start: " + ReadFile(m_dataDir + "stderr.txt"));
      }
      std::this_thread::sleep_for(5ms);
    }
    m_soapPort = match[1];
    m_downloadPort = match[2];
  }
  ~SimProcess() {
    m_child.Signal(SIGTERM);
    m_child.Wait();
  }

  void Kill() {
    m_child.Signal(SIGKILL);
    EXPECT_EQ(m_child.Wait(), -SIGKILL);
  }

  const std::string& soapPort() const { return m_soapPort; }
  const std::string& downloadPort() const { return m_downloadPort; }

  // Publishes `bytes` as the list `name`.
  void Publish(const std::string& name, const std::string& bytes) const {
    test::MakeDirs(m_dataDir + "blacklists");
    WriteFile(m_dataDir + "blacklists/" + name + ".txt", bytes);
  }

  std::size_t StoredCount() const { return StoredFiles().size(); }

  // The uploads stored so far, in the order they were stored.
  std::vector<Stored> Uploads(const KindCase& kind) const {
    std::vector<Stored> uploads;
    for (const auto& file : StoredFiles()) {
      const Json::Value upload = ParseJson(ReadFile(file.string()));
      const std::string document = upload["document"].asString();
      uploads.push_back({ParseJson(document)[kind.idMember].asString(), document,
                         upload["answer"].asString()});
    }
    return uploads;
  }

 private:
  static Child Start(const std::string& dataDir, const std::vector<std::string>& options) {
    test::MakeDirs(dataDir);
    std::vector<std::string> argv = {TAVREL_SIM_PATH, "serve",          "--data", dataDir,
                                     "--soap-port",   "0", "--download-port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    return Child(argv, dataDir + "stdout.txt", dataDir + "stderr.txt");
  }
  // Whole stored uploads by name, which is their order; not what is still being written.
  std::vector<fs::path> StoredFiles() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(m_dataDir + "uploads", ec), end; !ec && it != end;
         it.increment(ec)) {
      const fs::path& file = it->path();
      if (file.filename().string().front() != '.' && file.extension() == ".json") {
        files.push_back(file);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string m_dataDir;
  Child m_child;
  std::string m_soapPort, m_downloadPort;
};

// The ids of `kind` still waiting on the device, and those settled (marked with a time, or
// deleted), read from its database rather than through the program's own listing.
struct DeviceState {
  std::set<std::string> waiting, settled;
};

DeviceState ReadDeviceState(const DeviceLayout& device, const KindCase& kind,
                            const std::set<std::string>& all) {
  const KindFacts& facts = FactsOf(kind.kind);
  CDbSQLite db;
  EXPECT_TRUE(db.Open(KindDatabase(device, kind.kind)));
  const std::string mark = facts.inCheckDb ? "'0', ''" : "F_ISUPLOAD, F_UPLOADTIME";
  CSqlStatement query(db, std::string("SELECT ") + facts.idColumn + ", " + mark + " FROM " +
                              facts.table);
  DeviceState state;
  std::set<std::string> present;
  while (query.NextRow()) {
    const std::string id = query.ColumnText(0), uploaded = query.ColumnText(1);
    present.insert(id);
    if (uploaded == "0") {
      state.waiting.insert(id);
    } else {
      EXPECT_EQ(uploaded, "1") << id;
      EXPECT_NE(query.ColumnText(2), "") << "marked without its time: " << id;
      state.settled.insert(id);
    }
  }
  EXPECT_TRUE(query.Succeeded()) << query.LastCodeName();
  if (facts.inCheckDb) {
    std::set_difference(all.begin(), all.end(), present.begin(), present.end(),
                        std::inserter(state.settled, state.settled.end()));
  } else if (!all.empty()) {
    EXPECT_EQ(present, all) << "rows of marked records came or went";
  }
  return state;
}

// One line of the upload journal.
struct Attempt {
  std::string id, answer, device;
};

std::vector<Attempt> ReadJournal(const std::string& path, const KindCase& kind) {
  std::vector<Attempt> attempts;
  const std::string text = ReadFile(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const Json::Value line = ParseJson(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
    // "accepted" lines note what the server took before the device's mark, "sending" lines what
    // went out, "run" lines when a run began: none is an attempt.
    if (line["kind"].asString() != kind.name || !line.isMember("device") ||
        line["device"].asString() == "accepted") {
      continue;
    }
    attempts.push_back(
        {line["id"].asString(), line["answer"].asString(), line["device"].asString()});
  }
  return attempts;
}

// The records of `kind` the journal says the server may hold twice: on the line of the attempt,
// or on the accepted line of a run killed before it could write one.
std::set<std::string> AnnouncedTwice(const std::string& path, const KindCase& kind) {
  std::set<std::string> ids;
  const std::string text = ReadFile(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const Json::Value line = ParseJson(text.substr(at, end - at));
    at = end + 1;
    if (line["kind"].asString() == kind.name && line["duplicate"].asString() == "possible") {
      ids.insert(line["id"].asString());
    }
  }
  return ids;
}

// The journal's lines about record `id`, for a failure's message.
std::string JournalLinesOf(const std::string& path, const std::string& id) {
  std::string lines;
  const std::string text = ReadFile(path);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.find("\"id\":\"" + id + "\"") != std::string::npos) lines += line + "\n";
    at = end + 1;
  }
  return lines;
}

// The documents the records are to be sent as, built before any fault.
std::map<std::string, std::string> ExpectedDocuments(const DeviceLayout& device, RecordKind kind,
                                                     const std::set<std::string>& ids) {
  std::map<std::string, std::string> documents;
  for (const std::string& id : ids) {
    const Status built = BuildRecordDocument(device, kind, id, &documents[id]);
    EXPECT_TRUE(built.ok()) << id << ": " << built.ToString();
  }
  return documents;
}

void ExpectWholeDocument(const std::map<std::string, std::string>& expected, const Stored& stored) {
  const auto it = expected.find(stored.id);
  ASSERT_NE(it, expected.end()) << "an upload of no record of the device: " << stored.document;
  EXPECT_EQ(stored.document, it->second) << stored.id;
}

// Files under `folder` with their bytes, folders with a trailing '/', by relative path.
std::map<std::string, std::string> Tree(const std::string& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().lexically_relative(folder).string();
    if (entry.is_directory()) {
      tree[path + "/"] = "";
    } else {
      tree[path] = ReadFile(entry.path().string());
    }
  }
  return tree;
}

// Temporaries of list `name` in `folder`, with their sizes.
std::vector<std::pair<std::string, std::uintmax_t>> Temporaries(const std::string& folder,
                                                               const std::string& name) {
  std::vector<std::pair<std::string, std::uintmax_t>> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.rfind(name + ".", 0) == 0 && file != name + ".db3") {
      found.emplace_back(file, it->file_size(ec));
    }
  }
  return found;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run({"download", "--help"}).status, 0);  // writes the settings file
    UseSettingsFile(config);  // the expected documents are built with the same settings
  }
  void TearDown() override { UseSettingsFile(""); }

  struct CliRun {
    int status = -1;
    std::string out, err;
  };

  Child Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TAVREL_CLI_PATH, "--config", config};
    argv.insert(argv.end(), args.begin(), args.end());
    return Child(argv, logs.File("stdout.txt"), logs.File("stderr.txt"));
  }
  CliRun Finish(Child& child) {
    CliRun run;
    run.status = child.Wait();
    run.out = ReadFile(logs.File("stdout.txt"));
    run.err = ReadFile(logs.File("stderr.txt"));
    return run;
  }
  CliRun Run(const std::vector<std::string>& args) {
    Child child = Start(args);
    return Finish(child);
  }

  void UseSim(const SimProcess& sim) {
    ASSERT_TRUE(WriteIniValue(config, "upload", "port", sim.soapPort()));
    ASSERT_TRUE(WriteIniValue(config, "download", "port", sim.downloadPort()));
  }

  // A device at `root` holding `records` waiting records of `kind` only.
  static void MakeUploadDevice(const std::string& root, const KindCase& kind, int records) {
    sample::SampleOptions options;
    options.cars = options.persons = options.articles = 0;
    options.checkPersons = options.checkCars = 0;
    options.*kind.count = records;
    options.photoBytes = 64;
    sample::MakeSampleDevice(root, options);
  }

  // Waits until list `name` is part-way through its transfer.
  bool WaitUntilReceiving(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& [file, size] : Temporaries(LocalFolder(), name)) {
        if (size > 0) return true;
      }
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }

  std::string LocalFolder() const { return work.File("download/"); }

  test::TempDir work;  // settings, journal, local download folder
  test::TempDir logs;  // the program's output, apart from what it may write
  std::string config = work.File("config.ini");
  std::string journal = work.File("upload-journal.jsonl");
};

TEST_F(FaultTest, ServiceKilledMidUploadLosesNothing) {
  constexpr int kRecords = 240;
  constexpr std::size_t kStoredBeforeKill = 60;
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    RamDir ram;
    const std::string root = ram.File("device/");
    MakeUploadDevice(root, k, kRecords);
    const DeviceLayout layout = MakeDeviceLayout(root);
    const std::set<std::string> all = ReadDeviceState(layout, k, {}).waiting;
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kRecords));
    const auto expected = ExpectedDocuments(layout, k.kind, all);

    std::map<std::string, int> accepted;  // stored uploads the server answered "0", per record
    std::set<std::string> everStored;
    std::string soapPort;
    int answersLost = 0;
    // A service killed once it took a record and before it answered; one killed wherever it
    // happens to be; then one that lives to the end.
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const bool kill = round < 2;
      const std::string data = ram.File("sim" + std::to_string(round) + "/");
      std::vector<std::string> options;
      if (round == 0) {
        std::string answers;
        for (std::size_t i = 1; i < kStoredBeforeKill; ++i) answers += "0\n";
        test::MakeDirs(data);
        WriteFile(data + "answers.txt", answers + sim::SoapService::kLost + "\n");
        options = {"--answers", data + "answers.txt"};
      }
      // The service comes back where it was: a request cut off by its death went to it.
      if (!soapPort.empty()) options.insert(options.end(), {"--soap-port", soapPort});
      SimProcess sim(data, options);
      soapPort = sim.soapPort();
      UseSim(sim);
      const int lostBefore = answersLost;
      const std::set<std::string> before = ReadDeviceState(layout, k, all).waiting;
      const std::size_t attemptsBefore = ReadJournal(journal, k).size();
      Child cli = Start({"upload", "--device", root, "--kind", k.name});
      if (kill) {
        while (sim.StoredCount() < kStoredBeforeKill && cli.Running()) {
          std::this_thread::sleep_for(1ms);
        }
        sim.Kill();
      }
      const CliRun run = Finish(cli);
      EXPECT_EQ(run.status, kill ? 1 : 0) << run.err;

      const std::vector<Stored> stored = sim.Uploads(k);
      if (kill) {
        EXPECT_GE(stored.size(), kStoredBeforeKill);
      }
      const DeviceState after = ReadDeviceState(layout, k, all);
      std::set<std::string> acceptedNow;
      for (const Stored& s : stored) {
        ExpectWholeDocument(expected, s);
        EXPECT_TRUE(before.count(s.id)) << "sent although already settled: " << s.id;
        everStored.insert(s.id);
        if (s.answer == "0") {
          acceptedNow.insert(s.id);
          ++accepted[s.id];
        }
      }
      for (const std::string& id : before) {
        if (after.settled.count(id)) {
          EXPECT_TRUE(acceptedNow.count(id)) << "settled without an upload answered \"0\": " << id;
        }
      }
      // Stored and answered "0" yet still waiting: only the record in flight when the service
      // died, whose answer the program never got. It goes again next time.
      for (const std::string& id : acceptedNow) {
        if (!after.waiting.count(id)) continue;
        ++answersLost;
        EXPECT_TRUE(kill) << id;
        EXPECT_EQ(id, stored.back().id);
        const std::vector<Attempt> attempts = ReadJournal(journal, k);
        ASSERT_GT(attempts.size(), attemptsBefore);
        EXPECT_EQ(attempts.back().id, id);
        EXPECT_EQ(attempts.back().answer, "-9") << "heard \"0\" and did not settle " << id;
      }
      if (round == 0) {
        EXPECT_EQ(answersLost - lostBefore, 1);
      }
    }

    const DeviceState end = ReadDeviceState(layout, k, all);
    EXPECT_TRUE(end.waiting.empty());
    EXPECT_EQ(end.settled, all);
    EXPECT_EQ(everStored, all);
    std::map<std::string, int> settledAttempts;
    for (const Attempt& a : ReadJournal(journal, k)) settledAttempts[a.id] += a.device != "unchanged";
    const std::set<std::string> announced = AnnouncedTwice(journal, k);
    int acceptedTwice = 0;
    for (const std::string& id : all) {
      EXPECT_EQ(settledAttempts[id], 1) << id;
      // A second copy at the server is only ever one the run that sent it announced.
      if (accepted[id] == 2) {
        EXPECT_TRUE(announced.count(id)) << id;
      }
      EXPECT_GE(accepted[id], 1) << id;
      EXPECT_LE(accepted[id], 2) << id;
      acceptedTwice += accepted[id] - 1;
    }
    EXPECT_EQ(acceptedTwice, answersLost);
    std::cout << "[ figures  ] " << k.name << ": " << kRecords << " records, " << answersLost
              << " accepted but unanswered when the service died, sent again\n";
  }
}

// The short form; bench/soak.sh runs it over 10 000 records.
TEST_F(FaultTest, RandomRefusalsAndDropsUntilNothingWaits) {
  const char* wanted = std::getenv("TAVREL_SOAK_RECORDS");
  const int total = wanted ? std::atoi(wanted) : 1000;
  ASSERT_GE(total, 2);
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    const int records = total / static_cast<int>(kKinds.size());
    RamDir ram;
    const std::string root = ram.File("device/");
    MakeUploadDevice(root, k, records);
    const DeviceLayout layout = MakeDeviceLayout(root);
    const std::set<std::string> all = ReadDeviceState(layout, k, {}).waiting;
    const auto expected = ExpectedDocuments(layout, k.kind, all);
    SimProcess sim(ram.File("sim/"),
                   {"--refuse-rate", "0.03", "--drop-rate", "0.03", "--seed", "20261215"});
    UseSim(sim);

    int runs = 0;
    // Each run stops at its first fault; the next one starts from what still waits.
    for (bool done = false; !done && runs < records + 10;) {
      const CliRun run = Run({"upload", "--device", root, "--kind", k.name});
      ++runs;
      ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.err;
      done = run.status == 0;
    }
    const DeviceState end = ReadDeviceState(layout, k, all);
    EXPECT_TRUE(end.waiting.empty());
    EXPECT_EQ(end.settled, all);

    // Per record: the answers the server stored, and those the program heard, in order. The
    // service stayed up, so every attempt sent is stored and every answer given is heard; a
    // dropped connection is heard as "-9".
    std::map<std::string, std::vector<std::string>> given, heard;
    int refusals = 0, drops = 0;
    for (const Stored& s : sim.Uploads(k)) {
      ExpectWholeDocument(expected, s);
      refusals += s.answer == sim::SoapService::kRefusal;
      drops += s.answer == sim::SoapService::kClose;
      given[s.id].push_back(s.answer == sim::SoapService::kClose ? "-9" : s.answer);
    }
    std::map<std::string, int> settled;
    for (const Attempt& a : ReadJournal(journal, k)) {
      heard[a.id].push_back(a.answer);
      if (a.device != "unchanged") {
        ++settled[a.id];
        EXPECT_EQ(a.answer, "0") << a.id;
      }
    }
    for (const std::string& id : all) {
      EXPECT_EQ(given[id], heard[id]) << id;
      EXPECT_EQ(settled[id], 1) << id;
      ASSERT_FALSE(given[id].empty()) << id;
      EXPECT_EQ(given[id].back(), "0") << id;
      EXPECT_EQ(std::count(given[id].begin(), given[id].end(), "0"), 1) << "stored twice: " << id;
    }
    EXPECT_GT(refusals, 0);
    EXPECT_GT(drops, 0);
    std::cout << "[ figures  ] " << k.name << ": " << records << " records, " << runs << " runs, "
              << refusals << " refusals, " << drops << " drops\n";
  }
}

// The program stopped at random moments of an upload: Ctrl-C lets the record in flight finish,
// so nothing reaches the server twice; a kill can only cost a record whose answer was on its
// way when it came. What counts is the copies the server stored.
TEST_F(FaultTest, InterruptedAndKilledUploadsStoreEachRecordOnce) {
  const KindCase& k = kKinds[0];
  const char* wanted = std::getenv("TAVREL_KILL_ROUNDS");
  for (const int signal : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGKILL");
    // The sample device of the round before holds the very same records: its journal would
    // rightly settle them without a send.
    fs::remove(journal);
    RamDir ram;
    // On a disk, as a handheld's medium is, where each mark is a synced commit.
    test::TempDir disk;
    const std::string root = disk.File("device/");
    sample::SampleOptions options;
    options.persons = options.articles = options.checkPersons = options.checkCars = 0;
    // Enough records that most kills find a run under way.
    options.cars = signal == SIGINT ? 30 : 150;
    options.photoBytes = 4096;
    sample::MakeSampleDevice(root, options);
    const DeviceLayout layout = MakeDeviceLayout(root);
    const std::set<std::string> all = ReadDeviceState(layout, k, {}).waiting;
    // Ctrl-C comes while an answer is 20 ms away, as on a distant checkpoint's link; a kill
    // comes at any moment of a run.
    SimProcess sim(ram.File("sim/"), signal == SIGINT ? std::vector<std::string>{"--answer-delay-ms", "20"}
                                                      : std::vector<std::string>{});
    UseSim(sim);
    std::mt19937 random(20261215u + static_cast<unsigned>(signal));
    int stops = 0;
    const int rounds = wanted ? std::atoi(wanted) : signal == SIGINT ? 12 : 40;
    for (int round = 0; round < rounds; ++round) {
      const std::size_t storedBefore = sim.StoredCount();
      Child cli = Start({"upload", "--device", root, "--kind", k.name});
      if (signal == SIGINT) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (sim.StoredCount() <= storedBefore && cli.Running() &&
               std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(1ms);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 80));
      }
      stops += cli.Running();
      cli.Signal(signal);
      const CliRun run = Finish(cli);
      EXPECT_TRUE(run.status == 0 || run.status == 1 || run.status == 130 || run.status == -SIGKILL)
          << run.status << "\n" << run.err;
    }
    const CliRun last = Run({"upload", "--device", root, "--kind", k.name});
    EXPECT_EQ(last.status, 0) << last.err;
    const DeviceState end = ReadDeviceState(layout, k, all);
    EXPECT_TRUE(end.waiting.empty());
    EXPECT_EQ(end.settled, all);

    std::map<std::string, int> copies;
    for (const Stored& s : sim.Uploads(k)) copies[s.id] += s.answer == "0";
    const std::set<std::string> announced = AnnouncedTwice(journal, k);
    int duplicates = 0;
    for (const std::string& id : all) {
      EXPECT_GE(copies[id], 1) << id;
      duplicates += std::max(0, copies[id] - 1);
      // A second copy is only ever one the run that sent it announced.
      if (copies[id] > 1) {
        EXPECT_TRUE(announced.count(id)) << id << "\n" << JournalLinesOf(journal, id);
      }
    }
    if (signal == SIGINT) {
      EXPECT_EQ(duplicates, 0);
    } else {
      // Only a record whose request the server had taken when the kill came can go twice; how
      // often that is depends on how long the server takes to answer (0.93 a kill before the
      // accepted records were journaled; a few in a hundred when the machine is quiet).
      EXPECT_LE(duplicates * 3, std::max(stops, 3)) << "of " << stops << " kills";
    }
    std::cout << "[ figures  ] " << (signal == SIGINT ? "SIGINT: " : "SIGKILL: ") << stops
              << " stops mid-run, " << duplicates << " records stored twice\n";
  }
}

TEST_F(FaultTest, DatabaseLockedOnAndOffLosesNothing) {
  constexpr int kRecords = 50;
  const KindCase& k = kKinds[0];
  RamDir ram;
  const std::string root = ram.File("device/");
  MakeUploadDevice(root, k, kRecords);
  const DeviceLayout layout = MakeDeviceLayout(root);
  const std::set<std::string> all = ReadDeviceState(layout, k, {}).waiting;
  const auto expected = ExpectedDocuments(layout, k.kind, all);
  SimProcess sim(ram.File("sim/"), {});
  UseSim(sim);

  // Another program holding the database for 20 ms every 50 ms.
  std::atomic<int> locks{0};
  std::jthread locker([&locks, path = layout.dezDb](std::stop_token stop) {
    CDbSQLite db;
    if (!db.Open(path)) {
      locks = -1;
      locks.notify_all();
      return;
    }
    while (!stop.stop_requested()) {
      if (CSqlStatement(db, "BEGIN EXCLUSIVE").Execute()) {
        locks.fetch_add(1);
        locks.notify_all();
        std::this_thread::sleep_for(20ms);
        CSqlStatement(db, "COMMIT").Execute();
      }
      std::this_thread::sleep_for(30ms);
    }
  });
  locks.wait(0);
  ASSERT_GT(locks.load(), 0) << "the database could not be opened";
  const int locksBefore = locks.load();
  const CliRun run = Run({"upload", "--device", root, "--kind", k.name});
  const int locksDuring = locks.load() - locksBefore;
  locker.request_stop();
  locker.join();

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "上传成功,共上传 50 条车辆信息\n");
  const std::vector<Stored> stored = sim.Uploads(k);
  std::set<std::string> storedIds;
  for (const Stored& s : stored) {
    ExpectWholeDocument(expected, s);
    EXPECT_EQ(s.answer, "0");
    storedIds.insert(s.id);
  }
  EXPECT_EQ(stored.size(), all.size());
  const DeviceState end = ReadDeviceState(layout, k, all);
  EXPECT_EQ(end.settled, all);
  EXPECT_EQ(storedIds, all);
  std::cout << "[ figures  ] " << locksDuring << " locks taken while the upload ran\n";
}

TEST_F(FaultTest, DeviceUnpluggedMidDownloadFailsCleanly) {
  enum class Unplug { kRenamed, kRemoved };
  for (const Unplug unplug : {Unplug::kRenamed, Unplug::kRemoved}) {
    const bool renamed = unplug == Unplug::kRenamed;
    SCOPED_TRACE(renamed ? "renamed" : "removed");
    test::TempDir simData;
    SimProcess sim(simData.path(), {"--slow", "Escapee:262144"});
    sim.Publish("Escapee", sim::MakeListImage(512 * 1024, 'n'));
    UseSim(sim);
    const std::string root = work.File("device/");
    const std::string unplugged = work.File("device-unplugged/");
    sample::CreateDeviceSkeleton(root, "320100000001", "860000000000001");
    const sample::DeviceLayout device(root);
    WriteFile(device.blacklistDir + "Escapee.db3", "yesterday's list");
    test::MakeDirs(LocalFolder());
    const auto before = Tree(work.path());

    Child cli = Start({"download", "--device", root, "Escapee"});
    ASSERT_TRUE(WaitUntilReceiving("Escapee"));
    if (renamed) {
      fs::rename(root, unplugged);
    } else {
      fs::remove_all(root);
    }
    const CliRun run = Finish(cli);

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.out == "Escapee\t更新失败\n" || run.out == "Escapee\t下载失败\n")
        << run.out;
    EXPECT_FALSE(fs::exists(root)) << "written under the unplugged device's path";
    // Nothing else changed: the device as it was unplugged, no temporaries, no stray files.
    std::map<std::string, std::string> after;
    for (auto& [path, bytes] : Tree(work.path())) {
      if (path.rfind("device-unplugged/", 0) == 0) {
        after["device/" + path.substr(17)] = bytes;
      } else {
        after[path] = bytes;
      }
    }
    auto expectedTree = before;
    if (!renamed) {
      std::erase_if(expectedTree, [](const auto& e) { return e.first.rfind("device/", 0) == 0; });
    }
    EXPECT_EQ(after, expectedTree);
    fs::remove_all(unplugged);
  }
}

TEST_F(FaultTest, KilledDownloadKeepsTheOldCopyUntilAWholeNewOneReplacesIt) {
  test::TempDir simData;
  SimProcess sim(simData.path(), {"--slow", "Escapee:262144"});
  const std::string today = sim::MakeListImage(512 * 1024, 't');
  sim.Publish("Escapee", today);
  UseSim(sim);
  const std::string root = work.File("device/");
  sample::CreateDeviceSkeleton(root, "320100000001", "860000000000001");
  const sample::DeviceLayout device(root);
  const std::string deviceFile = device.blacklistDir + "Escapee.db3";
  const std::string yesterday = "yesterday's list";
  WriteFile(deviceFile, yesterday);

  {
    Child killed = Start({"download", "--device", root, "Escapee"});
    ASSERT_TRUE(WaitUntilReceiving("Escapee"));
    EXPECT_EQ(ReadFile(deviceFile), yesterday);
    killed.Signal(SIGKILL);
    EXPECT_EQ(killed.Wait(), -SIGKILL);
  }
  EXPECT_EQ(ReadFile(deviceFile), yesterday);

  // The next run: whenever the device file is looked at, it is one whole list or the other.
  Child next = Start({"download", "--device", root, "Escapee"});
  int looks = 0;
  while (next.Running()) {
    const std::string seen = ReadFile(deviceFile);
    EXPECT_TRUE(seen == yesterday || seen == today) << seen.size() << " bytes";
    ++looks;
    std::this_thread::sleep_for(20ms);
  }
  const CliRun run = Finish(next);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Escapee\t下载成功\n");
  EXPECT_EQ(ReadFile(deviceFile), today);
  EXPECT_GT(looks, 0);
  EXPECT_TRUE(Temporaries(LocalFolder(), "Escapee").empty());
  EXPECT_TRUE(Temporaries(device.blacklistDir, "Escapee").empty());
  EXPECT_TRUE(fs::is_empty(LocalFolder()));
}

}  // namespace
}  // namespace tavrel
