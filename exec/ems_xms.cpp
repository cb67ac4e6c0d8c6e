/*
 * Each EMS and XMS call is a thin wrapper that fills a drv_regs, hands it to the port's INT 67h or
 * XMS entry, and turns the reply into a status. ems_fn and xms_fn load the function and argument
 * registers for most calls, and ems_call and xms_call check for the driver and read the status
 * back. Calls that need a data buffer or more registers build drv_regs themselves. Whether each
 * driver is there is asked of the port once, and the answer is kept in exec().ems_found and
 * exec().xms_found until ems_xms_reset clears it. Output pointers are written only on success,
 * except where noted.
 */
#include "exec/ems_xms.h"

#include "exec/exec_state.h"
#include "exec/pc_port.h"

namespace velm {

namespace {

// Detection comes first, so int67 is never reached without a driver; the driver's status byte is
// AH.
int ems_call(drv_regs& r) {
    if (ems_detect() != 0) return ems_absent;
    port().int67(r);
    return r.ah();
}

// AX carries the function and BX and DX its arguments; when out is given the registers are copied
// back even if the call failed.
int ems_fn(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t dx = 0, drv_regs* out = nullptr) {
    drv_regs r;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    int st = ems_call(r);
    if (out) *out = r;
    return st;
}

// XMS functions answer AX=1 for success, else the error in BL.
int xms_call(drv_regs& r) {
    if (xms_detect() != 0) return xms_absent;
    port().xms_call(r);
    // A failure with BL zero still has to read as an error, so it becomes xms_absent.
    return r.ax == 1 ? 0 : (r.bl() ? r.bl() : xms_absent);
}

int xms_fn(std::uint8_t fn, std::uint16_t dx = 0, drv_regs* out = nullptr) {
    drv_regs r;
    // The function goes in AH with AL zero, e.g. fn 0x09 gives AX=0900h.
    r.ax = static_cast<std::uint16_t>(fn << 8);
    r.dx = dx;
    int st = xms_call(r);
    if (out) *out = r;
    return st;
}

}  // namespace

void ems_xms_reset() {
    // Back to -1 (not asked), so the next detect call asks the port again.
    exec().ems_found = -1;
    exec().xms_found = -1;
}

int ems_detect() {
    int& f = exec().ems_found;
    // A port without an ems_device_ready hook counts as having no driver.
    if (f < 0) f = (port().ems_device_ready && port().ems_device_ready()) ? 0 : 1;
    return f;
}

int ems_status() { return ems_fn(0x4000); }

int ems_page_frame(std::uint16_t* seg) {
    drv_regs r;
    int st = ems_fn(0x4100, 0, 0, &r);
    if (st == 0) *seg = r.bx;
    return st;
}

int ems_page_counts(std::uint16_t* total, std::uint16_t* free_pages) {
    drv_regs r;
    int st = ems_fn(0x4200, 0, 0, &r);
    // Function 42h answers with the free pages in BX and the total in DX.
    if (st == 0) {
        *free_pages = r.bx;
        *total = r.dx;
    }
    return st;
}

int ems_allocate(std::uint16_t pages, std::uint16_t* handle) {
    drv_regs r;
    int st = ems_fn(0x4300, pages, 0, &r);
    if (st == 0) *handle = r.dx;
    return st;
}

int ems_free(std::uint16_t handle) { return ems_fn(0x4500, 0, handle); }

int ems_map(int physical, int logical, std::uint16_t handle) {
    // AL is the physical page, masked to a byte, BX the logical page and DX the handle; e.g.
    // physical 2, logical 5 gives AX=4402h, BX=0005h.
    return ems_fn(static_cast<std::uint16_t>(0x4400 | (physical & 0xFF)),
                  static_cast<std::uint16_t>(logical), handle);
}

int ems_map_four(int l0, int l1, int l2, int l3, std::uint16_t handle) {
    const int pages[4] = {l0, l1, l2, l3};
    for (int i = 0; i < 4; ++i) {
        // A -1 skips that physical page; the first failure ends the loop, and pages mapped before
        // it stay mapped.
        if (pages[i] == -1) continue;
        int st = ems_map(i, pages[i], handle);
        if (st != 0) return st;
    }
    return 0;
}

int ems_version(std::uint8_t* bcd) {
    drv_regs r;
    int st = ems_fn(0x4600, 0, 0, &r);
    // AL holds the version in BCD, e.g. 40h for 4.0.
    if (st == 0) *bcd = r.al();
    return st;
}

int ems_save_map(std::uint16_t handle) { return ems_fn(0x4700, 0, handle); }
int ems_restore_map(std::uint16_t handle) { return ems_fn(0x4800, 0, handle); }

int ems_handle_count(std::uint16_t* count) {
    drv_regs r;
    int st = ems_fn(0x4B00, 0, 0, &r);
    if (st == 0) *count = r.bx;
    return st;
}

int ems_handle_pages(std::uint16_t handle, std::uint16_t* pages) {
    drv_regs r;
    int st = ems_fn(0x4C00, 0, handle, &r);
    if (st == 0) *pages = r.bx;
    return st;
}

int ems_set_handle_name(std::uint16_t handle, const char name[8]) {
    drv_regs r;
    r.ax = 0x5301;
    r.dx = handle;
    // The eight name bytes travel through the data pointer, not through registers.
    r.data = name;
    r.data_len = 8;
    return ems_call(r);
}

int xms_detect() {
    int& f = exec().xms_found;
    if (f < 0) f = (port().xms_installed && port().xms_installed()) ? 0 : 1;
    return f;
}

int xms_version(std::uint16_t* version, std::uint16_t* revision, std::uint16_t* hma) {
    // This call reads no status: with a driver present it always returns 0.
    if (xms_detect() != 0) return xms_absent;
    drv_regs r;
    r.ax = 0x0000;
    port().xms_call(r);
    *version = r.ax;
    *revision = r.bx;
    *hma = r.dx;
    return 0;
}

int xms_request_hma(std::uint16_t bytes) { return xms_fn(0x01, bytes); }
int xms_release_hma() { return xms_fn(0x02); }
int xms_global_enable_a20() { return xms_fn(0x03); }
int xms_global_disable_a20() { return xms_fn(0x04); }
int xms_local_enable_a20() { return xms_fn(0x05); }
int xms_local_disable_a20() { return xms_fn(0x06); }

int xms_query_a20(std::uint16_t* state) {
    if (xms_detect() != 0) return xms_absent;
    drv_regs r;
    r.ax = 0x0700;
    port().xms_call(r);
    *state = r.ax;
    // The A20 state is AX, and BL is returned as the status without AX being checked.
    return r.bl();
}

int xms_query_free(std::uint16_t* largest_kb, std::uint16_t* total_kb) {
    if (xms_detect() != 0) return xms_absent;
    drv_regs r;
    r.ax = 0x0800;
    port().xms_call(r);
    *largest_kb = r.ax;
    *total_kb = r.dx;
    // A zero largest block counts as a failure, with BL as the error, or xms_absent when BL is
    // zero.
    return r.ax == 0 ? (r.bl() ? r.bl() : xms_absent) : 0;
}

int xms_allocate(std::uint16_t kb, std::uint16_t* handle) {
    drv_regs r;
    int st = xms_fn(0x09, kb, &r);
    if (st == 0) *handle = r.dx;
    return st;
}

int xms_free(std::uint16_t handle) { return xms_fn(0x0A, handle); }

int xms_move(const xms_move_record& move) {
    drv_regs r;
    r.ax = 0x0B00;
    r.data = &move;
    r.data_len = sizeof move;
    return xms_call(r);
}

int xms_lock(std::uint16_t handle, std::uint32_t* linear) {
    drv_regs r;
    int st = xms_fn(0x0C, handle, &r);
    // The locked block's linear address is DX:BX, e.g. DX=0012h and BX=3400h give 00123400h.
    if (st == 0) *linear = static_cast<std::uint32_t>(r.dx) << 16 | r.bx;
    return st;
}

int xms_unlock(std::uint16_t handle) { return xms_fn(0x0D, handle); }

int xms_handle_info(std::uint16_t handle, std::uint8_t* locks, std::uint8_t* free_handles,
                    std::uint16_t* size_kb) {
    drv_regs r;
    int st = xms_fn(0x0E, handle, &r);
    if (st == 0) {
        *locks = static_cast<std::uint8_t>(r.bx >> 8);
        *free_handles = r.bl();
        *size_kb = r.dx;
    }
    return st;
}

int xms_reallocate(std::uint16_t handle, std::uint16_t kb) {
    drv_regs r;
    r.ax = 0x0F00;
    // xms_fn sets only DX, so this call builds its registers itself: BX is the new size in KB and
    // DX the handle.
    r.bx = kb;
    r.dx = handle;
    return xms_call(r);
}

int xms_request_umb(std::uint16_t paras, std::uint16_t* seg, std::uint16_t* size) {
    drv_regs r;
    int st = xms_fn(0x10, paras, &r);
    if (st == 0) *seg = r.bx;
    *size = r.dx;
    return st;
}

int xms_release_umb(std::uint16_t seg) { return xms_fn(0x11, seg); }

}  // namespace velm
