// Start-up time and peak memory of Qt programs, measured from outside them.
//
//   bench_startup RUNS PROGRAM...
//
// For each program, in turns (one unmeasured warm-up run each, then RUNS measured runs):
// start it, wait until the X server maps its first main window and then until the
// program has drawn into that window, close the window as a window manager would
// (WM_DELETE_WINDOW), reap the program and read its peak resident memory and the CPU
// time it used from wait4(). Prints one line per program with the medians.
//
// The display must have no window manager: then the program's own map request is the
// map, and its MapNotify reaches a listener on the root window directly. The first
// drawing is seen through the DAMAGE extension on the root window, which reports every
// drawing into any window on the screen. Qt's windows have no background for the server
// to paint on map (background None), so the first damage inside the window after its
// map is the program's first frame: the backing store put on screen.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <spawn.h>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto showDeadline = std::chrono::seconds(30);
constexpr auto endDeadline = std::chrono::seconds(30);

struct Run
{
    double startupMs;
    double paintedMs;
    double cpuMs;
    long maxRssKib;
    std::string title;
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
    std::exit(1);
}

class Display
{
public:
    Display()
    {
        int screenNumber = 0;
        m_c = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_c))
            fail("cannot connect to the X display (is DISPLAY set?)");
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        m_pidAtom = atom("_NET_WM_PID");
        m_protocolsAtom = atom("WM_PROTOCOLS");
        m_deleteAtom = atom("WM_DELETE_WINDOW");
        if (cardinal(m_root, atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW))
            fail("a window manager runs on this display; use one without");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);

        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_c, &xcb_damage_id);
        if (!damage || !damage->present)
            fail("the X server has no DAMAGE extension");
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            m_c, xcb_damage_query_version(m_c, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
        // Raw rectangles: one event per drawing, each with its place on the screen.
        xcb_damage_create(m_c, xcb_generate_id(m_c), m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_c);
    }
    ~Display() { xcb_disconnect(m_c); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // The first top-level window of the process that the server maps, or 0 when the
    // wait ends first (the process ended, or the deadline passed).
    xcb_window_t waitForMap(pid_t pid, Clock::time_point deadline)
    {
        xcb_window_t found = 0;
        wait(pid, deadline, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
                return false;
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (map->override_redirect || cardinal(map->window, m_pidAtom, XCB_ATOM_CARDINAL) != uint32_t(pid))
                return false;
            found = map->window;
            return true;
        });
        return found;
    }

    // Waits until something is drawn inside the window; false when the wait ends first.
    bool waitForPaint(pid_t pid, xcb_window_t window, Clock::time_point deadline)
    {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        if (!geometry)
            return false;
        // Without a window manager the window is a child of the root: its place is the screen's.
        const int left = geometry->x + geometry->border_width;
        const int top = geometry->y + geometry->border_width;
        const int right = left + geometry->width;
        const int bottom = top + geometry->height;
        std::free(geometry);
        return wait(pid, deadline, [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != m_damageEvent)
                return false;
            const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            const xcb_rectangle_t& r = damage->area;
            return r.x < right && r.x + r.width > left && r.y < bottom && r.y + r.height > top;
        });
    }

    // Reads and drops the events that came in, such as the damage of the last closed window.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_c))
            std::free(event);
    }

    std::string title(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string value;
        if (reply && reply->format == 8)
            value.assign(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    void close(xcb_window_t window)
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocolsAtom;
        message.data.data32[0] = m_deleteAtom;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(m_c);
    }

private:
    // Reads events until `done` accepts one (true), the process ends or the deadline
    // passes (false).
    template <typename Done>
    bool wait(pid_t pid, Clock::time_point deadline, Done done)
    {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                const bool accepted = done(event);
                std::free(event);
                if (accepted)
                    return true;
            }
            if (xcb_connection_has_error(m_c))
                fail("lost the X display");
            if (Clock::now() > deadline || waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            pollfd fd = { xcb_get_file_descriptor(m_c), POLLIN, 0 };
            poll(&fd, 1, 10);
        }
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        if (!reply)
            fail(std::string("cannot intern ") + name);
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }

    std::optional<uint32_t> cardinal(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t* reply
            = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, window, property, type, 0, 1), nullptr);
        std::optional<uint32_t> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            value = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = 0;
    xcb_atom_t m_protocolsAtom = 0;
    xcb_atom_t m_deleteAtom = 0;
    uint8_t m_damageEvent = 0;
};

Run runOnce(Display& display, const std::string& program)
{
    char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
    pid_t pid = 0;
    display.drain();
    const Clock::time_point start = Clock::now();
    // ru_maxrss is a maximum that also covers the memory the child started with, which
    // is this small program's: far below any Qt program's.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        fail("cannot start " + program);
    const xcb_window_t window = display.waitForMap(pid, start + showDeadline);
    const Clock::time_point shown = Clock::now();
    const bool painted = window && display.waitForPaint(pid, window, start + showDeadline);
    const Clock::time_point firstFrame = Clock::now();
    if (!painted) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        fail(program + (window ? " drew nothing in its window" : " showed no window"));
    }
    const std::string title = display.title(window);
    display.close(window);

    int status = 0;
    rusage usage = {};
    const Clock::time_point deadline = Clock::now() + endDeadline;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            fail(program + " did not end after its window was closed");
        }
        usleep(5000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(program + " did not end with status 0 after its window was closed");
    using Ms = std::chrono::duration<double, std::milli>;
    const auto cpu = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    return { Ms(shown - start).count(), Ms(firstFrame - start).count(), Ms(cpu).count(), usage.ru_maxrss, title };
}

template <typename T>
T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: bench_startup RUNS PROGRAM...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> programs(argv + 2, argv + argc);
    Display display;
    std::vector<std::vector<Run>> results(programs.size());
    for (const std::string& program : programs)
        runOnce(display, program);
    for (int i = 0; i < runs; ++i)
        for (size_t p = 0; p < programs.size(); ++p)
            results[p].push_back(runOnce(display, programs[p]));

    for (size_t p = 0; p < programs.size(); ++p) {
        std::vector<double> times;
        std::vector<double> painted;
        std::vector<double> cpu;
        std::vector<long> rss;
        for (const Run& run : results[p]) {
            times.push_back(run.startupMs);
            painted.push_back(run.paintedMs);
            cpu.push_back(run.cpuMs);
            rss.push_back(run.maxRssKib);
        }
        std::printf("%s runs=%d startup_ms_median=%.1f startup_ms_min=%.1f startup_ms_max=%.1f "
                    "painted_ms_median=%.1f painted_ms_min=%.1f painted_ms_max=%.1f "
                    "cpu_ms_median=%.1f maxrss_kib_median=%ld maxrss_kib_max=%ld window=\"%s\"\n",
            programs[p].c_str(), runs, median(times), *std::min_element(times.begin(), times.end()),
            *std::max_element(times.begin(), times.end()), median(painted),
            *std::min_element(painted.begin(), painted.end()), *std::max_element(painted.begin(), painted.end()),
            median(cpu), median(rss), *std::max_element(rss.begin(), rss.end()), results[p].front().title.c_str());
    }
    return 0;
}
