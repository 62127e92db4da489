// An INI file held in memory, read the way the Windows private-profile functions read it
// and written back with everything the program did not change left as it was. A line ends at
// CR LF, at LF or at a CR alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/codepage.h"
#include "text/text.h"

namespace qw {

// The longest value a read gives back, in bytes (the private-profile buffer of 10240
// bytes less its terminating zero).
inline constexpr int kMaxSettingLength = 10239;

// The largest settings file that is read: a few thousand projects fit many times over, and
// anything larger is not ours.
inline constexpr std::uint64_t kMaxSettingsFileBytes = 32u << 20;

class IniFile {
 public:
  IniFile() = default;
  static IniFile Parse(std::string_view bytes);

  // Reads the whole file. A missing file gives an empty document; anything else that is not
  // a regular file of at most kMaxSettingsFileBytes, or that cannot be read, gives false,
  // error set (UTF-8) and an empty document, without waiting on a FIFO or reading a device.
  // A file that starts with the byte-order mark of UTF-8 or UTF-16 is read in that encoding
  // and held in GBK (see FileBytesToGbk); any other file is GBK and is held byte for byte.
  bool Load(const std::filesystem::path& file, std::string* error = nullptr);
  // The encoding the loaded file was written in; Gbk for a missing file and for Parse.
  FileEncoding Encoding() const { return encoding_; }

  // The value of key in section: section and key names match ignoring ASCII letter case,
  // blanks (spaces, tabs) around the value are dropped, then a pair of quotation marks enclosing
  // it, and at most kMaxSettingLength bytes come back, never half a character. Empty when the
  // section or key is missing.
  Text Get(std::string_view section, std::string_view key) const;

  // The name of every section the file holds, once each (the first spelling of a name that
  // differs only in ASCII letter case), in no particular order.
  std::vector<Text> SectionNames() const;

  // Sets key in section; a new key goes at the end of its section, a new section at the
  // end of the file. A line break in the value is stored as a blank, so that no value can
  // add lines of its own. Returns false, changing nothing, for a name that cannot be
  // stored: empty, holding a line break, or a key holding "=" or beginning with ";" or "[".
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  // Takes every line of key out of section; the rest of the file stays as it is. Nothing
  // happens when there is no such key.
  void Remove(std::string_view section, std::string_view key);

  // The whole file in GBK with CRLF line endings, whatever encoding it was loaded from.
  Bytes Serialize() const;

  // Replaces the file's content through a temporary file renamed over it (see
  // platform::SaveFileContents: links are followed, the mode is kept, a read-only file is
  // refused), so the file on disk is the old one or the new one, never a mix. Returns false
  // with error set (UTF-8: what failed and the system's reason); `file` is then unchanged.
  bool Save(const std::filesystem::path& file, std::string* error = nullptr) const;

 private:
  struct Line {
    Bytes raw;  // as read, without its line ending
    bool isKey = false;
  };
  struct Section {
    Text name;  // as written between the brackets, blanks trimmed
    bool hasHeader = false;
    Bytes header;                           // the section line as read
    std::vector<Line> lines;                // up to the last line that is not blank
    std::vector<Bytes> trailing;            // blank lines after them, kept below new keys
    std::unordered_map<Text, size_t> keys;  // folded key name -> first line holding it
  };
  Section* FindSection(std::string_view section);
  const Section* FindSection(std::string_view section) const;

  std::vector<Section> sections_;           // the first has no header: lines above any section
  std::unordered_map<Text, size_t> index_;  // folded section name -> first such section
  FileEncoding encoding_ = FileEncoding::Gbk;
};

}  // namespace qw
