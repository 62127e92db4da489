#include "support/discuz_forum.h"

#include <stdexcept>

#include "text/codepage.h"

namespace qw::test {
namespace {

constexpr const char* kRoot = "/bbs/";
constexpr const char* kFormHash = "3f9a1c2e";
constexpr const char* kLoginHash = "LkN8q";
constexpr const char* kDeleted =
    "=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/";

std::string Root() { return kRoot; }

// The login form of member.php?mod=logging&action=login as Discuz X3.5's template prints it,
// below the page header with its quick-login form (which has no formhash).
std::string LoginPageUtf8(bool captcha) {
  const std::string h = kLoginHash;
  std::string page =
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\">\n<html>\n<head>\n"
      "<title>登录 -  Discuz! Board -  Powered by Discuz!</title>\n</head>\n<body "
      "id=\"nv_member\">\n"
      "<form method=\"post\" autocomplete=\"off\" id=\"lsform\" "
      "action=\"member.php?mod=logging&amp;"
      "action=login&amp;loginsubmit=yes&amp;infloat=yes&amp;lssubmit=yes\" onsubmit=\"return "
      "lsSubmit();\">\n<input type=\"hidden\" name=\"quickforward\" value=\"yes\" />\n"
      "<input type=\"hidden\" name=\"handlekey\" value=\"ls\" />\n</form>\n"
      "<div id=\"ct\" class=\"ptm wp w cl\">\n<div class=\"mn\" id=\"main_message\">\n"
      "<div id=\"main_messaqge_" +
      h + "\">\n<div id=\"layer_login_" + h +
      "\">\n"
      "<h3 class=\"flb\">\n<em id=\"returnmessage_" +
      h +
      "\">\n用户登录\n</em>\n</h3>\n"
      "<form method=\"post\" autocomplete=\"off\" name=\"login\" id=\"loginform_" +
      h + "\" class=\"cl\" onsubmit=\"pwmd5('password3_" + h +
      "');pwdclear = 1;ajaxpost('loginform_" + h + "', 'returnmessage_" + h + "', 'returnmessage_" +
      h +
      "', 'onerror');return false;\" action=\"member.php?mod=logging&amp;action=login&amp;"
      "loginsubmit=yes&amp;loginhash=" +
      h +
      "\">\n"
      "<div class=\"c cl\">\n<input type=\"hidden\" name=\"formhash\" value=\"" +
      kFormHash +
      "\" />\n<input type=\"hidden\" name=\"referer\" value=\"forum.php\" />\n"
      "<div class=\"rfm\">\n<table>\n<tr>\n<th>\n<span class=\"login_slct\">\n"
      "<select name=\"loginfield\" style=\"float: left;\" width=\"45\" id=\"loginfield_" +
      h +
      "\">\n<option value=\"username\">用户名</option>\n<option value=\"uid\">UID</option>\n"
      "<option value=\"email\">Email</option>\n</select>\n</span>\n</th>\n"
      "<td><input type=\"text\" name=\"username\" id=\"username_" +
      h +
      "\" autocomplete=\"off\" size=\"30\" class=\"px p_fre\" tabindex=\"1\" value=\"\" /></td>\n"
      "</tr>\n</table>\n</div>\n<div class=\"rfm\">\n<table>\n<tr>\n"
      "<th><label for=\"password3_" +
      h +
      "\">密码:</label></th>\n"
      "<td><input type=\"password\" id=\"password3_" +
      h +
      "\" name=\"password\" onfocus=\"clearpwd()\" size=\"30\" class=\"px p_fre\" tabindex=\"1\" "
      "/></td>\n</tr>\n</table>\n</div>\n<div class=\"rfm\">\n<table>\n<tr>\n<th>安全提问:</th>\n"
      "<td><select id=\"loginquestionid_" +
      h +
      "\" width=\"213\" name=\"questionid\">\n"
      "<option value=\"0\">安全提问(未设置请忽略)</option>\n<option "
      "value=\"1\">母亲的名字</option>\n"
      "<option value=\"2\">爷爷的名字</option>\n<option value=\"3\">父亲出生的城市</option>\n"
      "<option value=\"4\">您其中一位老师的名字</option>\n<option "
      "value=\"5\">您个人计算机的型号</option>\n"
      "<option value=\"6\">您最喜欢的餐馆名称</option>\n<option "
      "value=\"7\">驾驶执照最后四位数字</option>\n"
      "</select></td>\n</tr>\n</table>\n</div>\n"
      "<div class=\"rfm\" id=\"loginanswer_row_" +
      h +
      "\" style=\"display:none\">\n<table>\n<tr>\n"
      "<th>答案:</th>\n<td><input type=\"text\" name=\"answer\" id=\"loginanswer_" +
      h +
      "\" autocomplete=\"off\" size=\"30\" class=\"px p_fre\" tabindex=\"1\" /></td>\n</tr>\n"
      "</table>\n</div>\n";
  if (captcha) {
    page +=
        "<div class=\"rfm\"><table><tr><th>验证码</th><td><span id=\"seccode_cSAUtPi\"></span>\n"
        "<input name=\"seccodehash\" type=\"hidden\" value=\"cSAUtPi\" />\n"
        "<input name=\"seccodemodid\" type=\"hidden\" value=\"member::logging\" />\n"
        "<input type=\"text\" name=\"seccodeverify\" id=\"seccodeverify_cSAUtPi\" /></td></tr>"
        "</table></div>\n";
  }
  page += "<div class=\"rfm  bw0\">\n<table>\n<tr>\n<th></th>\n<td><label for=\"cookietime_" + h +
          "\"><input type=\"checkbox\" class=\"pc\" name=\"cookietime\" id=\"cookietime_" + h +
          "\" tabindex=\"1\" value=\"2592000\"  />自动登录</label></td>\n</tr>\n</table>\n</div>\n"
          "<div class=\"rfm mbw bw0\">\n<table width=\"100%\">\n<tr>\n<th>&nbsp;</th>\n<td>\n"
          "<button class=\"pn pnc\" type=\"submit\" name=\"loginsubmit\" value=\"true\" "
          "tabindex=\"1\"><strong>登录</strong></button>\n</td>\n</tr>\n</table>\n</div>\n</div>\n"
          "</form>\n</div>\n</div>\n</div>\n</div>\n</body>\n</html>\n";
  return page;
}

// An inajax answer of showmessage().
std::string AjaxMessageUtf8(const std::string& message, const std::string& script = {}) {
  return "<root><![CDATA[" + message + script + "]]></root>";
}

}  // namespace

MembersForum::MembersForum(LoopbackServer& server, MembersForumOptions options)
    : server_(server), options_(options) {
  const std::string cookieLine = "Set-Cookie: ";
  server_.Answer(LoginPageTarget(),
                 Answer(LoginPageUtf8(options_.captcha),
                        cookieLine + kSaltKey +
                            "; expires=Tue, 12-Jan-2027 01:00:00 GMT; "
                            "Max-Age=2592000; path=/; HttpOnly\r\n" +
                            cookieLine + "vK3n_2132_lastvisit=1765587600; path=/\r\n" + cookieLine +
                            "vK3n_2132_sid=aB3dE5; path=/\r\n"));

  const std::string xmlHead =
      std::string("<?xml version=\"1.0\" encoding=\"") + (options_.gbk ? "gbk" : "utf-8") + "\"?>";
  if (options_.lockedOut) {
    server_.Answer(PostTarget(),
                   Answer(xmlHead + AjaxMessageUtf8("密码错误次数过多，请 15 分钟后重新登录")));
  } else {
    std::vector<std::string> right = {"formhash=" + std::string(kFormHash),
                                      "username=" + Encoded(kUser),
                                      "password=" + Encoded(kPassword), kSaltKey};
    if (options_.question) right.push_back("questionid=2&answer=" + Encoded(kAnswer));
    server_.AnswerIfRequestHolds(
        PostTarget(), right,
        Answer(xmlHead + AjaxMessageUtf8("欢迎您回来，新手上路 测试员，现在将转入登录前页面",
                                         "<script type=\"text/javascript\" reload=\"1\">"
                                         "window.location.href='forum.php';</script>"),
               cookieLine + "vK3n_2132_sid" + kDeleted + "\r\n" + cookieLine + kAuth +
                   "; expires=Tue, 12-Jan-2027 01:00:00 GMT; Max-Age=2592000; path=/; "
                   "HttpOnly\r\n" +
                   cookieLine + "vK3n_2132_loginuser" + kDeleted + "\r\n" + cookieLine +
                   "vK3n_2132_lastact=1765587601%09member.php%09logging; path=/\r\n"));
    if (options_.question) {
      right.pop_back();
      server_.AnswerIfRequestHolds(PostTarget(), right,
                                   Answer(xmlHead + AjaxMessageUtf8("抱歉，安全提问答案填写错误")));
    }
    server_.Answer(PostTarget(), Answer(xmlHead + AjaxMessageUtf8("登录失败，您还可以尝试 4 次")));
  }
  ShowThreads({});
}

std::string MembersForum::ListAddress() const {
  return server_.Url(Root() + "forum.php?mod=forumdisplay&fid=2");
}

std::string MembersForum::LoginPageTarget() const {
  return Root() + "member.php?mod=logging&action=login";
}

std::string MembersForum::PostTarget() const {
  return LoginPageTarget() + "&loginsubmit=yes&loginhash=" + kLoginHash + "&inajax=1";
}

std::string MembersForum::MemberCookie() const {
  return std::string(kSaltKey) + "; vK3n_2132_lastvisit=1765587600; " + kAuth +
         "; vK3n_2132_lastact=1765587601%09member.php%09logging";
}

void MembersForum::ShowThreads(const std::vector<Thread>& normal) {
  const std::string target = Root() + "forum.php?mod=forumdisplay&fid=2&inajax=1";
  server_.AnswerIfRequestHolds(target, {kSaltKey, kAuth},
                               Answer(DiscuzListPage({}, normal, 1, false)));
  server_.Answer(target, Answer("<root><![CDATA[<div class=\"alert_error\">抱歉，您尚未登录，"
                                "没有权限访问该版块</div>]]></root>"));
}

std::string MembersForum::Encoded(const std::string& utf8) const {
  // As a browser posts the form, worked out by hand for each charset.
  const struct {
    const char* utf8;
    const char* asUtf8;
    const char* asGbk;
  } kFields[] = {
      {kUser, "%E6%B5%8B%E8%AF%95%E5%91%98", "%B2%E2%CA%D4%D4%B1"},
      {kPassword, "p%40ss+%E8%AF%8D%21", "p%40ss+%B4%CA%21"},
      {kAnswer, "%E5%BC%A0%E4%B8%89", "%D5%C5%C8%FD"},
  };
  for (const auto& f : kFields)
    if (utf8 == f.utf8) return options_.gbk ? f.asGbk : f.asUtf8;
  throw std::invalid_argument("no form encoding recorded for " + utf8);
}

std::string MembersForum::Page(const std::string& utf8) const {
  return options_.gbk ? Gbk(utf8) : utf8;
}

std::string MembersForum::Answer(const std::string& bodyUtf8,
                                 const std::string& extraHeaders) const {
  const std::string type =
      std::string("Content-Type: text/html; charset=") + (options_.gbk ? "gbk" : "utf-8") + "\r\n";
  return LoopbackServer::Response(Page(bodyUtf8), type + extraHeaders);
}

}  // namespace qw::test
