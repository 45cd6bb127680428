// The DOS services on Windows. Drives and their current directories are the system's own. Names
// are bytes of the OEM code page, as DOS had them, converted from and to UTF-16 here and nowhere
// else. A search reads the directory itself and matches with the DOS rules, and every name that
// is opened is first looked up as the entry's own name, so that the short names Windows makes up
// for long ones are never seen or opened. Paths go to the system with the "\\?\" prefix: no
// component is trimmed of dots or blanks, "/" separates nothing and no name means a device.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <unordered_map>

#include "host/dos_names.h"
#include "host/dos_search.h"
#include "host/host.h"

// The C runtime must not expand wildcards in the command line: the program reads the raw tail
// and searches with the DOS rules itself.
extern "C" {
int _dowildcard = 0;
}

namespace {

// Stands for a character that the OEM code page cannot spell. DEL is no DOS name character, so
// a name holding it is invisible to a search, and a path holding it names nothing.
constexpr char Unspellable = '\x7F';
// The current drive when the current directory has no drive letter (a UNC path): no drive.
constexpr char NoDrive = '@';

// How long an erase waits, at most, for a scanner or indexer that holds the file for a moment.
constexpr int EraseTries = 40;
constexpr DWORD EraseWaitMs = 25;

// 100-nanosecond steps between 1601-01-01 and 1970-01-01, the epoch of HostFileTime.
constexpr std::int64_t EpochDifference = 116'444'736'000'000'000;
constexpr std::int64_t TicksPerSecond = 10'000'000;

// The class of the erase that frees the name at once. The mingw-w64 headers hide it behind a
// Windows version they never define, though Windows 10 has it; its number is fixed.
constexpr auto DispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

int Fail(DWORD code) {
    return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_GEN_FAILURE);
}
int LastError() {
    return Fail(GetLastError());
}

bool IsAscii(std::wstring_view text) {
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// OEM bytes as UTF-16; fails for a text that holds the stand-in for an unspellable character.
bool ToWide(std::string_view oem, std::wstring& wide) {
    wide.clear();
    if (oem.find(Unspellable) != std::string_view::npos) return false;
    if (oem.empty()) return true;
    if (std::all_of(oem.begin(), oem.end(), [](char c) { return (c & 0x80) == 0; })) {
        wide.assign(oem.begin(), oem.end());
        return true;
    }
    const int size = static_cast<int>(oem.size());
    const int length =
        MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, oem.data(), size, nullptr, 0);
    if (length <= 0) return false;
    wide.resize(static_cast<std::size_t>(length));
    return MultiByteToWideChar(CP_OEMCP, MB_ERR_INVALID_CHARS, oem.data(), size, wide.data(),
                               length) == length;
}

// UTF-16 as OEM bytes, without best-fit look-alikes: false when the code page cannot spell the
// text exactly. Every unspellable character is left as the stand-in.
bool ToOem(std::wstring_view wide, std::string& oem) {
    oem.clear();
    if (IsAscii(wide)) {
        oem.assign(wide.begin(), wide.end());
        return true;
    }
    const bool utf8 = GetOEMCP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const char stand[] = {Unspellable, '\0'};
    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    int length = WideCharToMultiByte(CP_OEMCP, flags, wide.data(), size, nullptr, 0,
                                     utf8 ? nullptr : stand, utf8 ? nullptr : &usedDefault);
    if (length <= 0) {
        // Only UTF-8 fails outright, for a broken surrogate pair: mark each such character.
        for (const wchar_t c : wide) oem += c < 0x80 ? static_cast<char>(c) : Unspellable;
        return false;
    }
    oem.resize(static_cast<std::size_t>(length));
    length = WideCharToMultiByte(CP_OEMCP, flags, wide.data(), size, oem.data(), length,
                                 utf8 ? nullptr : stand, utf8 ? nullptr : &usedDefault);
    if (length <= 0 || usedDefault) return false;
    // A code page may still map two characters to one byte: only a round trip proves it exact.
    std::wstring back;
    return ToWide(oem, back) && back == wide;
}

bool EqualIgnoringCaseWide(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (Windows takes the superscript digits too), CONIN$
// and CONOUT$, with any extension: opening one of them reaches a device, not a file.
bool IsDeviceName(std::wstring_view name) {
    std::wstring base(name.substr(0, name.find(L'.')));
    std::transform(base.begin(), base.end(), base.begin(), [](wchar_t c) {
        return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
    });
    if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
        base == L"CONOUT$") {
        return true;
    }
    if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) {
        return false;
    }
    const wchar_t digit = base[3];
    return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
}

// One component of a DOS path as the system's name; fails for what can name no entry.
bool ComponentName(std::string_view component, std::wstring& wide) {
    if (component.empty() || component == "." || component == ".." ||
        component.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return false;
    }
    return ToWide(component, wide) && !IsDeviceName(wide);
}

// Where the process works, read once: the program never changes it. Directory is the long
// form of the current directory, "X:\..." or a UNC path.
struct WorkingPlace {
    char Drive = NoDrive;
    std::wstring Directory;
};

const WorkingPlace& Working() {
    static const WorkingPlace place = [] {
        WorkingPlace found;
        std::wstring current(MAX_PATH, L'\0');
        for (;;) {
            const DWORD length =
                GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
            if (length == 0) return found;
            if (length < current.size()) {
                current.resize(length);
                break;
            }
            current.resize(length);
        }
        // A directory entered by its short name shows by its own names.
        std::wstring longForm(current.size() + 1, L'\0');
        for (int tries = 0; tries < 3; ++tries) {
            const DWORD length = GetLongPathNameW(current.c_str(), longForm.data(),
                                                  static_cast<DWORD>(longForm.size()));
            if (length == 0) break;
            if (length < longForm.size()) {
                longForm.resize(length);
                current = longForm;
                break;
            }
            longForm.resize(length);
        }
        if (current.size() >= 3 && current[1] == L':' && current[2] == L'\\' &&
            ((current[0] >= L'A' && current[0] <= L'Z') ||
             (current[0] >= L'a' && current[0] <= L'z'))) {
            found.Drive = UpperAscii(static_cast<char>(current[0]));
        }
        found.Directory = current;
        return found;
    }();
    return place;
}

bool IsDriveLetter(char drive) {
    return drive >= 'A' && drive <= 'Z';
}

// The current directory of a drive in DOS form, from its root: the process's own for the
// current drive, the "=X:" entry that cmd.exe keeps for any other, else the drive's root.
int DriveDirectory(char drive, std::string& directory) {
    drive = UpperAscii(drive);
    if (!IsDriveLetter(drive)) return ERROR_INVALID_DRIVE;
    std::wstring path;
    const auto& working = Working();
    if (drive == working.Drive) {
        path = working.Directory;
    } else {
        const wchar_t name[] = {L'=', static_cast<wchar_t>(drive), L':', L'\0'};
        wchar_t value[MAX_PATH];
        const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
        if (length > 0 && length < MAX_PATH) path.assign(value, length);
        const bool onDrive = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                             UpperAscii(static_cast<char>(path[0])) == drive;
        if (!onDrive) {
            const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
            if (GetDriveTypeW(root) == DRIVE_NO_ROOT_DIR) return ERROR_INVALID_DRIVE;
            path.assign(root);
        }
    }
    std::wstring_view rest(path);
    rest.remove_prefix(3);
    while (!rest.empty() && rest.back() == L'\\') rest.remove_suffix(1);
    // A component the code page cannot spell keeps its stand-in, so that the path finds nothing
    // rather than some other directory.
    (void)ToOem(rest, directory);
    return 0;
}

// A DOS path taken apart: the system's path of the directory that holds its last component
// ("\\?\X:\..." without a trailing "\"), the directory's DOS form as the key of what is
// remembered about it, and the last component as given.
struct ResolvedPath {
    std::wstring Directory;
    std::string DosDirectory;
    std::string Name;
};

// The directories resolved so far, by their upper-case DOS form: each component checked to be
// an entry's own name, and spelled as the entry is. The spelling only spares the system a
// search for the right letter case; the system still finds every path by itself.
std::unordered_map<std::string, std::wstring>& ResolvedDirectories() {
    static std::unordered_map<std::string, std::wstring> directories;
    return directories;
}
constexpr std::size_t MaxResolvedDirectories = 64;

// An entry's own name, the one thing a directory lookup is asked for here. A name that is only
// a short name made up for another entry finds nothing.
int LookUpOwn(const std::wstring& directory, const std::wstring& name, WIN32_FIND_DATAW& found) {
    const std::wstring path = directory + L'\\' + name;
    HANDLE find =
        FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    FindClose(find);
    if (!EqualIgnoringCaseWide(found.cFileName, name)) return ERROR_FILE_NOT_FOUND;
    return 0;
}

// Splits a DOS path and resolves its directories (drive, then each component as an own name).
int Resolve(std::string_view path, ResolvedPath& resolved) {
    char drive = Working().Drive;
    if (path.size() >= 2 && path[1] == ':') {
        drive = UpperAscii(path[0]);
        path.remove_prefix(2);
    }
    if (!IsDriveLetter(drive)) return ERROR_INVALID_DRIVE;
    if (path.empty()) return ERROR_FILE_NOT_FOUND;
    std::string full(1, drive);
    full += ':';
    if (path.front() != '\\') {
        std::string current;
        if (const int code = DriveDirectory(drive, current); code != 0) return code;
        full += '\\';
        full += current;
    }
    if (path.front() != '\\' && full.size() > 3) full += '\\';
    full += path;
    const auto lastSlash = full.rfind('\\');
    resolved.Name = full.substr(lastSlash + 1);
    resolved.DosDirectory = UpperAscii(std::string_view(full).substr(0, lastSlash));

    auto& known = ResolvedDirectories();
    if (const auto found = known.find(resolved.DosDirectory); found != known.end()) {
        resolved.Directory = found->second;
        return 0;
    }
    std::wstring directory = L"\\\\?\\";
    directory += static_cast<wchar_t>(drive);
    directory += L':';
    std::string_view rest = std::string_view(resolved.DosDirectory).substr(2);
    if (!rest.empty()) rest.remove_prefix(1);  // the root's "\"
    // The working directory is known by its own names already; only what lies below it is
    // looked up.
    const auto& working = Working();
    if (drive == working.Drive) {
        std::string workingDos;
        (void)ToOem(std::wstring_view(working.Directory).substr(3), workingDos);
        while (!workingDos.empty() && workingDos.back() == '\\') workingDos.pop_back();
        const std::string workingUpper = UpperAscii(workingDos);
        if (!workingUpper.empty() && rest.substr(0, workingUpper.size()) == workingUpper &&
            (rest.size() == workingUpper.size() || rest[workingUpper.size()] == '\\') &&
            workingDos.find(Unspellable) == std::string::npos) {
            std::wstring_view own(working.Directory);
            own.remove_prefix(2);
            while (!own.empty() && own.back() == L'\\') own.remove_suffix(1);
            directory += own;
            rest.remove_prefix(workingUpper.size());
            if (!rest.empty()) rest.remove_prefix(1);
        }
    }
    while (!rest.empty()) {
        const auto slash = rest.find('\\');
        const std::string_view component = rest.substr(0, slash);
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        std::wstring name;
        if (!ComponentName(component, name)) return ERROR_PATH_NOT_FOUND;
        WIN32_FIND_DATAW found{};
        if (const int code = LookUpOwn(directory, name, found); code != 0) {
            return code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_PATH_NOT_FOUND;
        directory += L'\\';
        directory += found.cFileName;
    }
    if (known.size() >= MaxResolvedDirectories) known.clear();
    known.emplace(resolved.DosDirectory, directory);
    resolved.Directory = std::move(directory);
    return 0;
}

// The own spellings of the entries the program has seen in one directory, the one its folders
// are in, by upper-case DOS name. A new file of a folder is spelled like the folder's saved
// folder; an existing one is asked for by its own spelling, which spares Wine a search for the
// right letter case on a Unix file system.
struct Spellings {
    std::string DosDirectory;
    std::unordered_map<std::string, std::string> ByName;
};

Spellings& KnownSpellings() {
    static Spellings spellings;
    return spellings;
}

std::unordered_map<std::string, std::string>& SpellingsIn(const std::string& dosDirectory) {
    auto& spellings = KnownSpellings();
    if (spellings.DosDirectory != dosDirectory) {
        spellings.DosDirectory = dosDirectory;
        spellings.ByName.clear();
    }
    return spellings.ByName;
}

void Remember(const ResolvedPath& where, const std::string& own) {
    SpellingsIn(where.DosDirectory)[UpperAscii(own)] = own;
}

void Forget(const ResolvedPath& where) {
    SpellingsIn(where.DosDirectory).erase(UpperAscii(where.Name));
}

// How to spell a new entry of the name: like its folder's saved folder when there is one.
std::string NewSpelling(const ResolvedPath& where) {
    const std::string upper = UpperAscii(where.Name);
    const std::string saved = upper.substr(0, upper.find('.')) + ".SAV";
    const auto& names = SpellingsIn(where.DosDirectory);
    if (const auto known = names.find(saved); known != names.end()) {
        return SpellLike(where.Name, known->second);
    }
    std::wstring savedName;
    WIN32_FIND_DATAW found{};
    std::string own;
    if (!ToWide(saved, savedName) || LookUpOwn(where.Directory, savedName, found) != 0 ||
        !ToOem(found.cFileName, own)) {
        return where.Name;
    }
    Remember(where, own);
    return SpellLike(where.Name, own);
}

// The system's path of an entry spelled so.
int EntryPath(const ResolvedPath& where, const std::string& spelling, std::wstring& path) {
    std::wstring name;
    if (!ComponentName(spelling, name)) return ERROR_FILE_NOT_FOUND;
    path = where.Directory;
    path += L'\\';
    path += name;
    return 0;
}

// An existing entry, found by its own name.
struct ExistingEntry {
    std::wstring Path;
    std::string Own;  // the name as the entry spells it, in the OEM code page
    DWORD Attributes = 0;
    std::uint32_t Size = 0;
};

// Finds an existing entry by its own name. A name the program has seen as an entry's own is
// asked for as it is spelled; any other is looked up in the directory too, so that a short name
// made for another entry finds nothing.
int FindExisting(const ResolvedPath& where, ExistingEntry& entry) {
    std::wstring asked;
    if (!ComponentName(where.Name, asked)) return ERROR_FILE_NOT_FOUND;
    const auto& names = SpellingsIn(where.DosDirectory);
    const auto known = names.find(UpperAscii(where.Name));
    std::wstring spelled;
    const bool own = known != names.end() && ToWide(known->second, spelled) &&
                     EqualIgnoringCaseWide(spelled, asked);
    entry.Path = where.Directory + L'\\' + (own ? spelled : asked);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(entry.Path.c_str(), GetFileExInfoStandard, &data)) {
        const int code = LastError();
        Forget(where);
        return code;
    }
    entry.Attributes = data.dwFileAttributes;
    entry.Size = data.nFileSizeLow;
    if (own) {
        entry.Own = known->second;
        return 0;
    }
    WIN32_FIND_DATAW found{};
    if (const int code = LookUpOwn(where.Directory, asked, found); code != 0) return code;
    if (!ToOem(found.cFileName, entry.Own)) return ERROR_FILE_NOT_FOUND;
    entry.Path = where.Directory + L'\\' + found.cFileName;
    entry.Attributes = found.dwFileAttributes;
    entry.Size = found.nFileSizeLow;
    Remember(where, entry.Own);
    return 0;
}

// The DOS search rule for attributes: hidden, system and directory entries are seen only when
// the mask asks for them; ordinary and read-only files always.
bool AttributesMatch(DWORD attributes, std::uint8_t mask) {
    constexpr DWORD Hidden = FILE_ATTRIBUTE_HIDDEN;
    constexpr DWORD System = FILE_ATTRIBUTE_SYSTEM;
    constexpr DWORD Directory = FILE_ATTRIBUTE_DIRECTORY;
    if ((attributes & Hidden) != 0 && (mask & 0x02) == 0) return false;
    if ((attributes & System) != 0 && (mask & 0x04) == 0) return false;
    if ((attributes & Directory) != 0 && (mask & 0x10) == 0) return false;
    return true;
}

int FindExact(const ResolvedPath& where, std::uint8_t mask, HostSearch& search) {
    ExistingEntry entry;
    if (const int code = FindExisting(where, entry); code != 0) return code;
    if (!IsDosName(entry.Own)) return ERROR_FILE_NOT_FOUND;
    if (AttributesMatch(entry.Attributes, mask)) {
        search.Matches.push_back({UpperAscii(entry.Own), entry.Size});
    }
    return 0;
}

int FindMatching(const ResolvedPath& where, std::uint8_t mask, HostSearch& search) {
    // No DOS name holds these: a pattern with one finds nothing, even where a "*" in front of it
    // would make the rest of its part not count.
    if (where.Name.find_first_of(std::string_view("/\0\x7F", 3)) != std::string::npos) {
        return ERROR_FILE_NOT_FOUND;
    }
    WIN32_FIND_DATAW found{};
    const std::wstring all = where.Directory + L"\\*";
    HANDLE find = FindFirstFileExW(all.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return LastError();
    auto& spellings = SpellingsIn(where.DosDirectory);
    DWORD code = 0;
    std::string own;
    do {
        const std::wstring_view name(found.cFileName);
        if (!ToOem(name, own) || !IsDosName(own) || IsDeviceName(name)) continue;
        const std::string upper = UpperAscii(own);
        if (!MatchesDosPattern(where.Name, upper)) continue;
        spellings[upper] = own;
        if (AttributesMatch(found.dwFileAttributes, mask)) {
            search.Matches.push_back({upper, found.nFileSizeLow});
        }
    } while (FindNextFileW(find, &found));
    code = GetLastError();
    FindClose(find);
    // A directory that cannot be read whole fails rather than hiding a folder.
    if (code != ERROR_NO_MORE_FILES) return Fail(code);
    // Each DOS name once, where a directory that tells letter case apart holds two spellings.
    OrderMatches(search.Matches);
    return 0;
}

// The files the program has open, by handle number. The program keeps each file's position
// itself: every read and write names its offset, so a read at an offset never moves it.
struct HeldFile {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    std::uint64_t Position = 0;
};

std::vector<HeldFile>& HeldFiles() {
    static std::vector<HeldFile> files;
    return files;
}

// Handle 0 is standard output.
constexpr HostHandle OutputHandle = 0;

HeldFile* FileOf(HostHandle handle) {
    auto& files = HeldFiles();
    if (files.empty()) files.push_back({GetStdHandle(STD_OUTPUT_HANDLE), 0});
    if (handle < 0 || static_cast<std::size_t>(handle) >= files.size()) return nullptr;
    HeldFile& file = files[static_cast<std::size_t>(handle)];
    return file.Handle == INVALID_HANDLE_VALUE ? nullptr : &file;
}

HostHandle Keep(HANDLE handle) {
    auto& files = HeldFiles();
    (void)FileOf(OutputHandle);
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (files[i].Handle == INVALID_HANDLE_VALUE) {
            files[i] = {handle, 0};
            return static_cast<HostHandle>(i);
        }
    }
    files.push_back({handle, 0});
    return static_cast<HostHandle>(files.size() - 1);
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

int ReadAt(HANDLE handle, std::uint64_t offset, std::span<char> buffer, std::size_t& got) {
    got = 0;
    while (got < buffer.size()) {
        OVERLAPPED at = At(offset + got);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - got, 1U << 30));
        DWORD read = 0;
        if (!ReadFile(handle, buffer.data() + got, want, &read, &at)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            return Fail(code);
        }
        if (read == 0) break;
        got += read;
    }
    return 0;
}

// Opens what is there as a disk file only: a directory, pipe or device is refused.
int OpenDiskFile(const std::wstring& path, DWORD access, DWORD disposition, HostHandle& handle) {
    HANDLE opened =
        CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return LastError();
    FILE_BASIC_INFO info{};
    int code = 0;
    if (GetFileType(opened) == FILE_TYPE_DISK &&
        !GetFileInformationByHandleEx(opened, FileBasicInfo, &info, sizeof info)) {
        code = LastError();
    } else {
        // Read-only holds whoever runs the program, as the DOS attribute did.
        const bool writing = (access & GENERIC_WRITE) != 0 && disposition == OPEN_EXISTING;
        const DWORD refused = FILE_ATTRIBUTE_DIRECTORY | (writing ? FILE_ATTRIBUTE_READONLY : 0);
        if (GetFileType(opened) != FILE_TYPE_DISK || (info.FileAttributes & refused) != 0) {
            code = ERROR_ACCESS_DENIED;
        }
    }
    if (code != 0) {
        CloseHandle(opened);
        return code;
    }
    handle = Keep(opened);
    return 0;
}

// Whether the volume has refused to erase a file that others hold open (Wine, FAT, Windows
// before 10): then an erase waits until it holds the file alone.
bool& NoEraseWhileOpen() {
    static bool refused = false;
    return refused;
}

// Erases so that the name is free at once for the next create, also while a virus scanner or
// the search indexer holds the file for a moment: where the volume can, the name goes at once
// whoever holds the file; elsewhere the erase waits, a short and bounded while, until it holds
// the file alone, so that no other handle keeps the name "delete pending".
int EraseNow(const std::wstring& path) {
    constexpr DWORD Everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int attempt = 1;; ++attempt) {
        const bool alone = NoEraseWhileOpen();
        HANDLE file = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, alone ? 0 : Everyone,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code != ERROR_SHARING_VIOLATION || attempt >= EraseTries) return Fail(code);
            Sleep(EraseWaitMs);
            continue;
        }
        bool erased = false;
        if (alone) {
            FILE_DISPOSITION_INFO classic{};
            classic.DeleteFile = TRUE;
            erased = SetFileInformationByHandle(file, FileDispositionInfo, &classic,
                                                sizeof classic) != 0;
        } else {
            FILE_DISPOSITION_INFO_EX posix{};
            posix.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
            erased = SetFileInformationByHandle(file, DispositionInfoEx, &posix, sizeof posix) != 0;
        }
        const DWORD code = erased ? 0 : GetLastError();
        if (!CloseHandle(file) && erased) return LastError();
        if (erased) return 0;
        if (alone) return Fail(code);
        NoEraseWhileOpen() = true;
    }
}

HostFileTime FromFileTime(const FILETIME& time) {
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime) -
        EpochDifference;
    std::int64_t seconds = ticks / TicksPerSecond;
    std::int64_t rest = ticks % TicksPerSecond;
    if (rest < 0) {
        rest += TicksPerSecond;
        --seconds;
    }
    return {seconds, rest * 100};
}

FILETIME ToFileTime(const HostFileTime& time) {
    const auto ticks = static_cast<std::uint64_t>(time.Seconds * TicksPerSecond +
                                                  time.Nanoseconds / 100 + EpochDifference);
    FILETIME converted{};
    converted.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFU);
    converted.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return converted;
}

// The program's name in front of the command line, skipped as the C runtime skips it: up to
// the first blank or tab outside double quotes.
std::wstring_view CommandTail(std::wstring_view line) {
    bool quoted = false;
    std::size_t at = 0;
    for (; at < line.size(); ++at) {
        const wchar_t c = line[at];
        if (c == L'"') quoted = !quoted;
        if (!quoted && (c == L' ' || c == L'\t')) break;
    }
    return line.substr(at);
}

BOOL WINAPI OnBreak(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    TerminateProcess(GetCurrentProcess(), 255);
    return TRUE;
}

}  // namespace

char HostCurrentDrive() {
    return Working().Drive;
}

int HostCurrentDirectory(char drive, std::string& directory) {
    return DriveDirectory(drive, directory);
}

int HostFindFirst(std::string_view pattern, std::uint8_t mask, HostSearch& search,
                  HostEntry& entry) {
    search = HostSearch{};
    ResolvedPath where;
    if (const int code = Resolve(pattern, where); code != 0) return code;
    return FirstMatch(HasWildcards(where.Name) ? FindMatching(where, mask, search)
                                               : FindExact(where, mask, search),
                      search, entry);
}

int HostFindNext(HostSearch& search, HostEntry& entry) {
    return NextMatch(search, entry);
}

int HostOpen(std::string_view name, HostAccess access, HostHandle& handle) {
    ResolvedPath where;
    if (const int code = Resolve(name, where); code != 0) return code;
    ExistingEntry entry;
    if (const int code = FindExisting(where, entry); code != 0) return code;
    const DWORD rights = access == HostAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    return OpenDiskFile(entry.Path, rights, OPEN_EXISTING, handle);
}

int HostCreate(std::string_view name, HostHandle& handle) {
    ResolvedPath where;
    if (const int code = Resolve(name, where); code != 0) return code;
    const std::string spelling = NewSpelling(where);
    std::wstring path;
    if (const int code = EntryPath(where, spelling, path); code != 0) return code;
    // CREATE_NEW never replaces: a name that is taken, even as another file's short name, fails.
    if (const int code = OpenDiskFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, handle);
        code != 0) {
        return code;
    }
    Remember(where, spelling);
    return 0;
}

int HostRead(HostHandle handle, std::span<char> buffer, std::size_t& got) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    if (const int code = ReadAt(file->Handle, file->Position,
                                buffer.first(std::min<std::size_t>(buffer.size(), 1U << 30)), got);
        code != 0) {
        return code;
    }
    file->Position += got;
    return 0;
}

int HostReadAt(HostHandle handle, std::uint64_t offset, std::span<char> buffer, std::size_t& got) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    return ReadAt(file->Handle, offset, buffer, got);
}

int HostWriteAt(HostHandle handle, std::uint64_t offset, std::span<const char> data) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    while (!data.empty()) {
        OVERLAPPED at = At(offset);
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(file->Handle, data.data(), want, &written, &at)) return LastError();
        if (written == 0) return ERROR_DISK_FULL;
        offset += written;
        data = data.subspan(written);
    }
    return 0;
}

int HostWrite(HostHandle handle, std::span<const char> data) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    // The console's lines end in CR LF, as DOS wrote them.
    std::string text;
    if (handle == OutputHandle) {
        text.reserve(data.size() + data.size() / 16);
        for (const char c : data) {
            if (c == '\n') text += '\r';
            text += c;
        }
        data = text;
    }
    while (!data.empty()) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1U << 30));
        DWORD written = 0;
        if (!WriteFile(file->Handle, data.data(), want, &written, nullptr)) return LastError();
        if (written == 0) return ERROR_DISK_FULL;
        data = data.subspan(written);
    }
    return 0;
}

int HostFileSize(HostHandle handle, std::uint64_t& size) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file->Handle, &length)) return LastError();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
}

int HostTruncate(HostHandle handle, std::uint64_t size) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFileInformationByHandle(file->Handle, FileEndOfFileInfo, &end, sizeof end)) {
        return LastError();
    }
    return 0;
}

int HostClose(HostHandle handle) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr || handle == OutputHandle) return ERROR_INVALID_HANDLE;
    HANDLE closing = file->Handle;
    *file = HeldFile{};
    if (!CloseHandle(closing)) return LastError();
    return 0;
}

int HostSyncData(HostHandle handle) {
    return HostSyncFile(handle);
}

int HostSyncFile(HostHandle handle) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    if (FlushFileBuffers(file->Handle)) return 0;
    if (GetLastError() != ERROR_ACCESS_DENIED) return LastError();
    // Flushing takes a handle with write access, and the file may be open for reading only: a
    // second handle to the same file puts the same file on the disk.
    HANDLE writer = ReOpenFile(file->Handle, GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE) return LastError();
    int code = FlushFileBuffers(writer) ? 0 : LastError();
    if (!CloseHandle(writer) && code == 0) code = LastError();
    return code;
}

int HostSyncDirectory(std::string_view name) {
    ResolvedPath where;
    if (const int code = Resolve(name, where); code != 0) return code;
    std::wstring path = where.Directory;
    if (path.back() == L':') path += L'\\';  // a drive's root
    HANDLE directory = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Flushing a directory needs write access to it, which a file system may not give.
        return code == ERROR_ACCESS_DENIED ? 0 : Fail(code);
    }
    int code = 0;
    if (!FlushFileBuffers(directory)) {
        const DWORD failure = GetLastError();
        // Some file systems cannot put a directory on the disk by itself.
        if (failure != ERROR_INVALID_FUNCTION && failure != ERROR_NOT_SUPPORTED &&
            failure != ERROR_INVALID_PARAMETER && failure != ERROR_ACCESS_DENIED) {
            code = Fail(failure);
        }
    }
    if (!CloseHandle(directory) && code == 0) code = LastError();
    return code;
}

bool HostIsCharacterDevice(HostHandle handle) {
    HeldFile* file = FileOf(handle);
    return file != nullptr && GetFileType(file->Handle) == FILE_TYPE_CHAR;
}

HostHandle HostStandardOutput() {
    return OutputHandle;
}

int HostRename(std::string_view from, std::string_view to) {
    ResolvedPath source;
    if (const int code = Resolve(from, source); code != 0) return code;
    ExistingEntry entry;
    if (const int code = FindExisting(source, entry); code != 0) return code;
    ResolvedPath target;
    if (const int code = Resolve(to, target); code != 0) return code;
    const std::string spelling = NewSpelling(target);
    std::wstring targetPath;
    if (const int code = EntryPath(target, spelling, targetPath); code != 0) return code;
    // Without MOVEFILE_REPLACE_EXISTING a rename never replaces; write-through puts it on the
    // disk before it returns.
    if (!MoveFileExW(entry.Path.c_str(), targetPath.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return LastError();
    }
    Forget(source);
    Remember(target, spelling);
    return 0;
}

int HostErase(std::string_view name) {
    ResolvedPath where;
    if (const int code = Resolve(name, where); code != 0) return code;
    ExistingEntry entry;
    if (const int code = FindExisting(where, entry); code != 0) return code;
    if ((entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ERROR_ACCESS_DENIED;
    if ((entry.Attributes & FILE_ATTRIBUTE_READONLY) != 0) return ERROR_ACCESS_DENIED;
    if (const int code = EraseNow(entry.Path); code != 0) return code;
    Forget(where);
    return 0;
}

int HostGetFileTime(HostHandle handle, HostFileTime& time) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    FILETIME written{};
    if (!GetFileTime(file->Handle, nullptr, nullptr, &written)) return LastError();
    time = FromFileTime(written);
    return 0;
}

int HostSetFileTime(HostHandle handle, const HostFileTime& time) {
    HeldFile* file = FileOf(handle);
    if (file == nullptr) return ERROR_INVALID_HANDLE;
    // The handle may be open for reading only; setting a time takes one that has the right to.
    HANDLE setter = ReOpenFile(file->Handle, FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (setter == INVALID_HANDLE_VALUE) return LastError();
    const FILETIME written = ToFileTime(time);
    int code = SetFileTime(setter, nullptr, nullptr, &written) ? 0 : LastError();
    if (!CloseHandle(setter) && code == 0) code = LastError();
    return code;
}

HostFileTime HostPackedTime(std::uint32_t packed) {
    const DosTimeParts parts = UnpackDosTime(packed);
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(parts.Year);
    local.wMonth = static_cast<WORD>(std::min(parts.Month, 12));
    local.wDay = static_cast<WORD>(std::min(parts.Day, 31));
    local.wHour = static_cast<WORD>(std::min(parts.Hour, 23));
    local.wMinute = static_cast<WORD>(std::min(parts.Minute, 59));
    local.wSecond = static_cast<WORD>(std::min(parts.Second, 59));
    // The rule of the date's own year: a zone's offsets and summer time have changed since 1980.
    DYNAMIC_TIME_ZONE_INFORMATION zone{};
    TIME_ZONE_INFORMATION ofYear{};
    const bool haveYear = GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
                          GetTimeZoneInformationForYear(local.wYear, &zone, &ofYear);
    SYSTEMTIME universal{};
    FILETIME time{};
    if (!TzSpecificLocalTimeToSystemTime(haveYear ? &ofYear : nullptr, &local, &universal) ||
        !SystemTimeToFileTime(&universal, &time)) {
        return {315'532'800, 0};  // 1980-01-01 00:00:00 universal time
    }
    return FromFileTime(time);
}

std::vector<std::string> HostArguments(int /*argc*/, char** /*argv*/) {
    // The raw command line, not the C runtime's split of it: quotes mean nothing to DOS.
    std::string tail;
    (void)ToOem(CommandTail(GetCommandLineW()), tail);
    return CutCommandTail(tail);
}

void HostInstallBreakHandler() {
    // A failing device fails the operation instead of asking the user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    (void)SetConsoleCtrlHandler(OnBreak, TRUE);
}

void HostExit(int code) {
    ExitProcess(static_cast<UINT>(code));
}
