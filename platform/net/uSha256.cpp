/*
 * Hashes a file in blocks of 64 KiB, so its size does not matter for memory, and writes the digest
 * as text; the smart pointers release the file and the OpenSSL context on every return.
 */
#include "platform/net/uSha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace tarvo {

std::string Sha256OfFile(const std::string& APath) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(APath.c_str(), "rb"), &std::fclose);
    if (!f) return {};
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return {};
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        EVP_DigestUpdate(ctx.get(), buf, n);
    // fread returns 0 at the end and on an error alike; a partly read file must not yield a
    // digest.
    if (std::ferror(f.get())) return {};
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

} // namespace tarvo
