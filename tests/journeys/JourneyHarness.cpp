/*
 * Drives a desktop program as a person would, on a private X server and a private JACK dummy
 * server, and measures what it shows and plays. SetUp makes a folder for the test, then starts the
 * X server, the JACK server and a copy of the bundle, in that order; StartProgram launches the
 * program with an environment that points at them. Input goes in as XTest events, pictures come
 * back from the root window, sound through a ring that JACK's thread fills. Waits poll a condition
 * under a time bound and record a failure when it passes. TearDown quits the program before it
 * takes the servers down.
 */
#include "tests/journeys/JourneyHarness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <thread>

#include "tests/support/private_bundle.h"
#include "tests/support/private_shm.h"
#include "tests/support/private_xvfb.h"

// POSIX leaves this declaration to the program. TChild::Start builds the child's environment from
// it.
extern char** environ;

namespace tarvo::journey {

namespace {

// How often a wait looks again. Only the pace of polling: no wait ends on it.
constexpr auto PollPeriod = 20ms;
// The private screen. The program centres its first window on it.
constexpr int ScreenWidth = 1600, ScreenHeight = 1000;

// Installed by StartX. Xlib's default handler ends the process on a protocol error; with this one
// the failing call just reports failure to its caller, which skips the window.
int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0; // a window may go between listing it and asking about it
}

// Compares channel by channel, and a difference equal to the tolerance still matches: with
// tolerance 2, the values 10 and 12 are the same and 10 and 13 are not.
bool SameColour(const uint8_t* a, const uint8_t* b, int tolerance) {
    return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
           std::abs(a[2] - b[2]) <= tolerance;
}

// Cuts a rectangle to a picture of w by h. {-5, 10, 20, 20} on 100 by 25 becomes {0, 10, 15, 15}.
// A rectangle wholly outside gets a width or height of 0, so loops over the result do not run.
TRect Clip(const TRect& r, int w, int h) {
    const int x0 = std::max(0, r.X), y0 = std::max(0, r.Y);
    const int x1 = std::min(w, r.X + r.W), y1 = std::min(h, r.Y + r.H);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// PNG stores its integers with the highest byte first, whatever the machine's own order: 258
// becomes 00 00 01 02.
void PutBigEndian(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(char((v >> shift) & 0xFF));
}

// Appends one chunk: length, four-letter type, data, checksum. The type must have four characters,
// as that many are read from it.
void PngChunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, while the checksum below covers the type as well; a reader
    // rejects the chunk if the two are mixed up.
    PutBigEndian(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    PutBigEndian(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

} // namespace

// --- Pictures ---------------------------------------------------------------

uint32_t TShot::Pixel(int x, int y) const {
    // Outside the picture reads as black, which a caller cannot tell from a black pixel. Code that
    // counts pixels therefore clips its area first.
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
    // Rows lie top to bottom without padding, three bytes to a pixel: in a picture 10 wide, pixel
    // (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
    const uint8_t* p = &Rgb[(size_t(y) * Width + x) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Returns only the part of r inside the picture, so the result may be smaller than asked, and its
// (0, 0) is the clipped corner, not r's.
TShot TShot::Crop(const TRect& r) const {
    const TRect c = Clip(r, Width, Height);
    TShot out;
    out.Width = c.W;
    out.Height = c.H;
    out.Rgb.resize(size_t(c.W) * c.H * 3);
    for (int y = 0; y < c.H; ++y)
        std::memcpy(&out.Rgb[size_t(y) * c.W * 3], &Rgb[(size_t(c.Y + y) * Width + c.X) * 3], size_t(c.W) * 3);
    return out;
}

// Builds the whole file in memory and writes it once. An empty picture, as a failed Grab returns,
// gives false and no file.
bool TShot::SavePng(const fs::path& file) const {
    if (Width <= 0 || Height <= 0) return false;
    // Filter 0 (none) before every row.
    std::string raw;
    // One byte more per row than the pixels need, for the row's filter byte.
    raw.reserve(size_t(Height) * (size_t(Width) * 3 + 1));
    for (int y = 0; y < Height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(&Rgb[size_t(y) * Width * 3]), size_t(Width) * 3);
    }
    // The bound is the worst case for data that does not compress. compress2 then overwrites
    // packedSize with the length really used, and the buffer is cut to it below.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    PutBigEndian(header, uint32_t(Width));
    PutBigEndian(header, uint32_t(Height));
    // The length is given because the text holds zero bytes; without it the string would end after
    // the first two.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB, no interlace
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed);
    PngChunk(png, "IEND", {});
    std::ofstream out(file, std::ios::binary);
    out.write(png.data(), std::streamsize(png.size()));
    // A stream that failed to open stays failed through the write, so opening needs no check of
    // its own.
    return bool(out);
}

// Counts the pixels of r that differ by more than the tolerance in some channel. Pictures of
// different sizes count as different over all of r, unclipped, so a failed grab compared with a
// real one reads as a change.
int DifferentPixels(const TShot& a, const TShot& b, const TRect& r, int tolerance) {
    if (a.Width != b.Width || a.Height != b.Height) return std::max(0, r.W) * std::max(0, r.H);
    const TRect c = Clip(r, a.Width, a.Height);
    int n = 0;
    for (int y = c.Y; y < c.Y + c.H; ++y)
        for (int x = c.X; x < c.X + c.W; ++x) {
            const size_t i = (size_t(y) * a.Width + x) * 3;
            if (!SameColour(&a.Rgb[i], &b.Rgb[i], tolerance)) ++n;
        }
    return n;
}

// The smallest rectangle around the pixels that changed, leaving out those in the ignore areas. An
// empty result means no change, but also pictures of different sizes, where DifferentPixels would
// report the full area instead.
TRect ChangedBounds(const TShot& a, const TShot& b, const TRect& r, int tolerance,
                    const std::vector<TRect>& ignore) {
    const auto ignored = [&](int x, int y) {
        for (const TRect& i : ignore)
            if (x >= i.X && y >= i.Y && x < i.X + i.W && y < i.Y + i.H) return true;
        return false;
    };
    if (a.Width != b.Width || a.Height != b.Height) return {};
    const TRect c = Clip(r, a.Width, a.Height);
    // Starts inverted, so the first changed pixel sets all four edges; x1 still at -1 after the
    // loop means there was none.
    int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
    for (int y = c.Y; y < c.Y + c.H; ++y)
        for (int x = c.X; x < c.X + c.W; ++x) {
            const size_t i = (size_t(y) * a.Width + x) * 3;
            if (SameColour(&a.Rgb[i], &b.Rgb[i], tolerance) || ignored(x, y)) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < 0) return {};
    // Both ends are pixels that changed, hence the + 1: changes in columns 10 to 14 are 5 wide.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The largest difference of a single channel, not their sum: 0x102030 and 0x132130 are 3 apart.
// Bits above the low 24 play no part.
int ColourDistance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int sh : {16, 8, 0})
        d = std::max(d, std::abs(int(a >> sh & 0xFF) - int(b >> sh & 0xFF)));
    return d;
}

// Finds a panel by its colour. It counts matching pixels for every row and every column, then
// takes the first and last ones with enough of them. With minRun 200 a row needs 200 matches and a
// column 50, so a few stray pixels of the same colour do not stretch the result. The matches need
// not be adjacent.
TRect ColourBounds(const TShot& s, const TRect& r, uint32_t rgb, int minRun) {
    const TRect c = Clip(r, s.Width, s.Height);
    const auto near = [rgb](uint32_t p) { return ColourDistance(p, rgb) <= 2; };
    std::vector<int> rows(size_t(std::max(0, c.H))), cols(size_t(std::max(0, c.W)));
    for (int y = c.Y; y < c.Y + c.H; ++y)
        for (int x = c.X; x < c.X + c.W; ++x)
            if (near(s.Pixel(x, y))) {
                ++rows[size_t(y - c.Y)];
                ++cols[size_t(x - c.X)];
            }
    // Indices within the clipped area; its corner is added back at the return. Rows or columns
    // between the first and the last belong to the result even when they fall short themselves,
    // such as where text crosses the panel.
    int y0 = -1, y1 = -1, x0 = -1, x1 = -1;
    for (int i = 0; i < c.H; ++i)
        if (rows[size_t(i)] >= minRun) {
            if (y0 < 0) y0 = i;
            y1 = i;
        }
    // A column crosses the panel's height, shorter than its width.
    for (int i = 0; i < c.W; ++i)
        if (cols[size_t(i)] >= minRun / 4) {
            if (x0 < 0) x0 = i;
            x1 = i;
        }
    if (y0 < 0 || x0 < 0) return {};
    return {c.X + x0, c.Y + y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The predicate gets the colour as 0xRRGGBB. Only pixels inside the picture are asked about, so
// the black that Pixel gives for the outside is not counted.
int CountPixels(const TShot& s, const TRect& r, const std::function<bool(uint32_t)>& pred) {
    const TRect c = Clip(r, s.Width, s.Height);
    int n = 0;
    for (int y = c.Y; y < c.Y + c.H; ++y)
        for (int x = c.X; x < c.X + c.W; ++x)
            if (pred(s.Pixel(x, y))) ++n;
    return n;
}

int TextPixels(const TShot& s, const TRect& r) {
    return CountPixels(s, r, [](uint32_t c) {
        // Brightness with weights 3, 6 and 1 for red, green and blue. White gives 255 and pure
        // green 153, both counted; pure red gives 76 and is not. Text here means bright pixels, so
        // dark letters on a light ground are not found.
        return (int(c >> 16 & 0xFF) * 3 + int(c >> 8 & 0xFF) * 6 + int(c & 0xFF)) / 10 >= 150;
    });
}

int ColouredPixels(const TShot& s, const TRect& r) {
    return CountPixels(s, r, [](uint32_t c) {
        const int R = int(c >> 16 & 0xFF), G = int(c >> 8 & 0xFF), B = int(c & 0xFF);
        const int hi = std::max({R, G, B}), lo = std::min({R, G, B});
        // The spread between the channels tells a colour from a grey: (200, 120, 130) spreads 80
        // and counts, (200, 180, 170) spreads 30 and does not, however bright it is.
        return hi >= 120 && hi - lo >= 60;
    });
}

// Joins picture lines that hold bright pixels into bands, one rectangle per band from top to
// bottom. Up to gap blank lines inside a band are bridged, so the dot of an i stays with its stem.
std::vector<TRect> TextRows(const TShot& s, const TRect& r, int gap) {
    const TRect c = Clip(r, s.Width, s.Height);
    std::vector<TRect> rows;
    int start = -1, last = -1, x0 = INT32_MAX, x1 = -1;
    // Runs one line past the bottom. That extra line counts as blank and closes a band that
    // touches the lower edge.
    for (int y = c.Y; y <= c.Y + c.H; ++y) {
        int lx0 = INT32_MAX, lx1 = -1;
        if (y < c.Y + c.H)
            for (int x = c.X; x < c.X + c.W; ++x)
                if (TextPixels(s, {x, y, 1, 1}) > 0) {
                    lx0 = std::min(lx0, x);
                    lx1 = x;
                }
        if (lx1 >= 0) {
            if (start < 0) start = y;
            last = y;
            x0 = std::min(x0, lx0);
            x1 = std::max(x1, lx1);
        } else if (start >= 0 && (y - last > gap || y == c.Y + c.H)) {
            rows.push_back({x0, start, x1 - x0 + 1, last - start + 1});
            start = -1;
            x0 = INT32_MAX;
            x1 = -1;
        }
    }
    return rows;
}

// --- Sound --------------------------------------------------------------------

double Rms(const std::vector<float>& x) {
    // No samples count as silence, which also keeps the division below from dividing by zero.
    if (x.empty()) return 0;
    double sum = 0;
    for (float v : x)
        sum += double(v) * v;
    return std::sqrt(sum / double(x.size()));
}

double ZeroCrossingFrequency(const std::vector<float>& x, double rate) {
    // The median spacing of the rising crossings: a block dropped under load
    // takes a crossing or two away, and decides nothing.
    std::vector<double> spacings;
    double last = -1;
    for (size_t i = 1; i < x.size(); ++i) {
        // A crossing counts when it goes from below zero to zero or above. Falling crossings are
        // left out, so one period of a plain tone gives one crossing.
        if (!(x[i - 1] < 0 && x[i] >= 0)) continue;
        // A straight line between the two samples places the crossing between frames: -0.25
        // followed by 0.75 crosses a quarter of a frame after the first. The divisor is above
        // zero, since the first sample is negative and the second is not.
        const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
        if (last >= 0) spacings.push_back(t - last);
        last = t;
    }
    // It takes two rising crossings to make a spacing; silence or a very short sound reports 0 Hz.
    if (spacings.empty()) return 0;
    std::nth_element(spacings.begin(), spacings.begin() + long(spacings.size() / 2), spacings.end());
    const double spacing = spacings[spacings.size() / 2];
    // Frames per second over frames per period: a spacing of 100 frames at 48000 Hz is 480 Hz.
    return spacing > 0 ? rate / spacing : 0;
}

// The strength of one frequency in the sound, by the Goertzel recurrence: a filter tuned to hz
// runs over the samples, and its last two states give the real and imaginary part of that one
// spectral line. This costs less than a full transform when a single tone is asked about.
double ToneAmplitude(const std::vector<float>& x, double rate, double hz) {
    const size_t n = x.size();
    if (n < 2) return 0;
    const double w = 2.0 * M_PI * hz / rate, coeff = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        // A Hann window, which fades both ends to zero. Without it a tone that does not fit a
        // whole number of periods into the recording would leak into other frequencies.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1));
        windowSum += hann;
        const double s = double(x[i]) * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    // Dividing by the window's sum undoes its damping, and the factor 2 adds the half of a sine's
    // strength that lies at the negative frequency. A sine of amplitude 0.5 at hz thus reads as
    // about 0.5, whatever its phase.
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

// The level of the middle block, so a few blocks with a dropout or a click do not move it. Samples
// left over after the last full block are ignored; a sound shorter than one block is measured
// whole.
double MedianBlockRms(const std::vector<float>& x, size_t blockFrames) {
    std::vector<double> levels;
    // A block size of 0 must not enter the loop, since the position would not advance.
    for (size_t at = 0; blockFrames > 0 && at + blockFrames <= x.size(); at += blockFrames)
        levels.push_back(Rms(std::vector<float>(x.begin() + long(at), x.begin() + long(at + blockFrames))));
    if (levels.empty()) return Rms(x);
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

TSound Analyse(const std::vector<float>& x, double rate) {
    TSound s;
    // Blocks of a twentieth of a second, 2400 frames at 48000 Hz. The peak below runs over every
    // sample instead, so a single click shows there though the level hides it.
    s.Rms = MedianBlockRms(x, size_t(rate / 20));
    for (float v : x)
        s.Peak = std::max(s.Peak, double(std::fabs(v)));
    s.Frequency = ZeroCrossingFrequency(x, rate);
    return s;
}

// --- Processes --------------------------------------------------------------

std::string FindOnPath(const std::string& program) {
    // Gives the folder that holds the program, not the program's own path. Empty means not found,
    // which SetUp uses to skip a test whose servers are not installed.
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    // In "/a:/b" the entries end at 2 and 5, and the position then becomes 6 and stops the loop. A
    // position equal to the size is still valid for substr and gives an empty entry, which is
    // skipped.
    while (at <= all.size()) {
        const size_t end = std::min(all.find(':', at), all.size());
        const std::string dir = all.substr(at, end - at);
        if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return dir;
        at = end + 1;
    }
    return {};
}

// True means that the fork succeeded, not that the program runs: a failed exec shows up later as
// exit status 127 from Wait.
bool TChild::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const fs::path& output) {
    // One object holds one process; starting again ends the earlier one and collects it first, or
    // its number would be lost.
    Kill();
    if (argv.empty()) return false;
    // Everything the child needs is made before the fork: between fork and
    // exec a process with threads may only make async-signal-safe calls.
    std::string program = argv[0];
    // execve does not search PATH, so a bare name is resolved here, where a missing program can
    // still be reported as false.
    if (program.find('/') == std::string::npos) {
        const std::string dir = FindOnPath(program);
        if (dir.empty()) return false;
        program = dir + "/" + program;
    }
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        const size_t eq = s.find('=');
        if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    // Laid over the inherited variables in order, so a later entry wins. "NAME=value" sets,
    // "NAME=" removes the variable altogether instead of leaving it empty, and an entry without =
    // is skipped.
    for (const std::string& s : env) {
        const size_t eq = s.find('=');
        if (eq == std::string::npos) continue;
        if (eq + 1 == s.size())
            vars.erase(s.substr(0, eq));
        else
            vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    std::vector<std::string> envText, args = argv;
    for (auto& [k, v] : vars)
        envText.push_back(k + "=" + v);
    // These point into args and envText, which must not grow from here on: a reallocation would
    // move the strings and leave the pointers dangling. Both lists end with a null pointer, as
    // execve expects.
    std::vector<char*> cargv, cenv;
    for (std::string& a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : envText)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    const std::string out = output.string();
    // Taken before the fork, so the child can tell whether its parent died before the death signal
    // was set up.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(126); // the test ended meanwhile
        // Appending keeps the output of an earlier start in the same test, such as when a program
        // is started again.
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0) ::dup2(null, 0);
        ::execve(program.c_str(), cargv.data(), cenv.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid); // also from here: no signal to the group may miss it
    FPid = pid;
    // Reads as -1 until an exit has been collected.
    FStatus = -1;
    return true;
}

// More than a question: the call that finds the process ended also collects it, stores its status
// and kills the rest of its group. Later calls return false at once and the status stays.
bool TChild::Running() {
    if (FPid <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(FPid, &status, WNOHANG);
    if (r == 0) return true;
    // A death by signal is reported as a shell does, 128 plus the number: SIGKILL (9) gives 137,
    // so it cannot be mistaken for a plain exit with 9.
    if (r == FPid) FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::kill(-FPid, SIGKILL); // what it started goes with it
    // Once collected, the number may go to another process, so it must not be signalled again.
    FPid = -1;
    return false;
}

// Gives the exit status, or -1 with the process still running when the bound passes. A process
// already collected returns its stored status at once, even with a bound of 0.
int TChild::Wait(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (Running()) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(PollPeriod);
    }
    return FStatus;
}

void TChild::Kill() {
    if (FPid <= 0) return;
    ::kill(-FPid, SIGKILL);
    ::kill(FPid, SIGKILL);
    int status = 0;
    // Waits without a bound, which is short after SIGKILL. When Kill returns the child is
    // collected and its files and sockets are closed.
    if (::waitpid(FPid, &status, 0) == FPid)
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FPid = -1;
}

void TChild::Signal(int ASignal) {
    // Reaches the process alone, not its group, unlike Kill. The check matters: kill with -1 would
    // signal every process the user may signal.
    if (FPid > 0) ::kill(FPid, ASignal);
}

::_jack_client* OpenJourneyJackClient(const std::string& AName, std::string& AError) {
    // StartJackServer sets this variable in the test's own process, so the client lands on the
    // journey's server. The client belongs to the caller, who closes it.
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    jack_status_t status{};
    jack_client_t* client = jack_client_open(AName.c_str(), jack_options_t(JackNoStartServer | JackServerName),
                                             &status, server ? server : "default");
    if (!client) AError = "no JACK server answers (status " + std::to_string(int(status)) + ")";
    return client;
}

// --- JACK recorder ----------------------------------------------------------

struct TJackRecorder::Impl {
    // Shared by two threads: JACK's thread writes the ring in Process, the test's thread reads it
    // in Record. Everything but the atomics is set before the client is activated and left alone
    // while it runs.
    jack_client_t* Client = nullptr;
    jack_port_t* In[2] = {nullptr, nullptr};
    std::vector<float> Ring[2];
    size_t Capacity = 0;
    // Frames written since activation, a running total and not a position; the slot is the total
    // modulo Capacity. It lets Record wait for a frame number without caring where the ring wraps.
    std::atomic<uint64_t> Written{0};
    // Where the reader's last copy ended: the slots before it are handed back
    // to the writer, which takes them (acquire) before it writes into them
    // again, a lap of the ring later.
    std::atomic<uint64_t> Copied{0};
    // Set by JACK's shutdown callback, so Record stops waiting for frames that will not come.
    std::atomic<bool> Gone{false};

    // Real-time safe: copies into the preallocated ring.
    static int Process(jack_nframes_t n, void* arg) {
        auto* self = static_cast<Impl*>(arg);
        (void)self->Copied.load(std::memory_order_acquire);
        // Relaxed is enough, since only this thread changes the count.
        const uint64_t at = self->Written.load(std::memory_order_relaxed);
        for (int c = 0; c < 2; ++c) {
            // JACK may hand out another buffer every cycle, so the pointer is fetched anew and not
            // kept.
            const auto* src = static_cast<const float*>(jack_port_get_buffer(self->In[c], n));
            for (jack_nframes_t i = 0; i < n; ++i)
                self->Ring[c][(at + i) % self->Capacity] = src[i];
        }
        // Published after both channels are copied. The release pairs with the acquire in Record:
        // whoever sees the new count also sees the samples below it.
        self->Written.store(at + n, std::memory_order_release);
        return 0;
    }
    static void Shutdown(void* arg) { static_cast<Impl*>(arg)->Gone = true; }
};

TJackRecorder::TJackRecorder() : FImpl(std::make_unique<Impl>()) {}

TJackRecorder::~TJackRecorder() {
    // Closing the client comes before FImpl is freed, because the callbacks hold a plain pointer
    // to it.
    if (FImpl->Client) {
        jack_deactivate(FImpl->Client);
        jack_client_close(FImpl->Client);
    }
}

bool TJackRecorder::Open(std::string& AError, const std::string& AServer) {
    // The tries before the server answers are expected; their complaints are not news.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    // The server is the one named, else the one in the environment, else "default". The last two
    // let StartJackServer open its listener without an argument.
    const char* server = AServer.empty() ? std::getenv("JACK_DEFAULT_SERVER") : AServer.c_str();
    jack_status_t status{};
    // The flags keep the library from starting a server of its own and make it read the server's
    // name from the last argument. A false return further down leaves the client open, and it
    // closes when the recorder is destroyed.
    FImpl->Client = jack_client_open("journey-listener", jack_options_t(JackNoStartServer | JackServerName),
                                     &status, server ? server : "default");
    if (!FImpl->Client) {
        AError = "no JACK server answers (status " + std::to_string(int(status)) + ")";
        return false;
    }
    // Forty seconds for each channel, 1920000 frames at 48000 Hz. Record uses at most half of it.
    FImpl->Capacity = size_t(jack_get_sample_rate(FImpl->Client)) * 40;
    for (int c = 0; c < 2; ++c) {
        FImpl->Ring[c].assign(FImpl->Capacity, 0.0f);
        FImpl->In[c] = jack_port_register(FImpl->Client, c == 0 ? "left" : "right", JACK_DEFAULT_AUDIO_TYPE,
                                          JackPortIsInput, 0);
        if (!FImpl->In[c]) {
            AError = "cannot register the listener's ports";
            return false;
        }
    }
    // The rings, ports and callbacks must be in place before jack_activate, as Process may run on
    // JACK's thread from then on.
    jack_set_process_callback(FImpl->Client, &Impl::Process, FImpl.get());
    jack_on_shutdown(FImpl->Client, &Impl::Shutdown, FImpl.get());
    if (jack_activate(FImpl->Client) != 0) {
        AError = "cannot activate the listener";
        return false;
    }
    return true;
}

// Polls until the client's output ports exist, since a program registers them some time after it
// starts.
bool TJackRecorder::ConnectTo(const std::string& AClient, std::chrono::milliseconds bound, std::string& AError) {
    if (!FImpl->Client) return false;
    const auto end = std::chrono::steady_clock::now() + bound;
    // JACK matches port names against a regular expression, so this finds each client whose name
    // begins with AClient, and special characters in AClient keep their meaning.
    const std::string pattern = "^" + AClient;
    while (std::chrono::steady_clock::now() < end) {
        const char** ports = jack_get_ports(FImpl->Client, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        std::vector<std::string> names;
        for (size_t i = 0; ports && ports[i]; ++i)
            names.push_back(ports[i]);
        jack_free(ports);
        if (!names.empty()) {
            // Sorted by name, so which output becomes left does not depend on the order JACK lists
            // them. A client with one output fills the left input only.
            std::sort(names.begin(), names.end());
            bool ok = true;
            for (size_t c = 0; c < 2 && c < names.size(); ++c) {
                const int r = jack_connect(FImpl->Client, names[c].c_str(), jack_port_name(FImpl->In[c]));
                // Already connected counts as success. If one channel connects and the other
                // fails, the next round tries both again and must not trip over the first.
                ok = ok && (r == 0 || r == EEXIST);
            }
            if (ok) return true;
        }
        std::this_thread::sleep_for(PollPeriod);
    }
    AError = "no audio output of a client named " + AClient + "* appeared on the JACK server";
    return false;
}

double TJackRecorder::SampleRate() const {
    return FImpl->Client ? double(jack_get_sample_rate(FImpl->Client)) : 0.0;
}

std::vector<std::vector<float>> TJackRecorder::Record(double seconds) {
    if (!FImpl->Client) return {};
    // At most half the ring, 20 seconds. JACK goes on writing during the copy below, and the other
    // half is the distance it must cover before it reaches the frames being read.
    const size_t n = std::min(size_t(seconds * SampleRate()), FImpl->Capacity / 2);
    // Recording starts at the present count, so sound from before the call is not in the result.
    const uint64_t start = FImpl->Written.load(std::memory_order_acquire);
    // The dummy server runs at the pace of the clock; a loaded machine slows it.
    const auto end = std::chrono::steady_clock::now() + HangBound + std::chrono::milliseconds(long(seconds * 4000));
    while (FImpl->Written.load(std::memory_order_acquire) < start + n) {
        // An empty result tells the caller that the server went away or delivered too slowly; no
        // partial recording is returned.
        if (FImpl->Gone || std::chrono::steady_clock::now() > end) return {};
        std::this_thread::sleep_for(PollPeriod);
    }
    std::vector<std::vector<float>> out(2, std::vector<float>(n));
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < n; ++i)
            out[c][i] = FImpl->Ring[c][(start + i) % FImpl->Capacity];
    FImpl->Copied.store(start + n, std::memory_order_release);
    return out;
}

// --- The journey ------------------------------------------------------------

struct TJourney::XState {
    // This connection is the test's own, apart from the program's. Closing it is left to the
    // destructor.
    Display* Dpy = nullptr;
    ::Window Root = 0;
    ~XState() {
        if (Dpy) XCloseDisplay(Dpy);
    }
    // Takes an X key name such as "Return" or "Shift_L". It gives 0 when the name is unknown or no
    // key carries it; X has no key with that code.
    KeyCode Code(const std::string& name) const {
        const KeySym sym = XStringToKeysym(name.c_str());
        return sym == NoSymbol ? 0 : XKeysymToKeycode(Dpy, sym);
    }
    // The window's title as the toolkit sets it (UTF-8), else its plain name.
    std::string Title(::Window w) const {
        std::string title;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in units of four bytes, so up to 4096 bytes of title are read.
        if (XGetWindowProperty(Dpy, w, XInternAtom(Dpy, "_NET_WM_NAME", False), 0, 1024, False,
                               XInternAtom(Dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                               &data) == Success &&
            data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        // Xlib may return a buffer even when the property has another format, so it is freed
        // whether or not it was used.
        if (data) XFree(data);
        if (!title.empty()) return title;
        char* name = nullptr;
        if (XFetchName(Dpy, w, &name) && name) title = name;
        if (name) XFree(name);
        return title;
    }
    // Lists the visible children of the root. Without a window manager to wrap them in frames,
    // these are the program's own windows, and their positions are screen positions.
    std::vector<TJourney::TTopWindow> TopWindows() const {
        std::vector<TJourney::TTopWindow> out;
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(Dpy, Root, &root, &parent, &kids, &n)) return out;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a{};
            // A window that closed since the list was made fails here and is passed over, thanks
            // to the error handler that StartX installs.
            if (!XGetWindowAttributes(Dpy, kids[i], &a) || a.map_state != IsViewable) continue;
            TJourney::TTopWindow w;
            w.Title = Title(kids[i]);
            w.Bounds = {a.x, a.y, a.width, a.height};
            out.push_back(w);
        }
        if (kids) XFree(kids);
        return out;
    }
    ::Window WindowTitled(const std::string& ATitle) const {
        ::Window root = 0, parent = 0, *kids = nullptr, found = 0;
        // Needs the exact title and takes the first match in stacking order from the bottom; 0
        // means none is visible.
        unsigned int n = 0;
        if (!XQueryTree(Dpy, Root, &root, &parent, &kids, &n)) return 0;
        for (unsigned int i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(Dpy, kids[i], &a) && a.map_state == IsViewable && Title(kids[i]) == ATitle)
                found = kids[i];
        }
        if (kids) XFree(kids);
        return found;
    }
    // A viewable message box of the program ("Tarvo", the title every
    // question has) other than AMain.
    ::Window QuestionBeside(::Window AMain) const {
        ::Window root = 0, parent = 0, *kids = nullptr, found = 0;
        unsigned int n = 0;
        if (!XQueryTree(Dpy, Root, &root, &parent, &kids, &n)) return 0;
        for (unsigned int i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (kids[i] != AMain && XGetWindowAttributes(Dpy, kids[i], &a) && a.map_state == IsViewable &&
                Title(kids[i]) == "Tarvo")
                found = kids[i];
        }
        if (kids) XFree(kids);
        return found;
    }
    // The program's main window: the largest viewable top-level window whose
    // title starts with the program's name.
    ::Window MainWindow(TRect& bounds) const {
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        ::Window best = 0;
        long bestArea = 0;
        if (!XQueryTree(Dpy, Root, &root, &parent, &kids, &n)) return 0;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (!XGetWindowAttributes(Dpy, kids[i], &a) || a.map_state != IsViewable) continue;
            // True only when the title begins with the name. Case matters, so the splash titled
            // "tarvo" is not taken for the main window.
            const bool ours = Title(kids[i]).rfind("Tarvo", 0) == 0;
            // Message boxes share the name, and the largest area sets the main window apart from
            // them. The bounds are written only for a match and stay as the caller had them when
            // there is none.
            if (!ours || long(a.width) * a.height <= bestArea) continue;
            best = kids[i];
            bestArea = long(a.width) * a.height;
            bounds = {a.x, a.y, a.width, a.height};
        }
        if (kids) XFree(kids);
        return best;
    }
};

// Defined here, where XState is a complete type, because the unique_ptr to it needs that to
// destroy it.
TJourney::TJourney() = default;
TJourney::~TJourney() = default;

void TJourney::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const char* own = std::getenv("TARVO_JOURNEY_FOLDER");
    const fs::path journeys = own && own[0] ? fs::path(own) : fs::path(TARVO_TEST_BINARY_DIR) / "journeys";
    FFolder = journeys / (std::string(info->test_suite_name()) + "." + info->name());
    std::error_code ec;
    // What an earlier run left is removed, so every file in the folder belongs to this run. An
    // error here is ignored, but a folder that cannot be created throws.
    fs::remove_all(FFolder, ec);
    fs::create_directories(FFolder);
    if (!fs::exists(fs::path(TARVO_TEST_BUNDLE) / "Contents" / "bin" / "tarvo"))
        GTEST_SKIP() << "the program is not built: no " << TARVO_TEST_BUNDLE << "/Contents/bin/tarvo";
    if (FindOnPath("Xvfb").empty())
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb, in tools/debian-packages.txt): "
                        "a journey needs a private X server";
    if (FindOnPath("jackd").empty())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2, in tools/debian-packages.txt): "
                        "a journey needs a private JACK dummy server";
    FHome = FFolder / "home";
    fs::create_directories(FHome / "Documents");
    fs::create_directories(FFolder / "runtime");
    // The desktop conventions want the runtime folder open to its owner alone, and libraries may
    // refuse it otherwise.
    fs::permissions(FFolder / "runtime", fs::perms::owner_all);
    StartX();
    // A skip or a fatal failure inside StartX returns from StartX only, so it has to be looked at
    // here before going on. The same holds after StartJack.
    if (IsSkipped() || HasFatalFailure()) return;
    StartJack();
    if (IsSkipped() || HasFatalFailure()) return;
    MakePrivateBundle();
    std::cout << "[journey] screenshots and files in " << FFolder.string() << std::endl;
}

// GoogleTest calls this after a skipped or failed SetUp too, so every part must cope with things
// that were not started.
void TJourney::TearDown() {
    if (!IsSkipped()) AtJourneyEnd();
    if (FProgram.Running()) {
        Step("quit the program by closing its window, answering no to a question whether to save");
        if (!QuitAtJourneyEnd()) {
            Shot("left-running");
            ADD_FAILURE() << "the program did not end by itself within "
                          << std::chrono::duration<double>(QuitBound).count() << " s of being quit";
            FProgram.Kill();
        } else if (FProgramStatus != 0) {
            ADD_FAILURE() << "the program ended with status " << FProgramStatus << " after being quit; see "
                          << (FFolder / "program-output.txt");
        }
    }
    FStepTrace.reset();
    // The server goes before the listener: a synchronous server waits long
    // for a client killed in its cycle, and the listener's close with it.
    FJack.Kill();
    FRecorder.reset();
    // The display closes before its server is killed: closing talks to the server, and Xlib ends
    // the whole process when the connection is lost.
    FXState.reset();
    if (FXPid > 0) {
        ::kill(FXPid, SIGKILL);
        ::waitpid(FXPid, nullptr, 0);
        FXPid = -1;
    }
    if (HasFailure()) {
        // Only the tail is printed: of a log of 10000 bytes, the last 6000.
        const std::string log = Log();
        std::cout << "[journey] the program's log (" << Contents().string() << "/Log):\n"
                  << log.substr(log.size() > 6000 ? log.size() - 6000 : 0) << std::endl;
    } else if (!FBuild.empty()) {
        // A journey that passed keeps its pictures, the program's settings,
        // log and home, not its 110 MB copy of the bundle: over the whole set
        // and the sanitizer builds that copy alone is gigabytes of disk.
        tarvo::test::RemoveBundleCopy(Contents());
    }
}

void TJourney::StartX() {
    // The private server of the tests' support, owned here: Xvfb on a number
    // of our own, taken once its lock names it and its socket answers.
    const std::string screen = std::to_string(ScreenWidth) + "x" + std::to_string(ScreenHeight) + "x24";
    std::string display;
    // StartPrivateXvfb forks with PR_SET_PDEATHSIG; the group and the kill
    // at the end are ours.
    const pid_t pid = tarvo::test::StartPrivateXvfb(screen, {"-nocursor"}, display);
    if (pid <= 0) GTEST_SKIP() << "Xvfb could not start a private server here";
    FXPid = pid;
    FDisplay = display;
    FXState = std::make_unique<XState>();
    // Set before the display is opened, so it covers every later request. The handler is one for
    // the whole process.
    XSetErrorHandler(&IgnoreXErrors);
    FXState->Dpy = XOpenDisplay(FDisplay.c_str());
    ASSERT_NE(FXState->Dpy, nullptr) << "cannot open the private display " << FDisplay;
    FXState->Root = DefaultRootWindow(FXState->Dpy);
    int event = 0, error = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(FXState->Dpy, &event, &error, &major, &minor))
        << "the private X server has no XTest extension";
}

void TJourney::StartJack() {
    static int count = 0;
    // The process number keeps apart tests that run side by side, the count those that follow each
    // other in one process. The name stays the same when the server is started again, so the
    // program's environment still fits.
    FJackName = "journey-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    StartJackServer();
}

void TJourney::StartJackServer() {
    // Synchronous, and a client late by seconds is waited for, not shut out:
    // a machine busy with other work delays cycles instead of dropping us.
    // Periods of 256 frames, as a sound card is usually set up.
    if (!FJack.Start({"jackd", "-S", "-t", "10000", "-n", FJackName, "-d", "dummy", "-r", "48000", "-p", "256"},
                     {"JACK_NO_AUDIO_RESERVATION=1"}, FFolder / "jackd-output.txt"))
        GTEST_SKIP() << "jackd could not be started";
    ::setenv("JACK_DEFAULT_SERVER", FJackName.c_str(), 1);
    std::string error;
    const bool up = WaitUntil(
        [&] {
            // A server that has ended will not answer. Reporting true ends the wait without a
            // failure, and the missing recorder then turns into a skip below.
            if (!FJack.Running()) return true;
            // A new recorder for each try, kept only once it has opened, so nothing of a failed
            // try remains.
            auto r = std::make_unique<TJackRecorder>();
            if (!r->Open(error)) return false;
            FRecorder = std::move(r);
            return true;
        },
        "the private JACK server to answer");
    if (!up || !FRecorder) GTEST_SKIP() << "jackd (Debian jackd2) could not start a dummy server here: " << error;
}

void TJourney::MakePrivateBundle() {
    // The build's bundle, with Config and Log of this journey's own.
    FBuild = FFolder / "build";
    tarvo::test::CopyBundleContents(fs::path(TARVO_TEST_BUNDLE) / "Contents", Contents());
}

void TJourney::StartProgram(const std::vector<std::string>& AArgs) {
    std::vector<std::string> argv = {std::string(TARVO_TEST_SOURCE_DIR) + "/tools/run-tarvo", FBuild.string()};
    argv.insert(argv.end(), AArgs.begin(), AArgs.end());
    const std::vector<std::string> env = {"DISPLAY=" + FDisplay,
                                          "JACK_DEFAULT_SERVER=" + FJackName,
                                          "JACK_NO_AUDIO_RESERVATION=1",
                                          "HOME=" + FHome.string(),
                                          "XDG_RUNTIME_DIR=" + (FFolder / "runtime").string(),
                                          "XDG_CONFIG_HOME=",
                                          "XDG_DATA_HOME=",
                                          "XDG_DOCUMENTS_DIR=",
                                          "WAYLAND_DISPLAY=",
                                          "QT_QPA_PLATFORM=",
                                          // No session bus, answered at once: without an address the
                                          // bus library forks to launch one as the first window shows,
                                          // and under the address checker that child can stop for good
                                          // in an allocator lock another thread held at the fork.
                                          "DBUS_SESSION_BUS_ADDRESS=unix:path=" +
                                              (FFolder / "runtime" / "no-session-bus").string(),
                                          "TARVO_QUIT_AT_IDLE="};
    // The test's own entries come last and so win over the ones above, as TChild::Start lets later
    // entries replace earlier ones.
    std::vector<std::string> all = env;
    all.insert(all.end(), FProgramEnv.begin(), FProgramEnv.end());
    // A new process brings new ports, so the next Listen has to connect again.
    FListening = false;
    FProgramStatus = -1;
    ASSERT_TRUE(FProgram.Start(argv, all, FFolder / "program-output.txt")) << "cannot start " << argv[0];
    TRect r;
    // Also ends when the program does, so a crash at the start is reported at once and not after
    // the full bound.
    ASSERT_TRUE(WaitUntil([&] { return FXState->MainWindow(r) != 0 || !FProgram.Running(); },
                          "the main window to be mapped"));
    ASSERT_TRUE(FProgram.Running()) << "the program ended at its start; see " << (FFolder / "program-output.txt");
}

// Asks the window to close, as a window manager's close button would. The program decides what
// follows and may ask a question first. A window of 0 does nothing.
void TJourney::SendClose(unsigned long AWindow) {
    const ::Window w = AWindow;
    if (w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(FXState->Dpy, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(FXState->Dpy, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(FXState->Dpy, w, False, NoEventMask, &e);
        SyncX();
    }
}

void TJourney::CloseWindowTitled(const std::string& ATitle) {
    SendClose(FXState->WindowTitled(ATitle));
}

void TJourney::PlaceMainWindow(const TRect& ABounds) {
    TRect r;
    if (const ::Window w = FXState->MainWindow(r)) {
        // With no window manager to step in, the request goes straight to the server.
        XMoveResizeWindow(FXState->Dpy, w, ABounds.X, ABounds.Y, unsigned(ABounds.W), unsigned(ABounds.H));
        SyncX();
    }
}

TRect TJourney::Screen() const {
    return {0, 0, ScreenWidth, ScreenHeight};
}

bool TJourney::CloseProgram(std::chrono::milliseconds bound) {
    TRect r;
    SendClose(FXState->MainWindow(r));
    FListening = false;
    FProgramStatus = FProgram.Wait(bound);
    // False means still running when the bound passed. A question the program asks is not answered
    // here, unlike in QuitAtJourneyEnd.
    return FProgramStatus >= 0;
}

bool TJourney::QuitAtJourneyEnd() {
    TRect r;
    // Taken before the close, so the search for the question can leave this window out even if
    // both have the same title.
    const ::Window main = FXState->MainWindow(r);
    SendClose(main);
    FListening = false;
    // The question a changed workspace asks ("Tarvo", its buttons Yes, No,
    // Cancel) is answered as a person who leaves without keeping the
    // journey's work: N. The bound runs from the close, and again from the
    // answer.
    auto end = std::chrono::steady_clock::now() + QuitBound;
    bool answered = false;
    while (FProgram.Running()) {
        if (std::chrono::steady_clock::now() > end) return false;
        // The question is answered once. After that the search stops, so a box that takes a moment
        // to vanish does not get a second key.
        if (const ::Window question = answered ? 0 : FXState->QuestionBeside(main)) {
            Shot("quit-question");
            XSetInputFocus(FXState->Dpy, question, RevertToParent, CurrentTime);
            SyncX();
            Key("n");
            answered = true;
            end = std::chrono::steady_clock::now() + QuitBound;
        }
        std::this_thread::sleep_for(PollPeriod);
    }
    // Running has already collected the process, so this only fetches the stored status and does
    // not wait.
    FProgramStatus = FProgram.Wait(0ms);
    return FProgramStatus >= 0;
}

bool TJourney::WaitForReady() {
    // The splash is the window titled with the program's plain name.
    return WaitForLog("ready") && WaitForNoWindow("tarvo", "the splash to close");
}

bool TJourney::ProgramRunning() {
    return FProgram.Running();
}

int TJourney::SignalProgram(int ASignal, std::chrono::milliseconds bound) {
    FProgram.Signal(ASignal);
    FListening = false;
    FProgramStatus = FProgram.Wait(bound);
    // The program's own exit code if it handles the signal, 128 plus the signal's number if it
    // dies of it, or -1 if it is still running after the bound.
    return FProgramStatus;
}

void TJourney::StopJackServer() {
    // The listener's client closes while its server still answers.
    FRecorder.reset();
    FListening = false;
    FJack.Signal(SIGTERM);
    if (FJack.Wait(HangBound) < 0) {
        ADD_FAILURE() << "the JACK server did not stop on SIGTERM";
        FJack.Kill();
    }
}

void TJourney::KillJackServer() {
    FRecorder.reset();
    FListening = false;
    // SIGKILL leaves the server no chance to take leave of its clients, unlike the SIGTERM in
    // StopJackServer.
    FJack.Kill();
}

void TJourney::StartJackServerAgain() {
    StartJackServer();
    // A skip is meant for machines that cannot run the server. Here it ran before, so failing to
    // return counts as a failure.
    ASSERT_FALSE(IsSkipped()) << "the JACK server did not start again";
    // Stopping or killing the server dropped the old recorder, so one that is set here comes from
    // the new server.
    ASSERT_TRUE(FRecorder) << "the JACK server did not answer again";
}

bool TJourney::WaitUntil(const std::function<bool()>& pred, const std::string& what,
                         std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        // The condition is tried before the clock is read, so it is tested at least once however
        // short the bound. A timeout is recorded without ending the test; callers that cannot go
        // on must look at the result.
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "waited " << bound.count() / 1000 << " s for " << what;
            // What the screen showed when the wait gave up, kept beside the
            // steps' pictures: a run that fails elsewhere leaves its evidence.
            std::string name = "waited-for-";
            for (const char ch : what) {
                // Characters other than letters and digits become dashes, and the name stops at
                // 72: the prefix takes 11, leaving 61 for the description.
                if (name.size() >= 72) break;
                name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
            }
            Shot(name);
            return false;
        }
        std::this_thread::sleep_for(PollPeriod);
    }
    return true;
}

std::string TJourney::Log() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(Contents() / "Log", ec))
        files.push_back(e.path());
    // A directory is listed in no fixed order; sorting by name makes the joined text the same on
    // each call. A folder that does not exist yet gives an empty log.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path& f : files) {
        std::ifstream in(f);
        all.append(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

bool TJourney::WaitForLog(const std::string& text, std::chrono::milliseconds bound) {
    // Searches the whole log from its start, so text written before the call satisfies the wait at
    // once.
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, "the log line \"" + text + "\"",
                     bound);
}

TRect TJourney::Window() {
    // Asked of the X server on each call, so a window that moved is found at its new place.
    // Without a main window the default rectangle comes back.
    TRect r;
    FXState->MainWindow(r);
    return r;
}

std::vector<TJourney::TTopWindow> TJourney::TopWindows() {
    return FXState->TopWindows();
}

bool TJourney::WaitForNoWindow(const std::string& ATitle, const std::string& what) {
    // True at once if the window has not appeared yet, so wait for something that follows its
    // appearance first.
    return WaitUntil(
        [&] {
            for (const TTopWindow& w : TopWindows())
                if (w.Title == ATitle) return false;
            return true;
        },
        what);
}

TRect TJourney::WaitForWindow(const std::string& ATitle, const std::string& what) {
    TRect found;
    WaitUntil(
        [&] {
            for (const TTopWindow& w : TopWindows())
                if (w.Title == ATitle) {
                    found = w.Bounds;
                    return true;
                }
            return false;
        },
        what);
    // Still the default rectangle if the wait ran out; the failure is then already recorded.
    return found;
}

void TJourney::FocusWindow(const std::string& ATitle) {
    if (const ::Window w = FXState->WindowTitled(ATitle)) {
        XSetInputFocus(FXState->Dpy, w, RevertToParent, CurrentTime);
        SyncX();
    }
}

TPoint TJourney::OnScreen(int x, int y) {
    const TRect w = Window();
    return {w.X + x, w.Y + y};
}

TPoint TJourney::InWindow(TPoint screen) {
    const TRect w = Window();
    return {screen.X - w.X, screen.Y - w.Y};
}

TRect TJourney::InWindow(const TRect& screen) {
    const TRect w = Window();
    return screen.Moved(-w.X, -w.Y);
}

TRect TJourney::OnScreen(const TRect& r) {
    const TRect w = Window();
    return r.Moved(w.X, w.Y);
}

void TJourney::SyncX() {
    // Sends what is queued and waits until the server has handled it. The program may not have
    // reacted yet, which is what the waits are for.
    XSync(FXState->Dpy, False);
}

void TJourney::MoveTo(int x, int y) {
    // A trace window could lie over the target and take the event, so it is closed before the
    // pointer moves.
    DismissTraceWindow();
    const TPoint p = OnScreen(x, y);
    XTestFakeMotionEvent(FXState->Dpy, -1, p.X, p.Y, CurrentTime);
    SyncX();
}

void TJourney::FocusUnderPointer() {
    // What a click-to-focus window manager does on a press: the keyboard
    // goes to the top-level window clicked (the private server has no
    // window manager of its own).
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // The child is 0 when the pointer is over the bare root, and the focus then stays where it
    // was.
    if (XQueryPointer(FXState->Dpy, FXState->Root, &root, &child, &rx, &ry, &wx, &wy, &mask) && child) {
        XSetInputFocus(FXState->Dpy, child, RevertToParent, CurrentTime);
        SyncX();
    }
}

void TJourney::Click(int x, int y, int button) {
    MoveTo(x, y);
    FocusUnderPointer();
    XTestFakeButtonEvent(FXState->Dpy, unsigned(button), True, CurrentTime);
    XTestFakeButtonEvent(FXState->Dpy, unsigned(button), False, CurrentTime);
    SyncX();
}

void TJourney::DoubleClick(int x, int y) {
    MoveTo(x, y);
    FocusUnderPointer();
    for (int i = 0; i < 2; ++i) {
        XTestFakeButtonEvent(FXState->Dpy, 1, True, CurrentTime);
        // The delay comes before the release, so the second press follows the first by about 30
        // ms.
        XTestFakeButtonEvent(FXState->Dpy, 1, False, 30);
    }
    SyncX();
}

void TJourney::Press(int x, int y, int button) {
    // No focus change here: a drag's source window is not activated by it.
    MoveTo(x, y);
    XTestFakeButtonEvent(FXState->Dpy, unsigned(button), True, CurrentTime);
    SyncX();
}

void TJourney::MoveSmoothly(TPoint from, TPoint to) {
    // Steps of a few pixels at a hand's pace: a drag threshold is passed and
    // every move is seen on its own.
    const int steps = std::max(6, std::max(std::abs(to.X - from.X), std::abs(to.Y - from.Y)) / 12);
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing makes the last step land exactly on the target. The window's
        // place is asked for at each step, so the path follows a window that moves.
        const TPoint p = OnScreen(from.X + (to.X - from.X) * i / steps, from.Y + (to.Y - from.Y) * i / steps);
        XTestFakeMotionEvent(FXState->Dpy, -1, p.X, p.Y, CurrentTime);
        SyncX();
        std::this_thread::sleep_for(15ms); // the pace of a hand, not a wait for anything
    }
}

void TJourney::Release(int button) {
    XTestFakeButtonEvent(FXState->Dpy, unsigned(button), False, 30);
    SyncX();
}

void TJourney::Drag(TPoint from, TPoint to, int button) {
    // Press moves the pointer to the start itself. All coordinates are relative to the main
    // window's corner.
    Press(from.X, from.Y, button);
    MoveSmoothly(from, to);
    Release(button);
}

void TJourney::ClickWith(int x, int y, int button, const std::vector<std::string>& AModifiers) {
    MoveTo(x, y);
    FocusUnderPointer();
    // Modifiers go down in the given order and come up in reverse below, as a hand would do it, so
    // none is left held for the next input.
    for (const std::string& m : AModifiers)
        XTestFakeKeyEvent(FXState->Dpy, FXState->Code(m), True, CurrentTime);
    XTestFakeButtonEvent(FXState->Dpy, unsigned(button), True, 10);
    XTestFakeButtonEvent(FXState->Dpy, unsigned(button), False, 10);
    for (auto m = AModifiers.rbegin(); m != AModifiers.rend(); ++m)
        XTestFakeKeyEvent(FXState->Dpy, FXState->Code(*m), False, 10);
    SyncX();
}

void TJourney::Key(const std::string& AKeyName, const std::vector<std::string>& AModifiers) {
    DismissTraceWindow();
    const KeyCode code = FXState->Code(AKeyName);
    // Checked before any event is sent, so an unknown key leaves no modifier pressed.
    ASSERT_NE(code, 0) << "no key " << AKeyName << " on the private keyboard";
    for (const std::string& m : AModifiers)
        XTestFakeKeyEvent(FXState->Dpy, FXState->Code(m), True, CurrentTime);
    XTestFakeKeyEvent(FXState->Dpy, code, True, 10);
    XTestFakeKeyEvent(FXState->Dpy, code, False, 10);
    for (auto m = AModifiers.rbegin(); m != AModifiers.rend(); ++m)
        XTestFakeKeyEvent(FXState->Dpy, FXState->Code(*m), False, 10);
    SyncX();
}

void TJourney::Type(const std::string& AText) {
    DismissTraceWindow();
    Display* d = FXState->Dpy;
    const KeyCode shift = FXState->Code("Shift_L");
    for (const char ch : AText) {
        // For plain Latin characters the X key symbol equals the character's code, so no table is
        // needed. A newline is typed as Return.
        const KeySym sym = ch == '\n' ? XK_Return : KeySym(static_cast<unsigned char>(ch));
        const KeyCode code = XKeysymToKeycode(d, sym);
        ASSERT_NE(code, 0) << "no key types '" << ch << "' on the private keyboard";
        // Level 0 is the key alone, level 1 the key with shift. For 'A' on a US layout level 0 is
        // 'a' and level 1 is 'A', so shift is held; for 'a' level 0 matches and it is not.
        const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
        if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
        XTestFakeKeyEvent(d, code, True, 10);
        XTestFakeKeyEvent(d, code, False, 10);
        if (shifted) XTestFakeKeyEvent(d, shift, False, 10);
    }
    SyncX();
}

// Takes the whole screen, not just the program's window, so compare areas in screen coordinates. A
// failed grab returns a picture of 0 by 0.
TShot TJourney::Grab() {
    TShot s;
    XImage* img = XGetImage(FXState->Dpy, FXState->Root, 0, 0, ScreenWidth, ScreenHeight, AllPlanes, ZPixmap);
    if (!img) return s;
    s.Width = img->width;
    s.Height = img->height;
    s.Rgb.resize(size_t(s.Width) * s.Height * 3);
    // When the image has exactly this layout a pixel can be read as one 32-bit number, which
    // avoids a call for each of the 1.6 million pixels. Other layouts go through XGetPixel.
    const bool plain = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                       img->blue_mask == 0xFF && img->byte_order == LSBFirst;
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < s.Width; ++x) {
            // Rows are found by bytes_per_line, since the server may pad them beyond the picture's
            // width.
            const unsigned long p =
                plain ? reinterpret_cast<const uint32_t*>(img->data + size_t(y) * img->bytes_per_line)[x]
                      : XGetPixel(img, x, y);
            uint8_t* o = &s.Rgb[(size_t(y) * s.Width + x) * 3];
            o[0] = uint8_t(p >> 16);
            o[1] = uint8_t(p >> 8);
            o[2] = uint8_t(p);
        }
    XDestroyImage(img);
    return s;
}

TShot TJourney::Shot(const std::string& AStep) {
    TShot s = Grab();
    char number[16];
    // The count puts the pictures in the order they were taken: a third shot of "open the file"
    // becomes 03-open-the-file.png.
    std::snprintf(number, sizeof number, "%02d-", ++FShotCount);
    std::string name = AStep;
    std::replace(name.begin(), name.end(), ' ', '-');
    s.SavePng(FFolder / (number + name + ".png"));
    return s;
}

TShot TJourney::WaitForChange(const TShot& before, const TRect& r, const std::string& what, int minPixels,
                              const std::string& AStep) {
    TShot now;
    // Worked out once, before the wait: the area is given in window coordinates, the pictures are
    // of the screen, and the window is expected to stay put.
    const TRect screen = OnScreen(r);
    WaitUntil(
        [&] {
            now = Grab();
            return DifferentPixels(before, now, screen) >= minPixels;
        },
        what);
    // A named step takes a new picture, which may show a slightly later state than the one that
    // ended the wait.
    if (!AStep.empty()) now = Shot(AStep);
    return now;
}

TShot TJourney::WaitForStill(const TRect& r, const std::string& what, std::chrono::milliseconds quiet) {
    const TRect screen = OnScreen(r);
    TShot last = Grab(), now;
    WaitUntil(
        [&] {
            std::this_thread::sleep_for(quiet); // what "still" means: no change over this time
            now = Grab();
            // Compared exactly, with tolerance 0. Each grab is measured against the one just
            // before it, so the picture may have changed earlier as long as it held still over the
            // last stretch.
            const bool still = DifferentPixels(last, now, screen, 0) == 0;
            last = now;
            return still;
        },
        what);
    return now;
}

void TJourney::ListenToProgram() {
    // Connects on the first call only. Starting or quitting the program, or replacing its server,
    // clears the flag and brings about a new connection.
    if (!FListening) ListenTo("Tarvo");
}

void TJourney::ListenTo(const std::string& AClient) {
    std::string error;
    ASSERT_TRUE(FRecorder && FRecorder->ConnectTo(AClient, HangBound, error)) << error;
    FListening = true;
}

void TJourney::ListenOnServer(const std::string& AServer) {
    // The old listener closes before the new one opens. If that fails there is no recorder, and
    // the next ListenTo reports it.
    FRecorder.reset();
    FListening = false;
    auto r = std::make_unique<TJackRecorder>();
    std::string error;
    ASSERT_TRUE(r->Open(error, AServer)) << "listening on the JACK server " << AServer << ": " << error;
    FRecorder = std::move(r);
}

std::vector<float> TJourney::Listen(double seconds) {
    ListenToProgram();
    // A failed assertion in ListenTo returns from there only, so the flag tells whether the
    // connection was made.
    if (!FListening) return {};
    auto both = FRecorder->Record(seconds);
    EXPECT_FALSE(both.empty()) << "the JACK server stopped delivering sound";
    // The left channel alone; an empty result goes with a failure recorded above.
    return both.empty() ? std::vector<float>{} : both[0];
}

TSound TJourney::ListenUntil(const std::function<bool(const TSound&)>& pred, const std::string& what,
                             double seconds, std::chrono::milliseconds bound) {
    TSound last;
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        // Each round judges a fresh recording, so sound from before a change drops out by itself.
        // The bound is looked at after a recording, so at least one is judged.
        const std::vector<float> x = Listen(seconds);
        if (x.empty()) return last; // reported by Listen
        last = Analyse(x, SampleRate());
        if (pred(last)) return last;
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "listened " << bound.count() / 1000 << " s for " << what << "; last heard: "
                          << last.Rms << " RMS (" << Db(last.Rms) << " dB), peak " << last.Peak << ", "
                          << last.Frequency << " Hz";
            return last;
        }
    }
}

double TJourney::SampleRate() const {
    return FRecorder ? FRecorder->SampleRate() : 0.0;
}

void TJourney::DismissTraceWindow() {
    // Runs before most input and every step, so it must do nothing when there is no display or no
    // running program to ask.
    if (!FXState || !FProgram.Running()) return;
    for (const TTopWindow& w : TopWindows())
        if (w.Title == "Trace") {
            CloseWindowTitled("Trace");
            WaitForNoWindow("Trace", "the trace window to close");
            // Noted among the steps, so a reader of the list knows that a warning appeared at this
            // point.
            std::ofstream(FFolder / "steps.txt", std::ios::app) << "(closed the trace window that showed a warning)\n";
        }
}

void TJourney::Step(const std::string& AText) {
    DismissTraceWindow();
    // GoogleTest keeps its traces on a stack, and the old one has to leave before the new one
    // enters. Assigning alone would build the new trace first and then take the wrong one off.
    FStepTrace.reset();
    FStepTrace = std::make_unique<::testing::ScopedTrace>(__FILE__, __LINE__, "journey step: " + AText);
    FStep = AText;
    std::ofstream(FFolder / "steps.txt", std::ios::app) << AText << "\n";
    std::cout << "[journey] " << AText << std::endl;
}

} // namespace tarvo::journey
