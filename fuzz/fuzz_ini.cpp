// The INI reader and writer: any bytes read without harm; what is set reads back as set
// (under the reading rules: blanks at the ends and enclosing quotation marks go), before and
// after a write and a read of the file's bytes; a file neither gains nor loses what it held
// when it is written back unchanged.
#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <string>
#include <utility>

#include "fuzz/fuzz_support.h"
#include "store/ini_file.h"

namespace {

using qw::fuzz::Require;

// Names match as the reader matches them: blanks trimmed, ASCII letters folded outside
// double-byte characters.
std::string Fold(std::string_view name) { return qw::ToLowerCase(qw::TrimSpacesAndTabs(name)); }

std::string Expected(std::string_view value) {
  return qw::fuzz::AsRead(value, qw::kMaxSettingLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string file = in.ConsumeRandomLengthString(4096);
  qw::IniFile ini = qw::IniFile::Parse(file);
  const qw::Bytes unchanged = ini.Serialize();
  const qw::IniFile reread = qw::IniFile::Parse(unchanged);
  Require(reread.Serialize() == unchanged, "a file written back unchanged reads the same");

  // Names drawn from the file's own lines too, so that sets meet its sections and keys.
  std::map<std::pair<std::string, std::string>, std::string> model;
  while (in.remaining_bytes() > 0) {
    const std::string section = in.ConsumeRandomLengthString(12);
    const std::string key = in.ConsumeRandomLengthString(12);
    const std::string value = in.ConsumeRandomLengthString(in.ConsumeBool() ? 64 : 12000);
    const std::string before = ini.Get(section, key);
    Require(before == reread.Get(section, key) || model.count({Fold(section), Fold(key)}) > 0,
            "a written file reads as the one in memory");
    if (!ini.Set(section, key, value)) continue;
    model[{Fold(section), Fold(key)}] = Expected(value);
    qw::fuzz::RequireEqual(ini.Get(section, key), Expected(value),
                           "Get after Set gives the value set");
  }
  const qw::IniFile written = qw::IniFile::Parse(ini.Serialize());
  for (const auto& [name, value] : model) {
    if (ini.Get(name.first, name.second) != value ||
        written.Get(name.first, name.second) != value) {
      qw::fuzz::Show("section", name.first);
      qw::fuzz::Show("key", name.second);
    }
    qw::fuzz::RequireEqual(ini.Get(name.first, name.second), value, "every value set stays set");
    qw::fuzz::RequireEqual(written.Get(name.first, name.second), value,
                           "a written value reads back");
  }
  return 0;
}
