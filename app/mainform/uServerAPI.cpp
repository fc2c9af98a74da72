/*
 * Builds the requests to the web service and to the remote-address server, and turns their answers
 * into plain results. The short text answers all go through GetUrlFile, which applies the off
 * switch, the connection flag, the lock, the size limit and the trimming; cloud mail and uploads
 * call the HTTP client directly and test the off switch themselves. CheckInternetConnection sets
 * the connection flag that most of the text requests depend on, so it has to run before they can
 * succeed. Failures end as an empty text, a false or a message, not as an exception for the
 * caller.
 */
#include "app/mainform/uServerAPI.h"

#include <charconv>
#include <exception>

#include "app/mainform/fMain.h"
#include "core/base/uBinaryToHexa.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/base/uWebServicePolicy.h"
#include "core/files/uFiles.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "platform/net/uHttpClient.h"

namespace tarvo {

namespace {

// Taken when the remote-server setting is empty.
const char* DefaultRemoteServer = "https://remote.tarvo.invalid/";

// The answers this client reads are short texts.
constexpr uint64_t MaxAnswerBytes = 8u << 20;

// Without a main window the message is dropped, so callers need not test for one.
void Progress(const std::string& AText, int32_t AOffMs = 3000, int32_t AColor = 0) {
    if (TMainForm* f = TheMainForm()) f->progress(AText, true, AOffMs, AColor);
}

bool IsLoopbackUrl(const std::string& AUrl) {
    for (const char* p : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        const std::string s(p);
        // The prefix must be followed by the end, a port or a path; a longer host name that merely
        // begins with "localhost" does not match. The comparison is case-sensitive.
        if (AUrl.compare(0, s.size(), s) == 0 &&
            (AUrl.size() == s.size() || AUrl[s.size()] == ':' || AUrl[s.size()] == '/'))
            return true;
    }
    return false;
}

// Two hexadecimal digits for each byte, so "AB" becomes "4142". The result needs no further
// escaping in a query.
std::string Hexa(const std::string& AText) {
    std::string out(AText.size() * 2, '0');
    BinaryToHexa(reinterpret_cast<const uint8_t*>(AText.data()), out.data(), int32_t(AText.size()));
    return out;
}

std::string FirstLine(const std::string& AText) {
    const size_t e = AText.find_first_of("\r\n");
    return e == std::string::npos ? AText : AText.substr(0, e);
}

} // namespace

bool InternetFetchesOff() {
    return ExpertPolicy.DisableInternet.IsOn() || KioskPolicy.ModeNoInternet.IsOn();
}

std::string WebServiceUrl(const std::string& APath) {
    std::string base = WebServicePolicy.WebServiceAddress;
    // All final slashes go, so a path that starts with "/" is joined by exactly one.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base + APath;
}

bool WebServiceSet() {
    std::string host = LowerCaseASCII(TrimControls(WebServicePolicy.WebServiceAddress));
    // The scheme has to go before the cut at ":", which would otherwise leave "https" as the host.
    // An address without a scheme is taken from its first character.
    if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    host = host.substr(0, host.find_first_of("/:?#"));
    // The text was put in lower case above, so the placeholder is recognised in any case. An empty
    // address counts as not set.
    return !host.empty() && !(host == "invalid" || host.ends_with(".invalid"));
}

THttpOptions WebServiceOptions(int32_t AConnectMs, int32_t AReadMs) {
    THttpOptions o;
    o.ConnectTimeoutMs = AConnectMs;
    o.ReadTimeoutMs = AReadMs;
    o.MaxRedirects = 5;
    // Judged from the configured base address, not from the path of the request: a test service on
    // this computer may use plain http, any other address may not.
    o.HttpsOnly = !IsLoopbackUrl(WebServicePolicy.WebServiceAddress);
    o.CaFile = WebServicePolicy.WebServiceCertificates;
    return o;
}

TFormField WebServiceTokenField() {
    // The third member is the path of a file to send, as the upload uses it; it stays empty for a
    // plain value.
    return {"token", WebServicePolicy.WebServiceToken, ""};
}

std::string GetUrlFile(const std::string& AUrl, int32_t ATimeOutMs, const std::string& AErrorText,
                       bool AQuiet, bool ANeedsConnection) {
    // A query may carry an identifier or a token: the log names the page only.
    const std::string page = AUrl.substr(0, AUrl.find('?'));
    TraceLog("GetUrlFile : " + page, false);
    // Tested before the lock, so a caller does not wait for another request only to learn that
    // fetches are off.
    if (InternetFetchesOff()) {
        TraceLog("GetUrlFile : internet fetches are off, nothing sent", false);
        return {};
    }
    std::string result;
    // Locked and released by hand: the only release is after the handler, so a return added inside
    // the try block would leave the lock held and block later requests.
    LockNoOwner(Lockers.LockServerAPI);
    try {
        // GetInternetIP passes false here, because its answer is what decides the connection flag;
        // waiting for the flag would keep it off for good.
        if (!ANeedsConnection || NetworkPolicy.IsConnectedToInternet.IsOn()) {
            THttpOptions o;
            o.ConnectTimeoutMs = ATimeOutMs;
            o.ReadTimeoutMs = ATimeOutMs;
            o.MaxBytes = MaxAnswerBytes;
            // Redirects stay on https when the address is https.
            o.HttpsOnly = AUrl.rfind("https://", 0) == 0;
            o.CaFile = WebServicePolicy.WebServiceCertificates;
            const THttpResult r = HttpGet(AUrl, o);
            if (r.Ok()) {
                result = TrimControls(r.Body);
            } else if (!AQuiet) {
                TraceError("PROC:GetUrlFile/nARG1:" + AErrorText + "/nARG2:" + page + "/nERROR:" + r.Message,
                           true);
            } else {
                TraceLog("Error : " + AErrorText + " (" + r.Message + ")", false);
            }
        } else if (AQuiet) {
            TraceLog("Error : " + AErrorText, false);
        } else {
            TraceError(AErrorText, true);
        }
    } catch (const std::exception& e) {
        result.clear();
        if (!AQuiet) TraceExceptionProcArgs("GetUrlFile", AErrorText, page, e);
    }
    UnLock(Lockers.LockServerAPI);
    return result;
}

// The digits are run together and read as one number: "12.3.4" gives 1234. No digits, a character
// left over or a value beyond 32 bits gives 0, so a version that cannot be read never counts as
// newer than a readable one.
int32_t VersionToInteger(const std::string& AVersion) {
    std::string s = StripLetters(AVersion);
    std::string digits;
    for (char c : s)
        if (c != ' ' && c != '.' && c != '-') digits += c;
    int32_t v = 0;
    const char* end = digits.data() + digits.size();
    const auto [p, ec] = std::from_chars(digits.data(), end, v);
    if (digits.empty() || ec != std::errc() || p != end) return 0;
    return v;
}

// Gives an empty text when fetches are off or an exception occurs; otherwise a text to show, which
// is a release note, a warning or the up-to-date caption.
std::string GetReleaseNote() {
    try {
        if (InternetFetchesOff()) return {};
        if (!NetworkPolicy.IsConnectedToInternet.IsOn()) return Translate("warning_no_access_to_internet");
        Progress(Translate("trace_get_info_version"), 3000, 104);
        const std::string answer =
            GetUrlFile(WebServiceUrl("/api/getreleasenote.php?version=" +
                                     UrlEscape(TarvoSettings.ApplicationDisplayShortName)),
                       WebTimeOutMs, "", true, true);
        if (answer.empty()) return Translate("warning_cant_get_info_version");
        const std::vector<std::string> lines = SplitLines(answer);
        // The answer holds a product name, a version and then the note from the third line on. A
        // "*" stands for any product in the first line and for any installed version in the
        // second.
        if (lines.size() >= 3 && (SameTextASCII(lines[0], "Tarvo") || lines[0] == "*")) {
            if (lines[1] == "*" ||
                VersionToInteger(lines[1]) > VersionToInteger(TarvoSettings.TarvoVersion)) {
                std::string note;
                // The line break goes before each line but the first of the note, so lines "a" and
                // "b" give "a", a break and "b", with none at either end.
                for (size_t i = 2; i < lines.size(); ++i)
                    note += (i > 2 ? "\n" : "") + lines[i];
                return note;
            }
        }
        // Also reached when the answer has fewer than three lines or names another product.
        return Translate("caption_up_to_date");
    } catch (const std::exception& e) {
        TraceExceptionProc("GetReleaseNote", e);
        return {};
    }
}

void DownloadIndexFile(bool AOnline) {
    try {
        const std::string folder = TarvoSettings.ApplicationPath + "/Contents/Resources/Help/";
        TraceLog(Translate("get help index file"), true);
        std::string url, file;
        if (AOnline) {
            url = WebServiceUrl("/api/getmanualindex.php?version=" +
                                UrlEscape(TarvoSettings.ApplicationDisplayShortName));
            file = folder + "online-index.html";
        } else {
            // The offline index has a complete address of its own in the settings, so no path is
            // added to the web-service base.
            url = WebServicePolicy.OfflineManualIndex;
            file = folder + "offline-index.html";
        }
        const std::string answer = GetUrlFile(url, WebTimeOutMs,
                                              "Impossible to get manual index/nCheck internet connexion "
                                              "or/nCheck Internet options in the setup",
                                              true, true);
        // Nothing is written on failure, so an index fetched earlier stays in place.
        if (answer.empty()) return;
        uFileForceDir(folder);
        uFileWriteAllText(file, answer);
    } catch (const std::exception& e) {
        TraceExceptionProc("DownloadIndexFile", e);
    }
}

void DownloadIndexFiles() {
    // Each call catches its own exceptions, so a failure of the online index does not keep the
    // offline one from being tried.
    DownloadIndexFile(true);
    DownloadIndexFile(false);
}

std::string GetInternetIP() {
    // CheckInternetConnection compares with this very text to tell failure from an address; change
    // both together.
    std::string result = "not connected";
    try {
        TraceLog("GetInternetIP", false);
        const std::string answer =
            GetUrlFile(WebServiceUrl("/api/getipaddress.php"), 3000, "GetInternetIP", true, false);
        TraceLog("InternetIP : " + answer, false);
        if (!answer.empty()) result = FirstLine(answer);
    } catch (const std::exception&) {
        TraceLog("Error : GetInternetIP", false);
    }
    return result;
}

void CheckInternetConnection() {
    // Cleared before the off switch is tested, so with fetches off the program counts as not
    // connected, whatever an earlier check found.
    NetworkPolicy.IsConnectedToInternet = 0;
    if (InternetFetchesOff()) return;
    try {
        TraceLog(Translate("check internet connection"), true);
        NetworkPolicy.InternetIPAddress = GetInternetIP();
        if (NetworkPolicy.InternetIPAddress != "not connected") {
            // The flag must be on before the address is stored, since that request asks for a
            // connection and would otherwise be refused.
            NetworkPolicy.IsConnectedToInternet = LongBoolTrue;
            ServerStoreIPaddress(NetworkPolicy.InternetRemoteID, NetworkPolicy.InternetIPAddress,
                                 NetworkPolicy.InternetRemotePort);
        }
    } catch (const std::exception&) {
        // An exception after the flag was set takes it back.
        NetworkPolicy.IsConnectedToInternet = 0;
    }
}

std::string GetStoreIPAddressURL() {
    std::string server = NetworkPolicy.InternetRemoteServer;
    // The default also makes the look at the last character below valid, which an empty text would
    // not allow.
    if (server.empty()) server = DefaultRemoteServer;
    if (server.back() != '/') server += '/';
    return server + "storeipaddress.php";
}

void ServerStoreIPaddress(const std::string& AId, const std::string& AAddress, int32_t APort) {
    // The values are escaped so that none can add keys of its own.
    const std::string url = GetStoreIPAddressURL() + "?id=" + UrlEscape(AId) + "&ip=" + UrlEscape(AAddress) +
                            "&port=" + std::to_string(APort);
    const std::string answer = GetUrlFile(url, 3000, "StoreIPaddress", true, true);
    // Success is the exact answer "ok", compared after GetUrlFile has trimmed it. The outcome is
    // only logged; the caller learns nothing of it.
    TraceLog(answer == "ok" ? "ServerStoreIPaddress ok" : "ServerStoreIPaddress fails", false);
}

void ServerSendCloudMail(const std::string& AMail, const std::string& AFileName) {
    if (InternetFetchesOff()) return;
    // Both values are trimmed and then sent as hexadecimal digits, so blanks, "&" or "=" in a file
    // name cannot disturb the query.
    const std::string url = WebServiceUrl("/api/sendcloudmail.php?file=" + Hexa(TrimControls(AFileName)) +
                                          "&mail=" + Hexa(TrimControls(AMail)));
    // The result is dropped: a refused or failed request goes unreported here. The read time-out
    // of 0 sets no limit of its own.
    HttpGet(url, WebServiceOptions(5000, 0));
}

bool ServerUploadCloudFiles(const std::string& AFilePath) {
    if (InternetFetchesOff()) {
        Progress(InternetFetchesOffText);
        return false;
    }
    try {
        THttpOptions o = WebServiceOptions(5000, 30000);
        o.Progress = [](uint64_t ADone, uint64_t ATotal) {
            // The total is tested first, as it may be 0 and is the divisor; 50 of 200 bytes shows
            // 25 percent. The window is looked up at each call, so nothing is shown once it has
            // gone.
            if (TMainForm* f = TheMainForm(); f && ATotal > 0) f->progresspc(float(ADone * 100.0 / ATotal));
        };
        Progress("Uploading");
        const THttpResult r = HttpPostForm(WebServiceUrl("/api/uploadcloud.php"),
                                           {WebServiceTokenField(), {"file", "", AFilePath}}, o);
        if (!r.Ok()) return false;
        // The service answers a successful upload with an empty body; any text left after trimming
        // counts as an error, even when the request itself succeeded.
        if (!TrimControls(r.Body).empty()) {
            TraceError("ServerUploadCloudFiles/nthere was an error uploading the file", true);
            Progress("there was an error uploading the file");
            return false;
        }
        Progress("the file has been uploaded successfully");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace tarvo
