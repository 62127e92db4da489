// Serves feeds over HTTP to feed readers. Listens on loopback unless told otherwise; answers
// only the Host names it serves (so a web page cannot reach it through DNS rebinding) and only
// under the installation's secret token (so another local user cannot read a members-only
// board). Nothing a request holds can change anything: a request only reads documents.
//
// The documents are made where the posts live, by a builder the owner gives, through a runner
// that carries the call to the owner's thread; a document is kept and served again, answered
// with 304 when the reader has it, until Invalidate says the posts changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace qw {

struct FeedDocument {
  std::string body;
  std::string contentType;        // with its charset
  std::int64_t lastModified = 0;  // unix seconds; 0 when the document has no date
};

struct FeedServerOptions {
  std::string listenAddress = "127.0.0.1";
  int port = 0;  // 0: any free port
  // Host names a request may name besides 127.0.0.1, localhost and [::1] (the listen address
  // counts too): the names of a reverse proxy, for example.
  std::vector<std::string> hostNames;
  std::string token;  // the first segment of every served path
};

class FeedServer {
 public:
  // Makes the document named by the path after the token ("all.atom", …), or none when there
  // is no such document. Called through run.
  using Builder = std::function<std::optional<FeedDocument>(const std::string& name)>;
  // Runs work where the builder may be called, and returns when it has run.
  using Runner = std::function<void(const std::function<void()>& work)>;

  FeedServer(FeedServerOptions options, Runner run, Builder build);
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  // Binds and starts answering on threads of its own. False, with the reason, when the address
  // cannot be bound.
  bool Start(std::string* error);
  // Stops answering and waits for the requests under way to end. The destructor stops too.
  void Stop();
  // The port bound, once started.
  int Port() const { return port_; }

  // The posts changed: documents are made again when next asked for.
  void Invalidate() { generation_.fetch_add(1, std::memory_order_relaxed); }

  // A strong validator for a body.
  static std::string EntityTag(const std::string& body);
  // An HTTP date (IMF-fixdate) and back; nullopt for a text in no form HTTP dates take.
  static std::string HttpDate(std::int64_t unixSeconds);
  static std::optional<std::int64_t> ParseHttpDate(const std::string& text);

 private:
  struct Kept {
    std::uint64_t generation = 0;
    std::shared_ptr<const FeedDocument> document;
    std::string etag;
  };
  bool HostServed(const std::string& host) const;
  std::optional<Kept> Document(const std::string& name);

  FeedServerOptions options_;
  Runner run_;
  Builder build_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<std::uint64_t> generation_{1};
  std::mutex mutex_;
  std::map<std::string, Kept> kept_;
};

}  // namespace qw
