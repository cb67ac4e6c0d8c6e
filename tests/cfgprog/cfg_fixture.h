// velmcfg on the headless PC: drive C: is a fresh folder and the current
// directory; keys are typed one at a time whenever the program waits, with
// looks at the screen in between.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cfgprog/velmcfg.h"
#include "platform/dos.h"
#include "tests/support/test_support.h"
#include "tests/tui/tui_fixture.h"
#include "tui/keys.h"
#include "tui/ui_state.h"

namespace velm::test {

// One step of a script: a key to type, or a look at the screen as it is at
// that wait.
struct step {
    int key = 0;
    std::function<void()> look;
};
inline step k(int key) { return {key, nullptr}; }
inline step look(std::function<void()> fn) { return {0, std::move(fn)}; }
constexpr int ctrl_enter = -1;

inline std::vector<step>& script_steps() {
    static std::vector<step> s;
    return s;
}
inline std::size_t& script_next() {
    static std::size_t n = 0;
    return n;
}

inline void script_wait() {
    auto& s = script_steps();
    std::size_t& n = script_next();
    while (n < s.size() && s[n].look) s[n++].look();
    if (n < s.size()) {
        int key = s[n++].key;
        if (key == ctrl_enter) press(0x1C0A);
        else press_key(key);
        return;
    }
    // Out of keys: say so, and let the program starve rather than loop.
    ADD_FAILURE() << "the program waited for a key after the script ended";
    ui().input.time_slice = nullptr;
}

inline void play(std::vector<step> steps) {
    script_steps() = std::move(steps);
    script_next() = 0;
    ui().input.time_slice = script_wait;
}
inline bool script_done() { return script_next() == script_steps().size(); }

inline std::string image(const config_record& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

inline bool screen_has(const std::string& text) {
    for (int r = 0; r < 25; ++r)
        if (row_text(r).find(text) != std::string::npos) return true;
    return false;
}
inline std::string trimmed(int r, int from = 0, int to = 79) {
    std::string s = row_text(r, from, to);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

class Cfgprog : public ::testing::Test {
protected:
    void SetUp() override {
        reset_screen();
        dos_reset();
        dos_map_drive(2, dir_.path().string());
        dos_set_current_drive(2);
        cfgprog_reset();
    }
    void TearDown() override {
        ui().input.time_slice = nullptr;
        dos_reset();
    }
    std::filesystem::path host(const char* name) const { return dir_ / name; }
    // Runs velmcfg with the arguments through the script.
    int run(std::vector<step> steps, std::vector<const char*> args = {}) {
        play(std::move(steps));
        std::vector<const char*> argv = {"VELMCFG"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(nullptr);
        int code = velmcfg_main(int(argv.size()) - 1, argv.data());
        EXPECT_TRUE(script_done()) << "keys left over";
        ui().input.time_slice = nullptr;
        return code;
    }
    temp_dir dir_;
};

}  // namespace velm::test
