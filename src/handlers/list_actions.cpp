#include "handlers/list_actions.h"

#include "feed/feed_documents.h"
#include "store/post_database.h"
#include "text/codepage.h"
#include "text/page_text.h"

namespace qw {
namespace {

// The value a digit lookup gives: position in the table minus 1, so -2 for a non-digit and
// 0 for a position past the end (the empty text is found at position 1).
int DigitValue(const Text& text, int position) {
  Text digit = ToUpperCase(TextMid(text, position, 1));
  return FindText("0123456789ABCDEF", digit) - 1;
}

// The post in the selected row of PostList or FavouritesList; nullptr when none is.
const Post* SelectedPost(AppContext& app, Control list) {
  const int row = app.window.SelectedRow(list);
  if (list != Control::FavouritesList) return app.postList.PostAt(row);
  const std::deque<Post>& posts = app.posts.Starred();
  if (row < 0 || row >= static_cast<int>(posts.size())) return nullptr;
  return &posts[static_cast<size_t>(row)];
}

void Say(AppContext& app, const char* utf8, const std::string& problem = {}) {
  Text text = Gbk(utf8);
  if (!problem.empty()) text += JoinTexts({" ", Gbk(problem)});
  app.window.SetStatusText(kStatusMessagePart, text);
}

}  // namespace

void ShowPostHint(AppContext& app) {
  app.window.SetStatusText(kStatusMessagePart, Gbk(" 双击可打开帖子！  右键更多操作.."));
}

void ShowRuleMenu(AppContext& app) { app.window.PopupRuleMenu(); }

Text PercentDecode(const Text& text) {
  const int length = TextLength(text);
  Text result;
  for (int i = 1; i <= length; ++i) {
    char byte = text[static_cast<size_t>(i - 1)];
    if (byte != '%') {
      result += byte;
      continue;
    }
    int high = DigitValue(text, i + 1);
    int low = DigitValue(text, i + 2);
    i += 2;
    int value = ((high * 16 + low) % 256 + 256) % 256;
    if (value != 0) result += static_cast<char>(value);
  }
  return result;
}

void DeleteProjectRow(AppContext& app) {
  const int row = app.window.SelectedRow(Control::ProjectList);
  const Project* project = app.projects.At(row);
  if (!project) return;
  const Text site = project->siteName;
  app.projects.Remove(row);
  // What the bar said of the projects before (a save's count) no longer holds.
  app.window.SetStatusText(
      kStatusMessagePart,
      JoinTexts({Gbk(" 已删除项目“"), site, Gbk("”  论坛数："), IntToText(app.projects.Count()),
                 Gbk("（点“保存配置”写入配置文件）")}));
}

void OpenProjectPage(AppContext& app) {
  if (const Project* p = app.projects.At(app.window.SelectedRow(Control::ProjectList)))
    app.window.OpenAddress(p->url);
}

void CopyProjectFeedAddress(AppContext& app) {
  const Project* p = app.projects.At(app.window.SelectedRow(Control::ProjectList));
  if (!p || app.feedBase.empty()) return;
  const std::string address = ProjectFeedAddress(app.feedBase, *p);
  app.window.SetClipboardText(address);
  app.window.SetStatusText(kStatusMessagePart, Gbk(" 已复制订阅地址：" + address));
}

void OpenPost(AppContext& app, Control list) {
  const Post* post = SelectedPost(app, list);
  if (!post) return;
  app.window.OpenAddress(ReplaceSubtext(PercentDecode(post->address), "amp;"));
  MarkPostRead(app, list);
}

void ShowPostMenu(AppContext& app) { app.window.PopupPostMenu(); }

void ShowFavouritesMenu(AppContext& app) { app.window.PopupFavouritesMenu(); }

void CopyPostTitle(AppContext& app, Control list) {
  if (const Post* post = SelectedPost(app, list)) {
    app.window.SetClipboardText(PageTextToUtf8(post->title));
    Say(app, " 已复制帖子标题");
  }
}

void CopyPostAddress(AppContext& app, Control list) {
  if (const Post* post = SelectedPost(app, list)) {
    app.window.SetClipboardText(PageTextToUtf8(post->address));
    Say(app, " 已复制帖子地址");
  }
}

void MarkPostRead(AppContext& app, Control list) {
  if (const Post* post = SelectedPost(app, list)) app.posts.SetRead(*post, true);
}

void MarkPostUnread(AppContext& app, Control list) {
  if (const Post* post = SelectedPost(app, list)) app.posts.SetRead(*post, false);
}

void FilterPosts(AppContext& app, int chosen, const Text& words) {
  PostFilter filter;
  if (const Project* p = app.projects.At(chosen - 1)) filter.project = p->id;
  filter.words = words;
  if (TitleSearch(filter.words).Empty()) filter.words.clear();
  app.postList.SetFilter(filter);
}

void MarkAllPostsRead(AppContext& app) { app.posts.MarkAllRead(); }

void StarPost(AppContext& app) {
  const Post* post = SelectedPost(app, Control::PostList);
  if (!post) return;
  if (post->starred) return Say(app, " 这个帖子已在“我的收藏”里");
  Say(app, " 已收藏，可在“我的收藏”里找到", app.posts.Star(*post));
}

void UnstarPost(AppContext& app) {
  if (!SelectedPost(app, Control::FavouritesList)) return;
  Say(app, " 已取消收藏", app.posts.Unstar(app.window.SelectedRow(Control::FavouritesList)));
}

}  // namespace qw
