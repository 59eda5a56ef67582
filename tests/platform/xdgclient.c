/* A native Wayland program for the tests: one xdg-shell window that logs to
 * $QMLTEST_XDG_LOG the states each configure brings (a minimised window is
 * not told so under xdg-shell; a maximised one is) and its close request,
 * and exits 0 on that request. SIGTERM is logged too, and ends it with 143,
 * so a test tells a polite close from a signal. It also logs how many
 * sockets it inherited: the launcher's connections must not reach it. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { WIDTH = 160, HEIGHT = 90 };

static struct wl_compositor *compositor;
static struct wl_shm *shm;
static struct xdg_wm_base *wm_base;
static struct wl_surface *surface;
static struct wl_buffer *buffer;
static int out = -1;
static int closed;

/* Writes one log line in a single call. A line may have at most 158 characters: snprintf returns
   the uncut length, and with a longer line write would read beyond the array. Without a log file
   it does nothing. */
static void note(const char *line)
{
    if (out >= 0) {
        char text[160];
        const int length = snprintf(text, sizeof text, "%s\n", line);
        (void)!write(out, text, length);
    }
}

/* libwayland goes on waiting through an interrupted poll: end here. */
static void on_sigterm(int sig)
{
    (void)sig;
    /* A ready-made line and bare write and _exit, because a handler may interrupt the program
       anywhere and snprintf or exit are not allowed there. The terminating zero is left out of the
       count. */
    static const char line[] = "sigterm\n";
    if (out >= 0)
        (void)!write(out, line, sizeof line - 1);
    _exit(143);
}

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                   uint32_t version)
{
    (void)data;
    (void)version;
    /* Runs once per announced global during the roundtrip in main. The versions bound here also
       limit the events that can arrive: at version 1 the shell sends a toplevel only configure and
       close. */
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

/* Nothing to do, but libwayland needs a function for an event that can arrive. */
static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void *data, struct xdg_wm_base *base, uint32_t serial)
{
    (void)data;
    /* The answer must carry the same serial; a compositor may take a client that does not answer
       for hung. It goes out only while main is dispatching. */
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

/* A grey picture, so the compositor maps the window. */
static struct wl_buffer *make_buffer(void)
{
    /* Four bytes a pixel: 160 * 4 = 640 bytes a row, and 640 * 90 = 57600 for the picture. */
    const int stride = WIDTH * 4, size = stride * HEIGHT;
    const int fd = memfd_create("qmltest-xdg", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) < 0)
        return NULL;
    void *pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED)
        return NULL;
    /* Each colour byte gets 0x80, a middle grey; the fourth byte of XRGB8888 is ignored. */
    memset(pixels, 0x80, size);
    munmap(pixels, size);
    struct wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    struct wl_buffer *buffer = wl_shm_pool_create_buffer(pool, 0, WIDTH, HEIGHT, stride, WL_SHM_FORMAT_XRGB8888);
    /* The buffer keeps the pool's memory alive, and libwayland duplicates the descriptor when it
       queues the request, so both can go before the compositor has seen them. */
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

static void surface_configure(void *data, struct xdg_surface *xdg_surface, uint32_t serial)
{
    (void)data;
    /* The acknowledgement has to come before the commit that answers this configure. The
       toplevel's own configure arrives first, so its states are already in the log here. */
    xdg_surface_ack_configure(xdg_surface, serial);
    /* A buffer may be attached only after the first configure, so it is made here and not in main.
       Later configures commit the same buffer again, whatever size was proposed. */
    if (!buffer) {
        buffer = make_buffer();
        wl_surface_attach(surface, buffer, 0, 0);
    }
    wl_surface_damage(surface, 0, 0, WIDTH, HEIGHT);
    wl_surface_commit(surface);
}

static const struct xdg_surface_listener surface_listener = {surface_configure};

static void toplevel_configure(void *data, struct xdg_toplevel *toplevel, int32_t width, int32_t height,
                               struct wl_array *states)
{
    (void)data;
    (void)toplevel;
    (void)width;
    (void)height;
    /* States outside the three are passed over. With each of the three given once, the line is 9 +
       10 + 10 + 11 = 40 characters, well inside the array. */
    char line[128] = "configure";
    const uint32_t *state;
    wl_array_for_each(state, states) {
        if (*state == XDG_TOPLEVEL_STATE_MAXIMIZED)
            strcat(line, " maximized");
        else if (*state == XDG_TOPLEVEL_STATE_ACTIVATED)
            strcat(line, " activated");
        else if (*state == XDG_TOPLEVEL_STATE_FULLSCREEN)
            strcat(line, " fullscreen");
    }
    note(line);
}

static void toplevel_close(void *data, struct xdg_toplevel *toplevel)
{
    (void)data;
    (void)toplevel;
    note("close");
    /* Only sets the flag; the loop in main sees it when the current dispatch returns, and the
       cleanup follows. */
    closed = 1;
}

/* The last two events belong to later versions of the protocol than the one bound, so their empty
   places are not called. */
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close, NULL, NULL};

static int inherited_sockets(void)
{
    DIR *fds = opendir("/proc/self/fd");
    int count = 0;
    struct dirent *entry;
    while (fds && (entry = readdir(fds))) {
        char path[300], target[64] = "";
        snprintf(path, sizeof path, "/proc/self/fd/%s", entry->d_name);
        /* The directory's own descriptor is skipped. readlink adds no terminating zero, so one
           byte less is offered and the zeroed array supplies it. "." and ".." are no links and
           drop out because readlink fails. */
        if (atoi(entry->d_name) != dirfd(fds) && readlink(path, target, sizeof target - 1) > 0
            && strncmp(target, "socket:", 7) == 0)
            ++count;
    }
    if (fds)
        closedir(fds);
    return count;
}

int main(int argc, char **argv)
{
    (void)argc;
    /* Counted first, since connecting to the compositor opens a socket of this program's own. */
    const int sockets = inherited_sockets();
    const char *log = getenv("QMLTEST_XDG_LOG");
    /* Appending lets several runs share one log without overwriting each other's lines. */
    out = log ? open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644) : -1;
    char line[64];
    snprintf(line, sizeof line, "inherited sockets: %d", sockets);
    note(line);
    struct sigaction action = {0};
    action.sa_handler = on_sigterm;
    sigaction(SIGTERM, &action, NULL);

    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        note("no compositor");
        return 2;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* The globals are announced before the roundtrip ends, so a pointer still null after it means
       the compositor does not offer that interface. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base) {
        note("no xdg-shell");
        return 2;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface *xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg_surface, &surface_listener, NULL);
    struct xdg_toplevel *toplevel = xdg_surface_get_toplevel(xdg_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    char title[64];
    snprintf(title, sizeof title, "qmltest xdg %d", (int)getpid());
    xdg_toplevel_set_title(toplevel, title);
    /* The program's own name, which is how the wlroots route finds it. */
    const char *name = strrchr(argv[0], '/');
    /* "/tmp/t/window" gives "window"; a name without a slash is used whole. */
    xdg_toplevel_set_app_id(toplevel, name ? name + 1 : argv[0]);
    /* A commit without a buffer asks for the first configure; without it the compositor would
       never send one and the window would not appear. */
    wl_surface_commit(surface);
    /* Logged before the first dispatch, so this line does not yet mean that the window is mapped. */
    note("started");

    /* Each dispatch blocks until events come and runs their listeners. -1 means the connection
       broke, which ends the program with 1 instead of 0. */
    while (!closed && wl_display_dispatch(display) != -1) {
    }
    /* Everything handed back, so a leak checker has nothing to say. */
    xdg_toplevel_destroy(toplevel);
    xdg_surface_destroy(xdg_surface);
    wl_surface_destroy(surface);
    if (buffer)
        wl_buffer_destroy(buffer);
    xdg_wm_base_destroy(wm_base);
    wl_shm_destroy(shm);
    wl_compositor_destroy(compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return closed ? 0 : 1;
}
