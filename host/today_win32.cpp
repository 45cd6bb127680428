// Today's services on Windows: paths are the host's own, UTF-8 inside the program and UTF-16 at
// the system, converted here and nowhere else. The arguments come from the wide command line and
// their wildcards are expanded here, since cmd.exe leaves that to the program; a console window
// gets its own wide characters, a pipe or a file the bytes as they are.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// After windows.h, whose types it takes.
#include <shellapi.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "host/today.h"

// The C runtime must not expand wildcards in argv: the arguments are taken from the wide command
// line and expanded here, by one rule on every Windows.
extern "C" {
int _dowildcard = 0;
}

namespace {

// 100-nanosecond steps between 1601-01-01, where file times start, and 1970-01-01.
constexpr std::int64_t EpochDifference = 116'444'736'000'000'000;
constexpr std::int64_t TicksPerSecond = 10'000'000;

// The most that one call of ReadFile, WriteFile or WriteConsoleW is given.
constexpr std::size_t MostPerCall = std::size_t{1} << 30;
constexpr std::size_t MostPerConsoleCall = std::size_t{16} * 1024;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int Fail(DWORD code) {
    return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_GEN_FAILURE);
}
int LastError() {
    return Fail(GetLastError());
}

HANDLE HandleOf(const PathFile& file) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is kept as the number it is.
    return reinterpret_cast<HANDLE>(file.Handle);
}

void Hold(PathFile& file, HANDLE handle) {
    file.Handle = reinterpret_cast<std::intptr_t>(handle);
    file.Position = 0;
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    (void)MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    (void)WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// A path as the system takes it. An empty path is the working directory, as "." is.
std::wstring SystemPath(std::string_view path) {
    return path.empty() ? std::wstring(L".") : Wide(path);
}

std::int64_t TicksOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                     time.dwLowDateTime) -
           EpochDifference;
}

void PutTime(const FILETIME& time, PathInfo& info) {
    const std::int64_t ticks = TicksOf(time);
    std::int64_t seconds = ticks / TicksPerSecond;
    std::int64_t rest = ticks % TicksPerSecond;
    if (rest < 0) {
        rest += TicksPerSecond;
        --seconds;
    }
    info.Seconds = seconds;
    info.Nanoseconds = rest * 100;
}

bool IsMissing(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
           code == ERROR_INVALID_NAME || code == ERROR_INVALID_DRIVE || code == ERROR_BAD_NETPATH ||
           code == ERROR_BAD_NET_NAME;
}

// Something stands at the name, whatever it is: the answer to a create that was refused.
bool Taken(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Describe(DWORD attributes, std::uint64_t size, const FILETIME& written, PathInfo& info) {
    const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    info.Kind = directory                                   ? PathKind::Directory
                : (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::Other
                                                            : PathKind::File;
    info.Size = directory ? 0 : size;
    // The attribute keeps no one from making names in a directory.
    info.ReadOnly = !directory && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    PutTime(written, info);
}

// What a link points at: its own attributes only say that it is a link.
int FollowLink(const std::wstring& path, PathInfo& info) {
    HANDLE target = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return IsMissing(code) ? 0 : Fail(code);
    }
    BY_HANDLE_FILE_INFORMATION data{};
    int code = 0;
    if (GetFileInformationByHandle(target, &data)) {
        const std::uint64_t size =
            (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        Describe(data.dwFileAttributes, size, data.ftLastWriteTime, info);
        if (GetFileType(target) != FILE_TYPE_DISK) info.Kind = PathKind::Other;
    } else {
        code = LastError();
    }
    CloseHandle(target);
    return code;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Writes all of data to a pipe, a file or a console as bytes.
int WriteAll(HANDLE handle, std::span<const char> data) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    while (!data.empty()) {
        const auto want = static_cast<DWORD>(std::min(data.size(), MostPerCall));
        DWORD written = 0;
        if (!WriteFile(handle, data.data(), want, &written, nullptr)) return LastError();
        if (written == 0) return ERROR_WRITE_FAULT;
        data = data.subspan(written);
    }
    return 0;
}

// How much of bytes is whole UTF-8 characters: a character cut at the end waits for the rest.
std::size_t WholeCharacters(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xF0 && byte <= 0xF4  ? 4
                                   : byte >= 0xE0 && byte < 0xF0 ? 3
                                   : byte >= 0xC2 && byte < 0xE0 ? 2
                                                                 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Text for a console window, which takes wide characters whatever its code page.
int WriteConsoleText(HANDLE console, std::string_view text) {
    const std::wstring wide = Wide(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        std::size_t count = std::min(rest.size(), MostPerConsoleCall);
        // Both halves of a surrogate pair go in one call.
        if (count < rest.size() && IS_HIGH_SURROGATE(rest[count - 1])) --count;
        DWORD written = 0;
        if (!WriteConsoleW(console, rest.data(), static_cast<DWORD>(count), &written, nullptr)) {
            return LastError();
        }
        if (written == 0) return ERROR_WRITE_FAULT;
        rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
    }
    return 0;
}

// A stream of UTF-8 text: the end of a character that the last write cut in two.
struct TextStream {
    DWORD Which;
    std::string Pending;
};

TextStream& OutputStream() {
    static TextStream stream{STD_OUTPUT_HANDLE, {}};
    return stream;
}

TextStream& ErrorStream() {
    static TextStream stream{STD_ERROR_HANDLE, {}};
    return stream;
}

int WriteText(TextStream& stream, std::string_view text) {
    HANDLE handle = GetStdHandle(stream.Which);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
        return WriteAll(handle, text);
    }
    std::string whole = std::move(stream.Pending);
    stream.Pending.clear();
    whole += text;
    const std::size_t cut = WholeCharacters(whole);
    stream.Pending.assign(whole, cut);
    whole.resize(cut);
    return WriteConsoleText(handle, whole);
}

// Where an argument's last component starts: behind its last separator, or behind a drive.
std::size_t NameStart(std::wstring_view argument) {
    const std::size_t separator = argument.find_last_of(L"\\/");
    if (separator != std::wstring_view::npos) return separator + 1;
    return argument.size() >= 2 && argument[1] == L':' ? 2 : 0;
}

// Two characters alike whatever their letter case, as the file system compares names.
bool SameLetter(wchar_t a, wchar_t b) {
    return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// "*" stands for any run of characters and "?" for one, whatever their letter case; "?" takes a
// character outside the basic plane whole, both halves of its pair.
bool Matches(std::wstring_view pattern, std::wstring_view name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starAt = std::wstring_view::npos;
    std::size_t resumeAt = 0;
    const auto one = [&](std::size_t at) {
        return at + 1 < name.size() && IS_HIGH_SURROGATE(name[at]) && IS_LOW_SURROGATE(name[at + 1])
                   ? 2
                   : 1;
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() && pattern[p] == L'?') {
            ++p;
            n += one(n);
        } else if (p < pattern.size() && SameLetter(pattern[p], name[n])) {
            ++p;
            ++n;
        } else if (starAt != std::wstring_view::npos) {
            p = starAt + 1;
            resumeAt += one(resumeAt);
            n = resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The files that an argument's last component matches, with its directory part in front and in
// byte order of their UTF-8 names; the argument itself when none does.
void Expand(std::wstring_view argument, std::vector<std::string>& arguments) {
    const std::size_t nameStart = NameStart(argument);
    const std::wstring_view pattern = argument.substr(nameStart);
    if (pattern.find_first_of(L"*?") == std::wstring_view::npos) {
        arguments.push_back(Utf8(argument));
        return;
    }
    const std::wstring directory(argument.substr(0, nameStart));
    const std::wstring all = directory + L"*";
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileExW(all.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    std::vector<std::string> names;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view name(found.cFileName);
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            if (Matches(pattern, name)) names.push_back(Utf8(name));
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    if (names.empty()) {
        arguments.push_back(Utf8(argument));
        return;
    }
    std::sort(names.begin(), names.end());
    const std::string front = Utf8(directory);
    std::transform(names.begin(), names.end(), std::back_inserter(arguments),
                   [&front](const std::string& name) { return front + name; });
}

// The words of the system's own messages, for codes that have no line of ours.
std::string SystemText(DWORD code) {
    wchar_t* text = nullptr;
    constexpr DWORD Flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // English, as the program's own words are; the user's language where Windows has no English.
    const DWORD english = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    DWORD length = 0;
    for (const DWORD language : {english, DWORD{0}}) {
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the call's own convention.
        length = FormatMessageW(Flags, nullptr, code, language, reinterpret_cast<LPWSTR>(&text), 0,
                                nullptr);
        if (length != 0 && text != nullptr) break;
    }
    std::string result;
    if (length != 0 && text != nullptr) result = Utf8(std::wstring_view(text, length));
    if (text != nullptr) LocalFree(text);
    // A line of ours ends without a full stop or a line end.
    while (!result.empty() &&
           (result.back() == ' ' || result.back() == '\r' || result.back() == '\n')) {
        result.pop_back();
    }
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result.empty() ? "error " + std::to_string(code) : result;
}

// The words of the POSIX host for the codes that it has words for, so that a message about a
// missing or refused file reads the same on every host; nothing for any other code.
const char* PosixWords(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:  // no file has such a name
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
            return "Permission denied";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "File exists";
        case ERROR_DIRECTORY:
            return "Not a directory";
        case ERROR_DIR_NOT_EMPTY:
            return "Directory not empty";
        case ERROR_INVALID_HANDLE:
            return "Bad file descriptor";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "Too many open files";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "Cannot allocate memory";
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return "No space left on device";
        case ERROR_WRITE_PROTECT:
            return "Read-only file system";
        case ERROR_NOT_SAME_DEVICE:
            return "Invalid cross-device link";
        case ERROR_FILENAME_EXCED_RANGE:
            return "File name too long";
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return "Broken pipe";
        case ERROR_INVALID_PARAMETER:
            return "Invalid argument";
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
        case ERROR_CRC:
        case ERROR_IO_DEVICE:
            return "Input/output error";
        default:
            return nullptr;
    }
}

}  // namespace

std::string HostPathErrorText(int code) {
    if (code == PathNotRegular) return "not a regular file";
    if (code == PathExists) return "already exists";
    const auto systemCode = static_cast<DWORD>(code);
    const char* words = PosixWords(systemCode);
    return words != nullptr ? std::string(words) : SystemText(systemCode);
}

int HostPathInfo(std::string_view path, PathInfo& info) {
    info = PathInfo{};
    const std::wstring wide = SystemPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD code = GetLastError();
        return IsMissing(code) ? 0 : Fail(code);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FollowLink(wide, info);
    const std::uint64_t size =
        (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    Describe(data.dwFileAttributes, size, data.ftLastWriteTime, info);
    return 0;
}

int HostListDirectory(std::string_view path, std::vector<std::string>& names) {
    names.clear();
    std::wstring all = SystemPath(path);
    if (all.back() != L'\\' && all.back() != L'/' && all.back() != L':') all += L'\\';
    all += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileExW(all.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A drive's root has no "." and "..": when it is empty, nothing at all is found.
        const DWORD attributes = GetFileAttributesW(SystemPath(path).c_str());
        if (code == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return 0;
        }
        return Fail(code);
    }
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") names.push_back(Utf8(name));
    } while (FindNextFileW(find, &found));
    const DWORD code = GetLastError();
    FindClose(find);
    return code == ERROR_NO_MORE_FILES ? 0 : Fail(code);
}

int HostMakeDirectory(std::string_view path) {
    const std::wstring wide = SystemPath(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return 0;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return PathExists;
    return code == ERROR_ACCESS_DENIED && Taken(wide) ? PathExists : Fail(code);
}

int HostOpenPath(std::string_view path, PathFile& file) {
    (void)HostClosePath(file);
    const std::wstring wide = SystemPath(path);
    // Opening reads nothing, so a pipe or a device is refused below before anything waits on it.
    HANDLE opened = CreateFileW(wide.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A directory does not open as a file: the system says the access is denied.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (code == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return PathNotRegular;
        }
        return Fail(code);
    }
    int code = 0;
    FILE_BASIC_INFO basic{};
    const bool disk = GetFileType(opened) == FILE_TYPE_DISK;
    if (disk && !GetFileInformationByHandleEx(opened, FileBasicInfo, &basic, sizeof basic)) {
        code = LastError();
    } else if (!disk || (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        code = PathNotRegular;
    }
    if (code != 0) {
        CloseHandle(opened);
        return code;
    }
    Hold(file, opened);
    return 0;
}

int HostReadPath(const PathFile& file, std::uint64_t offset, std::span<char> buffer,
                 std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        OVERLAPPED at = At(offset + got);
        const auto want = static_cast<DWORD>(std::min(buffer.size() - got, MostPerCall));
        DWORD read = 0;
        if (!ReadFile(HandleOf(file), buffer.data() + got, want, &read, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            return Fail(code);
        }
        if (read == 0) break;
        got += read;
    }
    return 0;
}

int HostPathSize(const PathFile& file, std::uint64_t& size) {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(HandleOf(file), &length)) return LastError();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
}

int HostCreatePath(std::string_view path, PathFile& file) {
    (void)HostClosePath(file);
    const std::wstring wide = SystemPath(path);
    // CREATE_NEW never replaces. The file may be renamed while it is open, hence the sharing.
    HANDLE created = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) return PathExists;
        // A directory of the name is refused as an access, not as a name that is taken.
        return code == ERROR_ACCESS_DENIED && Taken(wide) ? PathExists : Fail(code);
    }
    Hold(file, created);
    return 0;
}

int HostWritePath(PathFile& file, std::span<const char> data) {
    while (!data.empty()) {
        OVERLAPPED at = At(file.Position);
        const auto want = static_cast<DWORD>(std::min(data.size(), MostPerCall));
        DWORD written = 0;
        if (!WriteFile(HandleOf(file), data.data(), want, &written, &at)) return LastError();
        if (written == 0) return ERROR_DISK_FULL;
        file.Position += written;
        data = data.subspan(written);
    }
    return 0;
}

int HostSyncPath(const PathFile& file) {
    if (FlushFileBuffers(HandleOf(file))) return 0;
    if (GetLastError() != ERROR_ACCESS_DENIED) return LastError();
    // Flushing takes write access, which a file opened for reading lacks: a second handle to
    // the same file puts the same file on the disk.
    HANDLE writer = ReOpenFile(HandleOf(file), GENERIC_WRITE, ShareAll, 0);
    if (writer == INVALID_HANDLE_VALUE) return LastError();
    int code = FlushFileBuffers(writer) ? 0 : LastError();
    if (!CloseHandle(writer) && code == 0) code = LastError();
    return code;
}

int HostSetPathTime(const PathFile& file, std::int64_t seconds) {
    // File times cannot go before 1601 or past the year 30828.
    constexpr std::int64_t Earliest = -EpochDifference / TicksPerSecond;
    constexpr std::int64_t Latest =
        (std::numeric_limits<std::int64_t>::max() - EpochDifference) / TicksPerSecond;
    if (seconds < Earliest || seconds > Latest) return ERROR_INVALID_PARAMETER;
    const auto ticks = static_cast<std::uint64_t>(seconds * TicksPerSecond + EpochDifference);
    FILETIME time{};
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFU);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    // Access and change alike, as on POSIX.
    if (SetFileTime(HandleOf(file), nullptr, &time, &time)) return 0;
    if (GetLastError() != ERROR_ACCESS_DENIED) return LastError();
    HANDLE setter = ReOpenFile(HandleOf(file), FILE_WRITE_ATTRIBUTES, ShareAll, 0);
    if (setter == INVALID_HANDLE_VALUE) return LastError();
    int code = SetFileTime(setter, nullptr, &time, &time) ? 0 : LastError();
    if (!CloseHandle(setter) && code == 0) code = LastError();
    return code;
}

int HostClosePath(PathFile& file) {
    if (!file.IsOpen()) return 0;
    HANDLE handle = HandleOf(file);
    file.Handle = -1;
    return CloseHandle(handle) ? 0 : LastError();
}

int HostReplacePath(std::string_view from, std::string_view to) {
    // Write-through: the rename is on the disk before the call returns.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
}

int HostRemovePath(std::string_view path) {
    return DeleteFileW(Wide(path).c_str()) ? 0 : LastError();
}

int HostSyncDirectoryPath(std::string_view path) {
    // NTFS keeps the names of a directory in its journal, and a rename with write-through is on
    // the disk already; a flush of the directory is asked for where the volume takes one. Some
    // file systems cannot flush a directory by itself, and a directory need not grant the write
    // access that a flush takes: neither is a failure, since nothing more can be done.
    HANDLE directory = CreateFileW(SystemPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        return code == ERROR_ACCESS_DENIED ? 0 : Fail(code);
    }
    int code = 0;
    if (!FlushFileBuffers(directory)) {
        const DWORD failure = GetLastError();
        if (failure != ERROR_INVALID_FUNCTION && failure != ERROR_NOT_SUPPORTED &&
            failure != ERROR_INVALID_PARAMETER && failure != ERROR_ACCESS_DENIED) {
            code = Fail(failure);
        }
    }
    if (!CloseHandle(directory) && code == 0) code = LastError();
    return code;
}

std::vector<std::string> HostToolArguments(int /*argc*/, char** /*argv*/) {
    // The wide command line, not the C runtime's argv in the ANSI code page, which cannot spell
    // every name.
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr) return arguments;
    for (int i = 1; i < count; ++i) Expand(words[i], arguments);
    LocalFree(static_cast<HLOCAL>(words));
    return arguments;
}

bool HostOutputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int HostWriteOutputText(std::string_view text) {
    return WriteText(OutputStream(), text);
}

void HostWriteErrorText(std::string_view text) {
    (void)WriteText(ErrorStream(), text);
}

int HostWriteOutputBytes(std::span<const char> bytes) {
    return WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

int HostFullPath(std::string_view path, std::string& full) {
    full.clear();
    const std::wstring wide = SystemPath(path);
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return LastError();
    std::wstring buffer(length, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), length, buffer.data(), nullptr);
    if (got == 0 || got >= length) return LastError();
    buffer.resize(got);
    full = Utf8(buffer);
    return 0;
}

std::string_view HostPathSeparators() {
    return "\\/";
}

bool HostNamesMayHoldColon() {
    // A colon in a name on NTFS names a stream of the file in front of it.
    return false;
}
