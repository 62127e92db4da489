// Fetching one project's thread list and taking the new posts out of it.
#pragma once

#include <functional>
#include <stop_token>
#include <string_view>

#include "monitor/monitor_state.h"
#include "text/text.h"
#include "window/window_ops.h"

namespace qw {

inline constexpr int kMonitoringMode = 0;
inline constexpr int kTestMode = 1;

// PostList's columns.
enum PostColumn {
  kPostSiteColumn = 0,
  kPostTitleColumn = 1,
  kPostAddressColumn = 2,
  kPostTimeColumn = 3,
  kPostStateColumn = 4,
};

// Monitoring mode: fetches the project in ProjectList row projectIndex and puts its new posts
// into PostList. Test mode: fetches the editor's address, shows the titles its expression
// finds and enables SubmitButton when there is one; projectIndex is ignored.
//
// May run on any thread; everything it writes goes through window.RunUnlessStopped, so
// once stop is requested (on the window's thread) nothing more of this call is written.
// whenDone runs on the window's thread together with the call's last writes, so that it
// happens exactly when they do. Returns what went wrong with the expression, or "".
Text ExtractPosts(int mode, int projectIndex, WindowOps& window, MonitorState& state,
                  std::stop_token stop = {}, const std::function<void()>& whenDone = {});

// What one call works on, read from the project's row or from the editor.
struct ExtractValues {
  Text siteName, listAddress, expression, lastPostMarker;
  bool gbk = true;
};

// ExtractPosts after the fetch: answer is what came back for address (the list address with
// its suffix, as the fetch left it).
Text TakePosts(int mode, int projectIndex, const ExtractValues& values, const Text& address,
               const Bytes& answer, WindowOps& window, MonitorState& state,
               const std::stop_token& stop = {}, const std::function<void()>& whenDone = {});

// The list address with "?inajax=1", or "&inajax=1" when it already has a query.
Text WithInajax(const Text& listAddress);

// A post's address made absolute against the list page's address: one with a scheme is
// kept; "/x" goes after the page's scheme, host and port; anything else after the folder of
// the page's path. A list address without a scheme counts as http, as it is fetched.
Text AbsolutePostAddress(const Text& address, const Text& listAddress);

// The part of the page that holds the thread list, and the markers that cut it.
struct PageCut {
  Text startMarker, endMarker, fragment;
};
PageCut CutThreadList(const Text& page, const Text& lastPostMarker);

}  // namespace qw
