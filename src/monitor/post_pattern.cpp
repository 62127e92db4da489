#include "monitor/post_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace qw {

struct PostPattern::Engine {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  std::string compileError;  // the engine's words; "" once compiled
  size_t compileErrorOffset = 0;

  ~Engine() {
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

PostPattern::PostPattern(std::string_view expression) : engine_(std::make_unique<Engine>()) {
  pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
  // Lines end at CR, LF or CR LF, as forum pages mix them.
  pcre2_set_newline(compile, PCRE2_NEWLINE_ANYCRLF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  engine_->code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                    PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_MULTILINE, &error, &offset, compile);
  pcre2_compile_context_free(compile);
  if (!engine_->code) {
    PCRE2_UCHAR words[256] = {};
    pcre2_get_error_message(error, words, sizeof words);
    engine_->compileError = reinterpret_cast<const char*>(words);
    engine_->compileErrorOffset = offset;
    return;
  }
  engine_->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(engine_->context, kMatchLimit);
  // Without the JIT the interpreter serves, under the same match limit.
  if (pcre2_jit_compile(engine_->code, PCRE2_JIT_COMPLETE) == 0) {
    engine_->jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackBytes, nullptr);
    pcre2_jit_stack_assign(engine_->context, nullptr, engine_->jitStack);
  }
}

PostPattern::~PostPattern() = default;

bool PostPattern::Compiled() const { return engine_->code != nullptr; }

namespace {

Text Group(std::string_view text, const PCRE2_SIZE* ovector, int groups, int n) {
  if (n >= groups || ovector[2 * n] == PCRE2_UNSET) return {};
  return Text(text.substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]));
}

}  // namespace

PostSearch PostPattern::FindAll(std::string_view text) const {
  PostSearch search;
  if (!Compiled()) {
    search.end = SearchEnd::NotCompiled;
    search.compileError = engine_->compileError;
    search.compileErrorOffset = engine_->compileErrorOffset;
    return search;
  }
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(engine_->code, nullptr);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  PCRE2_SIZE start = 0;
  uint32_t options = 0;
  const auto deadline = std::chrono::steady_clock::now() + kSearchTimeLimit;
  while (start <= text.size()) {
    if (std::chrono::steady_clock::now() > deadline) {
      search.end = SearchEnd::LimitReached;
      break;
    }
    int rc =
        pcre2_match(engine_->code, subject, text.size(), start, options, data, engine_->context);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (options == 0) break;
      // No non-empty match where the empty one was: step one character on (CR LF is one).
      options = 0;
      if (start >= text.size()) break;
      start += (text[start] == '\r' && start + 1 < text.size() && text[start + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (rc < 0) {  // match limit, JIT stack, or anything else the engine gives up on
      search.end = SearchEnd::LimitReached;
      break;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    if (ovector[1] < ovector[0]) break;  // \K in a lookaround; never seen on real pages
    int groups = static_cast<int>(pcre2_get_ovector_count(data));
    if (ovector[0] == ovector[1]) {
      ++search.emptyMatches;
      options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
    } else {
      search.matches.push_back({.title = Group(text, ovector, groups, 2),
                                .address = Group(text, ovector, groups, 1),
                                .offset = ovector[0]});
      options = 0;
    }
    start = ovector[1];
  }
  pcre2_match_data_free(data);
  return search;
}

}  // namespace qw
