#pragma once
// What this process can tell of the machine it runs on.
#include <string_view>

namespace this_machine {

// The processors this process may run on (its affinity, as nproc counts them).
int usableCores();
// Whether a numeric address, IPv4 or IPv6 (an IPv4 one in IPv6 form too), is this machine's:
// a loopback address or one of its interfaces'. A name or a malformed address is not.
bool ownsAddress(std::string_view address);

} // namespace this_machine
