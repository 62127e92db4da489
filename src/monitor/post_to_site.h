// POST到网站: each round's new posts sent to an address of the user's as one JSON array.
// The body is made from values and sent on the worker; nothing here touches the window.
#pragma once

#include <stop_token>
#include <vector>

#include "store/post.h"
#include "store/project.h"
#include "store/watch_settings.h"
#include "text/text.h"
#include "web/fetcher.h"

namespace qw {

// How long a receiver may take to answer before the round gives up on it.
inline constexpr int kPostTimeoutSeconds = 10;

// Where new posts go, as the watching's settings say at the start of a pass.
struct PostTarget {
  bool chosen = false;  // POST到网站 is the chosen way of telling
  Text address;         // PostUrlEdit's text, as typed
};
// On the window's thread, which owns the settings.
PostTarget PostTargetOf(const WatchSettings& watch);

// Why new posts cannot go to this address, in the user's words; "" when they can. Only http
// and https addresses are taken; one without a scheme counts as http, as everywhere else.
Text PostAddressProblem(const Text& address);

// The body: a JSON array, in UTF-8, of one object per post in the given order, with the
// members site, title, address, time, catalog, sort and agree, all strings: the post's site,
// title, address and time, and its project's posting fields (栏目ID, 分类ID, 需审核) as typed.
// Titles and addresses have their character references decoded ("&amp;" becomes "&"), as a
// browser reads them.
Bytes PostBody(const std::vector<Post>& posts, const Project& project);

// Sends the posts, all the project's, to the address as one POST, unless there are none; a
// stop abandons it at once. Returns what the status bar says of it: that they went, or why
// not; "" when there was nothing to send or the stop came first. No cookie of any project's
// jar goes with it.
Text SendPostsToSite(Fetcher& fetcher, const Text& address, const std::vector<Post>& posts,
                     const Project& project, std::stop_token stop,
                     int timeoutSeconds = kPostTimeoutSeconds);

}  // namespace qw
