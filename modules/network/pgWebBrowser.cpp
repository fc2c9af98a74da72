/*
 * Checks the text of an inlet and hands it to a replaceable opener function when a trigger fires.
 * CallBack routes the trigger to Show, which reads the text at that moment, so editing the address
 * alone opens nothing. IsWebAddress stands apart from the class because the web page module tests
 * its addresses with it too.
 */
#include "modules/network/pgWebBrowser.h"

#include "controls/standard/uButton.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uOpenCommand.h"

namespace tarvo {

bool IsWebAddress(const std::string& AURL) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::string s = scheme;
        if (AURL.size() > s.size() && std::equal(s.begin(), s.end(), AURL.begin(), [](char a, char b) {
                return a == std::tolower(uint8_t(b));
            }))
            return true;
    }
    return false;
}

std::function<void(const std::string&)>& TpgNetwork_Web_Browser::Opener() {
    static std::function<void(const std::string&)> f = [](const std::string& u) {
        OpenCommand("open", u, "");
    };
    return f;
}

void TpgNetwork_Web_Browser::CreateControls() {
    Begin(false);
    SetBackColor(Palette(clInterfaceCtrlModuleColor));
    SavedInPreset = 0;
    HasSaveInPresetOptions = 0;
    showForm = Button(*this, "show");
    registerControl(showForm, true, false, true);
    showForm->CallBackID = 0;
    URL = TuFader::CreateTextField(this, "url", WebBrowserDefaultURL, 0, 0);
    TArrTerm(*this, URL, true, false).Id(1);
}

bool TpgNetwork_Web_Browser::Show() {
    const std::string u = URL->EVT->GetText();
    if (!IsWebAddress(u)) {
        TraceWarning("Web Browser: only http and https addresses are opened, not \"" + u + "\"");
        return false;
    }
    Opener()(u);
    return true;
}

void TpgNetwork_Web_Browser::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // Id 0 is the trigger. Id 1 is the url inlet, whose changes are swallowed here.
    if (WParam == 0 && LParam == 0)
        Show();
    else if (!(WParam == 1 && LParam == 0))
        TpgArrayModule::CallBack(Sender, Msg, WParam, LParam);
}

void WebBrowserKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgNetwork_Web_Browser>({309, "TpgNetwork_Web_Browser", "Web Browser", "Network"}));
}

} // namespace tarvo
