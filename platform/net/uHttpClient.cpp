#include "platform/net/uHttpClient.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>

namespace tarvo {

namespace {

void EnsureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using TClock = std::chrono::steady_clock;

// What the callbacks of one transfer share.
struct TTransfer {
    std::string* Body = nullptr;
    FILE* File = nullptr;
    uint64_t Received = 0;
    uint64_t MaxBytes = 0;
    bool TooLarge = false;
    bool Stalled = false;
    bool Cancelled = false;
    int32_t ReadTimeoutMs = 0;
    uint64_t LastMoved = 0;
    TClock::time_point LastMoveTime = TClock::now();
    const std::atomic<bool>* Cancel = nullptr;
    const std::function<void(uint64_t, uint64_t)>* Progress = nullptr;
};

size_t OnWrite(char* AData, size_t ASize, size_t ACount, void* AUser) {
    auto& t = *static_cast<TTransfer*>(AUser);
    const size_t n = ASize * ACount;
    if (t.MaxBytes && t.Received + n > t.MaxBytes) {
        t.TooLarge = true;
        return 0;
    }
    t.Received += n;
    if (t.File) return std::fwrite(AData, 1, n, t.File);
    if (t.Body) t.Body->append(AData, n);
    return n;
}

int OnProgress(void* AUser, curl_off_t ADlTotal, curl_off_t ADlNow, curl_off_t AUlTotal, curl_off_t AUlNow) {
    auto& t = *static_cast<TTransfer*>(AUser);
    if (t.Cancel && t.Cancel->load(std::memory_order_relaxed)) {
        t.Cancelled = true;
        return 1;
    }
    const uint64_t moved = uint64_t(ADlNow) + uint64_t(AUlNow);
    const auto now = TClock::now();
    if (moved != t.LastMoved) {
        t.LastMoved = moved;
        t.LastMoveTime = now;
    } else if (t.ReadTimeoutMs > 0 && now - t.LastMoveTime > std::chrono::milliseconds(t.ReadTimeoutMs)) {
        t.Stalled = true;
        return 1;
    }
    if (t.Progress && *t.Progress) {
        if (AUlTotal > 0 || AUlNow > 0)
            (*t.Progress)(uint64_t(AUlNow), uint64_t(AUlTotal));
        else
            (*t.Progress)(uint64_t(ADlNow), uint64_t(ADlTotal));
    }
    return 0;
}

struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TMimeDeleter {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};

// The settings every transfer shares: callbacks, time-outs, certificate
// checks, no signals.
CURL* BeginTransfer(CURL* c, TTransfer& t, const std::string& AUrl, int32_t AConnectMs, int32_t AReadMs,
                    const std::string& ACaFile, const std::atomic<bool>* ACancel,
                    const std::function<void(uint64_t, uint64_t)>* AProgress, char* AErrorBuffer) {
    t.ReadTimeoutMs = AReadMs;
    t.Cancel = ACancel;
    t.Progress = AProgress;
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, AErrorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, AUrl.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ACaFile.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ACaFile.c_str());
    if (AConnectMs > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(AConnectMs));
    return c;
}

THttpResult Finish(CURL* c, CURLcode ACode, const TTransfer& t, const char* AErrorBuffer) {
    THttpResult r;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
    if (ACode == CURLE_OK) {
        if (r.Status >= 400) {
            r.Error = THttpError::Http;
            r.Message = "HTTP status " + std::to_string(r.Status);
        }
        return r;
    }
    r.Message = AErrorBuffer[0] ? AErrorBuffer : curl_easy_strerror(ACode);
    if (t.TooLarge || ACode == CURLE_FILESIZE_EXCEEDED) {
        r.Error = THttpError::TooLarge;
        r.Message = "answer larger than " + std::to_string(t.MaxBytes) + " bytes";
    } else if (t.Cancelled) {
        r.Error = THttpError::Cancelled;
        r.Message = "cancelled";
    } else if (t.Stalled || ACode == CURLE_OPERATION_TIMEDOUT) {
        r.Error = THttpError::Timeout;
        if (t.Stalled) r.Message = "no data for " + std::to_string(t.ReadTimeoutMs) + " ms";
    } else if (ACode == CURLE_UNSUPPORTED_PROTOCOL || ACode == CURLE_TOO_MANY_REDIRECTS) {
        r.Error = THttpError::Refused;
    } else if (ACode == CURLE_COULDNT_CONNECT || ACode == CURLE_COULDNT_RESOLVE_HOST ||
               ACode == CURLE_PEER_FAILED_VERIFICATION || ACode == CURLE_SSL_CONNECT_ERROR) {
        r.Error = THttpError::Connect;
    } else if (ACode == CURLE_READ_ERROR || ACode == CURLE_FILE_COULDNT_READ_FILE) {
        r.Error = THttpError::File;
    } else {
        r.Error = THttpError::Other;
    }
    return r;
}

THttpResult HttpTransfer(const std::string& AUrl, const std::vector<TFormField>* AFields, std::string* ABody,
                         FILE* AFile, const THttpOptions& o) {
    EnsureCurl();
    std::unique_ptr<CURL, TCurlDeleter> c(curl_easy_init());
    if (!c) return {THttpError::Other, 0, {}, "no curl handle"};
    TTransfer t;
    t.Body = ABody;
    t.File = AFile;
    t.MaxBytes = o.MaxBytes;
    char err[CURL_ERROR_SIZE] = {0};
    CURL* h = BeginTransfer(c.get(), t, AUrl, o.ConnectTimeoutMs, o.ReadTimeoutMs, o.CaFile, o.Cancel,
                            &o.Progress, err);
    const char* schemes = o.HttpsOnly ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, schemes);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, o.MaxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, long(o.MaxRedirects));
    if (o.MaxBytes) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(o.MaxBytes));
    if (!o.AcceptEncoding.empty())
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, o.AcceptEncoding == "*" ? "" : o.AcceptEncoding.c_str());
    std::unique_ptr<curl_mime, TMimeDeleter> mime;
    if (AFields && !AFields->empty()) {
        mime.reset(curl_mime_init(h));
        for (const TFormField& f : *AFields) {
            curl_mimepart* part = curl_mime_addpart(mime.get());
            curl_mime_name(part, f.Name.c_str());
            if (f.FilePath.empty()) {
                curl_mime_data(part, f.Value.data(), f.Value.size());
                continue;
            }
            if (curl_mime_filedata(part, f.FilePath.c_str()) != CURLE_OK)
                return {THttpError::File, 0, {}, "cannot read " + f.FilePath};
            // The server sees the file's own name, never where it lies here.
            const std::string name = std::filesystem::path(f.FilePath).filename().string();
            curl_mime_filename(part, name.c_str());
        }
        curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    }
    const CURLcode code = curl_easy_perform(h);
    return Finish(h, code, t, err);
}

} // namespace

THttpResult HttpGet(const std::string& AUrl, const THttpOptions& AOptions) {
    std::string body;
    THttpResult r = HttpTransfer(AUrl, nullptr, &body, nullptr, AOptions);
    r.Body = std::move(body);
    return r;
}

THttpResult HttpPostForm(const std::string& AUrl, const std::vector<TFormField>& AFields,
                         const THttpOptions& AOptions) {
    std::string body;
    THttpResult r = HttpTransfer(AUrl, &AFields, &body, nullptr, AOptions);
    r.Body = std::move(body);
    return r;
}

THttpResult HttpDownloadToFile(const std::string& AUrl, const std::string& AFilePath,
                               const std::vector<TFormField>& AFields, const THttpOptions& AOptions) {
    namespace fs = std::filesystem;
    const std::string part = AFilePath + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    if (!f) return {THttpError::File, 0, {}, "cannot write " + part};
    THttpResult r = HttpTransfer(AUrl, &AFields, nullptr, f, AOptions);
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (r.Ok() && !closed) r = {THttpError::File, r.Status, {}, "cannot write " + part};
    if (r.Ok()) {
        fs::rename(part, AFilePath, ec);
        if (ec) r = {THttpError::File, r.Status, {}, "cannot write " + AFilePath};
    }
    if (!r.Ok()) fs::remove(part, ec);
    return r;
}

THttpResult FtpUpload(const std::string& AUrl, const std::string& AUser, const std::string& APassword,
                      const std::string& AFilePath, const TFtpOptions& o) {
    EnsureCurl();
    FILE* in = std::fopen(AFilePath.c_str(), "rb");
    if (!in) return {THttpError::File, 0, {}, "cannot read " + AFilePath};
    std::unique_ptr<FILE, int (*)(FILE*)> file(in, &std::fclose);
    std::error_code ec;
    const auto size = std::filesystem::file_size(AFilePath, ec);
    std::unique_ptr<CURL, TCurlDeleter> c(curl_easy_init());
    if (!c) return {THttpError::Other, 0, {}, "no curl handle"};
    TTransfer t;
    char err[CURL_ERROR_SIZE] = {0};
    CURL* h = BeginTransfer(c.get(), t, AUrl, o.ConnectTimeoutMs, o.ReadTimeoutMs, o.CaFile, o.Cancel,
                            &o.Progress, err);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_USERNAME, AUser.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, APassword.c_str());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READDATA, in);
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr); // passive
    curl_easy_setopt(h, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    if (!ec) curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    if (o.UseTls) curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    const CURLcode code = curl_easy_perform(h);
    THttpResult r = Finish(h, code, t, err);
    // FTP replies are not HTTP statuses.
    if (r.Error == THttpError::Http && code == CURLE_OK) r.Error = THttpError::None;
    return r;
}

std::string UrlEscape(const std::string& AValue) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(AValue.size());
    for (unsigned char ch : AValue) {
        const bool plain = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
                           ch == '-' || ch == '.' || ch == '_' || ch == '~';
        if (plain) {
            out += char(ch);
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return out;
}

} // namespace tarvo
