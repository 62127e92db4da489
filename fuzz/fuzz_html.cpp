// The reduction of a forum's markup to safe HTML with hostile input: what SafeHtml gives is
// only its kept elements, closed in order, links to http or https addresses alone, text
// without markup characters but the five references, valid UTF-8 without control characters
// or reordering marks (test::WhyNotSafeHtml), and SafeHtml gives it back as it is. The same
// holds for the first post that Discuz's engine finds when the input is a thread's page.
#include <cstdio>
#include <string>
#include <string_view>

#include "discuz/discuz_engine.h"
#include "fuzz/fuzz_support.h"
#include "tests/support/html_check.h"
#include "web/safe_html.h"

namespace {

constexpr const char* kThread = "http://bbs.example.cn/forum.php?mod=viewthread&tid=36";

void RequireSafe(std::string_view input, const std::string& html, const char* property) {
  const std::string why = qw::test::WhyNotSafeHtml(html);
  if (why.empty()) return;
  std::fprintf(stderr, "why: %s\n", why.c_str());
  qw::fuzz::Show("input", input);
  qw::fuzz::Show("html", html);
  qw::fuzz::Require(false, property);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const qw::SafeHtmlOptions options{.base = kThread};
  const std::string html = qw::SafeHtml(input, options);
  RequireSafe(input, html, "SafeHtml gives safe HTML");
  qw::fuzz::RequireEqual(qw::SafeHtml(html, options), html, "SafeHtml keeps what it gives");
  RequireSafe(input, qw::DiscuzFirstPost(input, kThread), "the first post is safe HTML");
  return 0;
}
