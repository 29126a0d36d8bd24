// Starts a program on the X display and reports, on one line:
//   <ms to its first painted window> <resident kB 3 s after the start>
// "Painted": the first top-level window it maps shows more than one colour. Used by
// startup_bench.sh; the program is ended with TERM afterwards.
//
//   startup_probe <program> [args...]
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The probe subscribes to window maps on the root, starts the program, then looks about every
// millisecond for up to 20 s until a mapped window shows two different pixels. It reads the memory
// figure while the program is still running, then ends and reaps it. The exit code is 0 with a
// result line, 1 when nothing was painted in time, and 2 when the arguments, display or start
// failed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// "VmRSS:" is six characters long; strtol skips the padding after it and stops at the unit, so
// "VmRSS:   51234 kB" gives 51234. A process that has gone gives -1.
long ResidentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// More than one colour in the window's pixels: something was drawn into it.
bool Painted(xcb_connection_t* c, xcb_window_t w) {
    // A window can be destroyed between its map event and this request; the null reply then counts
    // as not painted.
    auto* geo = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!geo)
        return false;
    const uint16_t width = geo->width, height = geo->height;
    std::free(geo);
    auto* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, width, height, ~0u), nullptr);
    if (!img)
        return false;
    const uint8_t* data = xcb_get_image_data(img);
    const int len = xcb_get_image_data_length(img);
    bool varied = false;
    // Each four-byte pixel is compared with the first one, on three bytes only, so a difference in
    // the fourth does not count as a colour. The loop ends at the first mismatch.
    for (int i = 4; i + 4 <= len && !varied; i += 4)
        varied = std::memcmp(data, data + i, 3) != 0;
    std::free(img);
    return varied;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe <program> [args...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "startup_probe: no display\n");
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    // xcb buffers requests; without the flush the program could map its window before the server
    // knows of the subscription.
    xcb_flush(c);

    const auto start = Clock::now();
    pid_t pid = -1;
    // argv + 1 starts with the program's own name and ends with the null pointer that closes argv.
    // posix_spawn does not search the PATH.
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
        std::fprintf(stderr, "startup_probe: cannot start %s\n", argv[1]);
        return 2;
    }
    const auto deadline = start + std::chrono::seconds(20);
    std::vector<xcb_window_t> mapped;
    double paintedMs = -1;
    while (paintedMs < 0 && Clock::now() < deadline) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            // The top bit only marks events sent by another client, so it is masked off before
            // comparing.
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                // Override-redirect windows, such as menus and tooltips, are not counted as the
                // program's window.
                if (!m->override_redirect)
                    mapped.push_back(m->window);
            }
            std::free(e);
        }
        // Windows stay in the list and are tried again each round, since a window is usually
        // mapped before it is drawn.
        for (xcb_window_t w : mapped)
            if (Painted(c, w)) {
                paintedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
        if (paintedMs < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // If painting took longer than 3 s this returns at once, and memory is read at that later
    // moment.
    std::this_thread::sleep_until(start + std::chrono::seconds(3));
    const long rss = ResidentKb(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    xcb_disconnect(c);
    if (paintedMs < 0) {
        std::fprintf(stderr, "startup_probe: no painted window within 20 s\n");
        return 1;
    }
    std::printf("%.1f %ld\n", paintedMs, rss);
    return 0;
}
