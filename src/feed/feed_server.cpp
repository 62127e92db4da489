#include "feed/feed_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace qw {
namespace {

constexpr const char* kDays[] = {"Thu", "Fri", "Sat", "Sun",
                                 "Mon", "Tue", "Wed"};  // from 1970-01-01
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The host a Host header names, without its port.
std::string HostName(const std::string& header) {
  if (!header.empty() && header.front() == '[') {
    const size_t end = header.find(']');
    return end == std::string::npos ? std::string() : Lower(header.substr(0, end + 1));
  }
  return Lower(header.substr(0, header.find(':')));
}

bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// Whether an If-None-Match header names the tag: "*", or one of its tags, weak or strong.
bool NoneMatchHolds(const std::string& header, const std::string& etag) {
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(',', at);
    if (end == std::string::npos) end = header.size();
    std::string tag = header.substr(at, end - at);
    tag.erase(0, tag.find_first_not_of(" \t"));
    tag.erase(tag.find_last_not_of(" \t") + 1);
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

FeedServer::FeedServer(FeedServerOptions options, Runner run, Builder build)
    : options_(std::move(options)), run_(std::move(run)), build_(std::move(build)) {}

FeedServer::~FeedServer() { Stop(); }

std::string FeedServer::EntityTag(const std::string& body) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
  for (char c : body) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

std::string FeedServer::HttpDate(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / 86400, seconds = unixSeconds % 86400;
  if (seconds < 0) seconds += 86400, --days;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02u %s %04lld %02d:%02d:%02d GMT",
                kDays[((days % 7) + 7) % 7], day, kMonths[month - 1], static_cast<long long>(year),
                static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

std::optional<std::int64_t> FeedServer::ParseHttpDate(const std::string& text) {
  char weekday[4] = {}, monthName[4] = {};
  unsigned day = 0, hour = 0, minute = 0, second = 0;
  long long year = 0;
  int consumed = 0;
  if (std::sscanf(text.c_str(), "%3s, %u %3s %lld %u:%u:%u GMT%n", weekday, &day, monthName, &year,
                  &hour, &minute, &second, &consumed) != 7 ||
      consumed != static_cast<int>(text.size()) || std::strlen(weekday) != 3)
    return std::nullopt;
  unsigned month = 0;
  for (unsigned m = 0; m < 12; ++m)
    if (std::strcmp(monthName, kMonths[m]) == 0) month = m + 1;
  if (month == 0 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

bool FeedServer::HostServed(const std::string& host) const {
  if (host.empty()) return false;
  if (host == "127.0.0.1" || host == "localhost" || host == "[::1]") return true;
  if (host == Lower(options_.listenAddress)) return true;
  for (const std::string& name : options_.hostNames)
    if (host == Lower(name)) return true;
  return false;
}

std::optional<FeedServer::Kept> FeedServer::Document(const std::string& name) {
  const std::uint64_t generation = generation_.load(std::memory_order_relaxed);
  {
    std::lock_guard lock(mutex_);
    auto it = kept_.find(name);
    if (it != kept_.end() && it->second.generation == generation) return it->second;
  }
  std::optional<FeedDocument> made;
  run_([&] { made = build_(name); });
  if (!made) return std::nullopt;
  Kept kept;
  kept.generation = generation;
  kept.etag = EntityTag(made->body);
  kept.document = std::make_shared<const FeedDocument>(std::move(*made));
  std::lock_guard lock(mutex_);
  Kept& slot = kept_[name];
  if (slot.generation <= generation) slot = kept;
  return kept;
}

bool FeedServer::Start(std::string* error) {
  server_ = std::make_unique<httplib::Server>();
  // A document goes out as the header and then the body: with Nagle's algorithm the body's
  // last segment waits for the reader's delayed ACK of the header, some 40 ms per answer.
  server_->set_tcp_nodelay(true);
  // The library's default lets a second server share the port unnoticed (SO_REUSEPORT): a
  // port another program holds must be refused instead.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&yes), sizeof yes);
#else
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
  });
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        if (HostServed(HostName(request.get_header_value("Host"))))
          return httplib::Server::HandlerResponse::Unhandled;
        response.status = 400;
        response.set_content("Host not served\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      });
  server_->Get(
      R"(/([^/]+)/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string& token = request.matches[1];
        const std::string& name = request.matches[2];
        std::optional<Kept> kept;
        if (!options_.token.empty() && SameSecret(token, options_.token)) kept = Document(name);
        if (!kept) {
          response.status = 404;
          response.set_content("Not found\n", "text/plain; charset=utf-8");
          return;
        }
        const FeedDocument& document = *kept->document;
        response.set_header("ETag", kept->etag);
        response.set_header("Cache-Control", "no-cache");
        response.set_header("X-Content-Type-Options", "nosniff");
        if (document.lastModified != 0)
          response.set_header("Last-Modified", HttpDate(document.lastModified));
        bool unchanged = false;
        if (request.has_header("If-None-Match")) {
          unchanged = NoneMatchHolds(request.get_header_value("If-None-Match"), kept->etag);
        } else if (document.lastModified != 0 && request.has_header("If-Modified-Since")) {
          const auto since = ParseHttpDate(request.get_header_value("If-Modified-Since"));
          unchanged = since && *since >= document.lastModified;
        }
        if (unchanged) {
          response.status = 304;
          return;
        }
        response.set_content(document.body, document.contentType.c_str());
      });
  server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) response.set_content("Not found\n", "text/plain; charset=utf-8");
  });
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.listenAddress);
  } else if (server_->bind_to_port(options_.listenAddress, options_.port)) {
    port_ = options_.port;
  } else {
    port_ = -1;
  }
  if (port_ <= 0) {
    *error = "cannot listen on " + options_.listenAddress + ":" + std::to_string(options_.port);
    server_.reset();
    port_ = 0;
    return false;
  }
  std::atomic<bool> ended{false};
  thread_ = std::thread([this, &ended] {
    server_->listen_after_bind();
    ended = true;
  });
  // Answering once Start returns, and stoppable: Stop before the loop runs would be missed.
  while (!server_->is_running() && !ended)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

void FeedServer::Stop() {
  if (!server_) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
  server_.reset();
}

}  // namespace qw
