#include "engine/usermodules/uUserModuleSettings.h"

#include <exception>
#include <string>

#include "controls/standard/uListbox.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "engine/usermodules/uUserModule.h"
#include "engine/usermodules/uUserModuleHost.h"

namespace tarvo {

namespace {

std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

std::string Trim(const char* s) {
    return TrimControls(Text(s));
}

// The module's tab for the library's tab name.
int32_t Tab(TuControlBase& Target, const char* tab) {
    std::string t = LowerCaseASCII(Trim(tab));
    if (t == "properties" || t == "design" || t == "mouse" || t == "remote" || t == "size") t = "tab_" + t;
    return Target.AddSettingsTab(t);
}

// Adds one line to the module's settings target; Add gets the tab and the trimmed caption.
template <class F>
void AddLine(void* ModuleInfo, const char* tab, const char* Capt, int32_t Translate, const char* AMessage,
             F&& Add) {
    HostGuarded(AMessage, [&] {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        if (!m) return;
        TuControlBase& target = m->SettingsTarget();
        Add(*m, target, Tab(target, tab), Trim(Capt));
        if (Translate) target.TranslateSetting();
    });
}

// The control of parameter numParam, or null when out of range.
TuFader* Param(void* ModuleInfo, int32_t numParam, TpgUser** AModule = nullptr) {
    TpgUser* m = UserModuleOfInfo(ModuleInfo);
    if (!m) return nullptr;
    if (AModule) *AModule = m;
    return m->ParamControl(numParam);
}

} // namespace

extern "C" {

void SDKAddSettingsLineCaption(void* ModuleInfo, const char* tab, const char* Capt, uint32_t Color,
                               int32_t Translate) {
    AddLine(
        ModuleInfo, tab, Capt, Translate, "Can't add Line Separator in user module panel",
        [&](TpgUser&, TuControlBase& t, int32_t n, const std::string& c) { t.AddLineCaption(n, c, Color); });
}

void SDKAddSettingsLineColor(void* ModuleInfo, const char* tab, uint32_t* Pval, const char* Capt,
                             int32_t Translate) {
    if (!Pval) return;
    AddLine(ModuleInfo, tab, Capt, Translate, "Can't add Settings Line Color in user module panel",
            [&](TpgUser&, TuControlBase& t, int32_t n, const std::string& c) { t.AddLineColor(n, Pval, c); });
}

void SDKAddSettingsLineBoolean(void* ModuleInfo, const char* tab, int32_t* Pval, const char* Capt,
                               int32_t Translate) {
    if (!Pval) return;
    AddLine(
        ModuleInfo, tab, Capt, Translate, "Can't add Line Settings Boolean in user module panel",
        [&](TpgUser&, TuControlBase& t, int32_t n, const std::string& c) { t.AddLineLongBool(n, Pval, c); });
}

void SDKAddSettingsLineInteger(void* ModuleInfo, const char* tab, int32_t* Pval, const char* Capt,
                               int32_t min, int32_t max, int32_t scale, const char* symbol,
                               int32_t defaultValue, int32_t Translate) {
    if (!Pval) return;
    AddLine(ModuleInfo, tab, Capt, Translate, "Can't add Line Settings Integer in user module panel",
            [&](TpgUser&, TuControlBase& t, int32_t n, const std::string& c) {
                t.AddLineInteger(n, Pval, c, float(min), float(max), scale, Text(symbol),
                                 float(defaultValue));
            });
}

void SDKAddSettingsLineFloat(void* ModuleInfo, const char* tab, float* Pval, const char* Capt, int32_t scale,
                             const char* symbol, float min, float max, float defaultValue, const char* format,
                             int32_t Translate) {
    if (!Pval) return;
    AddLine(ModuleInfo, tab, Capt, Translate, "Can't add Line Settings Float in user module panel",
            [&](TpgUser&, TuControlBase& t, int32_t n, const std::string& c) {
                t.AddLineFloat(n, Pval, c, scale, Text(symbol), min, max, defaultValue, Text(format));
            });
}

void SDKAddSettingsLineCombobox(void* ModuleInfo, const char* tab, int32_t* Pval, const char* Capt,
                                const char* Commatext, int32_t Translate) {
    if (!Pval) return;
    AddLine(ModuleInfo, tab, Capt, Translate, "Can't add Line Settings Combobox in user module panel",
            [&](TpgUser&, TuControlBase& t, int32_t n, const std::string& c) {
                t.AddLineComboBox(n, Pval, c, Trim(Commatext));
            });
}

void SDKAddSettingsLineString(void* ModuleInfo, const char* tab, const char* Pvalstr, const char* Capt,
                              int32_t Translate) {
    if (!Pvalstr) return;
    AddLine(ModuleInfo, tab, Capt, Translate, "Can't add Line Settings String in user module panel",
            [&](TpgUser& m, TuControlBase& t, int32_t n, const std::string& c) {
                // The library hands a writable buffer through a read-only pointer.
                t.AddLineString(n, m.BindLibraryString(const_cast<char*>(Pvalstr)), c);
            });
}

void SDKAddCommand(void* ModuleInfo, const char* Caption, intptr_t CallbackID, int32_t Translate) {
    HostGuarded("Can't add Command in user module panel", [&] {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        if (!m || !m->panCtrl) return;
        const TCallBackProc cb = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(m));
        m->panCtrl->AddCommand(tarvo::Translate(Trim(Caption)), cb, CallbackID, 0, "", false, !Translate);
    });
}

void SDKAddCommandSeparator(void* ModuleInfo, const char* Caption, int32_t Translate) {
    HostGuarded("Can't add Command Separator in user module panel", [&] {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        if (!m || !m->panCtrl) return;
        const std::string c = Trim(Caption);
        m->panCtrl->AddCommSep(Translate ? tarvo::Translate(c) : c);
    });
}

void SDKSetSettingValue(void* ModuleInfo, const char* ASettingName, PTSDKEVT EVT) {
    HostGuarded("SetSettingValueProc", [&] {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        if (!m || !EVT) return;
        m->SettingsTarget().SetSettingValueByName(Text(ASettingName), reinterpret_cast<TEVT*>(EVT));
        m->CopyStringsToLibrary();
    });
}

void SDKGetSettingValue(void* ModuleInfo, const char* ASettingName, PTSDKEVT EVT) {
    HostGuarded("GetSettingValueProc", [&] {
        TpgUser* m = UserModuleOfInfo(ModuleInfo);
        if (m && EVT)
            m->SettingsTarget().GetSettingValueByName(Text(ASettingName), reinterpret_cast<TEVT*>(EVT));
    });
}

void SDKSetParamCaption(void* ModuleInfo, int32_t numParam, const char* caption) {
    HostGuarded("Can't SetParamCaption", [&] {
        TpgUser* m = nullptr;
        TuFader* c = Param(ModuleInfo, numParam, &m);
        if (!c) return;
        c->SetCaption(Text(caption));
        c->uFullPaint();
        m->NeedFullRepaint = LongBoolTrue;
        m->RepaintPatch();
    });
}

void SDKSetParamValueText(void* ModuleInfo, int32_t numParam, const char* caption) {
    HostGuarded("Can't SetParamValueText", [&] {
        TuFader* c = Param(ModuleInfo, numParam);
        if (!c) return;
        c->ValueText = Text(caption);
        c->ExtrernalDisplayText = LongBoolTrue;
        c->uFullPaint();
    });
}

void SDKSetParamVisible(void* ModuleInfo, int32_t numParam, int32_t visible) {
    HostGuarded("Can't SetParamVisible", [&] {
        TpgUser* m = nullptr;
        TuFader* c = Param(ModuleInfo, numParam, &m);
        if (!c) return;
        m->SetLocation(c, visible ? InModulePanel : IsInvisible);
        m->NeedFullRepaint = LongBoolTrue;
        m->RepaintPatch();
        m->TryRefreshEditSettings();
    });
}

void SDKRepaintParam(void* ModuleInfo, int32_t numParam) {
    HostGuarded("Can't RepaintParam", [&] {
        if (TuFader* c = Param(ModuleInfo, numParam)) c->uFullPaint();
    });
}

void SDKSetListBoxCommatext(void* ModuleInfo, int32_t numParam, const char* CommaText) {
    HostGuarded("Can't set Commatext in SetListBoxCommatext", [&] {
        // The parameter keeps the list as well: a library without a patch
        // module (a device of the setup) shows its lines from it.
        if (TuUserLibrary* lib = UserLibraryOf(static_cast<TSDKModuleInfo*>(ModuleInfo)))
            if (numParam >= 0 && size_t(numParam) < lib->Params.size())
                lib->Params[size_t(numParam)].ListBoxStrings = Text(CommaText);
        auto* b = dynamic_cast<TuListBox*>(Param(ModuleInfo, numParam));
        if (!b) return;
        b->SetCommaText(Text(CommaText));
        b->uFullPaint();
    });
}

void SDKRecreateParam(void* ModuleInfo, int32_t numParam, TSDKParamInfo* PParamInfo) {
    HostGuarded("Can't RecreateParam", [&] {
        TpgUser* m = nullptr;
        if (!PParamInfo || !Param(ModuleInfo, numParam, &m)) return;
        m->RecreateParam(numParam, *PParamInfo);
    });
}

void SDKNeedRemoteUpdate(void*, int32_t) {}

const char* SDKGetModuleUserName(void* ModuleInfo) {
    TpgUser* m = UserModuleOfInfo(ModuleInfo);
    if (!m) return nullptr;
    m->ModuleUserNameAnsi = m->ModuleUserName();
    return m->ModuleUserNameAnsi.c_str();
}

void SDKSetModuleUserName(void* ModuleInfo, const char* AUserName) {
    if (TpgUser* m = UserModuleOfInfo(ModuleInfo)) m->SetModuleUserName(Text(AUserName));
}

} // extern "C"

} // namespace tarvo
