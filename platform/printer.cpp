// Printers LPT1-LPT3 and the other DOS device names. A printer setting
// (VELM_LPTn) is either a host file that output is appended to, or "|" and
// a host program (with blank-separated arguments, never through a shell)
// whose standard input receives the output. An unset printer is offline:
// writes raise the critical error "printer not ready" on the device.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos_internal.h"

namespace velm {

namespace {

std::vector<std::string> split_blanks(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

int start_spooler(const std::string& command, pid_t* pid) {
    auto words = split_blanks(command);
    if (words.empty()) return -1;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t p = ::fork();
    if (p < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (p == 0) {
        ::dup2(fds[0], 0);
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    *pid = p;
    return fds[1];
}

}  // namespace

std::string dos_device_name(std::string_view comp) {
    auto dot = comp.find('.');
    std::string base(comp.substr(0, dot));
    for (auto& c : base) c = dos_upper(c);
    while (!base.empty() && base.back() == ':') base.pop_back();
    static constexpr std::string_view names[] = {"NUL", "PRN", "CON", "AUX", "LPT1", "LPT2",
                                                 "LPT3", "COM1", "COM2", "COM3", "COM4"};
    for (auto n : names)
        if (base == n) return base;
    return {};
}

void dos_set_printer(int n, std::string_view setting) {
    if (n >= 1 && n <= 3) dos_st().printers[n - 1] = std::string(setting);
}

int printer_open(int printer, int* handle) {
    if (printer < 1 || printer > 3) return dos_fail(dos_access_denied);
    const std::string& setting = dos_st().printers[printer - 1];
    dos_handle_info info;
    info.printer = printer;
    int fd = -1;
    if (setting.empty()) {
        // DOS opens an offline printer fine; the writes fail.
        info.kind = handle_kind::printer_offline;
        fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    } else if (setting.front() == '|') {
        info.kind = handle_kind::printer_pipe;
        fd = start_spooler(setting.substr(1), &info.pid);
    } else {
        info.kind = handle_kind::printer_file;
        fd = ::open(setting.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        // A printer file that cannot be opened behaves as an offline printer.
        info.kind = handle_kind::printer_offline;
        fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (fd < 0) return dos_fail(dos_too_many_open_files);
    }
    dos_st().handles[fd] = info;
    *handle = fd;
    return 0;
}

int printer_write(int handle, const dos_handle_info& info, const void* buf, std::size_t n,
                  std::size_t* written) {
    *written = 0;
    for (int tries = 0;; ++tries) {
        if (tries >= 1000) return dos_fail(dos_fail_on_int24);
        bool offline = info.kind == handle_kind::printer_offline;
        if (!offline) {
            const char* p = static_cast<const char*>(buf);
            std::size_t done = 0;
            // A spooler that went away must not kill us with SIGPIPE.
            struct sigaction ign {}, old {};
            ign.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ign, &old);
            while (done < n) {
                ssize_t w = ::write(handle, p + done, n - done);
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) break;
                done += static_cast<std::size_t>(w);
            }
            ::sigaction(SIGPIPE, &old, nullptr);
            if (done == n) {
                *written = done;
                return 0;
            }
            *written = done;
        }
        critical_error err{};
        err.code = 2;  // not ready: an offline printer
        // AH: character device, write, Fail/Retry/Ignore allowed.
        err.ax = static_cast<std::uint16_t>((0x80 | 0x38 | 0x01) << 8);
        char name[9];
        std::snprintf(name, sizeof name, "LPT%d    ", info.printer);
        std::memcpy(err.device_header + 10, name, 8);
        err.device_header[4] = 0x00;
        err.device_header[5] = 0x80;  // attribute word: character device
        int rc = dos_raise_critical(err);
        if (rc != 0) return rc;
        if (!offline) return dos_fail(dos_write_fault);  // a retry of a broken pipe cannot help
        // Retry: the setting may have been given meanwhile; it is read at open only.
        if (dos_st().printers[info.printer - 1].empty()) continue;
        return dos_fail(dos_write_fault);
    }
}

void printer_close(const dos_handle_info& info) {
    if (info.kind != handle_kind::printer_pipe || info.pid <= 0) return;
    int status = 0;
    while (::waitpid(info.pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace velm
