// Reading a DOS file a line at a time as a text-mode read does: a line ends
// at LF (a CR before it is dropped), a line longer than the buffer comes
// back in pieces, and the text keeps one line-end character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos.h"

namespace velm {

class line_reader {
public:
    explicit line_reader(int handle) : h_(handle) {}

    // false at the end of the file. size counts the line end and the NUL.
    bool next(char* out, int size) {
        int n = 0;
        while (n < size - 2) {
            int c = get();
            if (c < 0) {
                if (n == 0) return false;
                break;
            }
            if (c == '\r') continue;
            if (c == '\n') {
                out[n++] = '\n';
                out[n] = '\0';
                return true;
            }
            out[n++] = static_cast<char>(c);
        }
        out[n] = '\0';
        return true;
    }

    std::uint32_t position() const { return file_pos_ - static_cast<std::uint32_t>(len_ - at_); }

    void seek(std::uint32_t pos) {
        std::uint32_t got;
        dos_seek(h_, static_cast<std::int32_t>(pos), dos_seek_set, &got);
        file_pos_ = pos;
        len_ = at_ = 0;
    }

private:
    int get() {
        if (at_ == len_) {
            std::size_t got = 0;
            if (dos_read(h_, buf_, sizeof buf_, &got) != 0 || got == 0) return -1;
            len_ = got;
            at_ = 0;
            file_pos_ += static_cast<std::uint32_t>(got);
        }
        return static_cast<unsigned char>(buf_[at_++]);
    }

    int h_;
    char buf_[512];
    std::size_t len_ = 0, at_ = 0;
    std::uint32_t file_pos_ = 0;
};

}  // namespace velm
