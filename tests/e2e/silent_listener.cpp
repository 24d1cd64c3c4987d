// A server that never answers, for the end-to-end tests of printing: it
// listens on a Unix socket, accepts every connection and keeps it open
// without ever writing a byte, as a print server that hangs does. It ends
// on SIGTERM, SIGINT or SIGHUP and removes its socket.
//
//   zpsilentlistener SOCKET

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

volatile std::sig_atomic_t stopping = 0;

void stop(int) { stopping = 1; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zpsilentlistener SOCKET\n");
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "zpsilentlistener: the socket's name is too long: %s\n", argv[1]);
        return 2;
    }
    std::strcpy(address.sun_path, argv[1]);
    struct sigaction action {};
    action.sa_handler = stop;  // no SA_RESTART: accept() returns on the signal
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);

    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("zpsilentlistener");
        return 1;
    }
    std::vector<int> connections;  // held open, never answered
    while (stopping == 0) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) connections.push_back(connection);
    }
    for (int connection : connections) ::close(connection);
    ::close(listener);
    ::unlink(argv[1]);
    return 0;
}
