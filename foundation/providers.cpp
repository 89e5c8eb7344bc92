/*
 * Shows the shared services' questions, notices, error and information boxes and file pickers with
 * Qt widgets, each parented to the active window. Every box goes through setPlainText, which turns
 * carriage returns into line feeds, isolates left-to-right runs, keeps markup from being read, and
 * widens the buttons. questionBox and errorBox build the boxes that ask and showError then run
 * modally.
 */
#include "foundation/providers.h"

#include "foundation/alert_window.h"
#include "foundation/core/text_rules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

QString displayLines(const QString& text)
{
    QString out = text;
    // Pairs are replaced first, so "\r\n" gives one break instead of two; any lone "\r" left over
    // then becomes "\n".
    out.replace(u"\r\n"_s, u"\n"_s);
    out.replace(u'\r', u'\n');
    return text::isolateLeftToRight(out);
}

namespace {
// The captions are short Persian words of tall letters: a button gives them room on both sides
// and above and below, where the style's own size crowds or clips them.
void roomyButtons(QMessageBox& box)
{
    for (QAbstractButton* b : box.buttons()) {
        const QFontMetrics fm(b->font());
        const QSize text = fm.size(Qt::TextShowMnemonic, b->text());
        const QSize hint = b->sizeHint();
        // Width is at least the caption plus six average characters (three each side), and height
        // at least the caption plus half a line; the style's hint wins whenever it is larger.
        b->setMinimumSize(qMax(hint.width(), text.width() + 6 * fm.averageCharWidth()),
                          qMax(hint.height(), text.height() + fm.height() / 2));
    }
}

// Server messages are shown as written: never as markup, whatever they contain.
void setPlainText(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(displayLines(text));
    roomyButtons(box);
}
} // namespace

std::unique_ptr<QMessageBox> QtUiProvider::questionBox(const QString& question)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, QString(), QString(),
                                             QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    setPlainText(*box, question);
    // Escape answers No, so ask returns false, and Enter takes Yes.
    box->setEscapeButton(QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    return box;
}

std::unique_ptr<QMessageBox> QtUiProvider::errorBox(const QString& msg)
{
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString(), QString(), QMessageBox::Ok,
                                             QApplication::activeWindow());
    setPlainText(*box, msg);
    return box;
}

bool QtUiProvider::ask(const QString& question)
{
    // Escape and the close button both count as No.
    return questionBox(question)->exec() == QMessageBox::Yes;
}

void QtUiProvider::notify(const QString& header, const QString& msg, bool closeOthers)
{
    // Closing comes first, so the new notice is the only one shown.
    if (closeOthers)
        AlertManager::instance().closeAll();
    AlertManager::instance().show(header, msg);
}

void QtUiProvider::showError(const QString& msg)
{
    errorBox(msg)->exec();
}

void QtUiProvider::showMessage(const QString& msg)
{
    QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::Ok, QApplication::activeWindow());
    setPlainText(box, msg);
    box.exec();
}

QString QtUiProvider::openFile(const QString& pattern, const QString& startDir)
{
    // The pattern serves both as the dialog's caption and as its filter.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), pattern, startDir, pattern);
}

QString QtUiProvider::saveFile(const QString& pattern)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), QString(), pattern);
}

QString QtUiProvider::pickFolder()
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow());
}
