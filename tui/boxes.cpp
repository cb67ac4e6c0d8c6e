/*
 * Shows modal message boxes in the top screen rows, asks one-key questions and turns error numbers
 * into text. message_box draws a framed box, waits for a key or a fixed delay, then restores what
 * lay underneath; in plain mode it writes to the DOS console instead. error_box and info_box
 * differ in colour, title and whether the batch file gets a row. The box_subject and box_step
 * guards set ui().boxes.subject and ui().boxes.step for their lifetime and then restore the
 * previous values. program_error_box combines both with the console lines kept from a failed
 * program.
 */
#include "tui/boxes.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/timetext.h"
#include "tui/keys.h"
#include "tui/pc.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

namespace {
// Every error box uses this attribute: in the PC text attribute layout, 0x4F is bright white on
// red.
constexpr int error_attr = 0x4F;

void plain_line(const char* text) {
    // Null or empty text writes nothing, not even the newline, so a missing second line leaves no
    // blank console line.
    if (!text || !*text) return;
    for (; *text; ++text) pc::dos_char_out(*text);
    pc::dos_char_out('\n');
}

// The four top rows hold every message box.
int message_box(int attr, const char* title, const char* footer, const char* line1, const char* line2,
                int seconds, const std::string& subject = {}) {
    // Plain mode draws no window: the lines go to the console, and the footer appears only when a
    // key is awaited.
    if (ui().boxes.plain) {
        plain_line(line1);
        plain_line(line2);
        if (seconds > 0) {
            // seconds counts whole seconds, while the delay counts hundredths: 2 gives 200.
            delay_centis(seconds * 100);
            return 0;
        }
        plain_line(footer);
        return get_key(ui().input_rec, key_mode_raw);
    }
    int r, c;
    // Visibility is noted first so that the cursor is shown again only if it was visible before
    // the box.
    bool hidden = cursor_get(&r, &c) != 0;
    cursor_hide();
    // A batch's box names the file it is about, on a row of its own.
    const int bottom = subject.empty() ? 3 : 4;
    saved_area saved(0, 0, bottom, 79);
    bios_output_for_sfi();
    open_window(0, 0, bottom, 79, attr, attr, style_frame, title, footer);
    // A null line prints as empty, formatted to the 78 columns between the frame sides.
    put_fmt(1, 1, attr, "%|78.78s", line1 ? line1 : "");
    put_fmt(2, 1, attr, "%|78.78s", line2 ? line2 : "");
    if (!subject.empty()) put_fmt(3, 1, attr, "%|78.78s", ("FILE: " + subject).c_str());
    bios_output_restore();
    int key = 0;
    // A timed box returns 0; a waiting box returns the key that closed it.
    if (seconds > 0) {
        delay_centis(seconds * 100);
    } else {
        key = get_key(ui().input_rec, key_mode_raw);
    }
    saved.restore();
    if (!hidden) cursor_show(cursor_underline);
    return key;
}
}  // namespace

int error_box(const char* line1, const char* line2) {
    // Always returns 0, whatever key closed the box; only error boxes show the batch subject row.
    message_box(error_attr, "ERROR MESSAGE", "Press any key to continue", line1, line2, 0, ui().boxes.subject);
    return 0;
}

int info_box(const char* line1, const char* line2, const char* footer, int seconds) {
    // Returns the closing key, or 0 for a timed box; no subject row is shown here.
    return message_box(ui().screen.colours.hattr2, "INFO/WARNING MESSAGE", footer, line1, line2, seconds);
}

const char* system_error_text(int err) {
    // The C library's messages for the error numbers DOS program starts leave.
    switch (err) {
    case 1: return "Operation not permitted";
    case 2: return "No such file or directory";
    case 4: return "Interrupted function call";
    case 5: return "Input/output error";
    case 7: return "Arg list too long";
    case 8: return "Exec format error";
    case 9: return "Bad file descriptor";
    case 12: return "Not enough memory";
    case 13: return "Permission denied";
    case 17: return "File exists";
    case 20: return "Not a directory";
    case 21: return "Is a directory";
    case 22: return "Invalid argument";
    case 24: return "Too many open files";
    case 28: return "No space left on device";
    // Any number not listed gives "Unknown error".
    default: return "Unknown error";
    }
}

// Texts for DOS error numbers; any unlisted number gives "Unknown error".
const char* dos_error_text(int err) {
    switch (err) {
    case 1: return "Invalid function";
    case 2: return "File not found";
    case 3: return "Path not found";
    case 4: return "Too many open files";
    case 5: return "Access denied";
    case 6: return "Invalid handle";
    case 8: return "Insufficient memory";
    case 15: return "Invalid drive specification";
    case 16: return "Attempt to remove current directory";
    case 17: return "Not same device";
    case 18: return "No more files";
    case 19: return "Write protect error";
    case 21: return "Drive not ready";
    case 29: return "Write fault";
    case 30: return "Read fault";
    case 31: return "General failure";
    case 39: return "Insufficient disk space";
    case 80: return "File exists";
    case 82: return "Cannot make directory entry";
    default: return "Unknown error";
    }
}

// The void* argument is ignored, and the box always waits for a key.
void info_notice(const char* line1, const char* line2, const char* footer, void*) {
    info_box(line1, line2, footer, 0);
}

// The constructor keeps the previous subject and the destructor restores it, so nested guards
// unwind correctly; box_step below works the same way.
box_subject::box_subject(const std::string& file) : kept_(ui().boxes.subject) { ui().boxes.subject = file; }
box_subject::~box_subject() { ui().boxes.subject = kept_; }
box_step::box_step(const std::string& step) : kept_(ui().boxes.step) { ui().boxes.step = step; }
box_step::~box_step() { ui().boxes.step = kept_; }

int program_error_box(int code, const char* program, const char* meaning, const char* headline) {
    if (ui().boxes.archive_type == 'L' && code == 1) return 0;  // LHA's warnings are not failures
    constexpr std::size_t said_max = 6;  // the box grows down to row 10 at most
    std::vector<std::string> said;
    // For a start failure (-1), no console lines are read; otherwise up to six of the kept lines
    // are fetched.
    if (code != -1) said = console_kept_meaningful(said_max);
    // F3 is offered only for a program that actually ran, when a viewer is connected and some
    // output was kept.
    const bool can_show = code != -1 && ui().boxes.show_output && !console_kept().empty();
    const std::string& subject = ui().boxes.subject;
    // When no headline is given, the current step's text takes its place.
    if ((!headline || !*headline) && !ui().boxes.step.empty()) headline = ui().boxes.step.c_str();
    const bool has_headline = headline && *headline;
    if (said.empty() && !can_show && subject.empty() && !has_headline) {
        // Nothing was kept: the box as it always was, the code's meaning beside it.
        saved_area saved(0, 0, 4, 62);
        open_window(0, 0, 3, 61, error_attr, error_attr, ui().screen.st.style_base + 1, "ERROR MESSAGE",
                    "Press any key to continue");
        // The meaning is cut to 40 characters beside the code.
        if (meaning && *meaning) put_fmt(1, 2, error_attr, "ERROR CODE=%d (%.40s)", code, meaning);
        else put_fmt(1, 2, error_attr, "ERROR CODE=%d", code);
        if (code == -1) {
            char line[160];
            format_string_n(line, sizeof line, "Program %s %s", program ? program : "",
                            system_error_text(ui().boxes.start_error));
            put_text_n(2, 2, error_attr, line, 58);  // inside the frame
        }
        get_key(ui().input_rec, key_mode_raw);
        saved.restore();
        return code;
    }
    // The program's own words under the code, the file of a batch above them.
    std::vector<std::string> rows;
    if (has_headline) rows.push_back(headline);
    // The FILE row is left out when the headline already contains the subject's text.
    if (!subject.empty() && !(has_headline && std::strstr(headline, subject.c_str())))
        rows.push_back("FILE: " + subject);
    // Long lines wrap at a blank where one is near; the newest words matter
    // most, so the oldest go when the box has no more room.
    constexpr std::size_t width = 76;
    std::vector<std::string> words;
    for (const std::string& l : said) {
        std::string rest = l;
        // E.g. a 100-character line whose last blank before column 76 is at 70 gives a
        // 70-character row, then the rest with its leading blanks removed. When the only blank is
        // before column 38, the line is cut hard at 76.
        while (rest.size() > width) {
            std::size_t cut = rest.rfind(' ', width);
            if (cut == std::string::npos || cut < width / 2) cut = width;
            words.push_back(rest.substr(0, cut));
            rest.erase(0, cut);
            while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        }
        if (!rest.empty()) words.push_back(rest);
    }
    // Only the last six wrapped rows stay: of nine, the first three are dropped.
    if (words.size() > said_max) words.erase(words.begin(), words.end() - static_cast<long>(said_max));
    rows.insert(rows.end(), words.begin(), words.end());
    // With no kept output, a start failure gets one row naming the program and the system error
    // text.
    if (said.empty() && code == -1) {
        char line[160];
        format_string_n(line, sizeof line, "Program %s %s", program ? program : "",
                        system_error_text(ui().boxes.start_error));
        rows.push_back(line);
    }
    // Row 1 holds the code and the text starts on row 2, with the bottom frame after it: three
    // rows give bottom 5.
    const int bottom = 2 + static_cast<int>(rows.size());
    saved_area saved(0, 0, bottom + 1, 79);
    open_window(0, 0, bottom, 79, error_attr, error_attr, ui().screen.st.style_base + 1, "ERROR MESSAGE",
                can_show ? "F3=SHOW OUTPUT -- Press any key to continue" : "Press any key to continue");
    // The meaning goes beside the code only when no program words follow it.
    if (said.empty() && meaning && *meaning) put_fmt(1, 2, error_attr, "ERROR CODE=%d (%.40s)", code, meaning);
    else put_fmt(1, 2, error_attr, "ERROR CODE=%d", code);
    for (std::size_t i = 0; i < rows.size(); ++i)
        put_text_n(2 + static_cast<int>(i), 2, error_attr, rows[i].c_str(), 76);
    int key = get_key(ui().input_rec, key_mode_raw);
    if (key == key_f3 && can_show) {
        // The viewer takes the whole screen: what lies under it comes back whole.
        const int last = ui().screen.st.rows - 1;
        saved_area screen(0, 0, last, 79);
        ui().boxes.show_output(console_kept(), ui().console.kept_dropped);
        screen.restore();
    }
    saved.restore();
    return code;
}

// Ignores every key but Y, N and Esc in either case. Returns 1 for N, 0 for Y and key_esc for Esc,
// then puts the cursor back where it was and hides it again if it was hidden before.
int ask_yes_no(int row, int col) {
    int r, c;
    bool hidden = cursor_get(&r, &c) != 0;
    cursor_put(row, col);
    cursor_show(cursor_underline);
    int key;
    for (;;) {
        key = get_key(ui().input_rec, 0);
        if (key == 'n' || key == 'N' || key == 'y' || key == 'Y' || key == key_esc) break;
    }
    cursor_put(r, c);
    if (hidden) cursor_hide();
    if (key == key_esc) return key_esc;
    return (key == 'n' || key == 'N') ? 1 : 0;
}

int ask_choice(const char* question, const char* prompt, const char* allowed, int default_key) {
    // Rows 5-8 and columns 1-78 are saved, covering the window (rows 5-7, columns 1-76) and the
    // area just beyond it.
    saved_area saved(5, 1, 8, 78);
    int attr = ui().screen.colours.hattr;
    bios_output_for_sfi();
    open_window(5, 1, 7, 76, attr, attr, style_frame_shadow, question, nullptr);
    const char* p = prompt ? prompt : "";
    put_text(6, 2, attr, p);
    int after = 2 + int(std::strlen(p));
    // The default key is shown right after the prompt, where the cursor waits.
    if (default_key) put_char(6, after, attr, default_key);
    if (!ui().screen.sfi) {
        cursor_put(6, after);
        cursor_show(cursor_underline);
    }
    bool have_allowed = allowed && allowed[0];
    if (ui().input_rec.mouse_present && have_allowed) {
        // The choices as clickable letters, in the inverse of the window colour.
        char keys[64];
        int n = 0;
        for (const char* a = allowed; *a && n < 60; ++a)
            if (*a != key_esc) keys[n++] = *a;
        keys[n] = 0;
        // Swaps the foreground and background nibbles and keeps bits 0x88: 0x1E becomes 0x69.
        int inverse = (attr & 0x88) | ((attr & 0x07) << 4) | ((attr & 0x70) >> 4);
        put_fmt(7, 2, inverse, "{%s}", keys);
    }
    bios_output_restore();
    int key;
    for (;;) {
        key = get_key(ui().input_rec, 1);
        // With no allowed characters, the first key is returned as read.
        if (!have_allowed) break;
        if (key == key_enter && default_key) key = default_key;
        // A click on row 7 reads the letter under the mouse, so clicking a choice counts the same
        // as typing it.
        if (key == key_mouse && ui().input_rec.mouse_row == 7) key = read_screen_char(7, ui().input_rec.mouse_col);
        // Lower case is raised before the check, so allowed must list upper-case letters.
        if (key >= 'a' && key <= 'z') key -= 32;
        if (key > 0 && key < 256 && std::strchr(allowed, key)) break;
    }
    cursor_hide();
    saved.restore();
    // Raised again here because the path without allowed characters skipped the loop's conversion.
    if (key >= 'a' && key <= 'z') key -= 32;
    return key;
}

}  // namespace velm
