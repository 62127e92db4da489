// The few calls that differ between operating systems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qw::platform {

// The folder that holds the running program file.
std::filesystem::path ProgramDirectory();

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

// Error texts above are the system's own message in UTF-8, after a few words of ours.

}  // namespace qw::platform
