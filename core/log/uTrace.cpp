#include "core/log/uTrace.h"
#include "core/log/uLogGathering.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <strings.h>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"

namespace tarvo {

constexpr size_t StatusTextLimit = 40; // characters of a status text

const std::string TraceErrorPrefix = "Error : ";
const std::string TraceWarningPrefix = "Warning : ";

namespace {

struct TTraceTabItem {
    std::string text;
    bool processLinebreak = false;
};

// The ring of traced lines and its index, guarded by gRingGuard.
std::mutex gRingGuard;
TTraceTabItem gRing[TraceRingSize];
int32_t gRingIndex = 0;

std::mutex gHooksGuard;
TTraceHooks gHooks;

// Log state, guarded by the log lock. Never freed: threads that outlive main()
// (a launcher's waiter) may still log while static objects are destroyed.
struct TLogState {
    std::string FileName;
    int64_t Lines = 0;
    std::string LastText;
    bool WriteFailed = false; // the last write failed and has been traced
};
TLogState& LogState() {
    static TLogState* s = new TLogState;
    return *s;
}
// Guards the log state and the file; a trace never runs under it.
std::mutex& LogLock() {
    static std::mutex* m = new std::mutex; // outlives static destruction, like the state
    return *m;
}
// The open log file; read by the fatal-signal handler without locking.
std::atomic<int> gLogFd{-1};

bool WriteAll(int fd, const char* data, size_t len);

// Lines held while the log gathers them (the start's few hundred lines), in
// the log file's form, written together: when the room is full, at the latest
// GatherPeriod after the first of them (by the gatherer's thread, so a start
// that hangs still shows in the log how far it got), when gathering ends and
// before the file closes. Appended and written under the log lock; the
// fatal-signal handler writes what is there without it.
constexpr size_t HeldRoom = 16384;
constexpr auto GatherPeriod = std::chrono::milliseconds(50);
char gHeld[HeldRoom];
std::atomic<size_t> gHeldLength{0};
bool gGathering = false; // under the log lock

// The gatherer's thread: once a line is held it waits GatherPeriod (or for
// the gathering to end) and writes what is held then.
std::mutex gGatherGuard; // never held around the log lock
std::condition_variable gGatherWake;
bool gGatherOn = false;   // under gGatherGuard
bool gGatherHeld = false; // under gGatherGuard: a line was held into an empty room
std::thread* gGatherer = nullptr; // the thread that begins and ends gathering only
// The log files beyond the newest ones kept, to delete: while the log gathers,
// the gatherer's thread deletes them (under gGatherGuard), so the start does
// not wait for the disk to free their blocks (a discard per file on a volume
// mounted to discard freed blocks); the gathering's end waits for it.
std::vector<std::string> gLogsToDelete;

// Runs under the log lock.
void GatherLineHeld() {
    {
        std::lock_guard<std::mutex> g(gGatherGuard);
        gGatherHeld = true;
    }
    gGatherWake.notify_one();
}

bool WriteHeldLocked();
void NoteHeldWriteFailed();

// The gatherer's thread once it has been told to stop: it ends on its own.
void JoinGatherer() {
    if (std::thread* t = std::exchange(gGatherer, nullptr)) {
        t->join();
        delete t;
    }
}

void DeleteFiles(const std::vector<std::string>& AFiles) {
    for (const std::string& f : AFiles)
        ::unlink(f.c_str());
}

void GathererLoop() {
    std::unique_lock<std::mutex> l(gGatherGuard);
    for (;;) {
        gGatherWake.wait(l, [] { return !gGatherOn || gGatherHeld || !gLogsToDelete.empty(); });
        if (!gLogsToDelete.empty()) {
            const std::vector<std::string> doomed = std::exchange(gLogsToDelete, {});
            l.unlock();
            DeleteFiles(doomed);
            l.lock();
            continue;
        }
        if (!gGatherOn) return;
        gGatherWake.wait_for(l, GatherPeriod, [] { return !gGatherOn; });
        gGatherHeld = false;
        l.unlock();
        {
            std::lock_guard<std::mutex> g(LogLock());
            if (!WriteHeldLocked()) NoteHeldWriteFailed();
        }
        l.lock();
    }
}

// Writes the held lines; false (errno set) when the file refused them, which
// drops them as a failed line is dropped. Runs under the log lock.
bool WriteHeldLocked() {
    const size_t n = gHeldLength.load();
    if (n == 0) return true;
    const int fd = gLogFd.load();
    const bool ok = fd < 0 || WriteAll(fd, gHeld, n);
    gHeldLength.store(0);
    return ok;
}

std::atomic<double> gTimerMark{0.0};

TTraceHooks Hooks() {
    std::lock_guard<std::mutex> g(gHooksGuard);
    return gHooks;
}

bool PanelExists(const TTraceHooks& h) {
    return h.TracePanelExists && h.TracePanelExists();
}

bool ShowingAllowed() {
    int32_t v = ExpertPolicy.DisableShowTraceOnErrors.load(std::memory_order_relaxed);
    return v == 0 || (v == 2 && KioskPolicy.State.load(std::memory_order_relaxed) == 0);
}

// Texts from outside (command-line arguments, file names, library and peer
// messages) may hold control bytes and invalid UTF-8: a line feed would forge
// a log line, an escape sequence would drive the terminal that shows the log.
// Such bytes are written as \xNN, and "\" itself as \x5C so that no text can
// pass for an escape; bidirectional controls (U+202A..U+202E, U+2066..U+2069),
// which would show a line in another order than it was written, are escaped
// byte by byte too. Other valid UTF-8 stays as it is.
std::string EscapeForLog(const std::string& s) {
    size_t i = 0;
    const auto bidi = [&](size_t at) {
        const auto b1 = static_cast<unsigned char>(s[at + 1]), b2 = static_cast<unsigned char>(s[at + 2]);
        return static_cast<unsigned char>(s[at]) == 0xE2 &&
               ((b1 == 0x80 && b2 >= 0xAA && b2 <= 0xAE) || (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9));
    };
    const auto plain = [&](size_t at, size_t& len) {
        len = UTF8SequenceLength(s, at);
        if (len == 0) return false;
        const auto c = static_cast<unsigned char>(s[at]);
        if (len == 1) return c >= 0x20 && c != 0x7F && c != '\\';
        if (len == 3 && bidi(at)) return false;
        // C1 controls (U+0080..U+009F) are control bytes too.
        return !(len == 2 && c == 0xC2 && static_cast<unsigned char>(s[at + 1]) < 0xA0);
    };
    size_t len = 0;
    while (i < s.size() && plain(i, len))
        i += len;
    if (i == s.size()) return s;
    static const char Hex[] = "0123456789ABCDEF";
    std::string out(s, 0, i);
    while (i < s.size()) {
        if (plain(i, len)) {
            out.append(s, i, len);
            i += len;
            continue;
        }
        // A C1 control is two bytes, a bidirectional control three; anything
        // else that is not plain is one.
        const size_t n = len == 2 || len == 3 ? len : 1;
        for (size_t k = 0; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 15];
        }
        i += n;
    }
    return out;
}

bool WriteAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

// The folder the log files are written to, as StartNewLogFile was given it.
std::string gLogFolder;

// Creates the folder and the folders above it that are missing.
bool ForceFolder(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    for (size_t p = folder.find('/', 1);; p = folder.find('/', p + 1)) {
        const std::string part = folder.substr(0, p);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        if (p == std::string::npos) break;
    }
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CloseLogFd() {
    int fd = gLogFd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

// Runs under the log lock.
bool StartNewLogFileLocked() {
    const std::string folder = gLogFolder;
    if (folder.empty() || !ForceFolder(folder)) return false;
    std::vector<std::string> logs;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0) {
                // The folder tells a plain file; a link or an unknown kind is looked up.
                struct stat st {};
                if (e->d_type == DT_REG ||
                    (e->d_type != DT_DIR && ::stat((folder + "/" + n).c_str(), &st) == 0 && S_ISREG(st.st_mode)))
                    logs.push_back(n);
            }
        }
        ::closedir(d);
    }
    if (logs.size() > static_cast<size_t>(LogFilesKept)) {
        std::sort(logs.begin(), logs.end(), [](const std::string& a, const std::string& b) {
            return ::strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        std::vector<std::string> doomed;
        for (size_t i = 0; i < logs.size() - LogFilesKept; ++i)
            doomed.push_back(folder + "/" + logs[i]);
        // While the log gathers, its thread deletes them; otherwise they go here.
        {
            std::lock_guard<std::mutex> g(gGatherGuard);
            if (gGatherOn) {
                gLogsToDelete.insert(gLogsToDelete.end(), std::make_move_iterator(doomed.begin()),
                                     std::make_move_iterator(doomed.end()));
                doomed.clear();
            }
        }
        gGatherWake.notify_one();
        DeleteFiles(doomed);
    }
    WriteHeldLocked();
    CloseLogFd();
    const std::string stamp = GetDateTimeStamp(" at ", false);
    std::string name = folder + "/Log-" + stamp + ".log";
    // Files started within one second keep apart; "_" sorts after ".", so the
    // name order stays the age order that pruning relies on.
    for (int n = 1; ::access(name.c_str(), F_OK) == 0 && n < 1000; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%03d", n);
        name = folder + "/Log-" + stamp + suffix + ".log";
    }
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    LogState().FileName = name;
    gLogFd.store(fd);
    LogState().Lines = 0;
    LogState().WriteFailed = false;
    return true;
}

class TLogLockGuard {
  public:
    TLogLockGuard() { LogLock().lock(); }
    ~TLogLockGuard() { LogLock().unlock(); }
    TLogLockGuard(const TLogLockGuard&) = delete;
    TLogLockGuard& operator=(const TLogLockGuard&) = delete;
};

// Runs under the log lock, on the gatherer's thread: told once, as a failed line is.
void NoteHeldWriteFailed() {
    const int e = errno ? errno : EIO;
    if (std::exchange(LogState().WriteFailed, true)) return;
    const std::string line = TraceErrorPrefix + "log file cannot be written: " + std::strerror(e) + "\n";
    WriteAll(STDERR_FILENO, line.data(), line.size());
}

} // namespace

void SetTraceHooks(const TTraceHooks& hooks) {
    std::lock_guard<std::mutex> g(gHooksGuard);
    gHooks = hooks;
}

TTraceHooks GetTraceHooks() {
    return Hooks();
}

void TraceToPanel(const std::string& S, bool ProcessLineBreak, TTraceMode Mode) {
    if (S.empty()) return;
    try {
        int32_t slot;
        {
            std::lock_guard<std::mutex> g(gRingGuard);
            gRingIndex = (gRingIndex + 1) % TraceRingSize;
            slot = gRingIndex;
            gRing[slot].text = S;
            gRing[slot].processLinebreak = ProcessLineBreak;
        }
        TTraceHooks h = Hooks();
        if ((Mode == tmTraceOnly || Mode == tmTraceAndLog) && PanelExists(h) && h.PostToPanel)
            h.PostToPanel(slot);
        if (Mode == tmTraceAndLog || Mode == tmLogOnly) {
            // Before the log writer's queue exists the line is written here, so
            // that nothing traced during start-up is lost for the log file.
            if (h.PostToLogWriter)
                h.PostToLogWriter(slot);
            else
                TraceLog(S, false);
        }
    } catch (...) {
    }
}

void TraceToPanelExt(const std::string& S, bool ProcessLineBreak, TTraceMode Mode) {
    TraceToPanel(S, ProcessLineBreak, Mode);
}

void TraceAndLog(const std::string& S) {
    TraceToPanel(S, true, tmTraceAndLog);
}

bool ReadTraceSlot(int32_t slot, std::string& text, bool& processLinebreak) {
    if (slot < 0 || slot >= TraceRingSize) return false;
    std::lock_guard<std::mutex> g(gRingGuard);
    text = gRing[slot].text;
    processLinebreak = gRing[slot].processLinebreak;
    return true;
}

int32_t TraceRingIndex() {
    std::lock_guard<std::mutex> g(gRingGuard);
    return gRingIndex;
}

namespace {

// Lines logged by real-time threads, waiting for a thread that may write the
// file. Bounded: a flood from the audio thread drops lines rather than memory.
constexpr size_t PendingLogLimit = 1000;
std::mutex gPendingGuard; // held only to move texts, never around file work
std::vector<std::pair<std::string, bool>> gPending;
size_t gPendingDropped = 0;
thread_local bool tRealTimeThread = false;

void WriteLogLine(const std::string& S, bool ShowStatus);

void WritePendingLines() {
    std::vector<std::pair<std::string, bool>> lines;
    size_t dropped;
    {
        std::lock_guard<std::mutex> g(gPendingGuard);
        if (gPending.empty() && gPendingDropped == 0) return;
        lines.swap(gPending);
        dropped = gPendingDropped;
        gPendingDropped = 0;
    }
    for (const auto& [text, status] : lines)
        WriteLogLine(text, status);
    if (dropped) WriteLogLine(std::to_string(dropped) + " log lines of real-time threads dropped", false);
}

} // namespace

void MarkRealTimeThread(bool On) {
    tRealTimeThread = On;
}

void CallBackTraceLog(int32_t slot) {
    WritePendingLines();
    std::string text;
    bool lb = false;
    if (ReadTraceSlot(slot, text, lb)) WriteLogLine(text, false);
}

void TraceLog(const std::string& S, bool ShowStatus) {
    if (tRealTimeThread) {
        try {
            std::lock_guard<std::mutex> g(gPendingGuard);
            if (gPending.size() < PendingLogLimit)
                gPending.emplace_back(S, ShowStatus);
            else
                ++gPendingDropped;
        } catch (...) {
        }
        return;
    }
    WritePendingLines();
    WriteLogLine(S, ShowStatus);
}

namespace {
// The program's line-break markers ("/n", a blank after one dropped) as lines
// of their own, indented under the entry. A word that starts as a path does
// ("/", "~", ".") keeps its "/n": "/home/nina" is a folder, not two lines.
std::string LogLineBreaks(const std::string& S) {
    std::string out;
    out.reserve(S.size());
    size_t word = 0; // where the current word starts in S
    for (size_t i = 0; i < S.size(); ++i) {
        const char c = S[i];
        if (c == ' ' || c == '\t') word = i + 1;
        const char first = word < S.size() ? S[word] : 0;
        if (c == '/' && i + 1 < S.size() && S[i + 1] == 'n' && first != '/' && first != '~' && first != '.') {
            out += "\n           ";
            i += (i + 2 < S.size() && S[i + 2] == ' ') ? 2 : 1;
            word = i + 1;
            continue;
        }
        out += c;
    }
    return out;
}

void WriteLogLine(const std::string& S, bool ShowStatus) {
    std::string status;
    int failedErrno = 0;
    try {
        TLogLockGuard guard;
        TLogState& st = LogState();
        if (S == st.LastText) return;
        st.LastText = S;
        const std::string& text = S;
        TTraceHooks h = Hooks();
        if (ShowStatus && h.SplashExists && h.SplashExists()) {
            // Only the splash's status line is shortened; the log keeps the whole line.
            std::string shown = TrimControls(text);
            // Cut by characters (UTF-16 units, as positions are counted), never
            // inside a UTF-8 sequence or a surrogate pair.
            std::u16string units = UTF8ToUTF16(shown);
            if (units.size() > StatusTextLimit) {
                size_t cut = StatusTextLimit;
                if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;
                shown = UTF16ToUTF8(std::u16string_view(units).substr(0, cut)) + "...";
            }
            status = shown;
        }
        if (st.Lines > LogLineLimit) {
            StartNewLogFileLocked();
            st.Lines = 0;
        } else {
            ++st.Lines;
        }
        int fd = gLogFd.load();
        if (fd >= 0) {
            // Continuations are indented: none can pass for an entry of its own.
            std::string line = "[" + TimeOfDayText() + "] " + LogLineBreaks(EscapeForLog(text)) + "\n";
            bool written = true;
            if (gGathering) {
                if (gHeldLength.load() + line.size() > HeldRoom) written = WriteHeldLocked();
                if (line.size() <= HeldRoom) {
                    const size_t at = gHeldLength.load();
                    std::memcpy(gHeld + at, line.data(), line.size());
                    gHeldLength.store(at + line.size());
                    if (at == 0) GatherLineHeld();
                } else {
                    written = WriteAll(fd, line.data(), line.size()) && written;
                }
            } else {
                written = WriteAll(fd, line.data(), line.size());
            }
            if (!written) {
                // Traced once until a write succeeds again; the caller (maybe the
                // audio thread) never sees it.
                if (!st.WriteFailed) failedErrno = errno ? errno : EIO;
                st.WriteFailed = true;
            } else {
                st.WriteFailed = false;
            }
        }
    } catch (...) {
    }
    try {
        // Outside the log lock: from a worker thread the progress line waits for the main thread.
        TTraceHooks h = Hooks();
        if (!status.empty() && h.ShowProgress) h.ShowProgress(status);
        if (failedErrno) {
            std::string msg = std::string("log file cannot be written: ") + std::strerror(failedErrno);
            TraceError(msg, false);
            std::string line = TraceErrorPrefix + msg + "\n";
            WriteAll(STDERR_FILENO, line.data(), line.size());
        }
    } catch (...) {
    }
}

} // namespace

bool IsConsoleTraceOn() {
    TTraceHooks h = Hooks();
    return h.ConsoleTraceOn && h.AddToConsole && h.ConsoleTraceOn();
}

void ConsoleTrace(const std::string& S) {
    try {
        TTraceHooks h = Hooks();
        if (h.ConsoleTraceOn && h.AddToConsole && h.ConsoleTraceOn()) h.AddToConsole(S);
    } catch (...) {
    }
}

void TraceError(const std::string& S, bool Log) {
    try {
        TTraceHooks h = Hooks();
        if (ShowingAllowed()) {
            // Written first: the log keeps the error whatever showing it meets.
            if (Log) TraceLog(TraceErrorPrefix + S, false);
            if (PanelExists(h) && h.PostShowTraceOnError) h.PostShowTraceOnError(1);
            TraceToPanel(TraceErrorPrefix + "/n" + S, true, tmTraceOnly);
        }
        if (h.AddToErrors) {
            std::string text = S + "/n";
            MarkersToIndentedLines(text);
            h.AddToErrors("[" + TimeOfDayText() + "] " + text);
        }
    } catch (...) {
    }
}

void TraceWarning(const std::string& S) {
    try {
        TTraceHooks h = Hooks();
        if (!ShowingAllowed() || !PanelExists(h)) return;
        if (h.PostShowTraceOnError) h.PostShowTraceOnError(2);
        TraceToPanel(TraceWarningPrefix + "/n" + S, true, tmTraceOnly);
    } catch (...) {
    }
}

void TraceUnknownObjectError(const std::exception& E) {
    TraceError(std::string("UNKNOWN OBJECT ERROR:") + E.what(), true);
}

void TraceNameValue(const std::string& Name, double Value) {
    TraceToPanel(Name + " = " + FloatToStrGeneral(Value), true, tmTraceOnly);
}

void TraceFloat(float Value) {
    TraceToPanel(FloatToStrGeneral(Value), true, tmTraceOnly);
}

void TraceTimerStart() {
    gTimerMark.store(GetElapsedMs());
}

void TraceTimerEnd(const std::string& Name, float ReferenceMs) {
    double elapsed = GetElapsedMs() - gTimerMark.load();
    double ratio = elapsed > 0 ? ReferenceMs * 100.0 / elapsed : 0.0;
    std::string text = Name + " (" + std::to_string(static_cast<long long>(std::nearbyint(elapsed))) +
                       "ms) : " + std::to_string(static_cast<long long>(std::nearbyint(ratio))) + " %";
    TraceToPanel(text, true, tmTraceOnly);
    TraceLog(text, false);
    gTimerMark.store(GetElapsedMs());
}

void TraceElapsedAccumulate(double& Acc, const std::string& Name) {
    double elapsed = GetElapsedMs() - gTimerMark.load();
    Acc += elapsed;
    TraceAndLog(Name + " = " + FloatToStrGeneral(elapsed));
    gTimerMark.store(GetElapsedMs());
}

void ShowSplashText(const std::string& Text, int32_t AutoClose) {
    try {
        TTraceHooks h = Hooks();
        if (h.SplashExists && h.SplashExists() && h.ShowSplash) h.ShowSplash(Text, AutoClose);
    } catch (...) {
    }
}

bool StartNewLogFile(const std::string& LogFolder) {
    bool ok = false;
    try {
        TLogLockGuard guard;
        gLogFolder = LogFolder;
        ok = StartNewLogFileLocked();
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        const std::string msg = "E053 /nThe application seems to be located in non-writable (protected) "
                                "folder./nPlease try to put the "
                                "app somewhere else /nlike on the Desktop or the Applications folder.";
        TTraceHooks h = Hooks();
        if (h.ShowFatalMessage) h.ShowFatalMessage(msg);
        std::string plain = msg;
        for (size_t p; (p = plain.find("/n")) != std::string::npos;)
            plain.replace(p, 2, "\n");
        std::fprintf(stderr, "%s\n", plain.c_str());
    }
    return ok;
}

void BeginGatheringLogLines() {
    {
        TLogLockGuard guard;
        if (gGathering) return;
    }
    JoinGatherer(); // one stopped before, on its way out
    {
        std::lock_guard<std::mutex> g(gGatherGuard);
        gGatherOn = true;
        gGatherHeld = false;
    }
    try {
        gGatherer = new std::thread(GathererLoop);
    } catch (...) {
        // Without its thread the log writes each line as it comes.
        std::vector<std::string> doomed;
        {
            std::lock_guard<std::mutex> g(gGatherGuard);
            gGatherOn = false;
            doomed.swap(gLogsToDelete);
        }
        DeleteFiles(doomed);
        return;
    }
    TLogLockGuard guard;
    gGathering = true;
}

void StopGatheringLogLines() {
    {
        TLogLockGuard guard;
        if (!gGathering) return;
        gGathering = false;
        if (!WriteHeldLocked()) NoteHeldWriteFailed();
    }
    {
        std::lock_guard<std::mutex> g(gGatherGuard);
        gGatherOn = false;
    }
    gGatherWake.notify_one();
}

void EndGatheringLogLines() {
    StopGatheringLogLines();
    JoinGatherer();
}

std::string CurrentLogFileName() {
    TLogLockGuard guard;
    return LogState().FileName;
}

void CloseLogFile() {
    WritePendingLines();
    EndGatheringLogLines();
    TLogLockGuard guard;
    WriteHeldLocked();
    CloseLogFd();
    LogState().FileName.clear();
    LogState().LastText.clear();
    LogState().Lines = 0;
}

namespace {
std::string SafeWhat(const std::exception& E) {
    return E.what() ? E.what() : "";
}
} // namespace

void TraceExceptionProc(const std::string& Proc, const std::exception& E) {
    TraceError("PROC:" + Proc + "/nERROR:" + SafeWhat(E), true);
}
void TraceExceptionProcArg(const std::string& Proc, const std::string& Arg1, const std::exception& E) {
    TraceError("PROC:" + Proc + "/nARG1:" + Arg1 + "/nERROR:" + SafeWhat(E), true);
}
void TraceExceptionProcArgs(const std::string& Proc, const std::string& Arg1, const std::string& Arg2,
                            const std::exception& E) {
    TraceError("PROC:" + Proc + "/nARG1:" + Arg1 + "/nARG2:" + Arg2 + "/nERROR:" + SafeWhat(E), true);
}
void TraceExceptionObj(const TObject* Obj, const std::exception& E) {
    try {
        TraceError("OBJECT:" + ClassNameOf(Obj) + "/nERROR:" + SafeWhat(E), true);
    } catch (...) {
        TraceUnknownObjectError(E);
    }
}
void TraceExceptionObjProc(const TObject* Obj, const std::string& Proc, const std::exception& E) {
    try {
        TraceError("OBJECT:" + ClassNameOf(Obj) + "/nPROC:" + Proc + "/nERROR:" + SafeWhat(E), true);
    } catch (...) {
        TraceUnknownObjectError(E);
    }
}
void TraceExceptionObjProcIdent(const TObject* Obj, const std::string& Proc, const std::string& Ident,
                                const std::exception& E) {
    try {
        TraceError("OBJECT:" + ClassNameOf(Obj) + "/nPROC:" + Proc + "/nIDENT:" + Ident +
                       "/nERROR:" + SafeWhat(E),
                   true);
    } catch (...) {
        TraceUnknownObjectError(E);
    }
}
void TraceObjectMsg(const TObject* Obj, const std::string& Msg) {
    TraceError("OBJECT:" + ClassNameOf(Obj) + "/nMSG:" + Msg, true);
}
void TraceObjectContextMsg(const TObject* Obj, const std::string& Context, const std::string& Msg) {
    TraceError("OBJECT:" + ClassNameOf(Obj) + "/nCONTEXT:" + Context + "/nMSG:" + Msg, true);
}

void TraceErrorFromSignalHandler(const char* text) {
    // Only async-signal-safe calls: no locks, allocation or stdio. The local time
    // comes from the real-time clock and the UTC offset last seen by the log.
    char line[256];
    size_t n = 0;
    auto put = [&](char c) {
        if (n < sizeof line - 1) line[n++] = c;
    };
    auto puts = [&](const char* s) {
        while (*s)
            put(*s++);
    };
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    long secs = static_cast<long>((ts.tv_sec + LastUtcOffsetSeconds()) % 86400);
    if (secs < 0) secs += 86400;
    const long parts[3] = {secs / 3600, (secs / 60) % 60, secs % 60};
    put('[');
    for (int i = 0; i < 3; ++i) {
        if (i) put(':');
        put(static_cast<char>('0' + parts[i] / 10));
        put(static_cast<char>('0' + parts[i] % 10));
    }
    puts("] ");
    const size_t textStart = n;
    puts("Error : ");
    puts(text);
    line[n++] = '\n';
    int fd = gLogFd.load();
    if (fd >= 0) {
        // The lines held before it come first (again, if the signal came
        // while they were being written).
        if (const size_t held = gHeldLength.exchange(0)) WriteAll(fd, gHeld, held);
        WriteAll(fd, line, n);
    }
    WriteAll(STDERR_FILENO, line + textStart, n - textStart);
}

// Host services for user-module libraries.
namespace {
std::string FromC(const char* s) {
    return s ? std::string(s) : std::string();
}
} // namespace

extern "C" {
void sTrace(const char* text) {
    TraceToPanel(FromC(text), true, tmTraceOnly);
}
void iTrace(int64_t value) {
    TraceToPanel(std::to_string(value), true, tmTraceOnly);
}
void fTrace(float value) {
    TraceFloat(value);
}
void TraceLogAnsi(const char* text, int32_t showStatus) {
    TraceLog(FromC(text), showStatus != 0);
}
void TraceErrorAnsi(const char* text) {
    TraceError(FromC(text), true);
}
void TraceWarningAnsi(const char* text) {
    TraceWarning(FromC(text));
}
void TraceSplashAnsi(const char* text, int32_t autoClose) {
    ShowSplashText(FromC(text), autoClose);
}
double GetTimeMs() {
    return GetElapsedMs();
}
}

} // namespace tarvo
