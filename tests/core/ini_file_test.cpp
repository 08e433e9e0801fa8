/*
 * Checks how ReadIniValue and WriteIniValue treat real files: which text a lookup finds, and what
 * a write leaves of the file's other lines, owner, mode and links. Tests lay down exact bytes,
 * write one value and compare the whole file again, then count the folder's entries to catch
 * leftovers. Where permissions or size limits matter, WriteInChild performs the write in a forked
 * process with the ids chosen by Unprivileged, and the parent inspects the result.
 */
#include "config/ini_file.h"

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tavrel {
namespace {

using test::MakeDirs;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

std::size_t EntriesIn(const std::string& folder) {
  std::size_t entries = 0;
  // The iterator leaves out the entries . and .., so a count of 1 means that the ini file is alone
  // in its folder.
  for (auto it = std::filesystem::directory_iterator(folder);
       it != std::filesystem::directory_iterator(); ++it) {
    ++entries;
  }
  return entries;
}

struct Writer {
  uid_t uid;
  gid_t gid;
};

// `nobody` when the tests run as root, who ignores folder and file permissions; else us.
Writer Unprivileged() {
  // Naming ourselves makes WriteInChild skip the change of user, which takes root's rights.
  if (::geteuid() != 0) return {::geteuid(), ::getegid()};
  const passwd* nobody = ::getpwnam("nobody");
  return nobody ? Writer{nobody->pw_uid, nobody->pw_gid} : Writer{65534, 65534};
}

// Runs `write` in a child process as `writer` and with files capped at `maxFileBytes`: limits
// the test process must not take on itself. Answers what `write` answered.
bool WriteInChild(Writer writer, rlim_t maxFileBytes, const std::function<bool()>& write) {
  // The child leaves through _exit, so destructors and exit handlers inherited from the test
  // process do not run a second time there and the temporary folder stays for the parent to check.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the cap fails instead of ending the child
    const rlimit cap{maxFileBytes, maxFileBytes};
    bool ok = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
    if (ok && writer.uid != ::geteuid()) {
      // The order matters: groups can be changed only while the process still has root's rights,
      // so setuid comes last.
      ok = ::setgroups(0, nullptr) == 0 && ::setgid(writer.gid) == 0 && ::setuid(writer.uid) == 0;
    }
    ::_exit(ok && write() ? 0 : 1);
  }
  int status = 0;
  // A failed fork, a failed set-up and a death by signal all answer false, just like a write that
  // was refused.
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(IniFileTest, ReadingRules) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteFile(path,
            "; comment line\r\n"
            "[Upload]\r\n"
            "IP =  10.0.0.1  \r\n"
            "quoted=\"  spaced \"\r\n"
            "single='x'\r\n"
            "half=\"x\r\n"
            "empty=\r\n"
            "[other]\n"
            "ip=wrong\n");
  const struct {
    const char* section;
    const char* key;
    // An absent key and an empty value differ: nullopt for the first, an empty string for the
    // second.
    std::optional<std::string> expected;
  } cases[] = {
      {"upload", "ip", "10.0.0.1"},  // names ignore case, blanks around the value dropped
      {"UPLOAD", "Ip", "10.0.0.1"},
      {"upload", "quoted", "  spaced "},  // matching quotes dropped, the inside kept
      {"upload", "single", "x"},
      {"upload", "half", "\"x"},
      {"upload", "empty", ""},
      {"upload", "missing", std::nullopt},
      {"missing", "ip", std::nullopt},
      {"other", "ip", "wrong"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadIniValue(path, c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
  EXPECT_EQ(ReadIniValue(dir.File("none.ini"), "upload", "ip"), std::nullopt);
}

TEST(IniFileTest, WriteKeepsOtherLinesAndReplacesAtomically) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteFile(path, "# hand note\r\n[upload]\r\nIP=1.1.1.1\r\nport=1\r\n\r\n[download]\r\nip=2\r\n");
  // The three writes cover an existing key, a new key in a known section and a new section. The
  // first takes the caller's spelling of the key but leaves the header as it was, the second lands
  // ahead of the blank line that ends the section, and the third goes to the end of the file. The
  // added lines end in CRLF like the rest.
  ASSERT_TRUE(WriteIniValue(path, "UPLOAD", "ip", "9.9.9.9"));
  ASSERT_TRUE(WriteIniValue(path, "upload", "extra", "e"));
  ASSERT_TRUE(WriteIniValue(path, "photo", "path", "p\\"));
  EXPECT_EQ(ReadFile(path),
            "# hand note\r\n[upload]\r\nip=9.9.9.9\r\nport=1\r\nextra=e\r\n\r\n[download]\r\n"
            "ip=2\r\n[photo]\r\npath=p\\\r\n");
  // No temporary file is left beside it.
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(IniFileTest, ByteOrderMarkIsSkippedOnReadAndKeptOnWrite) {
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteFile(path, "\xEF\xBB\xBF[upload]\r\nip=1.1.1.1\r\n[download]\r\nip=2\r\n");
  EXPECT_EQ(ReadIniValue(path, "upload", "ip"), "1.1.1.1");
  // If the mark hid the first header, the section would seem absent and a second [upload] would be
  // added at the end.
  ASSERT_TRUE(WriteIniValue(path, "UPLOAD", "ip", "9.9.9.9"));
  EXPECT_EQ(ReadFile(path), "\xEF\xBB\xBF[upload]\r\nip=9.9.9.9\r\n[download]\r\nip=2\r\n");
}

TEST(IniFileTest, WriteThroughALinkChangesTheFileItNames) {
  const struct {
    bool symbolic;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    TempDir dir;
    MakeDirs(dir.File("real"));
    const std::string file = dir.File("real/config.ini");
    const std::string link = dir.File("config.ini");
    WriteFile(file, "[upload]\nip=1\n");
    // The symbolic target is relative to the link's own folder. With the hard link, renaming a new
    // file over one name would leave the old content under the other, so both names are read back
    // below.
    ASSERT_EQ(c.symbolic ? ::symlink("real/config.ini", link.c_str())
                         : ::link(file.c_str(), link.c_str()),
              0);
    ASSERT_TRUE(WriteIniValue(link, "upload", "ip", "2")) << c.symbolic;
    EXPECT_EQ(ReadFile(file), "[upload]\nip=2\n") << c.symbolic;
    EXPECT_EQ(ReadFile(link), "[upload]\nip=2\n") << c.symbolic;
    EXPECT_EQ(std::filesystem::is_symlink(link), c.symbolic);
    EXPECT_EQ(EntriesIn(dir.File("real")), 1u) << c.symbolic;
  }
}

TEST(IniFileTest, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  // These 36 bytes fit under the cap of 64 when they are put back. The second row's new content
  // needs 129 bytes and does not.
  const std::string old = "[upload]\nip=1.1.1.1\n[download]\nip=2\n";
  const struct {
    std::string value;
    rlim_t maxFileBytes;
    bool written;
  } cases[] = {
      {"9.9.9.9", RLIM_INFINITY, true},
      // Fails part-way when the file reaches the cap: the old content comes back whole.
      {std::string(100, '9'), 64, false},
  };
  const Writer writer = Unprivileged();
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("locked/");
    const std::string path = folder + "config.ini";
    MakeDirs(folder);
    WriteFile(path, old);
    ASSERT_EQ(::chown(path.c_str(), writer.uid, writer.gid), 0);
    // Lets the other user pass through this folder to the inner one.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // Comes after the file is made: without write permission on the folder, a writer other than
    // root can neither create a temporary file in it nor rename one into place.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const bool written = WriteInChild(writer, c.maxFileBytes, [&] {
      return WriteIniValue(path, "upload", "ip", c.value);
    });
    // Undone before the checks, so that a run without root's rights can delete the file again.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(written, c.written) << c.value;
    EXPECT_EQ(ReadFile(path),
              c.written ? "[upload]\nip=" + c.value + "\n[download]\nip=2\n" : old);
    EXPECT_EQ(EntriesIn(folder), 1u);
  }
}

TEST(IniFileTest, WriteKeepsOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const Writer root{0, 0};
  const Writer nobody = Unprivileged();
  const struct {
    const char* name;
    Writer writer;
    Writer owner;
    mode_t mode;
  } cases[] = {
      {"root writes nobody's file", root, nobody, 0640},
      // nobody cannot give a new file to root, so the file is rewritten in place.
      {"nobody writes root's group-writable file", nobody, {0, nobody.gid}, 0664},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string folder = dir.File("shared/");
    const std::string path = folder + "config.ini";
    MakeDirs(folder);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(folder.c_str(), nobody.uid, nobody.gid), 0);  // both may add files
    WriteFile(path, "[upload]\nip=1\n");
    ASSERT_EQ(::chown(path.c_str(), c.owner.uid, c.owner.gid), 0);
    // Set explicitly, because the mode a file gets at creation is cut by the umask.
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_TRUE(WriteInChild(c.writer, RLIM_INFINITY, [&] {
      return WriteIniValue(path, "upload", "ip", "2");
    })) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.owner.uid) << c.name;
    EXPECT_EQ(st.st_gid, c.owner.gid) << c.name;
    // The mask takes off the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
    EXPECT_EQ(ReadFile(path), "[upload]\nip=2\n") << c.name;
    EXPECT_EQ(EntriesIn(folder), 1u) << c.name;
  }
}

TEST(IniFileTest, WriteCreatesFileAndRefusesLineBreaksAndReadOnlyFiles) {
  TempDir dir;
  const std::string path = dir.File("new.ini");
  ASSERT_TRUE(WriteIniValue(path, "upload", "ip", "1.2.3.4"));
  EXPECT_EQ(ReadFile(path), "[upload]\nip=1.2.3.4\n");

  // Written as it stands, this value would open a section of its own, since the file is read line
  // by line.
  EXPECT_FALSE(WriteIniValue(path, "upload", "ip", "1\n[evil]\nkey=1"));
  EXPECT_FALSE(WriteIniValue(path, "upload", "ip", "1\r2"));
  EXPECT_EQ(ReadFile(path), "[upload]\nip=1.2.3.4\n");

  // The folder still takes new files, so a replacement by rename would succeed; the file's own
  // mode has to be the reason for refusing.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(WriteIniValue(path, "upload", "ip", "5.6.7.8"));
  EXPECT_EQ(ReadIniValue(path, "upload", "ip"), "1.2.3.4");

  EXPECT_FALSE(WriteIniValue(dir.File("no/such/dir.ini"), "a", "b", "c"));
}

TEST(IniFileTest, ANewFileFollowsTheUmask) {
  TempDir dir;
  // The umask belongs to the whole process, so it is put back before the first check that can
  // leave the test early.
  const mode_t previous = ::umask(077);
  const bool written = WriteIniValue(dir.File("private.ini"), "upload", "ip", "10.0.0.1");
  ::umask(previous);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("private.ini").c_str(), &st), 0);
  // 0666 without the bits of 077 leaves 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace tavrel
