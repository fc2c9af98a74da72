/*
 * Sends text lines to an FTP server and fetches text by URL, each transfer on a thread of its own.
 * A press of "put" reaches Put, which writes the temporary file, reads the controls and starts
 * Upload; FtpLock makes the uploads of all modules take turns, FRunning counts those not yet ended
 * and FStopping cancels them when the module goes. A press of "get" reaches Get, which claims
 * IsProcessing before it starts doGetFile; that thread fills the outlets under the patch lock and
 * then clears the flag.
 */
#include "modules/network/pgNetworkFiles.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFolders.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uEscapeFlag.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleServices.h"
#include "platform/net/uHttpClient.h"

namespace tarvo {

namespace {

constexpr intptr_t idFtpPut = 5, idGetFile = 1;

// Uploads of every module, one at a time.
std::mutex& FtpLock() {
    static std::mutex m;
    return m;
}

// Without an InfoLine service the text is dropped. Upload calls this from its own thread.
void InfoLine(const std::string& AText) {
    if (const auto& f = ModuleServices().InfoLine) f(AText, 3000, 104);
}

// "ftp://host:port/" and the target's path, each part escaped.
std::string FtpURL(const std::string& AHost, int32_t APort, const std::string& ATarget) {
    std::string path;
    std::string part;
    // Runs one step past the end so that the last part is flushed too. Empty parts are dropped:
    // "/dir//file.txt" gives "/dir/file.txt", and an empty target ends as "/".
    for (size_t i = 0; i <= ATarget.size(); ++i) {
        if (i == ATarget.size() || ATarget[i] == '/') {
            if (!part.empty()) path += "/" + UrlEscape(part);
            part.clear();
        } else {
            part += ATarget[i];
        }
    }
    return "ftp://" + AHost + ":" + std::to_string(APort) + (path.empty() ? "/" : path);
}

} // namespace

// ---- Put FTP File ----

TpgNetwork_FTP_Put_File::~TpgNetwork_FTP_Put_File() {
    // Running uploads are cancelled and end before the module goes.
    FStopping = true;
    // The list is taken out under the lock and joined without it. FStopping is already set, so a
    // running upload is cancelled at its next progress call, and one still waiting for its turn
    // ends without connecting.
    std::list<std::thread> threads;
    {
        std::lock_guard g(FThreadsLock);
        threads.swap(FThreads);
    }
    for (std::thread& t : threads)
        if (t.joinable()) t.join();
}

void TpgNetwork_FTP_Put_File::CreateControls() {
    Begin(false);
    SetBackColor(Palette(clNetworkModuleColor));
    Host = TArrTerm(*this, TuFader::CreateTextField(this, "host", "", 0, 0), true, false);
    Port = TArrTerm(*this, IntField(*this, "host port"), true, false)
               .Range(1, 65535)
               .ValueDefault(21)
               .SavedAs("port");
    Username = TArrTerm(*this, TuFader::CreateTextField(this, "user name", "", 0, 0), true, false);
    // No built-in account: the password is the user's, never saved with the patch.
    Password = TuFader::CreateTextField(this, "password", "", 0, 0);
    Password->SetFlowType(PASSWORD);
    TArrTerm(*this, Password, true, false).NoSave();
    Filename =
        TArrTerm(*this, TuFader::CreateTextField(this, "file name", "file.txt", 0, 0), true, false).Sep();
    exec = AsyncButton(*this, "put", idFtpPut);
    SetSeparator(exec, true, "");
    CommaText = TArrTerm(*this, TuFader::CreateTextField(this, "comma text in", "", 0, 0), true, false)
                    .ReadOnly()
                    .SavedAs("comma text");
    TLS = RightLed(*this, "TLS");
    registerControl(TLS, true, false, false);
    TLS->CallBackID = -1;
}

void TpgNetwork_FTP_Put_File::CallBack(TuComponent* /*Sender*/, intptr_t /*Msg*/, intptr_t WParam,
                                       intptr_t LParam) {
    if (LParam == 0 && WParam == idFtpPut) {
        try {
            Put();
        } catch (const std::exception& E) {
            TraceExceptionProc("TpgNetwork_FTP_Put_File.CallBack", E);
        }
    }
    // Every other change is only kept.
}

bool TpgNetwork_FTP_Put_File::Put() {
    JoinEnded();
    const std::string tmp = uFileNewRunTempFile("ftp", ".tmp");
    if (tmp.empty()) return false;
    {
        // The enclosing block closes the stream before the upload thread starts, so the buffered
        // lines are written out by the time the file is read.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << "\xEF\xBB\xBF";
        for (const std::string& line : SplitCommaText(CommaText->EVT->GetText(), true))
            out << line << '\n';
        if (!out) {
            TraceError("Put FTP File: cannot write " + tmp, true);
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            return false;
        }
    }
    // Counted before the thread exists, so that JoinEnded cannot see 0 while an upload is about to
    // run. The control values are read here as well, and Upload works on what it is given without
    // touching a control.
    ++FRunning;
    std::lock_guard g(FThreadsLock);
    FThreads.emplace_back(&TpgNetwork_FTP_Put_File::Upload, this, tmp, Filename->EVT->GetText(),
                          Host->EVT->GetText(), int32_t(std::lround(Port->EVT->GetValue())),
                          Username->EVT->GetText(), Password->EVT->GetText(), TLS->IsOn());
    return true;
}

void TpgNetwork_FTP_Put_File::JoinEnded() {
    // Threads that ended are joined when the next upload starts; the running ones stay.
    if (FRunning.load() > 0) return;
    // With FRunning at 0, each thread in the list has passed its last statement, so these joins do
    // not wait for a transfer.
    std::list<std::thread> ended;
    {
        std::lock_guard g(FThreadsLock);
        ended.swap(FThreads);
    }
    for (std::thread& t : ended)
        if (t.joinable()) t.join();
}

void TpgNetwork_FTP_Put_File::Upload(std::string ASource, std::string ATarget, std::string AHost,
                                     int32_t APort, std::string AUser, std::string APassword, bool ATls) {
    {
        std::lock_guard g(FtpLock());
        std::atomic<bool> cancel{false};
        bool escaped = false;
        TFtpOptions o;
        o.UseTls = ATls;
        o.Cancel = &cancel;
        bool begun = false;
        int32_t shown = -1;
        // During a transfer, Escape and the end of the module are noticed only in this callback,
        // so a cancel takes effect at the next progress report.
        o.Progress = [&](uint64_t ADone, uint64_t ATotal) {
            if (!begun && ATotal > 0) {
                begun = true;
                InfoLine("upload file");
            }
            if (ATotal > 0) {
                const int32_t pc = int32_t(ADone * 100 / ATotal);
                // Only a new multiple of 10 is shown: 5 of 40 bytes is 12 percent and prints
                // nothing, 8 of 40 is 20 and prints once, however many calls in a row repeat it.
                if (pc != shown && pc % 10 == 0) InfoLine("upload file " + std::to_string(pc) + "%");
                shown = pc;
            }
            if (TakeEscapePressed()) escaped = true;
            if (escaped || FStopping) cancel = true;
        };
        const THttpResult r =
            FStopping ? THttpResult{THttpError::Cancelled, 0, {}, "stopped", }
                      : FtpUpload(FtpURL(AHost, APort, ATarget), AUser, APassword, ASource, o);
        if (r.Ok())
            TraceToPanel(tarvo::Translate("file uploaded") + " : " + ATarget, false, tmTraceAndLog);
        else if (r.Error == THttpError::Cancelled)
            TraceToPanel("upload cancelled : " + ATarget, false, tmTraceAndLog);
        else
            TraceError(tarvo::Translate("Can't connect to") + " : " + AHost, true);
        // Reached after success, cancel and failure alike, so the temporary file is removed in
        // each case. The error_code form keeps a failed removal from throwing out of the thread.
        std::error_code ec;
        std::filesystem::remove(ASource, ec);
    }
    --FRunning;
}

// ---- Network Get File ----

TpgNetwork_Get_File::~TpgNetwork_Get_File() {
    WaitFetched();
}

void TpgNetwork_Get_File::CreateControls() {
    Begin(false);
    SetBackColor(Palette(clNetworkModuleColor));
    URLFile = TArrTerm(*this, TuFader::CreateTextField(this, "url file", "", 0, 0), true, false).Sep();
    exec = AsyncButton(*this, "get", idGetFile);
    SetSeparator(exec, true, "");
    CommaText = TArrTerm(*this, TuFader::CreateTextField(this, "comma text out", "", 0, 0), false, true)
                    .ReadOnly()
                    .SavedAs("comma text");
    Text = TArrTerm(*this, TuFader::CreateTextField(this, "text out", "", 0, 0), false, true).ReadOnly();
    silent = RightLed(*this, "silent mode");
    registerControl(silent, true, false, false);
    silent->CallBackID = -1;
    timeout = TArrTerm(*this, IntSlider(*this, "timeout"), true, false)
                  .Range(10, 20000)
                  .Quartic()
                  .ValueDefault(1000);
    timeout->SetSymbol("ms");
}

void TpgNetwork_Get_File::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idGetFile)
        Get();
    else
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
}

bool TpgNetwork_Get_File::Get() {
    const bool quiet = silent->IsOn();
    // The exchange tests and claims the flag in one step, so two calls cannot both start a fetch.
    if (IsProcessing.exchange(true)) {
        if (!quiet) TraceToPanel("The latest GetURLFile has not yet finished", false, tmTraceAndLog);
        return false;
    }
    // Assigning to a std::thread that is still joinable ends the program, so the finished one must
    // be joined first.
    if (FFetch.joinable()) FFetch.join(); // the last fetch ended: IsProcessing was clear
    FFetch = std::thread(&TpgNetwork_Get_File::doGetFile, this, URLFile->EVT->GetText(),
                         int32_t(std::lround(timeout->EVT->GetValue())), quiet);
    return true;
}

// Waits without cancelling: a running fetch goes on until it completes or fails, and the
// destructor waits with it.
void TpgNetwork_Get_File::WaitFetched() {
    if (FFetch.joinable()) FFetch.join();
}

void TpgNetwork_Get_File::doGetFile(std::string AURL, int32_t ATimeoutMs, bool ASilent) {
    try {
        if (!ASilent) TraceToPanel(tarvo::Translate("trace_get_url_file") + ":" + AURL, false, tmTraceAndLog);
        THttpOptions o;
        // The same limit is set for connecting and for reading separately, so a whole fetch may
        // last longer than the time chosen.
        o.ConnectTimeoutMs = std::max(ATimeoutMs, 10);
        o.ReadTimeoutMs = std::max(ATimeoutMs, 10);
        o.MaxRedirects = 3;
        o.MaxBytes = MaxBytes;
        const THttpResult r = HttpGet(AURL, o);
        // An empty body clears the text outlet just as a failure does, but only a failure is
        // traced.
        if (!r.Ok() || r.Body.empty()) {
            if (!ASilent && !r.Ok())
                TraceError("Network-Get-File : Can't get file  " + AURL + " (" + r.Message + ")", true);
            LockPatch();
            Text->EVT->SetText("");
            unLockPatch();
        } else {
            // Lines as the text gives them, a last one without its line end included.
            std::vector<std::string> lines;
            std::string line;
            for (char c : r.Body) {
                if (c == '\n') {
                    // One CR before the LF is dropped: "a\r\nb" gives the lines "a" and "b", while
                    // the text outlet receives the body unchanged.
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    lines.push_back(line);
                    line.clear();
                } else {
                    line += c;
                }
            }
            if (!line.empty()) lines.push_back(line);
            const std::string comma = JoinCommaText(lines, true);
            LockPatch();
            Text->EVT->SetText(r.Body);
            CommaText->EVT->SetText(comma);
            unLockPatch();
        }
    } catch (const std::exception& E) {
        // An exception that leaves a thread function ends the program, so it is caught and traced
        // here.
        TraceExceptionProc("TpgNetwork_Get_File.doGetFile", E);
        LockPatch();
        Text->EVT->SetText("");
        unLockPatch();
    }
    // Cleared last, after the outlets are written and on the exception path too. From here on Get
    // may join this thread and start the next fetch.
    IsProcessing = false;
}

void NetworkFilesKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgNetwork_FTP_Put_File>(Out, {307, "TpgNetwork_FTP_Put_File", "Put FTP File", "Network"});
    AddKind<TpgNetwork_Get_File>(Out, {498, "TpgNetwork_Get_File", "Network Get File", "Network"});
}

} // namespace tarvo
