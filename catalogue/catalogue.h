// The catalogue: VELM's picture of one archive file. An array of member
// records (in conventional memory, one contiguous block) plus the archive-wide
// facts, the directory-name table, the member mask, the type detection and the
// dispatch from a type code to its directory reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/fixed_str.h"

namespace velm {

// Reader result codes; the archive window turns them into its messages.
enum : int {
    rd_ok = 0,           // success (possibly with the catalogue-full flag)
    rd_bad_header = 1,   // header could not be read or did not match
    rd_no_structure = 2, // seek failed or structure not found
    rd_cannot_open = 3,  // file could not be opened, or the signature was wrong
    rd_dir_full = 4,     // directory-name table full
    rd_no_program = 9,   // no compress program configured for the type
};

// Detection results besides the type letters.
enum : int {
    detect_cannot_open = 1,
    detect_unknown = 2,
};

#pragma pack(push, 1)
// One archive member, exactly as it sits in the catalogue array.
struct member_record {
    char name[13];          // 8.3 name without directory, NUL-terminated
    std::uint32_t dir;      // linear address of a directory-name table entry, 0 = none
    std::uint32_t packed_size;
    std::uint16_t date;     // DOS date
    std::uint16_t time;     // DOS time
    std::uint32_t size;
    std::uint16_t method;   // index into the format's method-name table
    std::uint16_t flags;    // bit 0 encrypted, bit 3 volume label (ZIP: whole flag word)
    std::uint8_t tag;       // bit 0 tagged, bit 1 remembered across a re-read
};
#pragma pack(pop)
static_assert(sizeof(member_record) == 34);
static_assert(offsetof(member_record, dir) == 13);
static_assert(offsetof(member_record, packed_size) == 17);
static_assert(offsetof(member_record, date) == 21);
static_assert(offsetof(member_record, time) == 23);
static_assert(offsetof(member_record, size) == 25);
static_assert(offsetof(member_record, method) == 29);
static_assert(offsetof(member_record, flags) == 31);
static_assert(offsetof(member_record, tag) == 33);

constexpr std::uint16_t mf_encrypted = 0x0001;
constexpr std::uint16_t mf_volume = 0x0008;
// A size beyond the record's 32 bits (ZIP64) is kept as 0xFFFFFFFF with one
// of these marks; they use the two flag bits that no ZIP writer sets.
constexpr std::uint16_t mf_packed_capped = 0x4000;
constexpr std::uint16_t mf_size_capped = 0x8000;
constexpr std::uint8_t tag_on = 0x01;
constexpr std::uint8_t tag_remembered = 0x02;

constexpr int dir_entry_chars = 50;                 // plus the NUL
constexpr int dir_entry_size = dir_entry_chars + 1;
constexpr int min_capacity = 50;
// What a capacity lowered for memory leaves free in conventional memory.
constexpr std::size_t catalogue_reserve_bytes = 8192;
constexpr int min_npaths = 10;
constexpr int comment_chars = 256;

// What the catalogue needs from the rest of the program. The UI, the archiver
// table and the program runner are connected here by their owners.
struct catalogue_hooks {
    // Information box of three lines that waits for a key ("Insert first disk
    // of backup set", "Insert next backup disk"). Unset: nothing is shown.
    std::function<void(const char*, const char*, const char*)> prompt;
    // True when a compress program is configured for the type letter
    // ('Z', 'A', ...). Unset: every type counts as configured.
    std::function<bool(char)> archiver_configured;
    // Runs the UC2 directory dump command line (the program is the configured
    // uc_pgm); unset: the UC2 reader fails.
    std::function<int(const char*)> run_uc2;
};

struct catalogue_state {
    // Member array: (capacity + 2) records in conventional memory.
    std::uint32_t members_addr = 0;
    int capacity = 0;                 // C, the configured files-per-archive limit
    int last = -1;                    // index of the last filled record
    bool full = false;                // a reader stopped at the capacity
    // Members the archive says it holds (ZIP's end record), -1 when the
    // format does not say: the capacity box names both counts.
    std::int64_t declared = -1;
    fixed_str<comment_chars + 1> comment;
    int authenticity = 0;             // 0, 1 (ZIP/RAR data), 3 (ARJ envelope), 2 shown
    int non_dos = 0;                  // 0, 1 after a name became NOTDOS.$$$, 2 shown
    bool spanned = false;
    fixed_str<13> mask;               // member mask, "" or "*.*" = every member
    std::int32_t start_offset = 0;    // where the archive proper begins in the file
    fixed_str<12> sfx_label;          // "[ZIP204g  ]" or empty
    int sfx_index = 0;                // self-extractor stub table index, 0 = plain
    char type = 0;                    // detection code of the open archive
    // Set by detection when a backup set was given by a later volume: the
    // first volume's path, which was opened (and is read) in its place.
    fixed_str<81> first_volume;
    // Directory-name table.
    std::uint32_t dirs_addr = 0;
    int npaths = 0;
    int dir_last = -1;                // entry of the last lookup: a folder's members come together
    bool keep_tags = false;           // set between tags_remember and tags_restore
    catalogue_hooks hooks;
};

catalogue_state& catalogue();
// Forgets everything, including the memory blocks; for tests.
void catalogue_reset();

// Allocates the member array for `capacity` members (lowering it, not below
// 50, while memory is short, to what leaves catalogue_reserve_bytes free) and the directory-name table of
// `npaths` entries (at least 10). Returns the capacity reached, or 0 when even
// 50 members do not fit.
int catalogue_allocate(int capacity, int npaths);
// The same from the configuration record (f_per_arc, npaths); a lowered
// capacity is stored back into f_per_arc. Returns the capacity, 0 when even
// 50 members do not fit; start-up tells the user when it changed.
int catalogue_allocate_from_config();

member_record& member_at(int i);
int member_count();

// Directory-name table. reset: 0 none, 1 zero-fill first, dir_reset_only
// zero-fills and returns 0. Returns the entry's address, or 0 when full.
constexpr int dir_reset_only = 2;
std::uint32_t dir_table_lookup(std::string_view path, int reset);
// The text of an entry (empty for 0).
std::string_view dir_text(std::uint32_t entry);

bool mask_match(std::string_view name, std::string_view mask);

// Names from archives reach archiver command lines, so only what DOS itself
// would accept as a path is kept: each component a name of DOS characters
// (no blank, no < > | " + , ; = [ ] * ? :, no control character, no second
// dot, no "." or ".." step, no drive letter, no leading separator) of at most
// 12 characters with at most three after its dot. sep is the
// archive's directory separator; dir is empty or ends with it.
bool is_dos_name(std::string_view name);
bool is_dos_member_path(std::string_view dir, std::string_view name, char sep);
// The name every reader stores for a member that fails the rule above.
constexpr const char* non_dos_name = "NOTDOS.$$$";
// True when a member may be named on an archiver's command line: not a
// non-DOS member, and its directory was not shortened for the table.
bool member_is_processable(const member_record& m);

// Tags.
void tag_all();
void untag_all();
void tags_remember();  // before a re-read: bit 0 into bit 1
void tags_restore();   // after it: bit 1 becomes the tag, all else cleared
struct tag_totals {
    int count = 0;
    std::uint64_t packed = 0;
    std::uint64_t size = 0;
    std::uint64_t zip_estimate = 0;
};
tag_totals compute_tag_totals();

// Method names. Returns nullptr for an absent entry; a blank for an unknown one.
const char* method_name(char type, int method);
// The method as the member line shows it (ZIP deflate levels added), at most 9 chars.
fixed_str<10> method_display(char type, const member_record& m);

// Self-extractor stub table.
struct sfx_stub {
    std::int32_t offset;
    const char* label;
    char code;
};
extern const sfx_stub sfx_stubs[];
extern const int sfx_stub_count;  // entries including the placeholder and the end mark
// A ZIP behind a Linux program (Info-ZIP's unzipsfx and the like): found
// from the program's own headers, not at a fixed offset. Its index follows
// the table's.
extern const sfx_stub host_zip_sfx;
extern const int host_zip_sfx_index;

// Type detection and reading.
int detect_archive_type(const char* path);
int read_catalogue(const char* path);

// Uppercase type letter of a detection code, 0 for a code that is none.
char type_letter(char code);

// Readers, one per format (each in its own file).
int read_zip(const char* path, std::int32_t start);
int read_zip_spanned(const char* path, std::int32_t start);
int read_arj(const char* path, std::int32_t start);
int arj_find_header(const char* path, std::int32_t* pos);
int read_lzh(const char* path, std::int32_t start);
int read_arc(const char* path, std::int32_t start);
int read_zoo(const char* path, std::int32_t start);
int read_sqz(const char* path, std::int32_t start);
int read_hap(const char* path, std::int32_t start);
int read_rar(const char* path, std::int32_t start);
int read_uc2(const char* path, std::int32_t start);
int parse_uc2_dump(const char* dump_path);
int read_compressed_file(const char* path, std::int32_t start);

// Subtracts offset from every local-header offset of the central directory
// and from the central-directory offset of the end record. 0, 1 or 2.
int zip_rebase(const char* path, std::int32_t offset);

}  // namespace velm
