// Shared set-up of the archiver tests: the configuration record at its
// shipped defaults and services that record what the archiver asked for.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "config/config.h"
#include "base/fixed_str.h"

namespace velm::test {

struct archiver_fixture : ::testing::Test {
    std::vector<std::string> boxes;      // "line1|line2" of each error box
    std::vector<std::string> prog_boxes; // "code|program" of each program error box
    std::vector<std::string> runs;       // "mode|screen|command line"
    std::vector<std::string> chdirs;
    std::vector<int> pick_answers;       // index per pick list; -1 = Esc
    std::vector<std::vector<int>> pick_tags;  // items to tag (Space) before the answer
    std::vector<std::string> pick_prompts;
    std::string replacement = "T";       // characters typed at the replacement box
    int exit_code = 0;
    long free_bytes = 600000;
    bool is_386 = true;
    std::string pauses;

    void SetUp() override {
        boxes.clear();
        prog_boxes.clear();
        runs.clear();
        chdirs.clear();
        pauses.clear();
        reset_archiver_state();
        set_config_defaults();
        auto& sv = archiver().services;
        sv.error_box = [this](const char* a, const char* b) {
            boxes.push_back(std::string(a) + "|" + b);
        };
        sv.program_error_box = [this](int code, const char* p) {
            prog_boxes.push_back(std::to_string(code) + "|" + p);
            return code;
        };
        sv.pick_list = [this](int, int, archiver_pick_item* items, int count, const char* p1,
                              const char* p2, int, int tag_mode) {
            pick_prompts.push_back(std::string(p1 ? p1 : "") + "|" + (p2 ? p2 : ""));
            if (pick_answers.empty()) return -1;
            int answer = pick_answers.front();
            pick_answers.erase(pick_answers.begin());
            if (!pick_tags.empty()) {
                for (int i : pick_tags.front()) {
                    if (tag_mode == 2)
                        for (int j = 0; j < count; ++j) items[j].tagged = false;
                    items[i].tagged = !items[i].tagged;
                }
                pick_tags.erase(pick_tags.begin());
            }
            return answer;
        };
        sv.ask_replacement_char = [this]() -> char {
            if (replacement.empty()) return 0;
            char ch = replacement.front();
            replacement.erase(0, 1);
            return ch;
        };
        sv.run_program = [this](const char* line, int mode, int screen, const char* pause) {
            if (pause) pauses += pause;
            runs.push_back(std::to_string(mode) + "|" + std::to_string(screen) + "|" + line);
            return exit_code;
        };
        sv.change_directory = [this](const char* d) {
            chdirs.push_back(d);
            return 0;
        };
        sv.find_on_path = [](const char*) { return std::string(); };
        sv.resolve_program = [](const char* n) { return std::string(n); };
        sv.free_memory = [this]() { return free_bytes; };
        sv.cpu_386 = [this]() { return is_386; };
        sv.sfx_index = []() { return 0; };
        sv.detection_letter = []() { return 'z'; };
    }

    // The shipped defaults of the record.
    static void set_config_defaults() { config_reset(); }

    // Initialises the table and selects a type.
    void start(char type) {
        init_archiver_table();
        ASSERT_EQ(select_archiver(type), 0) << type;
    }
};

}  // namespace velm::test
