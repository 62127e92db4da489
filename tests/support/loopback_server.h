// A tiny HTTP server on 127.0.0.1 (or another loopback address) for the web tests: it records every
// request byte for byte, answers each request target with a canned raw response (closing the
// connection after it unless its head says "Connection: keep-alive"), can leave a request
// unanswered, can forward requests as a plain HTTP proxy, and can speak TLS with a certificate
// issued by a test authority that no system trusts.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qw::test {

class LoopbackServer {
 public:
  enum class Mode { Plain, Tls };

  // host: the loopback address listened on, "127.0.0.2" for a second site (Linux answers
  // every 127.x.y.z; the TLS certificate names 127.0.0.1 alone).
  explicit LoopbackServer(Mode mode = Mode::Plain, std::string_view host = "127.0.0.1");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int Port() const { return port_; }
  // "http://<its host>:<port>" (https for a TLS server) followed by target; host replaces
  // the server's own when given.
  std::string Url(std::string_view target, std::string_view host = {}) const;

  // The raw response sent for a request whose target is exactly `target` (the query
  // included). Targets without an answer get a 404.
  void Answer(const std::string& target, const std::string& rawResponse);
  // The raw response for a request to `target` whose bytes (head and body) hold every one
  // of `texts`, in place of the plain answer: a members-only page that answers only with the
  // right cookies, a login that answers by what is posted. Checked in the order first given;
  // the same target and texts again replace the response.
  void AnswerIfRequestHolds(const std::string& target, const std::vector<std::string>& texts,
                            const std::string& rawResponse);
  // Requests for `target` are read and recorded but never answered.
  void Stall(const std::string& target);
  // Answers to requests for `target` go out `delay` after the request arrived: a slow forum.
  void Delay(const std::string& target, std::chrono::milliseconds delay);
  // Requests whose target is an absolute http:// address are passed on to that address and
  // its answer relayed, as a forward proxy does.
  void ForwardAsProxy(bool on);

  // Every complete request received so far (head and body), in arrival order.
  std::vector<std::string> Requests() const;
  // When each of them arrived, in the same order.
  std::vector<std::chrono::steady_clock::time_point> RequestTimes() const;
  std::string LastRequest() const;
  // Drops the requests recorded so far, which a long run would otherwise pile up; the
  // counts of WaitForRequests start again from zero.
  void ForgetRequests();
  // Waits until at least n requests have arrived; false when the time runs out first.
  bool WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const;
  // Connections accepted so far (so a client that reuses its connection shows as one), and
  // those still open.
  int Connections() const;
  int OpenConnections() const;
  // Waits until every accepted connection has been closed again.
  bool WaitIdle(std::chrono::milliseconds limit) const;
  // TLS handshakes the client broke off (for a TLS server).
  int FailedHandshakes() const;

  void Stop();

  // A complete response: status line, Content-Length, the extra header lines (each ended by
  // CRLF), "Connection: close", an empty line and the body.
  static std::string Response(std::string_view body, std::string_view extraHeaders = {},
                              std::string_view status = "200 OK");
  // The same with "Connection: keep-alive": the connection stays open for the next request.
  static std::string KeepAliveResponse(std::string_view body, std::string_view extraHeaders = {},
                                       std::string_view status = "200 OK");

 private:
  struct Connection;
  struct TlsContext;

  void Run();
  void Accept();
  bool Service(Connection& c, bool readable, bool writable);  // false: close it
  static bool Due(const Connection& c);                       // its answer is ready to go out
  bool ReadAvailable(Connection& c);
  bool WritePending(Connection& c);
  void TakeRequests(Connection& c);
  std::string ResponseFor(const std::string& request);

  Mode mode_;
  std::string host_;
  std::intptr_t listener_ = -1;
  int port_ = 0;
  std::unique_ptr<TlsContext> tls_;
  std::vector<std::unique_ptr<Connection>> connections_;  // server thread only

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::string, std::string> answers_;
  struct ConditionalAnswer {
    std::string target;
    std::vector<std::string> texts;
    std::string response;
  };
  std::vector<ConditionalAnswer> conditionalAnswers_;
  std::set<std::string> stalled_;
  std::map<std::string, std::chrono::milliseconds> delays_;
  bool forward_ = false;
  std::vector<std::string> requests_;
  std::vector<std::chrono::steady_clock::time_point> requestTimes_;
  int accepted_ = 0;
  int open_ = 0;
  int failedHandshakes_ = 0;

  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The PEM file of the authority that issued the TLS server's certificate (for
// 127.0.0.1 only); empty when the tests were built without TLS support.
std::string TestAuthorityFile();
bool HasTlsSupport();

// A port on 127.0.0.1 where nothing listens.
int ClosedPort();

// Counts of the process's threads and open file descriptors, where the system tells them;
// -1 otherwise.
int ThreadCount();
int OpenFileCount();
// How many of the open file descriptors are sockets; -1 where the system does not tell.
int OpenSocketCount();

}  // namespace qw::test
