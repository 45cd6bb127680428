// The least that a conversion can do on this machine. For every saved folder of the current
// directory it makes the file operations that each conversion makes, in the same order and
// with the same bytes: per message the ".tmp" probe and create, the body written to it, the
// ".cnf" size search, the open for appending with its look at the last 128 bytes, the header
// lines, the close and reopen, the body copied back, the closes and the erase, the index entry;
// per folder the index probe or check, the index copy with its new count, the two renames, the
// erase and the time setting. It flushes where a conversion flushes: the message text before
// index entries go out (when an entry fills the index buffer, and before the index is closed),
// the index copy before the renames, the directory after them, the index after its date. What to write comes from the plans of the generator: it reads no
// header line, resolves no name, checks no result that a conversion would check.
//
//   refolder_bench_floor PLANDIR
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/plan.h"

namespace {

constexpr std::size_t BufferSize = std::size_t{64} * 1024;
constexpr std::size_t TailWindow = 128;

[[noreturn]] void Die(const std::string& what) {
    std::perror(what.c_str());
    std::exit(1);
}

// Output collected in a buffer and written where the file's end stands.
struct Out {
    int Fd = -1;
    std::uint64_t Position = 0;
    std::size_t Length = 0;
    std::vector<char> Buffer = std::vector<char>(BufferSize);
};

void WriteOut(Out& out) {
    std::size_t done = 0;
    while (done < out.Length) {
        const ssize_t n = pwrite(out.Fd, out.Buffer.data() + done, out.Length - done,
                                 static_cast<off_t>(out.Position + done));
        if (n <= 0) Die("pwrite");
        done += static_cast<std::size_t>(n);
    }
    out.Position += out.Length;
    out.Length = 0;
}

void Put(Out& out, std::string_view bytes) {
    if (bytes.size() > BufferSize - out.Length && bytes.size() <= BufferSize) WriteOut(out);
    while (!bytes.empty()) {
        if (out.Length == BufferSize) WriteOut(out);
        const std::size_t room = std::min(bytes.size(), BufferSize - out.Length);
        std::memcpy(out.Buffer.data() + out.Length, bytes.data(), room);
        out.Length += room;
        bytes.remove_prefix(room);
    }
}

// The saved folder, read front to back in buffer-sized pieces.
struct In {
    int Fd = -1;
    std::uint64_t Position = 0;  // file offset of Buffer[0]
    std::size_t Length = 0;
    std::vector<char> Buffer = std::vector<char>(BufferSize);
};

void ReadMore(In& in) {
    in.Position += in.Length;
    const ssize_t n = read(in.Fd, in.Buffer.data(), BufferSize);
    if (n <= 0) Die("read of a saved folder");
    in.Length = static_cast<std::size_t>(n);
}

void CopyPiece(In& in, const PlanPiece& piece, Out& out) {
    std::uint64_t offset = piece.Offset;
    std::uint64_t left = piece.Length;
    while (left > 0) {
        if (offset >= in.Position + in.Length) {
            ReadMore(in);
            continue;
        }
        const std::size_t from = static_cast<std::size_t>(offset - in.Position);
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, in.Length - from));
        Put(out, std::string_view(in.Buffer.data() + from, take));
        offset += take;
        left -= take;
    }
    if (piece.AddLineEnd) Put(out, "\r\n");
}

int OpenOrDie(const std::string& name, int flags) {
    const int fd = open(name.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) Die(name);
    return fd;
}

void CloseOrDie(int fd) {
    if (close(fd) != 0) Die("close");
}

// Opens an existing file for appending: its size, then a look at its last bytes for an
// end-of-file Ctrl-Z.
std::uint64_t OpenAppend(const std::string& name, int& fd) {
    fd = OpenOrDie(name, O_RDWR);
    struct stat info {};
    if (fstat(fd, &info) != 0) Die("fstat");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    char tail[TailWindow];
    const std::uint64_t start = size - std::min<std::uint64_t>(size, TailWindow);
    if (size > 0 && pread(fd, tail, size - start, static_cast<off_t>(start)) < 0) Die("pread");
    return size;
}

std::string FiveDigits(std::uint32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05u", n & 0xFFFFU);
    return digits;
}

void ConvertFolder(const std::string& planDir, const std::string& savName) {
    const std::string base = savName.substr(0, savName.size() - 4);
    const std::string cnf = base + ".cnf";
    const std::string idx = base + ".idx";
    const std::string tmp = base + ".tmp";
    const std::string swp = base + ".swp";

    const std::string planName = planDir + "/" + base + ".plan";
    const int planFd = OpenOrDie(planName, O_RDONLY);
    struct stat planInfo {};
    if (fstat(planFd, &planInfo) != 0) Die(planName);
    const auto planSize = static_cast<std::size_t>(planInfo.st_size);
    void* mapped = mmap(nullptr, planSize, PROT_READ, MAP_PRIVATE, planFd, 0);
    if (mapped == MAP_FAILED) Die(planName);
    CloseOrDie(planFd);
    PlanReader plan{static_cast<const char*>(mapped)};
    if (plan.U32() != PlanMagic) Die(planName);
    const std::uint32_t messages = plan.U32();
    const std::uint64_t savSize = plan.U64();

    In sav;
    sav.Fd = OpenOrDie(savName, O_RDONLY);

    Out index;
    std::uint32_t count = 0;
    index.Fd = open(idx.c_str(), O_RDONLY | O_CLOEXEC);
    if (index.Fd < 0) {
        index.Fd = OpenOrDie(idx, O_RDWR | O_CREAT | O_EXCL);
        Put(index, "00000\r\n");
        WriteOut(index);
    } else {
        std::vector<char> first(BufferSize);
        if (read(index.Fd, first.data(), BufferSize) < 5) Die(idx);
        count = static_cast<std::uint32_t>(std::atoi(std::string(first.data(), 5).c_str()));
        CloseOrDie(index.Fd);
        index.Position = OpenAppend(idx, index.Fd);
    }

    Out temp;
    Out text;
    bool textOnDisk = true;
    for (std::uint32_t m = 0; m < messages; ++m) {
        const std::string_view head = plan.Bytes();
        const std::string_view longSubject = plan.Bytes();
        const std::uint32_t pieces = plan.U32();

        if (const int probe = open(tmp.c_str(), O_RDWR | O_CLOEXEC); probe >= 0) Die(tmp);
        temp.Fd = OpenOrDie(tmp, O_RDWR | O_CREAT | O_EXCL);
        temp.Position = 0;
        std::uint64_t bodySize = 0;
        for (std::uint32_t p = 0; p < pieces; ++p) {
            const PlanPiece piece = plan.Piece();
            CopyPiece(sav, piece, temp);
            bodySize += piece.Length + (piece.AddLineEnd ? 2 : 0);
        }
        const std::string_view entryLines = plan.Bytes();

        struct stat info {};
        std::uint64_t offset = 0;
        if (stat(cnf.c_str(), &info) != 0) {
            text.Fd = OpenOrDie(cnf, O_RDWR | O_CREAT | O_EXCL);
        } else {
            offset = OpenAppend(cnf, text.Fd);
        }
        text.Position = offset;
        Put(text, head);
        WriteOut(text);
        CloseOrDie(text.Fd);
        text.Position = OpenAppend(cnf, text.Fd);

        WriteOut(temp);
        CloseOrDie(temp.Fd);
        temp.Fd = OpenOrDie(tmp, O_RDONLY);
        Put(text, longSubject);
        // The body goes straight from the temporary file into the output buffer.
        for (std::uint64_t left = bodySize; left > 0;) {
            if (text.Length == BufferSize) WriteOut(text);
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, BufferSize - text.Length));
            const ssize_t n = read(temp.Fd, text.Buffer.data() + text.Length, want);
            if (n <= 0) Die("read of the temporary file");
            text.Length += static_cast<std::size_t>(n);
            left -= static_cast<std::uint64_t>(n);
        }
        WriteOut(text);
        const std::string entry = std::to_string(offset) + "\r\n" + std::string(entryLines);
        textOnDisk = entry.size() > BufferSize - index.Length;
        if (textOnDisk && fdatasync(text.Fd) != 0) Die("fdatasync");
        CloseOrDie(text.Fd);
        CloseOrDie(temp.Fd);
        if (unlink(tmp.c_str()) != 0) Die(tmp);

        Put(index, entry);
        ++count;
    }
    // A conversion reads its saved folder to the end.
    while (sav.Position + sav.Length < savSize) ReadMore(sav);
    CloseOrDie(sav.Fd);
    if (!textOnDisk) {
        const int fd = OpenOrDie(cnf, O_RDWR);
        if (fdatasync(fd) != 0) Die("fdatasync");
        CloseOrDie(fd);
    }
    WriteOut(index);
    CloseOrDie(index.Fd);
    munmap(mapped, planSize);

    // The index copy with its new count line.
    const std::uint64_t indexSize = index.Position;
    const int from = OpenOrDie(idx, O_RDONLY);
    temp.Fd = OpenOrDie(tmp, O_RDWR | O_CREAT | O_EXCL);
    temp.Position = 0;
    for (std::uint64_t done = 0; done < indexSize;) {
        const ssize_t n = read(from, temp.Buffer.data(), BufferSize);
        if (n <= 0) Die("read of the index");
        if (done == 0) std::memcpy(temp.Buffer.data(), FiveDigits(count).data(), 5);
        temp.Length = static_cast<std::size_t>(n);
        WriteOut(temp);
        done += static_cast<std::uint64_t>(n);
    }
    CloseOrDie(from);
    if (fdatasync(temp.Fd) != 0) Die("fdatasync");
    CloseOrDie(temp.Fd);

    if (renameat2(AT_FDCWD, idx.c_str(), AT_FDCWD, swp.c_str(), RENAME_NOREPLACE) != 0) Die(idx);
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, idx.c_str(), RENAME_NOREPLACE) != 0) Die(tmp);
    const int dirFd = OpenOrDie(".", O_RDONLY | O_DIRECTORY);
    if (fsync(dirFd) != 0) Die("fsync of the directory");
    CloseOrDie(dirFd);
    if (unlink(swp.c_str()) != 0) Die(swp);

    const int textFd = OpenOrDie(cnf, O_RDONLY);
    const int indexFd = OpenOrDie(idx, O_RDONLY);
    struct stat info {};
    if (fstat(textFd, &info) != 0) Die(cnf);
    const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
    if (futimens(indexFd, times) != 0) Die(idx);
    if (fsync(indexFd) != 0) Die("fsync");
    CloseOrDie(textFd);
    CloseOrDie(indexFd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: refolder_bench_floor PLANDIR\n", stderr);
        return 2;
    }
    // The one directory search of a run.
    std::vector<std::string> folders;
    DIR* dir = opendir(".");
    if (dir == nullptr) Die(".");
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() > 4 && name.substr(name.size() - 4) == ".sav") folders.emplace_back(name);
    }
    closedir(dir);
    std::sort(folders.begin(), folders.end());
    for (const auto& folder : folders) ConvertFolder(argv[1], folder);
    return 0;
}
