// The settings file loader: any bytes, with and without the byte-order marks of UTF-8 and
// UTF-16, read from a file. A file read without a problem and written back reads as the
// same projects, interval, alert and POST address (under the reading rules, which a value read with
// blanks or quotation marks inside enclosing ones meets once more).
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/fuzz_support.h"
#include "store/ini_file.h"
#include "store/settings_file.h"

namespace {

using qw::fuzz::HasZeroByte;
using qw::fuzz::Require;

std::filesystem::path& Folder() {
  static std::filesystem::path folder;
  return folder;
}

void RemoveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
}

// A value read, saved and read again: the same, but for what the reading rules take off once
// more (a value read from `""x""` is `"x"`, and loads back as `x`).
void RequireReadAgain(const qw::Text& again, const qw::Text& read, const char* property) {
  qw::fuzz::RequireEqual(again, qw::fuzz::AsRead(read, qw::kMaxSettingLength), property);
}

void RequireSameProject(const qw::Project& again, const qw::Project& read) {
  const char* property = "written and read again: the same projects";
  for (qw::Text qw::Project::*field :
       {&qw::Project::siteName, &qw::Project::url, &qw::Project::lastTitle, &qw::Project::lastTime,
        &qw::Project::catalog, &qw::Project::sort, &qw::Project::agree, &qw::Project::gbk,
        &qw::Project::expression, &qw::Project::id, &qw::Project::interval,
        &qw::Project::watchWords, &qw::Project::excludeWords})
    RequireReadAgain(again.*field, read.*field, property);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every run saves the file, and a save waits for the disk: memory-backed /dev/shm where the
  // system has it.
  std::error_code ignored;
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ignored)
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
  std::string name = (base / "qw-fuzz-settings-XXXXXX").string();
  if (mkdtemp(name.data()) == nullptr) std::abort();
  Folder() = name;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static constexpr std::string_view kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const std::string_view mark = kMarks[in.ConsumeIntegralInRange<size_t>(0, 3)];
  const std::string bytes = std::string(mark) + in.ConsumeRemainingBytesAsString();
  const std::filesystem::path file = Folder() / "wzconfig.inf";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(out.good(), "the input file is written");
  }

  const qw::Settings read = qw::ReadSettingsFile(file);
  Require(read.encoding == qw::EncodingByMark(bytes), "ReadSettingsFile: the file's encoding");
  Require(read.projects.size() <= static_cast<size_t>(qw::kMaxProjectCount),
          "ReadSettingsFile: at most kMaxProjectCount projects");
  for (const qw::Project& p : read.projects) {
    for (const qw::Text* field : {&p.siteName, &p.url, &p.lastTitle, &p.expression, &p.gbk})
      Require(!HasZeroByte(*field) && field->size() <= qw::kMaxSettingLength,
              "ReadSettingsFile: values are texts within the length a read gives");
  }

  // Up to kMaxProjectCount sections make as many rows, and a save then writes them all: a
  // cost in proportion to the rows, which beyond a thousand only slows the search.
  qw::IniFile ini;
  if (!ini.Load(file) || read.projects.size() > 1000) return 0;
  qw::Text error;
  Require(qw::WriteSettingsFile(file, read, &error), "a file read without a problem is written");
  const qw::Settings again = qw::ReadSettingsFile(file);
  Require(again.encoding == qw::FileEncoding::Gbk, "a written file is GBK");
  RequireReadAgain(again.interval, read.interval, "written and read again: the same interval");
  RequireReadAgain(again.alert, read.alert, "written and read again: the same alert");
  Require(read.postAddress.has_value() && again.postAddress.has_value(),
          "ReadSettingsFile: the POST address is always read");
  RequireReadAgain(*again.postAddress, *read.postAddress,
                   "written and read again: the same POST address");
  Require(again.projects.size() == read.projects.size(), "written and read again: same count");
  for (size_t i = 0; i < read.projects.size(); ++i)
    RequireSameProject(again.projects[i], read.projects[i]);
  return 0;
}
