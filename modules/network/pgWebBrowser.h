#pragma once
// "Web Browser": hands the "url" text to the desktop's opener when "show" is
// triggered. Only http and https addresses are opened: any other scheme
// (file:, javascript:, a bare path ...) is refused with a warning, so a wire
// cannot open local files or programs.
#include <functional>
#include <string>
#include <vector>

#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

inline constexpr const char* WebBrowserDefaultURL = "https://www.example.org/";

// True for an address that starts with "http://" or "https://" (any case).
bool IsWebAddress(const std::string& AURL);

class TpgNetwork_Web_Browser : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Whether the address was handed to the opener.
    bool Show();

    TuButton* showForm = nullptr;
    TuFader* URL = nullptr;
    // The opener (the external runner's "open" unless a test replaces it).
    static std::function<void(const std::string&)>& Opener();
};

void WebBrowserKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
