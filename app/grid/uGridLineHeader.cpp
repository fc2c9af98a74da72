// TuLineHeader: caption, on/off and audio outputs of a grid line.
#include "app/grid/uGridLineHeader.h"

#include <cmath>
#include <cstdio>

#include "app/grid/uGridPanel.h"
#include "controls/base/uControlMessages.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspace.h"

namespace tarvo {

// Runs the header of one grid line: its caption, settings and menu commands, the fold on a double
// click, and the line's audio outputs. Each block is mixed into the outputs with SetAudioEvt after
// ClearAudioEvt has silenced them, and racks read them through ForEachLineChannel. FAudioWritten
// links the two, so that a line nothing plays into costs no clearing. Growing and reading the
// outputs go through the grid's GridLocker. Adding, inserting, deleting and resizing lines is
// handed to the grid by line number.
TuLineHeader::TuLineHeader(TuGridPanel* AGrid, float L, float T, float W, float H)
    : TuPanel(AGrid, L, T, W, H), gridPanel(AGrid) {
    SetBorderWidth(1);
    SetCanShow(true);
    CanEditSettings = CanEditCommands = CanDrag = CanSendToTrash = LongBoolTrue;
    FHelpKey = "grid-line-header";
    SetSnapshotName("TARVO_GRID_LINE_HEADER");
    CallBackProc = MakeCallBack<&TuLineHeader::CallBack>(this);
    SetEnabled(true);
}

TuLineHeader::~TuLineHeader() {
    BeforeDestruction();
    // No rack takes from the line any more (an item waits for a line of its id).
    if (gridPanel)
        if (TuWorkspace_panel* ws = gridPanel->Workspace(); ws && IsLive(ws))
            for (TuRack* r : ws->Racks())
                if (IsLive(r)) r->CleanGridLineHeader(this);
    gridPanel = nullptr;
    // The outputs go after the racks were told to drop this line, because ForEachLineChannel hands
    // out references to them.
    for (TEVT* e : AudioOut)
        delete e;
    AudioOut.clear();
}

std::string TuLineHeader::GetTarvoObjectCaption() const {
    char b[32];
    // Counts from 0 and pads to two digits: the first line is "line00" here, while GetCaption
    // shows it as 1.
    std::snprintf(b, sizeof b, "line%.2d", LineNumber);
    return b;
}

std::string TuLineHeader::GetCaption() const {
    if (!showLineNumber) return FCaption;
    // LineNumber 2 with the caption "Drums" gives "3 Drums", and just "3" without a caption.
    std::string s = std::to_string(LineNumber + 1);
    if (!FCaption.empty()) s += " " + FCaption;
    return s;
}

void TuLineHeader::CreateSettings() {
    TuPanel::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "general", 0);
    AddLineString(t, &FCaption, "caption");
    AddPropertyLongBool(t, nullptr, "Enabled", "active");
    AddLineFloat(t, &MemoLineHeight, "memo line height", 0, "", 0, 1000, NewLineHeight, "%g");
    SetLastSettingInvisible();
}

void TuLineHeader::CreateCommands() {
    TuPanel::CreateCommands();
    const TCallBackProc own = MakeCallBack<&TuLineHeader::CallBack>(this);
    AddCommSep("caption_grid");
    AddCommand("cmd_add_new_line", own, idAddLine, 0, "", false, false);
    AddCommand("cmd_insert_new_line", own, idInsertLine, 0, "", false, false);
    AddCommand("cmd_delete_line", own, idDeleteLine, 0, "", false, false);
}

void TuLineHeader::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A double click folds the line to a strip, or gives a folded line back
    // the height it had.
    if (!IsDestroyed() && Msg == MsgControl && LParam == ncDblClick && Sender == this && gridPanel) {
        // The height is a float, so it is rounded before the comparison. A line of 40 is memorised
        // and folded to 6; the next double click finds 6 and gives back 40.
        if (std::nearbyint(GetHeight()) == ReducedLineHeight) {
            gridPanel->SetLineHeight(LineNumber, MemoLineHeight);
        } else {
            MemoLineHeight = GetHeight();
            gridPanel->SetLineHeight(LineNumber, ReducedLineHeight);
        }
    }
    if (!IsDestroyed() && Msg == MsgControl && LParam == 0 && gridPanel) {
        switch (WParam) {
        case idAddLine:
            gridPanel->AddLine();
            return;
        case idInsertLine:
            gridPanel->InsertLine(LineNumber);
            return;
        case idDeleteLine:
            // This header may go: the grid deletes its line from the main queue.
            gridPanel->PostEdit(geoDeleteLine, LineNumber);
            return;
        default:
            break;
        }
    }
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
}

void TuLineHeader::Clear() {
    FCaption.clear();
    SetEnabled(true);
    // Both heights are reset: with the memo alone, a folded line would stay a strip.
    MemoLineHeight = NewLineHeight;
    SetHeight(NewLineHeight);
}

void TuLineHeader::SetNbChannels(int32_t n) {
    // Tested before the lock, so asking for channels the line already has never waits for the
    // running block.
    if (n <= NbChannels()) return;
    auto grow = [&] {
        while (NbChannels() < n) {
            auto* e = new TEVT(this, std::max<int32_t>(TarvoSettings.MAXBLOC, TarvoSettings.BLOC));
            // Length and silence are set before the output joins the list, so no block meets one
            // with undefined samples.
            e->setLen(TarvoSettings.BLOC);
            e->ClearAudio();
            AudioOut.push_back(e);
        }
        // Makes the next ClearAudioEvt go through the outputs even if the block size has not
        // changed.
        FAudioWritten = true;
    };
    if (gridPanel)
        CallLocked(gridPanel->GridLocker, gridPanel, grow);
    else
        grow();
}

void TuLineHeader::SetAudioEvt(int32_t AChannel, const TEVT& AEvt) {
    // With two outputs, channel 2 goes into AudioOut[1], while channels 0 and 3 are dropped.
    if (AChannel < 1 || AChannel > NbChannels()) return;
    FAudioWritten = true;
    AudioOut[size_t(AChannel - 1)]->AddEVT(AEvt);
}

void TuLineHeader::ClearAudioEvt() {
    const int32_t len = EVTBlockSize();
    // The first call always clears, as the flag starts true. After that a call returns here until
    // a block is added, an output is made or the block size changes.
    if (!FAudioWritten && len == FAudioClearedLen) return;
    for (TEVT* e : AudioOut) {
        e->setLen(TarvoSettings.BLOC);
        e->ClearAudio();
    }
    FAudioWritten = false;
    FAudioClearedLen = len;
}

void TuLineHeader::ForEachLineChannel(void (*AAdd)(void* ACtx, int32_t AIndex, const TEVT& AChannel),
                                      void* ACtx) {
    // Does not wait for the grid: when the lock is taken, AAdd is not called at all and the caller
    // gets nothing from this line this time. The index handed on counts from 0, unlike the channel
    // of SetAudioEvt.
    if (!gridPanel || !TryLock(gridPanel->GridLocker, this)) return;
    for (size_t k = 0; k < AudioOut.size(); ++k)
        AAdd(ACtx, int32_t(k), *AudioOut[k]);
    UnLock(gridPanel->GridLocker);
}

void TuLineHeader::FadeOutAudioEvt() {
    for (TEVT* e : AudioOut)
        e->FadeOutAudio();
}

} // namespace tarvo
