// The video adapter: text video memory inside the address space (B800:0000,
// or B000:0000 on a monochrome adapter), the BIOS data area fields of the
// video BIOS, and the INT 10h services, answered as the configured adapter
// would answer them. The terminal renderers only ever read what is here.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/memory.h"

namespace velm {

enum class adapter : std::uint8_t { vga, ega, cga, mda };

struct video_config {
    adapter kind = adapter::vga;  // VELM_VIDEO
    // UltraVision screen extender: resident or not, and the mode it is in
    // at start (columns x rows of the text screen it has set up).
    bool ultravision = false;     // VELM_ULTRAVISION
    int uv_columns = 80, uv_rows = 25;
};

struct video_state {
    video_config cfg;
    std::uint8_t scan_lines = 2;   // pending VGA scan-line selection: 0 200, 1 350, 2 400
    bool uv_active = false;
    std::uint8_t uv_mode = 0;      // index into the UltraVision mode table
    std::uint32_t writes = 0;      // BIOS writes so far; renderers may use it as a hint
    std::uint8_t crtc[0x20] = {};  // CRT controller registers (cursor start 0Ah, end 0Bh)
};
video_state& video();

// Reads VELM_VIDEO (vga, ega, cga, mda) and VELM_ULTRAVISION (off, or
// COLUMNSxROWS of the mode it is in, e.g. 80x25 or 132x44).
video_config video_config_from_env();
// Power-on state: equipment word, mode 3 (mode 7 on a monochrome adapter),
// 25 rows, blinking on, cursor at the top left, screen cleared.
void video_reset(const video_config& cfg = {});

void int10(regs& r);
// Function 0Eh on page 0: one character at the cursor, as DOS output does.
void video_teletype(char c);

// ---- What the renderers and screen tests read --------------------------------

far_ptr video_base();          // segment:0 of the text buffer in use, active page
int video_columns();           // BIOS columns (0040:004A)
int video_rows();              // BIOS rows (0040:0084 + 1)
bool video_blinking();         // attribute bit 7 blinks (else bright background)
bool video_mono();             // monochrome adapter (attributes mean underline etc.)
std::uint8_t video_char(int row, int col);
std::uint8_t video_attr(int row, int col);
// The characters of one row as code page 437 bytes (columns of the mode).
std::string video_row_text(int row);
// Hardware cursor of the active page; false when it is hidden.
bool video_cursor(int* row, int* col);
std::uint16_t video_cursor_shape();  // start scan line high, end low

// The CRT controller, reached through ports 3D4h/3D5h (3B4h/3B5h mono).
// The cursor registers are what the screen shows, whether set through the
// BIOS or programmed directly.
void video_crtc_write(std::uint8_t index, std::uint8_t value);
std::uint8_t video_crtc_read(std::uint8_t index);

// UltraVision mode table index for a geometry, -1 when UltraVision has no
// such mode.
int ultravision_mode(int columns, int rows);

}  // namespace velm
