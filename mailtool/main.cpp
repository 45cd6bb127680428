/*
 * Passes the arguments to RunMailTool and returns its exit code.
 */
#include "host/today.h"
#include "mailtool/mail_tool.h"

int main(int argc, char** argv) {
    return RunMailTool(HostToolArguments(argc, argv));
}
