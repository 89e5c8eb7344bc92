/*
 * Answers questions about the machine through POSIX and Linux calls. It counts CPUs from the
 * process's affinity mask. It decides whether a numeric address is this machine's by parsing it
 * with inet_pton and comparing it with loopback and with each interface address from getifaddrs.
 */
#include "foundation/core/this_machine.h"

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>

namespace this_machine {

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // One core is assumed when the affinity mask cannot be read.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

bool ownsAddress(std::string_view addr)
{
    in_addr v4{};
    in6_addr v6{};
    const std::string text(addr);
    bool isV4 = inet_pton(AF_INET, text.c_str(), &v4) == 1;
    if (!isV4 && inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return false;
    if (!isV4 && IN6_IS_ADDR_V4MAPPED(&v6)) {
        isV4 = true; // an IPv4 address in IPv6 form
        std::memcpy(&v4.s_addr, &v6.s6_addr[12], 4);
    }
    if (isV4 ? (ntohl(v4.s_addr) >> 24) == 127 : IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (const ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr)
            continue;
        if (isV4 && i->ifa_addr->sa_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr == v4.s_addr;
        else if (!isV4 && i->ifa_addr->sa_family == AF_INET6)
            found = IN6_ARE_ADDR_EQUAL(&reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr, &v6);
    }
    freeifaddrs(list);
    return found;
}

} // namespace this_machine
