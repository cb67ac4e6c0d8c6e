// Side-by-side runs of VELM's programs and the host's own tools: each whole
// process is timed by the CPU it used (user and system, from wait4), so that
// a busy machine does not blur the comparison, and the program ends with a
// table of ratios between the rows that belong together.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velm::bench {

// Runs argv with its output thrown away (its input from the file input, or
// nothing); returns the child's CPU seconds, or a negative value when it
// could not run or failed.
inline double run_process(const std::vector<std::string>& argv, const std::string& dir = {},
                          const std::vector<std::string>& env = {}, const std::string& input = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        // A pipeline such as "unzip -p | head" ends when head has had enough:
        // the writer must die of the broken pipe as it would from a shell.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int null = open("/dev/null", O_RDWR);
        int in = input.empty() ? null : open(input.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
        for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return secs(ru.ru_utime) + secs(ru.ru_stime);
}

// A benchmark body timing one process per iteration (register it with
// UseManualTime).
inline void time_process(benchmark::State& state, const std::vector<std::string>& argv, const std::string& dir = {},
                         const std::vector<std::string>& env = {}) {
    for (auto _ : state) {
        double cpu = run_process(argv, dir, env);
        if (cpu < 0) {
            state.SkipWithError(("could not run " + argv[0]).c_str());
            break;
        }
        state.SetIterationTime(cpu);
    }
}

// Rows to compare: (ours, theirs) by benchmark name.
using pairs = std::vector<std::pair<std::string, std::string>>;

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) {
                std::string name = r.benchmark_name();
                std::size_t cut = name.find('/');
                if (cut != std::string::npos) name.erase(cut);
                times_[name] = r.GetAdjustedRealTime();
            }
    }
    void print(const pairs& rows) const {
        std::printf("\n%-44s %-44s %s\n", "ours", "theirs", "ours/theirs");
        for (const auto& [ours, theirs] : rows) {
            auto a = times_.find(ours), b = times_.find(theirs);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("%-44s %-44s %6.2f\n", ours.c_str(), theirs.c_str(), a->second / b->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

// The program's main: every benchmark, then the ratio table.
inline int run_all(int argc, char** argv, const pairs& rows) {
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print(rows);
    benchmark::Shutdown();
    return 0;
}

}  // namespace velm::bench
