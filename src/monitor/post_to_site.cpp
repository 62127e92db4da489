#include "monitor/post_to_site.h"

#include <nlohmann/json.hpp>

#include "text/codepage.h"
#include "text/page_text.h"
#include "web/fetcher.h"
#include "web/url.h"

namespace qw {
namespace {

Text Trimmed(const Text& address) { return Text(TrimSpacesAndTabs(address)); }

// Why a sent POST did not arrive, for the status bar.
Text FailureReason(const FetchResult& result, int timeoutSeconds) {
  switch (result.failure) {
    case FetchFailure::None:
      return JoinTexts({Gbk("网站回答 HTTP "), IntToText(static_cast<int>(result.httpStatus))});
    case FetchFailure::TimedOut:
      return JoinTexts({IntToText(timeoutSeconds), Gbk(" 秒内网站没有回答")});
    case FetchFailure::NameNotResolved: return Gbk("找不到网站的主机名");
    case FetchFailure::Refused: return Gbk("网站拒绝连接");
    case FetchFailure::BadAddress: return Gbk("地址无效");
    case FetchFailure::TooManyRedirects: return Gbk("重定向次数过多");
    case FetchFailure::Stopped:
    case FetchFailure::Connection:
    case FetchFailure::Incomplete: break;
  }
  return JoinTexts({Gbk("连接出错（"), result.detail, Gbk("）")});
}

}  // namespace

PostTarget PostTargetOf(const WatchSettings& watch) {
  return {.chosen = watch.alert == AlertMode::Post, .address = watch.postAddress};
}

Text PostAddressProblem(const Text& address) {
  const Text trimmed = Trimmed(address);
  if (trimmed.empty()) return Gbk("POST地址为空，请填写 http:// 或 https:// 开头的地址");
  if (HasOtherScheme(trimmed))
    return JoinTexts({Gbk("POST地址只能以 http:// 或 https:// 开头："), trimmed});
  return {};
}

Bytes PostBody(const std::vector<Post>& posts, const Project& project) {
  // Members in this order, whatever the library's own order of keys.
  nlohmann::ordered_json body = nlohmann::ordered_json::array();
  for (const Post& post : posts) {
    body.push_back({{"site", Utf8(post.site)},
                    {"title", PageTextToUtf8(post.title)},
                    {"address", PageTextToUtf8(post.address)},
                    {"time", Utf8(post.time)},
                    {"catalog", Utf8(project.catalog)},
                    {"sort", Utf8(project.sort)},
                    {"agree", Utf8(project.agree)}});
  }
  // Characters outside ASCII go as they are, in UTF-8; the conversions above never give
  // invalid UTF-8, and should one slip through it becomes U+FFFD rather than an exception.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Text SendPostsToSite(Fetcher& fetcher, const Text& address, const std::vector<Post>& posts,
                     const Project& project, std::stop_token stop, int timeoutSeconds) {
  if (posts.empty()) return {};
  const Text count = IntToText(static_cast<int>(posts.size()));
  // A failed POST is not sent again: the posts stay in PostList for the user to see.
  const Text notSent = JoinTexts({Gbk("，本轮 "), count, Gbk(" 条新帖未送出")});
  if (const Text problem = PostAddressProblem(address); !problem.empty())
    return JoinTexts({Gbk(" POST到网站未发送："), problem, notSent});
  RequestOptions options;
  options.method = HttpMethod::Post;
  options.headers = "Content-Type: application/json\r\n";
  options.postData = PostBody(posts, project);
  options.timeoutSeconds = timeoutSeconds;
  // An answer that sends the POST elsewhere is no receipt.
  options.followRedirects = false;
  // The receiver may share a host with a watched forum; the forum's cookies are not its own.
  options.storedCookies = false;
  const FetchResult result = fetcher.Fetch(WithDefaultScheme(Trimmed(address)), options, stop);
  if (result.failure == FetchFailure::Stopped || stop.stop_requested()) return {};
  if (result.Ok() && result.httpStatus >= 200 && result.httpStatus < 300)
    return JoinTexts({Gbk(" 已POST到网站："), count, Gbk(" 条新帖")});
  return JoinTexts({Gbk(" POST到网站失败："), FailureReason(result, timeoutSeconds), notSent});
}

}  // namespace qw
