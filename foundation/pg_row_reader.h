#pragma once
// The rest of a long streamed statement's rows read from the link on a thread of its own, so
// that libpq's work on each row (its own result, the columns copied into it) overlaps the
// caller's work on the rows before it. The rows queue up to a bound, so a slow caller holds
// a few thousand at most. From its making to the statement's end the link is the thread's:
// the caller touches it only through next(), or with PQcancel, which may come from anywhere.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct pg_conn;
struct pg_result;

namespace dataset_sql {

// Whether long reads hand their rows to a thread of their own. Where it pays (the default), a
// thread is started only with a core free for it: beside the caller's and, when the server runs
// on this machine, the server's. On fewer cores the three take turns, and the rows come later
// than on the caller's thread alone. The tests of the thread ask for it on any machine.
enum class ReaderThreads { WherePays,
                           Always };
void setReaderThreads(ReaderThreads use);
bool readerThreadPays(int cores, bool serverHere);
// The rule above for a long read on `conn`, on the cores this process may run on.
bool wantsReaderThread(pg_conn* conn);
// Whether `conn` reaches a server on this machine: over a Unix socket, a loopback address or
// one of this machine's own network addresses.
bool serverOnThisMachine(pg_conn* conn);

class RowReader {
public:
    explicit RowReader(pg_conn* conn);
    // Reads and lets go what is left up to the statement's end, then ends the thread.
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The next result of the link, as PQgetResult would give it: a row (PGRES_SINGLE_TUPLE),
    // or the statement's end (another status, or null when the link is gone). After the end
    // the thread has stopped and the link is the caller's again; ended() says so. The caller
    // owns what it is given.
    pg_result* next();
    bool ended() const { return ended_; }
    // Gives back a result the caller is done with. The thread that made it frees it, so that
    // neither thread waits on the other's heap.
    void release(pg_result* r);

private:
    void run();

    pg_conn* conn_;
    std::mutex lock_;
    std::condition_variable filled_, emptied_;
    std::vector<pg_result*> queue_; // read by the thread, not yet taken
    std::vector<pg_result*> taken_; // the caller's, handed out one by one from takenAt_
    std::vector<pg_result*> done_;  // given back by the caller, not yet handed to the thread
    std::vector<pg_result*> spent_; // handed to the thread to free
    size_t takenAt_ = 0;
    bool ended_ = false; // next() has handed the end out
    std::thread thread_;
};

} // namespace dataset_sql
