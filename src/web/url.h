// The one rule for addresses typed or found without a scheme, and making a post's address
// absolute against the list page it was found on.
#pragma once

#include <string_view>

#include "text/text.h"

namespace qw {

// True when the address begins with an RFC 3986 scheme (a letter, then letters, digits, "+",
// "-" or ".") and its ":". A colon followed by a port, that is digits up to the end or to a
// "/", "?" or "#", ends a host instead: "bbs.example.com:8080/forum.php" has no scheme.
bool HasScheme(std::string_view address);

// The address with "http://" in front when it has no scheme, as it is fetched and opened;
// otherwise the address as it is.
Text WithDefaultScheme(const Text& address);
// True for an address with a scheme other than http and https (in any letter case), such as
// the slip "htp://host/": nothing the program can fetch.
bool HasOtherScheme(std::string_view address);

// A post's address made absolute against the list page's address: one with a scheme is
// kept; "//x" takes the page's scheme; "/x" goes after the page's scheme, host and port; "?x"
// and "#x" after the page's path; anything else, less its leading "./", after the folder of
// the page's path. A list address without a scheme counts as http, as it is fetched; one
// with a scheme but no "//" host gives the address back as it is.
Text AbsolutePostAddress(const Text& address, const Text& listAddress);

// The host of an address in lower case, without user name, port or the brackets of an IPv6
// host; an address without a scheme counts as http. "" when it names no host.
Text HostOf(const Text& address);
// Whether two addresses are on one site, as cookies see it: the same host, whatever the
// letter case, the scheme (http and https alike) and the port.
bool SameHost(const Text& address, const Text& other);

}  // namespace qw
