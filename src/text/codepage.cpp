#include "text/codepage.h"

#include "text/icu_codec.h"

namespace qw {

Text Gbk(std::string_view utf8) {
  return BytesToText(Encode(GbkConverter(), Decode(Utf8Converter(), utf8)));
}

std::string Utf8(std::string_view gbk) {
  return Encode(Utf8Converter(), Decode(GbkConverter(), gbk));
}

namespace {

struct Mark {
  FileEncoding encoding;
  std::string_view bytes;
};
constexpr Mark kMarks[] = {{FileEncoding::Utf8, "\xEF\xBB\xBF"},
                           {FileEncoding::Utf16Le, "\xFF\xFE"},
                           {FileEncoding::Utf16Be, "\xFE\xFF"}};

}  // namespace

FileEncoding EncodingByMark(std::string_view bytes) {
  for (const Mark& m : kMarks)
    if (bytes.substr(0, m.bytes.size()) == m.bytes) return m.encoding;
  return FileEncoding::Gbk;
}

Bytes FileBytesToGbk(std::string_view bytes, FileEncoding encoding) {
  UConverter* from = nullptr;
  switch (encoding) {
    case FileEncoding::Gbk: return Bytes(bytes);
    case FileEncoding::Utf8: from = Utf8Converter(); break;
    case FileEncoding::Utf16Le: from = Utf16LeConverter(); break;
    case FileEncoding::Utf16Be: from = Utf16BeConverter(); break;
  }
  if (EncodingByMark(bytes) == encoding) {
    for (const Mark& m : kMarks)
      if (m.encoding == encoding) bytes.remove_prefix(m.bytes.size());
  }
  return Transcode(from, ReferencingGbkConverter(), bytes);
}

}  // namespace qw
