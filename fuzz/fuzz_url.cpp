// The address helpers: the scheme rule, the default scheme, and post addresses made absolute
// against a list page.
#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/fuzz_support.h"
#include "web/url.h"

namespace {

using qw::fuzz::Require;

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const qw::Text address = qw::BytesToText(in.ConsumeRandomLengthString(256));
  const qw::Text list = qw::BytesToText(in.ConsumeRemainingBytesAsString());

  const qw::Text withScheme = qw::WithDefaultScheme(address);
  Require(qw::HasScheme(withScheme), "WithDefaultScheme: the result has a scheme");
  if (qw::HasScheme(address)) {
    Require(withScheme == address, "WithDefaultScheme: an address with a scheme stays");
  } else {
    Require(withScheme == "http://" + address, "WithDefaultScheme: http:// goes in front");
    Require(!qw::HasOtherScheme(address), "HasOtherScheme: only for an address with a scheme");
  }
  Require(qw::WithDefaultScheme(withScheme) == withScheme, "WithDefaultScheme: idempotent");
  if (qw::HasOtherScheme(address)) {
    const std::string_view scheme = std::string_view(address).substr(0, address.find(':'));
    Require(qw::CompareTextIgnoreCase(scheme, "http") != 0 &&
                qw::CompareTextIgnoreCase(scheme, "https") != 0,
            "HasOtherScheme: neither http nor https");
  }

  const qw::Text absolute = qw::AbsolutePostAddress(address, list);
  Require(!qw::fuzz::HasZeroByte(absolute), "AbsolutePostAddress: no zero byte");
  if (qw::HasScheme(address)) {
    Require(absolute == address, "AbsolutePostAddress: an absolute address stays");
    return 0;
  }
  const qw::Text page = qw::WithDefaultScheme(list);
  const size_t schemeEnd = page.find(':');
  if (page.compare(schemeEnd, 3, "://") != 0) return 0;  // no host to resolve against
  Require(qw::HasScheme(absolute), "AbsolutePostAddress: the result has a scheme");
  Require(absolute.compare(0, schemeEnd + 3, page, 0, schemeEnd + 3) == 0,
          "AbsolutePostAddress: the result has the page's scheme");
  std::string_view rest = address;
  while (rest.substr(0, 2) == "./") rest.remove_prefix(2);
  Require(EndsWith(absolute, rest), "AbsolutePostAddress: the address ends the result");
  Require(qw::AbsolutePostAddress(absolute, list) == absolute,
          "AbsolutePostAddress: a result made absolute again stays");
  return 0;
}
