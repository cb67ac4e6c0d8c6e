/*
 * Keeps one global record of the host's end signals. The handler only notes the first signal and
 * sends SIGTERM to the registered child, or to its whole group when it leads one. The hook runs
 * later from end_signal_check, outside signal context. end_signals_install replaces the hook on
 * every call but sets the handlers once, saving the old actions for end_signals_remove.
 */
#include "platform/end_signals.h"

#include <signal.h>

namespace velm {

namespace {

constexpr int k_end_signals[] = {SIGTERM, SIGINT, SIGHUP};

struct end_state {
    // The fields the handler reads or writes are volatile sig_atomic_t; the others are used only
    // outside it.
    volatile sig_atomic_t pending = 0;
    volatile sig_atomic_t child = 0;
    volatile sig_atomic_t child_group = 0;
    bool installed = false;
    // Set while the hook runs, so a check made from inside the hook does nothing.
    bool running_hook = false;
    std::function<void(int)> hook;
    struct sigaction old[3] = {};
};
end_state g_end;

// Async-signal-safe: a flag and kill().
void on_end_signal(int sig) {
    // The first signal is kept; later ones only repeat the kill.
    if (!g_end.pending) g_end.pending = sig;
    int c = g_end.child;
    // A negative pid signals the whole process group.
    if (c > 0) ::kill(g_end.child_group ? -c : c, SIGTERM);
}

}  // namespace

void end_signals_install(std::function<void(int)> hook) {
    g_end.hook = std::move(hook);
    if (g_end.installed) return;
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    // old[i] holds the action that k_end_signals[i] had before.
    for (int i = 0; i < 3; ++i) ::sigaction(k_end_signals[i], &sa, &g_end.old[i]);
    g_end.installed = true;
}

void end_signals_remove() {
    if (g_end.installed)
        for (int i = 0; i < 3; ++i) ::sigaction(k_end_signals[i], &g_end.old[i], nullptr);
    g_end.installed = false;
    g_end.hook = nullptr;
    g_end.pending = 0;
    g_end.child = 0;
}

int end_signal_pending() { return g_end.pending; }

void end_signal_note(int sig) { on_end_signal(sig); }

void end_signal_check() {
    if (!g_end.pending || !g_end.hook || g_end.running_hook) return;
    g_end.running_hook = true;
    g_end.hook(g_end.pending);
    g_end.running_hook = false;
}

void end_signal_child(int pid, bool own_group) {
    g_end.child_group = own_group ? 1 : 0;
    g_end.child = pid;
    // A signal that came just before the child was known ends it now.
    if (pid > 0 && g_end.pending) ::kill(own_group ? -pid : pid, SIGTERM);
}

}  // namespace velm
