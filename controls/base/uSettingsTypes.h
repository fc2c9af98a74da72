#pragma once
// Settings lines and tabs: the records with which every control describes its
// editable properties. The one list is at once the settings inspector's
// content, the persistence schema (one ini key per line, keyed by SavedName)
// and the by-name property interface. A line binds a caption and an editor
// kind to a variable of the control (through a typed pointer) or to a
// published property of a target control, and may name callbacks to run when
// its value changes.
//
// Threads: lines are built and edited on the main thread; they are plain
// records without a lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/base/uPublishedProps.h"
#include "core/base/uShared.h"
#include "core/model/uColors.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uComponent.h"

namespace tarvo {

class TEVT;
class TuControlBase;

// 32-bit boolean: 0 false, -1 (all bits) true; any non-zero value reads true
// (LongBoolTrue and ToLongBool of the shared records).
using TLongBool = int32_t;

enum TSettingsLineType : uint8_t {
    llNone,
    llColor,
    llBoolean,
    llInteger,
    llFloat, // also timecode and gain
    llSeparator,
    llList, // choice from a comma-separated list
    llCaption,
    llButton,
    llString, // text, file name, directory, password or multi-line text
    llPanel,  // an embedded control
    llIcon,
    llTextLine, // read-only text
    llAll       // filter value only: every line type
};

enum TSettingsLineSubType : uint8_t {
    stNormal,
    stFileName,
    stFileDir,
    stComboBox,
    stListBox,
    stCommaText,
    stGainFader,
    stMediumButton,
    stSmallButton,
    stTrigger,
    stFloatValue,
    stIntegerValue,
    stTimecode,
    stFloatMedSize,
    stIntegerValueSmallSize,
    stBooleanSmallSize,
    stVerySmallButton,
    stButtonInfo,
    stBooleanLargeSize,
    stFloatSmallSize,
    stIntegerValueMedSize,
    stLargeString,
    stStringLightBackground
};

enum TSettingFileNameType : uint8_t {
    sfntImage,
    sfntWorkspace,
    sfntAudio,
    sfntAll,
    sfntExe,
    sfntHtml,
    sfntOscTranslator,
    sfntScript,
    sfntVideo,
    sfntShader,
    sfntFixture,
    sfntBank,
    sfntPatch,
    sfntUserModule,
    sfntModule,
    sfntMIDI,
    sfntILDA
};

enum TSettingInOutletMode : uint8_t { siomInOut, siomIn, siomOut, siomNone };

using TGetSymbolProc = std::function<std::string()>;

// One settings line, copied by value. A copy never shares the cached event
// of its source (PEVTtmp starts empty in every copy).
struct TSettingsType {
    int32_t TabNum = 0;
    uint32_t FlowType = 0;
    TSettingsLineType SettingType = llNone;
    TSettingsLineSubType SubType = stNormal;
    std::string SavedName;        // ini key, lookup name and caption's translation key
    std::string DisplayedCaption; // shown by the inspector
    std::string PropName;         // bound published property; empty for variable-bound lines
    TuControlBase* PropTarget = nullptr;
    int32_t* PValInteger = nullptr;
    TAlphaColor* PValColor = nullptr;
    TLongBool* PValBoolean = nullptr;
    TSharedBool32* PValSharedBoolean = nullptr; // a flag other threads read
    // A number of a global record that other threads read (integer, list and
    // colour lines; float lines): written whole, never through a plain pointer.
    TShared<int32_t>* PValSharedInteger = nullptr;
    TShared<float>* PValSharedFloat = nullptr;
    std::string* PValString = nullptr;
    float* PValFloat = nullptr;
    float Min = 0, Max = 0;
    std::string List; // comma-separated items of list lines
    int32_t Scale = 0;
    std::string Symbol;
    std::string FormatString;
    TAlphaColor FontColor = 0;
    TSettingFileNameType SettingFileNameType = sfntImage;
    intptr_t CallbackID = 0;
    TCallBackProc CallbackProc;      // posted to "main" after loading; after an edit when no other is set
    TCallBackProc AsyncCallBackProc; // plain buttons; first after an edit
    TCallBackProc DirectCallBackProc;
    TuComponent* CallBackTarget = nullptr;
    float DefaultValue = 0;
    TLongBool DefaultLongBool = 0;
    TLongBool DontSavedInSnapshot = 0;
    TLongBool DontSave = 0;
    TLongBool Invisible = 0;
    TLongBool ReadOnly = 0;
    TEVT* PParameterEVT = nullptr;
    TuControlBase* PanelObject = nullptr;
    TLongBool AdjustPanelHeight = 0;
    float width = 0, Height = 0;
    PPropInfo PropInfo = nullptr;
    TLongBool HiddenInModule = 0;
    TGetSymbolProc DefferedGetSymbol;
    TLongBool HideValue = 0;
    // A password, a pairing ID, a key: its value never goes to a log or a trace.
    TLongBool Secret = 0;
    std::string AdditionalInfo;
    TSettingInOutletMode inOutletMode = siomInOut;
    TuControlBase* MarkDownTarget = nullptr;
    TLongBool ForceUpdateInPatch = 0;
    TLongBool IsFixtureSetting = 0;
    TLongBool IsFixtureSubParam = 0;
    TLongBool showLineNumber = 0;
    std::string DefaultFolder;

    // The cached event of SettingValueToEVT, owned by the line.
    std::shared_ptr<TEVT> PEVTtmp;

    TSettingsType() = default;
    TSettingsType(const TSettingsType& o);
    TSettingsType& operator=(const TSettingsType& o);
    TSettingsType(TSettingsType&&) = default;
    TSettingsType& operator=(TSettingsType&&) = default;
};
using PTSettingsType = TSettingsType*;

struct TSettingTab {
    std::string name; // lower case, usually a translation key ("tab_design")
    bool visible = true;
};

using TSettingsLineArray = std::vector<TSettingsType>;

} // namespace tarvo
