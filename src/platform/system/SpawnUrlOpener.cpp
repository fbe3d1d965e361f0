#include "platform/system/SpawnUrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

#include "platform/core/Error.h"

extern char** environ;

namespace velmora {

SpawnUrlOpener::~SpawnUrlOpener() { reap(); }

void SpawnUrlOpener::launch(const std::string& url) {
    reap();
    // The address starts with its scheme, never with '-': the handler reads no option in it.
    std::string command = options_.command;
    std::string argument = url;
    char* argv[] = {command.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (const int failed = posix_spawnp(&pid, command.c_str(), nullptr, nullptr, argv, environ)) {
        throw Error("cannot start " + command + ": " + std::strerror(failed));
    }
    children_.push_back(pid);
}

std::size_t SpawnUrlOpener::running() {
    reap();
    return children_.size();
}

// Only our own children: other parts of the process may wait for theirs.
void SpawnUrlOpener::reap() {
    std::erase_if(children_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace velmora
