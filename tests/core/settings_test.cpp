/*
 * Checks how settings are written, read and located. Tests of reading and writing point the
 * program at a temporary file and go through the global getters and setters. Tests of location
 * pass literal circumstances to the function that chooses the places, so they depend on neither
 * the machine nor its environment; one test sets real environment variables and restores them.
 * First starts with fleet defaults run against a temporary home, and the file written is compared
 * byte for byte with the built-in text or an edited copy of it.
 */
#include "config/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::ScopedSettings;
using test::TempDir;
using test::WriteFile;

// The exact text of a first start: eleven keys in fixed order. Expected texts elsewhere are made
// by editing this one, so a change here reaches them too.
const std::string kDefaultsText =
    "[upload]\nip=127.0.0.1\nport=8001\n"
    "[download]\nip=127.0.0.1\nport=8007\n"
    "[database]\n"
    "dez=Program Files\\PORVAN-CAB\\database\\dez\\dez.db3\n"
    "check=Program Files\\PORVAN-CAB\\database\\blacklist\\Check.db3\n"
    "user=Program Files\\PORVAN-CAB\\database\\dez\\user.db3\n"
    "[config]\nconfig=Program Files\\PORVAN-CAB\\config\\config.xml\n"
    "[blacklist]\nserver_path=\n"
    "device_path=Program Files\\PORVAN-CAB\\database\\blacklist\\\n"
    "[photo]\npath=Program Files\\PORVAN-CAB\\photo\\\n";

// The defaults text with each {from, to} line pair changed once.
std::string DefaultsWith(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string text = kDefaultsText;
  for (const auto& [from, to] : changes) text.replace(text.find(from), from.size(), to);
  return text;
}

// A first start of an installed program whose fleet files are `fleet/0/`, `fleet/1/`, ...
struct FleetRun {
  TempDir dir;
  SettingsPlaces places;

  // The paths are filled in by hand, as for an installed program with per-user files. A null text
  // still adds its path to the list but creates neither folder nor file, which is how a missing
  // fleet file is played.
  explicit FleetRun(const std::vector<const char*>& fleetTexts) {
    places.file = dir.File("home/.config/tavrel/config.ini");
    places.downloadDir = dir.File("home/.cache/tavrel/download/");
    places.perUser = true;
    for (std::size_t i = 0; i < fleetTexts.size(); ++i) {
      const std::string folder = dir.File("fleet/" + std::to_string(i) + "/tavrel/");
      places.fleetFiles.push_back(folder + "config.ini");
      if (fleetTexts[i] == nullptr) continue;
      MakeDirs(folder);
      WriteFile(folder + "config.ini", fleetTexts[i]);
    }
  }
  // The folders of the settings file do not exist yet unless a test makes them, so a first start
  // has to create them as well.
  std::string FirstStart() {
    EnsureDefaultSettingsAt(places);
    return ReadFile(places.file);
  }
};

TEST(SettingsTest, FirstStartWritesElevenKeysInOrder) {
  ScopedSettings settings;
  EnsureDefaultSettings();
  EXPECT_EQ(ReadFile(settings.file()), kDefaultsText);
  EXPECT_EQ(GetUploadServer(), "127.0.0.1:8001");
  EXPECT_EQ(GetBlacklistServerPath(), "");
  EXPECT_EQ(GetPhotoPath(), "Program Files\\PORVAN-CAB\\photo\\");
}

TEST(SettingsTest, PresentFileIsNeverCompleted) {
  ScopedSettings settings;
  WriteFile(settings.file(), "[upload]\nip=1.2.3.4\n");
  EnsureDefaultSettings();
  EXPECT_EQ(ReadFile(settings.file()), "[upload]\nip=1.2.3.4\n");
  EXPECT_EQ(GetPhotoPath(), "");
  EXPECT_EQ(GetUploadServer(), "1.2.3.4:");
}

// The settings file is named but not created here, and reading does not create it or fall back to
// the defaults.
TEST(SettingsTest, MissingFileGivesEmptyTexts) {
  ScopedSettings settings;
  EXPECT_EQ(GetUploadIp(), "");
  EXPECT_EQ(GetDezDbPath(), "");
  EXPECT_EQ(GetUploadServer(), ":");
}

// The upload address is cut to 19 characters, the upload port to 9 and the photo path to 259,
// while the download port keeps all 12. The Chinese address shows that the cut counts characters,
// not bytes: 19 of its 20 remain, none split. The joined server text is made from the values
// already cut.
TEST(SettingsTest, GettersCutToTheirWidths) {
  ScopedSettings settings;
  const std::string twelve = "123456789012";
  const std::string long300(300, 'p');
  WriteFile(settings.file(), "[upload]\nip=12345678901234567890123\nport=" + twelve +
                                 "\n[download]\nport=" + twelve + "\nip=中文中文中文中文中文中文中文中文中文中文\n" +
                                 "[photo]\npath=" + long300 + "\n");
  EXPECT_EQ(GetUploadPort(), "123456789");
  EXPECT_EQ(GetDownloadPort(), twelve);
  EXPECT_EQ(GetUploadIp(), "1234567890123456789");
  EXPECT_EQ(GetDownloadIp(), "中文中文中文中文中文中文中文中文中文中");
  EXPECT_EQ(GetPhotoPath(), std::string(259, 'p'));
  EXPECT_EQ(GetUploadServer(), "1234567890123456789:123456789");
}

TEST(SettingsTest, SettersWriteOneKeyAndHandEditsShowAtOnce) {
  ScopedSettings settings;
  EnsureDefaultSettings();
  EXPECT_TRUE(SetUploadIp("10.1.1.1"));
  // The port is stored as text, with no check that it is a number.
  EXPECT_TRUE(SetUploadPort("abc"));
  EXPECT_TRUE(SetDownloadIp("10.2.2.2"));
  EXPECT_TRUE(SetDownloadPort("9000"));
  EXPECT_EQ(GetUploadServer(), "10.1.1.1:abc");
  EXPECT_EQ(GetDownloadIp(), "10.2.2.2");
  EXPECT_EQ(GetDownloadPort(), "9000");
  // A value with line breaks would add a section and a key of its own to the file. It is refused,
  // and the port read next is still the one set before.
  EXPECT_FALSE(SetUploadIp("1\n[upload]\nport=1"));
  EXPECT_EQ(GetUploadPort(), "abc");

  std::string text = ReadFile(settings.file());
  // The 7 is the length of "dez.db3". No reload happens between the edit and the getter, so the
  // value must come from the file each time.
  text.replace(text.find("dez.db3"), 7, "other.db3");
  WriteFile(settings.file(), text);
  EXPECT_EQ(GetDezDbPath(), "Program Files\\PORVAN-CAB\\database\\dez\\other.db3");
}

TEST(SettingsTest, LocationFollowsTheChosenFile) {
  ScopedSettings settings;
  EXPECT_EQ(GetSettingsFilePath(), settings.file());
  EXPECT_EQ(GetSettingsDir(), settings.dir());
  EXPECT_EQ(GetLocalDownloadDir(), settings.dir() + "download/");
  // An empty name drops the chosen file, and the settings are then looked for beside the program.
  UseSettingsFile("");
  EXPECT_EQ(GetSettingsFilePath(), GetModuleDir() + "config.ini");
  EXPECT_FALSE(GetModuleDir().empty());
  EXPECT_EQ(GetModuleDir().back(), '/');
}

// However the user's own settings file is named on the command line (here through a link to its
// folder), the program keeps the user's one journal.
TEST(SettingsTest, TheUsersOwnFileNamedOnTheCommandLineKeepsTheUsersJournal) {
  ScopedSettings settings;
  TempDir home;
  ASSERT_EQ(::mkdir(home.File("config").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(home.File("config/tavrel").c_str(), 0700), 0);
  test::WriteFile(home.File("config/tavrel/config.ini"), "");
  // The link gives the same file a second path, so comparing path texts would not recognise it as
  // the user's own.
  ASSERT_EQ(::symlink(home.File("config/tavrel").c_str(), home.File("elsewhere").c_str()), 0);
  const struct {
    const char* name;
    std::string value;
  } environment[] = {{"XDG_CONFIG_HOME", home.File("config")}, {"XDG_STATE_HOME", home.File("state")}};
  // The old values are copied before anything is set, since a later setenv may invalidate the
  // pointer from getenv. An empty optional means the variable was not set, which differs from set
  // but empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& variable : environment) {
    const char* old = std::getenv(variable.name);
    saved.emplace_back(variable.name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(variable.name, variable.value.c_str(), 1);
  }
  // From here to the restoring loop only EXPECT is used: a failing ASSERT would leave the test at
  // once, with the changed variables still in place for the tests after it.
  UseSettingsFile(home.File("elsewhere/config.ini"));
  // The user's own file has its journal under the state home and not beside the settings, although
  // it was named explicitly.
  EXPECT_EQ(GetJournalPlaces().file, home.File("state/tavrel/upload-journal.jsonl"));
  // Another file keeps its journal beside it.
  UseSettingsFile(home.File("other.ini"));
  EXPECT_EQ(GetJournalPlaces().file, home.File("upload-journal.jsonl"));
  for (const auto& [name, value] : saved) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

// A file named on the command line wins over everything. Otherwise the program counts as installed
// only when its folder is the install folder itself, trailing slashes aside; a folder below it
// does not count. Installed, it uses the XDG folders if they are absolute, then the home folder,
// and with neither it falls back to its own folder. With a config home but no cache home or home,
// downloads go beside the settings.
TEST(SettingsTest, PlacesByHowTheProgramRuns) {
  struct Case {
    const char* what;
    // Filled by position, in the order given above the table. All the values are strings, so
    // reordering the members of the struct would swap them here without a compile error.
    SettingsCircumstances in;
    const char* file;
    const char* downloadDir;
    // True only when the settings lie in the user's own folders, not beside the program or a file
    // named by hand.
    bool perUser;
  };
  // chosenFile, executableDir, installBinDir, configHome, cacheHome, home, configDirs, stateHome
  const Case cases[] = {
      {"build folder, XDG set", {"", "/src/build/src/cli/", "/usr/bin", "/x/conf", "/x/cache", "/home/ann", "", ""},
       "/src/build/src/cli/config.ini", "/src/build/src/cli/download/", false},
      {"build folder under the install prefix", {"", "/usr/bin/build/", "/usr/bin", "", "", "/home/ann", "", ""},
       "/usr/bin/build/config.ini", "/usr/bin/build/download/", false},
      {"installed, no XDG", {"", "/usr/bin/", "/usr/bin", "", "", "/home/ann", "", ""},
       "/home/ann/.config/tavrel/config.ini", "/home/ann/.cache/tavrel/download/", true},
      {"installed, XDG set", {"", "/usr/bin/", "/usr/bin", "/x/conf", "/x/cache", "/home/ann", "", ""},
       "/x/conf/tavrel/config.ini", "/x/cache/tavrel/download/", true},
      {"installed, XDG with trailing slashes", {"", "/usr/bin/", "/usr/bin/", "/x/conf//", "/x/cache/", "/home/ann/", "", ""},
       "/x/conf/tavrel/config.ini", "/x/cache/tavrel/download/", true},
      {"installed, relative XDG is ignored", {"", "/usr/bin/", "/usr/bin", "conf", "cache", "/home/ann", "", ""},
       "/home/ann/.config/tavrel/config.ini", "/home/ann/.cache/tavrel/download/", true},
      {"installed, only the config home set", {"", "/usr/local/bin/", "/usr/local/bin", "/x/conf", "", "", "", ""},
       "/x/conf/tavrel/config.ini", "/x/conf/tavrel/download/", true},
      {"installed, home is the root", {"", "/usr/bin/", "/usr/bin", "", "", "/", "", ""},
       "/.config/tavrel/config.ini", "/.cache/tavrel/download/", true},
      {"installed, no home at all", {"", "/usr/bin/", "/usr/bin", "", "", "", "", ""},
       "/usr/bin/config.ini", "/usr/bin/download/", false},
      {"no install bindir known", {"", "/usr/bin/", "", "/x/conf", "/x/cache", "/home/ann", "", ""},
       "/usr/bin/config.ini", "/usr/bin/download/", false},
      {"--config, installed", {"/etc/tavrel/my.ini", "/usr/bin/", "/usr/bin", "/x/conf", "/x/cache", "/home/ann", "", ""},
       "/etc/tavrel/my.ini", "/etc/tavrel/download/", false},
      {"--config, build folder", {"/tmp/t/config.ini", "/src/build/src/gui/", "/usr/bin", "", "", "/home/ann", "", ""},
       "/tmp/t/config.ini", "/tmp/t/download/", false},
      {"executable folder unknown", {"", "", "/usr/bin", "", "", "/home/ann", "", ""},
       "config.ini", "./download/", false},
  };
  for (const Case& c : cases) {
    const SettingsPlaces places = ChooseSettingsPlaces(c.in);
    EXPECT_EQ(places.file, c.file) << c.what;
    EXPECT_EQ(places.downloadDir, c.downloadDir) << c.what;
    EXPECT_EQ(places.perUser, c.perUser) << c.what;
  }
}

// An installed program keeps its journal in the state folder and also reports the earlier place
// beside the settings file. A build folder or another chosen file keeps the journal beside the
// settings and has no earlier place.
TEST(SettingsTest, JournalIsStateOnceInstalled) {
  struct Case {
    const char* what;
    const char* chosenFile;
    const char* executableDir;
    const char* stateHome;
    const char* home;
    const char* journal;
    // Empty when there is no earlier place to look in.
    const char* earlier;
  };
  const Case cases[] = {
      {"installed, no XDG", "", "/usr/bin/", "", "/home/ann",
       "/home/ann/.local/state/tavrel/upload-journal.jsonl", "/home/ann/.config/tavrel/upload-journal.jsonl"},
      {"installed, XDG_STATE_HOME set", "", "/usr/bin/", "/x/state/", "/home/ann",
       "/x/state/tavrel/upload-journal.jsonl", "/home/ann/.config/tavrel/upload-journal.jsonl"},
      {"installed, relative XDG_STATE_HOME ignored", "", "/usr/bin/", "state", "/home/ann",
       "/home/ann/.local/state/tavrel/upload-journal.jsonl", "/home/ann/.config/tavrel/upload-journal.jsonl"},
      {"build folder", "", "/src/build/", "/x/state", "/home/ann", "/src/build/upload-journal.jsonl", ""},
      {"--config", "/tmp/t/my.ini", "/usr/bin/", "/x/state", "/home/ann", "/tmp/t/upload-journal.jsonl", ""},
      // The user's own file named on the command line, from anywhere: the user's one journal.
      {"--config naming the user's file", "/home/ann/.config/tavrel/config.ini", "/src/build/", "",
       "/home/ann", "/home/ann/.local/state/tavrel/upload-journal.jsonl",
       "/home/ann/.config/tavrel/upload-journal.jsonl"},
  };
  for (const Case& c : cases) {
    SettingsCircumstances in;
    in.chosenFile = c.chosenFile;
    // The flag is taken from the label of the case, so the words "user's file" in a label are part
    // of the input. Rewording that label changes what is tested.
    in.chosenIsUserFile = std::string(c.what).find("user's file") != std::string::npos;
    in.executableDir = c.executableDir;
    in.installBinDir = "/usr/bin";
    in.stateHome = c.stateHome;
    in.home = c.home;
    const SettingsPlaces places = ChooseSettingsPlaces(in);
    EXPECT_EQ(places.journalFile, c.journal) << c.what;
    EXPECT_EQ(places.earlierJournalFile, c.earlier) << c.what;
  }
}

// Only the first fleet file that exists counts: with an address in the first and a port in the
// second, the port stays 8007. From that file known keys replace the built-in values one by one,
// even with an empty value, and unknown keys are dropped. Section and key names match in any case,
// and the result keeps the built-in order whatever the order in the fleet file.
TEST(SettingsTest, FirstStartTakesFleetDefaultsKeyByKey) {
  struct Case {
    const char* what;
    std::vector<const char*> fleetTexts;  // nullptr: no file in that folder
    std::string expected;
  };
  const Case cases[] = {
      {"no fleet file", {nullptr, nullptr}, kDefaultsText},
      {"names in any case, blanks and quotes dropped", {nullptr, "[UPLOAD]\n IP = 10.0.0.5 \nPort=\"9001\"\n"},
       DefaultsWith({{"ip=127.0.0.1\nport=8001", "ip=10.0.0.5\nport=9001"}})},
      {"the first file found wins whole",
       {"[download]\nip=10.9.9.9\n", "[upload]\nip=10.0.0.5\n[download]\nport=1\n"},
       DefaultsWith({{"ip=127.0.0.1\nport=8007", "ip=10.9.9.9\nport=8007"}})},
      {"an empty value is kept, unknown keys are not",
       {"[blacklist]\nserver_path=/lists/\n[upload]\nip=\nextra=1\n[extra]\nkey=1\n"},
       DefaultsWith({{"server_path=\n", "server_path=/lists/\n"}, {"ip=127.0.0.1\nport=8001", "ip=\nport=8001"}})},
      {"every key", {"[photo]\npath=p\\\n[config]\nconfig=c.xml\n[database]\nuser=u\ncheck=c\ndez=d\n"
                     "[blacklist]\ndevice_path=b\\\n[download]\nport=2\nip=3.3.3.3\n[upload]\nport=4\nip=5.5.5.5\n"},
       "[upload]\nip=5.5.5.5\nport=4\n[download]\nip=3.3.3.3\nport=2\n[database]\ndez=d\ncheck=c\nuser=u\n"
       "[config]\nconfig=c.xml\n[blacklist]\nserver_path=\ndevice_path=b\\\n[photo]\npath=p\\\n"},
  };
  for (const Case& c : cases) {
    // A new run for each case brings a new temporary home, so every one is a true first start.
    FleetRun run(c.fleetTexts);
    EXPECT_EQ(run.FirstStart(), c.expected) << c.what;
  }
}

// The existing file has no upload address, yet the one from the fleet file is not added to it.
TEST(SettingsTest, FleetDefaultsNeverTouchAnExistingFile) {
  FleetRun run({"[upload]\nip=10.0.0.5\n"});
  MakeDirs(run.dir.File("home/.config/tavrel"));
  WriteFile(run.places.file, "[download]\nport=1\n");
  EXPECT_EQ(run.FirstStart(), "[download]\nport=1\n");
}

TEST(SettingsTest, ShippedFleetFileChangesNothingEvenUncommented) {
  const std::string shipped = ReadFile(TAVREL_FLEET_DEFAULTS_FILE);
  // Without a commented section the loop below would change nothing, and the second half of the
  // test would pass without checking anything.
  ASSERT_NE(shipped.find(";[upload]\n"), std::string::npos);
  // The commented sections and keys, made live, must give the built-in values they show.
  std::string uncommented;
  std::size_t start = 0;
  while (start < shipped.size()) {
    std::size_t end = shipped.find('\n', start);
    // The line end stays with its line, and a last line without one runs to the end of the text,
    // so the pieces join up again without loss.
    end = end == std::string::npos ? shipped.size() : end + 1;
    std::string line = shipped.substr(start, end - start);
    // A semicolon directly before text marks a disabled setting and is removed, so ";[upload]"
    // becomes "[upload]". One followed by a blank or a line end is prose and stays a comment.
    if (line.size() > 1 && line[0] == ';' && line[1] != ' ' && line[1] != '\n') line.erase(0, 1);
    uncommented += line;
    start = end;
  }
  for (const std::string& text : {shipped, uncommented}) {
    FleetRun run({text.c_str()});
    EXPECT_EQ(run.FirstStart(), kDefaultsText) << text;
  }
}

// Fleet files are looked for only when the settings are per user. The folders come from a list
// separated by colons and keep their order, with /etc/xdg used when the list is empty. Relative
// and empty entries are dropped, and a list with nothing else gives no files at all instead of
// returning to /etc/xdg.
TEST(SettingsTest, FleetFilesOnlyForAPerUserFile) {
  struct Case {
    const char* what;
    const char* chosenFile;
    const char* executableDir;
    const char* configDirs;
    std::vector<std::string> fleetFiles;
  };
  const Case cases[] = {
      {"installed, XDG_CONFIG_DIRS unset", "", "/usr/bin/", "", {"/etc/xdg/tavrel/config.ini"}},
      {"installed, folders in order", "", "/usr/bin/", "/a/:/b//c",
       {"/a/tavrel/config.ini", "/b//c/tavrel/config.ini"}},
      {"installed, relative and empty folders ignored", "", "/usr/bin/", "rel::/a:", {"/a/tavrel/config.ini"}},
      {"installed, only relative folders", "", "/usr/bin/", "rel", {}},
      {"--config", "/tmp/t/config.ini", "/usr/bin/", "/a", {}},
      {"build folder", "", "/src/build/src/cli/", "/a", {}},
  };
  for (const Case& c : cases) {
    SettingsCircumstances in;
    in.chosenFile = c.chosenFile;
    in.executableDir = c.executableDir;
    in.installBinDir = "/usr/bin";
    in.home = "/home/ann";
    in.configDirs = c.configDirs;
    // Comparing whole lists checks the order too, which matters because the first file found is
    // the one used.
    EXPECT_EQ(ChooseSettingsPlaces(in).fleetFiles, c.fleetFiles) << c.what;
  }
}

}  // namespace
}  // namespace tavrel
