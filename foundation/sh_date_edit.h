#pragma once
// A Solar Hijri date editor: the mask "9999/99/99" over the program's Solar Hijri calendar.
// It keeps the last valid date it held: a text that is no date, left with Tab, Enter or a
// click elsewhere, is replaced by that date with a notice saying so.
#include <QDate>
#include <QLineEdit>

class ShDateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ShDateEdit(QWidget* parent = nullptr);

    // The Gregorian date of the text; invalid when the text is no Solar Hijri date.
    QDate date() const;
    void setDate(const QDate& date);
    // The text as "yyyy/MM/dd" (empty when the mask holds no date).
    QString dateText() const;

    // The text of the last valid date the editor held, empty when it never held one.
    QString lastValidText() const { return lastValid_; }
    // Shows `text` as the date the editor holds (a form shows its field's value this way).
    void setHeldText(const QString& text);
    // When the text is no date: puts the last valid date back and returns the message that
    // says so; otherwise remembers the date and returns empty text.
    QString keepValid();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void keepValidWithNotice();

    QString lastValid_;
};
