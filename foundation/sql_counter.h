#pragma once
// How many statements the program has sent over its connections; the send benchmark reads it.
#include <atomic>

namespace sql_counter {
inline std::atomic<long long> statements{0};
}
