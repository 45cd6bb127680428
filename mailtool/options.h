// refolder-mail's command line: the command, its options in long and short forms, and the
// folders and numbers it names. Parsed here alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mail/code_pages.h"

enum class Command { List, Show, Check, Export, Help, Version };
enum class ExportFormat { None, Mbox, Maildir, Eml };

struct MailOptions {
    Command Which = Command::Help;
    bool Json = false;
    bool Raw = false;
    bool Force = false;
    bool KeepAnsi = false;
    CodePage Page = CodePage::Cp437;
    // check: the SPEED pair to compare a saved folder with, instead of the one beside it.
    std::string Pair;
    ExportFormat Format = ExportFormat::None;
    // export: where the output goes.
    std::string Out;
    // export: the zone of the board's clock, in minutes east of UTC.
    bool HasZone = false;
    int ZoneMinutes = 0;
    std::vector<std::string> Folders;
    // show: the messages asked for, counted from 1.
    std::vector<std::uint32_t> Numbers;
};

// False with what is wrong when the command line is not one refolder-mail takes.
[[nodiscard]] bool ParseOptions(const std::vector<std::string>& arguments, MailOptions& options,
                                std::string& error);

// The usage text, shown after a usage error.
[[nodiscard]] std::string_view UsageText();
// The text of --help: the usage, every option with what it does, and the exit status.
[[nodiscard]] std::string HelpText();
