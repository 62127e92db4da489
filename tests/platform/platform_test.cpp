#include "platform/platform.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <map>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace qw {
namespace {

TEST(ProgramDirectory, HoldsTheRunningTestProgram) {
  std::filesystem::path dir = platform::ProgramDirectory();
  EXPECT_TRUE(dir.is_absolute()) << dir;
  EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
  bool found = std::filesystem::exists(dir / "platform_tests") ||
               std::filesystem::exists(dir / "platform_tests.exe");
  EXPECT_TRUE(found) << dir;
}

TEST(ReplaceFile, PutsTheNewFileInPlace) {
  test::TempDir dir;
  struct Case {
    const char* name;
    bool targetExists;
  };
  for (const Case& c : {Case{"over an old file", true}, Case{"where none was", false}}) {
    std::filesystem::path from = dir.path() / "new", to = dir.path() / "target";
    std::filesystem::remove(to);
    test::WriteBytes(from, std::string("new\0bytes", 9));
    if (c.targetExists) test::WriteBytes(to, "old content, longer than the new one");
    std::string error;
    ASSERT_TRUE(platform::ReplaceFile(from, to, &error)) << c.name << ": " << error;
    EXPECT_EQ(test::ReadBytes(to), std::string("new\0bytes", 9)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(from)) << c.name;
  }
}

TEST(ReplaceFile, AMissingSourceFailsAndLeavesTheTarget) {
  test::TempDir dir;
  std::filesystem::path to = dir.path() / "target";
  test::WriteBytes(to, "old");
  std::string error;
  EXPECT_FALSE(platform::ReplaceFile(dir.path() / "absent", to, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(test::ReadBytes(to), "old");
}

// The names in a folder with the kind of each, links not followed.
std::map<std::string, std::filesystem::file_type> Entries(const std::filesystem::path& dir) {
  std::map<std::string, std::filesystem::file_type> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    entries[entry.path().filename().string()] = entry.symlink_status().type();
  return entries;
}

TEST(RemoveSaveLeftovers, RemovesOnlyRegularFilesNamedAsASavesTemporaryFile) {
  test::TempDir dir, elsewhere;
  const std::filesystem::path file = dir.path() / "wzconfig.inf";
  test::WriteBytes(file, "[a]\r\nk=v\r\n");
  const std::filesystem::path victim = elsewhere.path() / "victim";
  test::WriteBytes(victim, "not ours");
  std::filesystem::create_directory(elsewhere.path() / "folder");

  enum class Kind { File, Directory, LinkToFile, LinkToDirectory, DanglingLink, Fifo };
  struct Entry {
    const char* name;
    Kind kind;
    bool removed;
  };
  const Entry entries[] = {
      {"wzconfig.inf.0123456789ab.tmp", Kind::File, true},
      {"wzconfig.inf.000000000000.tmp", Kind::File, true},
      {"wzconfig.inf.ffffffffffff.tmp", Kind::File, true},
      {"wzconfig.inf.a1b2c3d4e5f6.tmp", Kind::LinkToFile, false},
      {"wzconfig.inf.a1b2c3d4e5f7.tmp", Kind::LinkToDirectory, false},
      {"wzconfig.inf.a1b2c3d4e5f8.tmp", Kind::DanglingLink, false},
      {"wzconfig.inf.abcdefabcdef.tmp", Kind::Directory, false},
#ifndef _WIN32
      {"wzconfig.inf.fedcba987654.tmp", Kind::Fifo, false},
#endif
      {"wzconfig.inf.tmp", Kind::File, false},  // an older version's name
      {"wzconfig.inf.0123456789AB.tmp", Kind::File, false},
      {"wzconfig.inf.0123456789a.tmp", Kind::File, false},
      {"wzconfig.inf.0123456789abc.tmp", Kind::File, false},
      {"wzconfig.inf.0123456789ag.tmp", Kind::File, false},
      {"wzconfig.inf.0123456789ab.tmp.bak", Kind::File, false},
      {"wzconfig.inf.0123456789ab.TMP", Kind::File, false},
      {"wzconfig.inf_0123456789ab.tmp", Kind::File, false},
      {"wzconfig.inf..0123456789ab.tmp", Kind::File, false},
      {"xwzconfig.inf.0123456789ab.tmp", Kind::File, false},
      {"wzconfig.ini.0123456789ab.tmp", Kind::File, false},
      {".0123456789ab.tmp", Kind::File, false},
  };
  std::map<std::string, std::filesystem::file_type> expected = {
      {"wzconfig.inf", std::filesystem::file_type::regular},
      {"sub", std::filesystem::file_type::directory}};
  // Another folder's files of the name stay: only the settings file's folder is looked at.
  std::filesystem::create_directory(dir.path() / "sub");
  test::WriteBytes(dir.path() / "sub" / "wzconfig.inf.0123456789ab.tmp", "[a]\r\nk=");
  for (const Entry& e : entries) {
    const std::filesystem::path path = dir.path() / e.name;
    switch (e.kind) {
      case Kind::File: test::WriteBytes(path, "[a]\r\nk="); break;  // half a file
      case Kind::Directory: std::filesystem::create_directory(path); break;
      case Kind::LinkToFile: std::filesystem::create_symlink(victim, path); break;
      case Kind::LinkToDirectory:
        std::filesystem::create_directory_symlink(elsewhere.path() / "folder", path);
        break;
      case Kind::DanglingLink:
        std::filesystem::create_symlink(elsewhere.path() / "none", path);
        break;
      case Kind::Fifo:
#ifndef _WIN32
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
#endif
        break;
    }
    if (!e.removed) expected[e.name] = std::filesystem::symlink_status(path).type();
  }

  platform::RemoveSaveLeftovers(file);
  EXPECT_EQ(Entries(dir.path()), expected);
  EXPECT_EQ(test::ReadBytes(file), "[a]\r\nk=v\r\n");
  EXPECT_EQ(test::ReadBytes(victim), "not ours");
  EXPECT_TRUE(std::filesystem::is_directory(elsewhere.path() / "folder"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "sub" / "wzconfig.inf.0123456789ab.tmp"));
  for (const Entry& e : entries) {
    if (e.kind == Kind::File && !e.removed) {
      EXPECT_EQ(test::ReadBytes(dir.path() / e.name), "[a]\r\nk=") << e.name;
    }
  }
}

TEST(RemoveSaveLeftovers, AMissingOrUnreadableFolderIsNoError) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "plain", "x");
  for (const std::filesystem::path& file :
       {dir.path() / "missing" / "wzconfig.inf", dir.path() / "plain" / "wzconfig.inf"})
    platform::RemoveSaveLeftovers(file);
  EXPECT_EQ(test::ReadBytes(dir.path() / "plain"), "x");
}

#ifndef _WIN32
TEST(RemoveSaveLeftovers, RemovesTheHalfWrittenFileOfASaveThatWasCutShort) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "wzconfig.inf";
  test::WriteBytes(file, "old settings");
  // A child whose file size limit ends it in the middle of the save's write, as a crash would.
  constexpr rlim_t kWritten = 4096;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const struct rlimit noCore { 0, 0 }, small{kWritten, kWritten};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::setrlimit(RLIMIT_FSIZE, &small);
    platform::SaveFileContents(file, std::string(16 * kWritten, 'x'), nullptr);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;

  auto entries = Entries(dir.path());
  ASSERT_EQ(entries.size(), 2u);
  entries.erase("wzconfig.inf");
  ASSERT_EQ(entries.size(), 1u);
  const std::filesystem::path leftover = dir.path() / entries.begin()->first;
  EXPECT_EQ(std::filesystem::file_size(leftover), kWritten);

  platform::RemoveSaveLeftovers(file);
  EXPECT_EQ(Entries(dir.path()), (std::map<std::string, std::filesystem::file_type>{
                                     {"wzconfig.inf", std::filesystem::file_type::regular}}));
  EXPECT_EQ(test::ReadBytes(file), "old settings");
}
#endif

}  // namespace
}  // namespace qw

namespace qw {
namespace {

TEST(DataDirectory, BesideTheProgramUnlessInstalled) {
  test::TempDir dir;
  const std::filesystem::path bin = dir.path() / "usr" / "bin";
  const std::filesystem::path copy = dir.path() / "Quillwatch";
  const std::filesystem::path build = dir.path() / "build" / "src" / "app";
  std::filesystem::create_directories(bin);
  struct Case {
    std::filesystem::path program;
    const char* dataHome;
    const char* home;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {copy, "/data", "/home/u", copy},    // a copy run from its own folder
      {build, "/data", "/home/u", build},  // the program as built
      {bin, "/data", "/home/u", "/data/quillwatch"},
      {bin, nullptr, "/home/u", "/home/u/.local/share/quillwatch"},
      {bin, "", "/home/u", "/home/u/.local/share/quillwatch"},
      {bin, "relative", "/home/u", "/home/u/.local/share/quillwatch"},  // not absolute: unused
      {bin, nullptr, nullptr, bin},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::DataDirectoryFor(c.program, c.dataHome, c.home), c.expected)
        << c.program << " " << (c.dataHome ? c.dataHome : "(unset)");
  // A bin folder that holds a settings file is a copy run from its folder.
  test::WriteBytes(bin / "wzconfig.inf", "");
  EXPECT_EQ(platform::DataDirectoryFor(bin, "/data", "/home/u"), bin);
}

#ifndef _WIN32
// The login starts the program through an entry of the desktop's autostart folder, found
// where XDG_CONFIG_HOME says (when it is an absolute path), else in ~/.config. The entry runs
// the program by its path, whatever characters the path holds.
TEST(StartAtLogin, AnEntryOfTheAutostartFolderRunsTheProgram) {
  test::TempDir dir;
  const std::string config = (dir.path() / "config").string();
  const std::string home = (dir.path() / "home").string();
  test::ScopedEnvironment homeVariable("HOME", home.c_str());
  {
    test::ScopedEnvironment unset("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(platform::AutostartEntry("qw"), dir.path() / "home/.config/autostart/qw.desktop");
  }
  {
    test::ScopedEnvironment relative("XDG_CONFIG_HOME", "config");
    EXPECT_EQ(platform::AutostartEntry("qw"), dir.path() / "home/.config/autostart/qw.desktop");
  }
  test::ScopedEnvironment configVariable("XDG_CONFIG_HOME", config.c_str());
  const std::filesystem::path entry = dir.path() / "config/autostart/qw.desktop";
  ASSERT_EQ(platform::AutostartEntry("qw"), entry);
  EXPECT_FALSE(platform::StartsAtLogin("qw"));

  const struct {
    std::filesystem::path program;
    std::string exec;
  } cases[] = {
      {"/usr/bin/quillwatch", R"(Exec="/usr/bin/quillwatch")"},
      {"/home/u/My Apps/quillwatch", R"(Exec="/home/u/My Apps/quillwatch")"},
      {"/opt/100%/q$x", R"(Exec="/opt/100%%/q\\$x")"},
      {R"(/opt/a"b\c)", R"(Exec="/opt/a\\"b\\\\c")"},
  };
  for (const auto& c : cases) {
    std::string error;
    ASSERT_TRUE(platform::SetStartAtLogin("qw", "Quillwatch", c.program, true, &error)) << error;
    EXPECT_TRUE(platform::StartsAtLogin("qw"));
    const std::string text = test::ReadBytes(entry);
    EXPECT_NE(text.find("\n" + c.exec + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=Quillwatch\n", 0), 0u) << text;
  }
  std::string error;
  ASSERT_TRUE(platform::SetStartAtLogin("qw", "Quillwatch", "/usr/bin/q", false, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(platform::StartsAtLogin("qw"));
  // Off when it already is: nothing to do, and no failure.
  EXPECT_TRUE(platform::SetStartAtLogin("qw", "Quillwatch", "/usr/bin/q", false, &error));
}
#endif

TEST(FolderLock, OneHolderAtATimeAndTheOtherIsToldWho) {
  test::TempDir dir;
  std::string heldBy, error;
  auto first = platform::FolderLock::Take(dir.path(), "quillwatchd 42", &heldBy, &error);
  ASSERT_NE(first, nullptr) << error;
  EXPECT_EQ(platform::FolderLock::Take(dir.path(), "quillwatch 43", &heldBy, &error), nullptr);
  EXPECT_EQ(heldBy, "quillwatchd 42");
  first.reset();
  auto second = platform::FolderLock::Take(dir.path(), "quillwatch 43", &heldBy, &error);
  ASSERT_NE(second, nullptr) << error;
  EXPECT_EQ(heldBy, "");
  // A folder that cannot hold the lock file says why.
  EXPECT_EQ(platform::FolderLock::Take(dir.path() / "missing", "x", &heldBy, &error), nullptr);
  EXPECT_EQ(heldBy, "");
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace qw
