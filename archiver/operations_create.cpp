// Creating a new archive: a dialog of steps (where, name, add or move,
// password, what to put in, how, volume label, multiple volumes) in which
// Escape backs up one step, then one run of the archiver.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "base/paths.h"
#include "config/config.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "base/text.h"

namespace velm {

using namespace ops_detail;

namespace {

// An extension paired with the archiver type letter that select_archiver takes for it.
struct ext_type {
    const char* ext;
    char type;
};

// Step 2 searches this table in order, and the first extension found anywhere in the upper-cased
// name decides the type, so "A.ZIP" gives 'Z'.
constexpr ext_type create_types[] = {{".ARC", 'A'}, {".ZIP", 'Z'}, {".LZH", 'L'}, {".ZOO", 'O'}, {".PAK", 'K'},
                                     {".ARJ", 'R'}, {".SQZ", 'S'}, {".UC2", 'U'}, {".HAP", 'H'}, {".RAR", 'Q'}};

const char* const options_title = "ENTER PROCESSING OPTION(S) BELOW:";
// Footer for every step after the first, where Esc returns to the previous step instead of
// cancelling the dialog.
const char* const backup_footer = "PRESS ESC TO BACKUP OR CANCEL";

// One answer of one of the letters in allowed (upper-cased), or 0 for Esc.
// An empty answer takes the default when there is one.
char ask_letter(const char* prompt, const char* allowed, char preset, const char* wrong1, const char* wrong2) {
    // Repeats until a letter from allowed is typed or Esc is pressed; each other answer shows the
    // two error lines and asks again.
    for (;;) {
        char text[2] = {preset, 0};
        if (boxed_line(options_title, backup_footer, prompt, text, 1, 1, nullptr) == key_esc) return 0;
        char c = text[0];
        c = text_upper_char(c);
        // A blank or empty answer becomes preset. With preset 0 it stays 0 and reaches the error
        // box, so the question demands an explicit letter.
        if (c == 0 || c == ' ') c = preset;
        // The c != 0 test is needed because strchr also finds the terminating zero of allowed,
        // which would otherwise accept an empty answer.
        if (c != 0 && std::strchr(allowed, c)) return c;
        error_box(wrong1, wrong2);
    }
}

std::string trimmed_upper(const char* text) {
    std::string v = text_upper(text);
    while (!v.empty() && v.back() == ' ') v.pop_back();
    while (!v.empty() && v[0] == ' ') v.erase(0, 1);
    return v;
}

// The answers of the dialog.
struct new_archive {
    std::string dir;   // with a final backslash
    std::string name;  // NAME.EXT
    // The letter taken from create_types in step 2; it stays 0 until a name is accepted.
    char type = 0;
    char how = 'A';    // A add, M move
    // 'P' runs the file specifications as they stand; 'T' lets the user pick files first.
    char process = 'P';
    std::string span;  // multi-volume option, or empty
};

}  // namespace

// Steps 1 to 10 run in a loop. Each case advances, goes back one step on Esc, or breaks with step
// unchanged so the same question is asked again. Only Esc on step 1 returns early. After the loop,
// the answers drive one run of the archiver.
int create_archive() {
    operations_state& o = operations();
    archiver_state& ar = archiver();
    // Leaving the dialog, whichever way, restores what it changed.
    struct restore_all {
        // These members are copied when kept is built, before any step changes the shared state,
        // so every return path restores them.
        archiver_record record = archiver().current;
        int path_mode = archiver().path_mode;
        fixed_str<8> label = archiver().volume_label_request;
        fixed_str<81> archive = operations().archive_path;
        ~restore_all() {
            archiver().current = record;
            archiver().path_mode = path_mode;
            archiver().volume_label_request = label;
            operations().archive_path = archive;
            // These are cleared rather than restored, because they are set only after the dialog
            // ends.
            operations().span_option.clear();
            operations().extra_override.clear();
            reset_option_set();
        }
    } kept;

    new_archive n;
    {
        // The drive counts from 0 for A, while dos_get_current_dir takes 1 for A, hence drive + 1.
        int drive = dos_get_current_drive();
        std::string cur;
        dos_get_current_dir(drive + 1, &cur);
        // For example, drive 2 with current directory "WORK" gives "C:\WORK", and path_add_slash
        // makes it "C:\WORK\".
        n.dir = std::string(1, static_cast<char>('A' + drive)) + ":\\" + cur;
        path_add_slash(n.dir);
    }
    int step = 1;
    // The default case sets step to 11 once step 10 is reached, which ends the loop. Esc on step 1
    // leaves through the return instead.
    while (step >= 1 && step <= 10) {
        switch (step) {
        case 1: {
            char text[80] = {};
            std::snprintf(text, sizeof text, "%s", n.dir.c_str());
            // F9 fills the text from the directory tree. Esc here cancels the whole dialog, and
            // kept's destructor undoes the changes.
            if (boxed_line("ENTER DRIVE:\\DIRECTORY\\ OF WHERE TO CREATE YOUR NEW COMPR FILE",
                           "PRESS ESC to CANCEL --  F9 for Directory List", "==>", text, 80, 71,
                           pick_directory_for) == key_esc)
                return op_nothing;
            std::string v = trimmed_upper(text);
            std::string full;
            // When dos_full_path resolves the text, its full form replaces what was typed, so
            // relative input gains a drive. On failure the typed text is checked as it stands.
            if (!v.empty() && dos_full_path(v, &full) == 0) v = text_upper(full);
            if (v.size() < 2 || v[1] != ':') {
                error_box("You must specify a drive Letter", "I.E. D:\\UTY\\");
                break;
            }
            // Drops a trailing backslash for the existence test but keeps a root such as "D:\"
            // (size 3). So "D:\UTY\" is tested as "D:\UTY".
            std::string bare = v.size() > 3 && v.back() == '\\' ? v.substr(0, v.size() - 1) : v;
            if (!is_directory(bare.c_str())) {
                error_box("Specified Directory does not Exist", bare.c_str());
                break;
            }
            // Restores exactly one final backslash, as new_archive::dir requires.
            n.dir = bare.back() == '\\' ? bare : bare + "\\";
            step = 2;
            break;
        }
        case 2: {
            // 13 bytes hold an eight-character name, a dot, a three-character extension and the
            // terminator.
            char text[13] = {};
            // Pre-filled with the earlier answer when the user backs up from step 3.
            std::snprintf(text, sizeof text, "%s", n.name.c_str());
            if (boxed_line("ENTER FILENAME AND EXTENSION OF NEW COMPR FILE TO BE CREATED BELOW:", backup_footer, "",
                           text, 13, 12, nullptr) == key_esc) {
                step = 1;
                break;
            }
            std::string v = trimmed_upper(text);
            char t = 0;
            for (const ext_type& e : create_types)
                if (v.find(e.ext) != std::string::npos) {
                    t = e.type;
                    break;
                }
            if (!t) {
                error_box("YOU MUST SUPPLY A FILE EXT", "OF ARC,ZIP,LZH,ZOO,ARJ,SQZ,PAK,UC2,HAP");
                break;
            }
            if (!is_dos_name(v)) {
                error_box("The name is not a DOS file name", v.c_str());
                break;
            }
            // A nonzero result from select_archiver keeps the dialog on step 2.
            if (select_archiver(t) != 0) break;
            n.name = v;
            n.type = t;
            // Set now so that the later steps and the run address the new archive; kept puts the
            // previous path back afterwards.
            o.archive_path.assign(n.dir + n.name);
            step = 3;
            break;
        }
        case 3: {
            char c = ask_letter("Add or Move files into new COMPR file(A or M)=>", "AM", 0, "MUST ENTER AN A OR M", "");
            if (!c) {
                step = 2;
                break;
            }
            n.how = c;
            step = 4;
            break;
        }
        case 4: {
            // Records without a password option skip this step.
            if (!ar.current.password_option) {
                step = 5;
                break;
            }
            char text[65] = {};
            // Starts from the password already held, so Enter keeps it.
            std::snprintf(text, sizeof text, "%s", ar.password);
            if (boxed_line(options_title, backup_footer, "Optional password=>", text, 64, 64, nullptr) == key_esc) {
                step = 3;
                break;
            }
            std::string p = text;
            while (!p.empty() && p.back() == ' ') p.pop_back();
            // An empty answer passes these checks and clears the stored password.
            if (!p.empty() && (p[0] == 'N' || p[0] == 'n')) {
                error_box("First Character of Password", "May not be the letter N");
                break;
            }
            if (p.find(' ') != std::string::npos) {
                error_box("A password may not", "contain blanks.");
                break;
            }
            std::snprintf(ar.password, sizeof ar.password, "%s", p.c_str());
            step = 5;
            break;
        }
        case 5:
            // Esc returns to step 3, not 4, so backing up never stops at the password prompt.
            if (!ask_filespecs(n.how == 'M' ? "MOVE" : "ADD", true)) {
                step = 3;
                break;
            }
            step = 6;
            break;
        case 6: {
            char c = ask_letter("Do you want to Tag files or Process as is? (T or P)->", "TP", 0,
                                "MUST ENTER AN T OR P", "");
            if (!c) {
                step = 5;
                break;
            }
            n.process = c;
            step = 7;
            break;
        }
        case 7: {
            // Reset before the add_dirs check so that a record without that option never inherits
            // an earlier directory answer.
            ar.path_mode = path_no_dirs;
            if (!ar.current.add_dirs) {
                step = 8;
                break;
            }
            char c = ask_letter("Do you want to save directory information? (Y or N)-> ", "YN", 0,
                                "MUST ENTER A Y OR N", "");
            if (!c) {
                step = 6;
                break;
            }
            ar.path_mode = c == 'Y' ? path_dirs : path_no_dirs;
            // Recursion is asked only when processing as is. Tagged files are passed by name.
            if (n.process == 'P') {
                char r = ask_letter("Do you want recurse directories? (Y or N)-> ", "YN", 0, "MUST ENTER A Y OR N", "");
                if (!r) break;  // ask the directory question again
                // 'N' keeps the path_dirs or path_no_dirs chosen just above.
                if (r == 'Y') ar.path_mode = path_recurse;
            }
            step = 8;
            break;
        }
        case 8: {
            // Cleared on every visit, so backing up and answering N leaves no label request
            // behind.
            ar.volume_label_request.clear();
            // The label question applies only to ARJ, and to ZIP when info_zip is off.
            bool zip_pk = n.type == 'Z' && !ar.info_zip;
            if (!zip_pk && n.type != 'R') {
                step = 9;
                break;
            }
            char c = ask_letter("Store Volume Label into Compressed File? (Y or N)->", "YN", 'N',
                                "MUST ENTER A Y OR N", "");
            if (!c) {
                step = 7;
                break;
            }
            if (c == 'Y') {
                char d = 0;
                for (;;) {
                    char text[2] = {};
                    if (boxed_line(options_title, backup_footer, "Enter Drive Letter of Volume Label to Save->", text,
                                   1, 1, nullptr) == key_esc)
                        break;
                    d = text[0];
                    d = text_upper_char(d);
                    if (d >= 'A' && d <= 'Z') break;
                    d = 0;
                    error_box("MUST ENTER A SINGLE LETTER OR", "A THRU Z");
                }
                // Esc at the drive prompt leaves d at 0, so the label question is asked again.
                if (!d) break;  // the label question again
                request_volume_label(d);
            }
            step = 9;
            break;
        }
        case 9: {
            n.span.clear();
            // Spanning is offered for ARJ, and for ZIP without info_zip when the configured
            // zip_ver exceeds 203.
            bool zip_span = n.type == 'Z' && !ar.info_zip && config().zip_ver > 203;
            if (n.type != 'R' && !zip_span) {
                step = 10;
                break;
            }
            char c = ask_letter("Activate Multi-volume support? (Y or N)->", "YN", 'N', "MUST ENTER A Y OR N", "");
            if (!c) {
                step = 8;
                break;
            }
            if (c == 'Y') {
                if (n.type == 'R') {
                    n.span = "-vvwa";
                } else {
                    std::vector<pick_item> items;
                    for (const char* it : span_option_items) items.push_back({0, it});
                    // The null entry ends the list for pick_list.
                    items.push_back({0, nullptr});
                    const config_record& cfg = config();
                    int k = pick_list(cfg.menattr & 0xFF, cfg.menattr2 & 0xFF, items.data(),
                                      "Highlight the spanning option required", "and press the Enter key.", 20,
                                      pick_no_tags);
                    // A negative k means no choice was made, so span stays empty and the archive
                    // is a single volume.
                    if (k >= 0) n.span = span_item_option(span_option_items[k]).c_str();
                }
            }
            step = 10;
            break;
        }
        default: step = 11; break;
        }
    }

    o.span_option.assign(n.span);
    add_kind kind = n.how == 'M' ? add_move : add_add;
    // For tagging, the files come from the tag_files hook when one is set, otherwise from the pick
    // list. Cancelling either one, or choosing no files, ends without a run.
    if (n.process == 'T') {
        std::vector<std::string> files;
        const operations_hooks& h = o.hooks;
        if (h.tag_files) {
            if (!h.tag_files(o.filespecs.c_str(), &files)) return op_nothing;
        } else {
            bool cancelled = false;
            files = pick_files_of(o.filespecs.c_str(), true, &cancelled);
            if (cancelled) return op_nothing;
        }
        if (files.empty()) return op_nothing;
        add_files(kind, files);
    } else {
        // UC2 ('U') without spanning gets "-F" as the extra override. kept clears it afterwards.
        if (n.span.empty() && n.type == 'U') o.extra_override.assign("-F");
        add_spec_run(kind, o.filespecs.c_str());
    }
    // The open archive itself was the one "created": show what it holds now.
    std::string made = n.dir + n.name;
    std::string open_full;
    // Compares the archive open before the dialog with the new one after both are upper-cased in
    // full. For example, "c:\work\a.zip" matches "C:\WORK\A.ZIP", so the caller re-reads it.
    if (dos_full_path(kept.archive.view(), &open_full) == 0 && text_upper(open_full) == made) return op_reread;
    return op_nothing;
}

}  // namespace velm
