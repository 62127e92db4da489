#include "web/url.h"

#include <algorithm>

namespace qw {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPort(std::string_view afterColon) {
  std::size_t digits = 0;
  while (digits < afterColon.size() && IsDigit(afterColon[digits])) ++digits;
  if (digits == 0) return false;
  return digits == afterColon.size() ||
         std::string_view("/?#").find(afterColon[digits]) != std::string_view::npos;
}

}  // namespace

bool HasScheme(std::string_view address) {
  if (address.empty() || !IsLetter(address.front())) return false;
  std::size_t i = 1;
  while (i < address.size() && (IsLetter(address[i]) || IsDigit(address[i]) || address[i] == '+' ||
                                address[i] == '-' || address[i] == '.')) {
    ++i;
  }
  return i < address.size() && address[i] == ':' && !IsPort(address.substr(i + 1));
}

bool HasOtherScheme(std::string_view address) {
  if (!HasScheme(address)) return false;
  const std::string_view scheme = address.substr(0, address.find(':'));
  return CompareTextIgnoreCase(scheme, "http") != 0 && CompareTextIgnoreCase(scheme, "https") != 0;
}

Text WithDefaultScheme(const Text& address) {
  return HasScheme(address) ? address : JoinTexts({"http://", address});
}

Text AbsolutePostAddress(const Text& address, const Text& typedListAddress) {
  if (HasScheme(address)) return address;
  const Text listAddress = WithDefaultScheme(typedListAddress);
  const std::size_t schemeEnd = listAddress.find("://");
  if (schemeEnd == Text::npos) return address;  // no host to resolve against
  const std::size_t hostStart = schemeEnd + 3;
  std::size_t pathStart = listAddress.find_first_of("/?#", hostStart);
  if (pathStart == Text::npos) pathStart = listAddress.size();
  const Text origin = listAddress.substr(0, pathStart);
  if (address.rfind("//", 0) == 0) return listAddress.substr(0, schemeEnd + 1) + address;
  if (!address.empty() && address[0] == '/') return origin + address;
  std::size_t pathEnd = listAddress.find_first_of("?#", pathStart);
  if (pathEnd == Text::npos) pathEnd = listAddress.size();
  const Text path = listAddress.substr(pathStart, pathEnd - pathStart);
  if (!address.empty() && (address[0] == '?' || address[0] == '#')) {
    return origin + (path.empty() ? "/" : path) + address;
  }
  const std::size_t lastSlash = path.rfind('/');
  const Text folder = lastSlash == Text::npos ? "/" : path.substr(0, lastSlash + 1);
  std::string_view rest = address;
  while (rest.rfind("./", 0) == 0) rest.remove_prefix(2);
  return origin + folder + Text(rest);
}

Text HostOf(const Text& typedAddress) {
  const Text address = WithDefaultScheme(typedAddress);
  const std::size_t schemeEnd = address.find("://");
  if (schemeEnd == Text::npos) return {};
  const std::size_t start = schemeEnd + 3;
  const std::size_t end = std::min(address.find_first_of("/?#", start), address.size());
  std::string_view authority = std::string_view(address).substr(start, end - start);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') {
    authority = authority.substr(1, authority.find(']') - 1);
  } else {
    authority = authority.substr(0, authority.find(':'));
  }
  return ToLowerCase(authority);
}

bool SameHost(const Text& address, const Text& other) {
  const Text host = HostOf(address);
  return !host.empty() && host == HostOf(other);
}

}  // namespace qw
