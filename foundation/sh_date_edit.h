#pragma once
// A Solar Hijri date editor: the mask "9999/99/99" over the program's Solar Hijri calendar.
#include <QDate>
#include <QLineEdit>

class ShDateEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit ShDateEdit(QWidget* parent = nullptr);

    // The Gregorian date of the text; invalid when the text is no Solar Hijri date.
    QDate date() const;
    void setDate(const QDate& date);
    // The text as "yyyy/MM/dd" (empty when the mask holds no date).
    QString dateText() const;
};
