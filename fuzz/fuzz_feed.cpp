// The feed writer with hostile forum texts in every field: the markup of an Atom feed is the
// writer's alone (no text adds or removes an element or attribute), every text is valid XML
// character data, and the JSON Feed parses back to the texts as FeedText leaves them.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "feed/feed_writer.h"
#include "fuzz/fuzz_support.h"

namespace {

using qw::fuzz::Require;

size_t Count(const std::string& text, char c) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), c));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  qw::Feed feed;
  feed.title = in.ConsumeRandomLengthString(200);
  feed.selfLink = in.ConsumeRandomLengthString(200);
  qw::FeedEntry entry;
  entry.title = in.ConsumeRandomLengthString(400);
  entry.link = in.ConsumeRandomLengthString(200);
  entry.author = in.ConsumeRandomLengthString(100);
  entry.category = in.ConsumeRandomLengthString(100);
  entry.contentHtml = in.ConsumeRandomLengthString(1000);
  entry.id = qw::EntryId(in.ConsumeRandomLengthString(40), in.ConsumeRemainingBytesAsString());
  feed.entries = {entry};

  // The same feed with texts that hold no markup at all: the shape every feed must keep.
  qw::Feed plain = feed;
  plain.title = plain.selfLink = "x";
  plain.entries[0] = {"x",
                      "x",
                      "x",
                      0,
                      0,
                      "x",
                      entry.category.empty() ? "" : "x",
                      entry.contentHtml.empty() ? "" : "x"};
  const std::string atom = qw::WriteAtom(feed), shape = qw::WriteAtom(plain);
  Require(Count(atom, '<') == Count(shape, '<'), "Atom: no text adds or removes an element");
  Require(Count(atom, '>') == Count(shape, '>'), "Atom: no text adds or removes a tag end");
  Require(Count(atom, '"') == Count(shape, '"'), "Atom: no text ends an attribute");
  for (size_t i = 0; i < atom.size(); ++i) {
    const auto byte = static_cast<unsigned char>(atom[i]);
    Require(byte >= 0x20 || byte == '\n' || byte == '\t' || byte == '\r',
            "Atom: no control character XML forbids");
  }
  Require(qw::FeedText(atom) == atom, "Atom: valid UTF-8 throughout");

  const auto json = nlohmann::json::parse(qw::WriteJsonFeed(feed), nullptr, false);
  Require(!json.is_discarded(), "JSON Feed: parses");
  const auto& item = json.at("items").at(0);
  Require(item.at("title") == qw::FeedText(entry.title), "JSON Feed: the title as FeedText has it");
  Require(item.at("authors").at(0).at("name") == qw::FeedText(entry.author),
          "JSON Feed: the author as FeedText has it");
  return 0;
}
