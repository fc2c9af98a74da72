// The reference of the output program's benchmark: the least a program can do
// for the same work, in plain Xlib and OpenGL. One 1920 x 1080 window; every
// 20 ms it takes a new frame of slot argv[1] through the same slot routine,
// uploads it into a texture and draws it over the window, then swaps.
// SIGTERM ends it.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sharedframes/uSharedFramesDefs.h"

namespace {
volatile std::sig_atomic_t Stop = 0;
void OnTerm(int) {
    Stop = 1;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::signal(SIGTERM, OnTerm);
    std::string error;
    auto slot = tarvo::TSharedFrameSlot::Open("", std::atoi(argv[1]), &error);
    Display* d = XOpenDisplay(nullptr);
    if (!slot || !d) return 3;
    int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* vi = glXChooseVisual(d, DefaultScreen(d), attrs);
    if (!vi) return 4;
    const int W = 1920, H = 1080;
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(d, RootWindow(d, vi->screen), vi->visual, AllocNone);
    const Window win = XCreateWindow(d, RootWindow(d, vi->screen), 0, 0, W, H, 0, vi->depth, InputOutput,
                                     vi->visual, CWColormap, &swa);
    XMapWindow(d, win);
    GLXContext ctx = glXCreateContext(d, vi, nullptr, True);
    glXMakeCurrent(d, win, ctx);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glEnable(GL_TEXTURE_2D);
    std::vector<uint8_t> pixels;
    int32_t fw = 0, fh = 0, tw = 0, th = 0;
    auto next = std::chrono::steady_clock::now();
    while (!Stop) {
        next += std::chrono::milliseconds(20);
        if (slot->Paint(W, H, pixels, fw, fh) && fw > 0 && fh > 0) {
            if (fw != tw || fh != th)
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, fw, fh, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            else
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            tw = fw;
            th = fh;
        }
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (tw > 0) {
            glBegin(GL_QUADS);
            glTexCoord2f(0, 0);
            glVertex2f(-1, -1);
            glTexCoord2f(1, 0);
            glVertex2f(1, -1);
            glTexCoord2f(1, 1);
            glVertex2f(1, 1);
            glTexCoord2f(0, 1);
            glVertex2f(-1, 1);
            glEnd();
        }
        glXSwapBuffers(d, win);
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        std::this_thread::sleep_until(next);
    }
    glXMakeCurrent(d, None, nullptr);
    glXDestroyContext(d, ctx);
    XCloseDisplay(d);
    return 0;
}
