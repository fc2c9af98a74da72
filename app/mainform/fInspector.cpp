/*
 * Shows a stay-on-top tool window where a user searches the registry's objects, reads error,
 * console and log text, and lists, filters, renames and watches global arrays. Each tab's data is
 * gathered into member lists first, and ShowTab then draws the active tab from them, so a change
 * of data must be followed by ShowTab or ShowTabSoon to be seen. Trace lines from other threads
 * are queued to the main thread, while changes of watched arrays go through a mutex-guarded queue
 * that a timer drains. SelectTab and UpdateTimers keep the timers in step with the tab and the
 * window's visibility. The toggle functions create the window on first use, and
 * InstallInspectorForm connects it to the main form, the trace hooks and the array watch.
 */
#include "app/mainform/fInspector.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <bit>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "app/form/uDialogs.h"
#include "app/mainform/fMain.h"
#include "controls/base/uControlMessages.h"
#include "controls/base/uControlServices.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uLists.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uProcedure.h"
#include "engine/structure/uQuickLink.h"
#include "engine/structure/uWorkspace.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "modules/light/pgLightFixture.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiGrid.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

namespace {

// AppendLine tests this before it adds, so a list can reach 2001 lines; the line after that
// empties it and stands alone.
constexpr size_t MaxMemoLines = 2000;
// The tab ids run from here to 0xFB15 and the button ids from 0xFB20 to 0xFB24. CallBack gets the
// index back by subtracting the base, so each block must stay contiguous and clear of the next
// one.
constexpr intptr_t idInspectorTab0 = 0xFB10;
constexpr intptr_t idGAButton0 = 0xFB20;
// CallBack casts a caption's index straight to TInspectorTab, so the order here must follow the
// values of that enum.
const char* const TabCaptions[] = {
    "Finder", "Errors", "Console", "Log", "Global Arrays List", "Global Arrays Watch"};
constexpr int32_t TabCount = 6;
// The list tab's buttons: filter, select, watch, rename, save list.
const char* const GAButtonCaptions[] = {"Filter", "Select", "Watch", "Rename", "Save List"};
// A caption's index is also the case number in AskGlobalArray; moving a caption means moving its
// case.
constexpr int32_t GAButtonCount = 5;
// ListValues equals the number of value columns in the watch grid, 0 to 15. WatchRowsMax is tested
// before a batch is added, so the rows can exceed it until the next drain.
constexpr size_t ListValues = 16, DetailValues = 256, WatchRowsMax = 256;
// The finder's row: search, show, the type combo and the current-patch switch.
constexpr intptr_t idFinderSearch = 0xFB30, idFinderShow = 0xFB31, idFinderType = 0xFB32,
                   idFinderCurrent = 0xFB33;

// Set at the end of the constructor and cleared by the destructor. Work queued for the main thread
// tests it again when it runs, because the window may be gone by then.
TInspectorForm* gInspector = nullptr;

// The watch log's queue, filled by the threads that change watched arrays.
std::mutex gWatchGuard;
// One row per change: time, array name, then up to 16 value texts. Touch it only while holding
// gWatchGuard.
std::vector<std::vector<std::string>> gWatchQueue;
// Written by UpdateTimers and read by AddWatch, so that changes cost no formatting and the queue
// does not grow while nobody looks at the watch tab.
std::atomic<bool> gWatchShown{false};

// Any other type gives an empty text, which leaves the TYPE cell blank.
const char* TypeText(TGlobalArrayType T) {
    switch (T) {
    case tgvtFloat:
        return "float";
    case tgvtColor:
        return "color";
    case tgvtString:
        return "string";
    }
    return "";
}

// ABits is the raw 32-bit value. With AFloat the bits are reinterpreted, not converted: 0x3F800000
// with "%g" gives "1". Without it they print as unsigned: 0xFF000000 with "$%.8x" gives
// "$ff000000". AFormat must hold exactly one conversion of the matching kind.
std::string Format(const char* AFormat, uint32_t ABits, bool AFloat) {
    char b[64];
    if (AFloat)
        std::snprintf(b, sizeof b, AFormat, double(std::bit_cast<float>(ABits)));
    else
        std::snprintf(b, sizeof b, AFormat, unsigned(ABits));
    return b;
}

// The strings of a string array, read under its lock.
std::vector<std::string> StringsOf(TGlobalArray* A) {
    std::vector<std::string> out;
    // The strings are copied inside the lock, so callers can format and join them without holding
    // it.
    CallLocked(A->locker, nullptr, [&] {
        if (A->SL) out = *A->SL;
    });
    return out;
}

// The first AMax values, each in its own text ("%g" floats, "$%.8x" colours).
std::vector<std::string> ValueTexts(TGlobalArray* A, size_t AMax, const char* AFloat, const char* AColor) {
    std::vector<std::string> out;
    const TGlobalArrayType t = A->typ.load();
    if (t == tgvtString) {
        out = StringsOf(A);
        if (out.size() > AMax) out.resize(AMax);
        return out;
    }
    // An array of no known type has no values to show, so the list stays empty.
    if (t != tgvtFloat && t != tgvtColor) return out;
    // The size is clamped before it is used, so a negative or too large one can not lead the loop
    // outside the value storage. Values are loaded one by one without the array's lock, so a row
    // may mix values from before and after a write.
    const size_t n = std::min(AMax, size_t(std::clamp(A->size.load(), 0, GlobalArrayMaxValues)));
    for (size_t i = 0; i < n; ++i)
        out.push_back(Format(t == tgvtFloat ? AFloat : AColor, A->valuesCardinal[i].load(), t == tgvtFloat));
    return out;
}

// Strings are joined in full with commas, while numbers stop after 16. The floats 1 and 0.5 give "
// 1;  0.5; ".
std::string ValueText(TGlobalArray* A) {
    if (A->typ.load() == tgvtString) {
        std::string out;
        for (const std::string& v : StringsOf(A))
            out += (out.empty() ? "" : ",") + v;
        return out;
    }
    std::string out;
    for (const std::string& v : ValueTexts(A, ListValues, " %g; ", " $%.8x; "))
        out += v;
    return out;
}

// The form in which names are compared by the unused search and by renaming: trimmed and
// upper-cased. A module without a name field counts as having an empty name.
std::string NameOf(TpgGlobal_Array_Common* M) {
    return M->globalArrayName ? UpperCaseASCII(TrimControls(M->globalArrayName->EVT->GetText()))
                              : std::string();
}

// Only a leading "Tpg" is cut, so "TpgProcedure" reads "Procedure" and other names stay whole.
std::string ClassOf(const TuComponent* C) {
    std::string name = C->ClassName();
    if (name.starts_with("Tpg")) name.erase(0, 3);
    return name;
}

// Three spaces and the captions of the patches that hold the module, outermost first.
std::string PatchPath(TuModule* M) {
    std::string path;
    // The walk goes from the innermost patch upwards and puts each caption in front of the path,
    // so a module in B inside A gives "   A > B". A patch that is its own parent ends the walk;
    // without that test the loop would not stop.
    for (TuModuleOwner* p = M->Patch(); p; p = p->getParentPatch() == p ? nullptr : p->getParentPatch()) {
        TuControlBase* pc = p->PatchControl();
        path = (pc ? pc->GetCaption() : std::string("?")) + (path.empty() ? "" : " > " + path);
    }
    return path.empty() ? path : "   " + path;
}

// What the finder shows of a module: its caption, else its class without "Tpg".
std::string CaptionOf(const TuComponent* C) {
    const auto* ctl = dynamic_cast<const TuControlBase*>(C);
    const std::string caption = ctl ? TrimControls(ctl->GetCaption()) : std::string();
    return caption.empty() ? ClassOf(C) : caption;
}

// " (" + the class name without "Tpg" + ")".
std::string Suffix(const TuComponent* C) {
    return " (" + ClassOf(C) + ")";
}

std::string TextOf(const TuFader* F) {
    return F ? F->EVT->GetText() : std::string();
}

// The bus name a set or get bus module carries, upper-cased.
std::string BusNameOf(TuModule* M) {
    if (auto* s = dynamic_cast<TpgBus_Set_Data_or_Array*>(M)) return UpperCaseASCII(TextOf(s->NameInlet));
    if (auto* g = dynamic_cast<TpgBus_Get_Data_or_Array*>(M)) return UpperCaseASCII(TextOf(g->NameInlet));
    return {};
}

// A value text of the module that holds S: an inlet's or outlet's, a file
// name or other text of its settings lines, or its user address.
bool HoldsText(TuModule* M, const std::string& S) {
    for (int32_t i = 0; i < M->LengthTabFaders; ++i) {
        const TTabFaderElmt& e = M->TabFader(i);
        if (e.Control && (e.TerminalIn || e.TerminalOut) && TextOf(e.Control).find(S) != std::string::npos)
            return true;
    }
    // One value object serves all settings; each GetSettingValue call fills it anew before its
    // text is read.
    TEVT value(nullptr, 1);
    for (int32_t i = 0; i < M->nbOfSettings; ++i)
        if ((M->GetSettingFlowType(i) & 0x7800u) != 0) {
            M->GetSettingValue(i, &value);
            if (value.GetText().find(S) != std::string::npos) return true;
        }
    return M->UserAddress.find(S) != std::string::npos;
}

std::string JoinLines(const std::vector<std::string>& ALines) {
    std::string out;
    for (const std::string& l : ALines)
        out += l + "\n";
    return out;
}

void AppendLine(std::vector<std::string>& ALines, const std::string& AText) {
    // More than the memo keeps: it starts again.
    if (ALines.size() > MaxMemoLines) ALines.clear();
    ALines.push_back(AText);
}

} // namespace

// Builds all controls once, for every tab, at overlapping places; ShowTab later decides which are
// seen. The timers' handlers and the grids' events capture this object, which is why the
// destructor stops the timers first.
TInspectorForm::TInspectorForm()
    : TuForm(nullptr), FLogTimer(std::make_unique<TUiTimer>()), FGATimer(std::make_unique<TUiTimer>()),
      FWatchTimer(std::make_unique<TUiTimer>()) {
    TForm& F = Form();
    F.SetCaption("Inspector");
    F.SetBorderStyle(TFormBorderStyle::SizeToolWin);
    F.SetFormStyle(TFormStyle::StayOnTop);
    F.SetClientSize(1056, 656);
    // The controls go on the form's back panel when there is one, else directly on the form.
    TuComponent* host = backPanel ? static_cast<TuComponent*>(backPanel) : this;
    const TCallBackProc cb = MakeCallBack<&TInspectorForm::CallBack>(this);
    // Each tab as wide as its caption needs (about five points a letter at
    // the buttons' size), so that none is cut.
    float x = 4;
    // Tabs and array buttons share one row and one loop. The indexes 0 to 5 are tabs and 6 to 10
    // buttons, so i = 7 gives idGAButton0 + 1, the "Select" button.
    for (int32_t i = 0; i < TabCount + GAButtonCount; ++i) {
        const bool tab = i < TabCount;
        const char* caption = tab ? TabCaptions[i] : GAButtonCaptions[i - TabCount];
        // A gap sets the array buttons apart from the tabs.
        if (i == TabCount) x += 24;
        TuButton* b = TuButton::CreateButton(host, caption, x, 4, false);
        // The 18 letters of "Global Arrays List" ask for 5 * 18 + 10 = 100 points; a button that
        // is already wider keeps its width.
        b->SetWidth(std::max(b->GetWidth(), 5.0f * float(std::strlen(caption)) + 10));
        x += b->GetWidth() + 1;
        b->CallBackProc = cb;
        b->CallBackID = tab ? idInspectorTab0 + i : idGAButton0 + i - TabCount;
        b->SetVisible(true);
        FTabButtons.push_back(b);
    }
    FinderName = TuFader::CreateTextField(host, "name or ID", "", 4, 26);
    FinderType = TuListBox::CreateComboBox(host, "type", 176, 26, "");
    // Each item is quoted because several kinds contain spaces. The items keep the order of
    // InspectorFindKinds, so the combo's item index is the kind that Find takes.
    FinderType->SetCommaText([] {
        std::string items;
        for (const char* k : InspectorFindKinds)
            items += std::string(items.empty() ? "" : ",") + "\"" + k + "\"";
        return items;
    }());
    FinderType->setItemIndex(ifModules);
    FinderCurrentPatchOnly = TuSwitch::CreateRightLed(host, "In Current Patch Only", 348, 26);
    // The name field carries the same id as the search button, so its own callback runs the search
    // too.
    const std::pair<TuControlBase*, intptr_t> finder[] = {
        {FinderName, idFinderSearch}, {FinderType, idFinderType}, {FinderCurrentPatchOnly, idFinderCurrent}};
    for (const auto& [c, id] : finder) {
        c->CallBackProc = cb;
        c->CallBackID = id;
    }
    for (const auto& [capt, id] : {std::pair{"search", idFinderSearch}, std::pair{"show", idFinderShow}}) {
        TuButton* b = TuButton::CreateButton(host, capt, id == idFinderSearch ? 520 : 598, 26, false);
        b->CallBackProc = cb;
        b->CallBackID = id;
        b->SetVisible(true);
        FTabButtons.push_back(b);
    }
    for (TuControlBase* c : {static_cast<TuControlBase*>(FinderName), static_cast<TuControlBase*>(FinderType),
                             static_cast<TuControlBase*>(FinderCurrentPatchOnly)})
        c->SetVisible(true);
    FView = std::make_unique<TMemo>(&F);
    FView->SetBounds({4, 46, 1052, 652});
    FView->SetFontFamily("Courier New");
    FView->SetWordWrap(false);
    // A found object's line, double clicked, shows the object in its patch.
    FView->OnDblClickLine = [this](TMemo*, const std::string& ALine) {
        if (FTab == itFinder) Reveal(ALine);
    };
    const auto grid = [&](const std::vector<std::string>& ATitles, const TRectF& ABounds) {
        auto g = std::make_unique<TStringGrid>(&F);
        g->SetColumns(ATitles);
        g->SetBounds(ABounds);
        return g;
    };
    MOResultListBox = grid({"found"}, {4, 46, 1052, 652});
    MOResultListBox->OnCellDblClick = [this](TStringGrid* G, int32_t, int32_t ARow) {
        Reveal(G->Cell(0, ARow));
    };
    // Shares the tab with the details grid: this one takes the left part up to 780 and the details
    // start at 784.
    GAStringGrid = grid({"NAME", "HASH", "SIZE", "TYPE", "VALUE"}, {4, 46, 780, 652});
    // The clicked column becomes the sort key, so the column order here must match the cells
    // GAFill puts in a row.
    GAStringGrid->OnHeaderClick = [this](TStringGrid*, int32_t ACol) {
        GASortColumn = ACol;
        GAFill();
        ShowTab();
    };
    // The selection is taken by the name in column 0, not by row number, so it survives the
    // refills and re-sorting that the timer brings.
    GAStringGrid->OnCellClick = [this](TStringGrid* G, int32_t, int32_t ARow) {
        SelectGlobalArray(G->Cell(0, ARow));
        ShowTab();
    };
    StringGridDetails = grid({"values"}, {784, 46, 1052, 652});
    std::vector<std::string> watch{"TIME", "NAME"};
    for (int i = 0; i < 16; ++i)
        watch.push_back(std::to_string(i));
    WatchStringGrid = grid(watch, {4, 46, 1052, 652});
    FLogTimer->SetInterval(2000);
    // Stays off until SelectTab opens the log tab, so the log file is not read for nothing.
    FLogTimer->SetEnabled(false);
    FLogTimer->OnTimer = [this](TUiTimer*) {
        if (Form().Visible()) RefreshLog();
    };
    FGATimer->SetInterval(300);
    // Values change while the tab is open, so the whole list is read again about three times a
    // second.
    FGATimer->OnTimer = [this](TUiTimer*) {
        if (Form().Visible() && FTab == itGlobalArrays) {
            GAFill();
            ShowTab();
        }
    };
    FWatchTimer->SetInterval(100);
    FWatchTimer->OnTimer = [this](TUiTimer*) {
        if (Form().Visible() && FTab == itWatch) DrainWatch();
    };
    gInspector = this;
}

// Stops the timers before the members their handlers use are destroyed, and tells the writing
// threads to queue no more rows. The global pointer is cleared only if it still names this object.
TInspectorForm::~TInspectorForm() {
    FLogTimer->SetEnabled(false);
    FGATimer->SetEnabled(false);
    FWatchTimer->SetEnabled(false);
    gWatchShown = false;
    if (gInspector == this) gInspector = nullptr;
}

TInspectorForm* InspectorForm() {
    return gInspector;
}

// On the main thread the line is added at once. From another thread the text is copied into the
// queued call, which looks up the window through gInspector instead of keeping a pointer to this
// object, since the window may be destroyed before the call runs.
void TInspectorForm::PostConsoleLine(const std::string& AText) {
    if (IsMainThread()) {
        AppendConsole(AText);
        return;
    }
    QueueOnMainThread([AText] {
        if (gInspector) gInspector->AppendConsole(AText);
    });
}

// Same route as PostConsoleLine: the lists and the view are changed on the main thread only.
void TInspectorForm::PostErrorLine(const std::string& AText) {
    if (IsMainThread()) {
        AppendError(AText);
        return;
    }
    QueueOnMainThread([AText] {
        if (gInspector) gInspector->AppendError(AText);
    });
}

// The filter ignores case and acts when a line arrives. A line it rejects is not stored, so
// clearing the filter later does not bring it back.
void TInspectorForm::AppendConsole(const std::string& AText) {
    if (!ConsoleFilter.empty() &&
        UpperCaseASCII(AText).find(UpperCaseASCII(ConsoleFilter)) == std::string::npos)
        return;
    AppendLine(FConsole, AText);
    if (FTab == itConsole) ShowTabSoon();
}

void TInspectorForm::AppendError(const std::string& AText) {
    // Only the last kept line is compared: A, A, B, A is stored as A, B, A.
    if (AText == FLastErrorLine) return; // no repeats in a row
    AppendLine(FErrors, AText);
    FLastErrorLine = AText;
    if (FTab == itErrors) ShowTabSoon();
}

// Indexed by the finder kinds, from ifModules to ifObjectByID. The length comes from ifObjectByID,
// so that must stay the last kind, and a new kind needs its text at the matching place.
const char* const InspectorFindKinds[ifObjectByID + 1] = {
    "Modules",    "Global Array",         "Buses",        "Quick Link",  "Fixtures", "Media File or String",
    "Procedures", "Unused Global Arrays", "Unused Buses", "Object by ID"};

// Works in three steps: gather candidates from the registry, build a description of each and test
// it, then sort the lines of those that match. The "[order=n]" at a line's end is the candidate's
// index in FFoundObjects, by which Reveal finds the object again. Both lists are emptied first, so
// lines of an earlier search must not be revealed after a new one.
std::vector<std::string> TInspectorForm::Find(const std::string& AName, int32_t AKind,
                                              bool ACurrentPatchOnly) {
    FFound.clear();
    FFoundObjects.clear();
    const std::string s = UpperCaseASCII(AName);
    TuIDList* reg = GetGlobalIDList();
    if (!reg) return FFound;
    TuSmallList<TuComponent*> all;
    // A search by ID yields one object at most, hence order 0. Text that is not a number, or an
    // unknown ID, gives an empty result; the patch restriction plays no part.
    if (AKind == ifObjectByID) {
        int64_t id = 0;
        TuComponent* c = nullptr;
        if (TextToInt64(TrimControls(AName), id) && reg->findByID(id, c) && c) {
            FFoundObjects.push_back(c);
            FFound.push_back(CaptionOf(c) + " [order=0]");
        }
        return FFound;
    }
    // Guards the switches below: a kind out of range, such as a combo with nothing selected, finds
    // nothing.
    if (AKind < ifModules || AKind > ifUnusedBuses) return FFound;
    // The candidates, in registry order; the order number indexes them.
    switch (AKind) {
    case ifGlobalArray:
    case ifUnusedGlobalArrays:
        reg->findAllClasses<TpgGlobal_Array_Common>(all);
        break;
    case ifBuses:
    case ifUnusedBuses:
        // Only the setting modules are listed as buses; the getting ones count merely as users of
        // a name, further down.
        reg->findAllClasses<TpgBus_Set_Data_or_Array>(all);
        break;
    case ifQuickLink:
        reg->findAllClasses<TpgQuickLink_Set>(all);
        break;
    case ifFixtures:
        reg->findAllClasses<TpgLight_Fixture>(all);
        break;
    // The calls are appended behind the procedures in the same list, so one order number covers
    // both classes.
    case ifProcedures: {
        reg->findAllClasses<TpgProcedure>(all);
        TuSmallList<TuComponent*> calls;
        reg->findAllClasses<TpgProcedure_Call>(calls);
        for (int32_t i = 0; i < calls.Count(); ++i)
            all.Add(calls[i]);
        break;
    }
    default:
        reg->findAllClasses<TuModule>(all);
        break;
    }
    // The names others carry, for the unused kinds.
    std::vector<std::string> names;
    if (AKind == ifUnusedGlobalArrays)
        for (int32_t i = 0; i < all.Count(); ++i)
            if (auto* g = dynamic_cast<TpgGlobal_Array_Common*>(all[i]); g && IsLive(g))
                names.push_back(NameOf(g));
    // Setting and getting modules both add their name. A setter and a getter named TEMPO make two
    // entries, so the setter is not listed as unused; a lone setter makes one and is.
    if (AKind == ifUnusedBuses) {
        TuSmallList<TuComponent*> buses;
        reg->findAllClasses<TuModule>(buses);
        for (int32_t i = 0; i < buses.Count(); ++i)
            if (auto* b = dynamic_cast<TuModule*>(buses[i]);
                b && IsLive(b) &&
                (dynamic_cast<TpgBus_Set_Data_or_Array*>(b) || dynamic_cast<TpgBus_Get_Data_or_Array*>(b)))
                names.push_back(BusNameOf(b));
    }
    // A candidate's own name is among the names, so a count of one means that nobody else carries
    // it.
    const auto alone = [&](const std::string& N) { return std::count(names.begin(), names.end(), N) <= 1; };
    TuModuleOwner* current = nullptr;
    // The restriction applies to the module search alone; the other kinds look through all
    // patches.
    if (ACurrentPatchOnly && AKind == ifModules)
        if (TMainForm* m = TheMainForm(); m && m->PatchMainPanel)
            current = static_cast<TuPatch*>(m->PatchMainPanel->GetCurrentPatch());
    // Expects an upper-cased description, as the searched text is upper-cased. An empty search
    // text is found in everything, so it lists all candidates of the kind.
    const auto has = [&](const std::string& D) { return D.find(s) != std::string::npos; };
    for (int32_t i = 0; i < all.Count(); ++i) {
        auto* m = dynamic_cast<TuModule*>(all[i]);
        // Stored before any test can skip the candidate, so that FFoundObjects keeps the same
        // indexes as the candidate list. Storing only the matches would make the order numbers
        // point at wrong objects.
        FFoundObjects.push_back(all[i]);
        if (!m || !IsLive(m)) continue;
        std::string d;
        bool match = false;
        switch (AKind) {
        case ifModules:
            // A person knows a module by its caption; its class still finds it.
            d = CaptionOf(m);
            match = (has(UpperCaseASCII(ClassOf(m))) || has(UpperCaseASCII(d))) &&
                    (!ACurrentPatchOnly || m->Patch() == current);
            break;
        case ifGlobalArray: {
            auto* g = static_cast<TpgGlobal_Array_Common*>(m);
            d = UpperCaseASCII(
                (g->theInOutFader ? g->theInOutFader->GetCaption() : TextOf(g->globalArrayName)) + Suffix(m));
            match = has(d);
            break;
        }
        case ifBuses:
            d = BusNameOf(m) + UpperCaseASCII(Suffix(m));
            match = has(d);
            break;
        case ifQuickLink:
            d = UpperCaseASCII(TextOf(static_cast<TpgQuickLink_Set*>(m)->QLname) + Suffix(m));
            match = has(d);
            break;
        case ifFixtures:
        case ifProcedures:
            d = UpperCaseASCII(m->GetCaption());
            match = has(d);
            break;
        case ifMediaFileOrString:
            d = CaptionOf(m);
            // An empty text would match every module here, so it is refused.
            match = !s.empty() && HoldsText(m, s);
            break;
        case ifUnusedGlobalArrays:
            d = NameOf(static_cast<TpgGlobal_Array_Common*>(m));
            // The typed name is not looked at for the unused kinds.
            match = alone(d);
            break;
        case ifUnusedBuses:
            d = BusNameOf(m);
            match = alone(d);
            break;
        default:
            break;
        }
        // A full line looks like "TEMPO (BUS_SET_DATA_OR_ARRAY)   Main > Sub [order=4]".
        if (match) FFound.push_back(d + PatchPath(m) + " [order=" + std::to_string(i) + "]");
    }
    // Sorting comes after numbering and moves only the lines; each carries its index along.
    std::sort(FFound.begin(), FFound.end());
    return FFound;
}

// Takes a line made by Find and shows its object. Returns false when the line has no valid order
// number, the object is gone or is not a control, or it lies in no patch.
bool TInspectorForm::Reveal(const std::string& ALine) {
    // Searched from the end, because a caption may itself contain "[order=".
    const size_t at = ALine.rfind("[order=");
    if (at == std::string::npos || ALine.back() != ']') return false;
    int64_t i = 0;
    // Cuts out the digits between the seven letters of the mark and the closing bracket. For "X
    // [order=12]" the mark is at 2 and the length 12, so two characters from position 9 give "12".
    if (!TextToInt64(ALine.substr(at + 7, ALine.size() - at - 8), i) || i < 0 ||
        i >= int64_t(FFoundObjects.size()))
        return false;
    // A found object may have gone since the search: asked of the registry first.
    TuComponent* found = FFoundObjects[size_t(i)];
    auto* c = IsLive(found) ? dynamic_cast<TuControlBase*>(found) : nullptr;
    if (!c) return false;
    // A control inside a module is judged by that module; a module without a parent module stands
    // for itself.
    auto* m = dynamic_cast<TuModule*>(c->GetModuleParent() ? c->GetModuleParent() : c);
    if (!m || !m->Patch()) {
        TraceWarning("this object is not in a patch : " + c->ClassName());
        return false;
    }
    // A module is shown itself; a control, through the module it belongs to.
    if (const auto& find = ControlServices().FindInPatch; find && m == c)
        find(dynamic_cast<TuPatch*>(m->Patch()), m);
    else
        c->FindInPatch();
    return true;
}

// Reads the registry's slots anew into two parallel lists: FGARows holds the texts and FGAArrays
// the array behind each row. Whatever drops or moves an entry must do so in both, since Selected
// uses one index for the two.
void TInspectorForm::GAFill() {
    FGARows.clear();
    FGAArrays.clear();
    const std::string f = UpperCaseASCII(TrimControls(GAFilter));
    if (TGlobalArraySlots* list = GlobalArrayList)
        for (int32_t i = 0; i < list->Count(); ++i) {
            TGlobalArray* a = list->Slot(i);
            // Empty slots and arrays whose hash is 0 are left out.
            if (!a || a->hash.load() == 0) continue;
            std::string name;
            // Copied under the array's lock, as another thread may be changing the name.
            CallLocked(a->locker, nullptr, [&] { name = a->name; });
            if (name.find(f) == std::string::npos) continue;
            FGARows.push_back({name, std::to_string(int64_t(a->hash.load())), std::to_string(a->size.load()),
                               TypeText(a->typ.load()), ValueText(a)});
            FGAArrays.push_back(a);
        }
    // Any other column number leaves the rows in registry order.
    if (GASortColumn < 0 || GASortColumn > 4) return;
    // Sorted as text, numbers too (10 before 9), case aside; ties keep registry order.
    std::vector<size_t> order(FGARows.size());
    // An index list is sorted instead of the rows, so that one order can then be applied to rows
    // and arrays alike.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const size_t c = size_t(GASortColumn);
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return UpperCaseASCII(FGARows[x][c]) < UpperCaseASCII(FGARows[y][c]);
    });
    std::vector<TGlobalArrayRow> rows;
    std::vector<TGlobalArray*> arrays;
    for (size_t i : order) {
        rows.push_back(FGARows[i]);
        arrays.push_back(FGAArrays[i]);
    }
    FGARows = std::move(rows);
    FGAArrays = std::move(arrays);
}

// Looks the selected name up among the listed rows, so an array hidden by the filter counts as not
// selected. A row whose array has got hash 0 since the last fill is passed over.
TGlobalArray* TInspectorForm::Selected() const {
    for (size_t i = 0; i < FGARows.size(); ++i)
        if (!FGASelected.empty() && UpperCaseASCII(FGARows[i][0]) == FGASelected &&
            FGAArrays[i]->hash.load() != 0)
            return FGAArrays[i];
    return nullptr;
}

// The name is kept even when no row bears it, and takes effect once a later fill lists it; the
// result tells whether it is listed now.
bool TInspectorForm::SelectGlobalArray(const std::string& AName) {
    FGASelected = UpperCaseASCII(TrimControls(AName));
    return Selected() != nullptr;
}

std::vector<std::string> TInspectorForm::GlobalArrayDetails() const {
    std::vector<std::string> out;
    TGlobalArray* a = Selected();
    if (!a) return out;
    // The owner's description, a line per comma.
    const std::string description = globalArrayGetOwnerDescription(a);
    // The comma's position is capped at the length, so the last piece is taken too and the next
    // start lies past the end, which ends the loop. "a,b" gives two lines; "a," gives "a" and an
    // empty one.
    for (size_t at = 0; !description.empty() && at <= description.size();) {
        const size_t comma = std::min(description.find(',', at), description.size());
        out.push_back(description.substr(at, comma - at));
        at = comma + 1;
    }
    const std::vector<std::string> v = ValueTexts(a, DetailValues, "%g", "$%.8x");
    for (size_t i = 0; i < v.size(); ++i) {
        char b[16];
        // The index is left-aligned in five places, so the value texts line up: "0    : 1".
        std::snprintf(b, sizeof b, "%-5d: ", int(i));
        out.push_back(b + v[i]);
    }
    return out;
}

void TInspectorForm::SetWatched(bool AOn) {
    if (TGlobalArray* a = Selected()) a->watched = AOn;
}

bool TInspectorForm::SelectedWatched() const {
    TGlobalArray* a = Selected();
    return a && a->watched.load();
}

// Renames by rewriting the name in every live module that carries the old one, and returns how
// many were changed. It does nothing without a selection, a registry or a module for the array to
// notify.
int32_t TInspectorForm::RenameGlobalArray(const std::string& ANewName) {
    TGlobalArray* a = Selected();
    TuIDList* reg = GetGlobalIDList();
    if (!a || !a->notifyModule.load() || !reg) return 0;
    // Kept aside because the old name is needed for comparing and for the alternate names, while
    // the selection moves to the new name below.
    const std::string old = FGASelected;
    // A list of its own: the finder's lines keep naming their objects.
    TuSmallList<TuComponent*> all;
    reg->findAllClasses<TpgGlobal_Array_Common>(all);
    int32_t changed = 0;
    for (int32_t i = 0; i < all.Count(); ++i) {
        auto* m = dynamic_cast<TpgGlobal_Array_Common*>(all[i]);
        if (!m || !IsLive(m) || !m->globalArrayName || NameOf(m) != old) continue;
        // The text is set first, as SetGlobalVariableName is then called to put the module's new
        // name into effect.
        m->globalArrayName->EVT->SetText(ANewName);
        m->SetGlobalVariableName();
        if (m->HasAlternateNamesOption) m->addToAlternateNames(old);
        ++changed;
    }
    TraceToPanel("Changed " + std::to_string(changed), false, tmTraceAndLog);
    // The selection follows the new name before the refill; with the old one Selected would no
    // longer find the renamed array.
    FGASelected = UpperCaseASCII(TrimControls(ANewName));
    GAFill();
    return changed;
}

// Writes the names as they are listed now, one per line, so filter and sorting shape the file.
// Rows with an empty name are skipped. Failures are traced and reported as false.
bool TInspectorForm::SaveGlobalArrayList(const std::string& AFileName) const {
    try {
        std::ofstream out(AFileName, std::ios::binary | std::ios::trunc);
        if (!out) throw std::runtime_error("can not write " + AFileName);
        for (const TGlobalArrayRow& r : FGARows)
            if (const std::string n = TrimControls(r[0]); !n.empty()) out << n << "\n";
        // Closed before the last test, so that an error in writing the buffered rest is noticed as
        // well.
        out.close();
        if (!out) throw std::runtime_error("can not write " + AFileName);
        return true;
    } catch (const std::exception& E) {
        TraceExceptionProc("TInspectorForm.SaveGAListButtonClick", E);
        return false;
    }
}

// Runs on the thread that changed the array. The row is complete before gWatchGuard is taken, so
// the queue is locked just for the push and never together with the array's own lock.
void TInspectorForm::AddWatch(TGlobalArray* AArray) {
    if (!AArray || !gWatchShown.load()) return;
    // The time wraps at 65535 milliseconds: 70000 shows as 4465.
    std::vector<std::string> row{std::to_string(int64_t(TarvoSettings.TickCountMs.load()) % 65535)};
    CallLocked(AArray->locker, nullptr, [&] { row.push_back(AArray->name); });
    for (std::string& v : ValueTexts(AArray, ListValues, " %g", " $%.8x"))
        row.push_back(std::move(v));
    std::lock_guard<std::mutex> g(gWatchGuard);
    gWatchQueue.push_back(std::move(row));
}

// Swapping the queue for an empty one keeps the lock short; the rows are moved and drawn after it
// is released, so writing threads do not wait for the grid.
void TInspectorForm::DrainWatch() {
    if (FWatchRows.size() > WatchRowsMax) FWatchRows.clear();
    std::vector<std::vector<std::string>> queued;
    {
        std::lock_guard<std::mutex> g(gWatchGuard);
        queued.swap(gWatchQueue);
    }
    if (queued.empty()) return;
    for (auto& r : queued)
        FWatchRows.push_back(std::move(r));
    if (FTab == itWatch) ShowTab();
}

// Must be called after each change of tab or visibility. It also opens and closes the watch queue
// through gWatchShown. The log timer is not handled here but by SelectTab and StopLog.
void TInspectorForm::UpdateTimers() {
    gWatchShown = Form().Visible() && FTab == itWatch;
    FGATimer->SetEnabled(Form().Visible() && FTab == itGlobalArrays);
    FWatchTimer->SetEnabled(Form().Visible() && FTab == itWatch);
}

// AButton is the index in GAButtonCaptions. Cases that end with break refill the list and bring up
// the arrays tab; those that return leave the tab as it is.
void TInspectorForm::AskGlobalArray(int32_t AButton) {
    switch (AButton) {
    case 0:
        // On the objects tab the same button edits that tab's own filter.
        if (FTab == itObjects) {
            InputQueryDialog("Tarvo Objects", "Filter", ObjectsFilter, true);
            ShowTab();
            return;
        }
        InputQueryDialog("Global Arrays", "Filter", GAFilter, true);
        break;
    case 1: {
        std::string name = FGASelected;
        if (InputQueryDialog("Global Arrays", "Name", name, true)) SelectGlobalArray(name);
        break;
    }
    case 2:
        SetWatched(!SelectedWatched());
        break;
    case 3: {
        // Checks what RenameGlobalArray requires before asking, so the user is not asked for a
        // name that could not be applied.
        if (!Selected() || !Selected()->notifyModule.load()) break;
        std::string name = FGASelected;
        if (InputQueryDialog("Rename Global Array", "New name", name, true)) RenameGlobalArray(name);
        break;
    }
    case 4: {
        std::string file, folder = TarvoSettings.LastPatchPath;
        if (SaveFileDialog(file, folder, "Text files (*.txt)| *.txt", "txt", true)) {
            TarvoSettings.LastPatchPath = folder;
            SaveGlobalArrayList(file);
        }
        break;
    }
    case 5:
        RebuildAllObjects();
        return;
    }
    GAFill();
    SelectTab(itGlobalArrays);
}

// Without a workspace the main form's current one is used; if there is none either, the result is
// empty.
std::vector<std::string> TInspectorForm::ObjectLines(TuWorkspace_panel* AWorkspace) const {
    if (!AWorkspace)
        if (TMainForm* m = TheMainForm()) AWorkspace = m->currentWorkspace();
    std::vector<std::string> lines;
    if (AWorkspace) FilterLinesContaining(lines, AWorkspace->TarvoObjectsText(), ObjectsFilter);
    return lines;
}

// Returns how many rebuilds were asked for: the current workspace plus each live patch. They are
// posted, so the count does not mean that they are done.
int32_t TInspectorForm::RebuildAllObjects() {
    int32_t asked = 0;
    // Each rebuilds on its own queue; the addresses are read after.
    if (TMainForm* m = TheMainForm())
        if (TuWorkspace_panel* w = m->currentWorkspace()) {
            w->PostMessageCreateTarvoObject();
            ++asked;
        }
    TuSmallList<TuComponent*> patches;
    if (TuIDList* reg = GetGlobalIDList()) reg->findAllClasses<TuPatch>(patches);
    for (int32_t i = 0; i < patches.Count(); ++i)
        if (auto* p = dynamic_cast<TuPatch*>(patches[i]); p && IsLive(p)) {
            p->PostMessageCreateTarvoObject();
            ++asked;
        }
    return asked;
}

// FTab is set first because UpdateTimers, RefreshLog and ShowTab all read it. The arrays are
// filled before the drawing, so the tab does not open with old rows.
void TInspectorForm::SelectTab(TInspectorTab ATab) {
    FTab = ATab;
    if (ATab == itGlobalArrays) GAFill();
    UpdateTimers();
    if (ATab == itLog) {
        RefreshLog();
        FLogTimer->SetEnabled(true);
    }
    ShowTab();
}

// Needed when the log is toggled off, since hiding the window and UpdateTimers leave this timer
// running.
void TInspectorForm::StopLog() {
    FLogTimer->SetEnabled(false);
}

void TInspectorForm::RefreshLog() {
    std::ifstream in(CurrentLogFileName(), std::ios::binary);
    // If the file can not be opened, the text read last stays on view.
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    // Unchanged text is not drawn again, as ShowTab resets the selection and would take it from
    // the reader every two seconds.
    if (text.str() == FLog) return;
    FLog = text.str();
    if (FTab == itLog) ShowTab();
}

// Gives the active tab as plain text. The tabs shown in grids have a text form too, which ShowTab
// puts into the hidden memo.
std::string TInspectorForm::ViewText() const {
    switch (FTab) {
    case itFinder:
        return std::to_string(FFound.size()) + " found\n" + JoinLines(FFound);
    case itErrors:
        return JoinLines(FErrors);
    case itConsole:
        return JoinLines(FConsole);
    case itLog:
        return FLog;
    case itGlobalArrays: {
        std::string out = std::to_string(FGARows.size()) + " found\nNAME\tHASH\tSIZE\tTYPE\tVALUE\n";
        for (const TGlobalArrayRow& r : FGARows)
            out += r[0] + "\t" + r[1] + "\t" + r[2] + "\t" + r[3] + "\t" + r[4] + "\n";
        if (Selected()) {
            out += "\n" + FGASelected + "   Watch: " + BoolToYesNo(SelectedWatched()) + "\n";
            out += JoinLines(GlobalArrayDetails());
        }
        return out;
    }
    case itObjects:
        return JoinLines(ObjectLines());
    case itWatch: {
        std::string out = "TIME\tNAME\tvalues 0-15\n";
        for (const std::vector<std::string>& r : FWatchRows) {
            for (size_t i = 0; i < r.size(); ++i)
                out += (i ? "\t" : "") + r[i];
            out += "\n";
        }
        return out;
    }
    }
    return {};
}

void TInspectorForm::ShowTabSoon() {
    // A burst of lines refreshes the view once.
    if (FViewPending) return;
    // Stays set until ShowTab runs, which clears it whether called from the queue or directly.
    FViewPending = true;
    QueueOnMainThread([] {
        if (gInspector) gInspector->ShowTab();
    });
}

// Redraws everything from the member lists and shows only the controls of the active tab. While
// the window is hidden the contents are still filled in, but each view is kept hidden.
void TInspectorForm::ShowTab() {
    FViewPending = false;
    if (!FView) return;
    const bool shown = Form().Visible();
    // The finder, the global arrays and the watch show in grids, the other tabs as text.
    const bool finder = FTab == itFinder, arrays = FTab == itGlobalArrays, watch = FTab == itWatch;
    const auto show = [shown](TStringGrid* G, bool AOn) {
        if (!G) return;
        if (AOn && shown)
            G->Show();
        else
            G->Hide();
    };
    if (finder && MOResultListBox) {
        MOResultListBox->SetColumns({std::to_string(FFound.size()) + " found"});
        std::vector<std::vector<std::string>> rows;
        for (const std::string& l : FFound)
            rows.push_back({l});
        MOResultListBox->SetRows(rows);
    }
    if (arrays && GAStringGrid && StringGridDetails) {
        std::vector<std::vector<std::string>> rows;
        int32_t selected = -1;
        for (const TGlobalArrayRow& r : FGARows) {
            // The row's index is the number of rows collected before it is added.
            if (!FGASelected.empty() && UpperCaseASCII(r[0]) == FGASelected) selected = int32_t(rows.size());
            rows.push_back({r.begin(), r.end()});
        }
        GAStringGrid->SetRows(rows);
        // Left alone when the right row is already selected, as the timer comes through here
        // several times a second.
        if (selected >= 0 && GAStringGrid->SelectedRow() != selected) GAStringGrid->SelectRow(selected);
        std::vector<std::vector<std::string>> values;
        for (const std::string& v : GlobalArrayDetails())
            values.push_back({v});
        StringGridDetails->SetColumns({Selected() ? FGASelected + (SelectedWatched() ? "  (watched)" : "") : "values"});
        StringGridDetails->SetRows(values);
    }
    if (watch && WatchStringGrid) {
        WatchStringGrid->SetRows(FWatchRows);
        // Keeps the newest change in sight.
        if (!FWatchRows.empty()) WatchStringGrid->SelectRow(int32_t(FWatchRows.size()) - 1);
    }
    show(MOResultListBox.get(), finder);
    show(GAStringGrid.get(), arrays);
    show(StringGridDetails.get(), arrays);
    show(WatchStringGrid.get(), watch);
    FView->SetText(ViewText());
    FView->ResetSelection(); // the caret on the last line
    if (shown && !finder && !arrays && !watch)
        FView->Show();
    else
        FView->Hide();
}

// Reads the finder's fields, falling back to modules and an empty name where a control is missing,
// and switches to the finder tab with the result.
void TInspectorForm::FinderSearch() {
    const int32_t kind = FinderType ? FinderType->getItemIndex() : ifModules;
    const bool current = FinderCurrentPatchOnly && FinderCurrentPatchOnly->EVT->GetValue() != 0;
    Find(FinderName ? FinderName->EVT->GetText() : std::string(), kind, current);
    SelectTab(itFinder);
}

// The grid's selected row comes first; without one, the text selected in the memo is matched
// against the found lines.
bool TInspectorForm::FinderShowSelected() {
    if (MOResultListBox && MOResultListBox->SelectedRow() >= 0)
        return Reveal(MOResultListBox->Cell(0, MOResultListBox->SelectedRow()));
    // The line the selection lies in.
    const std::string sel = FView ? FView->SelectedText() : std::string();
    if (sel.empty()) return false;
    // Tested both ways round, so a few letters of a line will do, and so will a selection that
    // covers more than the line. The first line that fits is shown.
    for (const std::string& line : FFound)
        if (line.find(sel) != std::string::npos || sel.find(line) != std::string::npos) return Reveal(line);
    return false;
}

// Only control messages with LParam 0 are handled here: the finder's ids first, then the tab and
// button ranges. Everything else goes on to TuForm.
void TInspectorForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && LParam == 0) switch (WParam) {
        case idFinderSearch:
        case idFinderCurrent:
            FinderSearch();
            return;
        case idFinderShow:
            FinderShowSelected();
            return;
        case idFinderType: {
            // The two unused kinds take no name.
            const int32_t k = FinderType->getItemIndex();
            const bool named = k != ifUnusedGlobalArrays && k != ifUnusedBuses;
            if (!named) FinderName->EVT->SetText("");
            FinderName->SetEnabled(named);
            return;
        }
        default:
            break;
        }
    if (Msg == MsgControl && LParam == 0 && WParam >= idInspectorTab0 &&
        WParam < idInspectorTab0 + TabCount) {
        SelectTab(TInspectorTab(WParam - idInspectorTab0));
        return;
    }
    if (Msg == MsgControl && LParam == 0 && WParam >= idGAButton0 && WParam < idGAButton0 + GAButtonCount) {
        AskGlobalArray(int32_t(WParam - idGAButton0));
        return;
    }
    TuForm::CallBack(Sender, Msg, WParam, LParam);
}

// The window is hidden, not destroyed, so its lists stay and still take console and error lines.
// The timers must be updated after the hiding, because they depend on visibility.
void TInspectorForm::CancelEsc() {
    if (!Form().Visible()) return;
    Form().Hide();
    UpdateTimers();
}

void ToggleInspector() {
    // The pointer is not lost: the constructor stores the new form in gInspector.
    if (!gInspector) new TInspectorForm();
    TForm& f = gInspector->Form();
    if (f.Visible()) {
        f.Hide();
        gInspector->UpdateTimers();
        return;
    }
    // The form is made visible before SelectTab, which enables timers only for a visible window.
    // Choosing the active tab again restarts them and refreshes its contents.
    gInspector->SetVisible();
    gInspector->GASortColumn = 0; // each showing lists by name
    gInspector->SelectTab(gInspector->ActiveTab());
    f.BringToFront();
}

void ToggleInspectorConsole() {
    ToggleInspector();
    // Done also when the toggle has just hidden the window, so the next showing opens on the
    // console.
    gInspector->SelectTab(itConsole);
}

void ToggleInspectorLog() {
    ToggleInspector();
    // After hiding, the log's timer has to be stopped separately.
    if (gInspector->Form().Visible())
        gInspector->SelectTab(itLog);
    else
        gInspector->StopLog();
}

bool IsInspectorLogOn() {
    return gInspector && gInspector->ActiveTab() == itLog && gInspector->Form().Visible();
}

namespace {

// The main form's inspector and console commands.
class TInspectorPanel : public TuPanelIntf {
  public:
    explicit TInspectorPanel(bool AConsole) : FConsole(AConsole) {}
    bool GetVisible() const override { return gInspector && gInspector->Form().Visible(); }
    void SetVisible(bool V) override {
        // The functions called here toggle, so they run only when the wanted state differs from
        // the present one. Both panels stand for the same window and report the same visibility.
        if (V != GetVisible()) FConsole ? ToggleInspectorConsole() : ToggleInspector();
    }

  private:
    bool FConsole;
};

} // namespace

// Panels that already have a factory keep it. Neither factory creates the window; that happens at
// the first toggle.
void InstallInspectorForm() {
    TMainFormPanelFactories& f = MainFormPanelFactories();
    if (!f.Panels["InspectorForm"])
        f.Panels["InspectorForm"] = [](TMainForm&) { return std::make_unique<TInspectorPanel>(false); };
    if (!f.Panels["ConsolePanel"])
        f.Panels["ConsolePanel"] = [](TMainForm&) { return std::make_unique<TInspectorPanel>(true); };
    // Works on a copy of the present hooks, so the ones not replaced here keep their values when
    // it is set back.
    TTraceHooks h = GetTraceHooks();
    // The console fills from the moment the window exists, shown or not.
    h.ConsoleTraceOn = [] { return gInspector != nullptr; };
    h.AddToConsole = [](const std::string& AText) {
        if (gInspector) gInspector->PostConsoleLine(AText);
    };
    h.AddToErrors = [](const std::string& AText) {
        if (gInspector) gInspector->PostErrorLine(AText);
    };
    SetTraceHooks(h);
    // Set once, before the engine runs; it queues only while the watch tab is shown.
    GlobalArrayWatchRefresh() = &TInspectorForm::AddWatch;
}

} // namespace tarvo
