/*
 * Gives tests a private directory and a way to compare its contents before and after a run.
 * TakeSnapshot walks the tree through Snap, which stores each file's bytes by way of Contents, or
 * a short description when the file is very large. The reading helpers turn failure into an empty
 * result, so a caller that must tell a missing file from an empty one needs FileBytes or Exists.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files larger than this are described, not held: sparse files of gigabytes stay cheap.
constexpr std::uintmax_t LargeFile = std::uintmax_t{64} << 20;
constexpr std::size_t LargeFileEdge = 4096;

// pread takes its own offset, so the two reads of one descriptor do not depend on each other. A
// failed read gives an empty string.
std::string ReadAt(int fd, off_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const ssize_t got = pread(fd, bytes.data(), count, offset);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

std::string DescribeLarge(const fs::path& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) close(fd);
        return "[unreadable large file]";
    }
    std::ostringstream text;
    // The middle of the file is not compared. The modification time is part of the text so that a
    // write there can still show as a difference.
    text << "[large file of " << info.st_size << " bytes, modified " << info.st_mtim.tv_sec << "."
         << info.st_mtim.tv_nsec << ", begins " << ReadAt(fd, 0, LargeFileEdge) << ", ends "
         << ReadAt(fd, info.st_size - static_cast<off_t>(LargeFileEdge), LargeFileEdge) << "]";
    close(fd);
    return text.str();
}

std::string Contents(const fs::path& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    // Exactly 64 MiB is still read whole; one byte more is described. That limit also keeps the
    // offset of the last 4096 bytes from going below zero.
    return !error && size > LargeFile ? DescribeLarge(file) : ReadWhole(file);
}

// Calls itself for subdirectories and passes root on unchanged, so that names stay relative to
// where the snapshot began.
void Snap(const fs::path& root, const fs::path& directory, SnapshotScope scope, Files& files) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    for (const auto& path : entries) {
        const std::string name = path.lexically_relative(root).generic_string();
        // Does not follow links. A link to a directory is therefore not entered, which rules out
        // endless loops, and in the Tree scope it is recorded as not a regular file.
        const auto status = fs::symlink_status(path, error);
        if (fs::is_regular_file(status)) {
            files[name] = Contents(path);
        } else if (scope == SnapshotScope::RegularFiles) {
            continue;
        } else if (fs::is_directory(status)) {
            // The slash keeps an empty directory apart from an empty file of the same name.
            files[name + "/"] = "";
            Snap(root, path, scope, files);
        } else {
            files[name] = "[not a regular file]";
        }
    }
}

// Lower-case letters and digits, so that no two scratch directories differ only in case.
std::string ScratchName() {
    static std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(getpid())};
    static constexpr char Characters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = "rf";
    // Six characters out of 36 give about 2.2 billion names, and with "rf" a length of 8. The
    // subtraction leaves out the array's closing NUL.
    for (int i = 0; i < 6; ++i) name += Characters[random() % (sizeof Characters - 1)];
    return name;
}

}  // namespace

Scratch::Scratch() {
    std::error_code error;
    fs::path base = fs::temp_directory_path(error);
    if (error) base = "/tmp";
    for (;;) {
        const fs::path made = base / ScratchName();
        // mkdir both tests and claims the name in one step. When another process already has it,
        // the call fails with EEXIST and the loop tries a new name.
        if (mkdir(made.c_str(), 0700) == 0) {
            Root = fs::canonical(made, error);
            if (error) Root = made;
            return;
        }
        if (errno != EEXIST) {
            // Nothing can be tested without it, and writing elsewhere instead would be worse.
            std::fprintf(stderr, "cannot make a scratch directory in %s: %s\n", base.c_str(),
                         std::strerror(errno));
            std::abort();
        }
    }
}

Scratch::~Scratch() {
    std::error_code error;
    // The error is dropped, because a destructor must not throw.
    fs::remove_all(Root, error);
}

Files TakeSnapshot(const fs::path& root, SnapshotScope scope) {
    Files files;
    Snap(root, root, scope, files);
    return files;
}

std::optional<std::string> FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string ReadWhole(const fs::path& file) {
    return FileBytes(file).value_or("");
}

bool WriteWhole(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a write that fails this late still shows in the result.
    out.close();
    return out.good();
}

bool Exists(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

void ClearDirectory(const fs::path& directory) {
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        // A separate error code, so that one entry that cannot be removed does not end the loop.
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}
