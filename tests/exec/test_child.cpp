// A small program the runner tests start: prints its arguments, copies
// standard input when asked, prints numbered lines, writes to standard error,
// and exits with the code it is given.
//   test_child [-o FILE] [-x CODE] [-i] [-n LINES] [-e TEXT] [-f FILE] words...
// -o (first) sends standard output to FILE, so runs without redirection can
// be checked too.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    int code = 0;
    int first = 1;
    if (argc > 2 && !std::strcmp(argv[1], "-o")) {
        if (!std::freopen(argv[2], "w", stdout)) return 99;
        first = 3;
    }
    for (int i = first; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-x") && i + 1 < argc) {
            code = std::atoi(argv[++i]);
        } else if (!std::strcmp(argv[i], "-i")) {
            char line[512];
            while (std::fgets(line, sizeof line, stdin)) std::printf("IN:%s", line);
        } else if (!std::strcmp(argv[i], "-n") && i + 1 < argc) {
            int n = std::atoi(argv[++i]);
            for (int k = 1; k <= n; ++k) std::printf("LINE %d\n", k);
        } else if (!std::strcmp(argv[i], "-e") && i + 1 < argc) {
            std::fprintf(stderr, "ERR:%s\n", argv[++i]);
        } else if (!std::strcmp(argv[i], "-f") && i + 1 < argc) {
            // Shows what a file argument holds (a list file, a redirection target).
            FILE* f = std::fopen(argv[++i], "rb");
            if (!f) {
                std::printf("NOFILE:%s\n", argv[i]);
                continue;
            }
            char line[512];
            while (std::fgets(line, sizeof line, f)) std::printf("FILE:%s", line);
            std::fclose(f);
        } else {
            std::printf("ARG:%s\n", argv[i]);
        }
    }
    std::fflush(stdout);
    return code;
}
