// TuListBox: the item model, the choice and every operation on items.
#include "controls/standard/uListbox.h"
#include "controls/values/uParameterEdit.h"

#include "controls/base/uImagePool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include "controls/standard/uListItems.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uMaths.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/log/uMainThread.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uLockers.h"
#include "core/model/uSharedCell.h"
#include "core/services/uIDList.h"

namespace tarvo {

// One set of hooks for all list boxes, made on first use. A hook may be empty, so it is tested
// before the call, as CopyItemToClipboard does.
TListBoxServices& ListBoxServices() {
    static TListBoxServices services;
    return services;
}

// The item list is created here because the methods below use Listvalue without testing it.
TuListBox::TuListBox(TuComponent* AOwner, float L, float T, float W, float H, const std::string& Capt)
    : TuFader(TBare{}, AOwner, L, T, W, H, Capt) {
    Listvalue = std::make_unique<TStringList>();
}

// HideEdit frees an editor that is still open, which would otherwise outlive its list box.
TuListBox::~TuListBox() {
    if (Listvalue) Listvalue->clear();
    imagesList.clear();
    HideEdit();
}

// The table is built once and chained to the fader's. The base is called by its qualified name, as
// a virtual call would come back into this function while the static is being built.
const TPublishedProps& TuListBox::PublishedProps() const {
    static const TPublishedProps props(
        &this->TuFader::PublishedProps(),
        {OrdProp("imageMode", &TuListBox::getImageMode, &TuListBox::setImageMode)});
    return props;
}

// ---- choice ----

int32_t TuListBox::getItemIndex() const {
    return ItemIndexOf(*EVT);
}

// An empty or null event means no choice, -1. Otherwise the value is rounded, so 2.6 gives 3, and
// limited before the cast because a float can exceed 32 bits.
int32_t TuListBox::ItemIndexOf(const TEVT& E) {
    if (E.Flen <= 0) return -1;
    return static_cast<int32_t>(std::clamp<int64_t>(RoundClamped(LoadSharedCell(E)), INT32_MIN, INT32_MAX));
}

// With mapping the cell holds an item's number and not its row, so the item count is no limit:
// "Slow=500" may be the only item.
int32_t TuListBox::GetMaxIndex() const {
    return UseMapping ? INT32_MAX : Count() - 1;
}

// An index outside the list comes back unchanged, so -1 stays -1 for "no item".
float TuListBox::GetMappedValue(int32_t i) const {
    if (DisableMapping || i < 0 || i >= Count()) return static_cast<float>(i);
    return ListItemMappedValue((*Listvalue)[i], i);
}

// Fractions are lost here: an item mapped to 0.25 gives 0.
int32_t TuListBox::GetDispItemValue() const {
    return static_cast<int32_t>(RoundClamped(GetMappedValue(FDispItemIndex)));
}

// Finds the row whose mapped number equals the cell exactly; of several equal ones the first wins.
// Without a match, or without mapping, the rounded value itself is the row, so the result may lie
// outside the list.
int32_t TuListBox::FindDispItemIndex() const {
    if (UseMapping)
        for (int32_t i = 0; i < Count(); ++i)
            if (GetMappedValue(i) == LoadSharedCell(*EVT)) return i;
    return getItemIndex();
}

// Stores a choice within the limits and reports whether the cell changed, leaving notification to
// the caller. In an unmapped list of 3 items, 5 becomes 2, or -1 when AllowNoChoice is set.
bool TuListBox::ForceItemIndexNoCallBack(int32_t value) {
    const int32_t upper = GetMaxIndex();
    int32_t stored = value;
    if (value > upper)
        stored = AllowNoChoice ? -1 : upper;
    else if (value < 0)
        stored = AllowNoChoice ? -1 : 0;
    EVT->setLen(1);
    // The engine thread may choose too (a sampler's next file): one shared word.
    const bool changed = LoadSharedCell(*EVT) != static_cast<float>(stored);
    StoreSharedCell(*EVT, static_cast<float>(stored));
    return changed;
}

// Stores a choice, notifies, then repaints. With SetValueOnlyIfChanged the request is compared
// with OldEVT, the last value this path recorded, and otherwise with the cell itself. When
// NotifyAndSurvive returns false, the list box must not be touched any more.
void TuListBox::setItemIndex(int32_t value) {
    if (SetValueOnlyIfChanged) {
        if (static_cast<float>(value) != OldEVT->Pvalue[0] && ForceItemIndexNoCallBack(value)) {
            // OldEVT is updated before the callbacks run, so a callback that sets the same index
            // again ends at the test above.
            OldEVT->Pvalue[0] = LoadSharedCell(*EVT);
            NeedUpdate = LongBoolTrue;
            if (!NotifyAndSurvive()) return;
            RepaintIfVisible();
        }
        return;
    }
    // An equal value in a longer event still goes through ForceItemIndexNoCallBack, which cuts the
    // event to one cell. As the cell did not change, no notification follows.
    if ((static_cast<float>(value) == LoadSharedCell(*EVT) && EVT->Flen == 1) || !ForceItemIndexNoCallBack(value))
        return;
    if (!NotifyAndSurvive() || !GetVisible()) return;
    // Keep the choice in view.
    const int32_t d = FindDispItemIndex();
    const int32_t shown = getItemIndex();
    // With 4 rows shown from row 5, choosing item 2 in an unmapped list makes row 2 the first one.
    if (d < StartZoneDisplay + nbItemsDisp && shown < StartZoneDisplay)
        StartZoneDisplay = std::max(0, std::min(Count(), d));
    // With the same view, choosing item 12 sets the first row to 12 - 4 + 1 = 9, so rows 9 to 12
    // are shown.
    if (d >= StartZoneDisplay + nbItemsDisp)
        StartZoneDisplay = std::max(0, std::min(Count(), d) - nbItemsDisp + 1);
    RepaintIfVisible();
}

// Chooses by row, whereas setItemIndex takes the stored number. For "Slow=0.25", setItemIndex gets
// the rounded 0 and notifies, then 0.25 itself is put in the cell.
void TuListBox::SetDispItemIndex(int32_t n, bool doRecord) {
    try {
        FDispItemIndex = n;
        const float x = GetMappedValue(n);
        // The choice's callback may free this list box (a setup tab made anew
        // for the new choice), and a control made meanwhile may take its
        // address: once any component has gone, nothing of it is touched.
        const uint64_t destroyed = ComponentDestructionCount();
        setItemIndex(static_cast<int32_t>(RoundClamped(x)));
        if (ComponentDestructionCount() != destroyed || !IsLive(this)) return;
        // The mapped number itself: fractions and large numbers stay exact.
        EVT->setLen(1);
        StoreSharedCell(*EVT, x);
        // The recorded value is scaled by the last index: in an unmapped list of 5, row 2 records
        // 2/4 = 0.5. A list of one item is left out, as it would divide by zero.
        if (doRecord && Count() > 1) ProcessRecord(x / static_cast<float>(Count() - 1), 0, 0);
        RepaintIfVisible();
    } catch (const std::exception&) {
        // What was reached stays.
    }
}

// Takes a stored number, not a row, and cuts off the fraction: 2.9 chooses 2. The edit scope may
// refuse the change, and then nothing happens.
void TuListBox::SetValue(float value, bool doRecord) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    setItemIndex(static_cast<int32_t>(std::clamp<int64_t>(TruncClamped(value), INT32_MIN, INT32_MAX)));
    // The choice's callbacks may have freed the list box, so IsLive is asked before recording.
    if (doRecord && Count() >= 2 && IsLive(this))
        ProcessRecord(value / static_cast<float>(Count() - 1), 0, 0);
}

// A single value goes through setItemIndex, with its limits and notification. Two or more set the
// first cell within the limits and copy the others truncated but unlimited, with one notification
// for all. Null, empty and null-length events change nothing.
void TuListBox::SetEVTValue(TEVT* PEV) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (!PEV) return;
    const int32_t n = PEV->Flen;
    const auto trunc = [](float v) {
        return static_cast<int32_t>(std::clamp<int64_t>(TruncClamped(v), INT32_MIN, INT32_MAX));
    };
    if (n == 1) {
        try {
            if (PEV->Pvalue[0] != LoadSharedCell(*EVT)) setItemIndex(trunc(PEV->Pvalue[0]));
        } catch (const std::exception&) {
        }
        return;
    }
    if (n < 2 || PEV->Compare(*OldEVT)) return;
    if (PEV->Pvalue[0] != LoadSharedCell(*EVT)) ForceItemIndexNoCallBack(trunc(PEV->Pvalue[0]));
    // The length is set after ForceItemIndexNoCallBack, which reduces the event to one cell.
    EVT->setLen(n);
    for (int32_t i = 1; i < n; ++i)
        EVT->Pvalue[i] = static_cast<float>(trunc(PEV->Pvalue[i]));
    if (!NotifyAndSurvive()) return;
    // OldEVT keeps the event as received, not the truncated cells, so that the same event arriving
    // again is recognised by the Compare above.
    PEV->copyto(*OldEVT);
    NeedUpdate = LongBoolTrue;
    RepaintIfVisible();
}

// Rewrites the text of the current row and does not look for an item with that text. The new text
// may change the mapping, which ItemsEdited reads again.
void TuListBox::SetTextValue(const std::string& Avalue) {
    TParameterEditScope edit(this);
    if (edit.Refused()) return;
    if (FDispItemIndex < 0 || FDispItemIndex >= Count()) return;
    (*Listvalue)[FDispItemIndex] = Avalue;
    ItemsEdited();
}

// Played-back values are set with doRecord false, so that playback does not record itself again.
void TuListBox::SetRecordedValue(float X, float Y, float Z) {
    if (FloatingPanelX || FloatingPanelY)
        TuFader::SetRecordedValue(X, Y, Z);
    else
        SetValue(X, false);
}

// The small subtraction keeps the result inside the list even for a random number of exactly 1:
// with 4 items, 4 - 0.001 is cut to 3. At 0, the -0.001 is cut to 0.
void TuListBox::Randomize() {
    SetDispItemIndex(static_cast<int32_t>(std::trunc(RandomFloat() * Count() - 0.001f)), true);
}

// Steps by row and wraps round: in a list of 3, row 2 is followed by row 0. PreviousItem wraps the
// other way, and goes to the last row when there is no current one.
void TuListBox::NextItem() {
    SetDispItemIndex(FDispItemIndex < Count() - 1 ? FDispItemIndex + 1 : 0, true);
}

void TuListBox::PreviousItem() {
    SetDispItemIndex(FDispItemIndex > 0 ? FDispItemIndex - 1 : Count() - 1, true);
}

void TuListBox::NextRandomItem() {
    if (Count() > 0) SetDispItemIndex(Random(Count()), true);
}

std::string TuListBox::GetSelectedText() const {
    const int32_t i = getItemIndex();
    return i >= 0 && i < Count() ? (*Listvalue)[i] : std::string();
}

// Compares the whole item, including any "=number", and returns the first of equal items or -1.
int32_t TuListBox::FindItemIndex(const std::string& AItem) const {
    const auto it = std::find(Listvalue->begin(), Listvalue->end(), AItem);
    return it == Listvalue->end() ? -1 : static_cast<int32_t>(it - Listvalue->begin());
}

// With first row 3, border 1 and item height 20, Y = 45 gives 3 + 44/20 = 5.2, so row 5. The
// result is not limited to the list, so callers have to check it against Count().
int32_t TuListBox::GetItemIndexAtYPos(float Y) const {
    return static_cast<int32_t>(std::trunc(StartZoneDisplay + std::fabs((Y - FBorderWidth) / ItemHeight)));
}

// ---- items ----

void TuListBox::ItemsChanged() {
    ProcessImagesList();
    AnalyseMappingValues();
    RepaintIfVisible();
}

// Unlike ItemsChanged, this also tells the callback that the items were edited. The callback comes
// last, when images and mapping already match the list.
void TuListBox::ItemsEdited() {
    ItemsChanged();
    doCallBack1(7);
}

std::string TuListBox::GetCommaText() const {
    return JoinCommaText(*Listvalue, true);
}

void TuListBox::SetCommaText(const std::string& ct) {
    *Listvalue = SplitCommaText(ct, true);
    ProcessImagesList();
    nbItemsDisplayCombo = std::min(Count(), 10);
    AnalyseMappingValues();
    // The maximum depends on UseMapping, so it is set after the mapping has been analysed.
    SetMaxValue(static_cast<float>(GetMaxIndex()));
    RepaintIfVisible();
}

// Empty text is ignored, while duplicates are kept. A combo box takes the item without choosing
// it, even when ASelect is set.
void TuListBox::addItem(const std::string& S, bool ASelect) {
    if (S.empty()) return;
    Listvalue->push_back(S);
    ProcessImagesList();
    if (ASelect && !IsComboBox) {
        // With 10 items and 4 visible rows, row 9 is chosen and the view then starts at 9 - 4 + 1
        // = 6.
        SetDispItemIndex(Count() - 1, true);
        // The new last row comes into view at the bottom.
        StartZoneDisplay = FDispItemIndex >= nbItemsDisp - 1 ? FDispItemIndex - nbItemsDisp + 1 : 0;
        AnalyseMappingValues();
    }
    RepaintIfVisible();
}

// Inserts before the current row. Without a current row nothing is inserted, so an empty list has
// to be filled with addItem.
void TuListBox::InsertItem(const std::string& S, bool ASelect) {
    if (S.empty() || FDispItemIndex < 0 || FDispItemIndex >= Count()) return;
    Listvalue->insert(Listvalue->begin() + FDispItemIndex, S);
    ProcessImagesList();
    if (ASelect && !IsComboBox) AnalyseMappingValues();
    RepaintIfVisible();
}

// Splits the text into lines that fit the width and adds each as an item. Without a visual, a
// visible control or a measuring hook, the text goes in as one item.
void TuListBox::AddMultiLine(const std::string& S) {
    if (!ControlVisual() || !GetVisible() || !MeasureLines) {
        addItem(S, true);
        return;
    }
    float width = GetWidth() - BorderWidthx2;
    // A plain list leaves room on both sides: a ScrollerWidth of 1 takes 2 * (15 + 2) = 34 from
    // the width.
    if (!IsComboBox) width -= 2 * (ScrollerWidth * 15 + 2);
    const float height = GetHeight() - (IsComboBox ? 0 : 4);
    if (width <= 0 || height <= 0) return;
    for (const std::string& line : MeasureLines(S, width))
        addItem(line, true);
}

void TuListBox::remItem(int32_t Num) {
    if (Num < 0 || Num >= Count()) return;
    Listvalue->erase(Listvalue->begin() + Num);
    // Only a current row past the end is moved, to the new last row; after the only item is
    // removed that is -1, no row.
    if (FDispItemIndex >= Count()) SetDispItemIndex(Count() - 1, true);
    if (StartZoneDisplay > 0) --StartZoneDisplay;
    ItemsChanged();
}

void TuListBox::ClearAllItems() {
    // The handler runs before the items are erased, so it can still read them.
    if (onClear) onClear(this);
    Listvalue->clear();
    // The cell ends at -1 even without AllowNoChoice: setItemIndex applies its limits first, then
    // SetDispItemIndex stores the -1 itself.
    SetDispItemIndex(-1, true);
    StartZoneDisplay = 0;
    AnalyseMappingValues();
}

void TuListBox::ClearAllItemsLocked() {
    // The engine never sees the list half cleared.
    Lock(Lockers.MainAudioLock, this);
    // The lock is released on both ways out, since an exception would otherwise leave it held. The
    // onClear handler and the choice's callbacks run while it is held.
    try {
        ClearAllItems();
    } catch (...) {
        UnLock(Lockers.MainAudioLock);
        throw;
    }
    UnLock(Lockers.MainAudioLock);
}

// Leaves just the selected item, or an empty list without one. Its text is copied first because
// ClearAllItems erases the list.
void TuListBox::RemoveEmptyItems() {
    const std::string keep = GetSelectedText();
    ClearAllItems();
    if (!keep.empty()) addItem(keep, true);
}

// The choice follows the moved item: in an unmapped list, moving row 3 up stores 2, while a mapped
// item keeps its number. The first row cannot move.
void TuListBox::MoveItemUp() {
    if (FDispItemIndex < 1 || FDispItemIndex >= Count()) return;
    std::swap((*Listvalue)[FDispItemIndex], (*Listvalue)[FDispItemIndex - 1]);
    --FDispItemIndex;
    setItemIndex(GetDispItemValue());
    ItemsEdited();
}

void TuListBox::MoveItemDown() {
    if (FDispItemIndex < 0 || FDispItemIndex >= Count() - 1) return;
    std::swap((*Listvalue)[FDispItemIndex], (*Listvalue)[FDispItemIndex + 1]);
    ++FDispItemIndex;
    setItemIndex(GetDispItemValue());
    ItemsEdited();
}

// ATo is the position in the finished list: moving 0 to 2 in A B C D gives B C A D. The current
// row number is left as it is.
void TuListBox::MoveItem(int32_t AFrom, int32_t ATo) {
    if (AFrom < 0 || AFrom >= Count() || ATo < 0 || ATo >= Count()) return;
    try {
        std::string item = std::move((*Listvalue)[AFrom]);
        Listvalue->erase(Listvalue->begin() + AFrom);
        Listvalue->insert(Listvalue->begin() + ATo, std::move(item));
        ItemsEdited();
    } catch (const std::exception&) {
    }
}

// Removes the item that matches the stored value, which need not be FDispItemIndex. The argument
// is not used.
void TuListBox::ProcessSendToTrash(TuControlBase*) {
    const int32_t d = FindDispItemIndex();
    if (d < 0 || d >= Count()) return;
    try {
        Listvalue->erase(Listvalue->begin() + d);
        ItemsEdited();
    } catch (const std::exception&) {
    }
}

void TuListBox::SubExtAndExtractFilesName() {
    for (std::string& item : *Listvalue)
        item = uFileRemoveExt(uFileExtractName(item));
}

void TuListBox::ScrollUp() {
    if (StartZoneDisplay > 0) --StartZoneDisplay;
    RepaintIfVisible();
}

void TuListBox::ScrollDown() {
    // Scrolling stops once the last item is on the bottom row: with 10 items and 4 rows, at first
    // row 6.
    if (StartZoneDisplay + nbItemsDisp < Count()) ++StartZoneDisplay;
    RepaintIfVisible();
}

// With DisableMapping set, the function returns early and maxMappingValue keeps its earlier
// number.
void TuListBox::AnalyseMappingValues() {
    UseMapping = 0;
    if (DisableMapping) return;
    const TListMapping m = AnalyseListMapping(*Listvalue);
    UseMapping = ToLongBool(m.UseMapping);
    maxMappingValue = m.MaxValue;
}

// In image mode imagesList has one entry per item at the same index, so it must be rebuilt
// whenever items are added, removed or moved. Without a pool the entries stay null; outside image
// mode the list is empty.
void TuListBox::ProcessImagesList() {
    imagesList.clear();
    if (!FImageMode) return;
    imagesList.assign(Listvalue->size(), nullptr);
    if (TuImagePool* pool = GetImagePool())
        for (size_t i = 0; i < Listvalue->size(); ++i)
            imagesList[i] = pool->AddImage((*Listvalue)[i]);
}

void TuListBox::setImageMode(bool V) {
    FImageMode = ToLongBool(V);
    ProcessImagesList();
}

std::string TuListBox::GetItemLabel(int32_t i) const {
    if (i < 0 || i >= Count()) return {};
    const std::string& item = (*Listvalue)[i];
    return UseMapping && !DisableMapping ? ListItemLabel(item) : item;
}

// ---- editor, clipboard, commands ----

void TuListBox::HideEdit() {
    // The editor may already have been freed elsewhere, so it is deleted only while IsLive still
    // knows it. Clearing the pointer lets HideEdit be called again, as the destructor does after a
    // hide.
    if (ListBoxEditor && IsLive(ListBoxEditor)) delete ListBoxEditor;
    ListBoxEditor = nullptr;
}

void TuListBox::CopyItemToClipboard() {
    if (auto& copy = ListBoxServices().CopyToClipboard) copy(GetDisplayText());
}

// The two item commands are recognised only with LParam 0; every other message goes on to the
// fader.
void TuListBox::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idListCopyItem)
        CopyItemToClipboard();
    else if (LParam == 0 && WParam == idListTrashItem)
        ProcessSendToTrash(this);
    else
        TuFader::CallBack(Sender, Msg, WParam, LParam);
}

void TuListBox::CreateCommands() {
    TuFader::CreateCommands();
    AddCommSep("cmd_item");
    AddCommand("cmd_copy_item", MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
               idListCopyItem, 4163, "cm-copy.png", false, false);
}

void TuListBox::SetVisible(bool v) {
    // The editor panel is freed on the main thread only: from another thread
    // the whole change is posted there first.
    if (!IsMainThread()) {
        postSetVisible(v);
        return;
    }
    if (!v) HideEdit();
    TuFader::SetVisible(v);
}

} // namespace tarvo
