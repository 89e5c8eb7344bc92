/*
 * Questions and pickers take queued answers from the front and fall back to No or an empty string
 * once their queue is empty. Notices, questions, errors and messages are appended for tests to
 * inspect, and clear empties only those records.
 */
#include "tests/support/scripted_ui.h"

#include "foundation/upatern.h"

bool ScriptedUi::ask(const QString& question)
{
    questions << question;
    return answers.isEmpty() ? false : answers.takeFirst();
}

void ScriptedUi::notify(const QString& header, const QString& msg, bool)
{
    notices << Notice{header, msg};
}

void ScriptedUi::showError(const QString& msg)
{
    errors << msg;
}

void ScriptedUi::showMessage(const QString& msg)
{
    messages << msg;
}

QString ScriptedUi::openFile(const QString&, const QString&)
{
    // openFile and saveFile draw from the same queue, so file answers must be queued in call order
    // across both.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedUi::saveFile(const QString&)
{
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedUi::pickFolder()
{
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

void ScriptedUi::clear()
{
    questions.clear();
    notices.clear();
    errors.clear();
    messages.clear();
}

ScriptedUi* ScriptedUi::install(Tpatern& p)
{
    auto ui = std::make_unique<ScriptedUi>();
    ScriptedUi* raw = ui.get();
    p.setUi(std::move(ui));
    return raw;
}
