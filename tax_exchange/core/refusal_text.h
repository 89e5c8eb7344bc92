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

// "سامانه مالیاتی صورت حساب <invoice> را نپذیرفت." and a line per message with its code; an
// answer without a message is named by its status line and the start of its body.
QString refusalSentence(const QString& body, const QString& statusLine, const QString& invoice);

} // namespace exchange
