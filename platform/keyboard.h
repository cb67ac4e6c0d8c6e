// The keyboard BIOS: the queue of 16-bit key words (scan code high, character
// low) in the BIOS data area, the shift-state byte, INT 16h, and the two
// places a program can hook: the keyboard interrupt (every key press, before
// the BIOS queue sees it) and Ctrl-Break.
//
// Keys arrive from the terminal's key decoder, or from tests that push key
// words. A terminal reports no modifier presses of their own, so the Shift,
// Ctrl and Alt bits of the shift byte show the modifiers of the key most
// recently read, until the program next looks for a key; tests may also hold
// modifiers and the lock states with keyboard_set_shift.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace velm {

// Shift-state byte bits (0040:0017).
namespace kbd {
constexpr std::uint8_t right_shift = 0x01;
constexpr std::uint8_t left_shift = 0x02;
constexpr std::uint8_t ctrl = 0x04;
constexpr std::uint8_t alt = 0x08;
constexpr std::uint8_t scroll_lock = 0x10;
constexpr std::uint8_t num_lock = 0x20;
constexpr std::uint8_t caps_lock = 0x40;
constexpr std::uint8_t insert = 0x80;
constexpr std::uint8_t modifiers = right_shift | left_shift | ctrl | alt;

constexpr std::uint8_t scan_c = 0x2E;       // the C key
constexpr std::uint8_t scan_break = 0x46;   // Scroll Lock / Break key
}  // namespace kbd

// Keyboard interrupt hook: sees each key press (scan code and the shift byte
// at that moment) before the BIOS queue does; returns true to swallow it.
using key_hook = bool (*)(std::uint8_t scan, std::uint8_t shift);
// Ctrl-Break hook (INT 1Bh): runs when Ctrl-Break is pressed.
using break_hook = void (*)();
// Called when a program waits for a key that nobody will type (the headless
// terminal with the pushed keys used up). It may push more keys; when it
// pushes none the process ends with a message, rather than hanging a test.
using starved_hook = void (*)();

key_hook set_key_hook(key_hook h);        // returns the previous hook
break_hook set_break_hook(break_hook h);  // returns the previous hook
starved_hook set_starved_hook(starved_hook h);

void keyboard_reset();

// A key press: runs the keyboard hook, then queues the word unless the hook
// swallowed it. Without an explicit shift byte the modifiers are those the
// word itself implies (Shift-F1 implies Shift, Ctrl-A implies Ctrl, ...).
void keyboard_push(std::uint16_t word);
void keyboard_push(std::uint16_t word, std::uint8_t modifiers);
// Ctrl-Break: empties the queue, queues word 0000h and runs the break hook.
void keyboard_ctrl_break();
// Modifiers held down and lock states, as a test or the terminal knows them.
void keyboard_set_shift(std::uint8_t flags);
std::uint8_t keyboard_shift();  // what INT 16h AH=02h answers
// True when a key is queued (in the BIOS buffer or typed ahead beyond it).
bool keyboard_pending();
// Drops every queued key.
void keyboard_flush();

// The modifiers a PC key word can only have been typed with.
std::uint8_t key_word_modifiers(std::uint16_t word);

// INT 16h: 00h/10h read (waits, refreshing the terminal), 01h/11h peek
// (ZF set when empty), 02h/12h shift state, 05h store a key word.
void int16(regs& r);

}  // namespace velm
