// Taking posts out of a page: any page bytes with each of the offered expressions, and any
// expression (the input's first line) on any page. Every search ends within the engine's
// limits (a run with -timeout=10 catches one that does not) and no match gives a row longer
// than kMaxCaptureBytes.
#include <fuzzer/FuzzedDataProvider.h>

#include "discuz/discuz_engine.h"
#include "discuz/regex_presets.h"
#include "fuzz/fuzz_support.h"
#include "monitor/extract_posts.h"
#include "monitor/post_pattern.h"
#include "store/post_store.h"
#include "web/url.h"

namespace {

using qw::fuzz::HasZeroByte;
using qw::fuzz::Require;

void CheckSearch(const qw::PostPattern& pattern, std::string_view page) {
  const qw::PostSearch search = pattern.FindAll(page);
  Require((search.end == qw::SearchEnd::NotCompiled) == !pattern.Compiled(),
          "FindAll: no search without a compiled expression");
  size_t last = 0;
  for (const qw::FoundPost& m : search.matches) {
    Require(m.offset >= last && m.offset < page.size() + 1, "FindAll: matches in page order");
    Require(m.address.size() <= page.size() - m.offset && m.title.size() <= page.size(),
            "FindAll: groups within the page");
    last = m.offset;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const auto presets = qw::RegexPresets();
  const size_t choice = in.ConsumeIntegralInRange<size_t>(0, presets.size());
  const bool gbk = in.ConsumeBool();
  const qw::PageUse use = in.ConsumeBool() ? qw::PageUse::Trial : qw::PageUse::Monitoring;
  std::string page = in.ConsumeRemainingBytesAsString();

  qw::Project project;
  project.url = "http://bbs.example.com/forum.php?mod=forumdisplay&fid=2";
  project.gbk = gbk ? "1" : "0";
  if (choice < presets.size()) {
    project.expression = presets[choice];
  } else {  // the first line is the expression
    const size_t lineEnd = page.find('\n');
    project.expression = qw::BytesToText(page.substr(0, lineEnd));
    page.erase(0, lineEnd == std::string::npos ? page.size() : lineEnd + 1);
  }

  const qw::PostPattern pattern(project.expression);
  CheckSearch(pattern, page);

  const qw::Text address = qw::WithInajax(project.url);
  const qw::PageWork work = qw::SearchListPage(use, project, address, page, true);
  Require(work.fetched && work.address == address, "SearchListPage: the page as fetched");
  for (const qw::FoundPost& post : work.posts) {
    Require(post.title.size() <= qw::kMaxCaptureBytes, "SearchListPage: titles capped");
    Require(!HasZeroByte(post.title) && !HasZeroByte(post.address), "SearchListPage: no zero byte");
    if (use == qw::PageUse::Trial) {
      Require(post.address.size() <= qw::kMaxCaptureBytes, "SearchListPage: addresses capped");
      Require(!post.sticky || page.find("separatorline") != std::string::npos,
              "SearchListPage: sticky only above a separator");
    } else {
      Require(qw::HasScheme(post.address), "SearchListPage: monitored addresses are absolute");
    }
  }
  if (!work.posts.empty())
    Require(!work.needsLogin, "SearchListPage: a page with posts needs no login");
  if (use == qw::PageUse::Monitoring && !work.nextPage.empty())
    Require(qw::HasScheme(work.nextPage), "SearchListPage: the next page's address is absolute");

  const qw::PostStore store;
  const std::vector<qw::Post> fresh = qw::SelectNewPosts({work}, project, store);
  Require(fresh.size() <= work.posts.size(), "SelectNewPosts: no more posts than found");
  return 0;
}
