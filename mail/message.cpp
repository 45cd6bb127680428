/*
 * Resets a message record for reuse: texts and header lines are emptied, flags and numbers go back
 * to false and zero.
 */
#include "mail/message.h"

void ClearMessage(MailMessage& message) {
    // Every text is emptied in place, so that a folder's messages reuse one record's storage.
    for (std::string* text :
         {&message.DateText, &message.TimeText, &message.From, &message.To, &message.Subject,
          &message.Number, &message.ReplyTo, &message.Board, &message.ConferenceName}) {
        text->clear();
    }
    message.HeaderLines.clear();
    message.Offset = 0;
    message.Entry = 0;
    message.Read = false;
    message.Private = false;
    message.Receipt = false;
    message.HasDate = false;
    // Equality compares Date even when HasDate is false, so an old date left here would make two
    // undated messages differ.
    message.Date = MailDate{};
    message.HasTime = false;
    message.Time = MailTime{};
    message.ConferenceNumber = 0;
    message.HeaderCut = false;
    message.HeaderRanIntoSeparator = false;
    message.BodyBegin = 0;
    message.BodyEnd = 0;
    message.BodyLines = 0;
    message.MissingLinesAreEmpty = false;
    message.LongestBodyLine = 0;
}
