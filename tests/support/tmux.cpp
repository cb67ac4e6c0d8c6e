#include "tests/support/tmux.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/test_support.h"

namespace velm::test {

bool wait_until(const std::function<bool()>& done, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

namespace {
std::atomic<int> servers{0};
}  // namespace

tmux_server::tmux_server(std::string session)
    : socket_("velm-test-" + std::to_string(::getpid()) + "-" + std::to_string(servers++)),
      session_(std::move(session)) {}

tmux_server::~tmux_server() {
    std::string ignored;  // the server may have gone with its last pane
    tmux({"kill-server"}, &ignored);
}

int tmux_server::tmux(std::vector<std::string> args, std::string* out) const {
    args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
    int rc = run(args, {}, out);
    // A server whose last session just ended is still going away: a new
    // session started in that moment fails with "server exited
    // unexpectedly", so it is tried again once the server has gone.
    for (int i = 0; rc != 0 && args[5] == "new-session" && i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rc = run(args, {}, out);
    }
    return rc;
}

int tmux_server::start(const std::string& command, int cols, int rows) const {
    return tmux({"new-session", "-d", "-s", session_, "-x", std::to_string(cols), "-y", std::to_string(rows), command});
}

std::string tmux_server::screen(bool escapes) const {
    std::string out;
    std::vector<std::string> a = {"capture-pane", "-p", "-t", session_};
    if (escapes) a.push_back("-e");
    tmux(a, &out);
    return out;
}

std::vector<std::string> tmux_server::rows() const {
    std::vector<std::string> r;
    std::string line;
    for (char c : screen()) {
        if (c == '\n') r.push_back(line), line.clear();
        else line.push_back(c);
    }
    return r;
}

bool tmux_server::wait_for(const std::string& text, std::string* seen, int seconds) const {
    std::string last;
    bool shown = wait_until([&] { return (last = screen()).find(text) != std::string::npos; }, seconds);
    if (seen) *seen = last;
    return shown;
}

void tmux_server::keys(std::vector<std::string> k) const {
    k.insert(k.begin(), {"send-keys", "-t", session_});
    tmux(k);
}

}  // namespace velm::test
