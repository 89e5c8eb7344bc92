#include "foundation/providers.h"

#include "foundation/alert_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

using namespace Qt::StringLiterals;

bool QtUiProvider::ask(const QString& question)
{
    QMessageBox box(QMessageBox::Question, QString(), question, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setEscapeButton(QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the close button both count as No.
    return box.exec() == QMessageBox::Yes;
}

void QtUiProvider::notify(const QString& header, const QString& msg, bool closeOthers)
{
    if (closeOthers)
        AlertManager::instance().closeAll();
    AlertManager::instance().show(header, msg);
}

void QtUiProvider::showError(const QString& msg)
{
    QMessageBox::critical(QApplication::activeWindow(), QString(), msg);
}

QString QtUiProvider::openFile(const QString& pattern, const QString& startDir)
{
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
