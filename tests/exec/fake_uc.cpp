// Stands in for the UC2 program in the listing test: "~D archive" writes the
// directory dump to standard output and leaves U$~RESLT.OK in the current
// directory, as UC2 does when it could list the archive. An archive whose
// name contains "bad" is refused (exit code 1, no result file).
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "~D") != 0) return 2;
    if (std::strstr(argv[2], "bad")) {
        std::printf("not a UC2 archive\n");
        return 1;
    }
    std::printf("LIST [\\]\n"
                "   FILE\n"
                "      NAME=[README.TXT]\n"
                "      VERSION=3\n"
                "      SIZE=1234\n"
                "      DATE(MDY)=05 17 1995\n"
                "      TIME(HMS)=13 45 22\n"
                "      ATTRIB=A\n"
                "END\n"
                "LIST [\\DOCS]\n"
                "   DIR\n"
                "      NAME=[OLD]\n"
                "   FILE\n"
                "      NAME=[GUIDE.DOC]\n"
                "      VERSION=1\n"
                "      SIZE=99\n"
                "      DATE(MDY)=12 31 1999\n"
                "      TIME(HMS)=23 59 58\n"
                "END\n");
    std::FILE* ok = std::fopen("U$~RESLT.OK", "w");
    if (!ok) return 3;
    std::fclose(ok);
    return 0;
}
