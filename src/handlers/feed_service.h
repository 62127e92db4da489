// Serving the stores' posts as feeds while the program runs, in the desktop program (when the
// user turns it on) and in quillwatchd: the feed server, fed from the stores on the window's
// thread, told when the posts change.
#pragma once

#include <memory>
#include <string>

#include "feed/feed_server.h"
#include "feed/feed_settings.h"
#include "handlers/app_context.h"

namespace qw {

class FeedService : private PostStore::Listener {
 public:
  explicit FeedService(AppContext& app);
  // Stops serving, handling the window's events meanwhile: a request may be waiting for the
  // window's thread. Call on the window's thread, but not from inside a work run there by
  // RunOnWindowThread from another thread.
  ~FeedService() override;
  FeedService(const FeedService&) = delete;
  FeedService& operator=(const FeedService&) = delete;

  // Call on the window's thread. Starts serving with the installation's token from the settings
  // file's folder. False, with the reason (UTF-8), when the token cannot be had or the address
  // cannot be bound.
  bool Start(const FeedSettings& settings, std::string* error);
  // "http://127.0.0.1:PORT/TOKEN/" once started; "" before.
  const std::string& Base() const { return base_; }
  // The settings were read again: the feeds are written again when next asked for.
  void Refresh() { server_->Invalidate(); }

 private:
  void PostsAdded(const PostStore&, int) override { server_->Invalidate(); }
  void PostsTrimmed(const PostStore&) override {}
  void PostsReplaced(const PostStore&) override { server_->Invalidate(); }
  void PostChanged(const PostStore&, int) override {}

  AppContext& app_;
  std::unique_ptr<FeedServer> server_;
  std::string base_;
};

}  // namespace qw
