// libFuzzer target: arbitrary bytes as what a peer sends a TCP server module:
// lines and file offers read one request at a time until the input ends,
// files taken into a folder of the run's own.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz/private_folder.h"
#include "modules/network/pgTCPRequests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = tarvo::fuzz::PrivateFolder();
    tarvo::TTcpFileRules rules;
    rules.AcceptFiles = size > 0 && (data[0] & 1);
    rules.Folder = folder;
    rules.MaxSize = 4096;
    tarvo::TTcpBytesIO io(std::string(reinterpret_cast<const char*>(data), size));
    for (int i = 0; i < 10000; ++i) {
        const tarvo::TTcpRequest r = tarvo::ReadTcpRequest(io, rules, 0);
        if (r.Kind == tarvo::TTcpRequest::Line && r.Bytes.size() > tarvo::TcpMaxLine) __builtin_trap();
        if (r.Kind == tarvo::TTcpRequest::File &&
            (r.FileName.empty() || r.FileName.find('/') != std::string::npos || r.FileName == ".."))
            __builtin_trap();
        if (r.Kind == tarvo::TTcpRequest::Closed) break;
    }
    return 0;
}
