// The few calls that differ between operating systems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qw::platform {

// The folder that holds the running program file.
std::filesystem::path ProgramDirectory();

// The folder the program keeps its files in (wzconfig.inf, the post database): beside the
// program for a copy run from its own folder, or whose folder holds wzconfig.inf; for a program
// installed into a "bin" folder, the user's data folder: $XDG_DATA_HOME/quillwatch, else
// ~/.local/share/quillwatch (%APPDATA%\Quillwatch on Windows), made when missing.
std::filesystem::path DataDirectory();
// The rule itself, for a program in programDirectory with the given environment values
// (nullptr when unset); makes no folder.
std::filesystem::path DataDirectoryFor(const std::filesystem::path& programDirectory,
                                       const char* dataHome, const char* home);

// Puts the file `from` in the place of `to` in one step, so that `to` is either the old
// or the new file, never half of each. Returns false and sets error on failure.
bool ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::string* error);

enum class ReadOutcome { Read, Missing, Refused };
// Reads the whole of `file` (a link to a file counts as the file) when it is a regular file of
// at most maxBytes. Anything else (a folder, a FIFO, a device, a larger file) is refused
// without being waited on or read, and so is a file that cannot be opened: error then says
// why. Missing when there is no such file.
ReadOutcome ReadRegularFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                            std::string* bytes, std::string* error);

// Gives `file` the content `bytes` the way careful editors save: a link is followed to the
// file it names, which is the one replaced; the new content goes into a file created
// exclusively under a unique name beside it (never through a link), takes over the old
// file's mode, is flushed to the disk and renamed over the old file in one step. A target
// that is not a regular file or that is read-only is left as it is and the save fails.
// Another hard link to the old file keeps the old content: a rename cannot update it.
// Returns false with error set to what failed and why; the old file is then unchanged.
bool SaveFileContents(const std::filesystem::path& file, std::string_view bytes,
                      std::string* error);

// Removes what saves of `file` that never ended left beside it: the regular files of its
// folder named as SaveFileContents names its temporary files, however much they hold. A link,
// a folder or anything else of such a name stays, as do all other names and `file` itself.
// A leftover that cannot be removed stays: it costs room, nothing more.
void RemoveSaveLeftovers(const std::filesystem::path& file);

// Holds a folder for one program at a time: a lock on a file in it, which the system lets go
// when the process ends, however it ends. The file names the holder ("quillwatchd 1234") for a
// second program to say who has the folder.
class FolderLock {
 public:
  // Takes the folder for holder; nullptr when another process holds it (heldBy then says who,
  // as that holder wrote it) or the lock file cannot be made (heldBy empty, error set).
  static std::unique_ptr<FolderLock> Take(const std::filesystem::path& folder,
                                          std::string_view holder, std::string* heldBy,
                                          std::string* error);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
};

// For a program without a window: the requests the system sends it to stop (SIGTERM, SIGINT)
// or to read its settings again (SIGHUP). Block them in the calling thread before any other
// thread is started, so that they all inherit it and only WaitForRequest receives them.
enum class ProcessRequest { Stop, Reload };
void BlockProcessRequests();
ProcessRequest WaitForProcessRequest();

// Starting a program when the user logs in: an entry of the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) named name + ".desktop" that runs
// program. Only on systems with such a folder (kStartAtLoginSupported); elsewhere the entry
// is never there and setting it fails.
#ifdef _WIN32
inline constexpr bool kStartAtLoginSupported = false;
#else
inline constexpr bool kStartAtLoginSupported = true;
#endif
std::filesystem::path AutostartEntry(std::string_view name);
bool StartsAtLogin(std::string_view name);
// Writes the entry (on) or removes it (off); false with error set when that failed.
bool SetStartAtLogin(std::string_view name, std::string_view displayName,
                     const std::filesystem::path& program, bool on, std::string* error);

// Names the calling thread for the system's tools (top -H, a debugger); at most 15 bytes are
// kept. Nothing on systems without such names.
void NameThisThread(const char* name);

// Error texts above are the system's own message in UTF-8, after a few words of ours.

}  // namespace qw::platform
