// TuGridPanel and TuGridElement: the structure edits (sections and lines
// inserted, duplicated, moved and deleted, the elements following them) and
// the clipboard operations on elements.
//
// Sections and line headers move as objects, so their settings go with them
// and no file is written while the grid is locked. Every change of the
// element lists or of element positions is one short step under GridLocker:
// a playing grid skips a block or two at most. Files (clipboards, undo
// points) are read and written outside the lock.
#include <algorithm>
#include <cmath>

#include "app/grid/uGridElement.h"
#include "app/grid/uGridLineHeader.h"
#include "app/grid/uGridPanel.h"
#include "app/grid/uGridSection.h"
#include "audio/files/uAudioFile.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uLockers.h"
#include "core/services/uMessages.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/synchro/uSynchroTime.h"

namespace tarvo {

namespace {

// Edits the sections and lines of a grid and moves elements through clipboard files. Inserting,
// deleting and moving share one path: guards, an undo point, a locked step that changes sections
// or lines together with their elements, then AfterStructureEdit outside the lock. Larger edits
// are built from smaller ones: moving a section inserts an empty one, swaps and deletes, while
// duplicating and splitting copy an element to a file and paste it back. Inner section calls pass
// false for the undo point, so one action leaves one. LatestClickedLine and
// LatestClickedSectionPos tell a single paste where to land and move on past what was pasted.
constexpr const char* ClipboardSection = "CLIPBOARD_GRID_ELEMENT";
// Shorter elements are gone (what a deleted section leaves of them).
constexpr double MinElementDuration = 0.0000001;

// Truncates toward zero: 2.75 gives 0.75, and a whole position gives 0.
double Frac(double X) {
    return X - std::trunc(X);
}

// Adds to the selection instead of replacing it.
struct TAddToSelection {
    // Sets the shared Shift flag for the life of the object and then puts the former value back,
    // so a Shift key really held down is not lost.
    TAddToSelection() : FWas(TarvoSettings.ShiftPressed) { TarvoSettings.ShiftPressed = true; }
    ~TAddToSelection() { TarvoSettings.ShiftPressed = FWas; }
    bool FWas;
};

void ClearSelection() {
    // Works on a copy, because deselecting a control may change the shared list during the loop.
    std::vector<TuControlBase*> sel = CurrentSelectedControl();
    for (TuControlBase* c : sel)
        if (IsLive(c)) c->SetSelected(false);
    // Also drops the entries of controls that are no longer live, which the loop skipped.
    CurrentSelectedControl().clear();
}

// One private file for the whole run (main thread), made again when its
// folder went.
const std::string& RunFile(std::string& AName, const char* AStem) {
    // Tests the folder and not the file, so a missing file alone does not change the name and a
    // paste looks where the last copy wrote.
    if (AName.empty() || !uFileDirExists(uFileExtractDir(AName))) AName = uFileNewRunTempFile(AStem, "tmp");
    return AName;
}

} // namespace

// Separate from the element clipboard, which duplicating and splitting overwrite, so a selection
// copied earlier can still be pasted afterwards. The name is static, so one grid can paste what
// another copied.
const std::string& TuGridPanel::ClipboardFile() {
    static std::string f;
    return RunFile(f, "grid-clipboard");
}

const std::string& TuGridElement::ClipboardFile() {
    static std::string f;
    return RunFile(f, "grid-element-clipboard");
}

// Packs the operation and the index into one message id, the index in the low 16 bits and the
// operation above it: operation 3 with index 5 adds 0x30005 to idGridEdit. An index must therefore
// fit in 16 bits. Without a main queue handler the request is dropped.
void TuGridPanel::PostEdit(TGridEditOp AOp, int32_t AIndex) {
    const intptr_t id = idGridEdit | (intptr_t(AOp) << 16) | intptr_t(AIndex & 0xFFFF);
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuGridPanel::CallBack>(this), MsgControl, id, 0, 0);
}

// ---- Common steps ----

void TuGridPanel::RenumberSections() {
    // Called under GridLocker once the list has changed. A caller that wants the cursor to follow
    // its section must correct CurrentSectionNum first, because the section pointer is looked up
    // from that number here.
    for (size_t i = 0; i < Sections.size(); ++i)
        Sections[i]->SectionNumber = int32_t(i);
    FNbSections = int32_t(Sections.size());
    if (cursor.CurrentSectionNum >= FNbSections) cursor.CurrentSectionNum = FNbSections - 1;
    cursor.CurrentSectionButton = Section(cursor.CurrentSectionNum);
}

void TuGridPanel::RenumberLines() {
    // Renumbers the headers alone; callers shift the FLine of the elements in the same locked
    // step, so that both keep matching.
    for (size_t i = 0; i < LineHeaders.size(); ++i)
        LineHeaders[i]->LineNumber = int32_t(i);
    FNbLines = int32_t(LineHeaders.size());
}

// Callers change numbers and positions under the lock and leave the values derived from them to
// this call, made after the lock is released. Line edits pass false because the section list is
// unchanged.
void TuGridPanel::AfterStructureEdit(bool ASectionsChanged) {
    // Sample positions of sections and elements; the block waits for it.
    RecalcSectionsSamplePos();
    if (ASectionsChanged) CreateCommaTextSections();
    RecalcLinesTop();
    RealignAll();
}

void TuGridPanel::RemoveElements(const std::vector<TuGridElement*>& AGone) {
    if (AGone.empty()) return;
    // The three lists hold plain pointers, so an element must leave them all under the lock before
    // it is freed. Freeing waits until the lock is released, which keeps the locked step short.
    CallLocked(GridLocker, this, [&] {
        for (TuGridElement* e : AGone) {
            std::erase(ElementsList, e);
            std::erase(ActiveElementsList, e);
            std::erase(ToDeactivateElementsList, e);
        }
    });
    for (TuGridElement* e : AGone)
        e->Free();
}

bool TuGridPanel::ConfirmDelete(const std::string& AKey, const std::string& AWhat) {
    return DocumentConfirm(tarvo::Translate(AKey) + " " + AWhat + " ?");
}

// ---- Sections ----

bool TuGridPanel::SectionIsEmpty(int32_t ASection) const {
    // The last section covered is start plus length minus one: an element with integer start 2 and
    // integer length 3 covers sections 2, 3 and 4.
    return std::none_of(ElementsList.begin(), ElementsList.end(), [ASection](const TuGridElement* e) {
        return e->FStartSectionInt <= ASection && ASection <= e->FStartSectionInt + e->FDurationInt - 1;
    });
}

std::string TuGridPanel::SectionPositionToTimeString(double APos) const {
    // The time counts from the start of the section, not of the grid: 3.25 in a section of 8000 ms
    // gives 2 seconds. A position outside the grid gives an empty text.
    const double whole = std::floor(APos);
    if (whole < 0 || whole >= double(NbSections())) return {};
    TuGridSection* s = Section(int32_t(whole));
    return DurationToText((APos - whole) * s->GetRealDurationMS() / 1000, true);
}

void TuGridPanel::InsertSection(int32_t ASection, bool AStoreUndo) {
    // An index equal to the number of sections is allowed and appends.
    if (ASection < 0 || ASection > NbSections()) return;
    if (AStoreUndo) StoreForUndo();
    // Takes the width of the section being pushed to the right, or of the last one when appending.
    // This needs at least one section, and DeleteSection refuses to remove the last.
    const float width = Section(std::min(ASection, NbSections() - 1))->GetWidth();
    auto* fresh = new TuGridSection(this, ASection, 0, SectionsTop);
    fresh->SetWidth(width);
    CallLocked(GridLocker, this, [&] {
        // The cursor stays with the section it is in: at section 4, an insertion at 2 makes it 5.
        // This must be settled before RenumberSections looks up the section pointer.
        const bool cursorAfter = cursor.CurrentSectionNum >= ASection;
        Sections.insert(Sections.begin() + ASection, fresh);
        if (cursorAfter && cursor.CurrentSectionNum >= 0) ++cursor.CurrentSectionNum;
        RenumberSections();
        const double s = ASection;
        // With an insertion at 3, an element starting at 3.25 moves to 4.25, and one from 1.5 to
        // 3.5 grows from 2 to 3 sections. One that ends exactly at 3 stays as it is.
        for (TuGridElement* e : ElementsList) {
            if (e->FStartSectionInt >= ASection)
                e->SetStartSection(e->FStartSection + 1);
            else if (e->FEndSection > s)
                // It spans the new section: it keeps what it covered after it.
                e->SetDuration(e->FDuration + 1);
        }
    });
    AfterStructureEdit(true);
    fresh->TryEditSettings("", false, false, false, false, false);
}

void TuGridPanel::AddSection() {
    SetNbSections(NbSections() + 1);
    RealignAll();
}

void TuGridPanel::DuplicateSection(int32_t ASection, bool AStoreUndo) {
    TuGridSection* src = Section(ASection);
    if (!src) return;
    if (AStoreUndo) StoreForUndo();
    // The settings are saved before the insertion and loaded into the new section after it.
    TuMemIniFile settings("");
    src->SaveData(settings, "SECTION");
    // The parts of elements that lie in the section, taken before the insertion.
    struct TPart {
        TuGridElement* E;
        double Start, Duration;
    };
    std::vector<TPart> parts;
    const double s = ASection;
    for (TuGridElement* e : ElementsList) {
        // Elements running past the section's end are left out, because InsertSection lengthens
        // them over the copy. For section 2, an element from 1.5 to 2.75 gives a part at 3 lasting
        // 0.75, while one from 2.25 to 3.5 is skipped and grows to end at 4.5.
        if (e->FStartSectionInt > ASection || e->FEndSection <= s || e->FEndSection > s + 1) continue;
        const double from = std::max(e->FStartSection, s);
        parts.push_back({e, from + 1, e->FEndSection - from});
    }
    InsertSection(ASection + 1, false);
    TuGridSection* copy = Section(ASection + 1);
    copy->LoadData(settings, "SECTION");
    for (const TPart& p : parts) {
        // PasteSingleGridElement reads its place from these two fields, so they are set again for
        // each part.
        LatestClickedLine = p.E->FLine;
        LatestClickedSectionPos = p.Start;
        if (!p.E->Copy(TuGridElement::ClipboardFile())) continue;
        if (TuGridElement* c = PasteSingleGridElement(TuGridElement::ClipboardFile()))
            CallLocked(GridLocker, this, [&] {
                // The pasted element carries the full length of its source, so it is cut down here
                // to the part inside the section.
                c->SetStartSection(p.Start);
                c->SetDuration(p.Duration);
                c->ApplyMove();
            });
    }
    // The copy received its settings after InsertSection had done its own recalculation, so the
    // sample positions and the section text are worked out again.
    AfterStructureEdit(true);
}

bool TuGridPanel::DeleteSection(int32_t ASection, bool AWithoutConfirmation, bool AStoreUndo) {
    // A grid keeps at least one section.
    if (NbSections() <= 1 || !Section(ASection)) return false;
    if (!AWithoutConfirmation && !ElementsList.empty() && !SectionIsEmpty(ASection) &&
        !ConfirmDelete("cmd_delete_section", std::to_string(ASection))) {
        RecalcSectionsSamplePos();
        return false;
    }
    if (AStoreUndo) StoreForUndo();
    TuGridSection* gone = Section(ASection);
    std::vector<TuGridElement*> empty;
    CallLocked(GridLocker, this, [&] {
        const double s = ASection;
        for (TuGridElement* e : ElementsList) {
            // Read before the setters below, which change the element's position.
            const int32_t a = e->FStartSectionInt, z = e->FEndSectionInt;
            if (a > ASection) {
                e->SetStartSection(e->FStartSection - 1);
            } else if (a == ASection && z == ASection) {
                e->SetDuration(0);
            } else if (a < ASection && z == ASection) {
                // Cuts off what reaches into the section: deleting section 3, an element from 1.5
                // to 3.25 loses 0.25 and ends at 3.
                e->SetDuration(e->FDuration - Frac(e->FEndSection));
            } else if (a == ASection && z > ASection) {
                // Keeps what lies after the section: deleting section 3, an element from 3.25 to
                // 5.5 gives 0.25 + (2.25 - 1) = 1.5 and then runs from 3 to 4.5.
                const double d = Frac(e->FStartSection) + (e->FDuration - 1);
                e->SetStartSection(s);
                e->SetDuration(d);
            } else if (a < ASection && z > ASection) {
                // The element spans the whole section and loses exactly one: deleting section 3,
                // 1.5 to 5 becomes 1.5 to 4.
                e->SetDuration(e->FDuration - 1);
            }
            // A threshold rather than a test for zero, since the subtractions above may leave a
            // tiny rest. The elements are collected first because erasing inside the loop would
            // invalidate its iterator.
            if (e->FDuration <= MinElementDuration) empty.push_back(e);
        }
        for (TuGridElement* e : empty) {
            std::erase(ElementsList, e);
            std::erase(ActiveElementsList, e);
            std::erase(ToDeactivateElementsList, e);
        }
        Sections.erase(Sections.begin() + ASection);
        RenumberSections();
        // The cursor starts again at section 0 (its transport settings stay).
        DeActivateAll();
        for (TuGridSection* sec : Sections)
            sec->CursorPos = sec->OldCursorPos = 0;
        // Replaces the number that RenumberSections had only limited to the new count.
        cursor.CurrentSectionNum = 0;
        cursor.CurrentSectionButton = Sections.front();
        cursor.GlobalSamplePos = 0;
        CursorChanged = true;
    });
    // The elements and the section are out of the grid's lists by now, so they are freed without
    // holding up the block.
    for (TuGridElement* e : empty)
        e->Free();
    gone->Free();
    AfterStructureEdit(true);
    // Shows the section that now has this index, or the last one when the end of the grid was
    // deleted.
    if (TuGridSection* shown = Section(std::min(ASection, NbSections() - 1)))
        shown->TryEditSettings("", false, false, false, false, false);
    return true;
}

// ATo is a gap between sections, counted before the move, so AFrom and AFrom + 1 are the gaps on
// either side of the section and would change nothing. Moving section 1 to gap 4 inserts an empty
// section at 4, swaps it with 1 and deletes 1, which leaves the moved section at 3.
void TuGridPanel::MoveSection(int32_t AFrom, int32_t ATo) {
    if (!Section(AFrom) || ATo < 0 || ATo > NbSections() || ATo == AFrom || ATo == AFrom + 1) return;
    StoreForUndo();
    InsertSection(ATo, false);
    // The insertion pushes the source up by one when it lies after the gap: moving 4 to 1, the
    // source is found at 5.
    const int32_t c = ATo < AFrom ? AFrom + 1 : AFrom;
    CallLocked(GridLocker, this, [&] {
        // The moved section takes the place of the empty one, which goes.
        std::swap(Sections[size_t(c)], Sections[size_t(ATo)]);
        RenumberSections();
        // The start alone decides which elements go along, and they keep their offset: with c = 1
        // and ATo = 4, 1.25 becomes 4.25.
        for (TuGridElement* e : ElementsList)
            if (e->FStartSectionInt == c) e->SetStartSection(Frac(e->FStartSection) + ATo);
    });
    // Neither asks nor takes a second undo point. As with a plain deletion, the cursor goes back
    // to section 0.
    DeleteSection(c, true, false);
}

// ---- Lines ----

bool TuGridPanel::LineIsEmpty(int32_t ALine) const {
    return std::none_of(ElementsList.begin(), ElementsList.end(),
                        [ALine](const TuGridElement* e) { return e->FLine == ALine; });
}

void TuGridPanel::InsertLine(int32_t ALine) {
    // An index equal to the number of lines is allowed and appends.
    if (ALine < 0 || ALine > NbLines()) return;
    StoreForUndo();
    auto* h = new TuLineHeader(this, 0, 0, LineHeaderWidth - 2, 14);
    CallLocked(GridLocker, this, [&] {
        LineHeaders.insert(LineHeaders.begin() + ALine, h);
        RenumberLines();
        for (TuGridElement* e : ElementsList)
            if (e->FLine >= ALine) e->FLine += 1;
    });
    AfterStructureEdit(false);
}

void TuGridPanel::AddLine() {
    SetNbLines(NbLines() + 1);
    // The lines share the grid's height: the new one shows at once.
    if (GetVisible()) AdaptTotalHeight(GetHeight());
}

// ATo is the line's final index, not a gap as in MoveSection.
void TuGridPanel::MoveLine(int32_t AFrom, int32_t ATo) {
    if (AFrom == ATo || !LineHeader(AFrom) || !LineHeader(ATo)) return;
    StoreForUndo();
    CallLocked(GridLocker, this, [&] {
        for (TuGridElement* e : ElementsList) {
            if (e->FLine == AFrom)
                e->FLine = ATo;
            else if (ATo < AFrom && e->FLine >= ATo && e->FLine < AFrom)
                e->FLine += 1;
            else if (ATo > AFrom && e->FLine > AFrom && e->FLine <= ATo)
                e->FLine -= 1;
        }
        TuLineHeader* h = LineHeaders[size_t(AFrom)];
        // Taking the header out first makes ATo its final index: with A B C D, moving 1 to 3 gives
        // A C D and then A C D B.
        LineHeaders.erase(LineHeaders.begin() + AFrom);
        LineHeaders.insert(LineHeaders.begin() + ATo, h);
        RenumberLines();
    });
    AfterStructureEdit(false);
}

bool TuGridPanel::DeleteLine(int32_t ALine, bool AWithoutConfirmation, bool AStoreUndo) {
    TuLineHeader* h = LineHeader(ALine);
    // A grid keeps at least one line.
    if (NbLines() <= 1 || !h) return false;
    if (!AWithoutConfirmation && !ElementsList.empty() && !LineIsEmpty(ALine) &&
        !ConfirmDelete("cmd_delete_line", h->GetCaption()))
        return false;
    if (AStoreUndo) StoreForUndo();
    std::vector<TuGridElement*> gone;
    CallLocked(GridLocker, this, [&] {
        for (TuGridElement* e : ElementsList)
            if (e->FLine == ALine) gone.push_back(e);
        for (TuGridElement* e : gone) {
            std::erase(ElementsList, e);
            std::erase(ActiveElementsList, e);
            std::erase(ToDeactivateElementsList, e);
        }
        // Runs once the deleted line's elements are off the list, and closes the gap for those
        // below.
        for (TuGridElement* e : ElementsList)
            if (e->FLine > ALine) e->FLine -= 1;
        LineHeaders.erase(LineHeaders.begin() + ALine);
        RenumberLines();
    });
    for (TuGridElement* e : gone)
        e->Free();
    h->Free();
    AfterStructureEdit(false);
    return true;
}

// ---- Selection and clipboard ----

std::vector<TuGridElement*> TuGridPanel::SelectedGridElements() const {
    std::vector<TuGridElement*> r;
    for (TuControlBase* c : CurrentSelectedControl()) {
        // The selection is shared by the whole program, so other controls and other grids'
        // elements are filtered out. IsLive comes first because a cast on a freed object is not
        // allowed.
        auto* e = IsLive(c) ? dynamic_cast<TuGridElement*>(c) : nullptr;
        if (e && e->gridPanel == this && std::find(r.begin(), r.end(), e) == r.end() &&
            std::find(ElementsList.begin(), ElementsList.end(), e) != ElementsList.end())
            r.push_back(e);
    }
    return r;
}

bool TuGridPanel::CopySelection() {
    const std::vector<TuGridElement*> sel = SelectedGridElements();
    if (sel.empty()) {
        TraceWarning(tarvo::Translate("warning_nothing_selected"));
        return false;
    }
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(ClipboardFile(), false);
    if (!ini) return false;
    for (size_t n = 0; n < sel.size(); ++n) {
        const std::string k = std::to_string(n);
        ini->WriteInteger(ClipboardSection, "UID-" + k, sel[n]->UID());
        // The start is also kept in the common section, so that a paste can find the earliest one
        // before it loads an element.
        ini->WriteFloat(ClipboardSection, "STARTSECTION-" + k, sel[n]->FStartSection);
        sel[n]->SaveData(*ini, std::string(ClipboardSection) + "-" + k);
    }
    ini->WriteInteger(ClipboardSection, "CPT", int64_t(sel.size()));
    TraceToPanel(tarvo::Translate("trace_copy_clipboard"), false, tmTraceOnly);
    // A failed write returns false, which keeps CutSelection from deleting what was not copied.
    if (!FinalSaveData(std::move(ini), "GRID-CLIPBOARD", false)) {
        TraceError("Cannot write the grid clipboard " + ClipboardFile(), true);
        return false;
    }
    return true;
}

void TuGridPanel::DeleteSelection() {
    std::vector<TuGridElement*> sel = SelectedGridElements();
    if (sel.empty()) {
        TraceWarning(tarvo::Translate("warning_nothing_selected"));
        return;
    }
    StoreForUndo();
    // IsLocked traces a warning as well, so each locked element reports itself and stays while the
    // others go.
    std::erase_if(sel, [](const TuGridElement* e) { return e->IsLocked(); });
    RemoveElements(sel);
    RealignAll();
}

void TuGridPanel::CutSelection() {
    // Locked elements are copied too, but DeleteSelection leaves them in place.
    if (CopySelection()) DeleteSelection();
}

void TuGridPanel::PasteSelection() {
    StoreForUndo();
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(ClipboardFile(), false);
    const int64_t cnt = ini ? ini->ReadInteger(ClipboardSection, "CPT", 0) : 0;
    if (cnt <= 0) {
        TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        if (ini) FinalLoadData(ini, false);
        return;
    }
    ClearSelection();
    // The earliest start becomes the anchor and the distances are kept: starts 2.5 and 4 pasted at
    // 6 land on 6 and 7.5. A missing start reads as the current minimum and changes nothing.
    double m = std::numeric_limits<double>::max();
    for (int64_t n = 0; n < cnt; ++n)
        m = std::min(m, ini->ReadFloat(ClipboardSection, "STARTSECTION-" + std::to_string(n), m));
    std::vector<TuGridElement*> made;
    for (int64_t n = 0; n < cnt; ++n) {
        const std::string rec = std::string(ClipboardSection) + "-" + std::to_string(n);
        if (!ini->ValueExists(rec, "LINE")) continue;
        auto* e = new TuGridElement(this, 0, 0, 0, 0);
        e->LoadData(*ini, rec);
        e->SetStartSection(e->FStartSection + LatestClickedSectionPos - m);
        e->SetDuration(e->FDuration);
        e->ApplyMove();
        made.push_back(e);
    }
    FinalLoadData(ini, false);
    double end = LatestClickedSectionPos;
    // The elements join the list only after they are loaded and placed, so a block does not meet
    // one half loaded and the file is read outside the lock.
    CallLocked(GridLocker, this, [&] {
        for (TuGridElement* e : made)
            ElementsList.push_back(e);
    });
    {
        // Without this each SetSelected would replace the selection made by the one before.
        TAddToSelection add;
        for (TuGridElement* e : made) {
            e->SetSelected(true);
            end = std::max(end, e->FStartSection + e->FDuration);
        }
    }
    // The next paste starts where the last of these elements ends.
    LatestClickedSectionPos = end;
    RealignAll();
}

TuGridElement* TuGridPanel::PasteSingleGridElement(const std::string& AFileName) {
    // The position must lie inside the grid; with 4 sections, 3.9 is accepted and 4 is refused.
    if (LatestClickedSectionPos >= double(NbSections()) || LatestClickedSectionPos < 0) {
        TraceWarning(tarvo::Translate("error_cant_paste_position"));
        return nullptr;
    }
    std::unique_ptr<TuMemIniFile> ini = InitLoadData(AFileName, false);
    if (!ini || !ini->SectionExists(ClipboardSection)) {
        TraceWarning(tarvo::Translate("warning_clipboard_empty"));
        if (ini) FinalLoadData(ini, false);
        return nullptr;
    }
    auto* e = new TuGridElement(this, 0, 0, 0, 0);
    e->LoadData(*ini, ClipboardSection);
    FinalLoadData(ini, false);
    // The clicked line and position replace those read from the file.
    e->SetLine(LatestClickedLine);
    e->SetStartSection(LatestClickedSectionPos);
    e->SetDuration(e->FDuration);
    e->ApplyMove();
    CallLocked(GridLocker, this, [&] { ElementsList.push_back(e); });
    // Moves the paste point behind the new element, so repeated pastes follow one another. A
    // caller that changes the element's length afterwards has to set it again, as Duplicate does.
    LatestClickedSectionPos = e->FStartSection + e->FDuration;
    RealignAll();
    return e;
}

void TuGridPanel::DuplicateSelection() {
    const std::vector<TuGridElement*> sel = SelectedGridElements();
    if (sel.empty()) {
        TraceWarning(tarvo::Translate("warning_nothing_selected"));
        return;
    }
    StoreForUndo();
    std::vector<TuGridElement*> copies;
    for (TuGridElement* e : sel)
        if (TuGridElement* c = e->Duplicate();
            c && std::find(copies.begin(), copies.end(), c) == copies.end())
            copies.push_back(c);
    // The selection passes to the copies only once they have all been made.
    ClearSelection();
    TAddToSelection add;
    for (TuGridElement* c : copies)
        c->SetSelected(true);
}

void TuGridPanel::SplitSelection() {
    const std::vector<TuGridElement*> sel = SelectedGridElements();
    if (sel.empty()) {
        TraceWarning(tarvo::Translate("warning_nothing_selected"));
        return;
    }
    StoreForUndo();
    for (TuGridElement* e : sel)
        e->Split();
}

// Raises the elements in list order, so that order and not their position decides which one ends
// up in front.
void TuGridPanel::BringElementsToFront(int32_t ALine, const TuGridElement* AExcept, double APosition) {
    for (TuGridElement* e : ElementsList)
        if (e != AExcept && e->FLine == ALine && e->FStartSection > APosition) e->BringToFront();
}

// ---- One element ----

bool TuGridElement::IsLocked() const {
    // Not a plain query: it warns the user, so it belongs where an edit is about to be refused.
    if (!Locked) return false;
    TraceWarning(tarvo::Translate("warning_grid_element_locked"));
    return true;
}

bool TuGridElement::Copy(const std::string& AFileName) {
    std::unique_ptr<TuMemIniFile> ini = InitSaveDataRewrite(AFileName, false);
    if (!ini) return false;
    // Uses the section name that PasteSingleGridElement looks for.
    SaveData(*ini, ClipboardSection);
    TraceAndLog(tarvo::Translate("trace_copy_clipboard"));
    if (FinalSaveData(std::move(ini), "GRID-ELEMENT-CLIPBOARD", false)) return true;
    TraceError("Cannot write the element clipboard " + AFileName, true);
    return false;
}

void TuGridElement::Delete() {
    if (gridPanel->IsLocked() || IsLocked()) return;
    ProcessSendToTrash(nullptr);
}

void TuGridElement::Cut() {
    if (gridPanel->IsLocked() || IsLocked()) return;
    if (Copy(ClipboardFile())) Delete();
}

TuGridElement* TuGridElement::Duplicate() {
    TuGridPanel* g = gridPanel;
    const double end = FStartSection + FDuration;
    // The copy starts where the source ends, so a source ending at the end of the grid leaves no
    // place for it.
    if (end >= double(g->NbSections())) {
        TraceToPanel(tarvo::Translate("trace_cant_duplicate_ge"), false, tmTraceOnly);
        return nullptr;
    }
    if (!Copy(ClipboardFile())) return nullptr;
    g->LatestClickedSectionPos = end;
    g->LatestClickedLine = FLine;
    TuGridElement* c = g->PasteSingleGridElement(ClipboardFile());
    if (!c) return nullptr;
    CallLocked(g->GridLocker, g, [&] {
        // Start and length are taken again from the source itself, so they do not depend on what
        // came back from the file.
        c->SetStartSection(end);
        c->SetDuration(FDuration);
        c->ApplyMove();
    });
    g->LatestClickedSectionPos = c->FStartSection + c->FDuration;
    TraceToPanel(tarvo::Translate("trace_duplicate_ge"), false, tmTraceOnly);
    g->RealignAll();
    return c;
}

TuGridElement* TuGridElement::Split() {
    TuGridPanel* g = gridPanel;
    // The cut falls on the first section boundary after the start: an element from 2.25 to 4.5
    // becomes 2.25 to 3 and 3 to 4.5. An element that does not go past that boundary is refused.
    const double b = FStartSectionInt + 1;
    if (FStartSectionInt == FEndSectionInt || FEndSection <= b) {
        TraceToPanel(tarvo::Translate("trace_cant_split_ge"), false, tmTraceOnly);
        return nullptr;
    }
    if (!Copy(ClipboardFile())) return nullptr;
    g->LatestClickedSectionPos = b;
    g->LatestClickedLine = FLine;
    TuGridElement* c = g->PasteSingleGridElement(ClipboardFile());
    if (!c) return nullptr;
    // Read before SetDuration shortens this element, since the second part gets the rest: 2.25 -
    // 0.75 = 1.5.
    const double whole = FDuration, first = b - FStartSection;
    CallLocked(g->GridLocker, g, [&] {
        if (Wave) {
            // The file window is cut where the first part ends.
            const double len = double(Wave->NumSamplesSampleRateCorrected());
            // The window is held as fractions of the file. With a start of 0.1, a length of 480000
            // samples and 96000 samples up to the boundary, the cut is 0.1 + 0.2 = 0.3. For a file
            // of no length the first part keeps the whole window.
            const double cut =
                len > 0 ? FWaveStartPos + double(g->PosToSample(b) - FStartPosSample) / len : FWaveEndPos;
            // Saved before SetWaveEndPos overwrites it, because the second part ends there.
            const double fileEnd = FWaveEndPos;
            SetWaveEndPos(std::min(cut, fileEnd));
            // Takes the end as this element now stores it, so the two windows meet exactly.
            c->SetWaveStartPos(FWaveEndPos);
            c->SetWaveEndPos(fileEnd);
        }
        SetDuration(first);
        // Sample positions derive from the section positions and the window, so they are
        // recalculated after both have been set, for each part.
        RecalcSamplePos();
        CalcWaveSectionsSamplePos();
        c->SetStartSection(b);
        c->SetDuration(whole - first);
        c->RecalcSamplePos();
        c->CalcWaveSectionsSamplePos();
    });
    TraceToPanel(tarvo::Translate("trace_split_ge"), false, tmTraceOnly);
    g->RealignAll();
    return c;
}

} // namespace tarvo
