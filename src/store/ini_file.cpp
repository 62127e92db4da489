#include "store/ini_file.h"

#include <algorithm>

#include "platform/platform.h"

namespace qw {
namespace {

Text Fold(std::string_view name) { return ToLowerCase(TrimSpacesAndTabs(name)); }

// The name between "[" and the last "]" of a section line; false for any other line.
bool SectionName(std::string_view line, std::string_view* name) {
  std::string_view s = TrimSpacesAndTabs(line);
  if (s.empty() || s.front() != '[') return false;
  size_t close = s.rfind(']');
  if (close == std::string_view::npos || close == 0) return false;
  *name = TrimSpacesAndTabs(s.substr(1, close - 1));
  return true;
}

// The key name of a "key=value" line; empty for comments and lines without one.
std::string_view KeyName(std::string_view line) {
  std::string_view s = TrimSpacesAndTabs(line);
  if (s.empty() || s.front() == ';') return {};
  size_t eq = s.find('=');
  if (eq == std::string_view::npos) return {};
  return TrimSpacesAndTabs(s.substr(0, eq));
}

// At most `limit` bytes of text, without splitting a double-byte character. A text that
// fits comes back whole, even with an unpaired lead byte at its end.
std::string_view CutWhole(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  return text.substr(0, WholeCharactersLength(text, limit));
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The file's lines without their ends: CR LF, LF, or a CR alone, as files saved with the old
// Mac line ends have it. No GBK trail byte is a CR or a LF, so a character is never cut.
std::vector<std::string_view> FileLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
    if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n')
      ++start;
  }
  return lines;
}

}  // namespace

IniFile IniFile::Parse(std::string_view bytes) {
  IniFile ini;
  ini.sections_.emplace_back();
  std::vector<Bytes> blanks;  // blank lines not yet known to lie inside the section
  auto flushBlanks = [&](Section& section) {
    for (Bytes& b : blanks) section.lines.push_back(Line{std::move(b), false});
    blanks.clear();
  };
  for (std::string_view line : FileLines(bytes)) {
    std::string_view name;
    if (SectionName(line, &name)) {
      ini.sections_.back().trailing = std::move(blanks);
      blanks.clear();
      Section section;
      section.name = Text(name);
      section.hasHeader = true;
      section.header = Bytes(line);
      ini.sections_.push_back(std::move(section));
      if (!name.empty()) ini.index_.emplace(Fold(name), ini.sections_.size() - 1);
      continue;
    }
    if (TrimSpacesAndTabs(line).empty()) {
      blanks.emplace_back(line);
      continue;
    }
    Section& section = ini.sections_.back();
    flushBlanks(section);
    std::string_view key = KeyName(line);
    section.lines.push_back(Line{Bytes(line), !key.empty()});
    if (!key.empty() && section.hasHeader)
      section.keys.emplace(Fold(key), section.lines.size() - 1);
  }
  ini.sections_.back().trailing = std::move(blanks);
  return ini;
}

bool IniFile::Load(const std::filesystem::path& file, std::string* error) {
  *this = IniFile();
  std::string bytes, reason;
  switch (platform::ReadRegularFile(file, kMaxSettingsFileBytes, &bytes, &reason)) {
    case platform::ReadOutcome::Missing: return true;
    case platform::ReadOutcome::Refused:
      if (error) *error = reason;
      return false;
    case platform::ReadOutcome::Read: break;
  }
  const FileEncoding encoding = EncodingByMark(bytes);
  if (encoding != FileEncoding::Gbk) bytes = FileBytesToGbk(bytes, encoding);
  *this = Parse(bytes);
  encoding_ = encoding;
  return true;
}

IniFile::Section* IniFile::FindSection(std::string_view section) {
  auto it = index_.find(Fold(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::FindSection(std::string_view section) const {
  auto it = index_.find(Fold(section));
  return it == index_.end() ? nullptr : &sections_[it->second];
}

Text IniFile::Get(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return {};
  auto it = s->keys.find(Fold(key));
  if (it == s->keys.end()) return {};
  const std::string_view line = s->lines[it->second].raw;
  std::string_view value = TrimSpacesAndTabs(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return BytesToText(CutWhole(value, kMaxSettingLength));
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view sectionName = TrimSpacesAndTabs(section);
  std::string_view keyName = TrimSpacesAndTabs(key);
  if (sectionName.empty() || HasLineBreak(sectionName)) return false;
  if (keyName.empty() || HasLineBreak(keyName) || keyName.find('=') != std::string_view::npos ||
      keyName.front() == ';' || keyName.front() == '[')
    return false;

  Text stored = BytesToText(value);
  for (char& c : stored)
    if (c == '\r' || c == '\n') c = ' ';

  Section* s = FindSection(sectionName);
  if (!s) {
    Section fresh;
    fresh.name = Text(sectionName);
    fresh.hasHeader = true;
    fresh.header = "[" + fresh.name + "]";
    sections_.push_back(std::move(fresh));
    index_.emplace(Fold(sectionName), sections_.size() - 1);
    s = &sections_.back();
  }
  Text folded = Fold(keyName);
  auto it = s->keys.find(folded);
  if (it != s->keys.end()) {
    Line& line = s->lines[it->second];
    line.raw = Text(KeyName(line.raw)) + "=" + stored;  // keeps the key's own spelling
  } else {
    s->lines.push_back(Line{Text(keyName) + "=" + stored, true});
    s->keys.emplace(std::move(folded), s->lines.size() - 1);
  }
  return true;
}

void IniFile::Remove(std::string_view section, std::string_view key) {
  Section* s = FindSection(TrimSpacesAndTabs(section));
  const Text folded = Fold(key);
  if (!s || !s->keys.contains(folded)) return;
  std::erase_if(s->lines,
                [&](const Line& line) { return line.isKey && Fold(KeyName(line.raw)) == folded; });
  s->keys.clear();
  for (size_t i = 0; i < s->lines.size(); ++i)
    if (s->lines[i].isKey && s->hasHeader) s->keys.emplace(Fold(KeyName(s->lines[i].raw)), i);
}

std::vector<Text> IniFile::SectionNames() const {
  std::vector<Text> names;
  for (const auto& [folded, index] : index_) names.push_back(sections_[index].name);
  return names;
}

Bytes IniFile::Serialize() const {
  size_t size = 0;
  for (const Section& s : sections_) {
    size += s.header.size() + 2;
    for (const Line& l : s.lines) size += l.raw.size() + 2;
    for (const Bytes& b : s.trailing) size += b.size() + 2;
  }
  Bytes out;
  out.reserve(size);
  for (const Section& s : sections_) {
    if (s.hasHeader) out.append(s.header).append("\r\n");
    for (const Line& l : s.lines) out.append(l.raw).append("\r\n");
    for (const Bytes& b : s.trailing) out.append(b).append("\r\n");
  }
  return out;
}

bool IniFile::Save(const std::filesystem::path& file, std::string* error) const {
  return platform::SaveFileContents(file, Serialize(), error);
}

}  // namespace qw
