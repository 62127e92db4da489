// 登录论坛… from the project list's menu and from the editor: the cookies reach the project
// through the store, the editor's submit and trial carry them, and a failure changes nothing.
#include "handlers/forum_login.h"

#include <gtest/gtest.h>

#include "discuz/regex_presets.h"
#include "handlers/editor.h"
#include "handlers/settings_actions.h"
#include "handlers/trial.h"
#include "monitor_fixture.h"
#include "store/settings_file.h"
#include "support/discuz_forum.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

using test::LoopbackServer;
using test::MembersForum;

class ForumLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    forum_.ShowThreads(test::NumberedThreads(7, 5));
    app_.settingsPath = SettingsPath(dir_.path());
    Project other;
    other.siteName = Gbk("别的论坛");
    other.url = "http://elsewhere.invalid/forum.php";
    Project members;
    members.siteName = Gbk("会员区");
    members.url = forum_.ListAddress();
    members.gbk = Text("0");
    members.expression = RegexPresets()[3];
    app_.projects.ReplaceAll({other, members});
  }
  Text Status() { return window_.StatusText(kStatusMessagePart); }
  static LoginCredentials Credentials(const char* password) {
    return {Gbk(MembersForum::kUser), Gbk(password), 0, {}};
  }

  LoopbackServer server_;
  MembersForum forum_{server_};
  test::TempDir dir_;
  test::RecordingWindow window_;
  AppContext app_{window_};
};

TEST_F(ForumLoginTest, FromTheMenuTheSelectedProjectKeepsTheCookiesUntilTheNextSave) {
  window_.SelectRow(Control::ProjectList, -1);
  EXPECT_FALSE(SelectedLoginTarget(app_));
  EXPECT_EQ(Status(), Gbk(" 登录论坛：请先在论坛列表中选中一个项目"));

  window_.SelectRow(Control::ProjectList, 1);
  const std::optional<LoginTarget> target = SelectedLoginTarget(app_);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->siteName, Gbk("会员区"));
  EXPECT_FALSE(target->pageIsGbk);

  // A wrong password leaves everything as it was and says why, without the password.
  LoginOutcome out = LogIn(app_, *target, Credentials("wrong-secret"));
  EXPECT_EQ(out.kind, LoginOutcome::Kind::WrongPassword);
  EXPECT_EQ(app_.projects.At(1)->cookie, "");
  EXPECT_EQ(Status().rfind(Gbk(" 登录论坛失败：登录失败：用户名或密码不对"), 0), 0u)
      << Utf8(Status());
  for (const Text& said : window_.StatusHistory(kStatusMessagePart))
    EXPECT_EQ(said.find("wrong-secret"), Text::npos);

  out = LogIn(app_, *target, Credentials(MembersForum::kPassword));
  EXPECT_EQ(out.kind, LoginOutcome::Kind::LoggedIn);
  EXPECT_EQ(app_.projects.At(1)->cookie, forum_.MemberCookie());
  EXPECT_EQ(app_.projects.At(0)->cookie, "");
  EXPECT_EQ(Status(), Gbk(" 登录成功：项目“会员区”已带上论坛的 Cookie，点“保存配置”写入配置文件"));
  EXPECT_FALSE(std::filesystem::exists(app_.settingsPath));

  SaveProjects(app_);
  EXPECT_EQ(ReadSetting(app_.settingsPath, "2", "cookie"), forum_.MemberCookie());
  const std::string file = test::ReadBytes(app_.settingsPath);
  EXPECT_EQ(file.find(Gbk(MembersForum::kPassword)), std::string::npos);
  EXPECT_EQ(file.find("p%40ss"), std::string::npos);
}

TEST_F(ForumLoginTest, FromTheEditorANewProjectIsTriedAndSubmittedWithItsCookies) {
  FillEditor(app_, -1);
  EXPECT_FALSE(EditorLoginTarget(app_));
  EXPECT_EQ(Status(), Gbk(" 登录论坛：请先填写采集地址"));

  window_.SetText(Control::SiteNameEdit, Gbk("新会员区"));
  window_.SetText(Control::ListUrlEdit, forum_.ListAddress());
  window_.SetText(Control::RegexCombo, RegexPresets()[3]);
  window_.SetTicked(Control::GbkCheck, false);
  // As a guest the trial finds the login notice, not posts.
  RunTrial(app_);
  EXPECT_TRUE(window_.IsDisabled(Control::SubmitButton));

  const std::optional<LoginTarget> target = EditorLoginTarget(app_);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->project, 0u);
  EXPECT_EQ(LogIn(app_, *target, Credentials(MembersForum::kPassword)).kind,
            LoginOutcome::Kind::LoggedIn);
  EXPECT_EQ(Status(), Gbk(" 登录成功：测试正则后点“提 交”，项目“新会员区”连同 Cookie 一起保存"));
  EXPECT_EQ(app_.projects.Count(), 2);

  RunTrial(app_);
  EXPECT_FALSE(window_.IsDisabled(Control::SubmitButton)) << Utf8(Status());
  SubmitProject(app_);
  ASSERT_EQ(app_.projects.Count(), 3);
  EXPECT_EQ(app_.projects.At(2)->cookie, forum_.MemberCookie());
  EXPECT_EQ(ReadSetting(app_.settingsPath, "3", "cookie"), forum_.MemberCookie());

  // Editing a stored project and submitting it again keeps its cookies.
  FillEditor(app_, 2);
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(2)->cookie, forum_.MemberCookie());
}

TEST_F(ForumLoginTest, AMenuLoginOfTheProjectInTheEditorReachesTheEditorsNextSubmit) {
  FillEditor(app_, 1);
  window_.SelectRow(Control::ProjectList, 1);
  ASSERT_EQ(LogIn(app_, *SelectedLoginTarget(app_), Credentials(MembersForum::kPassword)).kind,
            LoginOutcome::Kind::LoggedIn);
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(1)->cookie, forum_.MemberCookie());
}

TEST(SiteOf, SchemeHostAndPortInLowerCase) {
  const struct {
    const char* address;
    const char* site;
  } cases[] = {
      {"http://BBS.Example.com:8080/bbs/forum.php?mod=forumdisplay&fid=2",
       "http://bbs.example.com:8080/"},
      {"bbs.example.com/forum-2-1.html", "http://bbs.example.com/"},
      {"https://h.example", "https://h.example/"},
  };
  for (const auto& c : cases) EXPECT_EQ(SiteOf(c.address), c.site) << c.address;
}

TEST_F(ForumLoginTest, AForumsCookiesNeverGoToAnotherSite) {
  window_.SelectRow(Control::ProjectList, 1);
  ASSERT_EQ(LogIn(app_, *SelectedLoginTarget(app_), Credentials(MembersForum::kPassword)).kind,
            LoginOutcome::Kind::LoggedIn);
  FillEditor(app_, 1);
  RunTrial(app_);
  EXPECT_NE(server_.LastRequest().find(MembersForum::kAuth), std::string::npos);

  // The same forum under another name is another site to a browser, and so it is here.
  window_.SetText(Control::ListUrlEdit,
                  server_.Url("/bbs/forum.php?mod=forumdisplay&fid=2", "localhost"));
  RunTrial(app_);
  EXPECT_EQ(server_.LastRequest().find("Cookie"), std::string::npos) << server_.LastRequest();
  const std::optional<LoginTarget> target = EditorLoginTarget(app_);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->project, 0u);  // a login there would not touch the stored project
  SubmitProject(app_);
  EXPECT_EQ(app_.projects.At(1)->url, window_.GetText(Control::ListUrlEdit));
  EXPECT_EQ(app_.projects.At(1)->cookie, "");
}

}  // namespace
}  // namespace qw
