// A listener that the single-instance tests run as another user: it plants what a hostile user
// could plant and tells on standard output whatever reaches it.
//   dir:PATH    make the folder PATH, writable by everyone
//   lock:PATH   create PATH and hold it locked
//   PATH        listen on a local socket at PATH
// It prints "listening" once everything is in place, then "connected PATH" for each connection and
// "bytes N" for what arrives, and runs until it is ended.
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<pollfd> fds;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("dir:", 0) == 0) {
            const std::string path = arg.substr(4);
            if (::mkdir(path.c_str(), 0777) != 0 || ::chmod(path.c_str(), 0777) != 0)
                return 2;
        } else if (arg.rfind("lock:", 0) == 0) {
            const int fd = ::open(arg.substr(5).c_str(), O_RDWR | O_CREAT, 0666);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                return 3;
        } else {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, arg.c_str(), sizeof address.sun_path - 1);
            ::unlink(arg.c_str());
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0)
                return 4;
            ::chmod(arg.c_str(), 0777);
            fds.push_back({ fd, POLLIN, 0 });
            names.push_back(arg);
        }
    }
    std::printf("listening\n");
    std::fflush(stdout);
    const size_t listeners = fds.size();
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0)
            return 5;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            if (i < listeners) {
                const int client = ::accept(fds[i].fd, nullptr, nullptr);
                if (client >= 0) {
                    std::printf("connected %s\n", names[i].c_str());
                    fds.push_back({ client, POLLIN, 0 });
                }
            } else {
                char buffer[4096];
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    std::printf("bytes %zd\n", n);
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                }
            }
            std::fflush(stdout);
        }
    }
}
