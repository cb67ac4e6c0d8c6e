// What the archiver needs from the rest of the program: message boxes, pick
// lists and prompts, running a program, the current directory, the PATH search
// and a few facts of the machine and of the open archive. They are gathered
// here, behind one replaceable set, so that the archiver's rules can be
// exercised on their own and the real modules are wired in at one place.
#pragma once

#include <functional>
#include <string>

namespace velm {

// One entry of a pick list: its tag flag and its text.
struct archiver_pick_item {
    bool tagged = false;
    const char* text = nullptr;
};

struct archiver_services {
    // error_box (line1, line2).
    std::function<void(const char*, const char*)> error_box;
    // program_error_box (code, program) -> code (0 when it showed nothing).
    std::function<int(int, const char*)> program_error_box;
    // pick_list over items (ended by the count); tag mode 0, 1 or 2.
    // Returns the index chosen with Enter, or -1 for Esc.
    std::function<int(int normal, int highlight, archiver_pick_item* items, int count,
                      const char* prompt1, const char* prompt2, int column, int tag_mode)>
        pick_list;
    // The replacement-character box: the character typed, or 0 for Esc.
    std::function<char()> ask_replacement_char;
    // run_program (command line, run mode, screen mode, pause text) -> exit
    // code or -1. A pause text (else null) is shown after the run with a wait
    // for a key, under the program's output where the terminal can show it.
    std::function<int(const char*, int, int, const char*)> run_program;
    // Change the current drive and directory to a DOS path; 0 on success.
    std::function<int(const char*)> change_directory;
    // Search the DOS PATH for a program; its full DOS path, or empty.
    std::function<std::string(const char*)> find_on_path;
    // The program search of a run (current directory, then PATH; programs
    // and batch files): the full DOS path, or empty when none is found.
    std::function<std::string(const char*)> resolve_program;
    // Bytes of conventional memory free for a child.
    std::function<long()> free_memory;
    // True on an 80386 or better.
    std::function<bool()> cpu_386;
    // The open archive's self-extractor table index (0 = plain archive) and
    // its detection letter.
    std::function<int()> sfx_index;
    std::function<char()> detection_letter;
};

// The services the program really uses.
archiver_services default_archiver_services();

}  // namespace velm
