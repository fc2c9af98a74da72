#include "app/mainform/fInspector.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app/mainform/fMain.h"
#include "controls/base/uControlMessages.h"
#include "controls/panels/uPanel.h"
#include "controls/standard/uButton.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uLists.h"
#include "core/services/uIDList.h"
#include "engine/modules/uModule.h"
#include "engine/modules/uModuleOwner.h"
#include "engine/patch/uPatch.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiTimer.h"

namespace tarvo {

namespace {

constexpr size_t MaxMemoLines = 2000;
constexpr intptr_t idInspectorTab0 = 0xFB10;
const char* const TabCaptions[] = {"Finder", "Errors", "Console", "Log"};

TInspectorForm* gInspector = nullptr;

std::string ClassOf(const TuComponent* C) {
    std::string name = C->ClassName();
    if (name.starts_with("Tpg")) name.erase(0, 3);
    return name;
}

// Three spaces and the captions of the patches that hold the module, outermost first.
std::string PatchPath(TuModule* M) {
    std::string path;
    for (TuModuleOwner* p = M->Patch(); p; p = p->getParentPatch() == p ? nullptr : p->getParentPatch()) {
        TuControlBase* pc = p->PatchControl();
        path = (pc ? pc->GetCaption() : std::string("?")) + (path.empty() ? "" : " > " + path);
    }
    return path.empty() ? path : "   " + path;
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

TInspectorForm::TInspectorForm() : TuForm(nullptr), FLogTimer(std::make_unique<TUiTimer>()) {
    TForm& F = Form();
    F.SetCaption("Inspector");
    F.SetBorderStyle(TFormBorderStyle::SizeToolWin);
    F.SetFormStyle(TFormStyle::StayOnTop);
    F.SetClientSize(1056, 656);
    TuComponent* host = backPanel ? static_cast<TuComponent*>(backPanel) : this;
    const TCallBackProc cb = MakeCallBack<&TInspectorForm::CallBack>(this);
    for (int32_t i = 0; i < 4; ++i) {
        TuButton* b = TuButton::CreateButton(host, TabCaptions[i], 4 + 82 * float(i), 4, false);
        b->CallBackProc = cb;
        b->CallBackID = idInspectorTab0 + i;
        b->SetVisible(true);
        FTabButtons.push_back(b);
    }
    FView = std::make_unique<TMemo>(&F);
    FView->SetBounds({4, 24, 1052, 652});
    FView->SetFontFamily("Courier New");
    FView->SetWordWrap(false);
    FLogTimer->SetInterval(2000);
    FLogTimer->SetEnabled(false);
    FLogTimer->OnTimer = [this](TUiTimer*) {
        if (Form().Visible()) RefreshLog();
    };
    gInspector = this;
}

TInspectorForm::~TInspectorForm() {
    FLogTimer->SetEnabled(false);
    if (gInspector == this) gInspector = nullptr;
}

TInspectorForm* InspectorForm() {
    return gInspector;
}

void TInspectorForm::AddToConsole(const std::string& AText) {
    if (IsMainThread()) {
        AppendConsole(AText);
        return;
    }
    QueueOnMainThread([AText] {
        if (gInspector) gInspector->AppendConsole(AText);
    });
}

void TInspectorForm::AddToErrors(const std::string& AText) {
    if (IsMainThread()) {
        AppendError(AText);
        return;
    }
    QueueOnMainThread([AText] {
        if (gInspector) gInspector->AppendError(AText);
    });
}

void TInspectorForm::AppendConsole(const std::string& AText) {
    if (!ConsoleFilter.empty() &&
        UpperCaseASCII(AText).find(UpperCaseASCII(ConsoleFilter)) == std::string::npos)
        return;
    AppendLine(FConsole, AText);
    if (FTab == itConsole) ShowTabSoon();
}

void TInspectorForm::AppendError(const std::string& AText) {
    if (AText == FLastErrorLine) return; // no repeats in a row
    AppendLine(FErrors, AText);
    FLastErrorLine = AText;
    if (FTab == itErrors) ShowTabSoon();
}

std::vector<std::string> TInspectorForm::Find(const std::string& AName, int32_t AKind,
                                              bool ACurrentPatchOnly) {
    FFound.clear();
    FFoundObjects.clear();
    const std::string s = UpperCaseASCII(AName);
    TuIDList* reg = GetGlobalIDList();
    if (!reg) return FFound;
    TuSmallList<TuComponent*> all;
    if (AKind == ifObjectByID) {
        int64_t id = 0;
        TuComponent* c = nullptr;
        if (TextToInt64(TrimControls(AName), id) && reg->findByID(id, c) && c) {
            FFoundObjects.push_back(c);
            auto* ctl = dynamic_cast<TuControlBase*>(c);
            FFound.push_back(UpperCaseASCII(ctl ? ctl->GetCaption() : ClassOf(c)) + " [order=0]");
        }
        return FFound;
    }
    if (AKind != ifModules) return FFound;
    reg->findAllClasses<TuModule>(all);
    TuModuleOwner* current = nullptr;
    if (ACurrentPatchOnly)
        if (TMainForm* m = TheMainForm(); m && m->PatchMainPanel)
            current = static_cast<TuPatch*>(m->PatchMainPanel->GetCurrentPatch());
    for (int32_t i = 0; i < all.Count(); ++i) {
        auto* m = dynamic_cast<TuModule*>(all[i]);
        FFoundObjects.push_back(all[i]);
        if (!m || !IsLive(m)) continue;
        const std::string d = UpperCaseASCII(ClassOf(m));
        if (d.find(s) == std::string::npos && UpperCaseASCII(m->GetCaption()).find(s) == std::string::npos)
            continue;
        if (ACurrentPatchOnly && m->Patch() != current) continue;
        FFound.push_back(d + PatchPath(m) + " [order=" + std::to_string(i) + "]");
    }
    std::sort(FFound.begin(), FFound.end());
    return FFound;
}

bool TInspectorForm::Reveal(const std::string& ALine) {
    const size_t at = ALine.rfind("[order=");
    if (at == std::string::npos || ALine.back() != ']') return false;
    int64_t i = 0;
    if (!TextToInt64(ALine.substr(at + 7, ALine.size() - at - 8), i) || i < 0 ||
        i >= int64_t(FFoundObjects.size()))
        return false;
    auto* c = dynamic_cast<TuControlBase*>(FFoundObjects[size_t(i)]);
    if (!c || !IsLive(c)) return false;
    auto* m = dynamic_cast<TuModule*>(c->GetModuleParent() ? c->GetModuleParent() : c);
    if (!m || !m->Patch()) {
        TraceWarning("this object is not in a patch : " + c->ClassName());
        return false;
    }
    c->FindInPatch();
    return true;
}

void TInspectorForm::SelectTab(TInspectorTab ATab) {
    FTab = ATab;
    if (ATab == itLog) {
        RefreshLog();
        FLogTimer->SetEnabled(true);
    }
    ShowTab();
}

void TInspectorForm::StopLog() {
    FLogTimer->SetEnabled(false);
}

void TInspectorForm::RefreshLog() {
    std::ifstream in(CurrentLogFileName(), std::ios::binary);
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str() == FLog) return;
    FLog = text.str();
    if (FTab == itLog) ShowTab();
}

std::string TInspectorForm::ViewText() const {
    switch (FTab) {
    case itFinder:
        return JoinLines(FFound);
    case itErrors:
        return JoinLines(FErrors);
    case itConsole:
        return JoinLines(FConsole);
    case itLog:
        return FLog;
    }
    return {};
}

void TInspectorForm::ShowTabSoon() {
    // A burst of lines refreshes the view once.
    if (FViewPending) return;
    FViewPending = true;
    QueueOnMainThread([] {
        if (gInspector) gInspector->ShowTab();
    });
}

void TInspectorForm::ShowTab() {
    FViewPending = false;
    if (!FView) return;
    FView->SetText(ViewText());
    FView->ResetSelection(); // the caret on the last line
    if (Form().Visible()) FView->Show();
}

void TInspectorForm::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (Msg == MsgControl && LParam == 0 && WParam >= idInspectorTab0 && WParam < idInspectorTab0 + 4) {
        SelectTab(TInspectorTab(WParam - idInspectorTab0));
        return;
    }
    TuForm::CallBack(Sender, Msg, WParam, LParam);
}

void ToggleInspector() {
    if (!gInspector) new TInspectorForm();
    TForm& f = gInspector->Form();
    if (f.Visible()) {
        f.Hide();
        return;
    }
    gInspector->SetVisible();
    gInspector->SelectTab(gInspector->ActiveTab());
    f.BringToFront();
}

void ToggleInspectorConsole() {
    ToggleInspector();
    gInspector->SelectTab(itConsole);
}

void ToggleInspectorLog() {
    ToggleInspector();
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
        if (V != GetVisible()) FConsole ? ToggleInspectorConsole() : ToggleInspector();
    }

  private:
    bool FConsole;
};

} // namespace

void InstallInspectorForm() {
    TMainFormPanelFactories& f = MainFormPanelFactories();
    if (!f.Panels["InspectorForm"])
        f.Panels["InspectorForm"] = [](TMainForm&) { return std::make_unique<TInspectorPanel>(false); };
    if (!f.Panels["ConsolePanel"])
        f.Panels["ConsolePanel"] = [](TMainForm&) { return std::make_unique<TInspectorPanel>(true); };
    TTraceHooks h = GetTraceHooks();
    // The console fills from the moment the window exists, shown or not.
    h.ConsoleTraceOn = [] { return gInspector != nullptr; };
    h.AddToConsole = [](const std::string& AText) {
        if (gInspector) gInspector->AddToConsole(AText);
    };
    h.AddToErrors = [](const std::string& AText) {
        if (gInspector) gInspector->AddToErrors(AText);
    };
    SetTraceHooks(h);
}

} // namespace tarvo
