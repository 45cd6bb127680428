// check's questions on the POSIX host, in scratch directories: the bundled example as the real
// converter writes it, and hand-made damage to it, one row per finding; the leftovers of the
// recovery table; what converting an OLX folder loses or changes; the reconversion counts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/folder_check.h"
#include "check/stream_hash.h"
#include "check/text_reading.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// The build passes the source directory in; the bundled example and docs/check.md are read from
// below it.
const fs::path Source = REFOLDER_SOURCE_DIR;
// Every file of a folder gets this time, so that only the rows about dates see one.
constexpr std::int64_t FolderTime = 780000000;

// Sets the access and the change time to the same whole second. A failed assertion leaves this
// function alone: the test that called it runs on, with the failure noted.
void SetTime(const fs::path& file, std::int64_t seconds) {
    // The empty braces zero the nanoseconds, so two files given the same seconds carry exactly the
    // same time.
    struct timespec times[2] = {};
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[1].tv_sec = static_cast<time_t>(seconds);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// Converts NAME.sav in dir with the real refolder.
void Convert(const fs::path& dir, const std::string& name) {
    // The converter runs as a child process with dir as its working directory, so a bare name is
    // enough. Its output is shown when the exit code is not 0.
    ChildOptions options;
    options.Directory = dir.string();
    const ChildResult run = RunChild(REFOLDER_BINARY, {name}, options);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
}

// The files refolder makes of a saved folder, as name and bytes.
Files Converted(const std::string& sav, const std::string& name = "mail") {
    // The saved folder is written, converted in place and read back into memory, so that a test
    // can damage a copy of the bytes and write it elsewhere.
    Scratch scratch;
    // EXPECT rather than ASSERT: the ASSERT macros return without a value, which a function that
    // returns Files cannot do.
    EXPECT_TRUE(WriteWhole(scratch.Root / (name + ".sav"), sav));
    Convert(scratch.Root, name);
    Files files;
    for (const char* extension : {".sav", ".cnf", ".idx"}) {
        files[name + extension] = ReadWhole(scratch.Root / (name + extension));
    }
    return files;
}

// Read at the first call and kept for the rest of the run. Callers share the one string, so a test
// that changes it works on a copy.
const std::string& ExampleSav() {
    static const std::string sav = ReadWhole(Source / "examples/mail.sav");
    return sav;
}

// The bundled example converted: blocks at 0, 292, 468 and 560 of a .cnf of 689 bytes; entries
// at 7, 104, 203 and 302 of a .idx of 401 bytes.
const Files& Example() {
    // The converter runs once for all the tests that start from the example. They get a const
    // reference and copy the map before they damage it.
    static const Files files = Converted(ExampleSav());
    return files;
}

// Changes the first match only. "00004" in an index therefore hits the count line at byte 0, and a
// longer text, such as a field with the start of the next line, picks out a later place. When from
// does not occur, the test fails and the text comes back as it was, so a row cannot pass with its
// damage left out.
std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A file made this large with a hole, which costs no disk, keeping the folder's time.
void Grow(const fs::path& file, std::uint64_t size) {
    // Resizing gives the file a new change time, so the folder's time has to be set after it; the
    // other way round the index and its text would be dated apart.
    fs::resize_file(file, size);
    SetTime(file, FolderTime);
}

// A name may hold directories, which are made first. An error in making them is not looked at
// here: the write that follows then fails and names the file. The time is set last, since writing
// changes it.
void PutFolder(const fs::path& dir, const Files& files) {
    for (const auto& [name, bytes] : files) {
        std::error_code error;
        fs::create_directories((dir / name).parent_path(), error);
        ASSERT_TRUE(WriteWhole(dir / name, bytes)) << name;
        SetTime(dir / name, FolderTime);
    }
}

// Takes the way from a file name to its findings: the role of the name gives the folder's paths,
// and their format picks the check. For a SPEED folder pair is not used. For an OLX folder an
// empty pair is passed on as a null pointer, and a given one is resolved with the same directory
// names.
std::vector<Finding> Check(const fs::path& dir, std::string_view file, const fs::path& pair = {}) {
    const std::string path = (dir / file).string();
    DirectoryNames names;
    FolderPaths paths;
    std::string problem;
    EXPECT_TRUE(FolderOf(path, RoleOf(path), names, paths, problem)) << problem;
    FolderReport report;
    if (paths.Format == FolderFormat::Speed) {
        CheckSpeedFolder(paths, CodePage::Cp437, report);
        return report.Findings;
    }
    FolderPaths pairPaths;
    if (!pair.empty()) {
        EXPECT_TRUE(FolderOf(pair.string(), RoleOf(pair.string()), names, pairPaths, problem));
    }
    CheckOlxFolder(paths, pair.empty() ? nullptr : &pairPaths, CodePage::Cp437, report);
    return report.Findings;
}

// "kind@offset", with "x3" for a finding that stands for three places, sorted.
std::string Shown(const std::vector<Finding>& findings) {
    // Sorting makes a row independent of the order in which the check reports. The order is that
    // of the text, not of the offsets, so what a row wants has to be written that way:
    // "entries-beyond-count@302 orphan-blocks@560". A finding without an offset shows its name
    // alone.
    std::vector<std::string> shown;
    for (const Finding& finding : findings) {
        std::string text(RuleOf(finding.Kind).Name);
        if (finding.HasOffset) text += "@" + std::to_string(finding.Offset);
        if (finding.Count > 1) text += "x" + std::to_string(finding.Count);
        shown.push_back(text);
    }
    std::sort(shown.begin(), shown.end());
    std::string joined;
    for (const std::string& text : shown) joined += (joined.empty() ? "" : " ") + text;
    return joined;
}

// Goes into the failure message, so that a row that fails shows the sentences behind the short
// names.
std::string Texts(const std::vector<Finding>& findings) {
    std::string texts;
    for (const Finding& finding : findings) texts += finding.Text + "\n";
    return texts;
}

// An index with its entries' offsets replaced, in order.
std::string WithOffsets(const std::string& index, const std::vector<std::string>& offsets) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < index.size();) {
        const std::size_t end = index.find("\r\n", at);
        lines.push_back(index.substr(at, end - at));
        at = end + 2;
    }
    for (std::size_t i = 0; i < offsets.size(); ++i) lines[1 + 6 * i] = offsets[i];
    std::string joined;
    for (const std::string& line : lines) joined += line + "\r\n";
    return joined;
}

// One row of damage. Damage changes the bytes in memory before they are written; After is for what
// bytes cannot express, such as dates, permissions, sizes and directories. Want is what Shown
// gives for the findings.
struct FolderCase {
    std::string_view Name;
    std::function<void(Files&)> Damage;
    std::string_view Want;
    // Done to the directory once the files are in it.
    std::function<void(const fs::path&)> After = nullptr;
    // The file handed to Check. The OLX rows use the same struct and read this default as "not
    // set".
    std::string_view Checked = "mail.idx";
};

// Each row starts from a fresh copy of the converted example, so no damage reaches the next row.
// Want lists all the findings: one too many fails a row as much as one too few, which is why the
// row without damage wants an empty text.
TEST(CheckSpeed, FindsEachDamageAndNothingInWhatRefolderWrote) {
    const std::string& cnf = Example().at("mail.cnf");
    const FolderCase cases[] = {
        {"as refolder wrote it", [](Files&) {}, ""},
        {"a count line of four characters",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "0004"); },
         "count-refused@0"},
        {"a count line with a blank in front",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", " 0004"); },
         "count-form@0"},
        {"a count over 65535",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "65540"); },
         "count-above-entries@0 count-wraps@0"},
        {"a full folder",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "65535"); },
         "count-above-entries@0 folder-full@0"},
        {"an index without its last CR LF", [](Files& f) { f["mail.idx"].resize(399); },
         "index-no-line-end@397"},
        {"an index that ends in a CR alone", [](Files& f) { f["mail.idx"].resize(400); },
         "index-lone-cr@399"},
        {"a Ctrl-Z among the counted lines",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "00005") + "\x1A\r\n"; },
         "count-above-entries@0 index-ctrl-z@401"},
        {"a line over 255 characters",
         [](Files& f) {
             // The last entry begins at 302. Its offset line takes 5 bytes, two fields of 25
             // characters take 27 each and the number takes 9, so the subject replaced here begins
             // at 302 + 5 + 27 + 27 + 9 = 370. Both findings name that line.
             f["mail.idx"] =
                 Replaced(f["mail.idx"], "Backup tonight           ", std::string(300, 'x'));
         },
         "entry-form@370 index-long-line@370"},
        // A run that stopped before its count rewrite leaves this.
        {"an entry behind the count",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "00003"); },
         "entries-beyond-count@302 orphan-blocks@560"},
        {"a count above the entries",
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "00005"); },
         "count-above-entries@0"},
        {"an entry cut short", [](Files& f) { f["mail.idx"].resize(401 - 31); },
         "entry-cut@302 orphan-blocks@560"},
        {"a field of another width",
         [](Files& f) {
             // One blank less makes the field 24 characters wide instead of 25. It stands behind
             // the count line of 7 bytes and the offset line of 3, hence byte 10.
             f["mail.idx"] = Replaced(f["mail.idx"], "Alice Example            \r\nAll",
                                      "Alice Example           \r\nAll");
         },
         "entry-form@10"},
        {"an offset that is no number",
         [](Files& f) {
             // The first entry takes 97 bytes behind the count line's 7, so the second one stands
             // at 104. With its offset unreadable nothing points at the block at 292, which
             // becomes the second finding.
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"0", "29x"});
         },
         "offset-not-number@104 orphan-blocks@292"},
        {"an offset past the end",
         [](Files& f) {
             // The message text ends at 689, so 999 lies behind it.
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"0", "999"});
         },
         "offset-past-end@104 orphan-blocks@292"},
        {"an offset where no block begins",
         [](Files& f) {
             // One byte in front of the block at 292: inside the text, but still in the first
             // block.
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"0", "291"});
         },
         "offset-not-block@104 orphan-blocks@292"},
        {"a line count that runs into the next block",
         [](Files& f) {
             // The block at 292 ends at 468. Nine lines instead of six run past that, and the
             // finding names the block's first byte, not its count line. The text around the digit
             // makes sure that this block's count is the one changed.
             f["mail.cnf"] = Replaced(f["mail.cnf"], "\r\n6\r\nAlice,", "\r\n9\r\nAlice,");
         },
         "block-line-count@292"},
        {"a line count that leaves lines out",
         [](Files& f) {
             // Two lines instead of six end the body too early. It is the same finding as for a
             // count that is too high.
             f["mail.cnf"] = Replaced(f["mail.cnf"], "\r\n6\r\nAlice,", "\r\n2\r\nAlice,");
         },
         "block-line-count@292"},
        {"two entries, one block",
         [](Files& f) {
             // The third entry, at 203, is the second to use the block at 292, so it is the one
             // reported. The block it used to point at, 468, is left without an entry.
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"0", "292", "292"});
         },
         "orphan-blocks@468 shared-block@203"},
        // A stopped run wrote the last block, and its rerun wrote it again behind it.
        {"a copy of a counted block",
         [&cnf](Files& f) {
             // The last block is added once more at 689, the old end of the text, and the fourth
             // entry points there. The block at 560 has no entry now, but its bytes equal those of
             // a counted block, so it is a copy and not a lost message.
             f["mail.cnf"] += cnf.substr(560);
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"0", "292", "468", "689"});
         },
         "orphan-copies@560"},
        // A run stopped while it wrote the body of the last block, and its rerun wrote it whole.
        {"whole and cut-short copies",
         [&cnf](Files& f) {
             // The first 90 bytes of the last block go to 689 and the whole block behind them to
             // 689 + 90 = 779, where the fourth entry points. The blocks at 560 and 689 are left
             // over; one finding at the first of them stands for both, hence x2.
             f["mail.cnf"] += cnf.substr(560, 90) + cnf.substr(560);
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"0", "292", "468", "779"});
         },
         "orphan-copies@560x2"},
        {"a block no entry points at",
         [&cnf](Files& f) { f["mail.cnf"] += Replaced(cnf.substr(468, 92), "This", "That"); },
         "orphan-blocks@689"},
        {"text in front of the first block",
         [](Files& f) {
             // Six bytes in front move every block by six, and the offsets below move with them (0
             // to 6, 292 to 298). The entries stay right, and the text in front is all there is to
             // find.
             f["mail.cnf"] = "junk\r\n" + f["mail.cnf"];
             f["mail.idx"] = WithOffsets(f["mail.idx"], {"6", "298", "474", "566"});
         },
         "stray-text@0"},
        {"no index", [](Files& f) { f.erase("mail.idx"); }, "index-missing", nullptr, "mail.cnf"},
        {"an index dated apart from its text", [](Files&) {}, "index-date",
         [](const fs::path& dir) { SetTime(dir / "mail.idx", FolderTime + 10); }},
        {"a read-only message text", [](Files&) {}, "read-only",
         [](const fs::path& dir) {
             // Without a further option the call replaces the permissions, so no write bit is
             // left.
             fs::permissions(dir / "mail.cnf", fs::perms::owner_read | fs::perms::group_read |
                                                   fs::perms::others_read);
         }},
        {"a message text of 2 GiB", [](Files&) {}, "block-line-count@560 text-too-large",
         [](const fs::path& dir) { Grow(dir / "mail.cnf", std::uint64_t{1} << 31U); }},
        {"a message text near 2 GiB", [](Files&) {}, "block-line-count@560 text-near-limit",
         [](const fs::path& dir) {
             // 2147483648 - 1048576 = 2146435072 bytes, 1 MiB below the limit. The hole reads as
             // zero bytes behind the last block, which then no longer ends where its line count
             // says. That is why both rows about size also want block-line-count@560.
             Grow(dir / "mail.cnf", (std::uint64_t{1} << 31U) - (std::uint64_t{1} << 20U));
         }},
        {"two spellings of the index", [](Files& f) { f["MAIL.IDX"] = f["mail.idx"]; },
         "case-twins"},
        {"a name that is no DOS name",
         [](Files& f) {
             // The new map is built in full from the old one's bytes before it replaces it, so
             // both texts survive their renaming.
             f = {{"my mail.cnf", f["mail.cnf"]}, {"my mail.idx", f["mail.idx"]}};
         },
         "not-dos-name", nullptr, "my mail.idx"},
        {"a directory too long for the converter",
         [](Files& f) {
             // These names make 62 characters of directory, and the scratch directory stands in
             // front of them. The path checked is written out again below and has to change
             // together with them.
             const std::string deep = std::string(30, 'a') + "/" + std::string(30, 'b') + "/";
             f = {{deep + "mail.cnf", f["mail.cnf"]}, {deep + "mail.idx", f["mail.idx"]}};
         },
         "long-directory", nullptr,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb/mail.idx"},
        {"a message text that is a directory", [](Files& f) { f.erase("mail.cnf"); },
         "unreadable@0", [](const fs::path& dir) { fs::create_directory(dir / "mail.cnf"); }},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Scratch scratch;
        Files files = Example();
        // The SPEED rows are about the pair alone, so the saved folder it was made from stays out
        // of the directory.
        files.erase("mail.sav");
        c.Damage(files);
        PutFolder(scratch.Root, files);
        // This has to follow PutFolder, which writes each file and sets its time: a date set
        // earlier would be lost, and there would be no file yet to grow or to protect.
        if (c.After) c.After(scratch.Root);
        const std::vector<Finding> findings = Check(scratch.Root, c.Checked);
        EXPECT_EQ(Shown(findings), c.Want) << Texts(findings);
    }
}

TEST(CheckSpeed, SaysWhatItFoundAndWhatToDo) {
    Scratch scratch;
    Files files = Example();
    // Four entries under a count of three: the fourth stands behind the count, and its block at
    // 560 is shown by none of the counted ones. One change thus gives both findings whose words
    // are checked here.
    files["mail.idx"] = Replaced(files["mail.idx"], "00004", "00003");
    PutFolder(scratch.Root, files);
    FolderReport report;
    FolderPaths paths;
    DirectoryNames names;
    std::string problem;
    ASSERT_TRUE(FolderOf((scratch.Root / "mail.idx").string(), PathRole::SpeedIndex, names, paths,
                         problem));
    CheckSpeedFolder(paths, CodePage::Cp437, report);
    // The texts are compared in the order of the report, without sorting. The size is asserted
    // first because the lines below index into the findings.
    ASSERT_EQ(report.Findings.size(), 2U);
    EXPECT_EQ(report.Findings[0].Text,
              "1 entry stands behind the count of 3: SPEED does not show them, and the next "
              "conversion cuts them off");
    EXPECT_EQ(report.Findings[1].Text,
              "no entry points at the block at byte 560: SPEED does not show its message");
    // The advice names the file as the report spells it, here in lower case.
    EXPECT_EQ(AdviceFor(FindingKind::OrphanBlocks, report.Names),
              "Put back mail.idx from your copy: no entry shows these messages.");
}

// Hostile indexes: every entry at one block, a count far past the text, offsets past 2 GiB. Each
// block is measured once, so they take no longer than their bytes.
TEST(CheckSpeed, HostileIndexesCostOnlyTheirBytes) {
    Scratch scratch;
    std::string index = "65535\r\n";
    const std::string entry = "0\r\n" + std::string(25, 'a') + "\r\n" + std::string(25, 'b') +
                              "\r\n1      \r\n" + std::string(25, 'c') + "\r\nY \r\n";
    // The first 65534 entries point at block 0. They are 97 bytes each, so the second begins at 7
    // + 97 = 104. The first entry may have the block and the other 65533 share it, which gives
    // shared-block@104x65533.
    for (int i = 0; i < 65534; ++i) index += entry;
    // The last entry makes the count of 65535 true. It begins at 7 + 65534 * 97 = 6356805, and its
    // offset is one above the largest signed 32-bit number. Dropping three characters takes off
    // the old offset line.
    index += "2147483648\r\n" + entry.substr(3);
    // The block claims 99999 lines and has one. All but one of the entries lead to it, so
    // measuring it anew for each of them would multiply the work.
    const std::string block =
        " A\r\n:0\r\n:\r\n:\r\n        \r\n      \r\n        \r\n99999\r\nline\r\n";
    PutFolder(scratch.Root, {{"mail.idx", index}, {"mail.cnf", block}});
    const std::vector<Finding> findings = Check(scratch.Root, "mail.idx");
    EXPECT_EQ(Shown(findings),
              "block-line-count@0 folder-full@0 offset-not-number@6356805 shared-block@104x65533")
        << Texts(findings);
}

// Inside this struct Files is a list of names and hides the map type; in the test below the word
// means the map again.
struct LeftoverCase {
    std::string_view Name;
    std::vector<std::string> Files;  // beside mail.cnf; "mail.idx0" is an empty index
    std::string_view Want;           // the leftover finding, by the first row that fits
};

// The rows go through the combinations of swap, temp and index. With swap and temp both there, the
// state of the index makes no difference; with temp alone beside it, an empty index does not count
// as a finding of its own.
TEST(CheckLeftovers, TakeTheFirstRowOfTheRecoveryTableThatFits) {
    const LeftoverCase cases[] = {
        {"swap and temp", {"mail.swp", "mail.tmp"}, "leftover-swap"},
        {"swap, temp and index", {"mail.swp", "mail.tmp", "mail.idx"}, "leftover-swap"},
        {"swap, temp and an empty index", {"mail.swp", "mail.tmp", "mail.idx0"}, "leftover-swap"},
        {"swap and index", {"mail.swp", "mail.idx"}, "leftover-swapped"},
        {"temp and index", {"mail.tmp", "mail.idx"}, "leftover-tmp"},
        {"temp and an empty index", {"mail.tmp", "mail.idx0"}, "leftover-tmp"},
        {"temp alone", {"mail.tmp"}, "leftover-tmp"},
        {"an empty index", {"mail.idx0"}, "empty-index"},
        {"swap alone", {"mail.swp"}, "leftover-swp"},
        {"none", {"mail.idx"}, ""},
    };
    for (const LeftoverCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Scratch scratch;
        // The message text is in every row, because it is the file handed to Check.
        Files files = {{"mail.cnf", Example().at("mail.cnf")}};
        for (const std::string& name : c.Files) {
            // This name is never written: it stands for mail.idx with no bytes in it. Every other
            // file in the list gets the bytes of the converted index.
            if (name == "mail.idx0") {
                files["mail.idx"] = "";
            } else {
                files[name] = Example().at("mail.idx");
            }
        }
        PutFolder(scratch.Root, files);
        std::vector<std::string> leftovers;
        // Other findings, such as that of a missing index, are passed over. The rows are only
        // about which leftover is named.
        for (const Finding& finding : Check(scratch.Root, "mail.cnf")) {
            const std::string_view kind = RuleOf(finding.Kind).Name;
            if (kind.starts_with("leftover") || kind == "empty-index") leftovers.emplace_back(kind);
        }
        // The whole list is compared, so a second leftover fails the row even when the first is
        // the right one.
        EXPECT_EQ(leftovers, c.Want.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{std::string(c.Want)});
    }
    // Upper-case names show that the advice is filled in with the spelling it is given.
    AdviceNames names{"MAIL", "MAIL.SAV", "MAIL.IDX", "MAIL.CNF", "MAIL.TMP", "MAIL.SWP"};
    EXPECT_EQ(AdviceFor(FindingKind::LeftoverSwap, names),
              "Delete MAIL.IDX if it is there, delete MAIL.SWP, rename MAIL.TMP to MAIL.IDX. The "
              "folder is converted.");
}

TEST(CheckLeftovers, StopTheConversionOfTheSavedFolderToo) {
    Scratch scratch;
    Files files = Example();
    // The bytes are no index at all. The file is still reported as a leftover, here beside a pair
    // that is whole and a saved folder that is the file asked about.
    files["mail.tmp"] = "Hello\r\n";
    PutFolder(scratch.Root, files);
    EXPECT_EQ(Shown(Check(scratch.Root, "mail.sav")), "converted-already leftover-tmp");
}

TEST(CheckOlx, PreviewsWhatConvertingLosesOrChanges) {
    const std::string& sav = ExampleSav();
    const std::string lfOnly = [&sav] {
        std::string text;
        // A CR goes only when an LF follows it; any other CR stays. The test for the last byte
        // comes first, so the look ahead never leaves the text.
        for (std::size_t i = 0; i < sav.size(); ++i) {
            if (sav[i] != '\r' || i + 1 == sav.size() || sav[i + 1] != '\n') text += sav[i];
        }
        return text;
    }();
    const FolderCase cases[] = {
        {"the example", [](Files&) {}, "not-converted"},
        {"lines that end in LF alone", [&lfOnly](Files& f) { f["mail.sav"] = lfOnly; },
         "lf-only@9"},
        {"no separator", [](Files& f) { f["mail.sav"] = "Some notes\r\nand more\r\n"; },
         "no-separator"},
        {"a line that ends in LF alone",
         [](Files& f) {
             f["mail.sav"] = Replaced(f["mail.sav"], "everybody,\r\n", "everybody,\n");
         },
         "lf-line-ends@223 not-converted"},
        {"text behind a Ctrl-Z",
         [](Files& f) { f["mail.sav"] = Replaced(f["mail.sav"], "This note", "\x1AThis note"); },
         "ctrl-z-inside@722 not-converted"},
        {"a header that runs into the next separator",
         [](Files& f) {
             // The third message begins at 709 with its separator and an empty line, so its body
             // begins at 709 + 11 + 2 = 722, the offset that the rows about "This note" want. Here
             // a header line takes the place of the empty line and the next separator follows at
             // once; the finding names 709, where that header's message begins.
             f["mail.sav"] = Replaced(f["mail.sav"], "|OLX$SOM|\r\n\r\nThis",
                                      "|OLX$SOM|\r\nFrom: Carol\r\n|OLX$SOM|\r\n\r\nThis");
         },
         "header-into-separator@709 not-converted"},
        {"a body line over 255 characters",
         [](Files& f) {
             // The 300 characters get a line of their own, so they run past 255 while the line
             // behind them stays as it was.
             f["mail.sav"] =
                 Replaced(f["mail.sav"], "This note", std::string(300, 'y') + "\r\nThis note");
         },
         "body-line-cut@722 not-converted"},
        {"a subject past column 60",
         [](Files& f) {
             f["mail.sav"] =
                 Replaced(f["mail.sav"], "SPEED 1.40\r\n", "SPEED 1.40 and back again\r\n");
         },
         "header-cut-at-60@0 not-converted"},
        {"a name over 25 characters",
         [](Files& f) {
             // The name grows to 29 characters where the field holds 25. The finding names byte 0,
             // where the message begins, and not the line.
             f["mail.sav"] = Replaced(f["mail.sav"], "From: Alice Example",
                                      "From: Alice Example of Harbour Town");
         },
         "field-cut@0 not-converted"},
        {"a date without its time",
         [](Files& f) {
             f["mail.sav"] = Replaced(f["mail.sav"], "1994-09-14,13:45", "1994-09-14");
         },
         "date-form@0 not-converted"},
        {"a name that is no DOS name",
         [](Files& f) {
             // The part in front of the dot has 11 characters, and a DOS name allows 8.
             f = {{"archive1994.sav", f["mail.sav"]}};
         },
         "not-converted not-dos-name", nullptr, "archive1994.sav"},
        // What stops the converter on the pair beside it.
        {"a pair that fills up",
         [](Files& f) {
             // A count of 65534 leaves room for one message up to 65535. The first one takes it,
             // so the finding stands at 371, where the second begins.
             f["mail.idx"] = "65534\r\n";
             f["mail.cnf"] = "";
         },
         "folder-fills-up@371 not-converted", nullptr, "mail.sav"},
        {"a full pair",
         [](Files& f) {
             // No room is left even for the first message, so this one is reported at byte 0.
             f["mail.idx"] = "65535\r\n";
             f["mail.cnf"] = "";
         },
         "folder-full@0 not-converted", nullptr, "mail.sav"},
        {"a pair whose index the converter refuses",
         [](Files& f) {
             // Two digits, where the count line that the converter writes has five.
             f["mail.idx"] = "12\r\n";
             f["mail.cnf"] = "";
         },
         "count-refused@0 not-converted", nullptr, "mail.sav"},
        {"a pair that would pass 2 GiB",
         [](Files& f) {
             // The count is in order; the text is what stops this one. After makes it 2147483547
             // bytes long, 100 below the limit. The first block still begins below it, but it is
             // 292 bytes long, so the second would begin at 2147483839. The finding therefore
             // names the second message, at 371.
             f["mail.idx"] = "00000\r\n";
             f["mail.cnf"] = "";
         },
         "not-converted text-would-pass-limit@371",
         [](const fs::path& dir) { Grow(dir / "mail.cnf", 2147483647 - 100); }, "mail.sav"},
        {"a pair without its message text",
         [](Files& f) { f["mail.idx"] = Example().at("mail.idx"); }, "not-converted text-missing",
         nullptr, "mail.sav"},
        {"a pair with an empty index",
         [](Files& f) {
             f["mail.idx"] = "";
             f["mail.cnf"] = "";
         },
         "empty-index not-converted", nullptr, "mail.sav"},
        // Neither spelling is the converter's MAIL.idx: which pair it would take cannot be told.
        {"two spellings of the pair's index",
         [](Files& f) {
             f = Example();
             f["Mail.IDX"] = f["mail.idx"];
         },
         "case-twins", nullptr, "mail.sav"},
        {"a read-only pair", [](Files& f) { f = Example(); }, "converted-already read-only",
         [](const fs::path& dir) { fs::permissions(dir / "mail.idx", fs::perms::owner_read); },
         "mail.sav"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Scratch scratch;
        // These rows start with the saved folder alone. A row about a pair puts the pair there
        // itself, and one that needs the converted example takes all three files.
        Files files = {{"mail.sav", sav}};
        c.Damage(files);
        PutFolder(scratch.Root, files);
        if (c.After) c.After(scratch.Root);
        // A row that sets no file has the struct's default, mail.idx, which is turned into
        // mail.sav here. A row of this test can therefore not ask for mail.idx itself.
        const std::vector<Finding> findings =
            Check(scratch.Root, c.Checked == "mail.idx" ? "mail.sav" : c.Checked);
        EXPECT_EQ(Shown(findings), c.Want) << Texts(findings);
    }
}

// The pair is converted from PairFrom and compared with Sav, so the two texts decide what is
// found. Of is the number of messages in Sav, and In is how many of those the pair holds.
struct TallyCase {
    std::string_view Name;
    // The saved folder checked, and the one its pair was converted from.
    std::string Sav;
    std::string PairFrom;
    // May be empty. It runs when the pair and the saved folder are both in the map, so it can
    // change either.
    std::function<void(Files&)> Damage;
    std::uint64_t In;
    std::uint64_t Of;
};

TEST(CheckOlx, CountsTheMessagesThePairHoldsAlready) {
    const std::string& sav = ExampleSav();
    // The example's last message twice, in front of its Ctrl-Z: two identical messages.
    const std::string twins = sav.substr(0, sav.size() - 1) + sav.substr(793);
    // Only the first message differs, by one line of its body. Compared with a pair made of the
    // unchanged folder, three of four are in.
    const std::string other = Replaced(sav, "Hello everybody,", "Hello all,");
    // A block answers for one message only: twins against a pair with a single copy gives 4 of 5,
    // and with both copies 5 of 5. The pieces follow the messages: the first 371 bytes are one
    // message and the first 709 are two, so a pair made of the latter holds 2 of 4.
    const TallyCase cases[] = {
        {"all in", sav, sav, nullptr, 4, 4},
        {"none in", other.substr(0, 371), sav.substr(371), nullptr, 0, 1},
        {"some in", sav, sav.substr(0, 709), nullptr, 2, 4},
        {"one of two twins", twins, sav, nullptr, 4, 5},
        {"both twins", twins, twins, nullptr, 5, 5},
        {"converted twice", sav, sav + sav, nullptr, 4, 4},
        // The entry behind the count is the stopped run's; its block does not count.
        {"an orphan", sav, sav,
         [](Files& f) { f["mail.idx"] = Replaced(f["mail.idx"], "00004", "00003"); }, 3, 4},
        // SPEED marks a message read in its block's first character.
        {"read in SPEED", sav, sav, [](Files& f) { f["mail.cnf"][0] = '-'; }, 4, 4},
        {"another To line", sav, sav,
         [](Files& f) {
             // Both names are filled up to 25 characters, so the index keeps its form and only the
             // addressee differs. The number on the next line picks the entry. One message no
             // longer matches, which leaves 3 of 4.
             f["mail.idx"] = Replaced(f["mail.idx"], "All                      \r\n4711",
                                      "Everybody                \r\n4711");
         },
         3, 4},
        {"another body", other, sav, nullptr, 3, 4},
    };
    for (const TallyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Scratch scratch;
        Files files = Converted(c.PairFrom);
        // The map still holds the folder that the pair was made from. It has to be replaced, or
        // each pair would be compared with its own source.
        files["mail.sav"] = c.Sav;
        // Calling an empty std::function throws, and most rows have one.
        if (c.Damage) c.Damage(files);
        PutFolder(scratch.Root, files);
        const std::vector<Finding> findings = Check(scratch.Root, "mail.sav");
        const auto tally = std::find_if(findings.begin(), findings.end(),
                                        [](const Finding& f) { return f.HasTally; });
        // Asserted because the lines below read through the iterator.
        ASSERT_NE(tally, findings.end()) << Texts(findings);
        // One message in is enough for converted-already: 2 of 4 gives it as well as 4 of 4. Only
        // 0 gives not-converted.
        EXPECT_EQ(RuleOf(tally->Kind).Name, c.In > 0 ? "converted-already" : "not-converted");
        EXPECT_EQ(tally->In, c.In);
        EXPECT_EQ(tally->Of, c.Of);
    }
}

TEST(CheckOlx, NamesTheFilesItWouldMakeAsTheConverterSpellsThem) {
    Scratch scratch;
    // The saved folder is the only file and is spelled in upper case, so the names in the sentence
    // have to follow its spelling.
    PutFolder(scratch.Root, {{"MAIL.SAV", ExampleSav()}});
    const std::vector<Finding> findings = Check(scratch.Root, "MAIL.SAV");
    ASSERT_EQ(findings.size(), 1U);
    EXPECT_EQ(findings[0].Text,
              "there is no SPEED folder beside it yet: converting makes MAIL.CNF and MAIL.IDX with "
              "its 4 messages");
}

TEST(CheckOlx, ComparesWithThePairNamed) {
    Scratch scratch;
    // Converted under another name and then stripped of its saved folder, so the directory holds a
    // pair that the name mail does not lead to.
    Files files = Converted(ExampleSav(), "other");
    files.erase("other.sav");
    files["mail.sav"] = ExampleSav();
    // A broken count beside it is not looked at: only the pair named is asked.
    files["mail.idx"] = "12\r\n";
    files["mail.cnf"] = "";
    PutFolder(scratch.Root, files);
    // Handing over one file of the pair is enough: Check works out the rest from its name.
    const std::vector<Finding> findings =
        Check(scratch.Root, "mail.sav", scratch.Root / "other.idx");
    // Had the pair beside it been asked, its count of two digits would have been refused, as in
    // the row above with the same index.
    EXPECT_EQ(Shown(findings), "converted-already") << Texts(findings);
    EXPECT_EQ(findings.back().Text, "4 of 4 messages are in " +
                                        (scratch.Root / "other.idx").string() +
                                        " already: converting adds them a second time");
}

// A window at a time, the same lines as one by one: around the window's edges (a CR at its last
// byte, its LF in the next), at Ctrl-Z, at the end of a file inside a line.
TEST(CheckReading, SkipsTheLinesReadOneByOne) {
    // A fixed start makes the same bytes in every run, so a failure can be repeated. The
    // multiplication wraps at 64 bits, as unsigned arithmetic does, and the shift keeps the upper
    // 31 bits, because the low bits of such a generator repeat after a short while.
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33U;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::string bytes;
        while (bytes.size() < 200000) {
            // Of a hundred draws about 60 add a run of 0 to 89 characters, 20 a CR LF, 10 a CR
            // alone and 10 an LF alone. Empty lines, long lines and lone line-end bytes thus meet
            // in many orders.
            const std::uint64_t kind = next() % 100;
            bytes += kind < 60   ? std::string(next() % 90, 'x')
                     : kind < 80 ? "\r\n"
                     : kind < 90 ? "\r"
                                 : "\n";
        }
        // A CR at the last byte of the first window, its LF at the first of the next.
        bytes[65535] = '\r';
        bytes[65536] = '\n';
        // Rounds 1, 3 and 5 get a Ctrl-Z at 150001, 150003 and 150005, well inside the 200000
        // bytes; the even rounds have none.
        if (round % 2 == 1) bytes[150000 + round] = '\x1A';
        // Makes sure that one round ends inside a line, with no line end behind its last byte.
        if (round == 4) bytes.back() = 'x';
        Scratch scratch;
        ASSERT_TRUE(WriteWhole(scratch.Root / "text", bytes));
        // Each way of reading has an open file of its own, so nothing that one has read can help
        // or disturb the other.
        ByteFile one;
        ByteFile many;
        ASSERT_EQ(OpenByteFile((scratch.Root / "text").string(), one), 0);
        ASSERT_EQ(OpenByteFile((scratch.Root / "text").string(), many), 0);
        // The starts lie at the edge: five bytes in front of the CR placed above, on that CR, and
        // two bytes in front of 131072, where a second window of 65536 ends. A start may also fall
        // inside a line.
        for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{65530},
                                         std::uint64_t{65535}, std::uint64_t{131070}}) {
            for (const std::uint64_t count :
                 {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{5000}, UINT64_MAX}) {
                // The nearest stop comes after 3 bytes, the next lies more than a window away, and
                // the last never comes.
                for (const std::uint64_t stop : {from + 3, from + 70000, UINT64_MAX}) {
                    std::uint64_t at = from;
                    std::uint64_t lines = 0;
                    TextLine line;
                    // Both limits are tested before a line is read. A line that begins in front of
                    // stop is therefore taken whole, and at may end up behind stop; SkipLines has
                    // to do the same.
                    while (lines < count && at < stop && NextTextLine(one, at, line)) {
                        at = line.Next;
                        ++lines;
                        // A last line without a line end is counted first and then ends the loop.
                        if (line.End == LineEnd::None) break;
                    }
                    std::uint64_t end = 0;
                    // The number of lines and the offset reached are compared apart: the same
                    // count with another end would make the next read begin in the wrong place.
                    EXPECT_EQ(SkipLines(many, from, count, stop, end), lines)
                        << from << " " << count << " " << stop;
                    EXPECT_EQ(end, at) << from << " " << count << " " << stop;
                }
            }
        }
    }
}

TEST(CheckReading, HashesBytesTheSameHoweverTheyAreCut) {
    const std::string bytes = "Hello everybody,\r\nhas anyone moved their saved OLX folders?\r\n";
    StreamHash whole;
    HashBytes(whole, bytes);
    // The pieces are single bytes, sizes just below, at and above eight, and one that spans more
    // than two eights. The last piece may be shorter, since substr stops at the end of the text.
    for (const std::size_t step : {1U, 3U, 7U, 8U, 9U, 20U}) {
        StreamHash cut;
        for (std::size_t at = 0; at < bytes.size(); at += step)
            HashBytes(cut, bytes.substr(at, step));
        EXPECT_EQ(HashValue(cut), HashValue(whole)) << step;
    }
    // One byte less has to give another value, so a hash that ignores the end of its input fails
    // here.
    StreamHash shorter;
    HashBytes(shorter, bytes.substr(0, bytes.size() - 1));
    EXPECT_NE(HashValue(shorter), HashValue(whole));
}

// docs/check.md's table of every finding is the code's: each kind in order, with its weight and
// its advice.
TEST(CheckRules, AreTheTableInTheDocs) {
    const std::string docs = ReadWhole(Source / "docs/check.md");
    std::vector<std::string> rows;
    // A row counts when its line begins with a bar, a blank and a backtick, which leaves out the
    // heading and the line of dashes below it.
    for (std::size_t at = docs.find("\n| `"); at != std::string::npos;
         at = docs.find("\n| `", at + 1)) {
        std::string row = docs.substr(at + 1, docs.find('\n', at + 1) - at - 1);
        // A bar inside a cell is written with a backslash in front. It is swapped for a byte that
        // stands for it while the row is cut at its bars, and put back in each cell.
        for (std::size_t bar = row.find("\\|"); bar != std::string::npos;
             bar = row.find("\\|", bar)) {
            row.replace(bar, 2, "\x01");
        }
        std::vector<std::string> cells;
        for (std::size_t from = 1, to = 0; (to = row.find('|', from)) != std::string::npos;
             from = to + 1) {
            // Drops the one blank on either side of a cell. For "| `x` | w |" from is 1 and the
            // next bar is at 6, so three characters from position 2 are taken: `x` with its
            // backticks.
            std::string cell = row.substr(from + 1, to - from - 2);
            std::replace(cell.begin(), cell.end(), '\x01', '|');
            cells.push_back(cell);
        }
        // Tables with another number of columns are passed over. The third cell is not compared,
        // as the rules are put together below without it.
        if (cells.size() == 4) rows.push_back(cells[0] + " " + cells[1] + " " + cells[3]);
    }
    std::vector<std::string> rules;
    for (const KindRule& rule : AllRules()) {
        rules.push_back("`" + std::string(rule.Name) + "` " + std::string(WeightName(rule.Weight)) +
                        " " + std::string(rule.Advice));
    }
    // Comparing whole lists catches a row that is missing, added, out of order or worded
    // differently, on either side.
    EXPECT_EQ(rows, rules);
}

TEST(CheckRules, StandInTheOrderOfTheirKinds) {
    // Each rule has to stand at the place its kind's number gives. The last line ties the end of
    // the table to NotConverted, so a table that stops short of that kind fails too.
    const std::vector<KindRule>& rules = AllRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(rules[i].Kind), i) << rules[i].Name;
    }
    EXPECT_EQ(rules.back().Kind, FindingKind::NotConverted);
}

}  // namespace
