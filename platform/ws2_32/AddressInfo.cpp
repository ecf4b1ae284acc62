// Name resolution of Windows Sockets.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ws2_32/PosixSockets.h"
#include "platform/ws2_32/SocketState.h"
#include "platform/ws2_32/ws2_32.h"

namespace {

// One entry and its address in a single block, freed together.
struct Entry {
    ADDRINFOA info;
    unsigned char address[Ws2Posix::ADDRESS_BYTES];
};

int failWith(int code)
{
    Ws2State::setLastError(code);
    return code;
}

} // namespace

int WINAPI getaddrinfo(const char* node, const char* service, const ADDRINFOA* hints, PADDRINFOA* result)
{
    if (!result)
        return failWith(WSAEFAULT);
    *result = nullptr;
    if (!Ws2State::started())
        return WSANOTINITIALISED;
    if (!node && !service)
        return failWith(WSAHOST_NOT_FOUND);
    if (hints && (hints->ai_flags != 0 || hints->ai_addrlen != 0 || hints->ai_canonname || hints->ai_addr
                     || hints->ai_next))
        return failWith(WSAEINVAL);
    std::vector<Ws2Posix::Resolved> found;
    const Ws2Posix::ResolveResult resolved = Ws2Posix::resolve(node, service, hints ? hints->ai_family : AF_UNSPEC,
        hints ? hints->ai_socktype : 0, hints ? hints->ai_protocol : 0, found);
    if (resolved != Ws2Posix::RESOLVED)
        return failWith(Ws2State::codeOfResolve(resolved));
    ADDRINFOA* first = nullptr;
    ADDRINFOA** link = &first;
    for (const Ws2Posix::Resolved& r : found) {
        Entry* entry = (Entry*)calloc(1, sizeof(Entry));
        if (!entry) {
            freeaddrinfo(first);
            return failWith(WSA_NOT_ENOUGH_MEMORY);
        }
        memcpy(entry->address, r.address, sizeof(entry->address));
        entry->info.ai_family = r.family;
        entry->info.ai_socktype = r.socktype;
        entry->info.ai_protocol = r.protocol;
        entry->info.ai_addrlen = (size_t)r.length;
        entry->info.ai_addr = (struct sockaddr*)entry->address;
        *link = &entry->info;
        link = &entry->info.ai_next;
    }
    *result = first;
    return 0;
}

USHORT WINAPI htons(USHORT value)
{
    const unsigned char bytes[2] = {(unsigned char)(value >> 8), (unsigned char)value};
    USHORT network;
    memcpy(&network, bytes, sizeof(network));
    return network;
}

void WINAPI freeaddrinfo(PADDRINFOA list)
{
    while (list) {
        ADDRINFOA* next = list->ai_next;
        // The entry starts its block.
        free(list);
        list = next;
    }
}
