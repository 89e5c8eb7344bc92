#pragma once
// Expressions of report texts: a memo's "[...]" parts are evaluated and their values written in
// their place. The language is a small Pascal-like one: numbers, 'texts' (quote doubled),
// + - * / div mod, comparisons (= <> < > <= >=), and or not, parentheses, fields as
// <dataset."field"> or dataset.field, variables and function calls NAME(a, b).
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace report_expr {

// What an expression can reach. Each method throws RuntimeError for what it does not know.
class Context {
public:
    virtual ~Context() = default;
    virtual QVariant field(const QString& dataset, const QString& field) = 0;
    // A variable or parameter; nullopt when there is none of that name.
    virtual std::optional<QVariant> variable(const QString& name) = 0;
    virtual QVariant call(const QString& name, const QVariantList& args) = 0;
};

// Throws RuntimeError with the expression and the fault.
QVariant evaluate(const QString& expr, Context& c);
// The text with each "[expression]" replaced by its value's text; a "[" never closed stays.
QString expandText(const QString& text, Context& c);

// What a memo shows: its text expanded with numbers in `numberFormat` (see display_format;
// empty: as toText writes them), and the number it shows when the text is one expression alone.
struct Shown {
    QString text;
    QVariant number;
};
Shown expandMemo(const QString& text, Context& c, const QString& numberFormat);
// The index of the "]" that closes the expression part opened at `open`; -1 when none does.
qsizetype expressionEnd(const QString& text, qsizetype open);
// True when the text has an expression part.
bool hasExpressions(const QString& text);
// A value as a memo shows it.
QString toText(const QVariant& v);

} // namespace report_expr
