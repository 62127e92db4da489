#include "feed/feed_writer.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "text/utf8.h"

namespace qw {
namespace {

void EscapeXml(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

// An element holding text, escaped.
void Element(std::string& out, std::string_view indent, std::string_view name,
             std::string_view text, std::string_view attributes = {}) {
  out += indent;
  out += '<';
  out += name;
  out += attributes;
  out += '>';
  EscapeXml(out, FeedText(text));
  out += "</";
  out += name;
  out += ">\n";
}

void Link(std::string& out, std::string_view indent, std::string_view rel, std::string_view type,
          std::string_view href) {
  out += indent;
  out += "<link rel=\"";
  out += rel;
  out += "\" type=\"";
  out += type;
  out += "\" href=\"";
  EscapeXml(out, FeedText(href));
  out += "\"/>\n";
}

}  // namespace

std::string FeedText(std::string_view text) { return ShownUtf8(text); }

std::string FeedTime(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &t);
#else
  gmtime_r(&t, &utc);
#endif
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

std::string EntryId(std::string_view projectId, std::string_view threadAddress) {
  // What a tag's specific part may hold as it is (RFC 3986 pchar, '/' and '?'); the rest is
  // percent-encoded.
  static constexpr std::string_view kKept =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$&'()*+,;=:@/?";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string id = "tag:quillwatch,2026:";
  for (std::string_view part : {projectId, std::string_view("/"), threadAddress}) {
    for (char c : part) {
      if (kKept.find(c) != std::string_view::npos) {
        id += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        id += '%';
        id += kHex[byte >> 4];
        id += kHex[byte & 0x0F];
      }
    }
  }
  return id;
}

std::string WriteAtom(const Feed& feed) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  Element(out, "  ", "id", feed.id);
  Element(out, "  ", "title", feed.title, " type=\"text\"");
  Element(out, "  ", "updated", FeedTime(feed.updated));
  Link(out, "  ", "self", "application/atom+xml", feed.selfLink);
  if (!feed.alternateLink.empty()) Link(out, "  ", "alternate", "text/html", feed.alternateLink);
  Element(out, "  ", "generator", "Quillwatch");
  for (const FeedEntry& entry : feed.entries) {
    out += "  <entry>\n";
    Element(out, "    ", "id", entry.id);
    Element(out, "    ", "title", entry.title, " type=\"text\"");
    Link(out, "    ", "alternate", "text/html", entry.link);
    Element(out, "    ", "updated", FeedTime(entry.updated));
    if (entry.published != 0) Element(out, "    ", "published", FeedTime(entry.published));
    out += "    <author>\n";
    Element(out, "      ", "name", entry.author);
    out += "    </author>\n";
    if (!entry.category.empty()) {
      out += "    <category term=\"";
      EscapeXml(out, FeedText(entry.category));
      out += "\"/>\n";
    }
    if (!entry.contentHtml.empty())
      Element(out, "    ", "content", entry.contentHtml, " type=\"html\"");
    out += "  </entry>\n";
  }
  out += "</feed>\n";
  return out;
}

std::string WriteJsonFeed(const Feed& feed) {
  nlohmann::ordered_json json;
  json["version"] = "https://jsonfeed.org/version/1.1";
  json["title"] = FeedText(feed.title);
  if (!feed.alternateLink.empty()) json["home_page_url"] = FeedText(feed.alternateLink);
  json["feed_url"] = FeedText(feed.selfLink);
  json["items"] = nlohmann::ordered_json::array();
  for (const FeedEntry& entry : feed.entries) {
    nlohmann::ordered_json item;
    item["id"] = FeedText(entry.id);
    item["url"] = FeedText(entry.link);
    item["title"] = FeedText(entry.title);
    // An item needs content of one kind: the title stands in when there is no first post.
    if (entry.contentHtml.empty())
      item["content_text"] = FeedText(entry.title);
    else
      item["content_html"] = FeedText(entry.contentHtml);
    if (entry.published != 0) item["date_published"] = FeedTime(entry.published);
    item["date_modified"] = FeedTime(entry.updated);
    item["authors"] = nlohmann::ordered_json::array({{{"name", FeedText(entry.author)}}});
    if (!entry.category.empty()) item["tags"] = {FeedText(entry.category)};
    json["items"].push_back(std::move(item));
  }
  return json.dump(2) + "\n";
}

}  // namespace qw
