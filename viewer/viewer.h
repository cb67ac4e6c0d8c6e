// The internal viewer: any file, however large, as text or as a hexadecimal
// dump in a framed window, with paging, scrolling and a forward search. It
// holds one 4096-byte block of the file at a time, so memory use is the same
// for a 1 GB file as for a short one.
#pragma once

#include <cstdint>

namespace velm {

constexpr int viewer_block = 4096;
constexpr int viewer_buffer_size = viewer_block + 10;  // one block and slack
constexpr int viewer_record_max = 999;                 // characters of one text record

// A file still being written while it is shown (a member unpacked to it):
// what the viewer asks of the writer.
struct view_feed {
    bool (*running)(void* ctx) = nullptr;  // true while more may come
    void (*cancel)(void* ctx) = nullptr;   // ends the writing (Esc during a wait)
    std::uint32_t expected = 0;            // the size it will reach, 0 unknown
    std::uint16_t date = 0, time = 0;      // the stamp to show (a copy has its own), 0 0: the file's
    void* ctx = nullptr;
};

struct viewer_state {
    int handle = -1;
    const view_feed* feed = nullptr;  // null: the file is whole
    bool cancelled = false;           // Esc during a wait ended the writing
    int status_row = -1;              // where a wait shows its progress, -1 nowhere
    std::uint32_t length = 0;
    // Block numbers are 32-bit: 16 bits would stop at 256 MB.
    std::uint32_t blocks = 0;
    std::uint32_t block = 0;
    int block_bytes = 0;
    int pos = 0;
    std::uint16_t buffer_seg = 0;  // the block buffer in conventional memory
    bool at_start = false, at_end = false;
    bool empty = false;
    int terminator = 10;
    bool hex = false;
    std::int32_t top_line = 1;  // -1 unknown
    int col_offset = 0;
    int rows_shown = 0;
    int top = 0, left = 0, bottom = 22;
    int normal = 0x07, highlight = 0x70;
    bool embedded = false;
    char pattern[52] = {};
    int ignore_case = 1;
    int search_state = 0;  // 0 idle, 1 searching, 2 a match was found
    std::uint16_t skip[256] = {};
    int result_key = 0;
    // Where "search again" goes on: just behind the last match, until the
    // view is moved by a key.
    bool resume = false;
    std::uint32_t resume_block = 0;
    int resume_pos = 0;
    std::uint16_t date = 0, time = 0;
    // The record being read: one text line or 16 bytes.
    char record[viewer_record_max + 1] = {};
    int record_len = 0;
    std::uint32_t record_offset = 0;
};

viewer_state& viewer();
// Forgets the last view; the machine reset that follows frees its memory.
void viewer_reset();

// Results of view_file besides 0 (Esc) and the closing key of an embedded
// viewer.
enum : int {
    view_no_path = 1,
    view_no_memory = 2,
    view_no_file = 3,
    view_cannot_open = 4,
};

// Shows the file. top 0 is the full-screen viewer (status line on the row
// below the frame, H toggles hex); any other top an embedded one that Enter
// and Ctrl-Enter end with that key. title null: the file's name and
// extension; footer may be null. Shows no message for results 1-4.
int view_file(const char* path, int normal, int highlight, int bottom, int top, int left,
              const char* footer, const char* title);
// The same for a file that feed is still writing: the first page is shown as
// soon as its first block (or all of it) is there; paging past what has come
// waits for more, End and searches wait for the rest, each wait with a
// progress line that Esc cancels. A cancel ends the writing and the viewer
// (result 0) with viewer().cancelled set.
int view_growing_file(const char* path, const view_feed& feed, int normal, int highlight, int bottom, int top,
                      int left, const char* footer, const char* title);

}  // namespace velm
