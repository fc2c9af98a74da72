#pragma once
// HTTP(S) and FTP transfers over libcurl: one blocking call per transfer, any
// thread. Certificates are always checked; schemes and redirects are limited
// to what the caller allows; every body read is bounded.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

struct THttpOptions {
    int32_t ConnectTimeoutMs = 5000; // 0: none of its own
    int32_t ReadTimeoutMs = 10000;   // longest wait without a byte moving; 0: none
    int32_t MaxRedirects = 5;        // 0: redirects are not followed
    bool HttpsOnly = false;          // refuse http, also as a redirect target
    uint64_t MaxBytes = 16u << 20;   // bodies longer than this fail
    std::string CaFile;              // extra trusted certificates (PEM); empty: the system's store
    std::string AcceptEncoding;      // empty: no Accept-Encoding header; "*": every encoding curl decodes
    const std::atomic<bool>* Cancel = nullptr;                     // polled during the transfer
    std::function<void(uint64_t ADone, uint64_t ATotal)> Progress; // bytes up or down, total 0 if unknown
};

enum class THttpError { None, Refused, Connect, Timeout, TooLarge, Cancelled, Http, File, Other };

struct THttpResult {
    THttpError Error = THttpError::None;
    long Status = 0;     // the last response's status code
    std::string Body;    // empty when written to a file
    std::string Message; // what went wrong, for the trace
    bool Ok() const { return Error == THttpError::None; }
};

// One field of a multipart form: a plain value, or a file sent under its own
// name only (never the local path).
struct TFormField {
    std::string Name;
    std::string Value;
    std::string FilePath; // non-empty: a file part
};

// GET. A status from 400 on is an Http error (the body is kept).
THttpResult HttpGet(const std::string& AUrl, const THttpOptions& AOptions);
// POST multipart/form-data.
THttpResult HttpPostForm(const std::string& AUrl, const std::vector<TFormField>& AFields,
                         const THttpOptions& AOptions);
// GET, or POST of the form when AFields is not empty, into a file: written
// beside it first and moved over it only when the whole body arrived.
THttpResult HttpDownloadToFile(const std::string& AUrl, const std::string& AFilePath,
                               const std::vector<TFormField>& AFields, const THttpOptions& AOptions);

struct TFtpOptions {
    int32_t ConnectTimeoutMs = 10000;
    int32_t ReadTimeoutMs = 30000;
    bool UseTls = false; // explicit TLS on the control and data connections
    std::string CaFile;
    const std::atomic<bool>* Cancel = nullptr;
    std::function<void(uint64_t ADone, uint64_t ATotal)> Progress;
};

// Passive, binary upload of the file to the ftp:// URL (folder and name in
// the path); missing folders are created.
THttpResult FtpUpload(const std::string& AUrl, const std::string& AUser, const std::string& APassword,
                      const std::string& AFilePath, const TFtpOptions& AOptions);

// Percent-escaping of a query value (every byte but the unreserved ones).
std::string UrlEscape(const std::string& AValue);

} // namespace tarvo
