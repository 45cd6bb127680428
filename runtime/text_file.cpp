#include "runtime/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "runtime/numbers.h"

namespace {

// Larger than DOS's 128 bytes: what reaches a file, and when, only shows when a run stops.
constexpr std::size_t BufferSize = std::size_t{64} * 1024;
// Offsets into a message text file are signed 32-bit: a larger file cannot be added to.
constexpr std::uint64_t MaxAppendSize = std::numeric_limits<std::int32_t>::max();

// Failure codes of our own, for misuse that the host never sees.
constexpr int NotOpenForReading = 104;
constexpr int NotOpenForWriting = 105;
constexpr int NotOpen = 103;

int recordedIo = 0;

void Record(int code) {
    if (code != 0) recordedIo = code;
}

void Release(TextFile& file) {
    if (file.Handle != NoHandle && !file.Console) Record(HostClose(file.Handle));
    file.Handle = NoHandle;
    file.Mode = FileMode::Closed;
    file.Begin = file.End = 0;
}

void Start(TextFile& file, FileMode mode, HostHandle handle, std::uint64_t position) {
    file.Handle = handle;
    file.Mode = mode;
    file.Position = position;
    file.Begin = file.End = file.PlainEnd = 0;
    file.HostAtEnd = false;
    if (file.Buffer.size() != BufferSize) file.Buffer.assign(BufferSize, '\0');
}

// Pushes the pending bytes to the file. The console never records a failure: what it shows
// does not decide the fate of a folder.
void WriteOut(TextFile& file) {
    if (file.End == 0) return;
    const std::span<const char> pending(file.Buffer.data(), file.End);
    if (file.Console) {
        (void)HostWrite(file.Handle, pending);
    } else {
        const int code = HostWriteAt(file.Handle, file.Position, pending);
        // A write that a full disk cut short leaves part of an index entry or a message block
        // at the end, which the next run would append behind: cut the file back where it began.
        if (code != 0) (void)HostTruncate(file.Handle, file.Position);
        Record(code);
        file.Position += file.End;
    }
    file.End = 0;
}

// Reads more of the file; false at its end or on a failure, which is recorded.
bool Fill(TextFile& file) {
    if (file.HostAtEnd) return false;
    std::size_t got = 0;
    if (const int code = HostRead(file.Handle, file.Buffer, got); code != 0) {
        Record(code);
        return false;
    }
    file.Begin = 0;
    file.End = got;
    // One look for a Ctrl-Z per load of the buffer spares one per line.
    const auto* ctrlZ = static_cast<const char*>(std::memchr(file.Buffer.data(), CtrlZ, got));
    file.PlainEnd = ctrlZ != nullptr ? static_cast<std::size_t>(ctrlZ - file.Buffer.data()) : got;
    if (got == 0) file.HostAtEnd = true;
    return got != 0;
}

bool CanRead(const TextFile& file) {
    if (recordedIo != 0) return false;
    if (file.Mode != FileMode::Reading) {
        Record(NotOpenForReading);
        return false;
    }
    return true;
}

bool CanWrite(const TextFile& file) {
    if (file.Console) return file.Mode == FileMode::Writing;
    if (recordedIo != 0) return false;
    if (file.Mode != FileMode::Writing) {
        Record(NotOpenForWriting);
        return false;
    }
    return true;
}

void Put(TextFile& file, std::string_view text) {
    // A text that fits the buffer reaches the file in one write, so a run that is killed never
    // leaves half of it behind.
    if (text.size() > file.Buffer.size() - file.End && text.size() <= file.Buffer.size()) {
        WriteOut(file);
    }
    while (!text.empty()) {
        if (file.End == file.Buffer.size()) WriteOut(file);
        const std::size_t room = std::min(text.size(), file.Buffer.size() - file.End);
        std::copy_n(text.data(), room, file.Buffer.data() + file.End);
        file.End += room;
        text.remove_prefix(room);
    }
}

// Where the line that starts at Begin stops: at the first CR or Ctrl-Z, or at the end of what
// the buffer holds.
const char* LineStop(const TextFile& file) {
    const char* begin = file.Buffer.data() + file.Begin;
    const char* plainEnd = file.Buffer.data() + file.PlainEnd;
    const auto* cr = static_cast<const char*>(
        std::memchr(begin, CarriageReturn, static_cast<std::size_t>(plainEnd - begin)));
    return cr != nullptr ? cr : plainEnd;
}

// Moves the whole lines at the front of from's buffer that ReadLine and WriteLine would copy
// unchanged (at most 255 characters, no Ctrl-Z, ending in CR LF), as far as they fit what is
// left of to's buffer; gives the number of bytes moved.
std::size_t MovePlainLines(TextFile& from, TextFile& to) {
    const char* begin = from.Buffer.data() + from.Begin;
    const char* limit = begin + std::min(from.PlainEnd - from.Begin, to.Buffer.size() - to.End);
    const char* at = begin;
    while (at < limit) {
        const auto left = static_cast<std::size_t>(limit - at);
        const auto* cr = static_cast<const char*>(std::memchr(at, CarriageReturn, left));
        if (cr == nullptr || cr + 1 == limit || cr[1] != LineFeed) break;
        if (static_cast<std::size_t>(cr - at) > MaxTextLength) break;
        at = cr + 2;
    }
    const auto moved = static_cast<std::size_t>(at - begin);
    std::copy_n(begin, moved, to.Buffer.data() + to.End);
    from.Begin += moved;
    to.End += moved;
    return moved;
}

}  // namespace

TextFile::~TextFile() {
    if (Handle != NoHandle && !Console) (void)HostClose(Handle);
}

void RecordIo(int code) {
    Record(code);
}

int TakeIo() {
    const int code = recordedIo;
    recordedIo = 0;
    return code;
}

bool IoFailed() {
    return recordedIo != 0;
}

void Assign(TextFile& file, std::string_view name) {
    if (file.Mode != FileMode::Closed) Release(file);
    file.Name.assign(Cut(name, MaxFileNameLength));
}

void Assign(TextFile& file, std::string_view path, std::string_view extension) {
    if (file.Mode != FileMode::Closed) Release(file);
    file.Name.assign(path);
    file.Name.append(extension);
    file.Name.resize(std::min(file.Name.size(), MaxFileNameLength));
}

std::string FolderFileName(std::string_view path, std::string_view extension) {
    std::string name(path);
    name += extension;
    return name;
}

void OpenRead(TextFile& file) {
    if (file.Mode != FileMode::Closed) Close(file);
    HostHandle handle = NoHandle;
    if (const int code = HostOpen(file.Name, HostAccess::Read, handle); code != 0) {
        Record(code);
        return;
    }
    Start(file, FileMode::Reading, handle, 0);
}

void OpenWrite(TextFile& file) {
    if (file.Mode != FileMode::Closed) Close(file);
    HostHandle handle = NoHandle;
    if (const int code = HostCreate(file.Name, handle); code != 0) {
        Record(code);
        return;
    }
    Start(file, FileMode::Writing, handle, 0);
}

void OpenAppend(TextFile& file) {
    if (file.Mode != FileMode::Closed) Close(file);
    HostHandle handle = NoHandle;
    if (const int code = HostOpen(file.Name, HostAccess::ReadWrite, handle); code != 0) {
        Record(code);
        return;
    }
    std::uint64_t size = 0;
    int code = HostFileSize(handle, size);
    if (code == 0 && size > MaxAppendSize) code = EFBIG;
    std::uint64_t end = size;
    if (code == 0 && size > 0) {
        char tail[CtrlZWindow];
        const std::uint64_t start = size - std::min<std::uint64_t>(size, CtrlZWindow);
        std::size_t got = 0;
        code = HostReadAt(handle, start, std::span<char>(tail, size - start), got);
        if (code == 0) {
            const std::size_t cut = AppendCut(std::span<const char>(tail, got));
            if (cut != std::string_view::npos) {
                end = start + cut;
                code = HostTruncate(handle, end);
            }
        }
    }
    if (code != 0) {
        Record(code);
        (void)HostClose(handle);
        return;
    }
    Start(file, FileMode::Writing, handle, end);
}

void OpenUpdate(TextFile& file) {
    if (file.Mode != FileMode::Closed) Close(file);
    HostHandle handle = NoHandle;
    if (const int code = HostOpen(file.Name, HostAccess::ReadWrite, handle); code != 0) {
        Record(code);
        return;
    }
    Start(file, FileMode::Reading, handle, 0);
}

void Close(TextFile& file) {
    if (file.Mode == FileMode::Closed) {
        Record(NotOpen);
        return;
    }
    if (file.Mode == FileMode::Writing) WriteOut(file);
    Release(file);
}

void Flush(TextFile& file) {
    if (file.Mode == FileMode::Writing) WriteOut(file);
}

namespace {

// What is buffered goes to the file first; a flush after a failure would put less on the disk
// than it claims, so it is not made.
void Sync(TextFile& file, int (*hostSync)(HostHandle)) {
    if (file.Mode == FileMode::Closed) {
        Record(NotOpen);
        return;
    }
    if (file.Mode == FileMode::Writing) WriteOut(file);
    if (recordedIo == 0) Record(hostSync(file.Handle));
}

}  // namespace

void SyncData(TextFile& file) {
    Sync(file, HostSyncData);
}

void SyncFile(TextFile& file) {
    Sync(file, HostSyncFile);
}

void SyncDirectory(const TextFile& file) {
    if (recordedIo == 0) Record(HostSyncDirectory(file.Name));
}

void CutAt(TextFile& file, std::uint64_t size) {
    OpenUpdate(file);
    if (recordedIo != 0) return;
    Record(HostTruncate(file.Handle, size));
    Release(file);
}

void Erase(TextFile& file) {
    Record(HostErase(file.Name));
}

void Rename(TextFile& file, std::string_view newName) {
    const std::string target(Cut(newName, MaxFileNameLength));
    if (const int code = HostRename(file.Name, target); code != 0) {
        Record(code);
        return;
    }
    file.Name = target;
}

void ReadLine(TextFile& file, std::string& line) {
    line.clear();
    if (!CanRead(file)) return;
    for (;;) {
        if (file.Begin == file.End && !Fill(file)) return;
        const char* begin = file.Buffer.data() + file.Begin;
        const char* end = file.Buffer.data() + file.End;
        const char* stop = LineStop(file);
        const std::size_t room = MaxTextLength - line.size();
        line.append(begin, std::min(room, static_cast<std::size_t>(stop - begin)));
        file.Begin = static_cast<std::size_t>(stop - file.Buffer.data());
        if (stop == end) continue;
        if (*stop == CtrlZ) return;
        ++file.Begin;  // the CR
        if (file.Begin == file.End && !Fill(file)) return;
        if (file.Buffer[file.Begin] == LineFeed) ++file.Begin;
        return;
    }
}

bool AtEnd(TextFile& file) {
    if (!CanRead(file)) return true;
    if (file.Begin == file.End && !Fill(file)) return true;
    return file.Buffer[file.Begin] == CtrlZ;
}

void CopyLines(TextFile& from, TextFile& to) {
    std::string line;
    while (!AtEnd(from)) {
        // Plain lines go across a buffer at a time; any other line, and one that does not fit,
        // the way a single line goes.
        if (to.Mode == FileMode::Writing && !to.Console && MovePlainLines(from, to) > 0) continue;
        ReadLine(from, line);
        WriteLine(to, line);
    }
}

std::uint64_t CopyHeldLines(TextFile& from, TextFile& to, std::string& held,
                            std::string_view stop) {
    std::uint64_t written = 0;
    std::string_view current = held;
    bool fromBuffer = false;
    // Each turn reads the next line only where ReadLine would take it unchanged and AtEnd would
    // then answer from the buffer: a plain line with a byte other than Ctrl-Z behind it.
    while (recordedIo == 0 && from.Mode == FileMode::Reading) {
        const char* begin = from.Buffer.data() + from.Begin;
        const auto left = from.PlainEnd - from.Begin;
        const auto* cr = static_cast<const char*>(std::memchr(begin, CarriageReturn, left));
        if (cr == nullptr || cr + 2 >= begin + left || cr[1] != LineFeed) break;
        const std::string_view next(begin, static_cast<std::size_t>(cr - begin));
        if (next.size() > MaxTextLength || next == stop) break;
        WriteLine(to, current);
        ++written;
        current = next;
        fromBuffer = true;
        from.Begin += next.size() + 2;
    }
    if (fromBuffer) held.assign(current);
    return written;
}

void Write(TextFile& file, std::string_view text) {
    if (!CanWrite(file)) return;
    Put(file, text);
    if (file.Device) WriteOut(file);
}

void WriteLine(TextFile& file, std::string_view text) {
    if (!CanWrite(file)) return;
    if (!file.Console && text.size() + 2 <= file.Buffer.size() - file.End) {
        // Nearly every line fits what is left of the buffer: it and its line end go in at once.
        char* at = std::copy_n(text.data(), text.size(), file.Buffer.data() + file.End);
        at[0] = CarriageReturn;
        at[1] = LineFeed;
        file.End += text.size() + 2;
        return;
    }
    Put(file, text);
    if (file.Console) {
        // The console is the host's: its lines end the host's way, and each shows when it ends.
        Put(file, "\n");
        WriteOut(file);
        return;
    }
    Put(file, "\r\n");
}

void WriteNumber(TextFile& file, std::int64_t value, int width) {
    Write(file, FormatNumber(value, width));
}

bool PushesOut(const TextFile& file, std::size_t size) {
    return size > file.Buffer.size() - file.End;
}

std::uint64_t WritePosition(const TextFile& file) {
    return file.Position + file.End;
}

bool ReadsBackExactly(TextFile& file) {
    std::uint64_t cutAt = NothingToCut;
    return ReadsBackExactly(file, AllLines, cutAt);
}

bool ReadsBackExactly(TextFile& file, std::uint64_t lines, std::uint64_t& cutAt) {
    cutAt = NothingToCut;
    if (file.Handle == NoHandle) return false;
    std::uint64_t size = 0;
    if (const int code = HostFileSize(file.Handle, size); code != 0) {
        Record(code);
        return false;
    }
    std::vector<char> chunk(BufferSize);
    std::uint64_t end = size;
    const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, CtrlZWindow);
    std::size_t got = 0;
    if (const int code = HostReadAt(file.Handle, tailStart,
                                    std::span<char>(chunk.data(), size - tailStart), got);
        code != 0) {
        Record(code);
        return false;
    }
    if (const std::size_t cut = AppendCut(std::span<const char>(chunk.data(), got));
        cut != std::string_view::npos) {
        end = tailStart + cut;
    }
    std::size_t lineLength = 0;
    bool afterCr = false;
    std::uint64_t linesSeen = 0;
    for (std::uint64_t offset = 0; offset < end;) {
        if (linesSeen == lines) {
            cutAt = offset;
            return true;
        }
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, BufferSize));
        if (const int code =
                HostReadAt(file.Handle, offset, std::span<char>(chunk.data(), want), got);
            code != 0) {
            Record(code);
            return false;
        }
        if (got == 0) return false;  // the file shrank under us
        // One look for a Ctrl-Z per piece; it only counts where it lies among the lines checked.
        const auto* ctrlZ = static_cast<const char*>(std::memchr(chunk.data(), CtrlZ, got));
        const std::size_t plain =
            ctrlZ != nullptr ? static_cast<std::size_t>(ctrlZ - chunk.data()) : got;
        // From one CR to the next: every CR is followed by an LF, and no line runs past 255.
        std::size_t i = 0;
        while (i < got) {
            if (afterCr) {
                if (chunk[i] != LineFeed) return false;
                afterCr = false;
                lineLength = 0;
                ++i;
                if (++linesSeen == lines) break;
                continue;
            }
            const char* at = chunk.data() + i;
            const auto* cr = static_cast<const char*>(std::memchr(at, CarriageReturn, got - i));
            const auto run =
                static_cast<std::size_t>((cr != nullptr ? cr : chunk.data() + got) - at);
            if (plain >= i && plain < i + run) return false;
            lineLength += run;
            if (lineLength > MaxTextLength) return false;
            i += run;
            if (cr != nullptr) {
                afterCr = true;
                ++i;
            }
        }
        offset += i;
    }
    return !afterCr && lineLength == 0;
}

TextFile& StandardOutput() {
    static TextFile output;
    if (output.Mode == FileMode::Closed) {
        output.Console = true;
        output.Name = "standard output";
        Start(output, FileMode::Writing, HostStandardOutput(), 0);
        output.Device = HostIsCharacterDevice(output.Handle);
    }
    return output;
}
