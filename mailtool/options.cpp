/*
 * Turns the arguments into MailOptions, or into an error text for the first thing that is wrong.
 * The first argument fixes the command; each later one is either kept as positional or looked up
 * in Rules, checked against the command and stored by Apply. What the positional arguments mean is
 * decided only at the end, since options may stand among them. HelpText is built from the same
 * table, so the parser and the help share the names, the commands and the need for a value.
 */
#include "mailtool/options.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace {

enum class Takes { Nothing, Value };

// One row serves both the parser and the help text.
struct OptionRule {
    std::string_view Long;
    char Short;
    Takes Argument;
    // The commands it belongs to, one bit each.
    unsigned Commands;
    // For --help: what the value is called, and what the option does.
    std::string_view ValueName;
    std::string_view Help;
};

// Gives each command a bit of its own, so that a rule can hold a set of them: an enumerator of
// value 2 gives 1 << 2 = 4.
constexpr unsigned Bit(Command command) {
    return 1U << static_cast<unsigned>(command);
}

// The set of the four commands that take folders. HelpText compares with it to find the options
// that need no list of commands.
constexpr unsigned Reading =
    Bit(Command::List) | Bit(Command::Show) | Bit(Command::Check) | Bit(Command::Export);

// The help lists the rows in this order. A new row also needs a branch in Apply, which tests the
// long name: without one the option would be accepted and do nothing. Short letters differ by
// case, as m and M do.
const OptionRule Rules[] = {
    {"json", 'j', Takes::Nothing, Bit(Command::List) | Bit(Command::Show) | Bit(Command::Check), "",
     "one JSON document on standard output"},
    {"charset", 'c', Takes::Value, Reading, "CP",
     "the code page: 437 (the default), 850, 852, 866 or 1252"},
    {"raw", 'r', Takes::Nothing, Bit(Command::Show), "",
     "the bodies' bytes as they stand, not to a terminal"},
    {"pair", 'p', Takes::Value, Bit(Command::Check), "X.idx",
     "compare a saved folder with this SPEED folder"},
    {"mbox", 'm', Takes::Nothing, Bit(Command::Export), "", "one mbox file per folder"},
    {"maildir", 'M', Takes::Nothing, Bit(Command::Export), "", "one Maildir per folder"},
    {"eml", 'e', Takes::Nothing, Bit(Command::Export), "", "one .eml file per message"},
    {"force", 'f', Takes::Nothing, Bit(Command::Export), "",
     "replace outputs that are there already"},
    {"zone", 'z', Takes::Value, Bit(Command::Export), "+hhmm",
     "the zone of the board's clock (default: unknown)"},
    {"keep-ansi", 'k', Takes::Nothing, Bit(Command::Export), "",
     "keep ANSI colour sequences in the bodies"},
};

// Gives the first row that matches, or null. The pointer is into the constant table, so it stays
// valid.
template <typename Match>
const OptionRule* FindRule(Match match) {
    const auto* found = std::find_if(std::begin(Rules), std::end(Rules), match);
    return found == std::end(Rules) ? nullptr : found;
}

bool BelongsTo(const OptionRule& rule, Command command) {
    return (rule.Commands & Bit(command)) != 0;
}

// "+hhmm" or "-hhmm".
bool ParseZone(std::string_view text, int& minutes) {
    // The length is checked first, so that the fixed positions below can be read even for an empty
    // text.
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-')) return false;
    const std::string_view digits = text.substr(1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Position 0 is the sign, so the hours are at 1 and 2 and the minutes at 3 and 4.
    const int hours = (text[1] - '0') * 10 + (text[2] - '0');
    const int mins = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || mins > 59) return false;
    // "-0330" gives (3 * 60 + 30) * -1 = -210. A text that is refused leaves minutes as it was.
    minutes = (hours * 60 + mins) * (text[0] == '-' ? -1 : 1);
    return true;
}

// The whole text must be one number: "12x" stops early, an empty text and one too large for 32
// bits fail in from_chars, and 0 is refused because the numbers start at 1.
bool ParseMessageNumber(std::string_view text, std::uint32_t& number) {
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), number);
    return code == std::errc() && end == text.data() + text.size() && number > 0;
}

// Expects a rule that belongs to the command and, for one that takes a value, the value;
// ParseOptions checks both before the call. False comes with error set.
bool Apply(const OptionRule& rule, std::string_view value, MailOptions& options,
           std::string& error) {
    const std::string_view name = rule.Long;
    if (name == "json") {
        options.Json = true;
    } else if (name == "charset") {
        if (!ParseCodePage(value, options.Page)) {
            error = "unknown code page '" + std::string(value) + "' (437, 850, 852, 866 or 1252)";
            return false;
        }
    } else if (name == "raw") {
        options.Raw = true;
    } else if (name == "pair") {
        options.Pair = value;
    } else if (name == "mbox" || name == "maildir" || name == "eml") {
        const ExportFormat format = name == "mbox"      ? ExportFormat::Mbox
                                    : name == "maildir" ? ExportFormat::Maildir
                                                        : ExportFormat::Eml;
        // Repeating the same format is accepted; only a second, different one is an error.
        if (options.Format != ExportFormat::None && options.Format != format) {
            error = "give one of --mbox, --maildir and --eml";
            return false;
        }
        options.Format = format;
    } else if (name == "force") {
        options.Force = true;
    } else if (name == "zone") {
        if (!ParseZone(value, options.ZoneMinutes)) {
            error = "a zone is +hhmm or -hhmm, not '" + std::string(value) + "'";
            return false;
        }
        // Kept apart from the minutes because +0000 is a zone too: 0 minutes alone could not be
        // told from no zone given.
        options.HasZone = true;
    } else if (name == "keep-ansi") {
        options.KeepAnsi = true;
    }
    return true;
}

// Leaves command unchanged when the word is none of the four.
bool ParseCommand(std::string_view word, Command& command) {
    if (word == "list") {
        command = Command::List;
    } else if (word == "show") {
        command = Command::Show;
    } else if (word == "check") {
        command = Command::Check;
    } else if (word == "export") {
        command = Command::Export;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::string_view UsageText() {
    return "usage: refolder-mail list [--json] [--charset CP] FOLDER...\n"
           "       refolder-mail show [--json | --raw] [--charset CP] FOLDER N...\n"
           "       refolder-mail check [--json] [--charset CP] [--pair X.idx] FOLDER...\n"
           "       refolder-mail export --mbox|--maildir|--eml [--force] [--zone +hhmm]\n"
           "                            [--keep-ansi] [--charset CP] OUT FOLDER...\n"
           "       refolder-mail --help | --version\n"
           "A FOLDER is an OLX folder (NAME.sav) or a SPEED folder (NAME.idx or NAME.cnf).\n";
}

std::string HelpText() {
    constexpr std::size_t HelpColumn = 21;
    constexpr std::string_view CommandNames[] = {"list", "show", "check", "export"};
    std::string text(UsageText());
    text += "It reads the folders and changes none of their files.\n";
    text += "\nOptions:\n";
    const auto row = [&](std::string_view left, std::string_view help) {
        text += "  ";
        text += left;
        // The 2 is the indent. "-j, --json" has 10 characters and gets 21 - 2 - 10 = 9 blanks; a
        // left side of 19 or more gets one blank, so the texts never touch.
        text.append(left.size() + 2 < HelpColumn ? HelpColumn - 2 - left.size() : 1, ' ');
        text += help;
        text += '\n';
    };
    for (const OptionRule& rule : Rules) {
        std::string left = std::string("-") + rule.Short + ", --" + std::string(rule.Long);
        if (rule.Argument == Takes::Value) left += " " + std::string(rule.ValueName);
        // An option of some commands only says which.
        std::string help;
        // Each name is parsed back into its command to test the rule's bit. The row for --json
        // thus begins "list, show, check: ", while --charset, which belongs to all four, gets no
        // such list.
        for (const std::string_view name : CommandNames) {
            Command command = Command::Help;
            if (rule.Commands != Reading && ParseCommand(name, command) &&
                BelongsTo(rule, command)) {
                help += help.empty() ? "" : ", ";
                help += name;
            }
        }
        if (!help.empty()) help += ": ";
        help += rule.Help;
        row(left, help);
    }
    row("-h, --help", "this text");
    row("-V, --version", "the version");
    text +=
        "\nExit status: 0 when all went well; 1 when a folder had a problem (the others\n"
        "are still done, and standard error says what and where); 2 for a command line\n"
        "that refolder-mail does not take.\n";
    return text;
}

bool ParseOptions(const std::vector<std::string>& arguments, MailOptions& options,
                  std::string& error) {
    // Starts from the defaults, so that nothing stays from an earlier use of the object.
    options = MailOptions{};
    if (arguments.empty()) {
        error = "no command given";
        return false;
    }
    const std::string_view first = arguments[0];
    if (first == "--help" || first == "-h") {
        options.Which = Command::Help;
        return true;
    }
    if (first == "--version" || first == "-V") {
        options.Which = Command::Version;
        return true;
    }
    if (!ParseCommand(first, options.Which)) {
        error = "unknown command '" + std::string(first) + "'";
        return false;
    }
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        // A lone "-" and an empty argument are positional, and after "--" so is everything, which
        // lets a folder's name begin with a dash.
        if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
            positional.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnd = true;
            continue;
        }
        // Help ends the parsing at once: later arguments are not looked at and the checks at the
        // end do not run. An error in an earlier argument still comes first.
        if (argument == "--help" || argument == "-h") {
            options.Which = Command::Help;
            return true;
        }
        const OptionRule* rule = nullptr;
        std::string_view value;
        bool hasValue = false;
        if (argument.starts_with("--")) {
            std::string_view name = argument.substr(2);
            // Only the first '=' divides: "--zone=+0100" gives the name zone and the value
            // "+0100". "--zone=" counts as having a value, an empty one, and so does not take the
            // next argument.
            if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
                hasValue = true;
            }
            rule = FindRule([&](const OptionRule& candidate) { return candidate.Long == name; });
        } else {
            rule = FindRule(
                [&](const OptionRule& candidate) { return candidate.Short == argument[1]; });
            // The rest of a short option is its value, as in "-z+0100". Flags cannot be joined:
            // "-jr" is refused.
            if (rule != nullptr && argument.size() > 2) {
                if (rule->Argument == Takes::Nothing) {
                    error = "unknown option '" + std::string(argument) + "'";
                    return false;
                }
                value = argument.substr(2);
                hasValue = true;
            }
        }
        // An option of another command is refused like an unknown one, so Apply never sees it.
        if (rule == nullptr || !BelongsTo(*rule, options.Which)) {
            error = "unknown option '" + std::string(argument) + "' for " + std::string(first);
            return false;
        }
        if (rule->Argument == Takes::Value && !hasValue) {
            if (i + 1 == arguments.size()) {
                error = "option '" + std::string(argument) + "' needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, so "--zone -0500" works although
            // the value begins with a dash. Moving i on keeps it from being read again as an
            // option.
            value = arguments[++i];
        } else if (rule->Argument == Takes::Nothing && hasValue) {
            error = "option '" + std::string(argument) + "' takes no value";
            return false;
        }
        if (!Apply(*rule, value, options, error)) return false;
    }
    // Index of the first positional argument not yet used; export and show take theirs from the
    // front.
    std::size_t next = 0;
    if (options.Which == Command::Export) {
        if (options.Format == ExportFormat::None) {
            error = "export needs one of --mbox, --maildir and --eml";
            return false;
        }
        if (positional.empty()) {
            error = "export needs an output directory";
            return false;
        }
        // "export --mbox out a.sav b.idx" puts "out" here and leaves both folders to the loop at
        // the end. With "out" alone, that loop finds none and the command is refused.
        options.Out = positional[next++];
    }
    if (options.Which == Command::Show) {
        if (options.Json && options.Raw) {
            error = "give --json or --raw, not both";
            return false;
        }
        if (positional.size() < 2) {
            error = "show needs a folder and the numbers of its messages";
            return false;
        }
        // Show takes exactly one folder, and all that follows must be numbers: "show a.sav 3 7"
        // gives one folder and the numbers 3 and 7.
        options.Folders.push_back(positional[next++]);
        for (; next < positional.size(); ++next) {
            std::uint32_t number = 0;
            if (!ParseMessageNumber(positional[next], number)) {
                error = "'" + positional[next] + "' is no message number";
                return false;
            }
            // Numbers keep the order given, and one given twice is stored twice.
            options.Numbers.push_back(number);
        }
        return true;
    }
    for (; next < positional.size(); ++next) options.Folders.push_back(positional[next]);
    // RunMailTool relies on this: ResolveFolders reads the first path without a test.
    if (options.Folders.empty()) {
        error = std::string(first) + " needs at least one folder";
        return false;
    }
    return true;
}
