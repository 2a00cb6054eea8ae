/* Watches a region of the screen from before a program starts and prints
   the time (seconds since the epoch) of the region's last change before it
   stays still for 0.3 s: the moment the program's first screen of values
   is drawn. Changes of a few pixels (a blinking text cursor) are not
   counted. With a click point, the point is
   clicked (through XTEST, as a user would) as soon as the window paints
   there and at the check point, and again every 0.02 s until the pixel at the check
   point changes (a program that opens on another page needs a click on
   its tab before it shows its values; the tab marks itself chosen). Usage:
   paint_probe x y width height [click-x click-y check-x check-y] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double wall_now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* Whether b differs from a by more than a text cursor: a blinking cursor
   (or a caret moved) is not the screen being drawn. */
static int same(XImage *a, XImage *b)
{
    long differ = 0, most = (long) a->width * a->height / 200;
    for (int y = 0; y < a->height; y++) {
        for (int x = 0; x < a->width; x++) {
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y) && ++differ > most) {
                return 0;
            }
        }
    }
    return 1;
}

static unsigned long pixel_at(Display *d, Window root, int x, int y)
{
    XImage *img = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

int main(int argc, char **argv)
{
    if (argc != 5 && argc != 9) {
        fprintf(stderr, "usage: paint_probe x y width height [click-x click-y check-x check-y]\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "paint_probe: no display\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    int x = atoi(argv[1]), y = atoi(argv[2]);
    unsigned w = atoi(argv[3]), h = atoi(argv[4]);
    int click = argc == 9, cx = 0, cy = 0, kx = 0, ky = 0;
    if (click) {
        cx = atoi(argv[5]), cy = atoi(argv[6]), kx = atoi(argv[7]), ky = atoi(argv[8]);
    }
    double t0 = wall_now(), clicked = -1;
    unsigned long bare = click ? pixel_at(d, root, cx, cy) : 0, unchosen = 0;
    unsigned long bare_check = click ? pixel_at(d, root, kx, ky) : 0;
    XImage *before = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
    double last = -1;
    for (;;) {
        if (click && clicked >= 0 && pixel_at(d, root, kx, ky) != unchosen) {
            click = 0;
        } else if (click && (clicked >= 0 ? wall_now() - t0 - clicked > 0.02
                                          : pixel_at(d, root, cx, cy) != bare &&
                                                pixel_at(d, root, kx, ky) != bare_check)) {
            if (clicked < 0) unchosen = pixel_at(d, root, kx, ky);
            XTestFakeMotionEvent(d, -1, cx, cy, CurrentTime);
            XTestFakeButtonEvent(d, 1, True, CurrentTime);
            XTestFakeButtonEvent(d, 1, False, CurrentTime);
            XFlush(d);
            clicked = wall_now() - t0;
        }
        XImage *img = XGetImage(d, root, x, y, w, h, AllPlanes, ZPixmap);
        double t = wall_now() - t0;
        if (!same(before, img)) {
            last = t;
            if (getenv("PAINT_PROBE_LOG") != NULL) {
                char name[64];
                snprintf(name, sizeof name, "%s/%.4f.ppm", getenv("PAINT_PROBE_LOG"), t);
                FILE *f = fopen(name, "w");
                if (f) {
                    fprintf(f, "P6 %u %u 255\n", w, h);
                    for (unsigned yy = 0; yy < h; yy++)
                        for (unsigned xx = 0; xx < w; xx++) {
                            unsigned long p = XGetPixel(img, xx, yy);
                            fputc((p >> 16) & 255, f); fputc((p >> 8) & 255, f); fputc(p & 255, f);
                        }
                    fclose(f);
                }
            }
            XDestroyImage(before);
            before = img;
        } else {
            XDestroyImage(img);
        }
        if ((last >= 0 && !click && t - last > 0.3) || t > 20) {
            break;
        }
    }
    XDestroyImage(before);
    XCloseDisplay(d);
    printf("%.6f\n", last >= 0 ? t0 + last : 0);
    return last >= 0 ? 0 : 1;
}
