#pragma once
// How many statements the program has sent over its connections, and in how many round trips
// (several can go together); the send benchmark and the statement-count tests read them.
#include <atomic>

namespace sql_counter {
inline std::atomic<long long> statements{0};
inline std::atomic<long long> roundTrips{0};
// Nanoseconds spent from sending statements to holding their first answer.
inline std::atomic<long long> waitNs{0};
} // namespace sql_counter
