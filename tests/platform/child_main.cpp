// A small host program the program-start tests run: its first argument says
// what to do, so one executable covers every case.
//   args ...      print each further argument as [word] on its own line
//   cat           copy standard input to standard output
//   exit N        end with exit code N
//   ask           print a question, read one line, print the answer
//   env NAME      print the variable's value
//   pwd           print the working directory
//   type FILE     print a file's bytes
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 99;
    std::string mode = argv[1];
    if (mode == "args") {
        for (int i = 2; i < argc; ++i) std::printf("[%s]\n", argv[i]);
        return 0;
    }
    if (mode == "cat") {
        std::cout << std::cin.rdbuf();
        return 0;
    }
    if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
    if (mode == "ask") {
        std::printf("Overwrite (y/n)? ");
        std::fflush(stdout);
        std::string line;
        if (!std::getline(std::cin, line)) {
            std::printf("no answer\n");
            return 1;
        }
        std::printf("answer=%s\n", line.c_str());
        return 0;
    }
    if (mode == "env" && argc > 2) {
        const char* v = std::getenv(argv[2]);
        std::printf("%s\n", v ? v : "(unset)");
        return 0;
    }
    if (mode == "pwd") {
        char buf[4096];
        std::printf("%s\n", getcwd(buf, sizeof buf) ? buf : "?");
        return 0;
    }
    if (mode == "type" && argc > 2) {
        const char* name = argv[2];
        if (*name == '@' || *name == '!') ++name;  // a list reference
        std::ifstream in(name, std::ios::binary);
        if (!in) return 2;
        std::cout << in.rdbuf();
        return 0;
    }
    return 99;
}
