#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include "platform/end_signals.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace velm {
namespace {

regs call16(std::uint16_t ax, std::uint16_t cx = 0) {
    regs r;
    r.ax = ax;
    r.cx = cx;
    int16(r);
    return r;
}

class keyboard_test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(platform_reset(), 0); }
    void TearDown() override {
        set_key_hook(nullptr);
        set_break_hook(nullptr);
        set_starved_hook(nullptr);
    }
};

TEST_F(keyboard_test, words_come_out_in_order_beyond_the_bios_buffer) {
    std::vector<std::uint16_t> typed;
    for (int i = 0; i < 40; ++i) typed.push_back(static_cast<std::uint16_t>(0x1E00 | ('a' + i % 26)));
    for (std::uint16_t w : typed) keyboard_push(w);
    // The BIOS buffer in the data area holds 15 of them.
    EXPECT_EQ((bda16(bda::kbd_tail) - bda16(bda::kbd_head) + 32) % 32, 30);

    regs peek = call16(0x0100);
    EXPECT_FALSE(peek.zf);
    EXPECT_EQ(peek.ax, typed[0]);
    for (std::uint16_t w : typed) EXPECT_EQ(call16(0x0000).ax, w);
    EXPECT_TRUE(call16(0x0100).zf);
    EXPECT_FALSE(keyboard_pending());
}

TEST_F(keyboard_test, classic_functions_skip_extended_keys_and_grey_prefix) {
    keyboard_push(0x8500);  // F11
    keyboard_push(0x48E0);  // grey Up
    keyboard_push(0x3B00);  // F1
    EXPECT_EQ(call16(0x0100).ax, 0x4800);
    EXPECT_EQ(call16(0x0000).ax, 0x4800);
    EXPECT_EQ(call16(0x0000).ax, 0x3B00);

    keyboard_push(0x8500);
    keyboard_push(0x48E0);
    EXPECT_EQ(call16(0x1100).ax, 0x8500);
    EXPECT_EQ(call16(0x1000).ax, 0x8500);
    EXPECT_EQ(call16(0x1000).ax, 0x48E0);
}

TEST_F(keyboard_test, shift_byte_shows_the_modifiers_of_the_key_just_read) {
    keyboard_push(0x1E41);  // Shift-A
    keyboard_push(0x1E61);  // a
    EXPECT_EQ(call16(0x0000).ax, 0x1E41);
    EXPECT_EQ(call16(0x0200).al() & kbd::modifiers, kbd::left_shift);
    EXPECT_EQ(bda8(bda::shift_flags) & kbd::modifiers, kbd::left_shift);
    call16(0x0100);  // looking for the next key: Shift is up again
    EXPECT_EQ(call16(0x0200).al(), 0);
    EXPECT_EQ(call16(0x0000).ax, 0x1E61);
    EXPECT_EQ(call16(0x0200).al(), 0);

    keyboard_set_shift(kbd::caps_lock);
    keyboard_push(0x3920, kbd::ctrl);  // Ctrl-Space: the word alone cannot tell
    EXPECT_EQ(call16(0x0000).ax, 0x3920);
    EXPECT_EQ(call16(0x0200).al(), kbd::caps_lock | kbd::ctrl);
    call16(0x0100);
    EXPECT_EQ(call16(0x0200).al(), kbd::caps_lock);
}

TEST_F(keyboard_test, modifiers_implied_by_key_words) {
    struct row {
        std::uint16_t word;
        std::uint8_t mods;
    };
    const row cases[] = {
        {0x1E61, 0},        {0x1E41, kbd::left_shift}, {0x1E01, kbd::ctrl},
        {0x1E00, kbd::alt}, {0x5400, kbd::left_shift}, {0x5E00, kbd::ctrl},
        {0x6800, kbd::alt}, {0x7800, kbd::alt},        {0x0F00, kbd::left_shift},
        {0x0F09, 0},        {0x1C0D, 0},               {0x1C0A, kbd::ctrl},
        {0x0221, kbd::left_shift}, {0x3B00, 0},        {0x4800, 0},
        {0x7700, kbd::ctrl}, {0x011B, 0},              {0x0E08, 0},
        {0x2308, kbd::ctrl},  // Ctrl-H has the H key's scan code
    };
    for (const row& c : cases)
        EXPECT_EQ(key_word_modifiers(c.word), c.mods) << std::hex << c.word;
}

// A keyboard hook like the program's break intercept: Ctrl with C never
// reaches the queue.
int g_flag = 0;
std::uint8_t g_seen_shift = 0;
bool swallow_ctrl_c(std::uint8_t scan, std::uint8_t shift) {
    if (scan == kbd::scan_c && (shift & kbd::ctrl)) {
        g_flag = 1;
        g_seen_shift = shift;
        return true;
    }
    return false;
}
void on_break() { g_flag = 0xFFFF; }

TEST_F(keyboard_test, ctrl_c_and_ctrl_break_reach_the_hooks) {
    g_flag = 0;
    keyboard_push(0x2E03);
    EXPECT_EQ(call16(0x0000).ax, 0x2E03) << "without a hook Ctrl-C is an ordinary key";

    EXPECT_EQ(set_key_hook(swallow_ctrl_c), nullptr);
    keyboard_push(0x1E61);
    keyboard_push(0x2E03);
    keyboard_push(0x2E63);  // plain c passes
    EXPECT_EQ(g_flag, 1);
    EXPECT_TRUE(g_seen_shift & kbd::ctrl);
    EXPECT_EQ(call16(0x0000).ax, 0x1E61);
    EXPECT_EQ(call16(0x0000).ax, 0x2E63);
    EXPECT_TRUE(call16(0x0100).zf);

    set_break_hook(on_break);
    keyboard_push(0x1E61);
    keyboard_ctrl_break();
    EXPECT_EQ(g_flag, 0xFFFF);
    EXPECT_EQ(call16(0x0000).ax, 0x0000) << "Break empties the buffer and leaves 0000h";
    EXPECT_TRUE(call16(0x0100).zf);
    EXPECT_EQ(set_key_hook(nullptr), swallow_ctrl_c);
}

TEST_F(keyboard_test, store_function_fills_the_buffer_to_fifteen) {
    for (int i = 0; i < 15; ++i) EXPECT_EQ(call16(0x0500, 0x1C0D).al(), 0) << i;
    EXPECT_EQ(call16(0x0500, 0x1C0D).al(), 1);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(call16(0x0000).ax, 0x1C0D);
}

int g_starved = 0;
void feed_esc() {
    ++g_starved;
    keyboard_push(0x011B);
}

TEST_F(keyboard_test, headless_wait_without_keys_asks_the_starved_hook) {
    set_starved_hook(feed_esc);
    g_starved = 0;
    EXPECT_EQ(call16(0x0000).ax, 0x011B);
    EXPECT_EQ(g_starved, 1);
    // A program that only polls is starved too, after a long run of empty polls.
    int polls = 0;
    while (call16(0x0100).zf) ++polls;
    EXPECT_EQ(g_starved, 2);
    EXPECT_GT(polls, 100);
    EXPECT_GT(headless()->refreshes(), 0) << "waiting for a key shows the screen";
}

TEST_F(keyboard_test, starved_without_hook_ends_with_a_message) {
    EXPECT_DEATH(call16(0x0000), "waits for a key");
}

// A terminal that went away notes a hangup; a program waiting for a key then
// ends through its own exit routine (the end hook), not with the message.
struct ended {
    int sig;
};
// A terminal that is there until the program looks for a key, and then gone.
class vanishing_terminal : public terminal {
public:
    void refresh() override {}
    bool poll(int) override {
        gone_ = true;
        end_signal_note(SIGHUP);  // what the real terminal notes when its input ends
        return false;
    }
    bool interactive() const override { return !gone_; }

private:
    bool gone_ = false;
};
TEST_F(keyboard_test, a_terminal_gone_during_a_wait_ends_through_the_end_hook) {
    terminal_install(std::make_unique<vanishing_terminal>());
    end_signals_install([](int sig) { throw ended{sig}; });
    int got = 0;
    try {
        call16(0x0000);
    } catch (const ended& e) {
        got = e.sig;
    }
    end_signals_remove();
    EXPECT_EQ(got, SIGHUP);
}

}  // namespace
}  // namespace velm
