// The host's requests to end: SIGTERM, SIGINT and SIGHUP. They do not kill
// the program on the spot, which would leave the work directory, a swap
// file and a child behind: the handler ends the running child and notes the
// signal, and the program ends through its own exit routine at the next
// safe point (a key wait, the return from a child).
#pragma once

#include <functional>

namespace velm {

// Installs the handlers; hook is what ending means (the exit routine and the
// end of the process), given the signal number.
void end_signals_install(std::function<void(int sig)> hook);
// Puts the previous handlers back and forgets the hook and a pending signal.
void end_signals_remove();
// The signal that asked to end, 0 when none.
int end_signal_pending();
// The host asked to end another way (the terminal is gone: a hangup): noted
// as the signal would be.
void end_signal_note(int sig);
// A safe point: runs the hook once when a signal is pending.
void end_signal_check();
// The child that runs now (0 when none) and whether it leads its own process
// group; the handler ends it.
void end_signal_child(int pid, bool own_group);

}  // namespace velm
