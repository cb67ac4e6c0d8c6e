// Uuencoding and printing members: each is extracted into the work
// directory, the copy is encoded, decoded or printed, and the copy is deleted.
#include <string>
#include <vector>

#include "archivewin/archive_window.h"
#include "catalogue/catalogue.h"
#include "platform/dos.h"
#include "tools/uuencode.h"
#include "viewer/printing.h"
#include "viewer/external_tools.h"

namespace velm {

namespace {

void uu_one(int index, char mode) {
    if (extract_for_view(index) == -1) return;
    fixed_str<81> copy = tools().extracted_path;
    uu_command(copy.c_str(), mode);
    dos_delete(copy.c_str());
}

int uu_members(char single, char batch) {
    bool tagged = false;
    for (int i = 0; i < member_count(); ++i)
        if (member_at(i).tag & 1) tagged = true;
    if (!tagged) {
        uu_one(-1, single);
        return hr_none;
    }
    for (int i = 0; i < member_count(); ++i)
        if ((member_at(i).tag & 1) && member_at(i).name[0]) uu_one(i, batch);
    uu_command(nullptr, 'Z');
    return hr_none;
}

}  // namespace

int uuencode_members() { return uu_members('E', 'e'); }

// Decoding asks for the target at each member and waits on each notice, as
// the single-file decode does.
int uudecode_members() { return uu_members('D', 'D'); }

// The first member asks for the printer and the header; the rest reuse them.
int print_members() {
    bool tagged = false;
    for (int i = 0; i < member_count(); ++i)
        if (member_at(i).tag & 1) tagged = true;
    std::vector<int> which;
    if (tagged && ask_highlighted_or_tagged() != 0) {
        for (int i = 0; i < member_count(); ++i)
            if ((member_at(i).tag & 1) && member_at(i).name[0]) which.push_back(i);
    } else if (member_count() > 0) {
        which.push_back(-1);
    }
    int first = 1;
    for (int index : which) {
        if (extract_for_view(index) == -1) continue;
        fixed_str<81> copy = tools().extracted_path;
        // The header names the member, not its copy in the work folder.
        const member_record* m = index < 0 ? tools().current : &member_at(index);
        if (m) printing().header_name.assign(std::string(dir_text(m->dir)) + m->name);
        int r = print_files(first, copy.c_str());
        printing().header_name.clear();
        dos_delete(copy.c_str());
        first = 0;
        if (r == print_batch_end) break;
    }
    return hr_none;
}

}  // namespace velm
