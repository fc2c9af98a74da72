// libcurl and OpenSSL's digest routines opened on first use instead of linked:
// linked, libcurl alone maps some fifteen libraries (TLS, Kerberos, LDAP,
// SSH, HTTP/2 ...) into every start of the program. The entries the clients
// call are defined here under their own names and forward to the library,
// bound once; without the library a transfer fails at its first call with
// an error naming it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdarg>

#include "core/files/uLazyLibrary.h"

namespace tarvo {

namespace {

// The libcurl entries that the forwarders below call, null until BindCurl fills them. The two that
// take options stay variadic here, because a variadic function has to be called through a variadic
// type.
struct TCurlApi {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_mime* (*mime_init)(CURL*) = nullptr;
    void (*mime_free)(curl_mime*) = nullptr;
    curl_mimepart* (*mime_addpart)(curl_mime*) = nullptr;
    CURLcode (*mime_name)(curl_mimepart*, const char*) = nullptr;
    CURLcode (*mime_filename)(curl_mimepart*, const char*) = nullptr;
    CURLcode (*mime_data)(curl_mimepart*, const char*, size_t) = nullptr;
    CURLcode (*mime_filedata)(curl_mimepart*, const char*) = nullptr;
};

// The chain stops at the first entry that does not bind, so true means the whole table is filled.
// The compiler cannot check a name against its pointer's type: a new entry needs the field, the
// name and the forwarder to agree.
bool BindCurl(TCurlApi& a, TLibHandle h) {
    return BindLibraryEntry(a.global_init, "curl_global_init", h) &&
           BindLibraryEntry(a.easy_init, "curl_easy_init", h) &&
           BindLibraryEntry(a.easy_setopt, "curl_easy_setopt", h) &&
           BindLibraryEntry(a.easy_perform, "curl_easy_perform", h) &&
           BindLibraryEntry(a.easy_cleanup, "curl_easy_cleanup", h) &&
           BindLibraryEntry(a.easy_getinfo, "curl_easy_getinfo", h) &&
           BindLibraryEntry(a.easy_strerror, "curl_easy_strerror", h) &&
           BindLibraryEntry(a.mime_init, "curl_mime_init", h) &&
           BindLibraryEntry(a.mime_free, "curl_mime_free", h) &&
           BindLibraryEntry(a.mime_addpart, "curl_mime_addpart", h) &&
           BindLibraryEntry(a.mime_name, "curl_mime_name", h) &&
           BindLibraryEntry(a.mime_filename, "curl_mime_filename", h) &&
           BindLibraryEntry(a.mime_data, "curl_mime_data", h) &&
           BindLibraryEntry(a.mime_filedata, "curl_mime_filedata", h);
}

// The static local is initialised once, even when several threads make the first call together.
// The object is never deleted, so calls made while the process is exiting still find it. The
// forwarders treat a null result as a missing library.
const TCurlApi* Curl() {
    static auto* lib =
        new TLazyLibrary<TCurlApi>("libcurl.so.4", "no HTTP, HTTPS or FTP transfer", &BindCurl);
    return lib->Get();
}

// What a SHA-256 digest needs, from making the context to the final value.
struct TDigestApi {
    EVP_MD_CTX* (*ctx_new)() = nullptr;
    void (*ctx_free)(EVP_MD_CTX*) = nullptr;
    const EVP_MD* (*sha256)() = nullptr;
    int (*init_ex)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
    int (*update)(EVP_MD_CTX*, const void*, size_t) = nullptr;
    int (*final_ex)(EVP_MD_CTX*, unsigned char*, unsigned int*) = nullptr;
};

// All or nothing, like BindCurl.
bool BindDigest(TDigestApi& a, TLibHandle h) {
    return BindLibraryEntry(a.ctx_new, "EVP_MD_CTX_new", h) &&
           BindLibraryEntry(a.ctx_free, "EVP_MD_CTX_free", h) &&
           BindLibraryEntry(a.sha256, "EVP_sha256", h) &&
           BindLibraryEntry(a.init_ex, "EVP_DigestInit_ex", h) &&
           BindLibraryEntry(a.update, "EVP_DigestUpdate", h) &&
           BindLibraryEntry(a.final_ex, "EVP_DigestFinal_ex", h);
}

// Held apart from the curl table, so that either library can be absent without disabling the
// other's forwarders.
const TDigestApi* Digest() {
    static auto* lib = new TLazyLibrary<TDigestApi>("libcrypto.so.3", "no package checksum", &BindDigest);
    return lib->Get();
}

} // namespace

} // namespace tarvo

using tarvo::Curl;
using tarvo::Digest;

extern "C" {

// Without the library, the forwarders that return a CURLcode answer CURLE_FAILED_INIT, so callers
// meet it as an ordinary curl error.
CURLcode curl_global_init(long flags) {
    const auto* c = Curl();
    return c ? c->global_init(flags) : CURLE_FAILED_INIT;
}
// Null is also what curl itself returns on failure, so one check in the caller covers both.
CURL* curl_easy_init() {
    const auto* c = Curl();
    return c ? c->easy_init() : nullptr;
}
// A variadic argument cannot be passed on as it came: it has to be read with its exact type and
// handed over again. libcurl numbers its options in ranges by type, and the tests below go up
// through them: CURLOPT_TIMEOUT (13) is read as a long, CURLOPT_URL (10002) and
// CURLOPT_WRITEFUNCTION (20011) as pointers, CURLOPT_INFILESIZE_LARGE (30115) as a curl_off_t.
// Callers must therefore pass a real long for numeric options, not an int.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
    const auto* c = Curl();
    // Returns before va_start, so no va_end is due.
    if (!c) return CURLE_FAILED_INIT;
    // The option's number says the type of its one argument.
    va_list ap;
    va_start(ap, option);
    CURLcode r;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        r = c->easy_setopt(h, option, va_arg(ap, long));
    else if (option < CURLOPTTYPE_OFF_T)
        r = c->easy_setopt(h, option, va_arg(ap, void*));
    else if (option < CURLOPTTYPE_BLOB)
        r = c->easy_setopt(h, option, va_arg(ap, curl_off_t));
    else
        r = c->easy_setopt(h, option, va_arg(ap, void*));
    va_end(ap);
    return r;
}
CURLcode curl_easy_perform(CURL* h) {
    const auto* c = Curl();
    return c ? c->easy_perform(h) : CURLE_FAILED_INIT;
}
// Does nothing without the library, which could not have made a handle either.
void curl_easy_cleanup(CURL* h) {
    if (const auto* c = Curl()) c->easy_cleanup(h);
}
// When the library is missing, the caller's variable is left unwritten, so the result must be
// checked before it is used.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
    const auto* c = Curl();
    if (!c) return CURLE_FAILED_INIT;
    // Every kind of information is written through a pointer.
    va_list ap;
    va_start(ap, info);
    // Whether the caller passed a long* or a char**, the address goes on unchanged and libcurl
    // picks the type from info.
    const CURLcode r = c->easy_getinfo(h, info, va_arg(ap, void*));
    va_end(ap);
    return r;
}
// The fixed text is returned whatever the code, since without the library the cause is the same;
// it is a literal and needs no freeing.
const char* curl_easy_strerror(CURLcode e) {
    const auto* c = Curl();
    return c ? c->easy_strerror(e) : "libcurl is not installed";
}
// The form calls follow the same pattern: null for a missing object, CURLE_FAILED_INIT for a
// missing result.
curl_mime* curl_mime_init(CURL* h) {
    const auto* c = Curl();
    return c ? c->mime_init(h) : nullptr;
}
void curl_mime_free(curl_mime* m) {
    if (const auto* c = Curl()) c->mime_free(m);
}
curl_mimepart* curl_mime_addpart(curl_mime* m) {
    const auto* c = Curl();
    return c ? c->mime_addpart(m) : nullptr;
}
CURLcode curl_mime_name(curl_mimepart* p, const char* n) {
    const auto* c = Curl();
    return c ? c->mime_name(p, n) : CURLE_FAILED_INIT;
}
CURLcode curl_mime_filename(curl_mimepart* p, const char* n) {
    const auto* c = Curl();
    return c ? c->mime_filename(p, n) : CURLE_FAILED_INIT;
}
CURLcode curl_mime_data(curl_mimepart* p, const char* d, size_t n) {
    const auto* c = Curl();
    return c ? c->mime_data(p, d, n) : CURLE_FAILED_INIT;
}
CURLcode curl_mime_filedata(curl_mimepart* p, const char* f) {
    const auto* c = Curl();
    return c ? c->mime_filedata(p, f) : CURLE_FAILED_INIT;
}

// The digest calls take OpenSSL's own failure values when libcrypto is missing: null for pointers,
// 0 where 1 means success.
EVP_MD_CTX* EVP_MD_CTX_new() {
    const auto* d = Digest();
    return d ? d->ctx_new() : nullptr;
}
void EVP_MD_CTX_free(EVP_MD_CTX* x) {
    if (const auto* d = Digest()) d->ctx_free(x);
}
const EVP_MD* EVP_sha256() {
    const auto* d = Digest();
    return d ? d->sha256() : nullptr;
}
int EVP_DigestInit_ex(EVP_MD_CTX* x, const EVP_MD* t, ENGINE* e) {
    const auto* d = Digest();
    return d ? d->init_ex(x, t, e) : 0;
}
int EVP_DigestUpdate(EVP_MD_CTX* x, const void* p, size_t n) {
    const auto* d = Digest();
    return d ? d->update(x, p, n) : 0;
}
// On the fallback 0, neither md nor n is written, so the buffer holds no digest.
int EVP_DigestFinal_ex(EVP_MD_CTX* x, unsigned char* md, unsigned int* n) {
    const auto* d = Digest();
    return d ? d->final_ex(x, md, n) : 0;
}

} // extern "C"
