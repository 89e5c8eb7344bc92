#pragma once
// A services object connected to a fresh program database of the test server, with a
// scripted screen: the common start of the tests that talk to the database.
#include "foundation/upatern.h"
#include "tests/support/scripted_ui.h"

#include <memory>

struct DbFixture {
    std::unique_ptr<Tpatern> services;
    ScriptedUi* ui = nullptr;
    QString database;

    // Creates the database `name` (see test_env::createProgramDatabase) and connects.
    // Returns an error text, empty on success.
    QString start(const QString& name);
    void stop();

    // Runs a statement that must succeed (fixture set-up).
    void exec(const QString& sql);
};
