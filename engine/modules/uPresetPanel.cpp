// TuPresetPanel and TuPresetButton: the list, store, recall and edits.
#include "engine/modules/uPresetPanel.h"

#include <algorithm>
#include <exception>

#include "controls/base/uControlMessages.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

namespace {

// Has to stay re-entrant: CreateCommaText holds it while GetCaption takes it again, and ClickBtn
// holds it through a whole recall or store.
TuLocker* PresetListsLock = nullptr;
std::vector<TuPresetButton*> LiveButtons; // under PresetListsLock

// Every name in double quotes, a quote inside a name doubled, so that a name
// holding quotes or commas stays one item of the combo box.
std::string QuotedItem(const std::string& S) {
    // The name 0-A"B comes out as "0-A""B", so the quote inside it does not end the item.
    std::string q = "\"";
    for (char c : S) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

} // namespace

TPresetListsScope::TPresetListsScope() {
    Lock(PresetListsLock, nullptr);
}
TPresetListsScope::~TPresetListsScope() {
    UnLock(PresetListsLock);
}

TPresetServices& PresetServices() {
    static TPresetServices s;
    return s;
}

void StorePresetCordsOf(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection,
                        int32_t AScope) {
    // Cords belong to scopes 0 and 2; with any other scope, or while the kiosk policy switches
    // modular work off, nothing is written.
    if ((AScope != 0 && AScope != 2) || KioskPolicy.ModeNoModular.IsOn()) return;
    if (const auto& store = PresetServices().StorePresetCords) store(AOwner, AIniFile, ASection);
}

void RecallPresetCordsOf(TuControlBase* AOwner, TuMemIniFile& AIniFile, const std::string& ASection,
                         int32_t AScope) {
    if ((AScope != 0 && AScope != 2) || KioskPolicy.ModeNoModular.IsOn()) return;
    // A preset stored without cords has no such section. Returning here leaves the target's
    // present cords as they are.
    if (!AIniFile.SectionExists(ASection)) return;
    if (const auto& recall = PresetServices().RecallPresetCords) recall(AOwner, AIniFile, ASection);
}

std::string& PresetDialogFolder() {
    static std::string folder;
    return folder;
}

std::vector<TuPresetPanel*>& PresetPanelsList() {
    static std::vector<TuPresetPanel*> panels;
    return panels;
}

// Hands out the list itself and takes no lock, so a caller that walks it must hold a
// TPresetListsScope for as long as it does.
const std::vector<TuPresetButton*>& AllPresetButtons() {
    return LiveButtons;
}

// The lock ends with the return. A caller that needs the button to stay alive afterwards opens its
// own TPresetListsScope around both the search and the use. The same goes for
// FindPresetPanelByUID.
TuPresetButton* FindPresetButtonByUID(int64_t uid) {
    TPresetListsScope lock;
    for (TuPresetButton* b : LiveButtons)
        if (b->UID() == uid && !b->IsDestroyed()) return b;
    return nullptr;
}

TuPresetPanel* FindPresetPanelByUID(int64_t uid) {
    TPresetListsScope lock;
    for (TuPresetPanel* p : PresetPanelsList())
        if (p->UID() == uid && !p->IsDestroyed()) return p;
    return nullptr;
}

// ---- TuPresetButton ----------------------------------------------------------------------

TuPresetButton::TuPresetButton(TuComponent* AOwner, const std::string& Capt, float L, float T)
    : TuButton(AOwner, L, T, 104, 14, Capt) {
    InitButton(false);
    SetWidth(104);
    DontNeedSave = LongBoolTrue;
    LookAheadQuantize = CanRemote = CanDrag = CanSendToTrash = CanEditSettings = CanEditCaption =
        CanDropSwap = LongBoolTrue;
    CanEditDesign = CanChangeGlobalColor = 0;
    CaptionHAlignment = 1;
    SetRoundSize(0);
    CallBackProc = MakeCallBack<&TuPresetButton::CallBack>(this);
    CallBackID = idPresetClick;
    {
        // From here on searches on other threads can find the button, hence the lock around the
        // insertion.
        TPresetListsScope lock;
        LiveButtons.push_back(this);
    }
    SetQuickColor(Palette(clg10));
    SetVisible(true);
}

TuPresetButton::~TuPresetButton() {
    BeforeDestruction();
    // The content and the entry in LiveButtons go under one lock, so a search that holds it does
    // not meet a button already stripped of its content.
    TPresetListsScope lock;
    ZippedArray.clear();
    InifileTmp.reset();
    LiveButtons.erase(std::remove(LiveButtons.begin(), LiveButtons.end(), this), LiveButtons.end());
}

// Climbs two levels, from the button to the strip that owns it and from there to the panel. Gives
// null when either level is missing or the upper one is no preset panel.
TuPresetPanel* TuPresetButton::GetPresetPanel() const {
    TuComponent* list = Owner();
    return list ? dynamic_cast<TuPresetPanel*>(list->Owner()) : nullptr;
}

int32_t TuPresetButton::GetNumber() const {
    const TuPresetPanel* p = GetPresetPanel();
    return p ? p->GetPresetNum(this) : -1;
}

// The name is read by recalls on the preset thread, under the preset lists' lock.
std::string TuPresetButton::GetCaption() const {
    // The number is not stored but taken from the position in the panel's list: "Intro" at index 2
    // reads "2-Intro", and "-1-Intro" once it has left the list. Changes of order therefore change
    // captions, and the joined names must be rebuilt after them.
    TPresetListsScope lock;
    return std::to_string(GetNumber()) + "-" + FCaption;
}

void TuPresetButton::SetCaption(const std::string& C) {
    {
        TPresetListsScope lock;
        FCaption = C;
    }
    uFullPaint();
    // The combo box works on a copy of the names, so a rename has to rebuild that copy too.
    if (TuPresetPanel* p = GetPresetPanel(); p && !p->IsDestroyed()) p->CreateCommaText();
}

std::string TuPresetButton::GetTargetCaption() const {
    const TuPresetPanel* p = GetPresetPanel();
    return p && IsLive(p->Target) ? p->Target->GetCaption() : std::string();
}

void TuPresetButton::doRecall(float AFadeTime, int32_t AShape) {
    // Takes the same path as a click, so with the rewrite switch at 1 this stores into the preset
    // instead of recalling it.
    if (TuPresetPanel* p = GetPresetPanel()) p->ClickBtn(GetNumber(), AFadeTime, AShape);
}

// Brings the parsed document in line with ZippedArray. The old document is cleared first, so empty
// or damaged bytes leave an empty one and not the previous content; damaged bytes themselves stay
// in ZippedArray.
void TuPresetButton::CreateInifileTmp() {
    TPresetListsScope lock;
    if (!InifileTmp)
        InifileTmp = std::make_unique<TuMemIniFile>("");
    else
        InifileTmp->Clear();
    if (ZippedArray.empty()) return;
    if (std::optional<std::string> text = UnzipPresetText(ZippedArray))
        InifileTmp->Items().SetText(*text);
    else
        TraceWarning("preset " + GetCaption() + ": its stored content is damaged and is left out");
}

void TuPresetButton::SetContent(const std::string& AText) {
    TPresetListsScope lock;
    // The bytes must be in place before CreateInifileTmp, which unpacks them again to fill the
    // document that recalls read.
    ZippedArray = ZipPresetText(AText);
    presetString = AText;
    CreateInifileTmp();
}

// Damaged content reads as empty text here. No lock is taken, so the caller holds the preset
// lists' lock if another thread may store meanwhile.
std::string TuPresetButton::ContentText() const {
    std::optional<std::string> t = UnzipPresetText(ZippedArray);
    return t ? *t : std::string();
}

void TuPresetButton::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // A click and a delete end here and do not reach TuButton::CallBack; other messages are passed
    // on to it.
    if (Msg == MsgControl && LParam == 0) {
        if (WParam == idPresetClick) {
            if (TuPresetPanel* p = GetPresetPanel()) {
                const int32_t n = GetNumber();
                doRecall(p->GetPresetFadeTimeMs(n), p->GetPresetFadeShape(n));
            }
            return;
        }
        if (WParam == idPresetDelete) {
            // This ends in Free being called on this very button, so the method returns without
            // touching a member again.
            ProcessSendToTrash(this);
            return;
        }
    }
    TuButton::CallBack(Sender, Msg, WParam, LParam);
}

void TuPresetButton::ProcessSendToTrash(TuControlBase*) {
    if (TuPresetPanel* p = GetPresetPanel()) p->DestroyPreset(GetNumber(), false);
}

void TuPresetButton::SetQuickColor(TAlphaColor Col) {
    SetBackColor(Col);
    SetCaptionFontColor(ContrastFontColor(Col));
    SetBorderColor(LighterColor(Col));
    HilitedColor = MuchLighterColor(Col);
}

void TuPresetButton::CreateSettings() {
    TuButton::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "fade", 0);
    // Kept in seconds and added to the panel's global fade; GetPresetFadeTimeMs converts the sum
    // to milliseconds.
    AddLineFloat(t, &FadeDuration, "fade duration", 1, "s", 0, 6000, 0, "%.3f");
    AddLineListBox(t, &FadeShape, "fade shape", PresetFadeShapes);
}

void TuPresetButton::CreateCommands() {
    TuButton::CreateCommands();
    AddCommand("cmd_delete", MakeCallBack<&TuPresetButton::CallBack>(this), idPresetDelete, 0, "", true,
               false);
}

void TuPresetButton::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    SaveUID(AIniFile, nam);
    // Its own lines (fade, remote, bindings): a click is never saved, its settings are.
    SaveSettingsData(AIniFile, nam);
}

void TuPresetButton::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuButton::LoadData(AIniFile, nam);
    // Lists saved before buttons kept their lines have no settings section.
    if (AIniFile.SectionExists(nam + "SE")) LoadSettingsData(AIniFile, nam);
    // Lists saved before buttons kept their ids have no section of their own.
    if (AIniFile.SectionExists(nam)) LoadUID(AIniFile, nam);
    {
        // Copies of a panel (pasted or duplicated patches and racks) never
        // share preset ids: the button loaded last takes new ones.
        TPresetListsScope lock;
        // Has to follow LoadUID, because a clash can show only once the saved id is in place. One
        // match is enough to end the search, since this button then takes new ids whatever the
        // other buttons hold.
        for (TuPresetButton* b : LiveButtons)
            if (b != this && b->UID() == UID() && !b->IsDestroyed()) {
                recreateAllID();
                break;
            }
    }
    SetQuickColor(Palette(clg10));
}

// ---- TuPresetListPanel, TuPresetListbox ---------------------------------------------------

TuPresetListPanel::TuPresetListPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {}

void TuPresetListPanel::SwapComponentIndex(TuControlBase* ASrc, TuControlBase* ATarg) {
    // The order of presets lives in the panel's list and not in the strip, so the panel changes it
    // first and the strip is laid out again afterwards.
    if (auto* p = dynamic_cast<TuPresetPanel*>(Owner())) p->SwapPresetButton(ASrc, ATarg);
    doFullReorganize();
}

TuControlBase* TuPresetListbox::GetRenameTarget() {
    if (auto* p = dynamic_cast<TuPresetPanel*>(Owner())) return p->GetRenameTarget();
    return this;
}

// ---- TuPresetPanel: the list ---------------------------------------------------------------

TPresetPanelClient* TuPresetPanel::Client() const {
    // Looked up anew at each use, so a parent that is being destroyed or does not implement the
    // client interface gives null, which callers test for.
    if (!FModParent || FModParent->IsDestroyed()) return nullptr;
    return dynamic_cast<TPresetPanelClient*>(FModParent);
}

bool TuPresetPanel::TargetAlive() const {
    // Looked up in the registry: a target freed elsewhere is never touched.
    return IsLive(Target);
}

bool TuPresetPanel::TargetLoading() const {
    auto* owner = dynamic_cast<TuModuleOwner*>(Target);
    return owner && TargetAlive() && owner->loading();
}

void TuPresetPanel::Message(const char* AKey, const std::string& ABtnCaption, bool AWithTarget,
                            int32_t AMs) const {
    // SilentEdit suppresses the report, and so does a missing InfoLine service. With AWithTarget
    // and a target that is gone, the parentheses stay empty.
    if (SilentEdit || !PresetServices().InfoLine) return;
    std::string s = tarvo::Translate(AKey) + " " + ABtnCaption;
    if (AWithTarget) s += " (" + (TargetAlive() ? Target->GetCaption() : std::string()) + ")";
    PresetServices().InfoLine(s, AMs);
}

// Compares addresses without following ABtn, so null or a control that is no preset of this panel
// gives -1.
int32_t TuPresetPanel::GetPresetNum(const TuControlBase* ABtn) const {
    for (size_t i = 0; i < Presets.size(); ++i)
        if (Presets[i] == ABtn) return int32_t(i);
    return -1;
}

std::string TuPresetPanel::GetPresetName(int32_t ANum) const {
    const TuPresetButton* b = PresetAt(ANum);
    return b ? b->GetCaption() : std::string();
}

bool TuPresetPanel::IsEmpty(int32_t num) const {
    const TuPresetButton* b = PresetAt(num);
    // A number without a button counts as not empty, so false does not prove that the preset
    // exists.
    return b && b->IsEmpty();
}

float TuPresetPanel::GetPresetFadeTimeMs(int32_t ABtnNum) const {
    // The global fade and the preset's own add up: 0.5 s and 2 s give 500 + 2000 = 2500 ms. A
    // missing preset gets the global part alone.
    float ms = 1000.0f * GlobalFadeDuration;
    if (const TuPresetButton* b = PresetAt(ABtnNum)) ms += 1000.0f * b->FadeDuration;
    return ms;
}

int32_t TuPresetPanel::GetPresetFadeShape(int32_t ABtnNum) const {
    const TuPresetButton* b = PresetAt(ABtnNum);
    return b ? b->FadeShape : 0;
}

TuPresetButton* TuPresetPanel::GetCurrentButton() const {
    return PresetAt(FCurrentPreset);
}

TuPresetButton* TuPresetPanel::GetCurrentPresetBtn() {
    // On an empty list AddNewPreset stores the target's state as preset 0 and makes it current, so
    // there is a button to return. With a filled list the result is null if the current number has
    // no button.
    if (Presets.empty()) AddNewPreset();
    return GetCurrentButton();
}

TuPresetButton* TuPresetPanel::CreateNewPreset() {
    EnsureStrip();
    TPresetListsScope lock;
    // The strip becomes the owner because GetPresetPanel expects it between button and panel. The
    // new preset has no content until a store or a load fills it.
    auto* b = new TuPresetButton(PresetListPanel ? static_cast<TuComponent*>(PresetListPanel) : this,
                                 "no name", 32345, 0);
    Presets.push_back(b);
    return b;
}

void TuPresetPanel::StorePreset(int32_t n) {
    // A target that is gone gives empty text, and the branch below then empties the preset instead
    // of keeping its old content.
    const std::string text = TargetAlive() ? Target->GetPresetStr("", presetScope) : std::string();
    TuPresetButton* b = nullptr;
    {
        TPresetListsScope lock;
        b = PresetAt(n);
        // A number without a button appends one: with presets 0 to 2, storing to 3 creates preset
        // 3.
        if (!b) b = CreateNewPreset();
        if (text.empty()) {
            // The packed bytes, the plain text and the parsed document must agree;
            // CreateInifileTmp empties the last one because it finds no bytes.
            b->ZippedArray.clear();
            b->presetString.clear();
            b->CreateInifileTmp();
        } else {
            b->SetContent(text);
        }
    }
    CreateCommaText();
    SetCurrentPreset(n);
    RetrieveFromPanel();
    DoOnResize();
    Message("trace_store_preset", b->GetCaption(), true, 3000);
}

void TuPresetPanel::AddNewPreset() {
    TuPresetButton* b = CreateNewPreset();
    b->CallBackProc = MakeCallBack<&TuPresetButton::CallBack>(b);
    b->CallBackID = idPresetClick;
    // CreateNewPreset has already listed the button, so its number names an existing preset and
    // StorePreset fills it instead of appending a second one.
    StorePreset(b->GetNumber());
    DoOnResize();
}

void TuPresetPanel::DestroyPreset(int32_t n, bool Silent) {
    if (!PresetAt(n)) return;
    CallSafe(this, "destroy preset", false, [&] {
        TPresetListsScope lock;
        // Looked up again under the lock, because another thread may have changed the list since
        // the test above.
        TuPresetButton* b = PresetAt(n);
        if (!b) return;
        // Reported before the erase, since the caption takes its number from the list.
        if (!Silent) Message("trace_clear_preset", b->GetCaption(), false, 3000);
        if (!KioskPolicy.ModeNoGrid.IsOn() && PresetServices().DeleteGridElements)
            PresetServices().DeleteGridElements(b);
        // Taken off the list before Free, so it can no longer be reached by number. Later presets
        // move down, 2 becoming 1 when 1 goes, which is why the names are rebuilt afterwards.
        Presets.erase(Presets.begin() + n);
        b->Free();
    });
    CreateCommaText();
    RetrieveFromPanel();
    DoOnResize();
}

void TuPresetPanel::ClearAll() {
    {
        TPresetListsScope lock;
        std::vector<TuPresetButton*> gone;
        // Presets is empty before the first Free, so code that runs during the frees finds no
        // half-destroyed list.
        gone.swap(Presets);
        for (TuPresetButton* b : gone)
            b->Free();
    }
    ClearAllRemotes();
    CreateCommaText();
    RetrieveFromPanel();
    uFullPaintAllChilds();
}

void TuPresetPanel::ClearAllRemotes() {
    for (TuPresetButton* b : Presets) {
        b->ResetRemoteLine();
        b->uFullPaint();
    }
    uFullPaint();
}

void TuPresetPanel::SwapPresetButton(TuControlBase* src, TuControlBase* targ) {
    {
        TPresetListsScope lock;
        const int32_t s = GetPresetNum(src), t = GetPresetNum(targ);
        if (s >= 0 && t >= 0 && s != t) {
            // Moves one button rather than exchanging two: the target goes to the source's place
            // and those between shift. In A B C D, source A and target C give C A B D; source D
            // and target B give A C D B. The insertion index is still valid after the erase, as it
            // is at most the new size.
            TuPresetButton* moved = Presets[size_t(t)];
            Presets.erase(Presets.begin() + t);
            Presets.insert(Presets.begin() + s, moved);
        }
    }
    CreateCommaText();
    TraceToPanel("swap", false, tmTraceOnly);
}

void TuPresetPanel::CreateCommaText() {
    // A recall on the preset thread reads the names and the list box.
    TPresetListsScope lock;
    std::string s;
    for (size_t i = 0; i < Presets.size(); ++i) {
        if (i) s += ",";
        s += QuotedItem(Presets[i]->GetCaption());
    }
    CommaTextNames = s;
    if (ListPresetCB) ListPresetCB->SetCommaText(s);
}

void TuPresetPanel::SetCurrentPreset(int32_t N) {
    TPresetListsScope lock;
    FCurrentPreset = N;
    if (ListPresetCB) {
        // The combo box is set without its callback, as idPresetCombo would recall the preset once
        // more.
        ListPresetCB->ForceItemIndexNoCallBack(N);
        ListPresetCB->uFullPaint();
    }
}

void TuPresetPanel::RepaintBtn(int32_t selected) {
    TuPresetButton* b = PresetAt(selected);
    if (!b) return;
    b->SetValue(0, false);
    b->uFullPaint();
    if (ListPresetCB) ListPresetCB->uFullPaint();
}

void TuPresetPanel::RetrieveFromPanel() {
    if (TPresetPanelClient* c = Client()) c->RetrieveFromPanel();
}

// ---- TuPresetPanel: recalls ------------------------------------------------------------------

void TuPresetPanel::RecallPreset(int32_t n, float AFadeTime, int32_t AShape) {
    // With the target gone nothing changes here, not even the current preset.
    if (IsDestroyed() || !TargetAlive()) return;
    {
        // Held until the target has taken the content, so the button cannot be freed or its
        // document refilled by a store halfway through SetPreset.
        TPresetListsScope lock;
        TuPresetButton* b = PresetAt(n);
        if (!b) return;
        if (TPresetPanelClient* c = Client()) c->SetRecalling();
        // Stays set after this method returns; the idPresetRecallingOff message posted below
        // clears it.
        recallingPreset = LongBoolTrue;
        // An empty preset sends nothing to the target but still becomes the current one.
        if (!b->ZippedArray.empty() && b->InifileTmp) {
            try {
                Target->SetPreset("", *b->InifileTmp, AFadeTime, presetScope, AShape);
            } catch (...) {
                // A target that fails part way keeps what it took; the recall goes on.
            }
        }
        SetCurrentPreset(n);
        if (TPresetPanelClient* c = Client()) c->SetSelectNum();
        RepaintBtn(n);
        // Recalls with a fade time are not reported.
        if (AFadeTime == 0) Message("trace_recall_preset", b->GetCaption(), true, 1000);
    }
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuPresetPanel::CallBack>(this), MsgControl,
                        idPresetRecallingOff, 0, 100);
    RetrieveFromPanel();
}

void TuPresetPanel::ClickBtn(int32_t n, float AFadeTime, int32_t AShape) {
    TPresetListsScope lock;
    if (PresetAt(n)) {
        // Without a rewrite switch, or with it at any value but 1, a click recalls; at 1 it
        // overwrites the clicked preset with the target's present state.
        if (!RewriteSw || RewriteSw->EVT->GetValue() != 1)
            RecallPreset(n, AFadeTime, AShape);
        else
            StorePreset(n);
        // RecallPreset returns early when the target is gone; the clicked preset becomes current
        // even then.
        SetCurrentPreset(n);
        RetrieveFromPanel();
        RepaintBtn(n);
        for (TuButton* b : {StoreNewBtn, StoreNew2Btn, RewriteCurrBtn, RewriteCurr2Btn})
            if (b) b->SetValue(0, false);
        uFullPaint();
    }
    // Outside the test for a button, so the switch arms a single click and falls back to 0 even
    // when n names no preset.
    if (RewriteSw) {
        RewriteSw->SetValue(0, false);
        RewriteSw->uFullPaint();
    }
}

void TuPresetPanel::RecallNext() {
    TPresetListsScope lock;
    const int32_t count = GetNbPresets();
    if (count == 0) return;
    // Wraps at the end: of three presets, 2 is followed by 0, and -1 (none current) also leads to
    // 0. The remainder of a negative number is negative in C++, hence the correction below.
    int32_t n = (FCurrentPreset + 1) % count;
    if (n < 0) n += count;
    RecallPreset(n, GetPresetFadeTimeMs(n), GetPresetFadeShape(n));
}

void TuPresetPanel::RecallPrevious() {
    TPresetListsScope lock;
    const int32_t count = GetNbPresets();
    if (count == 0) return;
    // The minimum brings a current number beyond the list back into range: with four presets, 9
    // counts as 3 and leads to 2. From 0 the result is -1, which wraps to 3.
    int32_t n = std::min(count - 1, FCurrentPreset) - 1;
    if (n < 0) n = count - 1;
    RecallPreset(n, GetPresetFadeTimeMs(n), GetPresetFadeShape(n));
}

// ---- TuPresetPanel: commands --------------------------------------------------------------

TuControlBase* TuPresetPanel::GetRenameTarget() {
    // Renaming on the panel or its combo box acts on the current preset; the panel itself is the
    // fallback when there is none.
    if (TuPresetButton* b = GetCurrentButton()) return b;
    return this;
}

void TuPresetPanel::Randomize() {
    if (auto* owner = dynamic_cast<TuModuleOwner*>(Target); owner && TargetAlive())
        if (TuModuleOwner* root = owner->getRootPatch())
            if (TuControlBase* c = root->PatchControl()) c->Randomize();
}

void TuPresetPanel::ProcessSendToTrash(TuControlBase*) {
    const bool shift = TarvoSettings.ShiftPressed.IsOn();
    // Shift skips the question. Without Shift a missing Confirm service counts as a refusal, so
    // nothing is cleared unasked.
    if (!shift &&
        !(PresetServices().Confirm && PresetServices().Confirm(tarvo::Translate("cmd_clear_all") + " ?")))
        return;
    // The panel is emptied and hidden but not freed, so it can be shown again.
    ClearAll();
    SetCanShow(false);
    SetVisible(false);
}

void TuPresetPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    if (Msg == MsgControl && LParam == 0) {
        switch (WParam) {
        case idPresetClick: {
            // A sender that is no preset of this panel gives -1, and ClickBtn then does no more
            // than reset the rewrite switch.
            const int32_t n = GetPresetNum(dynamic_cast<TuControlBase*>(Sender));
            ClickBtn(n, GetPresetFadeTimeMs(n), GetPresetFadeShape(n));
            break;
        }
        case idPresetRewrite:
            StorePreset(FCurrentPreset);
            break;
        case idPresetRecallingOff: {
            // Recalls set the flag under this lock, so it is cleared under it too.
            TPresetListsScope lock;
            recallingPreset = 0;
            break;
        }
        case idPresetStoreNew:
            AddNewPreset();
            break;
        case idPresetCombo:
            // While the target is loading, a change of the combo box must not recall a preset over
            // the state being loaded.
            if (!TargetLoading() && ListPresetCB) {
                const int32_t n = ListPresetCB->getItemIndex();
                if (PresetAt(n)) RecallPreset(n, GetPresetFadeTimeMs(n), GetPresetFadeShape(n));
            }
            break;
        case idPresetShowList:
            ShowHidePopupList();
            break;
        case idPresetPrevious:
            RecallPrevious();
            break;
        case idPresetNext:
            RecallNext();
            break;
        case idPresetOpenFile:
            LoadPresetFromFile("");
            break;
        case idPresetSaveFile:
            SavePresetToFile("");
            break;
        case idPresetClearAll:
            // Asks whatever the Shift key says, unlike ProcessSendToTrash, and leaves the panel
            // visible. Without a Confirm service nothing is cleared.
            if (PresetServices().Confirm &&
                PresetServices().Confirm(tarvo::Translate("cmd_clear_all_presets") + " ?"))
                ClearAll();
            break;
        case idPresetClearRemotes:
            ClearAllRemotes();
            break;
        default:
            break;
        }
    }
    // Reached by the commands handled above as well, so the base class sees those messages too.
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

} // namespace tarvo
