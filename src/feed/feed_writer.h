// Feeds of found posts for feed readers: Atom 1.0 and JSON Feed 1.1, written from plain values
// so that what a reader gets is decided here and nowhere else. Every text is UTF-8; whatever
// comes from a forum is made inert on the way out (see FeedText).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

struct FeedEntry {
  std::string id;              // lasting: the same post has the same id in every feed and run
  std::string title;           // as a browser shows it
  std::string link;            // the thread's absolute address
  std::int64_t updated = 0;    // unix seconds: when the post was found
  std::int64_t published = 0;  // unix seconds: when the thread was posted; 0 when unknown
  std::string author;          // the thread's author, or the site's name when the row has none
  std::string category;        // the site's name
  std::string contentHtml;     // the first post, already reduced to safe HTML; empty when none
};

struct Feed {
  std::string id;
  std::string title;
  std::string selfLink;            // where this feed is served
  std::string alternateLink;       // the page it watches, for a feed of one project; may be empty
  std::int64_t updated = 0;        // unix seconds
  std::vector<FeedEntry> entries;  // newest first
};

// text as it may go into a feed: invalid UTF-8 becomes U+FFFD; characters XML 1.0 does not
// allow, other control characters and the marks that reorder text on screen (bidi overrides,
// embeddings and isolates) are dropped, so a title cannot disguise the ones beside it.
std::string FeedText(std::string_view text);

// An RFC 3339 time in UTC for unix seconds.
std::string FeedTime(std::int64_t unixSeconds);

// A tag URI (RFC 4151) for a post: the project's lasting id and the thread's address.
std::string EntryId(std::string_view projectId, std::string_view threadAddress);

std::string WriteAtom(const Feed& feed);
std::string WriteJsonFeed(const Feed& feed);

}  // namespace qw
