#include "feed/feed_documents.h"

#include "feed/feed_writer.h"
#include "text/page_text.h"

namespace qw {
namespace {

constexpr const char* kAtomType = "application/atom+xml; charset=utf-8";
constexpr const char* kJsonType = "application/feed+json; charset=utf-8";

const Project* ProjectById(const ProjectStore& projects, std::string_view id) {
  for (int i = 0; i < projects.Count(); ++i) {
    const Project* project = projects.At(i);
    if (!project->id.empty() && project->id == id) return project;
  }
  return nullptr;
}

FeedEntry EntryOf(const Post& post) {
  FeedEntry entry;
  entry.id = EntryId(post.project, post.address);
  entry.title = PageTextToUtf8(post.title);
  entry.link = PageTextToUtf8(post.address);
  entry.updated = post.found;
  entry.published = post.posted;
  entry.category = PageTextToUtf8(post.site);
  entry.author = post.author.empty() ? entry.category : PageTextToUtf8(post.author);
  entry.contentHtml = post.firstPost;  // safe HTML in UTF-8 already
  return entry;
}

Feed FeedOf(const std::vector<Post>& posts, std::string title, std::string id,
            std::string selfLink) {
  Feed feed;
  feed.title = std::move(title);
  feed.id = std::move(id);
  feed.selfLink = std::move(selfLink);
  for (const Post& post : posts) {
    feed.entries.push_back(EntryOf(post));
    feed.updated = std::max(feed.updated, post.found);
  }
  return feed;
}

std::string EscapeAttribute(std::string_view text) {
  std::string out;
  for (char c : FeedText(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Opml(const ProjectStore& projects, const std::string& base) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<opml version=\"2.0\">\n"
      "  <head><title>Quillwatch</title></head>\n  <body>\n";
  auto outline = [&](std::string_view title, const std::string& address, std::string_view page) {
    out += "    <outline type=\"rss\" text=\"" + EscapeAttribute(title) + "\" title=\"" +
           EscapeAttribute(title) + "\" xmlUrl=\"" + EscapeAttribute(address) + "\"";
    if (!page.empty()) out += " htmlUrl=\"" + EscapeAttribute(page) + "\"";
    out += "/>\n";
  };
  outline("Quillwatch：全部项目", AllProjectsFeedAddress(base), {});
  for (int i = 0; i < projects.Count(); ++i) {
    const Project& project = *projects.At(i);
    outline(PageTextToUtf8(project.siteName), ProjectFeedAddress(base, project),
            PageTextToUtf8(project.url));
  }
  out += "  </body>\n</opml>\n";
  return out;
}

}  // namespace

std::string AllProjectsFeedAddress(const std::string& base) { return base + "all.atom"; }

std::string ProjectFeedAddress(const std::string& base, const Project& project) {
  return base + project.id + ".atom";
}

std::optional<FeedDocument> MakeFeedDocument(const std::string& name, const ProjectStore& projects,
                                             const PostStore& posts, const std::string& base) {
  if (name == "feeds.opml")
    return FeedDocument{Opml(projects, base), "text/x-opml; charset=utf-8", 0};
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string stem = name.substr(0, dot), kind = name.substr(dot + 1);
  if (kind != "atom" && kind != "json") return std::nullopt;
  Feed feed;
  if (stem == "all") {
    feed = FeedOf(posts.Newest("", kFeedEntries), "Quillwatch：全部项目",
                  "tag:quillwatch,2026:feed/all", base + name);
  } else {
    const Project* project = ProjectById(projects, stem);
    if (project == nullptr) return std::nullopt;
    feed = FeedOf(posts.Newest(project->id, kFeedEntries),
                  "Quillwatch：" + PageTextToUtf8(project->siteName),
                  "tag:quillwatch,2026:feed/" + project->id, base + name);
    feed.alternateLink = PageTextToUtf8(project->url);
  }
  if (kind == "atom") return FeedDocument{WriteAtom(feed), kAtomType, feed.updated};
  return FeedDocument{WriteJsonFeed(feed), kJsonType, feed.updated};
}

}  // namespace qw
