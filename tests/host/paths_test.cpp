// Drives, the current directory, and how a DOS path finds its host entry.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "host/dos_names.h"
#include "host/host.h"
#include "tests/host/host_files.h"
#include "tests/host/scratch.h"

namespace {

// A host path in DOS form: "\" between components, no leading separator.
std::string DosForm(std::string_view hostPath) {
    // Drops one leading slash, so "/a/b" becomes "a\b". The path must not be empty, because
    // front() needs a character.
    std::string dos(hostPath.substr(hostPath.front() == '/' ? 1 : 0));
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

// Gives an empty string when getcwd fails, as it does for a path longer than the buffer.
std::string WorkingDirectory() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

}  // namespace

TEST(Drives, OnlyDriveCExists) {
    EXPECT_EQ(HostCurrentDrive(), 'C');
    std::string directory;
    EXPECT_EQ(HostCurrentDirectory('C', directory), 0);
    EXPECT_EQ(HostCurrentDirectory('c', directory), 0);
    // The lower-case "d" shows that ignoring the case of the letter does not let another drive in.
    for (const char drive : {'A', 'B', 'D', 'Z', 'd'}) {
        SCOPED_TRACE(drive);
        EXPECT_NE(HostCurrentDirectory(drive, directory), 0);
    }
}

TEST(Drives, EveryOperationOnAnotherDriveFails) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("OLD.TXT"), "old");
    // The same directory written from the root. Together with the form relative to the drive's
    // current directory it covers both kinds of path that can follow a drive letter.
    const std::string cwdPath = "\\" + DosForm(WorkingDirectory()) + "\\" + dir.Dos + "\\";
    for (const char drive : {'A', 'D', 'z'}) {
        for (const std::string& where : {std::string(dir.Dos) + "\\", cwdPath}) {
            const std::string prefix = std::string(1, drive) + ":" + where;
            SCOPED_TRACE(prefix);
            EXPECT_FALSE(Opens(prefix + "OLD.TXT", HostAccess::Read));
            EXPECT_TRUE(SearchNames(prefix + "*.*").empty());
            EXPECT_TRUE(SearchNames(prefix + "OLD.TXT").empty());
            HostHandle handle = NoHandle;
            EXPECT_NE(HostCreate(prefix + "NEW.TXT", handle), 0);
            // A rename is tried with the other drive on either side, since each path has to be
            // checked for itself.
            EXPECT_NE(HostRename(prefix + "OLD.TXT", dir.DosPath("MOVED.TXT")), 0);
            EXPECT_NE(HostRename(dir.DosPath("OLD.TXT"), prefix + "MOVED.TXT"), 0);
            EXPECT_NE(HostErase(prefix + "OLD.TXT"), 0);
        }
    }
    // If the drive letter had merely been skipped, the calls above would have reached this
    // directory and changed it.
    EXPECT_EQ(HostNames(dir.Host), std::vector<std::string>{"OLD.TXT"});
    // The same operations on drive C, in either case, reach the file.
    EXPECT_EQ(ReadThroughHost("C:" + dir.DosPath("OLD.TXT")), "old");
    EXPECT_EQ(ReadThroughHost("c:" + cwdPath + "OLD.TXT"), "old");
}

TEST(Drives, CurrentDirectoryIsTheWorkingDirectoryInDosForm) {
    std::string directory;
    ASSERT_EQ(HostCurrentDirectory('C', directory), 0);
    // The tests run in the directory Work below the scratch root. The result has neither a drive
    // letter nor a leading "\", and keeps the case of the host's names.
    EXPECT_EQ(directory, DosForm(ScratchRoot() + "/Work"));
    EXPECT_EQ(directory.find('/'), std::string::npos);
    EXPECT_NE(directory.front(), '\\');
}

TEST(Paths, MatchesIgnoringCaseAndPrefersTheExactSpelling) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("mail.sav"), "lower");
    // These pairs differ only in case, so they need a file system that tells case apart. "Both" is
    // asked for by its exact spellings and by a third one, "Dup" only by spellings that neither
    // file has.
    PutFile(dir.HostPath("Both.txt"), "mixed");
    PutFile(dir.HostPath("BOTH.TXT"), "upper");
    PutFile(dir.HostPath("Dup.txt"), "one");
    PutFile(dir.HostPath("dUP.txt"), "other");
    for (const char* sub : {"Sub", "Twin", "TWIN"})
        ASSERT_EQ(mkdir(dir.HostPath(sub).c_str(), 0755), 0);
    PutFile(dir.HostPath("Sub/inner.txt"), "inner");
    // The two files differ in content, which tells through which directory a path went.
    PutFile(dir.HostPath("Twin/x.txt"), "Twin's");
    PutFile(dir.HostPath("TWIN/x.txt"), "TWIN's");

    // An open and the size question (every kind of entry) reach one spelling or nothing; the
    // folder search (ordinary files) lists a DOS name that any spelling has.
    struct PathCase {
        std::string_view name;
        std::optional<std::string> want;
        bool listed;
    };
    const PathCase cases[] = {
        {"MAIL.SAV", "lower", true},
        {"mail.sav", "lower", true},
        {"Mail.Sav", "lower", true},
        {"Both.txt", "mixed", true},
        {"BOTH.TXT", "upper", true},
        {"both.txt", std::nullopt, true},  // two spellings and neither exact
        {"DUP.TXT", std::nullopt, true},
        {"dup.txt", std::nullopt, true},
        {"SUB\\INNER.TXT", "inner", true},
        {"sub\\Inner.Txt", "inner", true},
        {"Twin\\X.TXT", "Twin's", true},
        {"TWIN\\x.txt", "TWIN's", true},
        {"twin\\x.txt", std::nullopt, false},  // an ambiguous directory resolves to nothing
        {"MISSING.TXT", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadThroughHost(dir.DosPath(c.name)), c.want);
        EXPECT_EQ(Opens(dir.DosPath(c.name), HostAccess::ReadWrite), c.want.has_value());
        // Both spellings of a pair have the same DOS name, so the search lists one entry and not
        // two.
        EXPECT_EQ(SearchNames(dir.DosPath(c.name), OrdinaryFiles).size(), c.listed ? 1U : 0U);
        // With this mask a plain name is resolved as an open does it, so an ambiguous one gives
        // nothing although the folder search lists it.
        EXPECT_EQ(SearchNames(dir.DosPath(c.name), EveryEntry).size(), c.want ? 1U : 0U);
    }
    // Neither directory is spelled "twin", so the pattern has no directory to search. With the
    // exact "Twin" it lists the file there.
    EXPECT_TRUE(SearchNames(dir.DosPath("twin\\*.*")).empty());
    EXPECT_EQ(SearchNames(dir.DosPath("Twin\\*.*")), std::vector<std::string>{"X.TXT"});
}

TEST(Paths, AmbiguousNamesAreNeitherErasedNorRenamed) {
    const auto dir = FreshDir();
    PutFile(dir.HostPath("Dup.txt"), "one");
    PutFile(dir.HostPath("dUP.txt"), "other");
    EXPECT_NE(HostErase(dir.DosPath("DUP.TXT")), 0);
    EXPECT_NE(HostRename(dir.DosPath("DUP.TXT"), dir.DosPath("NEW.TXT")), 0);
    EXPECT_EQ(HostNames(dir.Host), (std::vector<std::string>{"Dup.txt", "dUP.txt"}));
    // An exact spelling settles which file is meant, and the other one must stay.
    EXPECT_EQ(HostErase(dir.DosPath("dUP.txt")), 0);
    EXPECT_EQ(HostNames(dir.Host), std::vector<std::string>{"Dup.txt"});
}

TEST(Paths, APathInsideTheWorkingDirectoryGoesThroughIt) {
    const auto dir = FreshDir();
    // WORK lies beside the real Work, and gets a directory of the same name as the test's own.
    // mkdir makes one level only, so WORK itself must be there already.
    const std::string above = ScratchRoot() + "/WORK/" + dir.Host;
    ASSERT_EQ(mkdir(above.c_str(), 0755), 0);
    PutFile(dir.HostPath("PROBE.TXT"), "working");
    PutFile(above + "/PROBE.TXT", "look-alike");
    // This name exists in the look-alike only, so opening it would prove that the wrong directory
    // was used.
    PutFile(above + "/ONLYUP.TXT", "look-alike");

    // Upper-cased, the path names the look-alike WORK exactly; it must still mean Work.
    const std::string full = "C:\\" + UpperAscii(DosForm(WorkingDirectory())) + "\\" + dir.Dos;
    // Without this part in the path the look-alike would never be tempting, and the checks below
    // would show nothing.
    ASSERT_NE(full.find("\\WORK\\"), std::string::npos);
    EXPECT_EQ(ReadThroughHost(full + "\\PROBE.TXT"), "working");
    EXPECT_FALSE(Opens(full + "\\ONLYUP.TXT", HostAccess::Read));
    EXPECT_EQ(SearchNames(full + "\\*.*"), std::vector<std::string>{"PROBE.TXT"});
    EXPECT_TRUE(CreateThroughHost(full + "\\NEW.TXT", "new"));
    EXPECT_EQ(HostRename(full + "\\NEW.TXT", full + "\\MOVED.TXT"), 0);
    EXPECT_EQ(HostErase(full + "\\PROBE.TXT"), 0);
    EXPECT_EQ(HostNames(dir.Host), std::vector<std::string>{"MOVED.TXT"});
    // The create, rename and erase above must all have passed the look-alike by.
    EXPECT_EQ(HostNames(above), (std::vector<std::string>{"ONLYUP.TXT", "PROBE.TXT"}));
    EXPECT_EQ(FileBytes(above + "/PROBE.TXT"), "look-alike");
}

TEST(Paths, AFullPathAboveTheWorkingDirectoryMatchesIgnoringCase) {
    // Lies in the parent of the working directory, so the path cannot be settled by going through
    // that directory and has to be matched from the root.
    PutFile(ScratchRoot() + "/Above.txt", "above");
    const std::string root = "C:\\" + UpperAscii(DosForm(ScratchRoot()));
    EXPECT_EQ(ReadThroughHost(root + "\\ABOVE.TXT"), "above");
    // A path without a drive letter but with a leading "\" also starts at the root.
    EXPECT_EQ(ReadThroughHost("\\" + DosForm(ScratchRoot()) + "\\above.TXT"), "above");
    EXPECT_EQ(SearchNames(root + "\\*.TXT"), std::vector<std::string>{"ABOVE.TXT"});
}

TEST(Paths, ASlashIsPartOfANameAndFindsNothing) {
    const auto dir = FreshDir();
    ASSERT_EQ(mkdir(dir.HostPath("SUB").c_str(), 0755), 0);
    PutFile(dir.HostPath("SUB/FILE.TXT"), "inner");
    PutFile(dir.HostPath("FILE.TXT"), "outer");
    // On the host a slash separates components, so this text passed on as it stands would reach
    // SUB/FILE.TXT. In a DOS path here only "\" does that.
    const std::string slashed = dir.DosPath("SUB/FILE.TXT");
    const std::string absolute = WorkingDirectory() + "/" + dir.HostPath("FILE.TXT");
    for (const std::string& name : {slashed, absolute, dir.Dos + "/FILE.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Opens(name, HostAccess::Read));
        EXPECT_TRUE(SearchNames(name).empty());
        EXPECT_NE(HostErase(name), 0);
        EXPECT_NE(HostRename(name, dir.DosPath("MOVED.TXT")), 0);
    }
    // Wildcards must not bring the slash back in, neither as a separator before the pattern nor as
    // a character that "*" stands for.
    for (const std::string pattern :
         {"SUB/*.*", "SUB/FILE.*", "*/FILE.TXT", "*/*.*", "FILE/.TXT"}) {
        SCOPED_TRACE(pattern);
        EXPECT_TRUE(SearchNames(dir.DosPath(pattern)).empty());
    }
    HostHandle handle = NoHandle;
    EXPECT_NE(HostCreate(dir.DosPath("SUB/NEW.TXT"), handle), 0);
    // The slash is refused in the new name of a rename too, so FILE.TXT stays where it is and
    // nothing is added to SUB.
    EXPECT_NE(HostRename(dir.DosPath("FILE.TXT"), dir.DosPath("SUB/MOVED.TXT")), 0);
    EXPECT_EQ(HostNames(dir.Host), (std::vector<std::string>{"FILE.TXT", "SUB"}));
    EXPECT_EQ(HostNames(dir.HostPath("SUB")), std::vector<std::string>{"FILE.TXT"});
}
