// The documents the feed server serves, made from the stores on their own thread: a feed of
// every project and one per project, each as Atom and as JSON Feed, with the newest posts
// first, and an OPML list of them all for a reader to import.
//
// Names, after the token: "all.atom", "all.json", "<project id>.atom", "<project id>.json",
// "feeds.opml".
#pragma once

#include <optional>
#include <string>

#include "feed/feed_server.h"
#include "store/post_store.h"
#include "store/project_store.h"

namespace qw {

inline constexpr int kFeedEntries = 100;

// base: the served address up to and with the token's slash ("http://127.0.0.1:8765/TOKEN/").
std::optional<FeedDocument> MakeFeedDocument(const std::string& name, const ProjectStore& projects,
                                             const PostStore& posts, const std::string& base);

// The address of each feed, as quillwatchd prints them and 复制订阅地址 copies them.
std::string AllProjectsFeedAddress(const std::string& base);
std::string ProjectFeedAddress(const std::string& base, const Project& project);

}  // namespace qw
