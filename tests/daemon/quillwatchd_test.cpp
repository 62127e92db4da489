// quillwatchd as its users run it: a process of its own on a folder, watching a forum on
// loopback and serving the feeds that a feed reader reads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "discuz/regex_presets.h"
#include "support/discuz_page.h"
#include "support/fixtures.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "text/codepage.h"

namespace qw {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

const char* const kExpression =
    R"re(<a href="([^"<>]*)"[^<>]*?onclick="atarget\(this\)"[^<>]*?class="[^"<>]*xst"[^<>]*>(.*?)</a>)re";

// quillwatchd started on a folder; its standard output is read line by line, its standard
// error goes to a file.
class Daemon {
 public:
  Daemon(const std::filesystem::path& folder, const std::filesystem::path& log) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(err, 2);
      close(out[0]);
      execl(QW_DAEMON_PATH, "quillwatchd", folder.c_str(), "--port", "0", nullptr);
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~Daemon() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }
  // The next line of standard output; "" when none came within the limit.
  std::string Line(std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const size_t newline = buffer_.find('\n'); newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd fd{out_, POLLIN, 0};
      if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) return {};
      char bytes[4096];
      const ssize_t n = read(out_, bytes, sizeof bytes);
      if (n <= 0) return {};
      buffer_.append(bytes, static_cast<size_t>(n));
    }
  }
  // Sends SIGTERM; the exit status, or -1 when it had not ended within the limit.
  int Stop(std::chrono::milliseconds limit) {
    kill(pid_, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

struct Address {
  int port = 0;
  std::string path;
};

// The port and path of an address printed as "http://127.0.0.1:PORT/PATH"; port 0 otherwise.
Address Parse(const std::string& url) {
  const std::string prefix = "http://127.0.0.1:";
  Address address;
  const size_t slash = url.find('/', prefix.size());
  if (url.rfind(prefix, 0) != 0 || slash == std::string::npos) return address;
  const std::string port = url.substr(prefix.size(), slash - prefix.size());
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return address;
  address.port = std::stoi(port);
  address.path = url.substr(slash);
  return address;
}

class QuillwatchdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page_ = test::ReadFixture("forumdisplay_inajax_gbk.html");
    forum_.Answer(kListTarget + std::string("&inajax=1"), LoopbackServer::Response(page_));
    test::WriteBytes(dir_.path() / "wzconfig.inf",
                     Gbk("[配置]\r\n项目数=1\r\n频率=1\r\n[1]\r\nwebname=测试论坛\r\nurl=") +
                         forum_.Url(kListTarget) + "\r\nisgbk=1\r\nregular=" + kExpression +
                         "\r\n");
  }
  std::string Log() { return test::ReadBytes(dir_.path() / "log.txt"); }
  httplib::Result Get(const Address& address, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", address.port);
    return client.Get(address.path, headers);
  }
  // Waits until the feed holds text; the feed's body then.
  std::string WaitForFeed(const Address& address, const std::string& text) {
    std::string body;
    for (int i = 0; i < 600; ++i) {
      auto answer = Get(address);
      if (answer && answer->status == 200) body = answer->body;
      if (body.find(text) != std::string::npos) return body;
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the feed never held " << text << ":\n" << body << "\nlog:\n" << Log();
    return body;
  }

  static constexpr const char* kListTarget = "/forum.php?mod=forumdisplay&fid=2";
  LoopbackServer forum_;
  test::TempDir dir_;
  std::string page_;
};

TEST_F(QuillwatchdTest, ANewThreadReachesTheFeedWithItsAuthorAndSurvivesARestart) {
  std::string entry;
  {
    Daemon daemon(dir_.path(), dir_.path() / "log.txt");
    const Address all = Parse(daemon.Line());
    ASSERT_GT(all.port, 0) << Log();
    EXPECT_EQ(all.path.substr(all.path.size() - 9), "/all.atom");
    const std::string opml = daemon.Line();
    EXPECT_NE(opml.find("/feeds.opml"), std::string::npos) << opml;
    const Address project = Parse(daemon.Line());
    ASSERT_GT(project.port, 0);

    // The first check learns the list: nothing of it is reported.
    ASSERT_TRUE(forum_.WaitForRequests(1, 30s));
    std::this_thread::sleep_for(300ms);
    auto first = Get(all);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body.find("<entry>"), std::string::npos) << first->body;

    forum_.Answer(
        kListTarget + std::string("&inajax=1"),
        LoopbackServer::Response(test::WithNewThread(page_, 99, Gbk("新主题：订阅测试"))));
    const std::string body = WaitForFeed(all, "新主题：订阅测试");
    EXPECT_NE(body.find("<name>admin</name>"), std::string::npos) << body;
    EXPECT_NE(body.find("tid=99"), std::string::npos) << body;
    EXPECT_NE(body.find("<category term=\"测试论坛\"/>"), std::string::npos) << body;
    EXPECT_NE(WaitForFeed(project, "新主题：订阅测试").find("<entry>"), std::string::npos);
    entry = body.substr(body.find("<entry>"));

    // A reader that has the feed gets 304.
    auto again = Get(all, {{"If-None-Match", Get(all)->get_header_value("ETag")}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);

    // A real parser reads it without complaint, and it is valid Atom.
    test::WriteBytes(dir_.path() / "feed.atom", body);
    const std::string check = std::string("/usr/bin/python3 ") + QW_FEED_CHECK + " " +
                              (dir_.path() / "feed.atom").string() + " " + QW_ATOM_SCHEMA;
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    // A real reader, subscribed to the feed, shows the thread.
    const std::string reader = std::string("bash ") + QW_NEWSBOAT_CHECK +
                               " 'http://127.0.0.1:" + std::to_string(all.port) + all.path +
                               "' '新主题：订阅测试'";
    EXPECT_EQ(std::system(reader.c_str()), 0) << reader;

    EXPECT_EQ(daemon.Stop(20s), 0) << Log();
  }
  // After a restart the feed holds the same entry, with the same id.
  Daemon daemon(dir_.path(), dir_.path() / "log.txt");
  const Address all = Parse(daemon.Line());
  ASSERT_GT(all.port, 0) << Log();
  const std::string body = WaitForFeed(all, "新主题：订阅测试");
  ASSERT_NE(body.find("<entry>"), std::string::npos);
  EXPECT_EQ(body.substr(body.find("<entry>")), entry);
  EXPECT_EQ(daemon.Stop(20s), 0) << Log();
}

TEST_F(QuillwatchdTest, RefusesAFolderAnotherProgramHolds) {
  Daemon first(dir_.path(), dir_.path() / "log.txt");
  ASSERT_GT(Parse(first.Line()).port, 0) << Log();
  Daemon second(dir_.path(), dir_.path() / "log2.txt");
  EXPECT_EQ(second.Line(), "");
  EXPECT_EQ(second.Stop(20s), 1);
  const std::string said = test::ReadBytes(dir_.path() / "log2.txt");
  EXPECT_NE(said.find("quillwatchd " + std::to_string(first.Pid())), std::string::npos) << said;
  EXPECT_NE(said.find("不能同时监视"), std::string::npos) << said;
}

// A burst of 25 new threads over two pages and a new pinned thread: every one reaches the
// feed, once.
TEST_F(QuillwatchdTest, ABurstAndANewPinnedThreadAllReachTheFeedOnce) {
  using test::Thread;
  // The list's pages, 20 threads each; the last page changes first, so that a check never
  // sees a new first page before the pages after it.
  const auto serve = [&](const std::vector<Thread>& sticky, const std::vector<Thread>& normal) {
    const int pages = static_cast<int>((normal.size() + 19) / 20);
    for (int page = pages; page >= 1; --page) {
      const auto from = normal.begin() + (page - 1) * 20;
      const std::vector<Thread> shown(from, page == pages ? normal.end() : from + 20);
      forum_.Answer(test::DiscuzListTarget(page),
                    LoopbackServer::Response(test::DiscuzListPage(
                        page == 1 ? sticky : std::vector<Thread>{}, shown, page, page < pages)));
    }
  };
  const std::vector<Thread> sticky = test::CapturedStickyThreads();
  std::vector<Thread> old = test::CapturedNormalThreads();
  for (const Thread& t : test::NumberedThreads(17, 1)) old.push_back(t);
  serve(sticky, old);
  test::WriteBytes(dir_.path() / "wzconfig.inf",
                   Gbk("[配置]\r\n项目数=1\r\n频率=1\r\n[1]\r\nwebname=测试论坛\r\nurl=") +
                       forum_.Url(test::DiscuzListPath()) +
                       "\r\nisgbk=0\r\nregular=" + RegexPresets()[3] + "\r\n");
  Daemon daemon(dir_.path(), dir_.path() / "log.txt");
  Address feed = Parse(daemon.Line());
  ASSERT_GT(feed.port, 0) << Log();
  feed.path.replace(feed.path.size() - 4, 4, "json");
  // The first check learns both pages: the second in a step of its own.
  const auto askedForPageTwo = [&] {
    for (const std::string& request : forum_.Requests())
      if (request.find("&page=2") != std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 600 && !askedForPageTwo(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(askedForPageTwo()) << Log();

  std::vector<Thread> pinned = sticky;
  pinned.push_back({200, "置顶的新帖"});
  std::vector<Thread> normal = test::NumberedThreads(125, 101);
  normal.insert(normal.end(), old.begin(), old.end());
  serve(pinned, normal);
  WaitForFeed(feed, "Thread 101");
  std::this_thread::sleep_for(3s);  // a few more checks, which must add nothing
  const auto json = nlohmann::json::parse(Get(feed)->body);
  std::multiset<std::string> titles, ids;
  for (const auto& item : json.at("items")) {
    titles.insert(item.at("title").get<std::string>());
    ids.insert(item.at("id").get<std::string>());
  }
  std::multiset<std::string> expected = {"置顶的新帖"};
  for (const Thread& t : test::NumberedThreads(125, 101)) expected.insert(t.title);
  EXPECT_EQ(titles, expected) << Log();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 26u);
  EXPECT_EQ(daemon.Stop(20s), 0) << Log();
}

// SIGHUP reads the settings file again: a project added to it gets its feed.
TEST_F(QuillwatchdTest, SighupReadsTheSettingsAgain) {
  Daemon daemon(dir_.path(), dir_.path() / "log.txt");
  daemon.Line();  // the feed of all projects; the list of feeds comes next
  const Address opml = Parse(daemon.Line());
  ASSERT_GT(opml.port, 0) << Log();
  const auto projectFeeds = [&] {
    auto answer = Get(opml);
    const std::string body = answer ? answer->body : "";
    size_t n = 0;
    for (size_t at = body.find("xmlUrl="); at != std::string::npos;
         at = body.find("xmlUrl=", at + 1))
      ++n;
    return n - 1;  // the feed of all projects is one of them
  };
  EXPECT_EQ(projectFeeds(), 1u);
  test::WriteBytes(dir_.path() / "wzconfig.inf",
                   Gbk("[配置]\r\n项目数=2\r\n频率=1\r\n[1]\r\nwebname=测试论坛\r\nurl=") +
                       forum_.Url(kListTarget) + "\r\nisgbk=1\r\nregular=" + kExpression +
                       Gbk("\r\n[2]\r\nwebname=第二个\r\nurl=") + forum_.Url("/forum.php?fid=3") +
                       "\r\nisgbk=1\r\nregular=" + kExpression + "\r\n");
  kill(daemon.Pid(), SIGHUP);
  bool reloaded = false;
  for (int i = 0; i < 400 && !reloaded; ++i) {
    reloaded = projectFeeds() == 2;
    if (!reloaded) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(reloaded) << Log();
  EXPECT_NE(Log().find("配置读取完毕，网页数：2"), std::string::npos) << Log();
  EXPECT_EQ(daemon.Stop(20s), 0) << Log();
}

}  // namespace
}  // namespace qw
