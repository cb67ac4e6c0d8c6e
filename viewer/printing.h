// Printing files and archive directories: plain text at 80 or 132 columns,
// a hexadecimal dump, two pages up or one landscape page with grey bars on a
// LaserJet (PCL), and the user printers of velm.ini. The destination is a
// DOS device name (LPT1) or any file, opened for appending in text mode, so
// every line feed reaches the printer as CR LF. A printer that is off or
// missing raises a critical error, which is shown once after the job.
#pragma once

#include "base/fixed_str.h"

#include <string>
#include <string_view>

namespace velm {

// Printer list entries before the user printers of velm.ini.
enum : int {
    printer_change_port = 0,
    printer_dos80 = 1,
    printer_dos132 = 2,
    printer_hex = 3,
    printer_laser_2up = 4,
    printer_laser_land = 5,
    printer_first_user = 6,
};

struct print_clock {
    int year, month, day, hour, minute;
};

// What the first file of a batch chose; the following files reuse it.
struct print_state {
    int choice = -1;
    bool header = true;
    bool shade = false;  // two-up with grey bars ("2UPS")
    // Date and time of the page headers; tests fix them. Null: DOS's clock.
    print_clock (*clock)() = nullptr;
    // What the page headers call the file when it is a member's copy in the
    // work folder (the member's directory and name); empty: the file's path.
    fixed_str<81> header_name;
};

print_state& printing();
void printing_reset();

// Results of print_files.
enum : int { print_next = 0, print_batch_end = 1 };

// One file of a batch; first asks for the printer and the header (and the
// shading for two-up), the others reuse the answers. print_batch_end when
// the user cancelled or an error box ended the batch.
int print_files(int first, const char* path);

// Results of print_job.
enum : int { print_done = 0, print_no_destination = 1, print_no_input = 2 };

// layout: "DOS80", "DOS132", "HEX", "2UP", "2UPS", "1UP" or "USER" (the
// last with the setup and end strings and its page size). A job that a
// critical error ended counts as done: the error has been shown.
int print_job(const char* file, const char* layout, const char* destination, std::string_view setup,
              std::string_view endup, int chars_per_line, int lines_per_page);

// The member list of the archive open in the archive window, to LPT1-LPT3.
int print_archive_directory();

// velm.ini printer strings: "$" and two hexadecimal digits stand for that
// byte, every other character for itself.
std::string decode_printer_codes(std::string_view coded);

}  // namespace velm
