// Turns the bytes a terminal sends into the key words a PC BIOS would queue
// and into mouse reports: xterm and its kin (including tmux and screen,
// which speak the same dialect) and the Linux console. A lone Esc is told
// from the start of a sequence by time: the caller says how much has
// passed, so the decoder itself never waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velm {

struct input_event {
    enum class type : std::uint8_t { key, mouse };
    type kind = type::key;
    std::uint16_t word = 0;       // key: scan code high, character low
    std::uint8_t modifiers = 0;   // key: shift-byte bits of Shift, Ctrl, Alt
    int row = 0, col = 0;         // mouse: cell, 0-based
    std::uint8_t buttons = 0;     // mouse: buttons down after the report (1 left, 2 right, 4 middle)
    bool operator==(const input_event&) const = default;
};

class key_decoder {
public:
    // How long a lone Esc waits for the rest of a sequence.
    static constexpr int k_esc_wait_ms = 50;

    // Feeds bytes received at time now_ms; complete keys are added to out.
    void feed(std::string_view bytes, std::int64_t now_ms, std::vector<input_event>& out);
    // Called when no byte came: an Esc that has waited long enough is a key.
    void expire(std::int64_t now_ms, std::vector<input_event>& out);
    // True while bytes wait for the rest of a sequence.
    bool pending() const { return !buf_.empty(); }
    // Milliseconds until expire would emit a lone Esc (0 if due, -1 if none).
    int wait_ms(std::int64_t now_ms) const;

private:
    // Decodes from the start of buf_; returns bytes used, 0 when more are needed.
    std::size_t decode(bool final, std::vector<input_event>& out);
    std::size_t csi(bool final, std::vector<input_event>& out);
    std::size_t ss3(bool final, std::vector<input_event>& out);
    void mouse_report(int code, int col, int row, bool release, std::vector<input_event>& out);

    std::string buf_;
    std::int64_t esc_time_ = 0;
    std::uint8_t buttons_ = 0;
};

// The BIOS key word of a plain character typed on a US keyboard (scan code
// of its key), 0 for none.
std::uint16_t char_key_word(std::uint8_t ch);

}  // namespace velm
