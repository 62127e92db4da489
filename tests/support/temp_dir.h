// A fresh directory per test, removed afterwards, and whole-file helpers.
#pragma once

#include <filesystem>
#include <string>

#include "text/codepage.h"

namespace qw::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::string& bytes);

// UTF-8 source text turned into a GBK file body with CRLF line endings.
std::string GbkLines(const std::string& utf8WithLf);
// UTF-8 source text turned into a file body in `encoding` with CRLF line endings and the
// byte-order mark Notepad writes (none for GBK). UTF-16 is made here from the UTF-8 bytes,
// not by the conversions under test.
std::string EncodedLines(const std::string& utf8WithLf, FileEncoding encoding);

}  // namespace qw::test
