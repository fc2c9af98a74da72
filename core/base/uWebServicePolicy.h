#pragma once
// The web service's settings (release notes, help indexes, add-ons): its
// base address, the token its add-on and upload requests carry, a file of
// extra trusted certificates, the offline manual index address, and the
// add-on contributor's name and the add-on administrators (comma text), and
// the help site the help pages open on (empty: the bundle's own pages).
// Written by start-up and the setup panel; read by the main thread and the
// start-up internet fetch.
#include <string>

namespace tarvo {

struct TWebServicePolicy {
    std::string WebServiceAddress;
    std::string WebServiceToken;
    std::string WebServiceCertificates;
    std::string OfflineManualIndex;
    std::string AddonUserName;
    std::string AddonAdministrators;
    std::string HelpSiteAddress;
};

extern TWebServicePolicy WebServicePolicy;

} // namespace tarvo
