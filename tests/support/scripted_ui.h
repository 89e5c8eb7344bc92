#pragma once
// A screen provider for tests: scripted answers to questions and pickers, and a record of
// every notice, question and error box.
#include "foundation/providers.h"

#include <QList>
#include <QStringList>

class Tpatern;

class ScriptedUi final : public UiProvider {
public:
    struct Notice {
        QString header, msg;
    };

    QList<bool> answers;     // next answers to questions; No when empty
    QStringList fileAnswers; // next answers to file pickers; cancel when empty
    QStringList folderAnswers;

    QStringList questions;
    QList<Notice> notices;
    QStringList errors;
    QStringList messages;

    bool ask(const QString& question) override;
    void notify(const QString& header, const QString& msg, bool closeOthers) override;
    void showError(const QString& msg) override;
    void showMessage(const QString& msg) override;
    QString openFile(const QString& pattern, const QString& startDir) override;
    QString saveFile(const QString& pattern) override;
    QString pickFolder() override;

    QString lastNotice() const { return notices.isEmpty() ? QString() : notices.last().msg; }
    void clear();

    // Puts a new scripted provider into the services object and returns it.
    static ScriptedUi* install(Tpatern& p);
};
