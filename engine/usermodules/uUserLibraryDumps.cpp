// The console dumps of TuUserLibrary: what a library bound, how it described
// itself and each of its parameters, for whoever debugs a library with the
// inspector's console on.
#include <string>

#include "core/base/uBasicUtils.h"
#include "core/log/uTrace.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {

namespace {

// A null pointer becomes an empty string, since building a std::string from null is undefined. The
// label is still printed, so a text the library left out shows as a blank after its "=".
std::string Text(const char* s) {
    return s ? std::string(s) : std::string();
}

std::string Num(double v) {
    return FloatToStrGeneral(v);
}

} // namespace

// Each row pairs a label with one entry of E, and the row says "Ok" when the pointer is not null,
// "No" otherwise. That tells whether the entry was bound, not whether calling it works. The rows
// are written out by hand, so an entry newly added to E stays out of the dump until it gets a row
// here.
void TuUserLibrary::DumpBindings(const std::string& FName) const {
    if (!IsConsoleTraceOn()) return;
    ConsoleTrace("User Module       : " + FName);
    ConsoleTrace(" SDKVersion       : " + std::to_string(SDKversion));
    // The entries have different signatures, so they are cast to one pointer type to fit in a
    // single column. The cast pointers are only compared with null and never called.
    const struct {
        const char* label;
        const void* entry;
    } lines[] = {
        {" Create           : ", reinterpret_cast<const void*>(E.FCreate)},
        {" Destroy          : ", reinterpret_cast<const void*>(E.FDestroy)},
        {" GetParamInfo     : ", reinterpret_cast<const void*>(E.FGetParamInfo)},
        {" Process          : ", reinterpret_cast<const void*>(E.FProcess)},
        {" ProcessVideo     : ", reinterpret_cast<const void*>(E.FProcessVideo)},
        {" SetEvtAddress    : ", reinterpret_cast<const void*>(E.FSetEventAddress)},
        {" GetChunkLen      : ", reinterpret_cast<const void*>(E.FGetChunkLen)},
        {" SetChunk         : ", reinterpret_cast<const void*>(E.FSetChunk)},
        {" GetChunk         : ", reinterpret_cast<const void*>(E.FGetChunk)},
        {" Paint            : ", reinterpret_cast<const void*>(E.FPaint)},
        {" AfterLoading     : ", reinterpret_cast<const void*>(E.FAfterLoading)},
        {" InitModule       : ", reinterpret_cast<const void*>(E.FInitModule)},
        {" GetModuleInfo    : ", reinterpret_cast<const void*>(E.FGetModuleInfo)},
        {" CallBack         : ", reinterpret_cast<const void*>(E.FCallBack)},
        {" MouseMove        : ", reinterpret_cast<const void*>(E.FMouseMove)},
        {" MouseDown        : ", reinterpret_cast<const void*>(E.FMouseDown)},
        {" MouseUp          : ", reinterpret_cast<const void*>(E.FMouseUp)},
        {" MouseWheel       : ", reinterpret_cast<const void*>(E.FMouseWheel)},
        {" MouseMoveMulti   : ", reinterpret_cast<const void*>(E.FMouseMoveMulti)},
        {" MouseDownMulti   : ", reinterpret_cast<const void*>(E.FMouseDownMulti)},
        {" MouseUpMulti     : ", reinterpret_cast<const void*>(E.FMouseUpMulti)},
        {" OpenEditor       : ", reinterpret_cast<const void*>(E.FOpenEditor)},
        {" BringToFront     : ", reinterpret_cast<const void*>(E.FBringToFront)},
        {" CloseEditor      : ", reinterpret_cast<const void*>(E.FCloseEditor)},
        {" ResizeEditor      : ", reinterpret_cast<const void*>(E.FResizeEditor)},
        {" Resize           : ", reinterpret_cast<const void*>(E.FResize)},
        {" SDKVersion       : ", reinterpret_cast<const void*>(E.FGetSDKVersion)},
        {" CreateSettings   : ", reinterpret_cast<const void*>(E.FCreateSettings)},
        {" CreateCommands   : ", reinterpret_cast<const void*>(E.FCreateCommands)},
        {" SettingsHasChanged : ", reinterpret_cast<const void*>(E.FSettingsHasChanged)},
        {" OnBlocSizeChange : ", reinterpret_cast<const void*>(E.FOnBlocSizeChange)},
        {" OnSampleRateChng : ", reinterpret_cast<const void*>(E.FOnSampleRateChange)},
        {" MidiSendOut      : ", reinterpret_cast<const void*>(E.FMidiSendOut)},
        {" MidiSendOutArray : ", reinterpret_cast<const void*>(E.FMidiSendOutArray)},
        {" MidiSysexSendOut : ", reinterpret_cast<const void*>(E.FMidiSysexSendOut)},
        {" DMXSendOut : ", reinterpret_cast<const void*>(E.FDMXSendOut)},
        {" Randomize : ", reinterpret_cast<const void*>(E.FRandomize)},
        {" Reset : ", reinterpret_cast<const void*>(E.FReset)},
        {" SetQuickColor : ", reinterpret_cast<const void*>(E.FSetQuickColor)},
    };
    // The labels carry their own padding and colon, so nothing is put between label and answer: a
    // null E.FReset gives " Reset : No".
    for (const auto& l : lines)
        ConsoleTrace(std::string(l.label) + (l.entry ? "Ok" : "No"));
}

// Reads the library's own char pointers straight from ModuleInfo, so the texts must still be in
// memory and null-terminated when this is called. With the console off the method returns before
// following one of them.
void TuUserLibrary::DumpModuleInfo() const {
    if (!IsConsoleTraceOn()) return;
    const TSDKModuleInfo& I = ModuleInfo;
    ConsoleTrace(" Name = " + Text(I.Name));
    ConsoleTrace(" Description = " + Text(I.Description));
    ConsoleTrace(" ModuleType = " + std::to_string(I.ModuleType));
    // Colours come out in decimal: 0xFF0000 reads as 16711680.
    ConsoleTrace(" Color = " + std::to_string(I.BackColor));
    ConsoleTrace(" Height = " + Num(I.DefaultHeight));
    ConsoleTrace(" Width = " + Num(I.DefaultWidth));
    ConsoleTrace(" QueryListString = " + Text(I.QueryListString));
    ConsoleTrace(" QueryListValues = " + Text(I.QueryListValues));
    ConsoleTrace(" QueryListDefaultIdx = " + std::to_string(I.QueryListDefaultIdx));
    // Both query groups are printed as they stand in ModuleInfo, without clamping the default or
    // ordering the limits, so an odd range stays visible here.
    ConsoleTrace(" QueryLabel1 = " + Text(I.QueryLabel1));
    ConsoleTrace(" QueryMin1 = " + std::to_string(I.QueryMinValue1));
    ConsoleTrace(" QueryMax1 = " + std::to_string(I.QueryMaxValue1));
    ConsoleTrace(" QueryDefault1 = " + std::to_string(I.QueryDefaultValue1));
    ConsoleTrace(" QueryLabel2 = " + Text(I.QueryLabel2));
    ConsoleTrace(" QueryMin2 = " + std::to_string(I.QueryMinValue2));
    ConsoleTrace(" QueryMax2 = " + std::to_string(I.QueryMaxValue2));
    ConsoleTrace(" QueryDefault2 = " + std::to_string(I.QueryDefaultValue2));
}

// Numbers and flags come from P.Info, while the texts come from the strings held in P itself,
// which is why they need no null check through Text.
void TuUserLibrary::DumpParam(const TUserParam& P) const {
    if (!IsConsoleTraceOn()) return;
    const TSDKParamInfo& I = P.Info;
    // Truth values as the library gave them.
    auto b = [](int32_t v) { return std::to_string(v); };
    ConsoleTrace("  Create User module parameter : " + P.Caption);
    // The raw kind number. CreateFader makes a gain slider for a kind it does not know, so this
    // number explains a slider that turns up where another control was expected.
    ConsoleTrace("   Type         : " + std::to_string(I.ParamType));
    ConsoleTrace("   Caption      : " + P.Caption);
    // Flags keep their number instead of becoming yes or no: a library may send 1 or -1 for true,
    // and CreateFader takes both as true because it tests against zero.
    ConsoleTrace("   IsInput      : " + b(I.IsInput));
    ConsoleTrace("   IsOutput     : " + b(I.IsOutput));
    // CreateFader hands Color to the control for ptColor only and does not read OffColor, so a
    // value here need not show on the control.
    ConsoleTrace("   Color        : " + std::to_string(I.Color));
    ConsoleTrace("   OffColor     : " + std::to_string(I.OffColor));
    ConsoleTrace("   MinValue     : " + Num(I.MinValue));
    ConsoleTrace("   MaxValue     : " + Num(I.MaxValue));
    ConsoleTrace("   DefaultValue : " + Num(I.DefaultValue));
    ConsoleTrace("   Symbol       : " + P.Symbol);
    ConsoleTrace("   Format       : " + P.Format);
    ConsoleTrace("   ListBoxStr   : " + P.ListBoxStrings);
    ConsoleTrace("   TextValue    : " + P.TextValue);
    ConsoleTrace("   ReadOnly     : " + b(I.ReadOnly));
    // With a number other than cbMainQueue, cbDirect or cbAsyncQueue, CreateFader installs no
    // callback for the parameter.
    ConsoleTrace("   CallBack     : " + std::to_string(I.CallBackType));
    ConsoleTrace("   DontSave     : " + b(I.DontSave));
    ConsoleTrace("   IsSeparator  : " + b(I.IsSeparator));
    // Blank when the library gave no name; CreateFader then leaves the control's own SavedName in
    // place.
    ConsoleTrace("   SavedName    : " + P.SavedName);
    ConsoleTrace("   IsInvisible  : " + b(I.IsInvisible));
}

} // namespace tarvo
