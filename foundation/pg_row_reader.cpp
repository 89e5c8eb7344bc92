#include "foundation/pg_row_reader.h"

#include "foundation/core/this_machine.h"

#include <atomic>

#include <pthread.h>

#include <libpq-fe.h>

namespace dataset_sql {

namespace {

// Rows handed over together, and the most the queue holds before the thread waits.
constexpr size_t kBatch = 256;
constexpr size_t kBound = 2048;

bool isRow(const PGresult* r)
{
    return r && PQresultStatus(r) == PGRES_SINGLE_TUPLE;
}

std::atomic<ReaderThreads> readerThreads{ReaderThreads::WherePays};

} // namespace

bool serverOnThisMachine(pg_conn* conn)
{
    // A Unix socket has no address; libpq names its folder (or "@" and the abstract name).
    const char* host = PQhost(conn);
    if (!host || host[0] == '/' || host[0] == '@')
        return true;
    const char* addr = PQhostaddr(conn);
    return this_machine::ownsAddress(addr && *addr ? addr : host);
}

void setReaderThreads(ReaderThreads use)
{
    readerThreads = use;
}

bool readerThreadPays(int cores, bool serverHere)
{
    return cores >= (serverHere ? 3 : 2);
}

bool wantsReaderThread(pg_conn* conn)
{
    if (readerThreads.load() == ReaderThreads::Always)
        return true;
    return readerThreadPays(this_machine::usableCores(), serverOnThisMachine(conn));
}

RowReader::RowReader(pg_conn* conn) : conn_(conn)
{
    queue_.reserve(kBound + kBatch);
    taken_.reserve(kBound + kBatch);
    thread_ = std::thread([this] { run(); });
}

RowReader::~RowReader()
{
    while (!ended_)
        PQclear(next());
    for (PGresult* r : done_)
        PQclear(r);
    for (PGresult* r : spent_)
        PQclear(r);
}

void RowReader::release(PGresult* r)
{
    done_.push_back(r);
}

void RowReader::run()
{
    pthread_setname_np(pthread_self(), "row reader"); // as tools that list threads show it
    std::vector<PGresult*> batch, spent;
    batch.reserve(kBatch);
    spent.reserve(kBound + kBatch);
    for (bool end = false; !end;) {
        PGresult* r = PQgetResult(conn_);
        end = !isRow(r);
        batch.push_back(r);
        // What has arrived goes before the thread waits on the server for more.
        if (!end && batch.size() < kBatch && !PQisBusy(conn_))
            continue;
        {
            std::unique_lock l(lock_);
            emptied_.wait(l, [this] { return queue_.size() < kBound; });
            queue_.insert(queue_.end(), batch.begin(), batch.end());
            std::swap(spent, spent_);
        }
        filled_.notify_one();
        batch.clear();
        for (PGresult* s : spent)
            PQclear(s);
        spent.clear();
    }
}

PGresult* RowReader::next()
{
    if (ended_)
        return nullptr;
    if (takenAt_ == taken_.size()) {
        taken_.clear();
        takenAt_ = 0;
        {
            std::unique_lock l(lock_);
            filled_.wait(l, [this] { return !queue_.empty(); });
            std::swap(taken_, queue_);
            spent_.insert(spent_.end(), done_.begin(), done_.end());
        }
        emptied_.notify_one();
        done_.clear();
    }
    PGresult* r = taken_[takenAt_++];
    if (!isRow(r)) {
        // The statement's end is the last the thread read: the link is the caller's again.
        ended_ = true;
        thread_.join();
    }
    return r;
}

} // namespace dataset_sql
