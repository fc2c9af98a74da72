#pragma once
// The client of the system's web service and of the remote-address server:
// free procedures, no state between calls. Requests never raise; an empty
// answer is a failure, and the failure is traced. GetUrlFile may run on any
// thread (serialised by LockServerAPI); the others as their callers say.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

struct THttpOptions;
struct TFormField;

// Connect and read time-out of the release-note and index requests.
inline constexpr int32_t WebTimeOutMs = 5000;

// HTTP GET of the URL: the answer body without leading and trailing blanks,
// empty while internet fetches are off, on refusal or failure (traced with AErrorText: to the log only when
// quiet). ATimeOutMs is the connect and the read time-out, 0 none of its own.
// The setup's "disable internet connection", or the "nointernet" kiosk mode:
// no request of this client leaves the computer, not even the name lookup.
bool InternetFetchesOff();
// What a window says where it would have asked the web service.
inline constexpr const char* InternetFetchesOffText =
    "Internet fetches are off (\"disable internet connection\" in the setup): nothing is asked of the web "
    "service; only what is on this computer is shown.";

std::string GetUrlFile(const std::string& AUrl, int32_t ATimeOutMs, const std::string& AErrorText,
                       bool AQuiet, bool ANeedsConnection);
int32_t VersionToInteger(const std::string& AVersion);
std::string GetReleaseNote();
void DownloadIndexFile(bool AOnline);
void DownloadIndexFiles();
std::string GetInternetIP();
void CheckInternetConnection();
void ServerStoreIPaddress(const std::string& AId, const std::string& AAddress, int32_t APort);
std::string GetStoreIPAddressURL();
void ServerSendCloudMail(const std::string& AMail, const std::string& AFileName);
// True when the service took the file.
bool ServerUploadCloudFiles(const std::string& AFilePath);

// The web-service base address (a setting, no final "/") followed by APath.
std::string WebServiceUrl(const std::string& APath);
// A web service is named in the setup: an address whose host is not the
// placeholder of the factory settings (".invalid").
bool WebServiceSet();
// What the window says where a person asks for a web service that is not set.
inline constexpr const char* NoWebServiceText = "No web service is set: name one in the setup (\"web service "
                                                "address\") to send files by mail or to the cloud.";
// Options of a request to the web service: https only (plain http only for a
// loopback address, as a local test service uses), the configured extra
// certificates, few redirects.
THttpOptions WebServiceOptions(int32_t AConnectMs, int32_t AReadMs);
// The "token" field, for the requests the service asks it of.
TFormField WebServiceTokenField();

} // namespace tarvo
