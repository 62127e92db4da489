#include "text/text.h"

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

namespace qw {
namespace {

unsigned char FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }

bool SameBytes(std::string_view a, std::string_view b, bool ignoreCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (ignoreCase) {
      x = FoldCase(x);
      y = FoldCase(y);
    }
    if (x != y) return false;
  }
  return true;
}

int ClampToInt(size_t n) {
  return n > static_cast<size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                  : static_cast<int>(n);
}

// Replaces the full-width characters that number reading folds by their one-byte forms.
Text FoldFullWidth(std::string_view text) {
  Text out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    if (!IsLeadByte(text[i])) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) break;  // dangling lead byte
    unsigned char t = text[i + 1];
    if (c == 0xA3 && t >= 0xA1 && t <= 0xFE)
      out.push_back(static_cast<char>(t & 0x7F));
    else if (c == 0xA1 && t == 0xA1)
      out.push_back(' ');
    else if (c == 0xA1 && t == 0xAB)
      out.push_back('~');
    else if (c == 0xA1 && (t == 0xEE || t == 0xEF))
      out.push_back('*');
    else
      out.append(text.substr(i, 2));
    i += 2;
  }
  return out;
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

Text ChangeCase(std::string_view text, bool toLower) {
  Text out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    if (IsLeadByte(out[i])) {
      if (i + 1 >= out.size()) break;
      ++i;
      continue;
    }
    if (toLower && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 0x20);
    if (!toLower && c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 0x20);
  }
  return out;
}

}  // namespace

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view TrimSpacesAndTabs(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int TextLength(std::string_view text) { return ClampToInt(text.size()); }

Text JoinTexts(std::initializer_list<std::string_view> texts) {
  size_t total = 0;
  for (auto t : texts) total += t.size();
  Text out;
  out.reserve(total);
  for (auto t : texts) out.append(t);
  return out;
}

int CompareText(std::string_view a, std::string_view b) {
  int r = a.compare(b);  // char_traits<char> compares as unsigned char
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  for (; i < a.size() && i < b.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    bool lead = IsLeadByte(a[i]);
    if (!lead) {
      x = FoldCase(x);
      y = FoldCase(y);
    }
    if (x != y) return x < y ? -1 : 1;
    if (lead && i + 1 < a.size() && i + 1 < b.size()) {
      ++i;  // the trail byte of a double-byte character compares exactly
      if (a[i] != b[i])
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int FindText(std::string_view text, std::string_view sought, int startPosition, bool ignoreCase) {
  size_t s = startPosition > 1 ? static_cast<size_t>(startPosition) - 1 : 0;
  if (s >= text.size()) return -1;
  if (sought.empty()) return 1;
  // Knuth-Morris-Pratt over the (folded) bytes keeps the search linear in the text; a match
  // then counts only when it starts on a character boundary of the walk from s.
  auto fold = [ignoreCase](char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return ignoreCase ? FoldCase(b) : b;
  };
  const size_t m = sought.size();
  std::vector<size_t> border(m, 0);  // border[k]: longest proper border of sought[0..k]
  for (size_t k = 1, b = 0; k < m; ++k) {
    while (b > 0 && fold(sought[k]) != fold(sought[b])) b = border[b - 1];
    if (fold(sought[k]) == fold(sought[b])) ++b;
    border[k] = b;
  }
  size_t boundary = s;  // the walk's next character start
  for (size_t i = s, matched = 0; i < text.size(); ++i) {
    while (matched > 0 && fold(text[i]) != fold(sought[matched])) matched = border[matched - 1];
    if (fold(text[i]) == fold(sought[matched])) ++matched;
    if (matched < m) continue;
    size_t start = i + 1 - m;
    matched = border[m - 1];
    while (boundary < start) boundary += CharacterLength(text[boundary]);
    if (boundary == start) return ClampToInt(start + 1);
  }
  return -1;
}

Text TextLeft(std::string_view text, int n) {
  if (n <= 0) return {};
  return Text(text.substr(0, static_cast<size_t>(n)));
}

size_t WholeCharactersLength(std::string_view text, size_t maxBytes) {
  const size_t limit = std::min(maxBytes, text.size());
  size_t end = 0;
  while (end < limit) {
    size_t next = end + CharacterLength(text[end]);
    if (next > limit) break;
    end = next;
  }
  return end;
}

Text TextRight(std::string_view text, int n) {
  if (n <= 0) return {};
  size_t k = std::min(static_cast<size_t>(n), text.size());
  return Text(text.substr(text.size() - k));
}

Text TextMid(std::string_view text, int start, int n) {
  if (start < 1 || static_cast<size_t>(start) > text.size() || n <= 0) return {};
  return Text(text.substr(static_cast<size_t>(start) - 1, static_cast<size_t>(n)));
}

Text ReplaceSubtext(std::string_view text, std::string_view sought, std::string_view replacement,
                    int startPosition, int count, bool caseSensitive) {
  size_t s = startPosition > 1 ? static_cast<size_t>(startPosition) - 1 : 0;
  if (text.empty() || sought.empty() || s >= text.size() || count == 0) return Text(text);
  Text out(text.substr(0, s));
  size_t i = s;
  while (text.size() - i >= sought.size()) {
    if (SameBytes(text.substr(i, sought.size()), sought, !caseSensitive)) {
      out.append(replacement);
      i += sought.size();
      if (count > 0 && --count == 0) break;
      continue;
    }
    if (IsLeadByte(text[i])) {
      if (i + 1 >= text.size()) {  // a dangling lead byte ends the scan and is dropped
        i = text.size();
        break;
      }
      out.append(text.substr(i, 2));
      i += 2;
    } else {
      out.push_back(text[i]);
      i += 1;
    }
  }
  out.append(text.substr(i));
  return out;
}

Text TrimBlanks(std::string_view text) {
  auto blankAt = [&](size_t i) -> size_t {  // length of the blank at i, 0 when none
    if (text[i] == ' ') return 1;
    if (static_cast<unsigned char>(text[i]) == 0xA1 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xA1)
      return 2;
    return 0;
  };
  size_t begin = 0;
  while (begin < text.size()) {
    size_t n = blankAt(begin);
    if (n == 0) break;
    begin += n;
  }
  size_t end = text.size();
  size_t runStart = std::string_view::npos;
  size_t i = begin;
  while (i < text.size()) {
    size_t n = blankAt(i);
    if (n > 0) {
      if (runStart == std::string_view::npos) runStart = i;
      i += n;
      continue;
    }
    if (IsLeadByte(text[i])) {
      if (i + 1 >= text.size()) {  // dangling lead byte: cut before it, keep the blanks
        end = i;
        runStart = std::string_view::npos;
        break;
      }
      i += 2;
    } else {
      i += 1;
    }
    runStart = std::string_view::npos;
  }
  if (runStart != std::string_view::npos) end = runStart;
  return begin < end ? Text(text.substr(begin, end - begin)) : Text();
}

Text ToLowerCase(std::string_view text) { return ChangeCase(text, true); }

Text ToUpperCase(std::string_view text) { return ChangeCase(text, false); }

Text TextBetween(std::string_view text, Text& startMarker, Text& endMarker, int startPosition,
                 bool caseSensitive) {
  static const Text kQuotePlaceholder = "#\xD2\xFD\xBA\xC5";  // "#引号" in GBK
  if (FindText(startMarker, kQuotePlaceholder) != -1)
    startMarker = ReplaceSubtext(startMarker, kQuotePlaceholder, "\"");
  if (FindText(endMarker, kQuotePlaceholder) != -1)
    endMarker = ReplaceSubtext(endMarker, kQuotePlaceholder, "\"");
  bool ignoreCase = !caseSensitive;
  int p1 = FindText(text, startMarker, startPosition, ignoreCase);
  if (p1 == -1) return {};
  Text rest = TextRight(text, TextLength(text) - p1 - TextLength(startMarker) + 1);
  int p2 = FindText(rest, endMarker, startPosition, ignoreCase);
  if (p2 == -1) return {};
  return TextLeft(rest, p2 - 1);
}

int TextToInt(std::string_view text) {
  Text folded = FoldFullWidth(text);
  size_t i = 0;
  while (i < folded.size() && IsCSpace(folded[i])) ++i;
  bool negative = false;
  if (i < folded.size() && (folded[i] == '+' || folded[i] == '-')) negative = folded[i++] == '-';
  long long value = 0;
  for (; i < folded.size() && folded[i] >= '0' && folded[i] <= '9'; ++i) {
    value = value * 10 + (folded[i] - '0');
    if (value > 2147483648LL) value = 2147483648LL;  // saturate: strtol clamps out-of-range
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

std::string WithThousands(std::int64_t n) {
  // Built forward: GCC 12 takes an insert into the string for an overlap.
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

Text IntToText(int value) { return std::to_string(value); }

Text BytesToText(std::string_view bytes) { return Text(bytes.substr(0, bytes.find('\0'))); }

TimeValue CurrentTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return TimeValue{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

int MonthOf(const TimeValue& t) { return t.month; }
int DayOf(const TimeValue& t) { return t.day; }
int HourOf(const TimeValue& t) { return t.hour; }
int MinuteOf(const TimeValue& t) { return t.minute; }
int SecondOf(const TimeValue& t) { return t.second; }

}  // namespace qw
