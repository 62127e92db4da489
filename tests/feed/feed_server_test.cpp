#include "feed/feed_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>

namespace qw {
namespace {

class FeedServerTest : public ::testing::Test {
 protected:
  void StartServer(FeedServerOptions options = {}) {
    options.token = "secret0123";
    server_ = std::make_unique<FeedServer>(
        options,
        [this](const std::function<void()>& work) {
          ++trips_;
          work();
        },
        [this](const std::string& name) -> std::optional<FeedDocument> {
          ++builds_;
          if (name != "all.atom") return std::nullopt;
          return FeedDocument{body_, "application/atom+xml; charset=utf-8", 1796000000};
        });
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
  }
  httplib::Result Get(const std::string& path, httplib::Headers headers = {}) {
    return client_->Get(path, headers);
  }

  std::string body_ = "<feed/>";
  std::atomic<int> trips_{0};
  std::atomic<int> builds_{0};
  std::unique_ptr<FeedServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(FeedServerTest, ServesADocumentAndAnswersAReaderThatHasItWith304) {
  StartServer();
  auto first = Get("/secret0123/all.atom");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "<feed/>");
  EXPECT_EQ(first->get_header_value("Content-Type"), "application/atom+xml; charset=utf-8");
  EXPECT_EQ(first->get_header_value("Last-Modified"), "Mon, 30 Nov 2026 00:53:20 GMT");
  const std::string etag = first->get_header_value("ETag");
  EXPECT_EQ(etag, FeedServer::EntityTag("<feed/>"));

  auto again = Get("/secret0123/all.atom", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  auto since =
      Get("/secret0123/all.atom", {{"If-Modified-Since", "Mon, 30 Nov 2026 00:53:20 GMT"}});
  ASSERT_TRUE(since);
  EXPECT_EQ(since->status, 304);
  auto older =
      Get("/secret0123/all.atom", {{"If-Modified-Since", "Sun, 29 Nov 2026 00:53:20 GMT"}});
  ASSERT_TRUE(older);
  EXPECT_EQ(older->status, 200);
  // An unchanged document is made once, however often it is asked for.
  EXPECT_EQ(builds_, 1);
  EXPECT_EQ(trips_, 1);

  body_ = "<feed>new</feed>";
  server_->Invalidate();
  auto changed = Get("/secret0123/all.atom", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "<feed>new</feed>");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
  EXPECT_EQ(builds_, 2);
}

TEST_F(FeedServerTest, AnswersNothingWithoutTheTokenOrForAnUnknownDocument) {
  StartServer();
  const char* paths[] = {"/",
                         "/all.atom",
                         "/secret012/all.atom",
                         "/secret01234/all.atom",
                         "/SECRET0123/all.atom",
                         "/secret0123/",
                         "/secret0123/nothing.atom",
                         "/secret0123/all.atom/x",
                         "/secret0123/../secret0123/all.atom"};
  for (const char* path : paths) {
    auto answer = Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
    EXPECT_EQ(answer->body.find("<feed"), std::string::npos) << path;
  }
  // Only requests with the token reach the builder.
  EXPECT_EQ(builds_, 1);
}

TEST_F(FeedServerTest, AnswersOnlyTheHostNamesItServes) {
  FeedServerOptions options;
  options.hostNames = {"Feeds.Example.Net"};
  StartServer(options);
  const std::string port = std::to_string(server_->Port());
  struct Case {
    std::string host;
    int status;
  };
  const Case cases[] = {
      {"127.0.0.1:" + port, 200},
      {"localhost:" + port, 200},
      {"LOCALHOST", 200},
      {"feeds.example.net", 200},
      {"[::1]:" + port, 200},
      {"attacker.example:" + port, 400},
      {"127.0.0.1.attacker.example", 400},
      {"localhost.", 400},
      {"", 400},
  };
  for (const Case& c : cases) {
    httplib::Headers headers{{"Host", c.host}};
    auto answer = Get("/secret0123/all.atom", headers);
    ASSERT_TRUE(answer) << c.host;
    EXPECT_EQ(answer->status, c.status) << c.host;
    if (c.status != 200) {
      EXPECT_EQ(answer->body.find("<feed"), std::string::npos);
    }
  }
}

TEST_F(FeedServerTest, RequestsOtherThanReadsChangeNothing) {
  StartServer();
  auto post = client_->Post("/secret0123/all.atom", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_GE(post->status, 400);
  auto del = client_->Delete("/secret0123/all.atom");
  ASSERT_TRUE(del);
  EXPECT_GE(del->status, 400);
  EXPECT_EQ(builds_, 0);
  auto head = client_->Head("/secret0123/all.atom");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
}

TEST_F(FeedServerTest, ABusyPortIsSaid) {
  StartServer();
  FeedServerOptions options;
  options.port = server_->Port();
  options.token = "t";
  FeedServer second(
      options, [](const std::function<void()>& work) { work(); },
      [](const std::string&) { return std::nullopt; });
  std::string error;
  EXPECT_FALSE(second.Start(&error));
  EXPECT_NE(error.find(std::to_string(server_->Port())), std::string::npos) << error;
}

TEST(HttpDate, RoundTripsAndRefusesOtherForms) {
  for (std::int64_t t : {0LL, 951782400LL, 1796000000LL, 4102444799LL})
    EXPECT_EQ(FeedServer::ParseHttpDate(FeedServer::HttpDate(t)), t) << FeedServer::HttpDate(t);
  EXPECT_EQ(FeedServer::HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
  for (const char* bad :
       {"", "Sun, 06 Nov 1994", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Foo 1994 08:49:37 GMT",
        "Sun, 06 Nov 1994 25:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 GMT trailing"})
    EXPECT_FALSE(FeedServer::ParseHttpDate(bad)) << bad;
}

}  // namespace
}  // namespace qw
