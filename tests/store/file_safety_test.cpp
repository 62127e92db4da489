// The settings file as a hostile or careless user may leave it: not a regular file, too
// large, or a link; and the saves that must keep its mode and its place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/platform.h"
#include "store/ini_file.h"
#include "store/settings_file.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// Equal texts count as a match too, so callers that also want a reason after the prefix compare
// the sizes as well.
bool StartsWith(const Text& text, const Text& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// directory_iterator promises no order, so the names are sorted to compare equal with a fixed
// list. Subdirectories are not entered, and a link is listed under its own name.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// stat follows links, so a link yields the mode of its target. The mask drops the file type bits:
// a regular file with st_mode 0100640 gives 0640. A failed stat gives 0.
unsigned ModeOf(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// NameOf uses the enumerator's value as an index, so its array must list the names in this same
// order.
enum class Hostile { Fifo, LinkToDevZero, Oversized, Directory, LinkToDirectory };
const char* NameOf(Hostile h) {
  const char* names[] = {"Fifo", "LinkToDevZero", "Oversized", "Directory", "LinkToDirectory"};
  return names[static_cast<int>(h)];
}

// GoogleTest finds this overload by argument lookup and prints the kind's name instead of its raw
// bytes.
void PrintTo(Hostile h, std::ostream* os) { *os << NameOf(h); }

class HostileFileTest : public ::testing::TestWithParam<Hostile> {
 protected:
  std::filesystem::path File() const { return SettingsPath(dir_.path()); }
  // Returns void because ASSERT_EQ can only be used in a function without a result.
  void Make() {
    switch (GetParam()) {
      case Hostile::Fifo: ASSERT_EQ(::mkfifo(File().c_str(), 0644), 0); break;
      // Reading /dev/zero never reaches an end, and stat reports its size as 0, so a size check
      // alone would not stop a reader.
      case Hostile::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", File()); break;
      case Hostile::Oversized:  // sparse: costs no disk
        WriteBytes(File(), "[a]\r\nk=v\r\n");
        // One byte above the limit is the smallest size to be refused. The readable section at the
        // front would yield k=v to a reader that took just the beginning.
        std::filesystem::resize_file(File(), kMaxSettingsFileBytes + 1);
        break;
      case Hostile::Directory: std::filesystem::create_directory(File()); break;
      case Hostile::LinkToDirectory:
        std::filesystem::create_directory(dir_.path() / "folder");
        // A relative target is resolved from the link's own directory, so this reaches the folder
        // made above.
        std::filesystem::create_symlink("folder", File());
        break;
    }
  }
  test::TempDir dir_;
};

// Neither start-up nor a save may wait on it, read it without end or write over it; each
// reports it as a directory is reported.
TEST_P(HostileFileTest, IsRefusedAtOnceAndNeverWrittenOver) {
  Make();
  // symlink_status looks at the link itself, so a link replaced by a regular file would show as a
  // changed type.
  const auto typeBefore = std::filesystem::symlink_status(File()).type();
  const auto entriesBefore = Entries(dir_.path());
  // Opening a FIFO for reading blocks until a writer comes, hence the child process and the ten
  // seconds. The body gathers its complaints in a string for the parent to check, as an EXPECT
  // failing in another process would not count here.
  std::string wrong = test::RunInChild(
      [&]() -> std::string {
        std::string out;
        // The document starts out with the very key asked for below, so an empty answer after the
        // failed Load proves that the old content was dropped.
        IniFile ini = IniFile::Parse("[a]\r\nk=v\r\n");
        std::string error;
        if (ini.Load(File(), &error) || error.empty()) out += "IniFile::Load accepted it\n";
        if (!ini.Get("a", "k").empty()) out += "the earlier document survived\n";
        if (!ReadSetting(File(), "a", "k").empty()) out += "ReadSetting read a value\n";

        if (!ReadSettingsFile(File()).projects.empty()) out += "ReadSettingsFile made projects\n";
        // Start-up leaves it alone and says why.
        Text problem;
        if (!SoftwareNameAtStart(File(), "x", &problem).empty())
          out += "SoftwareNameAtStart read a name\n";
        // The fixed text alone is not enough: something must follow it to say why the read failed.
        if (!StartsWith(problem, ReadFailedText()) || problem.size() <= ReadFailedText().size())
          out += "SoftwareNameAtStart reported: " + Utf8(problem) + "\n";
        Project project;
        project.siteName = "site";
        Text status;
        if (WriteSettingsFile(File(), {{project}, "280", {}}, &status))
          out += "WriteSettingsFile succeeded\n";
        // The read failure is nested inside the save failure because a save first reads the file
        // that is already there.
        if (!StartsWith(status, SaveFailedText() + Gbk("读取配置文件失败：")))
          out += "WriteSettingsFile reported: " + Utf8(status) + "\n";
        return out;
      },
      false, std::chrono::seconds(10));
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(std::filesystem::symlink_status(File()).type(), typeBefore);
  EXPECT_EQ(Entries(dir_.path()), entriesBefore);
  // Only this kind has content to compare. The first ten bytes are the two lines Make wrote, 3 + 2
  // and 3 + 2 with their CR LF.
  if (GetParam() == Hostile::Oversized) {
    EXPECT_EQ(std::filesystem::file_size(File()), kMaxSettingsFileBytes + 1);
    EXPECT_EQ(ReadBytes(File()).substr(0, 10), "[a]\r\nk=v\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostileFileTest,
                         ::testing::Values(Hostile::Fifo, Hostile::LinkToDevZero,
                                           Hostile::Oversized, Hostile::Directory,
                                           Hostile::LinkToDirectory),
                         [](const ::testing::TestParamInfo<Hostile>& info) {
                           // Names the tests by kind instead of by index; GoogleTest needs these
                           // names to be unique and free of punctuation.
                           return std::string(NameOf(info.param));
                         });

// A file its user may write but not read: a write would replace what nobody has seen.
TEST(SoftwareNameAtStart, LeavesAFileItCannotReadAsItWas) {
  test::TempDir dir;
  const std::filesystem::path file = SettingsPath(dir.path());
  const std::string before = test::GbkLines("[配置]\n项目数=1\n[1]\nwebname=站\n");
  WriteBytes(file, before);
  ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
  // Root can read a file whatever its mode, so 0200 keeps out only an ordinary user.
  test::GiveToUnprivilegedUser(dir.path());
  const std::string wrong = test::RunInChild(
      [&]() -> std::string {
        std::string out;
        Text problem;
        if (!SoftwareNameAtStart(file, "x", &problem).empty()) out += "a name was read\n";
        if (!StartsWith(problem, ReadFailedText()) || problem.size() <= ReadFailedText().size())
          out += "reported: " + Utf8(problem) + "\n";
        return out;
      },
      true);
  EXPECT_EQ(wrong, "");
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(ModeOf(file), 0200u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"wzconfig.inf"});
}

// The bound is inclusive: with 100 given, 100 bytes are read and 101 are refused.
TEST(ReadRegularFile, TakesAFileUpToTheBoundAndALinkToOne) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "f";
  struct Case {
    size_t size;
    platform::ReadOutcome expected;
  } cases[] = {{0, platform::ReadOutcome::Read},
               {99, platform::ReadOutcome::Read},
               {100, platform::ReadOutcome::Read},
               {101, platform::ReadOutcome::Refused}};
  for (const Case& c : cases) {
    WriteBytes(file, std::string(c.size, 'x'));
    // Starting from "stale" shows that a refusal empties the output instead of leaving the
    // caller's old bytes in it.
    std::string bytes = "stale", error;
    EXPECT_EQ(platform::ReadRegularFile(file, 100, &bytes, &error), c.expected) << c.size;
    EXPECT_EQ(bytes, c.expected == platform::ReadOutcome::Read ? std::string(c.size, 'x') : "");
    EXPECT_EQ(error.empty(), c.expected == platform::ReadOutcome::Read) << error;
  }
  std::filesystem::create_symlink("f", dir.path() / "link");
  std::string bytes, error;
  EXPECT_EQ(platform::ReadRegularFile(dir.path() / "link", 100, &bytes, &error),
            platform::ReadOutcome::Refused);  // f is 101 bytes from the last case
  // The link is unchanged, but its target now has 3 bytes: the size that counts is the target's.
  WriteBytes(file, "abc");
  EXPECT_EQ(platform::ReadRegularFile(dir.path() / "link", 100, &bytes, &error),
            platform::ReadOutcome::Read);
  EXPECT_EQ(bytes, "abc");
  EXPECT_EQ(platform::ReadRegularFile(dir.path() / "none", 100, &bytes, &error),
            platform::ReadOutcome::Missing);
  // A link to nothing is reported like an absent file, not as a refusal.
  std::filesystem::create_symlink("none", dir.path() / "dangling");
  EXPECT_EQ(platform::ReadRegularFile(dir.path() / "dangling", 100, &bytes, &error),
            platform::ReadOutcome::Missing);
}

class SaveTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return SettingsPath(dir_.path()); }
  // Saves a list of one project; returns "saved" or the failure's status text.
  Text SaveOneProject(const std::filesystem::path& file, const std::string& site) {
    Project project;
    project.siteName = site;
    Text error;
    return WriteSettingsFile(file, {{project}, "280", {}}, &error) ? Text(kSaved) : error;
  }
  static constexpr const char* kSaved = "saved";
  test::TempDir dir_;
};

TEST_F(SaveTest, KeepsTheModeOfTheFileItReplaces) {
  // None of these equals 0644, which a new file gets under the common umask 022. 0660 also shows
  // that the umask is not applied to the kept mode, since 022 would turn it into 0640.
  for (unsigned mode : {0600u, 0640u, 0604u, 0660u, 0755u}) {
    WriteBytes(File(), "[old]\r\n");
    ASSERT_EQ(::chmod(File().c_str(), mode), 0);
    EXPECT_EQ(SaveOneProject(File(), "m"), kSaved);
    EXPECT_EQ(ModeOf(File()), mode) << std::oct << mode;
    EXPECT_EQ(IniFile::Parse(ReadBytes(File())).Get("1", "webname"), "m");
    EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"wzconfig.inf"});
  }
}

TEST_F(SaveTest, ANewFileGetsTheUsualModeForNewFiles) {
  // New files ask for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
  // whole process, so it is put back before the checks.
  mode_t mask = ::umask(027);
  EXPECT_EQ(SaveOneProject(File(), "n"), kSaved);
  ::umask(mask);
  EXPECT_EQ(ModeOf(File()), 0640u);
}

// A file newly created by root belongs to root, so a save that replaces the file has to pass on
// the old owner and group.
TEST_F(SaveTest, KeepsTheOwnerWhenRootSavesAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  WriteBytes(File(), "[old]\r\n");
  ASSERT_EQ(::chown(File().c_str(), test::kUnprivilegedId, test::kUnprivilegedId), 0);
  EXPECT_EQ(SaveOneProject(File(), "o"), kSaved);
  struct stat info {};
  ASSERT_EQ(::stat(File().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, test::kUnprivilegedId);
  EXPECT_EQ(info.st_gid, test::kUnprivilegedId);
}

// A linked wzconfig.inf stays a link, and the file it names gets the new content.
TEST_F(SaveTest, WritesThroughALinkToTheFileItNames) {
  // A second directory puts targets away from the link, so a file left behind in either place can
  // be noticed.
  test::TempDir real;
  struct Case {
    const char* name;
    std::filesystem::path linkTarget;  // what wzconfig.inf links to
    std::filesystem::path written;     // the file that must hold the content
  } cases[] = {
      {"absolute", real.path() / "a.inf", real.path() / "a.inf"},
      {"relative", "sub/b.inf", dir_.path() / "sub" / "b.inf"},
      {"chain", "hop", real.path() / "c.inf"},  // wzconfig.inf -> hop -> c.inf
      {"dangling", real.path() / "new.inf", real.path() / "new.inf"},
  };
  std::filesystem::create_directory(dir_.path() / "sub");
  for (const Case& c : cases) {
    // remove deletes the link and not its target, so the files written by earlier cases stay and
    // appear in the final listing.
    std::filesystem::remove(File());
    std::filesystem::remove(dir_.path() / "hop");
    if (std::string(c.name) == "chain")
      std::filesystem::create_symlink(c.written, dir_.path() / "hop");
    // The dangling case has no file yet: the save must create it, and there is no old mode or key
    // to keep.
    if (std::string(c.name) != "dangling") {
      WriteBytes(c.written, "[old]\r\nkept=1\r\n");
      ASSERT_EQ(::chmod(c.written.c_str(), 0600), 0);
    }
    std::filesystem::create_symlink(c.linkTarget, File());

    EXPECT_EQ(SaveOneProject(File(), c.name), kSaved) << c.name;
    ASSERT_TRUE(std::filesystem::is_symlink(File())) << c.name;
    // read_symlink returns the stored target unresolved, so a relative link must still be relative
    // and the chain must still name "hop".
    EXPECT_EQ(std::filesystem::read_symlink(File()), c.linkTarget) << c.name;
    IniFile written = IniFile::Parse(ReadBytes(c.written));
    EXPECT_EQ(written.Get("1", "webname"), c.name);
    // The project list is merged into the existing document, so a section it knows nothing of
    // survives the save.
    EXPECT_EQ(written.Get("old", "kept"), std::string(c.name) == "dangling" ? "" : "1");
    if (std::string(c.name) != "dangling") {
      EXPECT_EQ(ModeOf(c.written), 0600u) << c.name;
    }
  }
  // No temporary file stays beside the link or beside the file.
  EXPECT_EQ(Entries(real.path()), (std::vector<std::string>{"a.inf", "c.inf", "new.inf"}));
  EXPECT_EQ(Entries(dir_.path() / "sub"), std::vector<std::string>{"b.inf"});
}

TEST_F(SaveTest, ALinkLoopIsAFailedSave) {
  // The link names itself, so following it never arrives at a file and the system gives up with an
  // error.
  std::filesystem::create_symlink("wzconfig.inf", File());
  Text status = SaveOneProject(File(), "x");
  EXPECT_TRUE(StartsWith(status, SaveFailedText())) << Utf8(status);
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  std::string error;
  // The lower-level save is called directly too, because WriteSettingsFile reads first and may
  // fail before it gets to writing.
  EXPECT_FALSE(platform::SaveFileContents(File(), "x", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Entries(dir_.path()), std::vector<std::string>{"wzconfig.inf"});
}

}  // namespace
}  // namespace qw
