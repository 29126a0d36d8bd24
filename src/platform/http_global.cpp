#include "platform/http_global.h"

#include <initializer_list>
#include <sys/socket.h>
#include <unistd.h>

bool HttpGlobalInit() {
    // What a sockets layer can fail at here: making a socket at all (no protocol, no descriptors).
    for (const int family : {AF_INET, AF_INET6}) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    return false;
}

void HttpGlobalCleanup() {
    // The HTTP library, once loaded, stays set up until the process ends: transfers still
    // winding down on workers may use it.
}
