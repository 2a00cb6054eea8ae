/* Starts a program and prints the seconds until it maps its first
   top-level window (a MapNotify on the root window of a window that is not
   override-redirect), then ends it. Usage: map_probe [-t timeout] prog args... */
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Measures start-up by listening for map events on the root window while the program runs as a
   child process. main subscribes first, forks, then alternates between draining X events, checking
   that the child is alive and sleeping briefly. Whether a window came or the time ran out, the
   child is stopped and reaped before the result is printed. */
static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    double timeout = 30;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-t") == 0) {
        timeout = atof(argv[2]);
        first = 3;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: %s [-t timeout] program [args...]\n", argv[0]);
        return 2;
    }
    Display *dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        fprintf(stderr, "map_probe: no X display\n");
        return 2;
    }
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    /* The subscription must have reached the server before the fork, or a fast program could map
       its window unnoticed. */
    XSync(dpy, False);
    double t0 = now();
    pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[first], argv + first);
        /* _exit leaves the stdio buffers and the X connection copied from the parent alone; the
           parent then sees a child that ended without a window. */
        _exit(127);
    }
    int fd = ConnectionNumber(dpy), mapped = 0;
    double t1 = t0;
    while (!mapped && now() - t0 < timeout) {
        /* Events Xlib has already read no longer make the socket readable, so the queue is emptied
           before select sleeps. */
        while (!mapped && XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && !ev.xmap.override_redirect) {
                t1 = now();
                mapped = 1;
            }
        }
        if (mapped) break;
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "map_probe: %s ended without mapping a window\n", argv[first]);
            return 1;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        /* At most 10 ms asleep, so a dead child or the timeout is noticed soon; select may change
           tv, hence a fresh one each round. */
        struct timeval tv = {0, 10000};
        select(fd + 1, &fds, NULL, NULL, &tv);
    }
    kill(pid, SIGTERM);
    double t2 = now();
    while (waitpid(pid, NULL, WNOHANG) != pid) {
        if (now() - t2 > 5) {
            kill(pid, SIGKILL);
            waitpid(pid, NULL, 0);
            break;
        }
        usleep(10000);
    }
    XCloseDisplay(dpy);
    if (!mapped) {
        fprintf(stderr, "map_probe: no window within %g s\n", timeout);
        return 1;
    }
    printf("%.4f\n", t1 - t0);
    return 0;
}
