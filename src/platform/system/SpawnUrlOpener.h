#pragma once
// Opens an address with the system's handler: starts the handler command with the address
// as its one argument (an argument vector, never a shell) and does not wait for it.
// Handlers that have exited are reaped at the next open and at the end, without blocking.
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/system/UrlOpener.h"

namespace velmora {

struct SpawnUrlOpenerOptions {
    std::string command = "xdg-open";  // looked up on PATH
};

class SpawnUrlOpener final : public UrlOpener {
public:
    explicit SpawnUrlOpener(SpawnUrlOpenerOptions options = {}) : options_(std::move(options)) {}
    ~SpawnUrlOpener() override;
    SpawnUrlOpener(const SpawnUrlOpener&) = delete;
    SpawnUrlOpener& operator=(const SpawnUrlOpener&) = delete;

    // Handlers started and not yet seen to exit.
    [[nodiscard]] std::size_t running();

protected:
    // An Error when the command cannot be started.
    void launch(const std::string& url) override;

private:
    void reap();
    SpawnUrlOpenerOptions options_;
    std::vector<pid_t> children_;
};

}  // namespace velmora
