// A message's fields as list and show print them: the columns of a list line, the header of a
// shown message, and the members of its JSON object.
#pragma once

#include "mail/message.h"
#include "mailtool/printer.h"

// Exactly 79 columns or fewer: entry, status, date, time, from, to and subject, each cut to fit.
void PrintListLine(Printer& printer, const MailMessage& message);

// "From: ..." and the other header lines of a shown message, then an empty line.
void PrintShownHeader(Printer& printer, const MailMessage& message);

// The members of a message's JSON object, without its braces.
void PrintJsonFields(Printer& printer, const MailMessage& message);

// "speed" or "olx".
[[nodiscard]] std::string_view FormatName(FolderFormat format);
