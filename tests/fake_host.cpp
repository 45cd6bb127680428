/*
 * Serves the host's file calls from one state in memory, so that a test can inspect files, open
 * handles and the log of calls, and can make a chosen call fail. A path goes through MakeAbsolute
 * and Locate to a directory record, while a handle leads to an OpenFile that shares its file with
 * the directory. Calls that can fail are logged and tested for a planned failure before they touch
 * a file, so an injected failure leaves the files unchanged. A drive must exist before its paths
 * work, so FakeReset or FakeSetCurrentDirectory comes first.
 */
#include "tests/fake_host.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "host/dos_names.h"

namespace {

// DOS's own failure codes, so a log or a debugger shows what went wrong.
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int InvalidDrive = 15;
constexpr int NoMoreFiles = 18;
constexpr int FileExists = 80;

// Below 10, where nextHandle starts, so no opened file gets this number. It has no entry in
// Handles, so HostRead or HostClose on it finds no open file.
constexpr HostHandle OutputHandle = 1;

// Shared between its directory and the handles open on it, so a file that is erased or renamed can
// still be read and written through those handles.
struct FakeFile {
    std::string Bytes;
    // Refuses opening for writing and erasing; reading and renaming are still allowed.
    bool ReadOnly = false;
    HostFileTime Time;
};

// Subdirectories holds names only, for searches and name clashes; the records themselves are in
// FakeState::Directories. Both containers are sorted, which gives listings their byte order.
struct FakeDirectory {
    std::map<std::string, std::shared_ptr<FakeFile>> Files;
    std::set<std::string> Subdirectories;
};

struct OpenFile {
    std::shared_ptr<FakeFile> File;
    // The path as the caller spelled it when opening. It labels log lines and does not change when
    // the file is renamed.
    std::string Name;
    bool Writable = false;
    // Moved by HostRead and HostWrite only; HostReadAt and HostWriteAt take their own offset and
    // leave it alone.
    std::uint64_t Position = 0;
};

struct FakeState {
    // Keyed "C:" for a root and "C:\MAIL\OLD" below it.
    std::map<std::string, FakeDirectory> Directories;
    // Its keys are also the list of drives that exist: MakeAbsolute refuses a drive that is not
    // here. An empty list of components means the root.
    std::map<char, std::vector<std::string>> CurrentDirectories;
    std::map<HostHandle, OpenFile> Handles;
    std::vector<std::string> Calls;
    // Compared with the length of the log after a line is added, which is at least 1, so 0 matches
    // no call.
    std::size_t FailAt = 0;
    std::string Output;
    std::int64_t Clock = 0;
};

FakeState& State() {
    static FakeState state;
    return state;
}

// Handle numbers are never given twice, so a handle kept across a reset never names a new file.
HostHandle nextHandle = 10;

std::string RootKey(char drive) {
    return std::string(1, UpperAscii(drive)) + ':';
}

// Counts and logs a call; true when this is the call planned to fail.
bool Call(std::string line) {
    auto& state = State();
    state.Calls.push_back(std::move(line));
    // Tests for equality, so one call fails and those after it work again. The failing call is in
    // the log too.
    return state.Calls.size() == state.FailAt;
}

// Steps the clock by one at each change, so two changes in a row never get the same time, however
// fast the test runs.
void Touch(FakeFile& file) {
    file.Time = {++State().Clock, 0};
}

// Empty parts are kept, so the caller sees doubled and trailing backslashes: "MAIL\" gives "MAIL"
// and "". The parts are views into path, whose text must outlive them.
std::vector<std::string_view> SplitAtBackslash(std::string_view path) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto slash = path.find('\\');
        parts.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// A path as its drive and the components from that drive's root, upper-cased. Every component
// but the last has its "." and ".." taken out; the last is kept as it was.
struct AbsolutePath {
    char Drive = 'C';
    std::vector<std::string> Directories;
    std::string Name;
};

// Gives 0 or a DOS failure code and does not check that the directories exist. With MAIL as the
// current directory of C:, "old\..\a.idx" adds OLD, drops it again at "..", and ends with the
// directories MAIL and the name A.IDX.
int MakeAbsolute(std::string_view path, AbsolutePath& absolute) {
    // Must live to the end of the function, because rest and the parts split from it are views
    // into this string.
    const std::string upper = UpperAscii(path);
    std::string_view rest = upper;
    absolute = {};
    if (rest.size() >= 2 && rest[1] == ':') {
        absolute.Drive = rest[0];
        rest.remove_prefix(2);
    }
    const auto current = State().CurrentDirectories.find(absolute.Drive);
    if (current == State().CurrentDirectories.end()) return InvalidDrive;
    if (!rest.empty() && rest.front() == '\\') {
        rest.remove_prefix(1);
    } else {
        // Without a leading backslash the path starts at the current directory of its own drive,
        // so "D:X" depends on D: and not on C:.
        absolute.Directories = current->second;
    }
    const auto parts = SplitAtBackslash(rest);
    // Stops before the last part, which becomes Name even when it is a pattern, "." or empty.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == ".") continue;
        if (parts[i] == "..") {
            // A ".." at the root is an error; it does not stay at the root.
            if (absolute.Directories.empty()) return PathNotFound;
            absolute.Directories.pop_back();
            continue;
        }
        if (parts[i].empty()) return PathNotFound;
        absolute.Directories.emplace_back(parts[i]);
    }
    absolute.Name = std::string(parts.back());
    return 0;
}

std::string DirectoryKey(const AbsolutePath& absolute) {
    std::string key = RootKey(absolute.Drive);
    for (const auto& part : absolute.Directories) key += '\\' + part;
    return key;
}

// The directory that holds a path's last component, which must exist, and that component.
struct Located {
    char Drive = 'C';
    // Points into FakeState::Directories. A std::map keeps its entries in place when others are
    // added, but a FakeReset ends the pointer.
    FakeDirectory* Directory = nullptr;
    std::string Name;
};

// Only the directory has to exist. The name may be missing, which lets HostCreate and HostRename
// use this for a target, and may be a pattern for HostFindFirst. On failure, located is left
// unchanged.
int Locate(std::string_view path, Located& located) {
    AbsolutePath absolute;
    if (const int code = MakeAbsolute(path, absolute); code != 0) return code;
    const auto found = State().Directories.find(DirectoryKey(absolute));
    if (found == State().Directories.end()) return PathNotFound;
    located = {absolute.Drive, &found->second, absolute.Name};
    return 0;
}

std::shared_ptr<FakeFile> FindFile(std::string_view path) {
    Located located;
    if (Locate(path, located) != 0) return nullptr;
    const auto found = located.Directory->Files.find(located.Name);
    return found == located.Directory->Files.end() ? nullptr : found->second;
}

// Files and subdirectories share one set of names, so neither may take a name the other has.
bool NameTaken(const Located& located) {
    return located.Directory->Files.count(located.Name) != 0 ||
           located.Directory->Subdirectories.count(located.Name) != 0;
}

// The parts must already be upper-cased, as they are used as keys unchanged. Whatever exists is
// kept, because try_emplace does not replace an entry.
void MakeDirectories(char drive, const std::vector<std::string>& parts) {
    auto& state = State();
    drive = UpperAscii(drive);
    state.CurrentDirectories.try_emplace(drive);
    std::string key = RootKey(drive);
    state.Directories.try_emplace(key);
    for (const auto& part : parts) {
        // Each level is recorded twice: its name in the parent, where searches find it, and a
        // record of its own, which Locate needs. The name goes in before key moves down to the
        // child.
        state.Directories[key].Subdirectories.insert(part);
        key += '\\' + part;
        state.Directories.try_emplace(key);
    }
}

OpenFile* Handle(HostHandle handle) {
    const auto found = State().Handles.find(handle);
    return found == State().Handles.end() ? nullptr : &found->second;
}

// Log lines are built before the handle is checked, so this must cope with a handle that is not
// open, and shows 12 as "#12".
std::string HandleName(HostHandle handle) {
    const OpenFile* open = Handle(handle);
    return open != nullptr ? open->Name : "#" + std::to_string(handle);
}

// The days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Counts years from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Division rounds toward zero, so negative years are shifted by 399 to round down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 the era is 4 and dayOfEra is 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

void FakeReset() {
    auto& state = State();
    state = FakeState{};
    MakeDirectories('C', {});
    // Starts well above zero, so the time of a file just made differs from the zero that
    // FakeFileTime gives for a missing one.
    state.Clock = 1000000;
}

void FakeSetCurrentDirectory(char drive, std::string_view directory) {
    std::vector<std::string> parts;
    // An empty text means the root. Splitting it would give one empty component and so a directory
    // without a name.
    if (!directory.empty()) {
        const std::string upper = UpperAscii(directory);
        for (const auto part : SplitAtBackslash(upper)) parts.emplace_back(part);
    }
    MakeDirectories(drive, parts);
    State().CurrentDirectories[UpperAscii(drive)] = parts;
}

void FakeMakeDirectory(std::string_view path) {
    AbsolutePath absolute;
    if (MakeAbsolute(path, absolute) != 0) return;
    // MakeAbsolute keeps the last component apart as Name, but here it is a directory as well.
    absolute.Directories.push_back(absolute.Name);
    MakeDirectories(absolute.Drive, absolute.Directories);
}

// Does not go through Call, so setting up files does not shift the numbers used by FakeFailAt. A
// replaced file gets a new FakeFile, and handles open on the old one keep the old bytes. The name
// is not checked with IsDosName.
void FakePutFile(std::string_view path, std::string_view bytes, bool readOnly) {
    AbsolutePath absolute;
    if (MakeAbsolute(path, absolute) != 0) return;
    MakeDirectories(absolute.Drive, absolute.Directories);
    auto file = std::make_shared<FakeFile>();
    file->Bytes = std::string(bytes);
    file->ReadOnly = readOnly;
    Touch(*file);
    State().Directories[DirectoryKey(absolute)].Files[absolute.Name] = std::move(file);
}

std::optional<std::string> FakeFileBytes(std::string_view path) {
    const auto file = FindFile(path);
    if (!file) return std::nullopt;
    return file->Bytes;
}

std::vector<std::string> FakeListFiles(std::string_view directory) {
    std::vector<std::string> names;
    Located located;
    // The added "\*" makes the directory itself one of the components to look up; the "*" lands in
    // Name, which is not used here.
    if (Locate(std::string(directory) + "\\*", located) != 0) return names;
    for (const auto& [name, file] : located.Directory->Files) names.push_back(name);
    return names;
}

HostFileTime FakeFileTime(std::string_view path) {
    const auto file = FindFile(path);
    return file ? file->Time : HostFileTime{};
}

void FakeFailAt(std::size_t n) {
    State().FailAt = n;
}

std::size_t FakeCallCount() {
    return State().Calls.size();
}

const std::vector<std::string>& FakeCalls() {
    return State().Calls;
}

std::size_t FakeCallNumber(std::string_view prefix, std::size_t occurrence) {
    const auto& calls = State().Calls;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The prefix is tested first, so occurrence counts down only on lines that match: with 2,
        // the first match leaves 1 and the second returns.
        if (std::string_view(calls[i]).substr(0, prefix.size()) == prefix && --occurrence == 0) {
            return i + 1;
        }
    }
    return 0;
}

std::size_t FakeOpenHandleCount() {
    return State().Handles.size();
}

const std::string& FakeOutput() {
    return State().Output;
}

// Must agree with the default of AbsolutePath::Drive, which decides where a path without a drive
// goes.
char HostCurrentDrive() {
    return 'C';
}

int HostCurrentDirectory(char drive, std::string& directory) {
    if (Call("HostCurrentDirectory " + std::string(1, drive))) return FakeInjectedFailure;
    const auto found = State().CurrentDirectories.find(UpperAscii(drive));
    if (found == State().CurrentDirectories.end()) return InvalidDrive;
    directory = JoinDosPath(found->second);
    return 0;
}

// Collects all matches at once, so files made or erased during the walk do not change what
// HostFindNext gives. Names that are not DOS names are passed over.
int HostFindFirst(std::string_view pattern, std::uint8_t mask, HostSearch& search,
                  HostEntry& entry) {
    search = HostSearch{};
    if (Call("HostFindFirst " + std::string(pattern))) return FakeInjectedFailure;
    Located located;
    if (const int code = Locate(pattern, located); code != 0) return code;
    for (const auto& [name, file] : located.Directory->Files) {
        if (IsDosName(name) && MatchesDosPattern(located.Name, name)) {
            search.Matches.push_back({name, static_cast<std::uint32_t>(file->Bytes.size())});
        }
    }
    if (mask == EveryEntry) {
        for (const auto& name : located.Directory->Subdirectories) {
            if (IsDosName(name) && MatchesDosPattern(located.Name, name)) {
                search.Matches.push_back({name, 0});
            }
        }
        // Files and subdirectories were added as two sorted runs; sorting again mixes them into
        // one order by name.
        std::sort(search.Matches.begin(), search.Matches.end(),
                  [](const HostEntry& a, const HostEntry& b) { return a.Name < b.Name; });
    }
    if (search.Matches.empty()) return NoMoreFiles;
    entry = search.Matches[search.Next++];
    return 0;
}

// A search whose HostFindFirst failed holds no matches, so this then gives NoMoreFiles.
int HostFindNext(HostSearch& search, HostEntry& entry) {
    if (Call("HostFindNext")) return FakeInjectedFailure;
    if (search.Next >= search.Matches.size()) return NoMoreFiles;
    entry = search.Matches[search.Next++];
    return 0;
}

int HostOpen(std::string_view name, HostAccess access, HostHandle& handle) {
    const bool writable = access == HostAccess::ReadWrite;
    if (Call("HostOpen " + std::string(name) + (writable ? " ReadWrite" : " Read"))) {
        return FakeInjectedFailure;
    }
    Located located;
    if (const int code = Locate(name, located); code != 0) return code;
    const auto found = located.Directory->Files.find(located.Name);
    if (found == located.Directory->Files.end()) {
        // A name that belongs to a directory gives AccessDenied, which keeps it apart from a name
        // that does not exist.
        return located.Directory->Subdirectories.count(located.Name) != 0 ? AccessDenied
                                                                          : FileNotFound;
    }
    if (writable && found->second->ReadOnly) return AccessDenied;
    handle = nextHandle++;
    State().Handles[handle] = {found->second, std::string(name), writable, 0};
    return 0;
}

// Never replaces or empties a file: a name in use by a file or a directory gives FileExists. The
// new file is open for writing at once.
int HostCreate(std::string_view name, HostHandle& handle) {
    if (Call("HostCreate " + std::string(name))) return FakeInjectedFailure;
    Located located;
    if (const int code = Locate(name, located); code != 0) return code;
    if (!IsDosName(located.Name)) return PathNotFound;
    if (NameTaken(located)) return FileExists;
    auto file = std::make_shared<FakeFile>();
    Touch(*file);
    located.Directory->Files[located.Name] = file;
    handle = nextHandle++;
    State().Handles[handle] = {file, std::string(name), true, 0};
    return 0;
}

// Reading at the end succeeds with got at 0, so callers must look at got to stop. With 10 bytes,
// position 8 and a buffer of 4, got is 2 and the position becomes 10.
int HostRead(HostHandle handle, std::span<char> buffer, std::size_t& got) {
    got = 0;
    if (Call("HostRead " + HandleName(handle))) return FakeInjectedFailure;
    OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    const std::string& bytes = open->File->Bytes;
    if (open->Position < bytes.size()) {
        got = std::min(buffer.size(), static_cast<std::size_t>(bytes.size() - open->Position));
        std::copy_n(bytes.data() + open->Position, got, buffer.data());
        open->Position += got;
    }
    return 0;
}

int HostReadAt(HostHandle handle, std::uint64_t offset, std::span<char> buffer, std::size_t& got) {
    got = 0;
    if (Call("HostReadAt " + HandleName(handle))) return FakeInjectedFailure;
    const OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    const std::string& bytes = open->File->Bytes;
    if (offset < bytes.size()) {
        got = std::min(buffer.size(), static_cast<std::size_t>(bytes.size() - offset));
        std::copy_n(bytes.data() + offset, got, buffer.data());
    }
    return 0;
}

// Writing past the end fills the gap with zero bytes: two bytes at offset 5 of a 3-byte file make
// it 7 long, with zeros at 3 and 4.
int HostWriteAt(HostHandle handle, std::uint64_t offset, std::span<const char> data) {
    if (Call("HostWriteAt " + HandleName(handle))) return FakeInjectedFailure;
    const OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    if (!open->Writable) return AccessDenied;
    std::string& bytes = open->File->Bytes;
    if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), '\0');
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    Touch(*open->File);
    return 0;
}

int HostWrite(HostHandle handle, std::span<const char> data) {
    // Comes before Call, so output is neither logged nor counted and cannot be made to fail.
    if (handle == OutputHandle) {
        State().Output.append(data.data(), data.size());
        return 0;
    }
    if (Call("HostWrite " + HandleName(handle))) return FakeInjectedFailure;
    OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    if (!open->Writable) return AccessDenied;
    std::string& bytes = open->File->Bytes;
    // The position can lie beyond the end after a HostTruncate, and the gap is then filled with
    // zeros.
    if (bytes.size() < open->Position + data.size()) {
        bytes.resize(open->Position + data.size(), '\0');
    }
    std::copy(data.begin(), data.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(open->Position));
    open->Position += data.size();
    Touch(*open->File);
    return 0;
}

int HostFileSize(HostHandle handle, std::uint64_t& size) {
    if (Call("HostFileSize " + HandleName(handle))) return FakeInjectedFailure;
    const OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    size = open->File->Bytes.size();
    return 0;
}

// Also lengthens a file, with zero bytes. The handle's position stays where it was.
int HostTruncate(HostHandle handle, std::uint64_t size) {
    if (Call("HostTruncate " + HandleName(handle))) return FakeInjectedFailure;
    const OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    if (!open->Writable) return AccessDenied;
    open->File->Bytes.resize(static_cast<std::size_t>(size), '\0');
    Touch(*open->File);
    return 0;
}

int HostClose(HostHandle handle) {
    // A close that fails still releases the handle, as a real one does.
    const bool fail = Call("HostClose " + HandleName(handle));
    // The erase comes after the log line, which needs the handle's name. A handle that is not open
    // gives InvalidHandle even when this call was planned to fail.
    if (State().Handles.erase(handle) == 0) return InvalidHandle;
    return fail ? FakeInjectedFailure : 0;
}

// Memory is always "on the disk": a sync only has to be called at the right points.
int HostSyncData(HostHandle handle) {
    if (Call("HostSyncData " + HandleName(handle))) return FakeInjectedFailure;
    return Handle(handle) == nullptr ? InvalidHandle : 0;
}

int HostSyncFile(HostHandle handle) {
    if (Call("HostSyncFile " + HandleName(handle))) return FakeInjectedFailure;
    return Handle(handle) == nullptr ? InvalidHandle : 0;
}

// Does not check that the directory exists; only the log shows which one was named.
int HostSyncDirectory(std::string_view name) {
    if (Call("HostSyncDirectory " + std::string(name))) return FakeInjectedFailure;
    return 0;
}

bool HostIsCharacterDevice(HostHandle /*handle*/) {
    return false;
}

HostHandle HostStandardOutput() {
    return OutputHandle;
}

// Moves the file within a drive, keeping its bytes and time, and open handles follow it.
int HostRename(std::string_view from, std::string_view to) {
    if (Call("HostRename " + std::string(from) + " " + std::string(to))) {
        return FakeInjectedFailure;
    }
    Located source;
    if (const int code = Locate(from, source); code != 0) return code;
    Located target;
    if (const int code = Locate(to, target); code != 0) return code;
    const auto found = source.Directory->Files.find(source.Name);
    if (found == source.Directory->Files.end()) return FileNotFound;
    if (source.Drive != target.Drive) return AccessDenied;  // not the same device
    if (!IsDosName(target.Name)) return PathNotFound;
    // The source is still in place here, so renaming a file to its own name, or only changing its
    // case, also gives FileExists.
    if (NameTaken(target)) return FileExists;  // never replaces
    // Takes its own share of the file first, because the erase on the next line makes found
    // invalid.
    auto file = found->second;
    source.Directory->Files.erase(found);
    target.Directory->Files[target.Name] = std::move(file);
    return 0;
}

// Removes only the directory's entry; the bytes last until the last open handle is closed. The
// name of a directory gives FileNotFound.
int HostErase(std::string_view name) {
    if (Call("HostErase " + std::string(name))) return FakeInjectedFailure;
    Located located;
    if (const int code = Locate(name, located); code != 0) return code;
    const auto found = located.Directory->Files.find(located.Name);
    if (found == located.Directory->Files.end()) return FileNotFound;
    if (found->second->ReadOnly) return AccessDenied;
    located.Directory->Files.erase(found);
    return 0;
}

int HostGetFileTime(HostHandle handle, HostFileTime& time) {
    if (Call("HostGetFileTime " + HandleName(handle))) return FakeInjectedFailure;
    const OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    time = open->File->Time;
    return 0;
}

// Needs no write access, and does not move the clock that Touch uses.
int HostSetFileTime(HostHandle handle, const HostFileTime& time) {
    if (Call("HostSetFileTime " + HandleName(handle))) return FakeInjectedFailure;
    const OpenFile* open = Handle(handle);
    if (open == nullptr) return InvalidHandle;
    open->File->Time = time;
    return 0;
}

// The packed fields read as a time of day in UTC: the tests need a fixed value, not a zone.
HostFileTime HostPackedTime(std::uint32_t packed) {
    // The upper half is the date and the lower half the time of day. For 0x00210821 the date
    // 0x0021 is 1980-01-01, day 3652, and the time 0x0821 is 01:01:02, which gives 315532800 +
    // 3662 = 315536462 seconds.
    const std::uint32_t date = packed >> 16;
    const std::uint32_t clock = packed & 0xFFFFU;
    // A month or day of 0 is raised to 1, so a packed value of 0 reads as midnight on 1980-01-01.
    const std::int64_t days = DaysFromCivil(1980 + (date >> 9), std::max(1U, (date >> 5) & 0x0FU),
                                            std::max(1U, date & 0x1FU));
    return {days * 86400 + (clock >> 11) * 3600 + ((clock >> 5) & 0x3FU) * 60 + (clock & 0x1FU) * 2,
            0};
}

std::vector<std::string> HostArguments(int argc, char** argv) {
    // Leaves out the program's name. With argc at 0 there is none to skip, and both ends meet in
    // an empty list.
    return {argv + (argc > 0 ? 1 : 0), argv + argc};
}

void HostInstallBreakHandler() {}

// Throwing unwinds the stack, so destructors run on the way to RunUntilExit. A noexcept function
// in between would end the test process instead.
void HostExit(int code) {
    throw FakeExit{code};
}
