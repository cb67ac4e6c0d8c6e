#include "platform/terminal_curses.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/end_signals.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/terminal_keys.h"
#include "platform/video.h"

#if VELM_HAVE_CURSES
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// The curses macros (refresh, erase, move, ...) would rewrite our own
// member names; the functions behind them are enough.
#define NCURSES_NOMACROS 1
#include <curses.h>
#endif

namespace velm {

std::string too_small_message(int need_cols, int need_rows, int have_cols, int have_rows) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "VELM needs a terminal of at least %d x %d characters; this one is %d x %d.",
                  need_cols, need_rows, have_cols, have_rows);
    return buf;
}

#if !VELM_HAVE_CURSES

std::unique_ptr<terminal> open_curses_terminal(std::string* why) {
    if (why) *why = "this build has no ncursesw terminal renderer";
    return nullptr;
}

bool terminal_sends_mouse() { return false; }

#else

namespace {

// What must be undone to give the terminal back, kept where a signal
// handler can reach it without allocating.
struct restore_state {
    volatile sig_atomic_t active = 0;
    volatile sig_atomic_t resized = 0;
    termios saved{};
    char leave[512] = {};
    std::size_t leave_len = 0;
    struct sigaction old[32] = {};
};
restore_state g_restore;

constexpr int k_fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr char k_mouse_on[] = "\033[?1000h\033[?1002h\033[?1006h";
constexpr char k_mouse_off[] = "\033[?1006l\033[?1002l\033[?1000l";

void write_all(const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Async-signal-safe: only write and tcsetattr.
void emergency_restore() {
    if (!g_restore.active) return;
    g_restore.active = 0;
    write_all(g_restore.leave, g_restore.leave_len);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved);
}

void on_fatal_signal(int sig) {
    emergency_restore();
    // Let whatever handled it before (the default, a sanitizer) have it.
    if (sig > 0 && sig < 32) ::sigaction(sig, &g_restore.old[sig], nullptr);
    ::raise(sig);
}

void on_winch(int) { g_restore.resized = 1; }

void at_exit_restore() {
    if (!g_restore.active) return;
    endwin();
    emergency_restore();
}

bool utf8_locale() {
    const char* cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool term_sends_mouse() {
    const char* t = std::getenv("TERM");
    if (!t || !*t) return false;
    std::string_view s(t);
    return s != "linux" && s != "dumb" && s.substr(0, 2) != "vt" && s.substr(0, 4) != "cons";
}

class curses_terminal : public terminal {
public:
    bool open(std::string* why);
    ~curses_terminal() override;

    void refresh() override;
    bool poll(int timeout_ms) override;
    bool interactive() const override { return !eof_; }
    void suspend() override;
    bool pause_plain(const char* text) override;
    void resume() override;
    bool reports_mouse() const override { return mouse_; }
    void bell() override { beep(); }

private:
    void init_colours();
    short pair_of(int fg, int bg, attr_t* extra) const;
    void handle_resize();
    void deliver(const std::vector<input_event>& ev);

    SCREEN* screen_ = nullptr;
    bool mouse_ = false;     // the terminal can report the mouse
    bool tracking_ = false;  // and has been asked to
    // Mouse tracking takes the terminal's own text selection away, so it is
    // asked for only while the program uses the mouse.
    void sync_tracking();
    bool eof_ = false;
    bool suspended_ = false;
    int colour_mode_ = 0;  // 0 none, 8 or 16 colours
    key_decoder decoder_;
    // Mouse reports not yet handed to the driver: a press and its release
    // that arrive in one read are given out one poll apart, so that a
    // program watching the button state sees the click.
    std::deque<input_event> mouse_queue_;
    std::vector<std::uint8_t> shown_;  // what was drawn last: to draw only after a change
};

bool curses_terminal::open(std::string* why) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        if (why) *why = "standard input and output are not a terminal";
        return false;
    }
    setlocale(LC_CTYPE, "");
    if (!utf8_locale()) setlocale(LC_CTYPE, "C.UTF-8");
    if (::tcgetattr(STDIN_FILENO, &g_restore.saved) != 0) {
        if (why) *why = "cannot read the terminal settings";
        return false;
    }
    screen_ = newterm(nullptr, stdout, stdin);
    if (!screen_) {
        if (why) *why = "the terminal type (TERM) is unknown to ncurses";
        return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    typeahead(-1);  // input is ours: ncurses must not read it
    leaveok(stdscr, FALSE);
    init_colours();

    // The sequence that gives the terminal back, prepared now for the
    // signal handlers.
    std::string leave = k_mouse_off;
    leave += "\033[0m";
    if (const char* s = tigetstr(const_cast<char*>("cnorm")); s && s != reinterpret_cast<char*>(-1)) leave += s;
    if (const char* s = tigetstr(const_cast<char*>("rmcup")); s && s != reinterpret_cast<char*>(-1)) leave += s;
    leave += "\r\n";
    g_restore.leave_len = std::min(leave.size(), sizeof g_restore.leave);
    std::memcpy(g_restore.leave, leave.data(), g_restore.leave_len);
    g_restore.active = 1;

    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : k_fatal_signals) ::sigaction(sig, &sa, &g_restore.old[sig]);
    struct sigaction wa {};
    wa.sa_handler = on_winch;
    sigemptyset(&wa.sa_mask);
    ::sigaction(SIGWINCH, &wa, nullptr);
    static bool registered = false;
    if (!registered) {
        std::atexit(at_exit_restore);
        registered = true;
    }

    mouse_ = term_sends_mouse();
    erase();
    return true;
}

void curses_terminal::sync_tracking() {
    const bool want = mouse_ && !suspended_ && mouse().in_use;
    if (want == tracking_) return;
    putp(want ? k_mouse_on : k_mouse_off);
    std::fflush(stdout);
    tracking_ = want;
}

curses_terminal::~curses_terminal() {
    if (!screen_) return;
    if (tracking_) {
        putp(k_mouse_off);
        std::fflush(stdout);
    }
    endwin();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_restore.saved);
    g_restore.active = 0;
    for (int sig : k_fatal_signals) ::sigaction(sig, &g_restore.old[sig], nullptr);
    signal(SIGWINCH, SIG_DFL);
    delscreen(screen_);
}

void curses_terminal::init_colours() {
    if (!has_colors()) return;
    start_color();
    // Pair 0 is white on black, as the PC's normal attribute 07h.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS >= 257) {
        colour_mode_ = 16;
        for (int bg = 0; bg < 16; ++bg)
            for (int fg = 0; fg < 16; ++fg)
                init_pair(static_cast<short>(1 + bg * 16 + fg), static_cast<short>(ansi_colour(fg)),
                          static_cast<short>(ansi_colour(bg)));
    } else if (COLOR_PAIRS >= 64) {
        colour_mode_ = 8;
        for (int bg = 0; bg < 8; ++bg)
            for (int fg = 0; fg < 8; ++fg) {
                int p = (bg * 8 + fg) ^ 7;  // white on black lands on pair 0
                if (p) init_pair(static_cast<short>(p), static_cast<short>(ansi_colour(fg)), static_cast<short>(ansi_colour(bg)));
            }
    }
}

short curses_terminal::pair_of(int fg, int bg, attr_t* extra) const {
    if (colour_mode_ == 16) return static_cast<short>(1 + bg * 16 + fg);
    if (colour_mode_ == 8) {
        // Eight colours: bright foregrounds as bold; bright backgrounds lose
        // their brightness.
        if (fg & 8) *extra |= A_BOLD;
        return static_cast<short>(((bg & 7) * 8 + (fg & 7)) ^ 7);
    }
    // No colours: light on dark stays normal, dark on light is reverse.
    if (bg >= 7 && fg < 7) *extra |= A_REVERSE;
    if (fg & 8) *extra |= A_BOLD;
    return 0;
}

void curses_terminal::handle_resize() {
    if (!g_restore.resized) return;
    g_restore.resized = 0;
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);  // resizeterm would flicker
    clearok(curscr, TRUE);
    shown_.clear();
    refresh();
}

void curses_terminal::refresh() {
    if (suspended_) return;
    sync_tracking();
    const int rows = video_rows(), cols = video_columns();
    int crow = 0, ccol = 0, prow = 0, pcol = 0;
    const bool cursor = video_cursor(&crow, &ccol);
    const bool pointer = mouse_pointer(&prow, &pcol);
    const bool blink = video_blinking(), mono = video_mono();

    // A snapshot of everything the picture depends on; nothing to do when
    // it is what was drawn last.
    std::vector<std::uint8_t> snap;
    const std::uint32_t bytes = static_cast<std::uint32_t>(rows * cols * 2);
    snap.reserve(bytes + 16);
    const std::uint8_t* vm = mem_ptr(video_base(), bytes);
    if (vm) snap.assign(vm, vm + bytes);
    const int meta[] = {rows, cols, LINES, COLS, cursor, crow, ccol, pointer, prow, pcol, blink, mono,
                        static_cast<int>(video_cursor_shape())};
    for (int m : meta) {
        snap.push_back(static_cast<std::uint8_t>(m));
        snap.push_back(static_cast<std::uint8_t>(m >> 8));
    }
    if (snap == shown_) return;
    const bool geometry_changed = shown_.size() != snap.size() || std::memcmp(shown_.data() + bytes, snap.data() + bytes, 8) != 0;
    shown_ = snap;

    if (LINES < rows || COLS < cols) {
        erase();
        std::string msg = too_small_message(cols, rows, COLS, LINES);
        attrset(A_NORMAL);
        mvaddstr(0, 0, msg.c_str());
        curs_set(0);
        wnoutrefresh(stdscr);
        doupdate();
        return;
    }
    if (geometry_changed) erase();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const std::uint8_t* cell = vm ? vm + (r * cols + c) * 2 : nullptr;
            shown_cell sc = cell ? shown(cell[0], cell[1], blink, mono) : shown_cell{};
            attr_t a = A_NORMAL;
            if (sc.blink) a |= A_BLINK;
            if (sc.underline) a |= A_UNDERLINE;
            if (pointer && r == prow && c == pcol) a |= A_REVERSE;
            short pair = pair_of(sc.fg, sc.bg, &a);
            wchar_t wc[2] = {static_cast<wchar_t>(sc.ch), L'\0'};
            cchar_t cc;
            setcchar(&cc, wc, a, pair, nullptr);
            mvadd_wch(r, c, &cc);  // the last cell of the screen may report ERR: it is drawn
        }
    }
    if (cursor && crow < rows && ccol < cols) {
        // A start line at the top of the cell is a block cursor.
        curs_set((video_cursor_shape() >> 8 & 0x1F) <= 1 ? 2 : 1);
        move(crow, ccol);
    } else {
        curs_set(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void curses_terminal::deliver(const std::vector<input_event>& ev) {
    for (const input_event& e : ev) {
        if (e.kind == input_event::type::key) keyboard_push(e.word, e.modifiers);
        else mouse_queue_.push_back(e);
    }
    // Hand over mouse reports up to the first change of the buttons.
    while (!mouse_queue_.empty()) {
        const input_event e = mouse_queue_.front();
        mouse_queue_.pop_front();
        const bool change = e.buttons != mouse().buttons;
        mouse_feed(e.row, e.col, e.buttons);
        if (change) break;
    }
}

bool curses_terminal::poll(int timeout_ms) {
    handle_resize();
    if (suspended_ || eof_) return false;
    std::vector<input_event> ev;
    int t = mouse_queue_.empty() ? timeout_ms : 0;
    int esc = decoder_.wait_ms(now_ms());
    if (esc >= 0 && (t < 0 || esc < t)) t = esc;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int n = ::poll(&p, 1, t);
    if (n > 0 && (p.revents & (POLLIN | POLLHUP))) {
        char buf[256];
        ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
        if (got > 0) decoder_.feed(std::string_view(buf, static_cast<std::size_t>(got)), now_ms(), ev);
        else if (got == 0 || (got < 0 && errno == EIO)) {
            // The terminal is gone: the program ends as on a hangup, through
            // its exit routine, not at its next wait for a key.
            eof_ = true;
            end_signal_note(SIGHUP);
        }
    }
    decoder_.expire(now_ms(), ev);
    const bool queued = !mouse_queue_.empty();
    deliver(ev);
    handle_resize();
    return !ev.empty() || queued;
}

void curses_terminal::suspend() {
    if (suspended_) return;
    if (tracking_) {
        putp(k_mouse_off);
        std::fflush(stdout);
        tracking_ = false;
    }
    def_prog_mode();
    endwin();
    suspended_ = true;
}

bool curses_terminal::pause_plain(const char* text) {
    if (!suspended_) return false;
    std::fputs("\r\n", stdout);
    std::fputs(text, stdout);
    std::fflush(stdout);
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) return false;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    unsigned char b[64];
    if (::read(STDIN_FILENO, b, sizeof b) > 0) {
        // The rest of a key's escape sequence, so it is not read as keys later.
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        while (::read(STDIN_FILENO, b, sizeof b) > 0) {
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return true;
}

void curses_terminal::resume() {
    if (!suspended_) return;
    suspended_ = false;
    reset_prog_mode();
    clearok(curscr, TRUE);
    shown_.clear();
    refresh();
}

}  // namespace

bool terminal_sends_mouse() { return term_sends_mouse(); }

std::unique_ptr<terminal> open_curses_terminal(std::string* why) {
    auto t = std::make_unique<curses_terminal>();
    if (!t->open(why)) return nullptr;
    return t;
}

#endif

}  // namespace velm
