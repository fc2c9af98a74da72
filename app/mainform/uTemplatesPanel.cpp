/*
 * Offers the templates that fit the current situation and runs the chosen one. CreateTemplateList
 * builds one entry per fitting record and shows the panel; a press returns through CallBack, where
 * the id alone tells whether it is a template index or a line of the modules catalogue. The
 * records are read once and cached, and since entries refer to them by index, rereading the
 * folders has to drop the entries too. Modal callers get their answer through the variable
 * TEMPLATE_RESULT. MakeTemplatesPanel connects the panel to the patch editor, the document and the
 * grid through global function slots.
 */
#include "app/mainform/uTemplatesPanel.h"

#include <algorithm>
#include <exception>

#include "app/form/uForm.h"
#include "app/grid/uGridPanel.h"
#include "app/mainform/fMain.h"
#include "app/mainform/uCaption.h"
#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uGlobals.h"
#include "engine/commands/uInternalMessages.h"
#include "engine/commands/uInternalVars.h"
#include "engine/commands/uTemplates.h"
#include "engine/editor/uPatchDropTable.h"
#include "engine/editor/uPatchEditorServices.h"
#include "engine/editor/uPatchVisual.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uDocumentServices.h"
#include "engine/usermodules/uModuleFiles.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

constexpr float EntryHeight = 15, EntryStep = 16, MenuWidth = 240, MenuMaxHeight = 600;
// The panel that the free functions and slots work on. They look it up at each call instead of
// keeping a pointer, so they find null once it is destroyed.
TuTemplatesPanel* gPanel = nullptr;

bool Alive(const TuControlBase* C) {
    // The order matters: IsDestroyed reads the object, so it is asked only after IsLive has
    // accepted the pointer.
    return C && IsLive(C) && !C->IsDestroyed();
}

std::string IconOfPath(const std::string& Path) {
    // A path without a dot gives an empty extension and ends at the module icon. The case is
    // ignored, so "A.PAT" is a patch.
    const std::string ext = LowerCaseASCII(
        Path.substr(Path.find_last_of('.') == std::string::npos ? Path.size() : Path.find_last_of('.') + 1));
    if (ext == "fastscript") return "script ico.png";
    if (ext == "pat") return "patch ico.png";
    if (ext == "tarvo-subpatch") return "subpatch ico.png";
    if (ext == "tarvo-procedure") return "procedure ico.png";
    // A prefix test: an extension that merely begins with "usr" counts as well.
    if (ext.rfind("usr", 0) == 0) return "user ico.png";
    return "module ico.png";
}

} // namespace

TuTemplatesPanel::TuTemplatesPanel(TuComponent* AOwner, float L, float T, float W, float H)
    : TuPanel(AOwner, L, T, W, H) {
    FHelpKey = "templates-panel";
    SetShowHeader(false);
    SetShowCaption(false);
    SetBackColor(Palette(clVeryLitePanelBack));
    SetCanShow(true);
    SetVisible(false);
    gPanel = this;
    // Nothing lists a template before the start's first idle moment: the
    // folders are read just after it, unless a first use comes sooner.
    UiApplication::RunAfterFirstIdle([] {
        // Called only to fill the cache; the result is not needed. The panel may be gone by then,
        // hence the lookup.
        if (TuTemplatesPanel* t = TemplatesPanel()) t->TabTemplates();
    });
}

TuTemplatesPanel::~TuTemplatesPanel() {
    // If a newer panel has registered itself meanwhile, its entry is left alone.
    if (gPanel == this) gPanel = nullptr;
}

TuTemplatesPanel* TemplatesPanel() {
    return gPanel;
}

void TuTemplatesPanel::ClearSearchEntries() {
    // The entries are child controls that may have been freed elsewhere, so each is tested before
    // Free.
    for (TuControlBase* c : FSearchEntries)
        if (Alive(c)) c->Free();
    FSearchEntries.clear();
}

void TuTemplatesPanel::ClearEntries() {
    for (TuControlBase* c : TemplatesMenus)
        if (Alive(c)) c->Free();
    TemplatesMenus.clear();
    ClearSearchEntries();
    for (TuControlBase* c :
         {static_cast<TuControlBase*>(faderQuickSearch), static_cast<TuControlBase*>(Separator)})
        if (Alive(c)) c->Free();
    // QuickSearch and CallBack test this pointer to know whether a search field exists, so it must
    // not outlive the control.
    faderQuickSearch = nullptr;
    Separator = nullptr;
}

void TuTemplatesPanel::ScanTemplates() {
    // The entries go first because their ids are indexes into the list about to be replaced.
    ClearEntries();
    FRead = false;
    TabTemplates();
}

const std::vector<TTemplateRec>& TuTemplatesPanel::TabTemplates() {
    // A flag of its own, not a test for an empty list: folders without templates would otherwise
    // be read again at each call. It is set after the scan, so a scan that throws is tried again.
    if (!FRead) {
        FTemplates = ScanTemplateFolders(TemplateFolders());
        FRead = true;
    }
    return FTemplates;
}

// The pointers lead into the cached list and are valid only until the next ScanTemplates.
std::vector<const TTemplateRec*> TuTemplatesPanel::Refused() {
    std::vector<const TTemplateRec*> r;
    for (const TTemplateRec& t : TabTemplates())
        if (!t.Error.empty()) r.push_back(&t);
    return r;
}

TuControlBase* TuTemplatesPanel::AddEntry(const std::string& Caption, const std::string& Bitmap, intptr_t Id,
                                          float Top) {
    const float w = MenuWidth - 2 * ReorganizeMargin;
    // The caption "-" makes a separator line instead of a button. CreateTemplateList relies on
    // this type when it casts the result to TuCaption.
    if (Caption == "-") {
        auto* line = new TuCaption(this, "", ReorganizeMargin, Top);
        line->ShowLed = 0;
        line->SetHeight(EntryHeight);
        line->SetWidth(w);
        line->SetVisible(true);
        return line;
    }
    auto* b = TuButton::CreateButton(this, Caption, ReorganizeMargin, Top, false);
    b->SetHeight(EntryHeight);
    b->SetWidth(w);
    b->SetUserBackGroundBitmapName1(Bitmap.empty() ? "module ico.png" : Bitmap);
    b->BackGroundBitmapFitSize = 0;
    b->CaptionHAlignment = 1;
    b->CanBeSelected = 0;
    b->CallBackProc = MakeCallBack<&TuTemplatesPanel::CallBack>(this);
    // Comes back as WParam in CallBack and is the only link from the button to what it stands for.
    b->CallBackID = Id;
    b->SetVisible(true);
    return b;
}

// Returns true when the list was shown or the choice was settled without it, and false when
// nothing fits and no search is wanted, or when an exception was caught. With AShowModal it
// returns only after the panel has closed.
bool TuTemplatesPanel::CreateTemplateList(TuForm* AForm, float X, float Y, bool AdvancedMode, int64_t UID,
                                          bool AShowModal, const std::string& AUserString,
                                          bool AShowSearchField, TuPatch* ACurrentPatch) {
    try {
        const TTemplateSituation situation = CurrentTemplateSituation(AUserString);
        SetCaption(tarvo::Translate(situation.OnWire == 1 ? "caption_insert_object" : "caption_add_object"));
        CurrentUID = UID;
        CurrentPatch = ACurrentPatch;
        // In this mode the folders are read again at each opening, so edited templates show up
        // without a restart. Both branches remove the entries of the previous opening.
        if (ExpertPolicy.GodMode.IsOn())
            ScanTemplates();
        else
            ClearEntries();
        const std::vector<int32_t> fit = FittingTemplates(TabTemplates(), situation);
        if (fit.empty() && !AShowSearchField) return false;
        // Without AdvancedMode the first fitting template runs unasked, and a single one runs even
        // with it. If nothing fits, the index is -1, which RunTemplate ignores.
        if (!AdvancedMode || fit.size() == 1) {
            RunTemplate(fit.empty() ? -1 : fit.front(), UID);
            return true;
        }
        BeginUpdate();
        float top = ReorganizeMargin;
        for (int32_t i : fit) {
            const TTemplateRec& t = FTemplates[size_t(i)];
            // Caught per entry, so one that fails does not cost the rest. The position advances
            // only after success, which leaves no gap.
            try {
                TemplatesMenus.push_back(AddEntry(t.name, t.bitmapName, i, top));
                top += EntryStep;
            } catch (const std::exception& e) {
                TraceExceptionObjProc(this, "CreateTemplateList", e);
            }
        }
        if (AShowSearchField) {
            Separator = static_cast<TuCaption*>(AddEntry("-", "", 0, top));
            top += EntryStep;
            faderQuickSearch = TuFader::CreateTextField(this, "search", "", ReorganizeMargin, top);
            faderQuickSearch->SetWidth(MenuWidth - 2 * ReorganizeMargin);
            faderQuickSearch->CallBackProc = MakeCallBack<&TuTemplatesPanel::CallBack>(this);
            faderQuickSearch->CallBackID = idTemplatesSearch;
            faderQuickSearch->SetVisible(true);
        }
        EndUpdate();
        // The separator and the search field count as two more rows. Three templates give 16 × 5 =
        // 80, or 112 with the search; QuickSearch adds the same total of 4 rows.
        const float s = AShowSearchField ? 2 : 0;
        SetWidth(MenuWidth);
        SetHeight(std::min(MenuMaxHeight, EntryStep * (float(TemplatesMenus.size()) + 2 + s)));
        if (AShowModal)
            ExecuteModal(AForm, X, Y);
        else
            Execute(AForm, X, Y);
        return true;
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "CreateTemplateList", e);
    }
    return false;
}

void TuTemplatesPanel::Execute(TuForm* AForm, float X, float Y) {
    TuForm* f = AForm ? AForm : ApplicationMainForm();
    // With a live back panel the mouse position replaces X and Y, so the arguments count only when
    // there is none.
    if (f && f->backPanel && IsLive(f->backPanel)) {
        if (Parent() != f->backPanel) SetParent(f->backPanel);
        X = f->MousePosX;
        Y = f->MousePosY;
    }
    SetLeftTop(X, Y);
    SetVisible(true);
    BringToFront();
    KeepControlInParent(this);
}

void TuTemplatesPanel::ExecuteModal(TuForm* AForm, float X, float Y) {
    // Reset first, so a panel that is closed without a choice does not leave the answer of an
    // earlier one.
    SetIntegerVar("TEMPLATE_RESULT", -1);
    Execute(AForm, X, Y);
    // Waits by handling messages here until the panel is hidden. Those messages may also destroy
    // the panel, so Alive comes before GetVisible, and again before the parent is touched below.
    while (Alive(this) && GetVisible()) {
        ProcessMessages();
        if (TMainForm* m = TheMainForm()) m->ProcessMessagesQueues(true);
    }
    // Execute may have moved the panel into another form; it goes back to the main form's back
    // panel.
    if (TMainForm* m = TheMainForm(); m && m->backPanel && Alive(this) && Parent() != m->backPanel)
        SetParent(m->backPanel);
}

void TuTemplatesPanel::RunTemplate(int32_t AIndex, int64_t UID) {
    // -1 stands for no choice and does nothing. Another index outside the list still ends the
    // insertion for UID by sending END_TEMPLATE.
    if (AIndex == -1) return;
    SetVisible(false);
    static const TTemplateRec none{};
    // TabTemplates also makes sure that the cache is filled before FTemplates is indexed.
    const bool valid = AIndex >= 0 && AIndex < int32_t(TabTemplates().size());
    // A copy: the template's commands may make the panel scan its folders again.
    const TTemplateRec t = valid ? FTemplates[size_t(AIndex)] : none;
    // The qualifier is needed: inside the class the plain name finds this method and not the free
    // function.
    if (valid)
        tarvo::RunTemplate(t, UID);
    else
        ProcessInternalMessageText("END_TEMPLATE", UID);
    LastRunTemplate = AIndex;
}

void TuTemplatesPanel::QuickSearch(const std::string& AText) {
    ClearSearchEntries();
    // Spaces and ASCII case are ignored on both sides, so "wpa" finds "Low Pass". An empty text
    // matches each line, up to MaxTemplateEntries.
    const std::string want = LowerCaseASCII(RemoveSpaces(AText));
    const TStringList* lib = ModulesCatalogue();
    float top = (faderQuickSearch ? faderQuickSearch->GetTop() + EntryStep : ReorganizeMargin);
    if (lib)
        for (size_t i = 0; i < lib->size() && FSearchEntries.size() < size_t(MaxTemplateEntries); ++i) {
            const std::string& line = (*lib)[i];
            const std::string capt = ModulesListCaption(line);
            if (!want.empty() && LowerCaseASCII(RemoveSpaces(capt)).find(want) == std::string::npos) continue;
            // The id carries the line's index in the catalogue, not its place among the results.
            // CallBack can thus subtract the base and find the line without knowing the search.
            FSearchEntries.push_back(
                AddEntry(capt, IconOfPath(ModulesListPath(line)), idTemplatesCatalogue + intptr_t(i), top));
            top += EntryStep;
        }
    // The templates listed above the field stay: the list grows below them.
    SetHeight(std::min(MenuMaxHeight, EntryStep * (float(TemplatesMenus.size() + FSearchEntries.size()) + 4)));
}

void TuTemplatesPanel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TuPanel::CallBack(Sender, Msg, WParam, LParam);
    // The base class has handled the message first and may have destroyed the panel, so this is
    // tested before a member is used.
    if (IsDestroyed() || Msg != MsgControl) return;
    if (WParam == idTemplatesSearch) {
        if (LParam == 0 && faderQuickSearch) QuickSearch(faderQuickSearch->EVT->GetText());
        return;
    }
    // A button reports its press (0) and, before it, the mouse going down on
    // it (ncMouseDown): only the press chooses, or one click would run the
    // entry twice and place two modules.
    if (LParam != 0) return;
    // The named ids are compared before the ranges, so they win whatever their values. Below
    // idTemplatesCatalogue an id is a template index; from there on it is a catalogue line.
    if (WParam == idTemplatesClose) {
        SetIntegerVar("TEMPLATE_RESULT", -1);
        SetVisible(false);
    } else if (WParam >= 0 && WParam < idTemplatesCatalogue) {
        SetIntegerVar("TEMPLATE_RESULT", WParam);
        RunTemplate(int32_t(WParam), CurrentUID);
    } else if (WParam >= idTemplatesCatalogue && CurrentPatch && IsLive(CurrentPatch) &&
               ModulesCatalogue() &&
               WParam - idTemplatesCatalogue < intptr_t(ModulesCatalogue()->size())) {
        // The patch was remembered when the list opened and the catalogue is fetched anew, so the
        // condition checks that the patch is live and the index still in range.
        SetVisible(false);
        const std::string file =
            ModulesListPath((*ModulesCatalogue())[size_t(WParam - idTemplatesCatalogue)]);
        const float x = float(GetIntegerVar("MOUSE_X")), y = float(GetIntegerVar("MOUSE_Y"));
        // A patch its editor does not show takes the file all the same.
        if (auto* v = dynamic_cast<TuPatchVisual*>(CurrentPatch->ControlVisual()))
            v->DropFiles({file}, x, y);
        else
            DropFilesOnPatch(*CurrentPatch, {file}, x, y);
    }
}

// Creates the hidden panel under the form's back panel and fills five global slots. The lambdas
// capture nothing and look the panel up when called.
std::unique_ptr<TuPanelIntf> MakeTemplatesPanel(TMainForm& AForm) {
    auto* p = new TuTemplatesPanel(AForm.backPanel, 0, 0, MenuWidth, 100);
    // The null form makes Execute use the application's main form. The search field is offered
    // only while EMPTY_ZONE is 1.
    PatchEditorServices().CreateTemplateList = [](TuPatch* P, float X, float Y, bool Advanced, int64_t UID) {
        if (TuTemplatesPanel* t = TemplatesPanel())
            t->CreateTemplateList(nullptr, X, Y, Advanced, UID, false, "", GetIntegerVar("EMPTY_ZONE") == 1,
                                  P);
    };
    PatchEditorServices().LearnAttachment = [](int32_t Num, const std::string& Name, int32_t StartIO,
                                               uint32_t Flow, const std::string& TermName,
                                               int32_t OtherTerm) {
        LearnTemplate(AttachmentTemplate(Num, Name, StartIO, Flow, TermName, OtherTerm));
    };
    DocumentServices().SaveLearnedTemplates = [] {
        SaveAllTemplates([](float APercent) {
            // Looked up at each progress step, not once for the whole save.
            if (TMainForm* m = TheMainForm()) m->progresspc(APercent);
        });
    };
    // A fader dropped on the grid: the user's choice, waited for.
    GridFaderTemplate() = [](TuGridPanel& G, float X, float Y) -> int64_t {
        TuTemplatesPanel* t = TemplatesPanel();
        if (!t) return -1;
        // Set here as well as in ExecuteModal, because CreateTemplateList can return before it
        // gets that far and an old answer would then be read below.
        SetIntegerVar("TEMPLATE_RESULT", -1);
        t->CreateTemplateList(nullptr, X, Y, true, G.UID(), true, "GRIDFADER", false, nullptr);
        return GetIntegerVar("TEMPLATE_RESULT");
    };
    // A grid line's rack: the template of that name, run at once.
    GridRackTemplate() = [](TuGridPanel& G, const std::string& AName) {
        TuTemplatesPanel* t = TemplatesPanel();
        if (!t) return false;
        // The first usable record wins; one of the same name with an Error is passed over. The
        // record is copied for the run, because the template's commands may replace the list being
        // walked.
        for (const TTemplateRec& r : t->TabTemplates())
            if (SameTextASCII(r.name, AName) && r.Error.empty())
                return tarvo::RunTemplate(TTemplateRec(r), G.UID());
        return false;
    };
    // The wrapper gets a function that empties the same five slots. A slot added above needs its
    // line here too.
    return std::make_unique<TuControlPanelIntf>(p, [] {
        PatchEditorServices().CreateTemplateList = nullptr;
        PatchEditorServices().LearnAttachment = nullptr;
        DocumentServices().SaveLearnedTemplates = nullptr;
        GridFaderTemplate() = nullptr;
        GridRackTemplate() = nullptr;
    });
}

} // namespace tarvo
