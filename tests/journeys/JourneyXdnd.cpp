/*
 * Plays the source side of an XDND drag, so that a journey can drop a file on a window from
 * another X client. Each pointer step injected through XTest is followed by an XDND message to the
 * window beneath, and the next step waits for its answer. While waiting, the same loop hands out
 * the file's URI to whoever converts the selection. The source must be opened before it is moved,
 * and the drop relies on the target and the acceptance left by the last move.
 */
#include "tests/journeys/JourneyXdnd.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace tarvo::journey {
namespace {

// The protocol version offered: what current toolkits speak.
constexpr long XdndVersion = 5;
// A bound for one answer of the target: only a hang reaches it.
constexpr auto AnswerBound = std::chrono::seconds(30);

// "file://" and the path with what a URI cannot hold escaped.
std::string FileUri(const fs::path& AFile) {
    std::string out = "file://";
    for (const unsigned char c : fs::absolute(AFile).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            char b[4];
            std::snprintf(b, sizeof b, "%%%02X", c);
            out += b;
        }
    }
    return out;
}

// One drag from one window. The display is borrowed and must outlive the object, whose destructor
// still talks to it.
class TXdndSource {
  public:
    TXdndSource(Display* ADpy, const std::string& AUriList) : D(ADpy), UriList(AUriList) {
        Root = DefaultRootWindow(D);
        const auto atom = [&](const char* n) { return XInternAtom(D, n, False); };
        AtAware = atom("XdndAware");
        AtSelection = atom("XdndSelection");
        AtEnter = atom("XdndEnter");
        AtPosition = atom("XdndPosition");
        AtStatus = atom("XdndStatus");
        AtLeave = atom("XdndLeave");
        AtDrop = atom("XdndDrop");
        AtFinished = atom("XdndFinished");
        AtActionCopy = atom("XdndActionCopy");
        AtUriType = atom("text/uri-list");
        AtStamp = atom("TARVO_JOURNEY_STAMP");
    }
    ~TXdndSource() {
        if (Source) XDestroyWindow(D, Source);
        XFlush(D);
    }

    // The icon's window at AAt, owner of the drag's selection.
    void Open(TPoint AAt) {
        XSetWindowAttributes a{};
        // Keeps the window manager from moving or framing the icon, so it stays where the press
        // will land.
        a.override_redirect = True;
        a.background_pixel = 0x3070c0;
        // The button pressed on it grabs the pointer for it, as a drag
        // source holds it: the target sees the drag, not the button.
        a.event_mask = PropertyChangeMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        // Centred on the point: for (100, 100) the window covers 92 to 107 on both axes.
        Source = XCreateWindow(D, Root, AAt.X - 8, AAt.Y - 8, 16, 16, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        XMapRaised(D, Source);
        // Needs the window and its PropertyChangeMask first. The selection is owned from this real
        // server time, and the position and drop messages carry the same one.
        Now = ServerTime();
        XSetSelectionOwner(D, AtSelection, Source, Now);
        XFlush(D);
    }

    // The pointer to AAt; the target under it told where the drag is.
    bool MoveTo(TPoint AAt, std::string& AWhy) {
        XTestFakeMotionEvent(D, -1, AAt.X, AAt.Y, CurrentTime);
        XFlush(D);
        const ::Window w = AwareWindowAt(AAt);
        // Enter and leave are sent only when the window changes. A new target has accepted nothing
        // until it answers a position.
        if (w != Target) {
            if (Target) Send(AtLeave, {long(Source), 0, 0, 0, 0});
            Target = w;
            Accepted = false;
            // The version sits in the top byte. The low bit stays clear because the one type
            // offered fits in the message itself.
            if (Target) Send(AtEnter, {long(Source), XdndVersion << 24, long(AtUriType), 0, 0});
        }
        // Crossing windows that take no drops is no failure; only a drop there is.
        if (!Target) return true;
        // x goes in the upper 16 bits, y in the lower: (300, 200) is sent as 0x012C00C8.
        Send(AtPosition, {long(Source), 0, long(AAt.X) << 16 | long(AAt.Y), long(Now), long(AtActionCopy)});
        XClientMessageEvent status{};
        if (!Await(AtStatus, status)) {
            AWhy = "the window under the pointer never answered where the drag is";
            return false;
        }
        Accepted = (status.data.l[1] & 1) != 0;
        return true;
    }

    bool DropHere(std::string& AWhy) {
        if (!Target) {
            AWhy = "no window that takes drops is under the pointer";
            return false;
        }
        if (!Accepted) {
            // Ends the drag for the target, which would otherwise still believe it is hovered.
            Send(AtLeave, {long(Source), 0, 0, 0, 0});
            AWhy = "the window under the pointer refuses the file";
            return false;
        }
        Send(AtDrop, {long(Source), 0, long(Now), 0, 0});
        XClientMessageEvent finished{};
        if (!Await(AtFinished, finished)) {
            AWhy = "the window never said it finished with the drop";
            return false;
        }
        if (!(finished.data.l[1] & 1)) {
            AWhy = "the window finished without taking the drop";
            return false;
        }
        return true;
    }

  private:
    // A time stamp of the server: the time of a change to our own window.
    ::Time ServerTime() {
        const unsigned char none = 0;
        // Writing even zero bytes raises a PropertyNotify, and its time is what is wanted.
        // XWindowEvent blocks for it and leaves other events queued.
        XChangeProperty(D, Source, AtStamp, XA_STRING, 8, PropModeReplace, &none, 0);
        XEvent e;
        XWindowEvent(D, Source, PropertyChangeMask, &e);
        return e.xproperty.time;
    }

    // The innermost window under the point that says it takes drops.
    ::Window AwareWindowAt(TPoint AAt) {
        ::Window w = Root, found = 0;
        // Descends from the root one child at a time and stops at the first window carrying
        // XdndAware. A window manager's frame may lie between the root and the program's window,
        // so looking at the root's children alone would not do.
        for (int depth = 0; depth < 32; ++depth) {
            int x = 0, y = 0;
            ::Window child = 0;
            if (!XTranslateCoordinates(D, Root, w, AAt.X, AAt.Y, &x, &y, &child) || !child) break;
            // Near the start the icon itself is under the pointer, and it must not become its own
            // target.
            if (child == Source) break;
            Atom type = 0;
            int format = 0;
            unsigned long n = 0, after = 0;
            unsigned char* data = nullptr;
            // Only the property's presence counts: a missing one still returns Success, but with
            // type None.
            if (XGetWindowProperty(D, child, AtAware, 0, 1, False, AnyPropertyType, &type, &format, &n, &after,
                                   &data) == Success &&
                type != None)
                found = child;
            if (data) XFree(data);
            if (found) break;
            w = child;
        }
        return found;
    }

    // AData holds at most five values, the size of data.l. With an empty event mask the server
    // delivers to the client that created the window.
    void Send(Atom AType, std::initializer_list<long> AData) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = Target;
        e.xclient.message_type = AType;
        e.xclient.format = 32;
        int i = 0;
        for (long v : AData)
            e.xclient.data.l[i++] = v;
        XSendEvent(D, Target, False, NoEventMask, &e);
        XFlush(D);
    }

    // Serves the target's requests for the file's name until a message of
    // AType comes from it.
    bool Await(Atom AType, XClientMessageEvent& AOut) {
        const auto until = std::chrono::steady_clock::now() + AnswerBound;
        while (std::chrono::steady_clock::now() < until) {
            // The short poll lets the deadline be checked even when no event arrives.
            if (!XPending(D)) {
                pollfd p{ConnectionNumber(D), POLLIN, 0};
                ::poll(&p, 1, 20);
                continue;
            }
            XEvent e;
            XNextEvent(D, &e);
            // A target may ask for the data before it answers; without serving it here, both sides
            // would wait for each other.
            if (e.type == SelectionRequest) {
                Serve(e.xselectionrequest);
            } else if (e.type == ClientMessage && e.xclient.message_type == AType) {
                AOut = e.xclient;
                return true;
            }
        }
        return false;
    }

    void Serve(const XSelectionRequestEvent& R) {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = R.requestor;
        reply.xselection.selection = R.selection;
        reply.xselection.target = R.target;
        reply.xselection.time = R.time;
        // None tells the requestor it was refused, and it stays so for anything but the URI list.
        reply.xselection.property = None;
        if (R.selection == AtSelection && R.target == AtUriType) {
            // Older clients may name no property; the target atom then serves as its name.
            const Atom property = R.property != None ? R.property : R.target;
            // Written before the notify goes out, since the requestor reads the property on
            // receiving it.
            XChangeProperty(D, R.requestor, property, AtUriType, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(UriList.data()), int(UriList.size()));
            reply.xselection.property = property;
        }
        XSendEvent(D, R.requestor, False, NoEventMask, &reply);
        XFlush(D);
    }

    Display* D;
    std::string UriList;
    ::Window Root = 0, Source = 0, Target = 0;
    ::Time Now = CurrentTime;
    bool Accepted = false;
    Atom AtAware, AtSelection, AtEnter, AtPosition, AtStatus, AtLeave, AtDrop, AtFinished, AtActionCopy, AtUriType, AtStamp;
};

} // namespace

bool DropFileFromOutside(const std::string& ADisplay, const fs::path& AFile, TPoint AFrom, TPoint ATo,
                         std::string& AWhy) {
    Display* d = XOpenDisplay(ADisplay.c_str());
    if (!d) {
        AWhy = "cannot open the display " + ADisplay;
        return false;
    }
    bool ok = false;
    {
        // The inner scope destroys the source before the display closes. Lines of a URI list end
        // in CR LF.
        TXdndSource source(d, FileUri(AFile) + "\r\n");
        source.Open(AFrom);
        // The pointer must be on the icon before the press, or another window would get the
        // button.
        XTestFakeMotionEvent(d, -1, AFrom.X, AFrom.Y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XFlush(d);
        // At a hand's pace, a few pixels a step, and held still over the
        // target for a moment before the button is let go.
        const int dx = ATo.X - AFrom.X, dy = ATo.Y - AFrom.Y;
        // A drag of 600 by 100 pixels takes 50 steps of 12; a short one still takes 8.
        const int steps = std::max(8, std::max(std::abs(dx), std::abs(dy)) / 12);
        ok = true;
        for (int i = 1; i <= steps && ok; ++i) {
            // Multiplying before dividing makes the last step land exactly on ATo.
            ok = source.MoveTo({AFrom.X + dx * i / steps, AFrom.Y + dy * i / steps}, AWhy);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 3 && ok; ++i) {
            // Shifts by 0, 1, 0 pixels, so the pointer really moves yet ends on ATo.
            ok = source.MoveTo({ATo.X + (i % 2), ATo.Y}, AWhy);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Released even after a failed step, so the button does not stay held on the display.
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XFlush(d);
        if (ok) ok = source.DropHere(AWhy);
    }
    XCloseDisplay(d);
    return ok;
}

} // namespace tarvo::journey
