#pragma once
// An error answer of the authority as a clerk reads it: a Persian sentence with what the
// authority said, its code and the invoice it is about. The answer itself stays in the log.
#include <QList>
#include <QString>

namespace exchange {

struct Refusal {
    QString message, code;
};

// Every message of an error answer's JSON body ("message", else "error"), in document order,
// each with the code beside it ("code", else "check"); none when the body is no JSON or holds
// no message.
QList<Refusal> refusalsOf(const QString& body);

// A line per message of the answer with its code ("پیام سامانه: ... (کد: ...)"); an answer
// without a message is named by its status line and the start of its body.
QString refusalLines(const QString& body, const QString& statusLine);

// "سامانه مالیاتی صورت حساب <invoice> را نپذیرفت." and the answer's lines.
QString refusalSentence(const QString& body, const QString& statusLine, const QString& invoice);

// An invoice as a sentence names it: "شماره <number> (شاخص <id>)", without a number it has not.
QString invoiceLabel(const QString& number, qint64 id);

// What an inquiry asked about: the company's fiscal information, an invoice by the reference
// number or the unique id it was sent with, or a national id.
enum class InquiryKind { FiscalInformation,
                         ReferenceNumber,
                         UniqueId,
                         NationalId };

// "استعلام <what> <value> [صورت حساب <invoice>] انجام نشد." and the answer's lines; `invoice`
// empty when the inquiry is of no known invoice. The national-id inquiry names the answer by its
// status line, followed by the messages it holds, and never shows the rest of its body.
QString inquiryRefusal(InquiryKind kind, const QString& value, const QString& invoice, const QString& body,
                       const QString& statusLine);

} // namespace exchange
