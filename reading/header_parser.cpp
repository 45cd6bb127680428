/*
 * Passes each line to ApplyHeaderLine, where the closing empty line changes nothing.
 */
#include "reading/header_parser.h"

void ParseHeader(TextFile& savedFolder, MessageHeader& header) {
    std::string line;
    do {
        ReadLine(savedFolder, line);
        ApplyHeaderLine(line, header);
    } while (!line.empty() && !AtEnd(savedFolder));
}
