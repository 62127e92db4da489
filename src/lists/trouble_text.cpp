#include "lists/trouble_text.h"

#include "text/codepage.h"

namespace qw {

Text TroubleText(const PageTrouble& trouble) {
  using Kind = PageTrouble::Kind;
  switch (trouble.kind) {
    case Kind::None: return {};
    case Kind::FetchFailed: return FetchFailureText(trouble.failure);
    case Kind::NeedsLogin: return Gbk("需要登录");
    case Kind::HttpError:
      return Gbk("网站返回错误 HTTP ") + IntToText(static_cast<int>(trouble.httpStatus));
    case Kind::NoMatch:
      // An expression in error is the reason, whatever the page holds.
      if (!trouble.detail.empty()) return trouble.detail;
      return trouble.boardChanged ? Gbk("正则没有找到帖子，论坛页面可能改版了")
                                  : Gbk("正则没有找到帖子");
    case Kind::HostOverloaded:
      return JoinTexts({Gbk("这个网站的项目太多：同一网站每 "), IntToText(trouble.spacingSeconds),
                        Gbk(" 秒查一个，无法都在各自的间隔内查完")});
    case Kind::PageLimit:
      return JoinTexts(
          {Gbk("新帖超过 "), IntToText(trouble.pages), Gbk(" 页，可能漏掉了一些帖子！")});
  }
  return {};
}

bool IsFailure(const PageTrouble& trouble) {
  using Kind = PageTrouble::Kind;
  return trouble.kind == Kind::FetchFailed || trouble.kind == Kind::NeedsLogin ||
         trouble.kind == Kind::HttpError || trouble.kind == Kind::NoMatch;
}

int FailingProjectCount(const ProjectStore& projects) {
  int failing = 0;
  for (int i = 0; i < projects.Count(); ++i) failing += IsFailure(projects.At(i)->problem) ? 1 : 0;
  return failing;
}

}  // namespace qw
