#include "mail/message.h"

#include <utility>

void ClearMessage(MailMessage& message) {
    std::vector<HeaderLine> lines = std::move(message.HeaderLines);
    lines.clear();
    std::string file = std::move(message.File);
    message = MailMessage{};
    message.HeaderLines = std::move(lines);
    message.File = std::move(file);
}
