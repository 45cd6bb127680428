/*
 * Takes one command line from its arguments to an exit code. Options are parsed first, help and
 * version are answered without touching a folder, and only then are the paths resolved and handed
 * to the chosen command. Both early steps report through the same error text, which Usage prints
 * above the usage lines.
 */
#include "mailtool/mail_tool.h"

#include "host/today.h"
#include "mailtool/check_command.h"
#include "mailtool/export_command.h"
#include "mailtool/folder_arguments.h"
#include "mailtool/list_command.h"
#include "mailtool/options.h"
#include "mailtool/printer.h"
#include "mailtool/show_command.h"

namespace {

constexpr int UsageExit = 2;

int Usage(std::string_view error) {
    Say(error);
    HostWriteErrorText(UsageText());
    return UsageExit;
}

// Text of the program's own on standard output, and whether it got there.
int Answer(std::string_view text) {
    const int code = HostWriteOutputText(text);
    if (code == 0) return 0;
    Say("cannot write the output: " + HostPathErrorText(code));
    return 1;
}

}  // namespace

int RunMailTool(const std::vector<std::string>& arguments) {
    MailOptions options;
    std::string error;
    if (!ParseOptions(arguments, options, error)) return Usage(error);
    if (options.Which == Command::Help) return Answer(HelpText());
    if (options.Which == Command::Version) return Answer("refolder-mail " REFOLDER_VERSION "\n");
    FolderArguments folders;
    if (ResolveFolders(options.Folders, folders, error) == ArgumentsResult::Usage) {
        return Usage(error);
    }
    // RunList only tests whether this list is empty, so the reasons have to be said here.
    for (const std::string& refused : folders.Refused) Say(refused);
    switch (options.Which) {
        case Command::List:
            return RunList(options, folders);
        case Command::Show:
            return RunShow(options, folders);
        case Command::Check:
            return RunCheck(options, folders);
        case Command::Export:
            return RunExport(options, folders);
        // Help and Version have returned above and do not get here.
        default:
            return Usage("not built yet");
    }
}
