/*
 * Replays a recorded run of file operations and, after each one, builds disk states that a power
 * cut could leave, then judges them. A directory operation adds one set of names to prefixes_, a
 * write joins the Pending list of its file, and a flush settles what it covers. A state is then
 * one set of names plus a choice of how much of each file arrived. Check drops states already
 * seen, tests the bytes, applies the recovery steps and queues the result as a Job, which a later
 * batch converts by running the program again. The figures gather what went wrong.
 */
#include "tests/fault/crash_states.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "tests/fault/folder_check.h"
#include "tests/support/child.h"

namespace {

constexpr std::size_t MaxExamples = 12;
constexpr std::size_t CountLineBytes = 7;  // five digits and CR LF
constexpr std::size_t EntryLines = 6;
constexpr int Absent = -1;
constexpr std::size_t CutSampling = 50;

// One change of a file's bytes: a write at an offset, or a cut at a size.
struct DataOp {
    // When set, Offset is the new size and Bytes stays empty.
    bool Cut = false;
    std::uint64_t Offset = 0;
    // A view into the input's RecordData and not a copy, so that data has to outlive the
    // operations in Pending.
    std::string_view Bytes;
};

struct Inode {
    std::string Flushed;  // what a power cut cannot take away
    std::string Current;  // what the program sees
    std::vector<DataOp> Pending;
    // A flush empties Pending, so the same Ops count means other bytes afterwards: Ops 0 is the
    // old flushed content in epoch 2 and the new one in epoch 3. With the epoch in KeyOf, the
    // cache and the memos need no clearing.
    std::uint32_t Epoch = 0;  // counts the flushes
    // Set by utimens and cleared by fsync alone; fdatasync leaves it. CheckFinished wants it clear
    // for an index.
    bool DatePending = false;
    bool Index = false;  // has been named as an index
};

// What a state takes of a file: the first Ops pending operations, and Partial bytes of the next.
struct Choice {
    int Node = Absent;
    std::uint32_t Epoch = 0;
    std::uint32_t Ops = 0;
    std::uint64_t Partial = 0;
};

// Folds a choice into one number that stands for the file's bytes in the seen sets, the memos and
// the cache. Ops starts at bit 20, Epoch at bit 32 and Node at bit 48: node 1, epoch 0, 3
// operations and 7 bytes give (1 << 48) ^ (3 << 20) ^ 7.
std::uint64_t KeyOf(const Choice& c) {
    return (static_cast<std::uint64_t>(c.Node) << 48) ^
           (static_cast<std::uint64_t>(c.Epoch) << 32) ^ (static_cast<std::uint64_t>(c.Ops) << 20) ^
           c.Partial;
}

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
    hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
    return hash * 0xFF51AFD7ED558CCDULL;
}

// Changes bytes as the operation would change the file. The limit holds a write to its first bytes
// and plays no part in a cut. A write past the end leaves a gap of NULs: 5 bytes at offset 10 of
// an 8-byte file, with limit 3, give 13 bytes, of which those at 8 and 9 are NUL.
void Apply(std::string& bytes, const DataOp& op, std::uint64_t limit) {
    if (op.Cut) {
        // A size past the end fills the file up with NULs, as ftruncate does.
        bytes.resize(static_cast<std::size_t>(op.Offset), '\0');
        return;
    }
    const std::size_t length =
        static_cast<std::size_t>(std::min<std::uint64_t>(limit, op.Bytes.size()));
    const auto offset = static_cast<std::size_t>(op.Offset);
    if (bytes.size() < offset + length) bytes.resize(offset + length, '\0');
    bytes.replace(offset, length, op.Bytes.substr(0, length));
}

// A directory operation: names bound to files (or to nothing) all at once.
using DirOp = std::vector<std::pair<int, int>>;
// Which file each name stands for; Absent for none.
using Names = std::vector<int>;
// What a state takes of the file of each name.
using Choices = std::vector<Choice>;

// The files of one folder by name, and what they held before and after a whole run.
struct Folder {
    std::string Base;
    // These are numbers of names and not of files: they index Names and Choices, and the file
    // behind one can differ from prefix to prefix.
    int Cnf = Absent, Idx = Absent, Tmp = Absent, Swp = Absent;
    // Null where the folder had no such file before the run, otherwise a pointer into the input's
    // Before.
    const std::string* OldText = nullptr;
    const std::string* OldIndex = nullptr;
    std::string WholeText, WholeIndex;
    // How many entries the whole run put behind the old ones; SecondRun looks for that many at the
    // end of its index.
    std::size_t Added = 0;
    bool Finished = false;  // its progress line has been shown
};

// True for five digits and CR LF at the start, as in "00002\r\n". ReadAsTheReader turns the five
// digits into a number without a test, so its callers ask here first.
bool HasCountLine(std::string_view bytes) {
    if (bytes.size() < CountLineBytes || bytes[5] != '\r' || bytes[6] != '\n') return false;
    return std::all_of(bytes.begin(), bytes.begin() + 5,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The entries an old reader shows: as many six-line entries as the count line says, read from
// the top. Gives the entries that are there whole, and whether the count ran past the end.
struct ReaderView {
    std::uint32_t Count = 0;
    std::vector<IndexEntry> Entries;
    bool Short = false;
    bool Misshapen = false;
};

// Stops at the first entry that is cut short or not shaped like one, so at most one of Short and
// Misshapen is set and Entries holds the good ones before it. With a count of 3 and a file that
// ends inside the third entry, Count is 3, Entries has 2 and Short is set.
ReaderView ReadAsTheReader(std::string_view bytes) {
    ReaderView view;
    view.Count = static_cast<std::uint32_t>(std::stoul(std::string(bytes.substr(0, 5))));
    std::size_t pos = CountLineBytes;
    // Widths of an entry's lines without their CR LF. The first line, the offset, varies in length
    // and is tested apart, so its 0 is not used.
    const std::size_t widths[] = {0, 25, 25, 7, 25, 2};
    for (std::uint32_t n = 0; n < view.Count; ++n) {
        const std::size_t start = pos;
        std::string_view lines[EntryLines];
        for (auto& line : lines) {
            const auto cr = bytes.find("\r\n", pos);
            if (cr == std::string_view::npos) {
                view.Short = true;
                return view;
            }
            line = bytes.substr(pos, cr - pos);
            pos = cr + 2;
        }
        // The limit of 10 digits also keeps stoll below from overflowing, and the test for digits
        // keeps it from throwing on anything else.
        bool shaped = !lines[0].empty() && lines[0].size() <= 10 &&
                      std::all_of(lines[0].begin(), lines[0].end(),
                                  [](char c) { return c >= '0' && c <= '9'; }) &&
                      lines[5] == "Y ";
        for (std::size_t i = 1; i < EntryLines; ++i)
            shaped = shaped && lines[i].size() == widths[i];
        if (!shaped) {
            view.Misshapen = true;
            return view;
        }
        // Text runs from the offset line through the last CR LF, so SecondRun can drop the offset
        // by starting at the first LF.
        view.Entries.push_back(
            {std::stoll(std::string(lines[0])), std::string(bytes.substr(start, pos - start))});
    }
    return view;
}

// A directory for a second run; in memory where the machine has a tmpfs, since a flush there
// costs nothing and what is checked is the program's logic, not the disk.
struct RunDirectory {
    // mkdtemp writes the name it made into pattern. Where it fails, Root stays empty and the
    // destructor removes nothing.
    RunDirectory() {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error))
            base = std::filesystem::temp_directory_path(error);
        std::string pattern = (base / "rfXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) Root = pattern;
    }
    ~RunDirectory() {
        // The overload with an error code reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code error;
        if (!Root.empty()) std::filesystem::remove_all(Root, error);
    }
    // A copy would remove the directory while the original still uses it.
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    std::filesystem::path Root;
};

class Explorer {
public:
    explicit Explorer(const ExplorerInput& input) : input_(input) {}

    // Parse has to number the names before Start sizes the name vectors by them, and Start has to
    // fill prefixes_ before a Step asks for Now. The last RunJobs takes what the batches in the
    // loop left over.
    ExplorerFigures Run() {
        Parse();
        Start();
        for (const auto& line : lines_) {
            Step(line);
            ++figures_.CrashPoints;
            CheckFinished();
            // One step can queue many jobs, so the batch size says when to run them and is no
            // upper limit.
            if (jobs_.size() >= BatchSize()) RunJobs();
        }
        RunJobs();
        return figures_;
    }

private:
    // The names of the record, and the files before the run.
    void Parse() {
        std::istringstream in(input_.Record);
        std::string line;
        while (std::getline(in, line)) lines_.push_back(line);
        for (const auto& [name, bytes] : input_.Before) (void)NameId(name);
        for (const auto& folder : input_.Folders) {
            // All five names get a number even if no operation touches them, so the numbers kept
            // in a Folder fit every name vector.
            for (const char* extension : {".cnf", ".idx", ".tmp", ".swp", ".sav"}) {
                (void)NameId(folder + extension);
            }
        }
        // An open line has its name third, behind the descriptor; rename, link and unlink have
        // theirs from the second word on. Words end at white space, so a recorded name must hold
        // none.
        for (const auto& text : lines_) {
            std::istringstream words(text);
            std::string op;
            std::string a;
            std::string b;
            words >> op >> a >> b;
            if (op == "open") (void)NameId(Strip(b));
            if (op == "rename" || op == "link") {
                (void)NameId(Strip(a));
                (void)NameId(Strip(b));
            }
            if (op == "unlink") (void)NameId(Strip(a));
        }
    }

    static std::string Strip(const std::string& recorded) {
        // "/mail.idx" becomes "mail.idx", while "/" alone, the directory itself, stays as it is.
        return recorded.size() > 1 && recorded[0] == '/' ? recorded.substr(1) : recorded;
    }

    // Gives the number of a name, a new one at first sight. No new name may turn up after Start:
    // the vectors in prefixes_ keep the size they got there, and a later number would lie past
    // their end.
    int NameId(const std::string& name) {
        if (const auto found = nameIds_.find(name); found != nameIds_.end()) return found->second;
        const int id = static_cast<int>(names_.size());
        names_.push_back(name);
        nameIds_[name] = id;
        return id;
    }

    void Start() {
        durable_.assign(names_.size(), Absent);
        for (const auto& [name, bytes] : input_.Before) {
            Inode node;
            // What was there before the run counts as flushed, so no state takes it away.
            node.Flushed = node.Current = bytes;
            node.Index = name.ends_with(".idx");
            durable_[static_cast<std::size_t>(NameId(name))] = NewNode(std::move(node));
        }
        for (const auto& base : input_.Folders) {
            Folder folder;
            folder.Base = base;
            folder.Cnf = NameId(base + ".cnf");
            folder.Idx = NameId(base + ".idx");
            folder.Tmp = NameId(base + ".tmp");
            folder.Swp = NameId(base + ".swp");
            folder.OldText = Find(input_.Before, base + ".cnf");
            folder.OldIndex = Find(input_.Before, base + ".idx");
            // After has to hold both files of each folder, as the result of Find is used here
            // without a null test. Only the files from before the run may be missing.
            folder.WholeText = *Find(input_.After, base + ".cnf");
            folder.WholeIndex = *Find(input_.After, base + ".idx");
            IndexView whole;
            IndexView old;
            (void)ParseIndex(folder.WholeIndex, whole);
            if (folder.OldIndex != nullptr) (void)ParseIndex(*folder.OldIndex, old);
            // Without an old index, old stays empty and every entry counts as added. With 5
            // entries after the run and 3 before it, Added is 2.
            folder.Added = whole.Entries.size() - old.Entries.size();
            folders_.push_back(std::move(folder));
        }
        // The start is the one prefix without a directory operation, and it is checked before the
        // first record line.
        prefixes_.assign(1, durable_);
        TryPrefix(0);
    }

    static const std::string* Find(const Files& files, const std::string& name) {
        const auto found = files.find(name);
        return found == files.end() ? nullptr : &found->second;
    }

    int NewNode(Inode node) {
        nodes_.push_back(std::move(node));
        return static_cast<int>(nodes_.size() - 1);
    }

    // The names as the running program sees them, with all directory operations so far applied.
    // The reference does not outlive the next change to prefixes_, so AddDirOp takes a copy.
    const Names& Now() const { return prefixes_.back(); }

    // Applies one record line to the model; the helpers it calls try the states that the line
    // makes possible. A descriptor is tied to a file and not to a name, so a write that follows a
    // rename still reaches the same file.
    void Step(const std::string& text) {
        std::istringstream words(text);
        std::string op;
        words >> op;
        if (op == "open") {
            int fd = 0;
            std::string name;
            int flags = 0;
            words >> fd >> name >> flags;
            if (name == "/") {
                fds_[fd] = DirectoryHandle;
                return;
            }
            const int id = NameId(Strip(name));
            // Octal 0100 is O_CREAT on Linux. Making a file is a directory operation of its own:
            // until the directory is flushed, a power cut can take the name away, whatever has
            // been flushed of the file's bytes.
            if ((flags & 0100) != 0 && Now()[static_cast<std::size_t>(id)] == Absent) {
                Inode node;
                node.Index = names_[static_cast<std::size_t>(id)].ends_with(".idx");
                const int made = NewNode(std::move(node));
                fds_[fd] = made;
                AddDirOp({{id, made}});
            } else {
                fds_[fd] = Now()[static_cast<std::size_t>(id)];
            }
        } else if (op == "close") {
            int fd = 0;
            words >> fd;
            fds_.erase(fd);
        } else if (op == "write" || op == "truncate") {
            int fd = 0;
            long long offset = 0;
            long long length = 0;
            long long at = 0;
            words >> fd >> offset;
            DataOp data;
            data.Offset = static_cast<std::uint64_t>(offset);
            if (op == "write") {
                words >> length >> at;
                data.Bytes =
                    std::string_view(input_.RecordData)
                        .substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length));
            } else {
                data.Cut = true;
            }
            ChangeData(fds_.at(fd), data);
        } else if (op == "fdatasync" || op == "fsync") {
            int fd = 0;
            words >> fd;
            const int node = fds_.at(fd);
            if (node == DirectoryHandle) {
                // Flushing the directory settles the names only; the Pending lists of the files
                // stay as they are. The copy in durable_ comes first because assign must not be
                // given an element of the vector it is filling.
                durable_ = Now();
                dirOps_.clear();
                prefixes_.assign(1, durable_);
            } else {
                Flush(node, op == "fsync");
            }
        } else if (op == "rename" || op == "link") {
            std::string from;
            std::string to;
            words >> from >> to;
            const int source = NameId(Strip(from));
            const int target = NameId(Strip(to));
            const int node = Now()[static_cast<std::size_t>(source)];
            // The mark stays with the file, so a ".tmp" that is renamed to an index has its
            // unflushed writes cut from then on. The source must be bound to a file here, as its
            // number is used as an index.
            if (names_[static_cast<std::size_t>(target)].ends_with(".idx")) {
                nodes_[static_cast<std::size_t>(node)].Index = true;
            }
            if (op == "rename") {
                // Both names change in one operation, so no state shows the file under both names
                // or under neither.
                AddDirOp({{target, node}, {source, Absent}});
            } else {
                AddDirOp({{target, node}});
            }
        } else if (op == "unlink") {
            std::string name;
            words >> name;
            AddDirOp({{NameId(Strip(name)), Absent}});
        } else if (op == "utimens") {
            int fd = 0;
            words >> fd;
            nodes_[static_cast<std::size_t>(fds_.at(fd))].DatePending = true;
        } else if (op == "stdout") {
            int fd = 0;
            long long offset = 0;
            long long length = 0;
            long long at = 0;
            words >> fd >> offset >> length >> at;
            output_ += input_.RecordData.substr(static_cast<std::size_t>(at),
                                                static_cast<std::size_t>(length));
            // A progress line can come in pieces, so all output so far is searched each time. The
            // name is put in capitals and brought to 8 characters, "mail" to "MAIL....", and the
            // folder counts as finished once a line end follows it.
            for (auto& folder : folders_) {
                std::string display = folder.Base;
                std::transform(display.begin(), display.end(), display.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
                display.resize(8, '.');
                const auto at2 = output_.find("Converting folder: " + display);
                folder.Finished =
                    at2 != std::string::npos && output_.find('\n', at2) != std::string::npos;
            }
        }
        // "nosync" and "nocut" changed nothing on the disk.
    }

    // Directory operations are taken to reach the disk in their order, so one more of them adds
    // one more set of names: the latest with this operation applied. The older prefixes gain
    // nothing by it and are not tried again.
    void AddDirOp(const DirOp& op) {
        dirOps_.push_back(op);
        Names names = Now();
        for (const auto& [name, node] : op) names[static_cast<std::size_t>(name)] = node;
        prefixes_.push_back(std::move(names));
        TryPrefix(prefixes_.size() - 1);
        // A cut of an index seen under the new name is a state of its own.
        for (std::size_t node = 0; node < nodes_.size(); ++node) {
            if (Cuttable(static_cast<int>(node)) &&
                Visible(prefixes_.back(), static_cast<int>(node))) {
                TryCuts(static_cast<int>(node), 0, prefixes_.size() - 1);
            }
        }
    }

    // Only states that contain the new operation are new, so this file is forced to everything
    // while the others vary. The size of Pending before the push is the new operation's place, and
    // the cuts start there instead of going through the older writes again.
    void ChangeData(int node, const DataOp& op) {
        Inode& file = nodes_[static_cast<std::size_t>(node)];
        const auto before = static_cast<std::uint32_t>(file.Pending.size());
        file.Pending.push_back(op);
        Apply(file.Current, op, op.Bytes.size());
        // A prefix in which no name leads to the file is passed over, since the write cannot be
        // seen there.
        for (std::size_t k = 0; k < prefixes_.size(); ++k) {
            if (Visible(prefixes_[k], node)) TryCombinations(k, node);
        }
        if (Cuttable(node)) {
            for (const std::size_t k : CutPrefixes()) {
                if (Visible(prefixes_[k], node)) TryCutsFrom(node, before, k);
            }
        }
    }

    // The flushed bytes equal what the file held at everything a moment ago, which the
    // combinations have already tried. The cuts of other files are different: they are tried with
    // this file at nothing, and nothing now means the newly flushed bytes.
    void Flush(int node, bool withDate) {
        Inode& file = nodes_[static_cast<std::size_t>(node)];
        file.Flushed = file.Current;
        file.Pending.clear();
        ++file.Epoch;
        if (withDate) file.DatePending = false;
        // What the other files' cuts are tried with has changed.
        for (std::size_t other = 0; other < nodes_.size(); ++other) {
            if (!Cuttable(static_cast<int>(other))) continue;
            for (const std::size_t k : CutPrefixes()) {
                if (Visible(prefixes_[k], static_cast<int>(other)) && Visible(prefixes_[k], node)) {
                    TryCuts(static_cast<int>(other), 0, k);
                }
            }
        }
    }

    // A cut is tried with the directory as it was at its last flush and as it is now; the
    // prefixes in between differ from those only in staged bodies, which the extremes try.
    std::vector<std::size_t> CutPrefixes() const {
        if (prefixes_.size() == 1) return {0};
        return {0, prefixes_.size() - 1};
    }

    // Only files marked as an index have their writes split, and just while one is unflushed. A
    // pending truncation alone has no bytes to split.
    bool Cuttable(int node) const {
        const Inode& file = nodes_[static_cast<std::size_t>(node)];
        return file.Index && std::any_of(file.Pending.begin(), file.Pending.end(),
                                         [](const DataOp& op) { return !op.Cut; });
    }

    static bool Visible(const Names& names, int node) {
        return std::find(names.begin(), names.end(), node) != names.end();
    }

    // The files of a prefix that a power cut may leave in more than one way.
    std::vector<int> Unsettled(const Names& names) const {
        std::vector<int> nodes;
        for (const int node : names) {
            // A link puts one file under two names. It is listed once, or TryCombinations would
            // treat it as two files that vary apart.
            if (node != Absent && !nodes_[static_cast<std::size_t>(node)].Pending.empty() &&
                std::find(nodes.begin(), nodes.end(), node) == nodes.end()) {
                nodes.push_back(node);
            }
        }
        return nodes;
    }

    Choice Nothing(int node) const {
        return {node, nodes_[static_cast<std::size_t>(node)].Epoch, 0, 0};
    }
    Choice Everything(int node) const {
        const Inode& file = nodes_[static_cast<std::size_t>(node)];
        return {node, file.Epoch, static_cast<std::uint32_t>(file.Pending.size()), 0};
    }

    // Every file of the names at nothing since its last flush.
    Choices AllNothing(const Names& names) const {
        Choices choices(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != Absent) choices[i] = Nothing(names[i]);
        }
        return choices;
    }

    // A linked file has to show the same bytes under each of its names, so the choice goes to all
    // of them.
    static void Set(const Names& names, Choices& choices, int node, const Choice& choice) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == node) choices[i] = choice;
        }
    }

    // Every state of prefix k, with the given file (if any) at everything.
    void TryCombinations(std::size_t k, int forced = Absent) {
        const Names& names = prefixes_[k];
        std::vector<int> nodes = Unsettled(names);
        // Left in the list, the forced file would be set back to nothing by half of the masks
        // below.
        nodes.erase(std::remove(nodes.begin(), nodes.end(), forced), nodes.end());
        Choices choices = AllNothing(names);
        if (forced != Absent) Set(names, choices, forced, Everything(forced));
        // Each bit of the mask is one file, at everything if set and at nothing if clear. With
        // files 3 and 5 unsettled there are 4 states, and mask 1 has file 3 written and file 5
        // not. The number doubles with each further unsettled file.
        const std::size_t combinations = std::size_t{1} << nodes.size();
        for (std::size_t mask = 0; mask < combinations; ++mask) {
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                Set(names, choices, nodes[i],
                    (mask >> i) & 1U ? Everything(nodes[i]) : Nothing(nodes[i]));
            }
            Check(names, choices, false);
        }
    }

    void TryPrefix(std::size_t k) { TryCombinations(k); }

    // Cuts at line ends of node's pending writes from operation first on, the other files at
    // nothing since their last flush.
    void TryCutsFrom(int node, std::uint32_t first, std::size_t k) {
        const Inode& file = nodes_[static_cast<std::size_t>(node)];
        const Names& names = prefixes_[k];
        Choices choices = AllNothing(names);
        for (std::uint32_t j = first; j < file.Pending.size(); ++j) {
            const DataOp& op = file.Pending[j];
            // The state with exactly the first j operations, all of them whole. With j at 0 that
            // is the file at nothing, which the combinations cover.
            if (j > 0) {
                Set(names, choices, node, {node, file.Epoch, j, 0});
                Check(names, choices, true);
            }
            if (op.Cut) continue;
            const auto lines =
                static_cast<std::size_t>(std::count(op.Bytes.begin(), op.Bytes.end(), '\n'));
            std::size_t line = 0;
            // The search leaves out the write's last byte, as a cut behind it would be the whole
            // write. In "00002\r\n0\r\n", 10 bytes long, the first LF gives a cut that keeps 7
            // bytes; the second is the last byte and gives none.
            for (const char* at = op.Bytes.data(); at + 1 < op.Bytes.data() + op.Bytes.size();) {
                const auto* lf = static_cast<const char*>(std::memchr(
                    at, '\n',
                    static_cast<std::size_t>(op.Bytes.data() + op.Bytes.size() - 1 - at)));
                if (lf == nullptr) break;
                at = lf + 1;
                ++line;
                Set(names, choices, node,
                    {node, file.Epoch, j, static_cast<std::uint64_t>(at - op.Bytes.data())});
                Check(names, choices, true, SecondRunForCut(line, lines));
            }
        }
    }

    void TryCuts(int node, std::uint32_t first, std::size_t k) { TryCutsFrom(node, first, k); }

    // A second run costs a whole conversion; of the cuts inside one write, the ones in its first
    // and last entries and in every CutSampling-th entry get one. All of them get the checks of
    // the state itself.
    static bool SecondRunForCut(std::size_t line, std::size_t lines) {
        const std::size_t entry = (line - 1) / EntryLines;
        const std::size_t entries = (lines + EntryLines - 1) / EntryLines;
        return entry < 2 || entry + 2 >= entries || entry % CutSampling == 0;
    }

    // Works on Pending as it stands now, so a choice gives its bytes only until the file is next
    // flushed. At everything, Current already is the result; otherwise the operations are replayed
    // in order on the flushed bytes, the last one perhaps in part.
    std::string Content(const Choice& choice) const {
        const Inode& file = nodes_[static_cast<std::size_t>(choice.Node)];
        if (choice.Ops == file.Pending.size() && choice.Partial == 0) return file.Current;
        std::string bytes = file.Flushed;
        for (std::uint32_t i = 0; i < choice.Ops; ++i)
            Apply(bytes, file.Pending[i], file.Pending[i].Bytes.size());
        if (choice.Partial > 0) Apply(bytes, file.Pending[choice.Ops], choice.Partial);
        return bytes;
    }

    // The reference is good only until later calls need its place, so callers finish with one text
    // before they ask for the next.
    const std::string& Cached(const Choice& choice) {
        const std::uint64_t key = KeyOf(choice);
        if (cacheKey_[0] == key && cache_[0]) return *cache_[0];
        if (cacheKey_[1] == key && cache_[1]) return *cache_[1];
        // Two places: a check looks at a text file and one index at a time.
        std::swap(cacheKey_[0], cacheKey_[1]);
        std::swap(cache_[0], cache_[1]);
        cacheKey_[0] = key;
        cache_[0] = std::make_shared<std::string>(Content(choice));
        return *cache_[0];
    }

    // Counts every breach under its kind but keeps the text of the first MaxExamples alone. Adding
    // to figures_.Violations is left to the callers, since one state can break several kinds and
    // still counts once.
    void Violation(const std::string& kind, const std::string& detail) {
        ++figures_.Kinds[kind];
        if (figures_.Examples.size() < MaxExamples) {
            figures_.Examples.push_back(
                "after record line " + std::to_string(figures_.CrashPoints) + " (" +
                (figures_.CrashPoints > 0 ? lines_[figures_.CrashPoints - 1] : "start") +
                "): " + kind + ": " + detail);
        }
    }

    template <typename Compute>
    std::string Memo(std::unordered_map<std::uint64_t, std::string>& memo, std::uint64_t key,
                     Compute compute) {
        // An empty string is a result too and means that nothing is wrong. The key must stand for
        // every file the result depends on.
        if (const auto found = memo.find(key); found != memo.end()) return found->second;
        return memo[key] = compute();
    }

    // The checks of one state before anything is put right: gives the kinds broken.
    std::vector<std::string> CheckState(const Names& names, const Choices& choices,
                                        std::string& detail) {
        std::vector<std::string> broken;
        const auto choiceOf = [&](int name) -> const Choice* {
            const int node = names[static_cast<std::size_t>(name)];
            return node == Absent ? nullptr : &choices[static_cast<std::size_t>(name)];
        };
        for (const Folder& folder : folders_) {
            const Choice* text = choiceOf(folder.Cnf);
            // The text may only grow: it has to start with the old text or with what CutForAppend
            // leaves of it. A missing .cnf breaks this too.
            if (folder.OldText != nullptr) {
                const std::string result =
                    text == nullptr ? "no .cnf" : Memo(earlierText_, KeyOf(*text), [&] {
                        const std::string& bytes = Cached(*text);
                        return bytes.starts_with(*folder.OldText) ||
                                       bytes.starts_with(CutForAppend(*folder.OldText))
                                   ? std::string()
                                   : std::string("earlier text changed");
                    });
                if (!result.empty()) {
                    broken.emplace_back("earlier text lost");
                    detail += folder.Base + ".cnf: " + result + "; ";
                }
            }
            if (folder.OldIndex != nullptr) {
                bool kept = false;
                // One of the three files is enough, since the recovery can work from it. The
                // comparison starts at byte 7 because the count line changes: "00001" may have
                // become "00002" above the very same entries.
                for (const int name : {folder.Idx, folder.Swp, folder.Tmp}) {
                    const Choice* choice = choiceOf(name);
                    if (choice == nullptr) continue;
                    kept = kept ||
                           Memo(earlierEntries_, KeyOf(*choice), [&] {
                               const std::string& bytes = Cached(*choice);
                               return bytes.size() >= CountLineBytes &&
                                              std::string_view(bytes)
                                                  .substr(CountLineBytes)
                                                  .starts_with(std::string_view(*folder.OldIndex)
                                                                   .substr(CountLineBytes))
                                          ? std::string()
                                          : std::string("no");
                           }).empty();
                }
                if (!kept) {
                    broken.emplace_back("earlier entries lost");
                    detail += folder.Base + ": earlier entries in none of .idx, .swp, .tmp; ";
                }
            }
            const bool tmpBecomesIndex = choiceOf(folder.Swp) != nullptr;
            for (const int name : {folder.Idx, folder.Swp, folder.Tmp}) {
                const Choice* choice = choiceOf(name);
                if (choice == nullptr) continue;
                // 0: an old or new index, 1: the ".tmp" that the recovery takes as the index,
                // 2: a ".tmp" that goes.
                const int role = name != folder.Tmp ? 0 : tmpBecomesIndex ? 1 : 2;
                const bool isIndex = name == folder.Idx;
                const CountedView& view = ViewOf(*choice);
                std::string result = CheckShape(folder, isIndex, role, view);
                // A counted entry needs its block in the text file, and this holds for a ".tmp"
                // that the recovery drops as well, for which CheckShape has no complaint.
                if (result.empty() && !view.Offsets.empty()) {
                    // The answer depends on the index and on the text file, so both go into the
                    // key; a missing .cnf gets a value of its own.
                    const std::uint64_t key =
                        Mix(KeyOf(*choice), text != nullptr ? KeyOf(*text) : ~0ULL);
                    result = Memo(counted_, key, [&] {
                        if (text == nullptr) return std::string("entry before its block: no .cnf");
                        const std::string& bytes = Cached(*text);
                        std::string block;
                        for (const std::int64_t offset : view.Offsets) {
                            if (std::string problem = BlockAt(bytes, offset, block);
                                !problem.empty()) {
                                return "entry before its block: " + problem;
                            }
                        }
                        return std::string();
                    });
                }
                if (!result.empty()) {
                    // What stands before the colon is the kind to be counted, "index lost" in
                    // "index lost: no count line", so each message has to begin with its kind.
                    const auto colon = result.find(':');
                    broken.push_back(result.substr(0, colon));
                    detail += names_[static_cast<std::size_t>(name)] + ": " + result + "; ";
                }
            }
        }
        return broken;
    }

    // What an index file counts, as the reader reads it.
    struct CountedView {
        bool HasCount = false;
        bool Empty = false;
        bool Short = false;
        bool Misshapen = false;
        std::uint32_t Count = 0;
        std::vector<std::int64_t> Offsets;
    };

    // The reference stays good while further views are added, as an unordered_map does not move
    // its elements when it grows. Without a count line the view has no offsets, and no entry is
    // looked up.
    const CountedView& ViewOf(const Choice& choice) {
        const std::uint64_t key = KeyOf(choice);
        if (const auto found = views_.find(key); found != views_.end()) return found->second;
        const std::string bytes = Content(choice);
        CountedView view;
        view.Empty = bytes.empty();
        view.HasCount = HasCountLine(bytes);
        if (view.HasCount) {
            const ReaderView reader = ReadAsTheReader(bytes);
            view.Count = reader.Count;
            view.Short = reader.Short;
            view.Misshapen = reader.Misshapen;
            for (const auto& entry : reader.Entries) view.Offsets.push_back(entry.Offset);
        }
        return views_[key] = std::move(view);
    }

    // An index holds every entry it counts; a ".tmp" that is still being written need not.
    static std::string CheckShape(const Folder& folder, bool isIndex, int role,
                                  const CountedView& view) {
        if (role == 2) return {};
        // A ".swp" or a ".tmp" without a count line passes. An ".idx" passes only if it is empty
        // and the folder had no index before.
        if (!view.HasCount) {
            // A new index that never had its count line on the disk: the advice removes it.
            if (!isIndex || (view.Empty && folder.OldIndex == nullptr)) return {};
            return "index lost: no count line";
        }
        if (view.Misshapen) return "index lost: an entry within the count is no entry";
        if (view.Short) {
            return "index lost: " + std::to_string(view.Offsets.size()) + " of " +
                   std::to_string(view.Count) + " counted entries there";
        }
        return {};
    }

    // The state after the recovery steps of the advice: what each name then holds.
    Choices Recover(const Names& names, const Choices& choices) {
        // Nothing is written here: moving a choice from one name to another is the rename, and an
        // empty choice is the removal. The bytes are put together later, in Check.
        Choices after = choices;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == Absent) after[i] = Choice{};
        }
        for (const Folder& folder : folders_) {
            auto at = [&](int name) -> Choice& { return after[static_cast<std::size_t>(name)]; };
            if (at(folder.Swp).Node != Absent) {
                // With the old index put aside, a ".tmp" is the new index, on the disk whole.
                if (at(folder.Tmp).Node != Absent) {
                    at(folder.Idx) = at(folder.Tmp);
                    at(folder.Tmp) = Choice{};
                }
                at(folder.Swp) = Choice{};
            } else {
                // Without a ".swp" the ".idx" is still the index, and the ".tmp" may be half
                // written.
                at(folder.Tmp) = Choice{};
            }
            // An empty index never held an entry.
            if (at(folder.Idx).Node != Absent && ViewOf(at(folder.Idx)).Empty)
                at(folder.Idx) = Choice{};
        }
        return after;
    }

    // The values are chained by position, with a fixed one for an absent name, so the same files
    // under other names give another key.
    static std::uint64_t StateKey(const Choices& choices) {
        std::uint64_t key = 0;
        for (const Choice& choice : choices)
            key = Mix(key, choice.Node == Absent ? ~0ULL : KeyOf(choice));
        return key;
    }

    void Check(const Names& names, const Choices& choices, bool cut, bool secondRun = true) {
        // Several callers arrive at the same state; it is judged and counted the first time only.
        if (!seen_.insert(StateKey(choices)).second) return;
        ++figures_.States;
        if (cut) ++figures_.CutStates;
        std::string detail;
        const std::vector<std::string> broken = CheckState(names, choices, detail);
        for (const auto& kind : broken) Violation(kind, detail);
        if (!broken.empty()) ++figures_.Violations;

        const Choices recovered = Recover(names, choices);
        // Different states can be alike once recovered, so a recovered state gets at most one
        // second run.
        if (!secondRuns_.insert(StateKey(recovered)).second) return;
        ++figures_.Recovered;
        if (!secondRun) return;
        Job job;
        for (std::size_t name = 0; name < recovered.size(); ++name) {
            // The bytes are copied out now, because the job waits for its batch and later steps
            // may change or flush the files in the meantime.
            if (recovered[name].Node != Absent) job.State[names_[name]] = Content(recovered[name]);
        }
        job.Where = "after record line " + std::to_string(figures_.CrashPoints);
        jobs_.push_back(std::move(job));
    }

    // A finished folder is on the disk whatever else a power cut takes.
    void CheckFinished() {
        for (const Folder& folder : folders_) {
            if (!folder.Finished) continue;
            for (const auto& [name, whole] : {std::pair{folder.Cnf, &folder.WholeText},
                                              std::pair{folder.Idx, &folder.WholeIndex}}) {
                bool onDisk = true;
                // All prefixes count, not just the newest names: a rename that is not yet flushed
                // still leaves an older prefix in which the name leads to another file or to none.
                // In each of them the file must have nothing pending and hold the bytes of the
                // whole run.
                for (const Names& names : prefixes_) {
                    const int node = names[static_cast<std::size_t>(name)];
                    if (node == Absent) {
                        onDisk = false;
                        continue;
                    }
                    const Inode& file = nodes_[static_cast<std::size_t>(node)];
                    onDisk = onDisk && file.Pending.empty() && file.Flushed == *whole &&
                             (name != folder.Idx || !file.DatePending);
                }
                if (!onDisk) {
                    ++figures_.Violations;
                    Violation("finished folder not on the disk",
                              names_[static_cast<std::size_t>(name)]);
                }
            }
        }
    }

    struct Job {
        Files State;
        std::string Where;
        std::string Problems;
    };

    static std::size_t Workers() {
        // hardware_concurrency may give 0 when the number is not known; the lower bound then still
        // leaves one worker.
        return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    }
    static std::size_t BatchSize() { return 4 * Workers(); }

    void RunJobs() {
        if (jobs_.empty()) return;
        std::vector<std::thread> threads;
        // Each worker draws its next job from this counter, so no job is run twice. A worker
        // writes only to the Problems of the job it drew, and jobs_ does not change size until all
        // are joined, so no lock is needed.
        std::atomic<std::size_t> next{0};
        for (std::size_t w = 0; w < Workers(); ++w) {
            threads.emplace_back([&] {
                for (std::size_t i = next++; i < jobs_.size(); i = next++)
                    jobs_[i].Problems = SecondRun(jobs_[i].State);
            });
        }
        for (auto& thread : threads) thread.join();
        // The figures are added up here, on the calling thread and after the joins, so the workers
        // never touch them.
        for (const Job& job : jobs_) {
            ++figures_.SecondRuns;
            if (job.Problems.empty()) continue;
            ++figures_.Violations;
            const auto colon = job.Problems.find(':');
            ++figures_.Kinds[job.Problems.substr(0, colon)];
            if (figures_.Examples.size() < MaxExamples)
                figures_.Examples.push_back(job.Where + ": " + job.Problems);
        }
        jobs_.clear();
    }

    // Converts the put-right state again and checks what the run leaves.
    std::string SecondRun(const Files& files) const {
        // Several of these run at once, each in a directory of its own, and they only read the
        // explorer's members. The first problem ends the check and is returned as kind, colon and
        // detail, which RunJobs takes apart again.
        RunDirectory dir;
        for (const auto& [name, bytes] : files) WriteWhole(dir.Root / name, bytes);
        ChildOptions options;
        options.Directory = dir.Root.string();
        options.Environment = input_.Environment;
        // The fault library's switches hold for the files of the directory it is given.
        if (!options.Environment.empty())
            options.Environment.push_back("REFOLDER_FAULT_DIR=" + dir.Root.string());
        const ChildResult run = RunChild(input_.Program, {"*"}, options);
        if (run.ExitCode != 0) return "second run failed: exit " + std::to_string(run.ExitCode);
        const Files left = TakeSnapshot(dir.Root, SnapshotScope::RegularFiles);
        for (const Folder& folder : folders_) {
            for (const char* extension : {".tmp", ".swp"}) {
                if (left.contains(folder.Base + extension))
                    return "second run failed: " + folder.Base + extension + " left";
            }
            const std::string* text = Find(left, folder.Base + ".cnf");
            const std::string* index = Find(left, folder.Base + ".idx");
            // The test for the count line has to come before ReadAsTheReader, which relies on it.
            if (text == nullptr || index == nullptr || !HasCountLine(*index)) {
                return "second run failed: " + folder.Base + " has no .cnf or no index";
            }
            const ReaderView view = ReadAsTheReader(*index);
            if (view.Misshapen || view.Short)
                return "spliced entry: " + folder.Base + ".idx as the reader reads it";
            for (const auto& entry : view.Entries) {
                std::string block;
                if (const std::string problem = BlockAt(*text, entry.Offset, block);
                    !problem.empty()) {
                    return "spliced entry: " + folder.Base + ".idx: " + problem;
                }
            }
            IndexView all;
            // The reader above stops at the count and would not notice entries behind it; here the
            // count is held against all the entries that ParseIndex gives.
            if (const std::string problem = ParseIndex(*index, all);
                !problem.empty() || all.Count != all.Entries.size()) {
                return "count differs from the entries: " + folder.Base + ".idx";
            }
            // CheckState accepts the old entries in any of three files; after the second run they
            // have to be in the index itself, straight behind its count line.
            if (folder.OldIndex != nullptr &&
                !std::string_view(*index)
                     .substr(CountLineBytes)
                     .starts_with(std::string_view(*folder.OldIndex).substr(CountLineBytes))) {
                return "earlier entries lost: " + folder.Base + ".idx after the second run";
            }
            IndexView whole;
            (void)ParseIndex(folder.WholeIndex, whole);
            if (all.Entries.size() < folder.Added) return "message missing: " + folder.Base;
            // The entries are matched from the end, since the cut run may have left some of the
            // same messages in front of those of the second run. With 5 entries in the whole
            // index, 2 added and 7 found now, entries 3 and 4 are compared with entries 5 and 6.
            for (std::size_t i = 0; i < folder.Added; ++i) {
                const IndexEntry& want = whole.Entries[whole.Entries.size() - folder.Added + i];
                const IndexEntry& got = all.Entries[all.Entries.size() - folder.Added + i];
                std::string wantBlock;
                std::string gotBlock;
                (void)BlockAt(folder.WholeText, want.Offset, wantBlock);
                (void)BlockAt(*text, got.Offset, gotBlock);
                // The offset line is left out of the comparison, as the same message may lie
                // elsewhere in the text file; the rest of the entry and the block must match byte
                // for byte.
                if (want.Text.substr(want.Text.find('\n')) !=
                        got.Text.substr(got.Text.find('\n')) ||
                    wantBlock != gotBlock) {
                    return "message missing: " + folder.Base + " message " + std::to_string(i + 1);
                }
            }
        }
        return {};
    }

    // Marks a descriptor of the directory in fds_; files have numbers from 0 up and Absent is -1,
    // so it is taken for neither.
    static constexpr int DirectoryHandle = -2;

    // Held by reference: the views in Pending and the old files in Folder point into it as well.
    const ExplorerInput& input_;
    ExplorerFigures figures_;
    std::vector<std::string> lines_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, int> nameIds_;
    std::vector<Inode> nodes_;
    std::unordered_map<int, int> fds_;
    // The names at the last flush of the directory, equal to the first element of prefixes_. That
    // vector always has one element more than dirOps_ once Start has run, so Now finds one.
    Names durable_;
    std::vector<DirOp> dirOps_;
    std::vector<Names> prefixes_;  // the names after each prefix of dirOps_
    std::vector<Folder> folders_;
    std::string output_;
    // These sets hold hashes of states and not the states, which keeps them small however large
    // the files are.
    std::unordered_set<std::uint64_t> seen_;
    std::unordered_set<std::uint64_t> secondRuns_;
    std::unordered_map<std::uint64_t, std::string> earlierText_, earlierEntries_, counted_;
    std::unordered_map<std::uint64_t, CountedView> views_;
    std::uint64_t cacheKey_[2] = {~0ULL, ~0ULL};
    std::shared_ptr<std::string> cache_[2];
    std::vector<Job> jobs_;
};

}  // namespace

// An Explorer serves for one Run, because Start adds to its files and folders without clearing
// them; each call therefore makes a new one, which does not outlive the input it refers to.
ExplorerFigures ExploreCrashStates(const ExplorerInput& input) {
    Explorer explorer(input);
    return explorer.Run();
}
