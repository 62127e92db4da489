#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "lists/post_list.h"
#include "lists/project_list.h"
#include "lists/trouble_text.h"
#include "support/temp_dir.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace qw {
namespace {

Project Named(const char* name) {
  Project p;
  p.siteName = name;
  p.lastTitle = Text(name) + "-title";
  return p;
}

// Every notice a source gives, as "+first-last", "-first-last", "~first-last" or "reset".
class Notices : public ListSource::Watcher {
 public:
  explicit Notices(ListSource& source) : source_(&source) { source.AddWatcher(this); }
  ~Notices() {
    if (source_) source_->RemoveWatcher(this);
  }
  std::vector<std::string> Take() { return std::exchange(seen_, {}); }

  void RowsInserted(int first, int last) override { Add("+", first, last); }
  void RowsRemoved(int first, int last) override { Add("-", first, last); }
  void RowsChanged(int first, int last) override { Add("~", first, last); }
  void Reset() override { seen_.push_back("reset"); }
  void SourceGone() override { source_ = nullptr; }

 private:
  void Add(const char* what, int first, int last) {
    seen_.push_back(what + std::to_string(first) + "-" + std::to_string(last));
  }
  ListSource* source_;
  std::vector<std::string> seen_;
};

using Seen = std::vector<std::string>;

// Every row as "number name title".
std::vector<Text> Rows(const ListSource& list) {
  std::vector<Text> rows;
  for (int r = 0; r < list.RowCount(); ++r)
    rows.push_back(list.Cell(r, kNumberColumn) + " " + list.Cell(r, kSiteNameColumn) + " " +
                   list.Cell(r, kLastTitleColumn));
  return rows;
}

TEST(ProjectListSource, ShowsTheStoreAndFollowsEveryChange) {
  ProjectStore store;
  store.ReplaceAll({Named("a"), Named("b")});
  ProjectListSource list(store);
  Notices notices(list);
  EXPECT_EQ(Rows(list), (std::vector<Text>{"1 a a-title", "2 b b-title"}));

  store.Append(Named("c"));
  store.Replace(0, Named("A"));
  store.SetMarker(store.HandleAt(1), "new", "12-12 01:02:03");
  EXPECT_EQ(Rows(list), (std::vector<Text>{"1 A A-title", "2 b new", "3 c c-title"}));
  EXPECT_EQ(list.Cell(1, kLastTimeColumn), "12-12 01:02:03");
  EXPECT_EQ(notices.Take(), (Seen{"+2-2", "~0-0", "~1-1"}));

  store.Remove(0);  // the rows below are numbered afresh
  EXPECT_EQ(Rows(list), (std::vector<Text>{"1 b new", "2 c c-title"}));
  EXPECT_EQ(notices.Take(), (Seen{"-0-0", "~0-1"}));
  store.Append(Named("d"));
  store.Remove(2);  // the last row: none below to number
  EXPECT_EQ(notices.Take(), (Seen{"+2-2", "-2-2"}));
  store.ReplaceAll({Named("z")});
  EXPECT_EQ(Rows(list), (std::vector<Text>{"1 z z-title"}));
  EXPECT_EQ(notices.Take(), (Seen{"reset"}));
}

// A round sets every project's marker and problem again: a row that looks as it did costs the
// window nothing.
TEST(ProjectListSource, TellsOnlyOfRowsThatLookDifferent) {
  ProjectStore store;
  store.ReplaceAll({Named("a"), Named("b")});
  ProjectListSource list(store);
  Notices notices(list);
  const ProjectHandle b = store.HandleAt(1);
  struct Step {
    const char* title;
    const char* time;
    const char* problem;
    Seen seen;
  };
  const Step steps[] = {
      {"b-title", "", "", {}},                    // the same marker, no time
      {"b-title", "t1", "", {"~1-1"}},            // a first time
      {"b-title", "t1", "", {}},                  // again the same
      {"b-title", "", "", {}},                    // an empty time keeps t1
      {"newer", "t2", "", {"~1-1"}},              // a new marker
      {"newer", "t2", "网站拒绝连接", {"~1-1"}},  // a problem
      {"newer", "t2", "网站拒绝连接", {}},
      {"newer", "t2", "", {"~1-1"}},  // the problem gone
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.title) + " " + s.time + " " + s.problem);
    store.SetMarker(b, s.title, s.time);
    store.SetProblem(b, *s.problem ? PageTrouble{.kind = PageTrouble::Kind::FetchFailed,
                                                 .failure = FetchFailure::Refused}
                                   : PageTrouble{});
    EXPECT_EQ(notices.Take(), s.seen);
  }
  Project same = *store.At(0);
  store.Replace(0, same);
  EXPECT_EQ(notices.Take(), Seen{});
}

TEST(ProjectListSource, RowStateAndCellsOutsideTheList) {
  ProjectStore store;
  Project p = Named("a");
  p.problem = {.kind = PageTrouble::Kind::NoMatch, .detail = Gbk("连接被拒绝 <b>")};
  p.gbk = "1";
  p.cookie = "sid=1";  // kept, never shown
  store.ReplaceAll({p});
  ProjectListSource list(store);
  ASSERT_EQ(list.ColumnCount(), 13);
  EXPECT_EQ(list.State(0).problem, Gbk("连接被拒绝 <b>"));
  EXPECT_FALSE(list.State(0).bold);
  EXPECT_EQ(list.Cell(0, kGbkColumn), "1");
  for (int column = 0; column < list.ColumnCount(); ++column)
    EXPECT_NE(list.Cell(0, column), "sid=1") << column;
  const std::pair<int, int> outside[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 12}, {-5, 99}};
  for (auto [row, column] : outside) EXPECT_EQ(list.Cell(row, column), "") << row << "," << column;
  for (int row : {-1, 1}) EXPECT_EQ(list.State(row).problem, "") << row;
}

// 状态 says in words how the project's last check went: 正常 with when the list was had, or
// the reason with when it last was (this run); a warning about a good page with its time.
TEST(ProjectListSource, TheStatusColumnSaysHowTheLastCheckWent) {
  using Kind = PageTrouble::Kind;
  const struct {
    PageTrouble problem;
    const char* lastGood;
    const char* shown;
  } cases[] = {
      {{}, "", ""},  // not checked yet
      {{}, "12-12 14:03:11", "正常（14:03 取得）"},
      {{.kind = Kind::FetchFailed, .failure = FetchFailure::Refused},
       "12-12 13:40:59",
       "网站拒绝连接（上次成功 13:40）"},
      {{.kind = Kind::HttpError, .httpStatus = 503}, "", "网站返回错误 HTTP 503（从未成功）"},
      {{.kind = Kind::NeedsLogin}, "", "需要登录（从未成功）"},
      {{.kind = Kind::NoMatch, .boardChanged = true},
       "01-02 09:05:00",
       "正则没有找到帖子，论坛页面可能改版了（上次成功 09:05）"},
      {{.kind = Kind::PageLimit, .pages = 5},
       "12-12 14:03:11",
       "新帖超过 5 页，可能漏掉了一些帖子！（14:03 取得）"},
      {{.kind = Kind::HostOverloaded, .spacingSeconds = 2},
       "12-12 14:03:11",
       "这个网站的项目太多：同一网站每 2 秒查一个，无法都在各自的间隔内查完（14:03 取得）"},
  };
  for (const auto& c : cases) {
    ProjectStore store;
    store.ReplaceAll({Named("a")});
    ProjectListSource list(store);
    store.SetProblem(store.HandleAt(0), c.problem);
    store.SetLastGood(store.HandleAt(0), c.lastGood);
    EXPECT_EQ(Utf8(list.Cell(0, kStatusColumn)), c.shown);
    EXPECT_EQ(list.State(0).problem, TroubleText(c.problem)) << "the mark's tooltip as before";
  }
  EXPECT_STREQ(ProjectListColumns()[kStatusColumn].headerUtf8, "状态");

  // A new time of a good check is a new look; the same one is none.
  ProjectStore store;
  store.ReplaceAll({Named("a")});
  ProjectListSource list(store);
  Notices notices(list);
  store.SetLastGood(store.HandleAt(0), "12-12 14:03:11");
  store.SetLastGood(store.HandleAt(0), "12-12 14:03:11");
  EXPECT_EQ(notices.Take(), (Seen{"~0-0"}));
  store.SetLastGood(store.HandleAt(0), "12-12 14:04:11");
  EXPECT_EQ(notices.Take(), (Seen{"~0-0"}));
  EXPECT_FALSE(store.HasUnsavedChanges()) << "how a check went is no change to save";
}

// Only the cells that hold a thread's title as the page wrote it are shown as page text.
TEST(ListColumns, OnlyTheTitleColumnsArePageText) {
  ProjectStore projects;
  PostStore posts;
  ProjectListSource projectList(projects);
  PostListSource postList(posts);
  FavouritesListSource favourites(posts);
  const struct {
    const ListSource& list;
    int title;
  } lists[] = {{projectList, kLastTitleColumn},
               {postList, kPostTitleColumn},
               {favourites, kPostTitleColumn}};
  for (const auto& l : lists) {
    for (int column = -1; column <= l.list.ColumnCount(); ++column)
      EXPECT_EQ(l.list.ShowsPageText(column), column == l.title) << column;
  }
}

TEST(PostListSource, ShowsTheStoreAndFollowsAddsAndTrims) {
  PostStore store;
  store.Add({{.site = "s", .title = "old", .address = "http://h/1"}});
  PostListSource list(store);
  Notices notices(list);
  store.Add({{.site = "s", .title = "new", .address = "http://h/2", .time = "12-12 01:02:03"},
             {.site = "s", .title = "middle", .address = "http://h/3"}});
  EXPECT_EQ(notices.Take(), Seen{"+0-1"});
  ASSERT_EQ(list.RowCount(), 3);
  const char* titles[] = {"new", "middle", "old"};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(list.Cell(r, kPostTitleColumn), titles[r]);
    EXPECT_EQ(list.Cell(r, kPostAddressColumn), store.Shown()[r].address);
    EXPECT_TRUE(list.State(r).bold);  // unread
  }
  EXPECT_EQ(list.Cell(0, kPostTimeColumn), "12-12 01:02:03");
  EXPECT_EQ(list.Cell(0, kPostSiteColumn), "s");
  store.MarkRead(1);
  EXPECT_EQ(notices.Take(), Seen{"~1-1"});
  EXPECT_FALSE(list.State(1).bold);
  store.MarkRead(1);  // read already
  EXPECT_EQ(notices.Take(), Seen{});
  store.Star(2);
  EXPECT_TRUE(list.State(2).starred);
  EXPECT_EQ(notices.Take(), Seen{"~2-2"});  // its star mark
  store.Trim(1);
  EXPECT_EQ(notices.Take(), Seen{"-1-2"});
  ASSERT_EQ(list.RowCount(), 1);
  EXPECT_EQ(list.Cell(0, kPostTitleColumn), "new");
  EXPECT_EQ(list.Cell(1, kPostTitleColumn), "");
  store.MarkAllRead();
  EXPECT_EQ(notices.Take(), Seen{"reset"});
}

// Every FavouritesList row as "title address time", with "*" in front while it is unread.
std::vector<Text> FavouriteRows(const ListSource& list) {
  std::vector<Text> rows;
  for (int r = 0; r < list.RowCount(); ++r)
    rows.push_back(Text(list.State(r).bold ? "*" : "") + list.Cell(r, kPostTitleColumn) + " " +
                   list.Cell(r, kPostAddressColumn) + " " + list.Cell(r, kPostTimeColumn));
  return rows;
}

TEST(FavouritesListSource, ShowsTheStarredPostsLatestFirstAndKeepsTheSelectedOne) {
  MemoryWindow window;
  PostStore store;
  store.Add({{.site = "s", .title = "a", .address = "http://h/1", .time = "t1"},
             {.site = "s", .title = "b", .address = "http://h/2", .time = "t2"},
             {.site = "s", .title = "c", .address = "http://h/3", .time = "t3"}});
  store.Star(1);
  FavouritesListSource list(store);  // shows what is starred already
  window.ShowList(Control::FavouritesList, &list);
  Notices notices(list);
  EXPECT_EQ(FavouriteRows(list), (std::vector<Text>{"*b http://h/2 t2"}));
  EXPECT_EQ(list.Cell(0, kPostSiteColumn), "s");

  window.SelectRow(Control::FavouritesList, 0);
  store.Star(2);
  store.Star(0);
  store.MarkRead(2);
  EXPECT_EQ(FavouriteRows(list),
            (std::vector<Text>{"*a http://h/1 t1", "c http://h/3 t3", "*b http://h/2 t2"}));
  // Each star one row on top, the read mark its own row: nothing else moves.
  EXPECT_EQ(notices.Take(), (Seen{"+0-0", "+0-0", "~1-1"}));
  EXPECT_EQ(window.SelectedRow(Control::FavouritesList), 2);  // still b
  store.Unstar(2);
  EXPECT_EQ(notices.Take(), Seen{"-2-2"});
  EXPECT_EQ(FavouriteRows(list), (std::vector<Text>{"*a http://h/1 t1", "c http://h/3 t3"}));
  EXPECT_EQ(window.SelectedRow(Control::FavouritesList), -1);
  store.MarkAllRead();
  EXPECT_EQ(notices.Take(), Seen{"~0-0"});
  store.Unstar(0);
  EXPECT_EQ(notices.Take(), Seen{"-0-0"});
  EXPECT_EQ(FavouriteRows(list), (std::vector<Text>{"c http://h/3 t3"}));
}

Post Numbered(const char* project, int n, const char* title = "t") {
  return {.project = project, .site = "s", .title = title, .address = "a" + std::to_string(n)};
}

// Every PostList row as "address" with "*" in front while it is unread and "+" while starred.
std::vector<Text> PostRows(const ListSource& list) {
  std::vector<Text> rows;
  for (int r = 0; r < list.RowCount(); ++r)
    rows.push_back(Text(list.State(r).bold ? "*" : "") + (list.State(r).starred ? "+" : "") +
                   list.Cell(r, kPostAddressColumn));
  return rows;
}

TEST(PostListSource, AFilterShowsItsPostsAmongAllKeptAndFollowsNewPostsAndMarks) {
  PostStore store;
  for (int n = 0; n < 4; ++n) store.Add({Numbered(n % 2 ? "p" : "q", n, n == 3 ? "sale" : "t")});
  PostListSource list(store);
  Notices notices(list);
  list.SetFilter({.project = "p"});
  EXPECT_EQ(notices.Take(), Seen{"reset"});
  EXPECT_EQ(PostRows(list), (std::vector<Text>{"*a3", "*a1"}));
  EXPECT_EQ(list.PostAt(1)->address, "a1");
  EXPECT_EQ(list.PostAt(2), nullptr);

  // New posts: only p's come on top; q's change nothing.
  store.Add({Numbered("q", 4), Numbered("p", 5), Numbered("p", 6)});
  EXPECT_EQ(notices.Take(), Seen{"+0-1"});
  EXPECT_EQ(PostRows(list), (std::vector<Text>{"*a5", "*a6", "*a3", "*a1"}));
  // Marks made anywhere reach the row; a post it does not show changes nothing.
  store.MarkRead(1);  // a5, row 1 of the store
  store.SetRead(*list.PostAt(3), true);
  store.Star(*list.PostAt(2));
  store.MarkRead(0);  // q's a4
  EXPECT_EQ(notices.Take(), (Seen{"~0-0", "~3-3", "~2-2"}));
  EXPECT_EQ(PostRows(list), (std::vector<Text>{"a5", "*a6", "*+a3", "a1"}));
  store.SetFirstPost("p", "a6", "<p>x</p>");
  EXPECT_EQ(notices.Take(), Seen{"~1-1"});
  EXPECT_EQ(list.Detail(1), "<p>x</p>");
  store.MarkAllRead();  // the same posts: only the rows that looked unread change
  EXPECT_EQ(notices.Take(), (Seen{"~1-1", "~2-2"}));

  // A word too; trimming the store's rows trims no post found; then no filter: the store's
  // shown rows again.
  list.SetFilter({.project = "p", .words = "SALE"});
  EXPECT_EQ(PostRows(list), (std::vector<Text>{"+a3"}));
  store.Trim(1);
  EXPECT_EQ(PostRows(list), (std::vector<Text>{"+a3"}));
  list.SetFilter({});
  EXPECT_EQ(PostRows(list), (std::vector<Text>{"a4"}));
  EXPECT_EQ(notices.Take(), (Seen{"reset", "reset"}));
}

TEST(PostListSource, AFilterKeepsAtMostTheNewestRowsOfPostList) {
  PostStore store;
  PostListSource list(store);
  list.SetFilter({.project = "p"});
  std::vector<Post> many;
  for (int n = 0; n < kMaxPostRows + 5; ++n) many.push_back(Numbered("p", n));
  Notices notices(list);
  store.Add(many);
  EXPECT_EQ(notices.Take(), (Seen{"+0-304", "-300-304"}));
  EXPECT_EQ(list.RowCount(), kMaxPostRows);
  EXPECT_EQ(list.Cell(0, kPostAddressColumn), "a0");
}

// Each project's unread posts in ProjectList, told as they change.
TEST(ProjectListSource, CountsEachProjectsUnreadPosts) {
  ProjectStore projects;
  Project a = Named("a"), b = Named("b");
  a.id = "ida";
  b.id = "idb";
  projects.ReplaceAll({a, b});
  PostStore posts;
  ProjectListSource list(projects, &posts);
  Notices notices(list);
  EXPECT_EQ(list.Cell(0, kUnreadColumn), "");  // none
  posts.Add({Numbered("idb", 1), Numbered("idb", 2)});
  EXPECT_EQ(list.Cell(1, kUnreadColumn), "2");
  EXPECT_EQ(notices.Take(), Seen{"~1-1"});
  posts.MarkRead(0);
  EXPECT_EQ(list.Cell(1, kUnreadColumn), "1");
  posts.Add({Numbered("other", 3)});  // no project of the list
  posts.Star(0);                      // no count changes
  EXPECT_EQ(notices.Take(), Seen{"~1-1"});
  posts.MarkAllRead();
  EXPECT_EQ(list.Cell(1, kUnreadColumn), "");
  EXPECT_EQ(notices.Take(), Seen{"~1-1"});
  EXPECT_EQ(std::string(ProjectListColumns()[kUnreadColumn].headerUtf8), "未读");
}

// After a restart without a save, the file holds no marker: 最后文章 and 更新时间 say what the
// posts kept say, until a check sets the marker.
TEST(ProjectListSource, WithoutAMarkerTheNewestPostKeptIsShown) {
  test::TempDir dir;
  const auto file = dir.path() / "posts.db";
  {
    PostStore before;
    ASSERT_EQ(before.Open(file), "");
    Post older = Numbered("ida", 1, "old"), newer = Numbered("ida", 2, "new &amp; shiny");
    older.time = "12-12 09:00:00";
    newer.time = "12-13 10:30:00";
    before.Add({older});
    before.Add({newer});
  }
  ProjectStore projects;
  Project a = Named("a"), b = Named("b"), c = Named("c");
  a.id = "ida";
  b.id = "idb";  // nothing kept
  a.lastTitle = b.lastTitle = "";
  a.lastTime = b.lastTime = "";
  c.id = "ida";
  c.lastTitle = "own";
  c.lastTime = "12-01 08:00:00";
  projects.ReplaceAll({a, b, c});
  PostStore posts;
  ASSERT_EQ(posts.Open(file), "");
  ProjectListSource list(projects, &posts);
  const struct {
    int row;
    const char* title;
    const char* time;
  } cases[] = {{0, "new &amp; shiny", "12-13 10:30:00"}, {1, "", ""}, {2, "own", "12-01 08:00:00"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(list.Cell(c.row, kLastTitleColumn), c.title);
    EXPECT_EQ(list.Cell(c.row, kLastTimeColumn), c.time);
  }
  EXPECT_EQ(projects.At(0)->lastTitle, "");  // shown, not written into the project
  projects.SetMarker(projects.HandleAt(0), "checked", "12-13 11:00:00");
  EXPECT_EQ(list.Cell(0, kLastTitleColumn), "checked");
}

// The chooser above PostList: "全部", then ProjectList's projects by name, as they change.
TEST(ProjectChoiceSource, OffersEveryProjectAfterAllAndFollowsProjectList) {
  ProjectStore projects;
  projects.ReplaceAll({Named("a"), Named("b")});
  ProjectListSource projectList(projects);
  ProjectChoiceSource choice(projectList);
  Notices notices(choice);
  auto names = [&] {
    std::vector<Text> rows;
    for (int r = 0; r < choice.RowCount(); ++r) rows.push_back(choice.Cell(r, 0));
    return rows;
  };
  EXPECT_EQ(names(), (std::vector<Text>{Gbk("全部"), "a", "b"}));
  projects.Append(Named("c"));
  projects.Remove(0);
  EXPECT_EQ(names(), (std::vector<Text>{Gbk("全部"), "b", "c"}));
  EXPECT_EQ(notices.Take(), (Seen{"+3-3", "-1-1", "~1-2"}));
}

}  // namespace
}  // namespace qw
