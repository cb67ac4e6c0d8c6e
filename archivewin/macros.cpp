// Keystroke macros: keys recorded as they are typed, saved to and loaded
// from files of raw 16-bit key codes, and played back through the key
// routines as if typed. Alt-5 in a recording is a pause mark: playback stops
// there and lets the user type until Esc, Enter or an extended key.
#include <cstring>

#include "archivewin/commands.h"
#include "archivewin/window_internal.h"
#include "base/paths.h"
#include "base/timetext.h"
#include "config/config.h"
#include "platform/dos.h"
#include "tui/editors.h"
#include "tui/keys.h"
#include "tui/picklist.h"
#include "tui/screen.h"
#include "tui/ui_state.h"
#include "tui/window.h"

namespace velm {

using namespace window_detail;

namespace {

macro_store g_macros;

// Back to idle; what is stored stays for Alt-7 and Alt-9.
void reset_engine() {
    macro_store& m = g_macros;
    m.recording = m.playing = m.play_paused = m.rec_paused = false;
    m.index = 0;
}

// Keys that end a pause: Esc, Enter and every extended key.
bool ends_pause(int key) { return key == key_esc || key == key_enter || key >= 256; }

void start_playback() {
    macro_store& m = g_macros;
    m.playing = m.count > 0;
    m.index = 0;
    m.play_paused = false;
}

// The file name box of Alt-8 and Alt-9: the name typed, or false for Esc.
// A name that cannot be opened makes the prompt say so and asks again.
bool ask_macro_file(const char* prompt, int blanks, bool (*open)(const char* name)) {
    macro_store& m = g_macros;
    m.in_box = true;
    saved_area under(1, 2, 3, 78);
    open_window(1, 2, 3, 78, 0x70, 0x0F, ui().screen.st.style_base + 1, nullptr,
                "PRESS ENTER TO SAVE -- OR ESC TO CANCEL SAVE");
    put_text(1, 4, 0x70, prompt);
    char name[81] = {};
    bool done = false;
    for (;;) {
        if (edit_line(2, 3, 75, "", name, 81, 0x0F) == key_esc) break;
        char trimmed[81];
        std::strncpy(trimmed, name, 80);
        trimmed[80] = '\0';
        std::size_t n = std::strlen(trimmed);
        while (n > 0 && trimmed[n - 1] == ' ') trimmed[--n] = '\0';
        text_upper_in_place(trimmed);
        if (trimmed[0] != '\0' && open(trimmed)) {
            done = true;
            break;
        }
        put_fmt(1, 4, 0x70, "%s%*s", "UNABLE TO OPEN FILE - PLEASE RE-ENTER", blanks, "");
    }
    m.in_box = false;
    return done;
}

bool save_to(const char* name) { return save_macro_keys(name) == 0; }
bool load_from(const char* name) { return load_macro_keys(name) >= 0; }

void save_box() {
    macro_store& m = g_macros;
    m.recording = m.playing = m.play_paused = m.rec_paused = false;
    if (m.count == 0) return;
    if (ask_macro_file("ENTER FULL FILENAME TO SAVE RECORDED MACRO AS:", 9, save_to)) reset_engine();
}

void load_box() {
    macro_store& m = g_macros;
    if (m.recording || m.playing) return;
    if (ask_macro_file("ENTER FULL FILENAME OF MACRO TO LOAD AND EXECUTE:", 12, load_from)) start_playback();
}

}  // namespace

macro_store& macros() { return g_macros; }
void macros_reset() { g_macros = macro_store{}; }

int save_macro_keys(const char* path) {
    const macro_store& m = g_macros;
    int h = -1;
    if (int e = dos_create(path, 0, &h)) return e;
    std::uint8_t bytes[macro_file_bytes];
    for (int i = 0; i < m.count; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(m.keys[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(m.keys[i] >> 8);
    }
    std::size_t written = 0;
    int e = dos_write(h, bytes, static_cast<std::size_t>(m.count) * 2, &written);
    dos_close(h);
    // A full disk shows as a short count.
    if (e == 0 && written != static_cast<std::size_t>(m.count) * 2) e = dos_write_fault;
    return e;
}

int load_macro_keys(const char* path) {
    macro_store& m = g_macros;
    int h = -1;
    if (dos_open(path, dos_open_read, &h) != 0) return -1;
    std::uint8_t bytes[macro_file_bytes];
    std::size_t got = 0;
    int e = dos_read(h, bytes, sizeof bytes, &got);
    dos_close(h);
    if (e != 0) return -1;
    m.count = static_cast<int>(got / 2);  // an odd last byte is no key
    for (int i = 0; i < m.count; ++i)
        m.keys[i] = static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    m.index = 0;
    return m.count;
}

int macro_filter(int key) {
    macro_store& m = g_macros;
    if (m.in_box) return key;  // the file name is typed, not recorded
    switch (key) {
    case key_alt_6:
        if (m.recording) {
            m.recording = m.rec_paused = false;
        } else {
            int delay = m.delay;  // the playback speed is a setting, not part of the store
            macros_reset();
            m.delay = delay;
            m.recording = true;
        }
        return -1;
    case key_alt_7:
        m.recording = m.rec_paused = false;
        if (m.count > 0 && !m.playing) start_playback();
        return -1;
    case key_alt_8: load_box(); return -1;
    case key_alt_9: save_box(); return -1;
    case key_alt_0: reset_engine(); return -1;
    default: break;
    }
    if (m.playing && m.play_paused) {
        if (ends_pause(key)) m.play_paused = false;
        return key;
    }
    if (!m.recording) return key;
    if (m.rec_paused) {
        if (ends_pause(key)) m.rec_paused = false;
        return key;
    }
    if (m.count < macro_capacity) {
        m.keys[m.count++] = static_cast<std::uint16_t>(key);
        tone(20, 1);
    }
    if (key == key_alt_5) m.rec_paused = true;
    return key;
}

bool macro_key_due() {
    macro_store& m = g_macros;
    if (!m.playing || m.play_paused) return false;
    if (m.index >= m.count) {
        reset_engine();
        return false;
    }
    if (m.keys[m.index] == key_alt_5) {
        ++m.index;
        if (m.index >= m.count) reset_engine();
        else m.play_paused = true;
        return false;
    }
    if (peek_bios_key() >= 0 && (peek_bios_key() & 0xFF) == key_ctrl_q) {
        bios_key();  // the Ctrl-Q only stops the playback
        reset_engine();
        return false;
    }
    return true;
}

int macro_next_key() {
    macro_store& m = g_macros;
    if (!m.playing || m.index >= m.count) return -1;
    int key = m.keys[m.index++];
    if (m.index >= m.count) reset_engine();
    if (m.delay > 0) delay_centis(m.delay);
    return key;
}

int macro_state() {
    const macro_store& m = g_macros;
    if (m.recording) return 1;
    if (m.playing) return 2;
    return 0;
}

void play_macro_file(const char* path) {
    if (!path || !*path || !file_exists(path)) return;
    macro_store& m = g_macros;
    if (m.recording || m.playing) return;
    if (load_macro_keys(path) > 0) start_playback();
}

void install_macro_hooks() {
    ui().input.macro.due = macro_key_due;
    ui().input.macro.next = macro_next_key;
    ui().input.macro.record = macro_filter;
}

int macro_speed_command() {
    const config_record& cfg = config();
    pick_item items[] = {{0, "FAST"}, {0, "MEDIUM"}, {0, "SLOW"}, {0, nullptr}};
    int r = pick_list(attr_of(cfg.menattr), attr_of(cfg.menattr2), items, "Tag the macro playback speed to use.",
                      "Ony one item may be tagged", 5, pick_tag_one);
    static const int delays[] = {0, 5, 10};
    int delay = 0;  // cancelled or nothing tagged: FAST
    for (int i = 0; r >= 0 && i < 3; ++i)
        if (items[i].tag) {
            delay = delays[i];
            break;
        }
    g_macros.delay = delay;
    return hr_none;
}

}  // namespace velm
