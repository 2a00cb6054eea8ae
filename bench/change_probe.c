/* Presses a key (through XTEST, as a user would) and prints the seconds
   until a region of the screen has changed and then stayed still for 0.2 s
   (the time of its last change). Usage:
   change_probe [-t timeout] x y width height keysym... (for example
   Control_L Down); the keys are pressed in order and released in reverse. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static int same(XImage *a, XImage *b)
{
    for (int y = 0; y < a->height; y++) {
        for (int x = 0; x < a->width; x++) {
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) {
                return 0;
            }
        }
    }
    return 1;
}

int main(int argc, char **argv)
{
    double timeout = 10;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "-t") == 0) {
        timeout = atof(argv[2]);
        first = 3;
    }
    if (argc - first < 5) {
        fprintf(stderr, "usage: change_probe [-t timeout] x y width height keysym...\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "change_probe: no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    int x = atoi(argv[first]), y = atoi(argv[first + 1]);
    unsigned w = atoi(argv[first + 2]), h = atoi(argv[first + 3]);
    int nkeys = argc - first - 4;
    KeyCode keys[8];
    for (int i = 0; i < nkeys && i < 8; i++) {
        keys[i] = XKeysymToKeycode(d, XStringToKeysym(argv[first + 4 + i]));
    }
    XImage *before = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
    double t0 = now();
    for (int i = 0; i < nkeys; i++) {
        XTestFakeKeyEvent(d, keys[i], True, CurrentTime);
    }
    for (int i = nkeys - 1; i >= 0; i--) {
        XTestFakeKeyEvent(d, keys[i], False, CurrentTime);
    }
    XFlush(d);
    double t = 0, last = -1;
    for (;;) {
        XImage *img = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
        t = now() - t0;
        if (!same(before, img)) {
            last = t;
            XDestroyImage(before);
            before = img;
        } else {
            XDestroyImage(img);
        }
        if ((last >= 0 && t - last > 0.2) || t > timeout) {
            break;
        }
    }
    t = last >= 0 ? last : t;
    printf("%.4f\n", t);
    XDestroyImage(before);
    XCloseDisplay(d);
    return t > timeout;
}
