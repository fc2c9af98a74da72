// File names taken apart (folder, name, extension) or stripped of their
// extension, on one path or a comma text of paths; colour arrays added with
// saturation or dimmed by levels; and Connected, which shows whether a
// panel-level patch cord reaches the top-level patch of the module.
#include <algorithm>
#include <cmath>

#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uPatchModel.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

namespace {

// The folder without its closing '/', or "/" for a file at the root; empty
// without any '/'.
std::string ExtractPath(const std::string& s) {
    const size_t i = s.rfind('/');
    if (i == std::string::npos) return "";
    if (i > 0 && s[i - 1] != '/') return s.substr(0, i);
    return s.substr(0, i + 1);
}

using TNameFn = std::string (*)(const std::string&);

struct TNameRow {
    int32_t Num;
    const char* ClassName;
    const char* Caption;
    const char* Family; // the module browser's folder
    TNameFn Fn;
};

const TNameRow NameRows[] = {
    {490, "TpgFilename_Extract_Path", "Extract Path", "Texts", ExtractPath},
    {491, "TpgFilename_Extract_Extension", "Extract File Ext", "Texts", uFileGetExt},
    {492, "TpgFilename_Extract_Name", "Extract File Name", "Texts", uFileExtractName},
    {493, "TpgFilename_Delete_Extension", "Del File Ext", "Texts", uFileRemoveExt},
};

// One path gives its result as it is; no path or several give a comma text.
class TpgFilenameOperator : public TpgOperator_1_1_String {
  public:
    TpgFilenameOperator(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract,
                        const TNameRow* ARow)
        : TpgOperator_1_1_String(AOwner, L, T, Q1, Q2, AAbstract), Row(ARow) {}
    void CreateControls() override {
        TpgOperator_1_1_String::CreateControls();
        SetBackColor(Palette(clTextModuleColor));
        SetPureCompute();
    }
    void Compute() override {
        std::vector<std::string> items = SplitCommaText(In1->EVT->GetText(), true);
        if (items.size() == 1) {
            Out1->EVT->SetText(Row->Fn(items[0]));
            return;
        }
        for (std::string& s : items)
            s = Row->Fn(s);
        Out1->EVT->SetText(items.empty() ? std::string() : JoinCommaText(items, true));
    }

  private:
    const TNameRow* Row;
};

TAlphaColor AddColorsSaturated(TAlphaColor a, TAlphaColor b) {
    TAlphaColor r = 0xFF000000u;
    for (int sh = 0; sh <= 16; sh += 8)
        r |= std::min<uint32_t>(255, ((a >> sh) & 0xFF) + ((b >> sh) & 0xFF)) << sh;
    return r;
}

// A level as 0..255 (rounded, halves to even; NaN counts as 0).
uint32_t LevelByte(float v) {
    const double p = static_cast<double>(v) * 255.0;
    if (!(p > 0)) return 0;
    return static_cast<uint32_t>(std::nearbyint(std::min(255.0, p)));
}

// Red, green and blue scaled by d/256; alpha kept.
TAlphaColor DimColor(TAlphaColor c, uint32_t d) {
    TAlphaColor r = c & 0xFF000000u;
    for (int sh = 0; sh <= 16; sh += 8)
        r |= ((d * ((c >> sh) & 0xFF)) >> 8) << sh;
    return r;
}

class TpgColor_Array_Add : public TpgOperator_2_1 {
  public:
    using TpgOperator_2_1::TpgOperator_2_1;
    void CreateControls() override {
        TpgOperator_2_1::CreateControls();
        SetBackColor(Palette(clColorModuleColor));
        const char* capts[] = {"color array 1", "color array 2", "color array out"};
        TuFader* fs[] = {In1, In2, Out1};
        for (int k = 0; k < 3; ++k) {
            fs[k]->SetFlowType(COLOR);
            fs[k]->ShowValue = LongBoolFalse;
            fs[k]->SetCaption(capts[k]);
        }
        SetPureCompute();
    }
    // The shorter array repeats to the length of the longer; an empty array
    // passes the other unchanged.
    void Compute() override {
        const TEVT& a = *In1->EVT;
        const TEVT& b = *In2->EVT;
        TEVT& out = *Out1->EVT;
        if (a.Flen > 0 && b.Flen > 0) {
            const int32_t n = std::max(a.Flen, b.Flen);
            out.setLen(n);
            for (int32_t i = 0; i < n; ++i)
                out.SetRawCell(i, AddColorsSaturated(a.RawCell(i % a.Flen), b.RawCell(i % b.Flen)));
        } else if (a.Flen > 0) {
            a.copyto(out);
        } else {
            b.copyto(out);
        }
    }
};

class TpgColor_Array_Mult : public TpgColor_Array_Add {
  public:
    using TpgColor_Array_Add::TpgColor_Array_Add;
    void CreateControls() override {
        TpgColor_Array_Add::CreateControls();
        In2->SetFlowType(ARRAY);
        In2->SetCaption("dimmer array");
    }
    // The outlet has the length of the colours; the levels repeat.
    void Compute() override {
        const TEVT& a = *In1->EVT;
        const TEVT& d = *In2->EVT;
        TEVT& out = *Out1->EVT;
        if (d.Flen <= 0) {
            a.copyto(out);
            return;
        }
        out.setLen(a.Flen);
        for (int32_t i = 0; i < a.Flen; ++i)
            out.SetRawCell(i, DimColor(a.RawCell(i), LevelByte(d.Pvalue[i % d.Flen])));
    }
};

class TpgModular_Connected : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override {
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        Connected = TuSwitch::CreateRightLed<TuOpSwitch>(this, "connected", 0, 0);
        registerControl(Connected, false, true, true);
        Connected->SetEnabled(false);
    }
    void Process() override {
        const TPatchModel* root = RootPatchOf(*this);
        const bool on = root && root->ModularTletConnected.load(std::memory_order_acquire);
        TEVT& e = *Connected->EVT;
        if (e.StorageLen() < 1) e.setLen(1);
        e.Pvalue[0] = on ? 1.0f : 0.0f;
    }
    TuSwitch* Connected = nullptr;
};

} // namespace

void FilenameColorArrayKinds(std::vector<TModuleKind>& Out) {
    for (const TNameRow& r : NameRows)
        AddKind<TpgFilenameOperator>(Out, {r.Num, r.ClassName, r.Caption, r.Family}, &r);
    AddKind<TpgColor_Array_Add>(Out, {586, "TpgColor_Array_Add", "+ Color", "Colors"});
    AddKind<TpgColor_Array_Mult>(Out, {587, "TpgColor_Array_Mult", "* Color", "Colors"});
    AddKind<TpgModular_Connected>(Out, {638, "TpgModular_Connected", "Connected", "Patch"});
}

} // namespace tarvo
