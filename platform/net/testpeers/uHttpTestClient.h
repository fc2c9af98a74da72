#pragma once
// HttpTestGet: one plain HTTP/1.1 GET on loopback, the request target sent
// exactly as given (dot segments and all), for the tests of the servers that
// web pages reach. The program's own client (uHttpClient.h) normalises the
// path, which is what a test of a server's path handling must not have.
#include <cstdint>
#include <string>

namespace tarvo {

struct THttpTestReply {
    unsigned Status = 0;
    std::string Type;             // the Content-Type header
    std::string Body = "<error>"; // "<error>" when no answer came
};

// GET ATarget from 127.0.0.1:APort with Host 127.0.0.1; blocks until the
// answer is whole or the server closed.
THttpTestReply HttpTestGet(uint16_t APort, const std::string& ATarget);

} // namespace tarvo
