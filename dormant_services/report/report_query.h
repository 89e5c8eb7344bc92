#pragma once
// A dataset a template brings itself: its query runs on the program's connection inside a
// read-only transaction, one statement alone, and its rows are read whole.
#include "dormant_services/report/report_dataset.h"

class Connection;

class ReportQueryDataset : public ReportUserDataset {
    Q_OBJECT
public:
    using ReportUserDataset::ReportUserDataset;
    // Throws RuntimeError with the server's refusal (a write, a second statement, a fault).
    void open(Connection& c, const QString& sql);
};
