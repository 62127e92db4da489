#include "platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#undef ReplaceFile  // the Win32 macro would rename our own function
#else
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace qw::platform {
namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// The file that `file` finally names, following links (as opening it would). A link that
// names nothing gives the path where that file would be.
bool ResolveLinks(const std::filesystem::path& file, std::filesystem::path* target,
                  std::string* error) {
  std::filesystem::path path = file;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::is_symlink(status)) {
      *target = path;
      return true;
    }
    std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) {
      SetError(error, ec.message());
      return false;
    }
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  SetError(error, std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
  return false;
}

// The temporary file of a save is named after its target: the target's name, ".", this many
// lowercase hexadecimal digits and kTempEnding. RemoveSaveLeftovers knows it by that name.
constexpr int kTempDigits = 12;
constexpr const char* kTempEnding = ".tmp";

// A name beside `target` that is unlikely to exist; creation still checks that it does not.
std::filesystem::path TempNameFor(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%0*llx%s", kTempDigits,
                static_cast<unsigned long long>(random() & ((1ull << (4 * kTempDigits)) - 1)),
                kTempEnding);
  std::filesystem::path temp = target;
  temp += suffix;
  return temp;
}

// Whether `name` is one that TempNameFor gives a file named `targetName`.
bool IsTempNameFor(const std::filesystem::path& name, const std::filesystem::path& targetName) {
  const std::filesystem::path::string_type& n = name.native();
  const std::filesystem::path::string_type& t = targetName.native();
  const std::filesystem::path::string_type ending = std::filesystem::path(kTempEnding).native();
  const size_t digitsAt = t.size() + 1;
  if (t.empty() || n.size() != digitsAt + kTempDigits + ending.size()) return false;
  if (n.compare(0, t.size(), t) != 0 || n[t.size()] != '.') return false;
  for (size_t i = digitsAt; i < digitsAt + kTempDigits; ++i)
    if (!((n[i] >= '0' && n[i] <= '9') || (n[i] >= 'a' && n[i] <= 'f'))) return false;
  return n.compare(digitsAt + kTempDigits, ending.size(), ending) == 0;
}

// Removes `path` when it is a regular file; a link is not followed, and whatever it is
// stays, as does a folder or anything else.
void RemoveIfRegularFile(const std::filesystem::path& path);

constexpr const char* kNotRegular = "不是普通文件";
constexpr const char* kTooLarge = "文件过大";

#ifdef _WIN32

std::string SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string out;
  if (n > 0 && buffer) {
    while (n > 0 && (buffer[n - 1] == L'\r' || buffer[n - 1] == L'\n' || buffer[n - 1] == L' '))
      --n;
    int size =
        WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), out.data(), size, nullptr,
                        nullptr);
  }
  if (buffer) LocalFree(buffer);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

void RemoveIfRegularFile(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return;
  DeleteFileW(path.c_str());
}

#else

std::string SystemMessage(int code) { return std::generic_category().message(code); }

void RemoveIfRegularFile(const std::filesystem::path& path) {
  struct stat info {};
  // unlink never removes a folder, and removes a link, not what it names, should one have
  // taken the file's place since.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
}

#endif

}  // namespace

void RemoveSaveLeftovers(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const std::filesystem::path name = file.filename();
  std::vector<std::filesystem::path> leftovers;
  std::error_code ec;
  // Collected first: removing entries while the folder is being read may skip others.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (IsTempNameFor(it->path().filename(), name)) leftovers.push_back(it->path());
  }
  for (const std::filesystem::path& leftover : leftovers) RemoveIfRegularFile(leftover);
}

#ifdef _WIN32

std::filesystem::path ProgramDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::filesystem::current_path();
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  SetError(error, SystemMessage(GetLastError()));
  return false;
}

ReadOutcome ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                            std::string* bytes, std::string* error) {
  bytes->clear();
  DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return ReadOutcome::Missing;
    SetError(error, SystemMessage(code));
    return ReadOutcome::Refused;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    SetError(error, SystemMessage(ERROR_DIRECTORY));
    return ReadOutcome::Refused;
  }
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    SetError(error, SystemMessage(GetLastError()));
    return ReadOutcome::Refused;
  }
  ReadOutcome outcome = ReadOutcome::Read;
  LARGE_INTEGER size{};
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    SetError(error, kNotRegular);
    outcome = ReadOutcome::Refused;
  } else if (!GetFileSizeEx(handle, &size)) {
    SetError(error, SystemMessage(GetLastError()));
    outcome = ReadOutcome::Refused;
  } else if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
    SetError(error, kTooLarge);
    outcome = ReadOutcome::Refused;
  }
  while (outcome == ReadOutcome::Read) {
    char buffer[65536];
    DWORD n = 0;
    if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
      SetError(error, SystemMessage(GetLastError()));
      outcome = ReadOutcome::Refused;
    } else if (n == 0) {
      break;
    } else if (bytes->size() + n > maxBytes) {  // grew while being read
      SetError(error, kTooLarge);
      outcome = ReadOutcome::Refused;
    } else {
      bytes->append(buffer, n);
    }
  }
  CloseHandle(handle);
  if (outcome != ReadOutcome::Read) bytes->clear();
  return outcome;
}

bool SaveFileContents(const std::filesystem::path& file, std::string_view bytes,
                      std::string* error) {
  std::filesystem::path target;
  std::string reason;
  if (!ResolveLinks(file, &target, &reason)) {
    SetError(error, "配置文件路径无法解析：" + reason);
    return false;
  }
  DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      SetError(error, std::string(kNotRegular) + "：" + SystemMessage(ERROR_DIRECTORY));
      return false;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      SetError(error, "配置文件只读：" + SystemMessage(ERROR_ACCESS_DENIED));
      return false;
    }
  }
  std::filesystem::path temp;
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temp = TempNameFor(target);
    handle = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    SetError(error, "写入临时文件失败：" + SystemMessage(GetLastError()));
    return false;
  }
  DWORD failure = 0;
  for (size_t done = 0; failure == 0 && done < bytes.size();) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      failure = GetLastError();
    done += written;
  }
  if (failure == 0 && !FlushFileBuffers(handle)) failure = GetLastError();
  if (!CloseHandle(handle) && failure == 0) failure = GetLastError();
  if (failure != 0) {
    DeleteFileW(temp.c_str());
    SetError(error, "写入临时文件失败：" + SystemMessage(failure));
    return false;
  }
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failure = GetLastError();
    DeleteFileW(temp.c_str());
    SetError(error, "替换配置文件失败：" + SystemMessage(failure));
    return false;
  }
  return true;
}

#else

namespace {

// Writes every byte, flushes the file to the disk and closes it, unless `failure` already
// holds an error (then it only closes). Returns the first error, 0 when all went well.
int WriteFlushAndClose(int fd, std::string_view bytes, int failure) {
  for (size_t done = 0; failure == 0 && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno != EINTR) failure = errno;
    } else if (n == 0) {
      failure = EIO;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (failure == 0 && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  return failure;
}

}  // namespace

std::filesystem::path ProgramDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    SetError(error, SystemMessage(errno));
    return false;
  }
  // Make the rename itself survive a power cut; the data was flushed before.
  std::filesystem::path dir = to.parent_path();
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

ReadOutcome ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                            std::string* bytes, std::string* error) {
  bytes->clear();
  // Looked at before opening, so that no device is opened; the open descriptor is checked
  // again, since the file may change in between.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    if (errno == ENOENT) return ReadOutcome::Missing;
    SetError(error, SystemMessage(errno));
    return ReadOutcome::Refused;
  }
  auto refuse = [&](const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
      SetError(error, SystemMessage(EISDIR));
    } else if (!S_ISREG(st.st_mode)) {
      SetError(error, kNotRegular);
    } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
      SetError(error, kTooLarge);
    } else {
      return false;
    }
    return true;
  };
  if (refuse(info)) return ReadOutcome::Refused;
  // O_NONBLOCK: a FIFO put there after the check must not wait for a writer.
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return ReadOutcome::Missing;
    SetError(error, SystemMessage(errno));
    return ReadOutcome::Refused;
  }
  ReadOutcome outcome = ReadOutcome::Read;
  if (::fstat(fd, &info) != 0) {
    SetError(error, SystemMessage(errno));
    outcome = ReadOutcome::Refused;
  } else if (refuse(info)) {
    outcome = ReadOutcome::Refused;
  }
  if (outcome == ReadOutcome::Read) bytes->reserve(static_cast<size_t>(info.st_size));
  while (outcome == ReadOutcome::Read) {
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetError(error, SystemMessage(errno));
      outcome = ReadOutcome::Refused;
    } else if (n == 0) {
      break;
    } else if (bytes->size() + static_cast<size_t>(n) > maxBytes) {  // grew while being read
      SetError(error, kTooLarge);
      outcome = ReadOutcome::Refused;
    } else {
      bytes->append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (outcome != ReadOutcome::Read) {
    bytes->clear();
    bytes->shrink_to_fit();
  }
  return outcome;
}

bool SaveFileContents(const std::filesystem::path& file, std::string_view bytes,
                      std::string* error) {
  std::filesystem::path target;
  std::string reason;
  if (!ResolveLinks(file, &target, &reason)) {
    SetError(error, "配置文件路径无法解析：" + reason);
    return false;
  }
  struct stat old {};
  bool replacing = ::lstat(target.c_str(), &old) == 0;
  if (!replacing && errno != ENOENT) {
    SetError(error, "配置文件无法访问：" + SystemMessage(errno));
    return false;
  }
  if (replacing && !S_ISREG(old.st_mode)) {
    SetError(error, std::string(kNotRegular) + "：" +
                        (S_ISDIR(old.st_mode) ? SystemMessage(EISDIR) : target.string()));
    return false;
  }
  // Root may write any file, so a file without write bits is refused by its mode as well.
  if (replacing && ((old.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)) {
    SetError(error, "配置文件只读：" + SystemMessage((old.st_mode & 0222) == 0 ? EACCES : errno));
    return false;
  }

  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = TempNameFor(target);
    // O_EXCL with O_CREAT never follows a link at the name, and never reuses a file.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    SetError(error, "写入临时文件失败：" + SystemMessage(errno));
    return false;
  }
  int failure = 0;
  if (replacing) {
    // The owner first: changing it may clear set-id bits that the mode then restores.
    if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only root may give a file away; a plain user's new file stays the user's own.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) failure = errno;
  }
  failure = WriteFlushAndClose(fd, bytes, failure);
  if (failure != 0) {
    ::unlink(temp.c_str());
    SetError(error, "写入临时文件失败：" + SystemMessage(failure));
    return false;
  }
  if (!ReplaceFile(temp, target, &reason)) {
    ::unlink(temp.c_str());
    SetError(error, "替换配置文件失败：" + reason);
    return false;
  }
  return true;
}

#endif

// The lock file's name in the folder it holds.
constexpr const char* kLockFileName = "quillwatch.lock";

#ifdef _WIN32
std::unique_ptr<FolderLock> FolderLock::Take(const std::filesystem::path& folder,
                                             std::string_view holder, std::string* heldBy,
                                             std::string* error) {
  heldBy->clear();
  const std::filesystem::path file = folder / kLockFileName;
  // Shared for reading, so that a second copy can read who holds it; never for writing.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      std::string bytes, ignored;
      ReadRegularFile(file, 256, &bytes, &ignored);
      *heldBy = bytes.empty() ? "?" : bytes;
    } else {
      SetError(error, "cannot open " + file.string());
    }
    return nullptr;
  }
  SetEndOfFile(handle);
  DWORD written = 0;
  WriteFile(handle, holder.data(), static_cast<DWORD>(holder.size()), &written, nullptr);
  return std::unique_ptr<FolderLock>(new FolderLock(reinterpret_cast<std::intptr_t>(handle)));
}

FolderLock::~FolderLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }
#else
std::unique_ptr<FolderLock> FolderLock::Take(const std::filesystem::path& folder,
                                             std::string_view holder, std::string* heldBy,
                                             std::string* error) {
  heldBy->clear();
  const std::filesystem::path file = folder / kLockFileName;
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    SetError(error, file.string() + ": " + std::generic_category().message(errno));
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EWOULDBLOCK) {
      char bytes[256];
      const ssize_t n = pread(fd, bytes, sizeof bytes, 0);
      *heldBy = n > 0 ? std::string(bytes, static_cast<size_t>(n)) : "?";
    } else {
      SetError(error, file.string() + ": " + std::generic_category().message(reason));
    }
    close(fd);
    return nullptr;
  }
  if (ftruncate(fd, 0) != 0 || pwrite(fd, holder.data(), holder.size(), 0) < 0) {
    // The lock holds all the same; only the holder's name is missing.
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() { close(static_cast<int>(handle_)); }

namespace {
sigset_t RequestSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

void BlockProcessRequests() {
  const sigset_t set = RequestSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ProcessRequest WaitForProcessRequest() {
  const sigset_t set = RequestSignals();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) != 0) continue;
    if (signal == SIGHUP) return ProcessRequest::Reload;
    return ProcessRequest::Stop;
  }
}
#endif

#ifdef _WIN32
std::filesystem::path AutostartEntry(std::string_view) { return {}; }

bool StartsAtLogin(std::string_view) { return false; }

bool SetStartAtLogin(std::string_view, std::string_view, const std::filesystem::path&, bool on,
                     std::string* error) {
  if (!on) return true;
  SetError(error, "这个系统上不能设置登录时启动");
  return false;
}
#else
namespace {

// The program's path as an Exec value of a desktop entry: quoted, with the characters the
// quotes keep special escaped, then the string's own escape of the backslash, and % doubled.
std::string ExecValue(const std::filesystem::path& program) {
  std::string quoted = "\"";
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

}  // namespace

std::filesystem::path AutostartEntry(std::string_view name) {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path folder;
  if (configHome != nullptr && *configHome == '/')
    folder = configHome;
  else if (home != nullptr && *home == '/')
    folder = std::filesystem::path(home) / ".config";
  else
    return {};
  return folder / "autostart" / (std::string(name) + ".desktop");
}

bool StartsAtLogin(std::string_view name) {
  const std::filesystem::path entry = AutostartEntry(name);
  std::error_code ec;
  return !entry.empty() && std::filesystem::is_regular_file(entry, ec);
}

bool SetStartAtLogin(std::string_view name, std::string_view displayName,
                     const std::filesystem::path& program, bool on, std::string* error) {
  const std::filesystem::path entry = AutostartEntry(name);
  if (entry.empty()) {
    SetError(error, "找不到用户的配置文件夹（HOME 未设置）");
    return false;
  }
  std::error_code ec;
  if (!on) {
    std::filesystem::remove(entry, ec);
    if (ec) SetError(error, entry.string() + ": " + ec.message());
    return !ec;
  }
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) {
    SetError(error, entry.parent_path().string() + ": " + ec.message());
    return false;
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text.append(displayName).append("\nExec=").append(ExecValue(program));
  text.append("\nIcon=").append(name);
  text.append("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
  std::string reason;
  if (!SaveFileContents(entry, text, &reason)) {
    SetError(error, entry.string() + ": " + reason);
    return false;
  }
  return true;
}
#endif

std::filesystem::path DataDirectoryFor(const std::filesystem::path& programDirectory,
                                       const char* dataHome, const char* home) {
  std::error_code ec;
  const bool installed = programDirectory.filename() == "bin" &&
                         !std::filesystem::exists(programDirectory / "wzconfig.inf", ec);
  if (!installed) return programDirectory;
#ifdef _WIN32
  if (dataHome != nullptr && *dataHome != '\0')
    return std::filesystem::path(dataHome) / "Quillwatch";
#else
  if (dataHome != nullptr && *dataHome == '/')
    return std::filesystem::path(dataHome) / "quillwatch";
  if (home != nullptr && *home == '/')
    return std::filesystem::path(home) / ".local" / "share" / "quillwatch";
#endif
  return programDirectory;
}

std::filesystem::path DataDirectory() {
#ifdef _WIN32
  const std::filesystem::path folder =
      DataDirectoryFor(ProgramDirectory(), std::getenv("APPDATA"), nullptr);
#else
  const std::filesystem::path folder =
      DataDirectoryFor(ProgramDirectory(), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
#endif
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return folder;
}

void NameThisThread(const char* name) {
#ifdef _WIN32
  (void)name;
#else
  char shortName[16] = {};
  std::snprintf(shortName, sizeof shortName, "%s", name);
  pthread_setname_np(pthread_self(), shortName);
#endif
}

}  // namespace qw::platform
