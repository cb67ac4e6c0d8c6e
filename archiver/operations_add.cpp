// The prompted file specifications and OUTPUT DIR, extraction by
// specification, and putting files into the archive (add, move, update,
// freshen) by specification or as tagged files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/operations.h"
#include "archiver/operations_internal.h"
#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"
#include "config/startup_state.h"
#include "platform/dos.h"
#include "tui/boxes.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace ops_detail;

namespace ops_detail {

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && text[p] == ' ') ++p;
        std::size_t e = text.find(' ', p);
        if (e == std::string::npos) e = text.size();
        if (e > p) words.push_back(text.substr(p, e - p));
        p = e;
    }
    return words;
}

// The drive and directory of the open archive, with a final backslash.
std::string archive_dir() {
    std::string a = operations().archive_path.c_str();
    std::size_t cut = a.rfind('\\');
    if (cut == std::string::npos) {
        std::size_t colon = a.find(':');
        return colon == std::string::npos ? std::string() : a.substr(0, colon + 1);
    }
    return a.substr(0, cut + 1);
}

int box_attr() { return config().gattr & 0xFF; }

// One line of text in a box of rows 5-7; the key that ended it. F9 is
// handed to on_f9, which may change the text; Esc and Enter end.
int boxed_line(const char* title, const char* footer, const char* label, char* text, int length, int shown,
               bool (*on_f9)(char* text, int length)) {
    int a = box_attr();
    saved_area under(5, 1, 8, 78);
    int plen = static_cast<int>(std::strlen(label));
    // The field scrolls inside the frame (columns 2-75) however long the
    // text may be: a long label leaves it less room, never the frame.
    constexpr int room = 74;
    if (plen + shown > room) shown = room - plen;
    for (;;) {
        open_window(5, 1, 7, 76, a, a, ui().screen.st.style_base + 1, title, footer);
        int k = edit_line(6, 2, plen + shown, label, text, length, a);
        if (k == key_esc || k == key_enter) return k;
        if (k == key_f9 && on_f9) on_f9(text, length);
    }
}

bool pick_directory_for(char* text, int length) {
    const operations_hooks& h = operations().hooks;
    if (!h.pick_directory) {
        info_box("The directory tree needs the directory window,", "which is not available yet.",
                 "Press any key to continue", 0);
        return false;
    }
    char chosen[81] = {};
    if (!h.pick_directory(text, chosen, sizeof chosen)) return false;
    std::snprintf(text, static_cast<std::size_t>(length), "%s", chosen);
    return true;
}

}  // namespace ops_detail

namespace {

bool pick_file_for(char* text, int length) {
    const operations_hooks& h = operations().hooks;
    std::vector<std::string> words = split_words(text);
    std::string spec = words.empty() ? archive_dir() + "*.*" : words.back();
    if (h.tag_files) {
        // Every file tagged in the list (or the highlighted one) becomes a
        // word; those of the archive's own folder need no path.
        std::vector<std::string> files;
        if (!h.tag_files(spec.c_str(), &files) || files.empty()) return false;
        std::string here = archive_dir(), joined;
        for (const std::string& f : files) {
            if (!joined.empty()) joined += ' ';
            bool local = !here.empty() && f.size() > here.size() && text_iequal(f.substr(0, here.size()), here) &&
                         f.find('\\', here.size()) == std::string::npos;
            joined += local ? f.substr(here.size()) : f;
        }
        if (joined.size() > static_cast<std::size_t>(length - 1)) {
            error_box("Too many file specifications", "for one command line.");
            return false;
        }
        std::snprintf(text, static_cast<std::size_t>(length), "%s", joined.c_str());
        return true;
    }
    char chosen[81] = {};
    bool got = h.pick_file ? h.pick_file(spec.c_str(), chosen, sizeof chosen)
                           : ops_detail::pick_one_file(spec.c_str(), chosen, sizeof chosen);
    if (!got) return false;
    std::strncpy(text, chosen, static_cast<std::size_t>(length - 1));
    text[length - 1] = '\0';
    return true;
}

// A word made a full specification: a directory gets "\*.*"; outside
// extraction the missing name, extension, drive and directory are filled in.
std::string normalise(std::string w, bool extract) {
    w = text_upper(w);
    if (is_directory(w.c_str())) {
        path_add_slash(w);
        w += "*.*";
    }
    if (extract) return w;
    // Without a drive the word is read in the archive's directory; a drive
    // named alone, or with a relative directory, keeps DOS's meaning (that
    // drive's current directory).
    spec_parts archive = split_spec(archive_dir());
    auto archive_dir_unless_named = [&](const std::string&, bool named) { return named ? std::string() : archive.dir; };
    return complete_spec(w, {"*", ".*", archive.drive, archive_dir_unless_named, archive_dir_unless_named});
}

}  // namespace

namespace ops_detail {

// Until the directory window exists: a pick list of the plain files of one
// folder that match spec. many: tag several. The chosen full paths.
std::vector<std::string> pick_files_of(const char* spec, bool many, bool* cancelled) {
    std::string s = spec;
    std::size_t cut = s.find_last_of("\\:");
    std::string dir = cut == std::string::npos ? std::string() : s.substr(0, cut + 1);
    std::vector<std::string> names;
    {
        dos_find_data dta{};
        dos_dta_guard own(&dta);
        for (int rc = dos_find_first(s, 0); rc == 0 && names.size() < 500; rc = dos_find_next())
            names.push_back(dta.name);
    }
    *cancelled = false;
    if (names.empty()) {
        error_box("No files match", spec);
        *cancelled = true;
        return {};
    }
    std::vector<pick_item> items;
    for (const std::string& n : names) items.push_back({0, n.c_str()});
    items.push_back({0, nullptr});
    const config_record& cfg = config();
    int k = pick_list(cfg.menattr & 0xFF, cfg.menattr2 & 0xFF, items.data(),
                      many ? "Tag the files to use and press Enter." : "Choose a file and press Enter.",
                      s.c_str(), 20, many ? pick_tag_many : pick_no_tags);
    if (k < 0) {
        *cancelled = true;
        return {};
    }
    std::vector<std::string> chosen;
    if (many) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (items[i].tag) chosen.push_back(dir + names[i]);
        // Nothing tagged: the highlighted file, as the directory window does.
        if (chosen.empty()) chosen.push_back(dir + names[static_cast<std::size_t>(k)]);
    } else {
        chosen.push_back(dir + names[static_cast<std::size_t>(k)]);
    }
    return chosen;
}

bool pick_one_file(const char* spec, char* out, int size) {
    bool cancelled = false;
    std::vector<std::string> got = pick_files_of(spec, false, &cancelled);
    if (cancelled || got.empty()) return false;
    std::strncpy(out, got[0].c_str(), static_cast<std::size_t>(size - 1));
    out[size - 1] = '\0';
    return true;
}

}  // namespace ops_detail

bool ask_filespecs(const char* title, bool single) {
    operations_state& o = operations();
    bool extract = std::strcmp(title, "EXTRACT") == 0;
    // Room for the several words F9 may bring; the field scrolls.
    char text[256] = {};
    // Members carry no drive: the extraction field starts with the members' own wildcard.
    std::string start = extract ? std::string("*.*") : archive_dir() + "*.*";
    std::strncpy(text, start.c_str(), sizeof text - 1);
    int k = boxed_line(title, "PRESS ENTER WHEN DONE, F9 FOR LIST", single ? "FILESPEC=>" : "FILESPECS>", text,
                       static_cast<int>(sizeof text), 64, pick_file_for);
    if (k == key_esc) return false;
    std::vector<std::string> words = split_words(text);
    if (words.empty()) return false;
    if (single) words.resize(1);
    std::string joined;
    for (const std::string& w : words) {
        if (!joined.empty()) joined += ' ';
        joined += normalise(w, extract);
    }
    if (joined.size() > 255) {
        error_box("Too many file specifications", "for one command line.");
        return false;
    }
    o.filespecs.assign(joined);
    return true;
}

int output_dir() {
    startup_state& su = startup();
    char text[80] = {};
    std::strncpy(text, su.extract_dir.c_str(), 79);
    for (;;) {
        int k = boxed_line("OUTPUT DIR", "PRESS ENTER WHEN DONE, F9 FOR LIST", "DIRSPEC==>", text, 80, 64,
                           pick_directory_for);
        if (k == key_esc) return op_nothing;
        std::string v = text_upper(text);
        text_trim_right(v.data());
        v = v.c_str();
        while (!v.empty() && v[0] == ' ') v.erase(0, 1);
        if (!v.empty() && v[0] == '*') v = archive_dir();
        if (v.empty()) continue;
        std::string full;
        if (dos_full_path(v, &full) == 0) v = text_upper(full);
        if (v.size() < 2 || v[1] != ':') {
            error_box("The extract directory must", "start with a drive letter.");
            continue;
        }
        path_add_slash(v);
        if (v.size() > 79) {
            error_box("The extract directory is too long", v.c_str());
            continue;
        }
        std::string bare = v.size() > 3 ? v.substr(0, v.size() - 1) : v;
        if (!is_directory(bare.c_str())) {
            int key = info_box("Specified Directory does not Exist", "Press ESC to Exit, F10 to create, ENTER to do again",
                               "ESC=EXIT, F10=CREATE-DIR, ENTER=AGAIN", 0);
            if (key == key_esc) {
                su.extract_dir.clear();
                return op_redraw;
            }
            if (key != key_f10) continue;
            if (dos_make_dir(bare) != 0) {
                error_box("Unable to create directory", bare.c_str());
                continue;
            }
        }
        su.extract_dir.assign(v);
        su.extract_drive = v[0] - 'A' + 1;
        return op_redraw;
    }
}

int extract_by_spec() {
    if (!select_open_record()) return op_nothing;
    if (!ask_filespecs("EXTRACT", false)) return op_nothing;
    reset_option_set();
    archiver().options.command = extract_command();
    build_command(operations().archive_path.c_str(), extract_target(), operations().filespecs.c_str(), nullptr,
                  side_extract);
    return run_extract_program(0) == 0 ? op_nothing : op_failed;
}

namespace {

const char* add_title(add_kind k) {
    switch (k) {
    case add_move: return "MOVE";
    case add_update: return "UPDATE";
    case add_freshen: return "FRESHEN";
    default: return "ADD";
    }
}

}  // namespace

namespace ops_detail {

const char* add_command(char k) {
    const archiver_record& r = archiver().current;
    switch (k) {
    case add_move: return r.move;
    case add_update: return r.update;
    case add_freshen: return r.freshen;
    default: return r.add;
    }
}

int add_spec_run(char kind, const char* specs) {
    fill_change_slots(add_command(kind));
    build_command(operations().archive_path.c_str(), nullptr, specs, nullptr, side_change);
    return run_compress_program(0);
}

}  // namespace ops_detail

int add_by_spec(add_kind kind) {
    if (!select_open_record()) return op_nothing;
    if (!ask_filespecs(add_title(kind), false)) return op_nothing;
    add_spec_run(kind, operations().filespecs.c_str());
    // Even a failed run may have changed the archive: show what it holds.
    return op_reread;
}

int add_files(add_kind kind, const std::vector<std::string>& files) {
    archiver_state& ar = archiver();
    const archiver_record& r = ar.current;
    if (files.empty()) return 0;
    if (r.list_add) {
        std::string text;
        if (r.type_letter == 'A') {
            std::string first = files[0];
            std::size_t cut = first.rfind('\\');
            text += "@" + (cut == std::string::npos ? std::string() : first.substr(0, cut + 1)) + "\n";
        }
        for (const std::string& f : files) text += f + "\n";
        list_file list;
        if (!list.write(text)) return 1;
        fill_change_slots(add_command(kind));
        fixed_str<90> ref = list_reference(list.path.c_str());
        build_command(operations().archive_path.c_str(), nullptr, ref.c_str(), nullptr, side_change);
        return run_compress_program(0);
    }
    // One run per file: only the command and the work slots.
    for (const std::string& f : files) {
        reset_option_set();
        ar.options.command = add_command(kind);
        fill_work_slots();
        build_command(operations().archive_path.c_str(), nullptr, f.c_str(), nullptr, side_change);
        int rc = run_compress_program(0);
        if (rc != 0) return rc;
    }
    return 0;
}

int add_tagged_files(add_kind kind) {
    if (!select_open_record()) return op_nothing;
    if (!ask_filespecs(add_title(kind), true)) return op_nothing;
    std::vector<std::string> files;
    const operations_hooks& h = operations().hooks;
    if (h.tag_files) {
        if (!h.tag_files(operations().filespecs.c_str(), &files)) return op_nothing;
    } else {
        bool cancelled = false;
        files = pick_files_of(operations().filespecs.c_str(), true, &cancelled);
        if (cancelled) return op_nothing;
    }
    if (files.empty()) return op_nothing;
    select_open_record();
    add_files(kind, files);
    return op_reread;
}

}  // namespace velm
