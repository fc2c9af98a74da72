// TuPlayListPanel: the entries, stepping through them, and the playlist files.
#include "app/panels/uPlayListPanel.h"

#include <algorithm>
#include <cstdlib>

#include "app/panels/uPanelsDragDrop.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "core/base/uPolicies.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/structure/uDocumentServices.h"

namespace tarvo {

// ---- TuItemPlayListPanel ----

TuItemPlayListPanel::TuItemPlayListPanel(TuPlayListPanel* AOwner, const std::string& AFileName)
    : TuPanel(AOwner, 0, 0, 200, 20), FileName(AFileName), FList(AOwner) {
    // Dragged to reorder it, into the trash to delete it; what is dropped on
    // it goes to the list.
    CanDrag = CanSendToTrash = CanDropSwap = LongBoolTrue;
    DropTarget = AOwner;
    SetCanShow(true);
    SetBorderWidth(0);
    SetShowBorder(false);
    SetBackColor(0);
    SetHeaderColor(0);
    SetAutoReorganization(false);
    FCaption = AFileName;
    CallBackProc = MakeCallBack<&TuItemPlayListPanel::CallBack>(this);
}

// The number is worked out at each call from the entry's place in FList->Items, so it follows a
// move or a removal with nothing to update. The third entry, with the file "/shows/act1.ext",
// reads "3 : act1". An entry that is not in Items gets the list's size plus one, and the number is
// 0 when the list itself is gone.
std::string TuItemPlayListPanel::GetCaption() const {
    int32_t n = -1;
    if (FList && IsLive(FList)) {
        const auto& items = FList->Items;
        n = int32_t(std::find(items.begin(), items.end(), this) - items.begin());
    }
    return std::to_string(n + 1) + " : " + uFileRemoveExt(uFileExtractName(FileName));
}

void TuItemPlayListPanel::ProcessSendToTrash(TuControlBase*) {
    // Removal goes by caption. The caption starts with the position, so of two entries for the
    // same file the one that was dragged is found. Remove frees this panel, so no code may follow
    // the call here.
    if (FList && IsLive(FList)) FList->Remove(GetCaption());
}

void TuItemPlayListPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // MsgControl with LParam 2 is the double click. It ends here instead of going on to TuPanel,
    // and it needs a live list, because the list does the opening and keeps the current line.
    if (Msg == MsgControl && LParam == 2 && FList && IsLive(FList)) {
        FList->OpenEntry(this);
        return;
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

// ---- TuPlayListPanel ----

TuPlayListPanel::TuPlayListPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    InstallPanelsDragDrop();
    CanDropSwap = CanDrag = LongBoolTrue;
    SetAutoReorganization(true);
    CanEditSettings = CanEditCommands = LongBoolTrue;
    CanEditDesign = 0;
    CanZoom = LongBoolTrue;
    dontDrawSelected = LongBoolTrue;
    SetCaption(tarvo::Translate("caption_playlist"));
    ReorgAlignement = traHorizontal;
    ColumnWidth = 205;
    ReorgAdjustHeightForAll = 0;
    MinHeight = 300;
    MinWidth = 200;
    SetCanShow(false);
    SetCommentText(tarvo::Translate("comment_playlist"));
    CommentTextTopMargin = 40;
    FHelpKey = "playlist-panel";
    SetSnapshotName("TARVO_PLAYLIST");
    // Both buttons share the panel's own callback. What tells them apart is CallBackID, which
    // comes back as WParam in CallBack.
    const TCallBackProc own = MakeCallBack<&TuPlayListPanel::CallBack>(this);
    auto button = [&](TuButton*& B, const char* AKey, const char* APicture, intptr_t AId) {
        B = TuButton::CreateBigMenuButton(this, tarvo::Translate(AKey), 0, 0, APicture, true);
        B->SetWidth(25);
        B->SetHeight(25);
        B->AsyncCallBackProc = own;
        B->CallBackID = AId;
        B->SetVisible(true);
    };
    button(Previous, "cmd_previous", "arrow left.png", idPlayListPrevious);
    button(Next, "cmd_next", "arrow right.png", idPlayListNext);
    LineSep1 = new TuLineSeparator(this);
}

TuPlayListPanel::~TuPlayListPanel() {
    // With FClearing set ReorderChilds returns at once, so nothing called during the teardown lays
    // out or paints entries. Items is only emptied here: the entries are children of the panel and
    // are not freed by hand.
    FClearing = true;
    Items.clear();
}

void TuPlayListPanel::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "confirmation", 0);
    AddLineLongBool(t, &AskForConfirmation, "ask for confirmation");
}

void TuPlayListPanel::CreateCommands() {
    TuPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuPlayListPanel::CallBack>(this);
    AddCommand("cmd_clear", own, idPlayListClear, 0, "cm-clear.png", false, false);
    AddCommand("cmd_open", own, idPlayListOpen, 0, "cm-open.png", false, false);
    AddCommand("cmd_save_as", own, idPlayListSaveAs, 0, "cm-save.png", false, false);
}

void TuPlayListPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    // The list's own commands arrive as MsgControl with LParam 0. Anything else, and any id the
    // switch does not know, goes to TuPanel.
    if (Msg != MsgControl || LParam != 0) {
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idPlayListSaveAs:
        SaveAs();
        break;
    case idPlayListOpen:
        Open();
        break;
    case idPlayListClear:
        ClearAll(false);
        break;
    case idPlayListPrevious:
        ProcessPreviousNext(-1, AskForConfirmation != 0);
        break;
    case idPlayListNext:
        ProcessPreviousNext(+1, AskForConfirmation != 0);
        break;
    default:
        TuPanel::CallBack(Sender, Msg, WParam, LParam);
    }
}

bool TuPlayListPanel::CanShowCommentText() const {
    return !FMinimized && Items.empty() && !ExpertPolicy.DisableTips.IsOn();
}

void TuPlayListPanel::SetVisible(bool V) {
    // Files deleted meanwhile are marked before the list shows.
    if (V) ReorderChilds();
    TuPanel::SetVisible(V);
}

void TuPlayListPanel::AddItem(const std::string& AName) {
    // Neither the file nor a double entry is checked: the same file may stand in the list twice,
    // and a file that does not exist is painted red by ReorderChilds.
    Items.push_back(new TuItemPlayListPanel(this, AName));
    ReorderChilds();
}

void TuPlayListPanel::Remove(const std::string& AName) {
    const int32_t i = IndexOf(AName);
    if (i < 0) return;
    TuItemPlayListPanel* it = Items[size_t(i)];
    // The entry leaves Items before it is freed, so ReorderChilds below never meets a freed
    // pointer. An unknown name has already returned without a change.
    Items.erase(Items.begin() + i);
    it->Free();
    ReorderChilds();
}

void TuPlayListPanel::ClearAll(bool ANoPrompt) {
    if (!ANoPrompt && !DocumentConfirm(tarvo::Translate("cmd_clear") + " ?")) return;
    // The entries are moved to a local list first. While they are freed one by one Items is
    // already empty, so code that runs meanwhile and looks into the list finds no entry that is
    // going away.
    std::vector<TuItemPlayListPanel*> items = std::move(Items);
    Items.clear();
    for (TuItemPlayListPanel* it : items)
        it->Free();
    ReorderChilds();
}

int32_t TuPlayListPanel::IndexOf(const std::string& AName) const {
    // Both names are tested on one entry before the next is looked at, so an earlier entry
    // matching by file name wins over a later one matching by caption. Each GetCaption searches
    // Items for its position, so a full pass costs the square of the list's length.
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i]->GetCaption() == AName || Items[i]->FileName == AName) return int32_t(i);
    return -1;
}

std::string TuPlayListPanel::GetNextCaption(const std::string& AName) const {
    const int32_t i = IndexOf(AName);
    // There is no wrapping here, unlike ProcessPreviousNext: the last entry and an unknown name
    // both give an empty string.
    if (i < 0 || i + 1 >= int32_t(Items.size())) return {};
    return Items[size_t(i + 1)]->GetCaption();
}

void TuPlayListPanel::MoveBefore(TuItemPlayListPanel* ASrc, TuItemPlayListPanel* ATarg) {
    const int32_t a = ASrc ? IndexOf(ASrc->GetCaption()) : -1, b = ATarg ? IndexOf(ATarg->GetCaption()) : -1;
    if (a >= 0 && b >= 0 && a != b) {
        // The entry that moves is ATarg, and it ends at the index ASrc had. With A B C D, ASrc = A
        // and ATarg = C (a = 0, b = 2) the result is C A B D; with ASrc = D and ATarg = A (a = 3,
        // b = 0) it is B C D A. After the erase a is at most the new size, so the insert stays in
        // range.
        TuItemPlayListPanel* moved = Items[size_t(b)];
        Items.erase(Items.begin() + b);
        Items.insert(Items.begin() + a, moved);
    }
    ReorderChilds();
}

void TuPlayListPanel::ReorderChilds() {
    if (FClearing) return;
    // Component order: the two buttons, the line break, the entries.
    for (TuComponent* c : {static_cast<TuComponent*>(Previous), static_cast<TuComponent*>(Next),
                           static_cast<TuComponent*>(LineSep1)}) {
        // Taking each component out and putting it back in this sequence is what sets the order
        // doReorganize lays them out in. The entries below go through the same two calls, so the
        // panel's order equals that of Items.
        RemoveComponent(c);
        InsertComponent(c);
    }
    for (size_t i = 0; i < Items.size(); ++i) {
        TuItemPlayListPanel* it = Items[i];
        RemoveComponent(it);
        InsertComponent(it);
        // The file is looked up on disk at each call, and a missing file wins over the current
        // line: a current entry whose file has gone is red, not lit.
        const TAlphaColor col = !uFileExists(it->FileName)  ? Palette(clRed)
                                : int32_t(i) == CurrentLine ? Palette(clSwitchOnColored)
                                                            : Palette(clDataFlow);
        it->SetBackColor(col);
        it->SetCanShow(true);
        it->SetVisible(true);
        it->uFullPaint();
    }
    doReorganize(false);
}

bool TuPlayListPanel::OpenIndex(int32_t AIndex, bool AAskForConfirmation, TuWorkspace_panel* ATarget) {
    if (AIndex < 0 || AIndex >= int32_t(Items.size()) || !OpenWorkspace) return false;
    // CurrentLine moves only after OpenWorkspace has reported success. A refused prompt or a
    // failed load leaves the old line current, so the next step starts from there again.
    if (!OpenWorkspace(ATarget, Items[size_t(AIndex)]->FileName, !AAskForConfirmation)) return false;
    CurrentLine = AIndex;
    return true;
}

void TuPlayListPanel::ProcessPreviousNext(int32_t AIncr, bool AAskForConfirmation,
                                          TuWorkspace_panel* ATarget) {
    const int32_t n = int32_t(Items.size());
    if (n > 0) {
        // With 5 entries and CurrentLine 4, +1 gives 5 and wraps to 0; with CurrentLine 0, -1
        // wraps to 4. Before anything was opened CurrentLine is -1, so next opens entry 0 and
        // previous (-2) the last one. A line left over from a longer list also falls back to 0.
        int32_t a = CurrentLine + AIncr;
        if (a < 0) a = n - 1;
        if (a >= n) a = 0;
        OpenIndex(a, AAskForConfirmation, ATarget);
    }
    ReorderChilds();
}

void TuPlayListPanel::ProcessGoto(int32_t AN, bool AAskForConfirmation, TuWorkspace_panel* ATarget) {
    // On an empty list AN becomes 0 here, and OpenIndex then refuses it, as 0 is not below the
    // size.
    if (AN >= int32_t(Items.size())) AN = 0;
    if (AN >= 0) OpenIndex(AN, AAskForConfirmation, ATarget);
    ReorderChilds();
}

bool TuPlayListPanel::ProcessNetworkGoto(const std::string& AArguments, bool AFromAllowedPeer) {
    if (!AFromAllowedPeer || TarvoSettings.LoadingOrSaving) return false;
    // "UPLAYLIST$12" and plain "12" both give the digits "12"; the prefix is 10 characters long.
    // At most 9 digits are taken, so the largest number, 999999999, fits an int32_t.
    const std::string digits = AArguments.rfind("UPLAYLIST$", 0) == 0 ? AArguments.substr(10) : AArguments;
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // The index counts from 0, while captions count from 1: "UPLAYLIST$0" opens the entry shown as
    // "1 : ...". No confirmation is asked for, as the command comes from another computer.
    ProcessGoto(int32_t(std::strtol(digits.c_str(), nullptr, 10)), false);
    return true;
}

void TuPlayListPanel::OpenEntry(TuItemPlayListPanel* AItem) {
    if (!AItem || !OpenWorkspace || !OpenWorkspace(nullptr, AItem->FileName, AskForConfirmation == 0)) return;
    // The first entry of that file is the current one.
    CurrentLine = IndexOf(AItem->FileName);
    // The index goes out only after the file was opened. The previous and next buttons and a goto
    // do not pass here, so a goto received from the network is not sent on.
    if (SendPlaylistInfo) SendPlaylistInfo(CurrentLine);
    ReorderChilds();
}

void TuPlayListPanel::Open() {
    std::string name, folder;
    if (DocumentServices().OpenFile && DocumentServices().OpenFile(name, folder, PlayListFilter))
        OpenName(name);
}

void TuPlayListPanel::SaveAs() {
    std::string name, folder;
    if (DocumentServices().SaveFile && DocumentServices().SaveFile(name, folder, PlayListFilter, "playlist"))
        SaveName(name);
}

void TuPlayListPanel::OpenName(const std::string& AFileName) {
    if (!uFileExists(AFileName)) return;
    // The question is asked only when there are entries to lose. A missing file or a refusal
    // returns before ClearAll, so the present list stays.
    if (!Items.empty() && !DocumentConfirm(tarvo::Translate("cmd_open_playlist") + " ?")) return;
    try {
        ClearAll(true);
        std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, false);
        if (!ini) return;
        LoadData(*ini, "PLAYLIST");
        FinalLoadData(ini, false);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "OpenName", E);
    }
}

bool TuPlayListPanel::SaveName(const std::string& AFileName) {
    try {
        std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFileName, false);
        if (!ini) return false;
        SaveData(*ini, "PLAYLIST");
        return FinalSaveData(std::move(ini), "PLAYLIST", false);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "SaveName", E);
        return false;
    }
}

void TuPlayListPanel::SaveData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::SaveData(AIniFile, AName);
    Next->SaveData(AIniFile, AName + "-NEXT");
    Previous->SaveData(AIniFile, AName + "-PREV");
    // Keys count from 0: two entries write ITEM-0, ITEM-1 and COUNT=2. Full file names are
    // written, since the captions hold positions that are worked out anew.
    for (size_t i = 0; i < Items.size(); ++i)
        AIniFile.WriteString(AName, "ITEM-" + std::to_string(i), Items[i]->FileName);
    AIniFile.WriteInteger(AName, "COUNT", int64_t(Items.size()));
}

void TuPlayListPanel::LoadData(TuMemIniFile& AIniFile, const std::string& AName) {
    TuPanel::LoadData(AIniFile, AName);
    ClearAll(true);
    Next->LoadData(AIniFile, AName + "-NEXT");
    Previous->LoadData(AIniFile, AName + "-PREV");
    // A count beyond what the file holds stops at the first missing entry.
    const int64_t n = std::clamp<int64_t>(AIniFile.ReadInteger(AName, "COUNT", 0), 0, 100000);
    for (int64_t i = 0; i < n; ++i) {
        const std::string key = "ITEM-" + std::to_string(i);
        if (!AIniFile.ValueExists(AName, key)) break;
        // Entries are appended directly, not through AddItem, so the layout and the file checks of
        // ReorderChilds run once at the end and not once for each entry.
        Items.push_back(new TuItemPlayListPanel(this, AIniFile.ReadString(AName, key, "")));
    }
    ReorderChilds();
}

} // namespace tarvo
