#pragma once
// The user module of a patch: a module whose behaviour lives in a user-module
// library (TuUserLibrary). TuUserModule is the video module that holds the
// library; TpgUser makes a control for each of the library's parameters and
// forwards what happens to the module (blocks, video jobs, control changes,
// randomize, reset, settings, editor, sizes, saving and presets) to the
// library's entry of the same role.
//
// Creation: NewUserModule opens the library in the query step (onQuery), so
// the library's own creation query is asked like any module's, then makes the
// controls and runs InitModule. A library that cannot be opened, is too old or
// gives no instance leaves an empty module and resultat false.
//
// Threads: creation, controls, settings, editor, randomize, reset, saving and
// loading on the main thread (loading also on a loader thread); Process on the
// patch's thread; ProcessVideo on the video worker; a parameter's CallBack in
// the thread its callback kind selects. The worker is stopped before the
// library's instance is destroyed.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/modules/uVideoJobModule.h"
#include "engine/usermodules/uUserLibrary.h"
#include "engine/usermodules/uUserModuleDrawing.h"

namespace tarvo {

// Moves the control location inlet's change on to the panel (WParam, LParam 0).
inline constexpr intptr_t ControlLocationChangedId = 0xFABD00E;

class TuVisualForm;

class TuUserModule : public TuVideoJobModule {
  public:
    TuUserModule(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2);
    ~TuUserModule() override;

    TuUserLibrary& Library() { return *FLibrary; }
    const TuUserLibrary& Library() const { return *FLibrary; }
    TSDKModuleInfo* PModuleInfo() const { return FLibrary->PModuleInfo; }
    void* theModule() const { return FLibrary->theModule; }

  protected:
    // Stops the worker, then destroys the library's instance and closes it.
    void FreeLibrary();
    std::unique_ptr<TuUserLibrary> FLibrary;
};

class TpgUser : public TuUserModule {
  public:
    TpgUser(TuComponent* AOwner, float L, float T, const std::string& FName,
            const std::string& OptionalString1, const std::string& OptionalString2, int32_t QIdx1,
            int32_t QIdx2);
    ~TpgUser() override;

    // ---- Creation ----
    void onQuery() override;
    void CreateControls() override;
    // Makes (or with ARecreate remakes) the control of position p.
    TuFader* CreateFader(int32_t p, const TUserParam& AParam, bool ARecreate);
    // After the controls: InitModule, presets, the panel's size, the module's number.
    void FinishCreation();
    bool Created() const { return FCreated; }
    // The library's path as the module was created with it (what a patch saves).
    const std::string& LibraryFileName() const { return FFileName; }
    int32_t ModuleType() const { return FLibrary->ModuleInfo.ModuleType; }

    // ---- Forwarded ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void ProcessVideo() override;
    void SetBlocSize(int32_t ASize) override;
    void SetSamplerate(double ASampleRate) override;
    void SendOnTop() override {}
    void SendToBack() override {}
    void Randomize() override;
    void doReset() override;
    void CreateSettings() override;
    void EditSettingsCallBackProcModule() override;
    std::string GetSettingsExtension() const override;
    std::string GetDebugName() const override { return FLibrary->GetDebugName(); }
    void doDblClick() override;
    void BringEditorToFront() override;
    // The editor window's close and resize.
    void doOnFormClose() override;
    void doOnFormResize(int32_t AClientWidth, int32_t AClientHeight);
    // The panel's working size to the library.
    void doResize();

    // ---- Persistence ----
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;

    // The parameter controls by position: the host-made video inlets and
    // outlets first, then the library's parameter n at n + NumOfParamsCreatedByDefault.
    std::vector<TuFader*> TabParams;
    int32_t NumOfParamsCreatedByDefault = 0;

    // ---- What the host services act on (interface thread) ----
    // Where the library's settings lines go: the panel of a panel module, else the module.
    TuControlBase& SettingsTarget();
    // The control of the library's parameter numParam; null out of range.
    TuFader* ParamControl(int32_t numParam) const;
    // Builds parameter numParam again from AInfo in place of the old control,
    // under the patch's lock; the patch rebuilds its processing list.
    void RecreateParam(int32_t numParam, const TSDKParamInfo& AInfo);
    void RepaintPatch();
    // A settings line on a library's string edits a host copy; the edits go
    // back into the library's buffer, never past the length the string had
    // when the line was added.
    std::string* BindLibraryString(char* AText);
    void CopyStringsToLibrary();
    void ForgetLibraryStrings();

    TUserModuleDrawing Drawing;
    std::unique_ptr<TuVisualForm> Form; // the library's editor window

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    struct TLibraryString {
        char* Target;
        size_t Capacity; // bytes, the terminating zero included
        std::string Value, Last;
    };
    std::string PresetSection(const std::string& context) const;
    std::string FFileName;
    bool FCreated = false;
    std::deque<TLibraryString> FLibraryStrings; // stable addresses for the lines
};

// The panel's canvas is the drawing services' target while a library paints.
class TUserDrawScope {
  public:
    TUserDrawScope(TpgUser& M, TCanvas& C) : FM(M), FPrev(M.Drawing.Canvas) { M.Drawing.Canvas = &C; }
    ~TUserDrawScope() { FM.Drawing.Canvas = FPrev; }
    TUserDrawScope(const TUserDrawScope&) = delete;
    TUserDrawScope& operator=(const TUserDrawScope&) = delete;

  private:
    TpgUser& FM;
    TCanvas* FPrev;
};

// Creates a user module for the library FName as the patch does (type 95);
// resultat is true when the library's instance exists and the query was not
// cancelled. The module is returned in every case: the caller frees one that
// was aborted.
TpgUser* NewUserModule(TuComponent* AOwner, float L, float T, const std::string& FName, bool& resultat,
                       const std::string& OptionalString1 = {}, const std::string& OptionalString2 = {},
                       int32_t QIdx1 = -1, int32_t QIdx2 = -1);

} // namespace tarvo
