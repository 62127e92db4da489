#include "text/icu_codec.h"

#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <iterator>
#include <memory>

namespace qw {
namespace {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Windows' own tables: ICU's "cp950" is IBM's, with other substitution bytes. Windows also
// applies its best-fit mappings when no flag forbids them, which are ICU's fallbacks.
Converter OpenConverter(const char* name, bool windowsTable) {
  UErrorCode status = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &status));
  if (U_FAILURE(status)) return nullptr;
  if (windowsTable) {
    ucnv_setFallback(c.get(), true);
    status = U_ZERO_ERROR;
    ucnv_setSubstChars(c.get(), "?", 1, &status);
  }
  return c;
}

// A page's character survives as a reference a browser reads back; U+FFFD only marks bytes
// that were no text, so it keeps the plain substitute.
void U_CALLCONV ReferenceUnwritable(const void*, UConverterFromUnicodeArgs* args,
                                    const UChar* units, int32_t length, UChar32 codePoint,
                                    UConverterCallbackReason reason, UErrorCode* status) {
  if (reason == UCNV_UNASSIGNED && codePoint != 0xFFFD) {
    UCNV_FROM_U_CALLBACK_ESCAPE(UCNV_ESCAPE_XML_DEC, args, units, length, codePoint, reason,
                                status);
  } else {
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
  }
}

Converter GbkWithCallback(UConverterFromUCallback callback) {
  Converter gbk = OpenConverter("windows-936-2000", true);
  if (gbk) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(gbk.get(), callback, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) gbk.reset();
  }
  return gbk;
}

}  // namespace

// Converters keep state between calls, so every thread has its own.
UConverter* GbkConverter() {
  thread_local Converter c = OpenConverter("windows-936-2000", true);
  return c.get();
}
UConverter* Big5Converter() {
  thread_local Converter c = OpenConverter("windows-950-2000", true);
  return c.get();
}
UConverter* Utf8Converter() {
  thread_local Converter c = OpenConverter("UTF-8", false);
  return c.get();
}
UConverter* Utf16LeConverter() {
  thread_local Converter c = OpenConverter("UTF-16LE", false);
  return c.get();
}
UConverter* Utf16BeConverter() {
  thread_local Converter c = OpenConverter("UTF-16BE", false);
  return c.get();
}
// GBK that stops at the first character it cannot write instead of substituting one.
UConverter* StoppingGbkConverter() {
  thread_local Converter c = GbkWithCallback(UCNV_FROM_U_CALLBACK_STOP);
  return c.get();
}
UConverter* ReferencingGbkConverter() {
  thread_local Converter c = GbkWithCallback(ReferenceUnwritable);
  return c.get();
}

// Invalid input becomes U+FFFD, one per ill-formed sequence.
std::u16string Decode(UConverter* from, std::string_view bytes) {
  if (from == nullptr || bytes.empty()) return {};
  std::u16string units(bytes.size() + 1, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    ucnv_reset(from);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(from, units.data(), static_cast<int32_t>(units.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      units.assign(static_cast<size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(status)) return {};
    units.resize(static_cast<size_t>(n));
    return units;
  }
  return {};
}

std::string Encode(UConverter* to, std::u16string_view units) {
  if (to == nullptr || units.empty()) return {};
  std::string bytes(units.size() * 3 + 1, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    ucnv_reset(to);
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(to, bytes.data(), static_cast<int32_t>(bytes.size()), units.data(),
                                static_cast<int32_t>(units.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      bytes.assign(static_cast<size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return {};
    bytes.resize(static_cast<size_t>(n));
    return bytes;
  }
  return {};
}

std::string Transcode(UConverter* from, UConverter* to, std::string_view bytes) {
  if (from == nullptr || to == nullptr || bytes.empty()) return {};
  std::string out;
  out.reserve(bytes.size());
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  const char* source = bytes.data();
  const char* const sourceLimit = source + bytes.size();
  char buffer[16 * 1024];
  for (bool first = true;; first = false) {
    char* target = buffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to, from, &target, buffer + sizeof buffer, &source, sourceLimit, pivot,
                   &pivotSource, &pivotTarget, pivot + std::size(pivot), first, true, &status);
    out.append(buffer, static_cast<size_t>(target - buffer));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return {};
    return out;
  }
}

}  // namespace qw
