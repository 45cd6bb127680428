// Scratch directories, whole files and snapshots of what a directory holds.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// A fresh directory under the system's temporary directory, removed again with everything in
// it. Its name is short and lower case, an ordinary DOS directory name, and every link on its
// path is resolved, as the program sees its working directory.
struct Scratch {
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::filesystem::path Root;
};

// Entries of a directory by relative path, each with its bytes. A directory's path ends in "/"
// and gives nothing; an entry that is neither gives "[not a regular file]". A file too large to
// hold gives a description of its size, modification time, first and last bytes instead.
using Files = std::map<std::string, std::string>;

enum class SnapshotScope {
    Tree,          // every entry under the directory, at any depth
    RegularFiles,  // only the regular files directly in it, as a folder directory's files
};

[[nodiscard]] Files TakeSnapshot(const std::filesystem::path& root,
                                 SnapshotScope scope = SnapshotScope::Tree);

// The bytes of a file, or nothing when it does not open.
[[nodiscard]] std::optional<std::string> FileBytes(const std::filesystem::path& file);
// The bytes of a file, empty when it cannot be read.
[[nodiscard]] std::string ReadWhole(const std::filesystem::path& file);
// Writes the file anew with these bytes; false when that fails.
bool WriteWhole(const std::filesystem::path& file, std::string_view bytes);
// Whether anything, a dangling link too, stands at this path.
[[nodiscard]] bool Exists(const std::filesystem::path& path);
// Removes everything inside the directory, which stays.
void ClearDirectory(const std::filesystem::path& directory);
