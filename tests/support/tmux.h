// A real terminal for the tests that need one: a tmux server of the test's
// own on a private socket (never the machine's default server, which is not
// ours), killed with everything in it when the object goes out of scope.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velm::test {

// Polls done() every tenth of a second until it says true; false when it
// has not after `seconds`.
bool wait_until(const std::function<bool()>& done, int seconds = 10);

class tmux_server {
public:
    explicit tmux_server(std::string session = "velm");
    ~tmux_server();
    tmux_server(const tmux_server&) = delete;
    tmux_server& operator=(const tmux_server&) = delete;

    // tmux with these words on our socket; its exit code.
    int tmux(std::vector<std::string> args, std::string* out = nullptr) const;
    // The session runs command (a line for the shell) in a cols x rows pane.
    int start(const std::string& command, int cols = 80, int rows = 25) const;
    // What the pane shows now (with its colours as escapes when asked).
    std::string screen(bool escapes = false) const;
    std::vector<std::string> rows() const;
    // Waits until the pane shows text; *seen gets the screen as last read.
    bool wait_for(const std::string& text, std::string* seen = nullptr, int seconds = 10) const;
    // send-keys: each word a key name or literal text, as tmux takes them.
    void keys(std::vector<std::string> k) const;

    const std::string& session() const { return session_; }
    const std::string& socket() const { return socket_; }

private:
    std::string socket_;
    std::string session_;
};

}  // namespace velm::test
