/*
 * Checks key_decoder, which turns terminal input bytes into input events: BIOS key words with
 * modifier bits for keys, and cell positions with button masks for mouse reports. Bytes go in
 * through feed with a millisecond time stamp, and events are appended to the caller's vector. An
 * Esc that may start a sequence is held until more bytes arrive or expire passes its deadline.
 * pending and wait_ms tell the caller whether to wait and for how long before calling expire.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace velm {
namespace {

// Everything the bytes decode to, with enough time passed for a lone Esc.
std::vector<input_event> decode(const std::string& bytes) {
    // One decoder per call, so no held byte carries over from one call to the next.
    key_decoder d;
    std::vector<input_event> out;
    d.feed(bytes, 0, out);
    d.expire(1000, out);
    return out;
}

std::vector<std::uint16_t> words(const std::string& bytes) {
    std::vector<std::uint16_t> w;
    for (const input_event& e : decode(bytes)) w.push_back(e.word);
    return w;
}

TEST(terminal_keys, bytes_become_bios_key_words) {
    struct row {
        const char* what;
        std::string bytes;
        std::uint16_t word;
        std::uint8_t mods;
    };
    // A key word has the scan code in the high byte and the character in the low one: a gives
    // 1E61, scan 1Eh and character 61h. Alt and function keys carry character 0, and UTF-8 text
    // comes out as its code page 437 character with scan 0.
    const row cases[] = {
        {"a", "a", 0x1E61, 0},
        {"A", "A", 0x1E41, kbd::left_shift},
        {"7", "7", 0x0837, 0},
        {"!", "!", 0x0221, kbd::left_shift},
        {"space", " ", 0x3920, 0},
        {"Ctrl-A", "\x01", 0x1E01, kbd::ctrl},
        {"Ctrl-C", "\x03", 0x2E03, kbd::ctrl},
        {"Ctrl-Z", "\x1a", 0x2C1A, kbd::ctrl},
        {"Ctrl-Space", std::string(1, '\0'), 0x3920, kbd::ctrl},
        {"Tab", "\t", 0x0F09, 0},
        {"Enter", "\r", 0x1C0D, 0},
        {"Ctrl-Enter", "\n", 0x1C0A, kbd::ctrl},
        {"Backspace DEL", "\x7f", 0x0E08, 0},
        {"Backspace ^H", "\x08", 0x0E08, 0},
        {"Esc", "\x1b", 0x011B, 0},
        {"Alt-X", "\x1bx", 0x2D00, kbd::alt},
        {"Alt-Q", "\x1bq", 0x1000, kbd::alt},
        {"Alt-1", "\x1b" "1", 0x7800, kbd::alt},
        {"Alt-0", "\x1b" "0", 0x8100, kbd::alt},
        {"Up", "\x1b[A", 0x4800, 0},
        {"Down SS3", "\x1bOB", 0x5000, 0},
        {"Right", "\x1b[C", 0x4D00, 0},
        {"Left", "\x1b[D", 0x4B00, 0},
        {"Home xterm", "\x1b[H", 0x4700, 0},
        {"Home vt", "\x1b[1~", 0x4700, 0},
        {"Home rxvt", "\x1b[7~", 0x4700, 0},
        {"End", "\x1b[F", 0x4F00, 0},
        {"End vt", "\x1b[4~", 0x4F00, 0},
        {"PgUp", "\x1b[5~", 0x4900, 0},
        {"PgDn", "\x1b[6~", 0x5100, 0},
        {"Ins", "\x1b[2~", 0x5200, 0},
        {"Del", "\x1b[3~", 0x5300, 0},
        {"Shift-Tab", "\x1b[Z", 0x0F00, kbd::left_shift},
        {"Ctrl-Left", "\x1b[1;5D", 0x7300, kbd::ctrl},
        {"Ctrl-Right", "\x1b[1;5C", 0x7400, kbd::ctrl},
        {"Ctrl-Home", "\x1b[1;5H", 0x7700, kbd::ctrl},
        {"Ctrl-End", "\x1b[1;5F", 0x7500, kbd::ctrl},
        {"Ctrl-PgUp", "\x1b[5;5~", 0x8400, kbd::ctrl},
        {"Alt-Up", "\x1b[1;3A", 0x9800, kbd::alt},
        {"Shift-Up", "\x1b[1;2A", 0x4800, kbd::left_shift},
        {"F1 xterm", "\x1bOP", 0x3B00, 0},
        {"F4 xterm", "\x1bOS", 0x3E00, 0},
        {"F1 vt", "\x1b[11~", 0x3B00, 0},
        {"F1 linux", "\x1b[[A", 0x3B00, 0},
        {"F5 linux", "\x1b[[E", 0x3F00, 0},
        {"F5", "\x1b[15~", 0x3F00, 0},
        {"F6", "\x1b[17~", 0x4000, 0},
        {"F10", "\x1b[21~", 0x4400, 0},
        {"F11", "\x1b[23~", 0x8500, 0},
        {"F12", "\x1b[24~", 0x8600, 0},
        {"Shift-F1", "\x1b[1;2P", 0x5400, kbd::left_shift},
        {"Shift-F3 rxvt/linux", "\x1b[25~", 0x5600, kbd::left_shift},
        {"Shift-F5 rxvt/linux", "\x1b[28~", 0x5800, kbd::left_shift},
        {"Shift-F10 rxvt/linux", "\x1b[34~", 0x5D00, kbd::left_shift},
        {"Shift-F10", "\x1b[21;2~", 0x5D00, kbd::left_shift},
        {"Ctrl-F3", "\x1b[1;5R", 0x6000, kbd::ctrl},
        {"Ctrl-F10", "\x1b[21;5~", 0x6700, kbd::ctrl},
        {"Alt-F1", "\x1b[1;3P", 0x6800, kbd::alt},
        {"Alt-F10", "\x1b[21;3~", 0x7100, kbd::alt},
        {"Alt-F12", "\x1b[24;3~", 0x8C00, kbd::alt},
        {"Ctrl-Alt-F1: Alt wins", "\x1b[1;7P", 0x6800, kbd::alt | kbd::ctrl},
        {"Alt-F1 as Esc+SS3", "\x1b\x1bOP", 0x6800, kbd::alt},
        {"Alt-Up as Esc+CSI", "\x1b\x1b[A", 0x9800, kbd::alt},
        {"u umlaut UTF-8", "\xc3\xbc", 0x0081, 0},
        {"box UTF-8", "\xe2\x95\x90", 0x00CD, 0},
    };
    for (const row& c : cases) {
        std::vector<input_event> ev = decode(c.bytes);
        ASSERT_FALSE(ev.empty()) << c.what;
        EXPECT_EQ(ev[0].word, c.word) << c.what << std::hex << " got " << ev[0].word;
        // modifiers keeps every pressed modifier even where the word follows just one, as the
        // Ctrl-Alt-F1 row shows.
        EXPECT_EQ(ev[0].modifiers, c.mods) << c.what;
    }
}

TEST(terminal_keys, sequences_and_text_mixed_in_one_read) {
    EXPECT_EQ(words("ab\x1b[Ac\r"), (std::vector<std::uint16_t>{0x1E61, 0x3062, 0x4800, 0x2E63, 0x1C0D}));
    // Two Escs give two Esc keys, but an Esc before a letter makes the pair Alt plus that letter:
    // 1E00 for Alt-A.
    EXPECT_EQ(words("\x1b\x1b"), (std::vector<std::uint16_t>{0x011B, 0x011B}));
    EXPECT_EQ(words("\x1b\x1b" "a"), (std::vector<std::uint16_t>{0x011B, 0x1E00}));
    EXPECT_EQ(words("\x1b[I\x1b[O"), std::vector<std::uint16_t>{}) << "focus reports are not keys";
    EXPECT_EQ(words("\xff" "a"), std::vector<std::uint16_t>{0x1E61}) << "a stray byte is dropped";
    EXPECT_EQ(words("\xe2\x82\xac"), std::vector<std::uint16_t>{}) << "the euro sign has no code page 437 character";
}

TEST(terminal_keys, lone_esc_waits_for_the_rest_of_a_sequence) {
    key_decoder d;
    std::vector<input_event> out;
    d.feed("\x1b", 100, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(d.pending());
    // The Esc came at 100 and is held for 50 ms, so at 120 there are 30 ms left.
    EXPECT_EQ(d.wait_ms(120), 30);
    d.expire(120, out);
    EXPECT_TRUE(out.empty()) << "too early";
    d.feed("[", 130, out);
    d.feed("B", 140, out);  // the rest arrived in time, in pieces
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].word, 0x5000);
    EXPECT_FALSE(d.pending());
    // With nothing held, wait_ms gives -1, meaning no deadline.
    EXPECT_EQ(d.wait_ms(140), -1);

    out.clear();
    d.feed("\x1b", 200, out);
    // At 250, exactly 50 ms after the Esc, the hold is over and the Esc is emitted alone.
    d.expire(250, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].word, 0x011B);
}

TEST(terminal_keys, mouse_reports_sgr_and_x10) {
    std::vector<input_event> ev = decode("\x1b[<0;11;6M\x1b[<0;11;6m\x1b[<2;1;1M\x1b[<64;1;1M");
    ASSERT_EQ(ev.size(), 3u) << "the wheel is ignored";
    EXPECT_EQ(ev[0].kind, input_event::type::mouse);
    // SGR reports count columns and rows from 1 and events count from 0, so 11;6 becomes column
    // 10, row 5. Button code 0 gives mask 1 and code 2 gives mask 2; a final m is a release with
    // mask 0.
    EXPECT_EQ(ev[0].col, 10);
    EXPECT_EQ(ev[0].row, 5);
    EXPECT_EQ(ev[0].buttons, 1);
    EXPECT_EQ(ev[1].buttons, 0);
    EXPECT_EQ(ev[2].buttons, 2);

    // X10 reports send the button code plus 32, then the column and row plus 33, as raw bytes;
    // button code 3 is a release.
    ev = decode(std::string("\x1b[M") + char(32 + 0) + char(33 + 79) + char(33 + 24) + "\x1b[M" + char(32 + 3) + "!!");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].col, 79);
    EXPECT_EQ(ev[0].row, 24);
    EXPECT_EQ(ev[0].buttons, 1);
    EXPECT_EQ(ev[1].buttons, 0);
}

}  // namespace
}  // namespace velm
