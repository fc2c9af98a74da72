/*
 * Keeps one loaded audio element for each row of a file list, so that waves[i] holds the sound of
 * the file in row i, and tells the owner module which one is selected. Elements are loaded outside
 * any lock; they enter or leave the array in a short step under the patch lock or the main audio
 * lock, and a replaced one is deleted after that step. Adding, sorting and moving let the base
 * change the rows first and then bring the array in line. A file opened in the external editor
 * gets a watcher, whose thread loads the changed file into FReady and posts a message; the main
 * thread then swaps the element in.
 */
#include "modules/filelists/uFileCollectionWave.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uPolicies.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uGlobals.h"
#include "core/model/uLockers.h"
#include "core/services/uOpenCommand.h"
#include "core/services/uRealTimeThread.h"
#include "engine/modules/uModule.h"
#include "modules/filelists/uAudioStretchPanel.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

constexpr float ReadoutW = 120, Gap = 2, RowH = 16;

// With this policy on, the stretch button is not created, its command is ignored and a new
// selection leaves the stretch settings alone.
bool NoAudio() {
    return KioskPolicy.ModeNoAudio.IsOn();
}

// Null is accepted, as delete ignores it, so a caller may pass an old pointer that its locked step
// never filled.
void Destroy(TuAudioFile* F) {
    delete F;
}

} // namespace

// ---- watcher ----

TuWaveWatcherRealTimeThread::TuWaveWatcherRealTimeThread(TuWaveFileCollection& AOwner,
                                                         const std::string& AFileName, uint32_t APeriodMs)
    : fileName(AFileName), FOwner(AOwner) {
    // The baseline is read before the thread starts, because the first Step already compares
    // against it.
    OriginFileDateTime = uFileGetDate(fileName);
    OriginSize = uFileGetSize(fileName);
    FThread = std::make_unique<TuRealTimeThread>(
        "WaveWatcherThread", [this](TuRealTimeThread*) { Step(); }, this, APeriodMs, tpIDLE);
}

TuWaveWatcherRealTimeThread::~TuWaveWatcherRealTimeThread() {
    // Ended explicitly while the members that Step uses still exist.
    FThread.reset();
}

// One check on the watcher's own thread. A change is loaded only when two checks in a row find the
// same new date and size. Starting from size 100: a check that finds 140 notes it, the next finds
// 180 and notes that, and the one after finds 180 again, unchanged in date, and loads.
void TuWaveWatcherRealTimeThread::Step() {
    try {
        // A missing file is no change to load. What was noted is dropped, so a file that comes
        // back must again hold still for a full period.
        if (!uFileExists(fileName)) {
            FSeen = false;
            return;
        }
        const auto t = uFileGetDate(fileName);
        const int64_t size = uFileGetSize(fileName);
        if (t == OriginFileDateTime && size == OriginSize) {
            FSeen = false;
            return;
        }
        // The editor may still be writing: wait until a period has passed
        // without a change.
        if (!FSeen || t != FSeenTime || size != FSeenSize) {
            FSeen = true;
            FSeenTime = t;
            FSeenSize = size;
            return;
        }
        FSeen = false;
        // The baseline moves before the load, so a load that throws is not repeated at each period
        // but waits for the next change of the file.
        OriginFileDateTime = t;
        OriginSize = size;
        // LoadNew may alter the path it is given. It works on a copy because fileName is the key
        // that TakeReloads, PruneWatchers and EditWaveFile compare with the rows.
        std::string name = fileName;
        TuAudioFile* f = FOwner.LoadNew(name, false, true);
        {
            // Only the append is locked, not the load before it, so the main thread never waits
            // here for a file to be read.
            std::lock_guard<std::mutex> g(FOwner.FReadyLock);
            FOwner.FReady.emplace_back(fileName, f);
        }
        // The array belongs to the main thread, so the watcher only posts a notice. If there is no
        // main queue, the element stays in FReady until a later notice or the destructor takes it.
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(&FOwner, &FOwner,
                            MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&FOwner)),
                            MsgControl, idWaveColReloaded, 0, 0);
    } catch (const std::exception& E) {
        TraceExceptionObjProc(&FOwner, "ProcessWaveWatcherThread", E);
    }
}

// ---- the list ----

TuWaveFileCollection::TuWaveFileCollection(TuComponent* AOwner, float l, float t, float w, float h)
    : TuFileCollection(AOwner, l, t, w, h, WaveFilesFilter, WaveFilesExtensions) {
    ListDisplay->extensions = extensions;
    ListDisplay->filterStretchFileName = LongBoolTrue;

    // The readouts start 18 below the list box (RowH 16 plus Gap 2), with the second row 16
    // further down. The columns begin at 2, 124 and 246.
    const float top = ListDisplay->GetTop() + ListDisplay->GetHeight() + RowH + Gap;
    auto readout = [&](TuFader*& F, const char* AKey, const char* ASuffix, float AL, float AT) {
        F = TuFader::CreateIntValue(this, tarvo::Translate(AKey), AL, AT, ASuffix);
        F->SetWidth(ReadoutW);
        F->EVT->MinMaxNoLimit = LongBoolTrue;
        F->SetEditEnabled(false);
        F->CallBackID = -1;
        F->SetVisible(true);
    };
    readout(lengthms, "caption_length", "ms", Gap, top);
    readout(nbChannels, "caption_nbchannels", "", Gap + ReadoutW + Gap, top);
    readout(resolution, "caption_resolution", " bits", Gap, top + RowH);
    readout(samplingRate, "caption_samplerate", "Hz", Gap + ReadoutW + Gap, top + RowH);
    auto button = [&](TuButton*& B, const char* AKey, intptr_t AId, float AT) {
        B = TuButton::CreateButton(this, tarvo::Translate(AKey), Gap + 2 * (ReadoutW + Gap), AT, false);
        B->CallBackID = AId;
        B->SetVisible(true);
    };
    button(EditWaveBtn, "cmd_edit_file", idWaveColEdit, top);
    if (!NoAudio()) button(StretchWaveBtn, "cmd_stretch_file", idWaveColStretch, top + RowH);

    for (int32_t i = 0; i < Count(); ++i) {
        std::string fn = Items()[i];
        addWave(fn, true);
        (*ListDisplay->Listvalue)[i] = fn;
    }
    ApplyChangesSelect();
}

TuWaveFileCollection::~TuWaveFileCollection() {
    // From here on addWave, LoadData and ApplyStretch return at once.
    FDestroying = true;
    WaveWatcherThreadList.clear(); // joined: nothing loads any more
    // Must follow the end of the watchers, since a running one could post another message to this
    // object.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    // Elements that were loaded but never taken by TakeReloads are still owned here. No lock is
    // needed, as the threads that append have ended.
    for (auto& r : FReady)
        Destroy(r.second);
    FReady.clear();
    Clearwaves();
}

// Runs AStep under the lock that fits: the patch's own when the parent module sits in a patch,
// otherwise the main audio lock. Callers delete what AStep took out as soon as this returns, so it
// must have run by then. Loads and deletions stay outside AStep to keep the lock short.
void TuWaveFileCollection::ExchangeLocked(const std::function<void()>& AStep) {
    auto* m = dynamic_cast<TuModule*>(GetModuleParent());
    if (m && m->Patch()) {
        TPatchLock lock(*m);
        AStep();
    } else {
        CallLocked(Lockers.MainAudioLock, this, AStep);
    }
}

// Null when the parent module does not implement the owner interface, so each caller tests the
// result.
TuWaveFileListOwner* TuWaveFileCollection::ListOwner() const {
    return dynamic_cast<TuWaveFileListOwner*>(GetModuleParent());
}

// Returns a new element that the caller owns. The path goes in by reference and may come back
// changed, which is why callers write it back to the row. Watcher threads call this too, so it
// must not touch the rows or the array.
TuAudioFile* TuWaveFileCollection::LoadNew(std::string& fn, bool ShowProgress, bool AIgnoreWavePool) {
    if (OnSlowStep) OnSlowStep(fn);
    TuWaveFileListOwner* o = ListOwner();
    TuAudioFile* f = TuAudioFile::CreateForRead(nullptr, o ? o->GetWaveFormMode() : twmNone);
    // A file that cannot be read still gives an element, without a wave.
    f->LoadSample(fn, location, ShowProgress, Normalize != 0, AIgnoreWavePool, GetModuleParent());
    return f;
}

// Called inside ExchangeLocked steps, once waves has its new content, so the owner picks its
// element from the finished array.
void TuWaveFileCollection::OwnerSampleChanged(bool AUpdateLength) {
    if (TuWaveFileListOwner* o = ListOwner()) {
        o->SetWaveForm();
        o->AffectFileNum(SelectedIndex());
        if (AUpdateLength) o->UpdateLength();
    }
}

// Takes ownership of ANew. If i is out of range, ANew itself becomes the one to delete, so nothing
// leaks. With AName the row's text changes in the same step as its element; null leaves the text
// as it is.
void TuWaveFileCollection::Exchange(int32_t i, TuAudioFile* ANew, const std::string* AName) {
    TuAudioFile* old = nullptr;
    ExchangeLocked([&] {
        if (i < 0 || i >= static_cast<int32_t>(waves.size())) {
            old = ANew;
            return;
        }
        old = waves[i];
        waves[i] = ANew;
        if (AName && i < Count()) (*ListDisplay->Listvalue)[i] = *AName;
        OwnerSampleChanged(true);
    });
    Destroy(old);
}

// Appends an element for a row that already exists; it adds no row. Callers must therefore go
// through new rows in ascending order, or the indexes of rows and elements drift apart.
void TuWaveFileCollection::addWave(std::string& fn, bool ShowProgress) {
    if (FDestroying || IsDestroyed()) return;
    TuAudioFile* f = LoadNew(fn, ShowProgress, false);
    try {
        ExchangeLocked([&] {
            waves.push_back(f);
            filesCount = static_cast<int32_t>(waves.size());
        });
        ApplyChangesSelect();
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "AddWave", E);
    }
}

// Empties the array but not the rows, so the caller has to clear or reload those. The owner is
// sent to -1 inside the lock, before the elements it may be using are deleted.
void TuWaveFileCollection::Clearwaves() {
    std::vector<TuAudioFile*> old;
    try {
        ExchangeLocked([&] {
            old.swap(waves);
            filesCount = 0;
            if (TuWaveFileListOwner* o = ListOwner()) {
                o->AffectFileNum(-1);
                o->SetWaveForm();
            }
        });
    } catch (const std::exception& E) {
        TraceExceptionObjProc(this, "ClearWave1", E);
    }
    for (TuAudioFile* f : old)
        Destroy(f);
}

// The new array gets exactly Count() elements whatever waves held before, so this also mends a
// list whose rows and elements no longer match.
void TuWaveFileCollection::ReloadAll() {
    // Everything is loaded first; the engine sees the new array in one swap.
    std::vector<TuAudioFile*> fresh;
    for (int32_t i = 0; i < Count(); ++i) {
        std::string fn = Items()[i];
        fresh.push_back(LoadNew(fn, true, false));
        (*ListDisplay->Listvalue)[i] = fn;
    }
    std::vector<TuAudioFile*> old;
    ExchangeLocked([&] {
        old.swap(waves);
        waves.swap(fresh);
        filesCount = static_cast<int32_t>(waves.size());
        OwnerSampleChanged(false);
    });
    for (TuAudioFile* f : old)
        Destroy(f);
    ApplyChangesSelect();
}

void TuWaveFileCollection::ApplyLocationChanged() {
    // Only rows that already have an element are reloaded: with 5 rows and 3 elements, the first
    // 3.
    const int32_t n = std::min(static_cast<int32_t>(waves.size()), Count());
    for (int32_t i = 0; i < n; ++i) {
        try {
            std::string fn = Items()[i];
            TuAudioFile* f = LoadNew(fn, false, true);
            TuAudioFile* old = nullptr;
            ExchangeLocked([&] {
                old = waves[i];
                waves[i] = f;
                // The owner must leave the element it plays before that one goes.
                if (TuWaveFileListOwner* o = ListOwner()) o->AffectFileNum(SelectedIndex());
            });
            Destroy(old);
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "ApplyLocationChanged", E);
        }
    }
    // The length is updated once for the whole list instead of after each element.
    ExchangeLocked([&] { OwnerSampleChanged(true); });
    ApplyChangesSelect();
}

// AOrder[k] is the old index of the element that moves to place k: elements A, B, C with order 2,
// 0, 1 become C, A, B. Only pointers move, nothing is loaded or deleted. If the sizes differ the
// array stays as it is, which also keeps the indexes in range.
void TuWaveFileCollection::Reorder(const std::vector<int32_t>& AOrder) {
    ExchangeLocked([&] {
        if (waves.size() != AOrder.size()) return;
        std::vector<TuAudioFile*> w(waves.size());
        for (size_t k = 0; k < AOrder.size(); ++k)
            w[k] = waves[AOrder[k]];
        waves.swap(w);
        OwnerSampleChanged(false);
    });
}

// ---- list operations ----

std::string TuWaveFileCollection::GetCaption() const {
    auto* patch = dynamic_cast<TuControlBase*>(PatchParent);
    return patch && IsLive(patch) ? "Sampler - " + patch->GetCaption() : "Sampler";
}

void TuWaveFileCollection::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuFileCollection::CallBack(Sender, Msg, WParam, LParam);
    // The base's handling may have ended this panel, so this is tested before its members are used
    // again.
    if (IsDestroyed()) return;
    // The list box's own edits (renamed or removed rows, a list file read by
    // the box itself) must not leave an element playing another entry's file.
    if (WParam == idFileColListBox && (LParam == 6 || LParam == 7)) {
        // Reloading reads every file again, so it is done only when rows and elements really
        // differ.
        if (!InStep()) ReloadAll();
        ApplyChangesList();
        return;
    }
    if (LParam != 0) return;
    if (WParam == idWaveColEdit)
        EditWaveFile();
    else if (WParam == idWaveColStretch && !NoAudio())
        Stretch();
    else if (WParam == idWaveColReloaded)
        TakeReloads();
}

// True when there are as many elements as rows and each loaded element carries its row's path.
// Elements whose EstCharge is false are not compared, so an unreadable file alone does not force a
// reload.
bool TuWaveFileCollection::InStep() const {
    if (waves.size() != static_cast<size_t>(Count())) return false;
    for (int32_t i = 0; i < Count(); ++i)
        if (waves[i]->EstCharge && waves[i]->FileName != Items()[i]) return false;
    return true;
}

void TuWaveFileCollection::LoadData(TuMemIniFile& AIniFile, const std::string& name) {
    if (FDestroying || IsDestroyed()) return;
    // addWave appends, so the array has to be empty before the rows are read; otherwise element 0
    // would not belong to row 0.
    clearNoPrompt();
    TuFileCollection::LoadData(AIniFile, name);
    for (int32_t i = 0; i < Count(); ++i) {
        try {
            std::string fn = Items()[i];
            addWave(fn, true);
            (*ListDisplay->Listvalue)[i] = fn;
        } catch (const std::exception& E) {
            TraceExceptionObjProc(this, "LoadData", E);
        }
    }
}

void TuWaveFileCollection::ApplyChangesList() {
    TuFileCollection::ApplyChangesList();
    // A row that went may have been the last one naming a watched file.
    PruneWatchers();
}

void TuWaveFileCollection::ApplyChangesSelect() {
    TuFileCollection::ApplyChangesSelect();
    const int32_t s = SelectedIndex();
    // Rows can be ahead of the array while files are still loading. With 4 rows, 3 elements and
    // row 3 selected, w is null and the default readouts are shown.
    TuAudioFile* w = s >= 0 && s < Count() && s < static_cast<int32_t>(waves.size()) ? waves[s] : nullptr;
    if (w && w->theWave && w->EstCharge) {
        // Rounded to whole milliseconds: 1234.6 shows as 1235. Under the default rounding mode
        // halves go to the even number, so 2.5 shows as 2.
        lengthms->SetValueNoCallBack(static_cast<float>(std::nearbyint(w->RealDurationMs())));
        nbChannels->SetValueNoCallBack(static_cast<float>(w->NBChannels()));
        samplingRate->SetValueNoCallBack(static_cast<float>(w->theWave->waveFormat.data.nSamplesPerSec));
        resolution->SetValueNoCallBack(static_cast<float>(w->theWave->waveFormat.data.nBitsPerSample));
        // Open stretch settings follow the selection.
        const TControlServices& cs = ControlServices();
        // The services are optional, so each is tested before it is called. Stretch opens the
        // settings, so without the visibility tests a mere change of selection would bring them
        // up.
        if (!NoAudio() && AudioStretchPanel && cs.SettingsPanelVisible && cs.SettingsPanelShows &&
            cs.SettingsPanelVisible() && cs.SettingsPanelShows(AudioStretchPanel))
            Stretch();
    } else {
        lengthms->SetValueNoCallBack(0);
        nbChannels->SetValueNoCallBack(2);
        samplingRate->SetValueNoCallBack(static_cast<float>(static_cast<double>(TarvoSettings.SampleRate)));
        resolution->SetValueNoCallBack(16);
    }
    for (TuFader* f : {lengthms, nbChannels, samplingRate, resolution})
        f->uFullPaint();
    uFullPaint();
    NotifySelectionChanged();
}

void TuWaveFileCollection::add() {
    const int32_t before = Count();
    // The base notifies once the list is complete; the loads follow it here.
    TuFileCollection::add();
    // Loads only what the base added: with 3 rows before and 5 after, rows 3 and 4. A cancelled
    // dialog leaves the count unchanged and the loop does not run.
    for (int32_t i = before; i < Count(); ++i) {
        std::string fn = Items()[i];
        addWave(fn, true);
        (*ListDisplay->Listvalue)[i] = fn;
    }
    if (Count() > before) SelectRow(Count() - 1);
    ApplyChangesSelect();
}

void TuWaveFileCollection::doOnAfterDrop(TuComponent*) {
    // Rows beyond the array's end are the new ones: with 4 elements and 6 rows, rows 4 and 5 are
    // loaded and row 5 ends up selected.
    for (int32_t i = static_cast<int32_t>(waves.size()); i < Count(); ++i) {
        std::string fn = Items()[i];
        addWave(fn, true);
        (*ListDisplay->Listvalue)[i] = fn;
        SelectRow(i);
    }
    ApplyChangesList();
}

// Row and element go in one locked step, so the audio side never sees them shifted against each
// other. The base is used only for a row that has no element.
void TuWaveFileCollection::remove(int32_t Aidx) {
    if (Aidx >= 0 && Aidx < static_cast<int32_t>(waves.size())) {
        TuAudioFile* old = nullptr;
        ExchangeLocked([&] {
            old = waves[Aidx];
            waves.erase(waves.begin() + Aidx);
            filesCount = static_cast<int32_t>(waves.size());
            ListDisplay->remItem(Aidx);
            // The row that moves up into the gap is selected, or the new last one: removing row 2
            // of 3 selects row 1, and removing the only row gives -1.
            ListDisplay->setItemIndex(std::min(Aidx, filesCount - 1));
            if (TuWaveFileListOwner* o = ListOwner()) {
                o->SetWaveForm();
                // Moves the owner to a remaining element before the removed one is deleted.
                o->AffectFileNum(std::min(Aidx, filesCount - 1));
            }
        });
        Destroy(old);
        ApplyChangesList();
        ApplyChangesSelect();
        return;
    }
    TuFileCollection::remove(Aidx);
}

void TuWaveFileCollection::clearNoPrompt() {
    Clearwaves();
    TuFileCollection::clearNoPrompt();
}

void TuWaveFileCollection::doOnClear(TuComponent*) {
    Clearwaves();
    ApplyChangesList();
}

void TuWaveFileCollection::sort() {
    // The elements follow their entries (the same order as the base's sort).
    std::vector<int32_t> order(Count());
    // Has to be worked out before the base sorts, because items refers to the live rows. Rows b,
    // a, c give the order 1, 0, 2, which Reorder then applies to the elements.
    std::iota(order.begin(), order.end(), 0);
    const TStringList& items = Items();
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return items[a] < items[b]; });
    TuFileCollection::sort();
    Reorder(order);
    ApplyChangesSelect();
}

void TuWaveFileCollection::doDown() {
    // Read before the base moves the row, which may change the index; the swap below needs the old
    // place.
    const int32_t i = static_cast<int32_t>(ItemIndex->EVT->Pvalue[0]);
    TuFileCollection::doDown();
    // The last row cannot go down. For row 1 of 4 the order becomes 0, 2, 1, 3.
    if (i >= 0 && i < Count() - 1) {
        std::vector<int32_t> order(Count());
        std::iota(order.begin(), order.end(), 0);
        std::swap(order[i], order[i + 1]);
        Reorder(order);
    }
    ApplyChangesSelect();
}

void TuWaveFileCollection::doUp() {
    const int32_t i = static_cast<int32_t>(ItemIndex->EVT->Pvalue[0]);
    TuFileCollection::doUp();
    // Mirrors doDown: row 0 cannot go up, and row 3 of 4 gives the order 0, 1, 3, 2.
    if (i > 0 && i < Count()) {
        std::vector<int32_t> order(Count());
        std::iota(order.begin(), order.end(), 0);
        std::swap(order[i], order[i - 1]);
        Reorder(order);
    }
    ApplyChangesSelect();
}

void TuWaveFileCollection::loadList() {
    // The old elements leave before the rows change, so none plays under another row's name. If
    // the base leaves the rows as they were, ReloadAll simply loads them again.
    Clearwaves();
    TuFileCollection::loadList();
    ReloadAll();
}

void TuWaveFileCollection::renameOrCopy(bool ARename) {
    const int32_t i = SelectedIndex();
    std::string target;
    // The range tests come first because Items()[i] is read to open the dialog. After a cancel
    // only the two notices below are sent.
    if (i >= 0 && i < Count() && i < static_cast<int32_t>(waves.size()) &&
        AskTargetName(Items()[i], target)) {
        const std::string source = Items()[i];
        // The element leaves the engine first: no block reads the file while it moves.
        TuAudioFile* old = nullptr;
        TuWaveFileListOwner* o = ListOwner();
        // An element without a wave holds the place while the file moves, so the indexes of the
        // other rows stay valid.
        TuAudioFile* blank = TuAudioFile::CreateForRead(nullptr, o ? o->GetWaveFormMode() : twmNone);
        ExchangeLocked([&] {
            old = waves[i];
            waves[i] = blank;
            if (o) o->AffectFileNum(-1);
        });
        Destroy(old);
        if (OnSlowStep) OnSlowStep(source);
        const bool ok = ARename ? uFileRename(source, target) : uFileCopy(source, target, true);
        if (!ok)
            TraceError(tarvo::Translate("error_cant_rename_or_copy") + " " + source + " -> " + target, true);
        // After a successful copy, as after a rename, the row names the target. On failure the
        // source is loaded again, so the row gets its sound back.
        std::string name = ok ? target : source;
        Exchange(i, LoadNew(name, true, false), &name);
    }
    ApplyChangesList();
    ApplyChangesSelect();
}

void TuWaveFileCollection::ExportMedia(const std::string& Dir) {
    try {
        TuFileCollection::ExportMedia(Dir);
    } catch (const std::exception& E) {
        TraceError("WaveFileCollection.ExportMedia " + std::string(E.what()), true);
    }
}

// ---- stretch ----

void TuWaveFileCollection::Stretch() {
    const int32_t s = SelectedIndex();
    if (NoAudio() || s < 0 || s >= Count()) return;
    // Created on first use and then kept; each call refills it with the selected row's path.
    if (!AudioStretchPanel) AudioStretchPanel = new TuAudioStretchPanel(this, 0, 0, 0, 0);
    AudioStretchPanel->FillStretchSettings(Items()[s], MasterTempo(), 0, 1);
    AudioStretchPanel->EditSettingsDelayed();
}

void TuWaveFileCollection::ApplyStretch(const std::string& ANewFileName) {
    if (FDestroying || IsDestroyed()) return;
    const int32_t s = SelectedIndex();
    // Without a selected row the new file is not even loaded.
    if (s < 0 || s >= Count()) return;
    std::string name = ANewFileName;
    TuAudioFile* f = LoadNew(name, false, true);
    Exchange(s, f, &ANewFileName);
    ApplyChangesSelect();
}

// ---- external editor ----

void TuWaveFileCollection::EditWaveFile() {
    if (TarvoSettings.ExternalWavEditor.empty()) {
        TraceWarning(tarvo::Translate("warning_no_ext_wave_editor"));
        return;
    }
    const int32_t s = SelectedIndex();
    if (s < 0 || s >= Count()) return;
    const std::string fn = Items()[s];
    if (!uFileExists(fn)) return;
    // The editor (a path or a name on the PATH) gets the file as its one
    // argument; both reach it whole, spaces and all.
    OpenCommand("open -a", TarvoSettings.ExternalWavEditor, fn);
    // One watcher for each file is enough, even if several rows name it; a second would load every
    // change twice.
    for (const auto& w : WaveWatcherThreadList)
        if (w->fileName == fn) return;
    WaveWatcherThreadList.push_back(std::make_unique<TuWaveWatcherRealTimeThread>(*this, fn, WatchPeriodMs));
}

// Erasing a watcher ends its thread through the destructor. When two rows name the same file, its
// watcher stays until both are gone.
void TuWaveFileCollection::PruneWatchers() {
    const TStringList& items = Items();
    std::erase_if(WaveWatcherThreadList, [&](const std::unique_ptr<TuWaveWatcherRealTimeThread>& w) {
        return std::find(items.begin(), items.end(), w->fileName) == items.end();
    });
}

void TuWaveFileCollection::TakeReloads() {
    std::vector<std::pair<std::string, TuAudioFile*>> ready;
    {
        // The queue is emptied in one swap, so watchers are not held up by the loads and exchanges
        // below. One call may take several results; the later notices then find the queue empty,
        // which does no harm.
        std::lock_guard<std::mutex> g(FReadyLock);
        ready.swap(FReady);
    }
    for (auto& [fn, f] : ready) {
        // Every entry naming the file takes it, whichever is selected.
        bool first = true;
        for (int32_t i = 0; i < Count() && i < static_cast<int32_t>(waves.size()); ++i) {
            if (Items()[i] != fn) continue;
            TuAudioFile* obj = f;
            // Each row owns its element, so f cannot be shared: with rows 1 and 3 naming the file,
            // row 1 takes f and row 3 gets a load of its own. Sharing it would delete it twice.
            if (!first) {
                std::string name = fn;
                obj = LoadNew(name, false, true);
            }
            first = false;
            Exchange(i, obj, nullptr);
        }
        // No row names the file any more, so nothing took over the element.
        if (first) Destroy(f);
    }
    ApplyChangesSelect();
}

} // namespace tarvo
