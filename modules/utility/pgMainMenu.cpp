// The main menu module: the patch describes the application's menu bar in its
// "menu text" setting, and every entry that is not a separator becomes an
// outlet: a click on a plain entry fires a one-block trigger, a check entry
// mirrors its check mark as a switch that a wire may also set.
//
// Only the module that built the menu bar last touches its entries, so a
// second main menu module that rebuilt the bar never reaches entries freed
// under the first one. A wire whose outlet's caption is gone after a change
// of the description is dropped rather than moved to another entry.
#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "controls/base/uImagePool.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uSubPatch.h"
#include "modules/generators/pgSyncedGenerators.h"
#include "modules/utility/pgMainMenu.h"
#include "modules/utility/pgUtility.h"
#include "modules/utility/uMainMenuBar.h"

namespace tarvo {

namespace {
constexpr intptr_t idMenuText = 553888;
constexpr intptr_t idChecked = 0x80000, idCheckedLast = 0x87000;
constexpr int32_t MaxMenuLevels = 15;
TpgMain_Menu* MenuOwner = nullptr; // the module whose entries the bar holds; main thread

// Every occurrence of Old (ASCII case ignored) replaced by New.
std::string ReplaceNoCase(std::string S, const std::string& Old, const std::string& New) {
    for (size_t p = FindTextASCII(S, Old); p != std::string::npos; p = FindTextASCII(S, Old, p + New.size()))
        S.replace(p, Old.size(), New);
    return S;
}

// The value after Key in the attributes, up to the next comma; Found says whether it is there.
std::string Attribute(const std::string& Attrs, const std::string& Key, bool& Found) {
    const size_t p = FindTextASCII(Attrs, Key);
    Found = p != std::string::npos;
    if (!Found) return {};
    const size_t start = p + Key.size();
    const size_t end = std::min(Attrs.find(',', start), Attrs.size());
    return TrimControls(Attrs.substr(start, end - start));
}
} // namespace

int32_t MenuShortCutFromText(const std::string& AText) {
    if (AText.empty()) return 0;
    static const char* const pairs[][2] = {{" +", "+"},   {"+ ", "+"},    {"Cmd+", "⌘"}, {"Shift+", "⇧"},
                                           {"Alt+", "⌥"}, {"Ctrl+", "⌃"}, {"BkSp", "⌫"}, {"Tab", "⇥"},
                                           {"Esc", "⎋"},  {"Enter", "↩"}, {"PgUp", "⇞"}, {"PgDn", "⇟"},
                                           {"End", "↘"},  {"Del", "⌦"},   {"Home", "↖"}, {"Left", "←"},
                                           {"Up", "↑"},   {"Right", "→"}, {"Down", "↓"}};
    std::string s = AText;
    for (const auto& p : pairs)
        s = ReplaceNoCase(s, p[0], p[1]);
    return TextToShortCut(s);
}

TpgMain_Menu::~TpgMain_Menu() {
    if (MenuOwner == this) {
        ApplicationMainMenu().Clear();
        MenuOwner = nullptr;
        NotifyMainMenuChanged();
    }
}

void TpgMain_Menu::CreateControls() {
    SetBackColor(Palette(clInterfaceDesignModuleColor));
    outlets.clear();
    OutletItems.clear();
    if (Parsing) BuildMenu();
}

void TpgMain_Menu::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "menu", 0);
    AddLineCommaText(t, &MenuText, "menu text", 320, false);
    SetLastSettingCallback(this, MakeCallBack<&TpgMain_Menu::CallBack>(this), idMenuText);
    LastSetting().DontSavedInSnapshot = LongBoolTrue;
}

void TpgMain_Menu::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    ParseMainMenu();
}

void TpgMain_Menu::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam >= idChecked && WParam <= idCheckedLast)
        SetMenuItemChecked(int32_t(WParam - idChecked));
    else if (LParam == 0 && WParam == idMenuText)
        ParseMainMenu();
    else
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgMain_Menu::Process() {
    const int32_t n = int32_t(outlets.size());
    const int32_t clicked = lastClicked.exchange(-1);
    if (clicked >= 0 && clicked < n) {
        TuSwitch* s = outlets[size_t(clicked)];
        if (!OutletIsCheck[size_t(clicked)]) {
            Write1(*s->EVT, 1);
            s->Flash();
            needOFF = clicked;
        } else {
            Write1(*s->EVT, OutletChecked[size_t(clicked)].load() ? 1.0f : 0.0f);
        }
    } else if (needOFF >= 0 && needOFF < n && !OutletIsCheck[size_t(needOFF)]) {
        Write1(*outlets[size_t(needOFF)]->EVT, 0);
        needOFF = -1;
    }
}

void TpgMain_Menu::MenuItemClick(TuMenuItem& Item) {
    lastClicked.store(Item.Tag);
    if (Item.Tag >= 0 && size_t(Item.Tag) < outlets.size()) {
        OutletChecked[size_t(Item.Tag)].store(Item.Checked);
        TraceToPanel(outlets[size_t(Item.Tag)]->GetCaption(), false, tmTraceOnly);
    }
}

void TpgMain_Menu::SetMenuItemChecked(int32_t Index) {
    if (MenuOwner != this || Index < 0 || size_t(Index) >= outlets.size()) return;
    const bool on = outlets[size_t(Index)]->IsOn();
    TuMenuItem* m = OutletItems[size_t(Index)];
    const bool changed = m && m->Checked != on;
    if (m) m->Checked = on;
    OutletChecked[size_t(Index)].store(on);
    if (changed) NotifyMainMenuChanged();
}

void TpgMain_Menu::ParseMainMenu() {
    try {
        Parsing = true;
        RecreateTerminalsKeepingValues(*this, NoSavedLines);
        Parsing = false;
        if (TuPatch* p = dynamic_cast<TuPatch*>(Patch()))
            if (const int32_t i = p->findModuleIndexByModule(this); i >= 0) p->ReconnectByName(i, true);
    } catch (const std::exception& E) {
        Parsing = false;
        TraceExceptionProc("TpgMain_Menu.ParseMainMenu", E);
    }
    NotifyMainMenuChanged();
}

// Called under the patch lock, from CreateControls.
void TpgMain_Menu::BuildMenu() {
    std::vector<std::string> lines{"Empty"};
    for (std::string& l : SplitCommaText(MenuText, true))
        lines.push_back(std::move(l));
    TuMenuItem& bar = ApplicationMainMenu();
    bar.Clear();
    MenuOwner = this;
    std::vector<TuMenuItem*> lastAt(MaxMenuLevels + 1, nullptr);
    std::vector<bool> isCheck;
    for (const std::string& raw : lines) {
        int32_t level = 0;
        while (size_t(level) < raw.size() && raw[size_t(level)] == ' ')
            ++level;
        const std::string line = TrimControls(raw);
        const size_t comma = line.find(',');
        std::string caption = line.substr(0, comma);
        const std::string attrs = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        bool hasImage = false, hasShortcut = false;
        const std::string image = Attribute(attrs, "IMAGE=", hasImage);
        const bool check = FindTextASCII(attrs, "CHECKBOX") != std::string::npos;
        const std::string shortcut = Attribute(attrs, "SHORTCUT=", hasShortcut);
        if (caption.find('#') != std::string::npos) caption = TranslateText(caption);
        if (caption.empty()) continue;
        // Deeper than a parent exists: under the nearest entry above it.
        level = std::min(level, MaxMenuLevels);
        TuMenuItem* parent = &bar;
        for (int32_t l = level - 1; l >= 0; --l)
            if (lastAt[size_t(l)]) {
                parent = lastAt[size_t(l)];
                break;
            }
        TuMenuItem* item = parent->Add(caption);
        if (hasImage && !image.empty()) {
            item->ImageName = image;
            if (TuImagePool* pool = GetImagePool()) pool->AddImage(image);
        }
        item->ShortCut = hasShortcut ? MenuShortCutFromText(UpperCaseASCII(shortcut)) : 0;
        lastAt[size_t(level)] = item;
        std::fill(lastAt.begin() + level + 1, lastAt.end(), nullptr);
        if (caption == "-") {
            item->IsSeparator = true;
            continue;
        }
        const int32_t i = int32_t(outlets.size());
        TuSwitch* s;
        if (check) {
            s = TuSwitch::CreateRightLed<TuOpSwitch>(this, caption, 0, 0);
            registerControl(s, true, true, true);
            s->CallBackID = idChecked + i;
            item->IsCheck = item->AutoCheck = true;
        } else {
            s = TuSwitch::CreateTriggerLed<TuOpSwitch>(this, caption, 0, 0);
            registerControlNoCallBack(s, false, true, true);
            s->DontNeedSave = LongBoolTrue;
            s->CallBackID = -1;
        }
        item->Tag = i;
        item->OnClick = [this](TuMenuItem& m) { MenuItemClick(m); };
        outlets.push_back(s);
        OutletItems.push_back(item);
        isCheck.push_back(check);
    }
    OutletIsCheck = std::move(isCheck);
    OutletChecked = std::vector<std::atomic<bool>>(outlets.size());
}

void MainMenuKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgMain_Menu>(Out, {875, "TpgMain_Menu", "Main Menu", "System"});
}

} // namespace tarvo
