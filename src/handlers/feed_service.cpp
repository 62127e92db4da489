#include "handlers/feed_service.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "feed/feed_documents.h"

namespace qw {

FeedService::FeedService(AppContext& app) : app_(app) {}

FeedService::~FeedService() {
  if (!server_) return;
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    server_->Stop();
    stopped = true;
  });
  while (!stopped) {
    app_.window.HandlePendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stopper.join();
  app_.window.RunOnWindowThread([this] { app_.posts.RemoveListener(this); });
}

bool FeedService::Start(const FeedSettings& settings, std::string* error) {
  const std::string token = FeedToken(app_.settingsPath.parent_path(), error);
  if (token.empty()) return false;
  FeedServerOptions options{settings.listenAddress, settings.port, settings.hostNames, token};
  WindowOps& window = app_.window;
  server_ = std::make_unique<FeedServer>(
      options, [&window](const std::function<void()>& work) { window.RunOnWindowThread(work); },
      [this](const std::string& name) {
        return MakeFeedDocument(name, app_.projects, app_.posts, base_);
      });
  if (!server_->Start(error)) {
    server_.reset();
    return false;
  }
  base_ = FeedBase(settings, server_->Port(), token);
  app_.posts.AddListener(this);
  return true;
}

}  // namespace qw
