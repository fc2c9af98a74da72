/*
 * TarvoSDK.h: the contract between Tarvo and a user-module library.
 *
 * A user-module library (extension ".usr-linux64") is a shared library that
 * exports C functions by name. Tarvo opens it, binds the entry points below
 * (each looked up by its plain name, then with a leading "_"), asks its SDK
 * version (at least 5), hands it the one host table TSDKMasterInfo and lets it
 * describe the module (TSDKModuleInfo) and each parameter (TSDKParamInfo).
 * Device libraries (audio, MIDI, DMX, laser, the plug-in lister) use the same
 * contract and lie in the bundle's "Contents/Resources/Devices" folder.
 *
 * Rules of the interface:
 *  - every function uses the platform's C calling convention;
 *  - text is zero-terminated UTF-8; a text the host returns stays valid until
 *    the same thread's next call of that service (event texts: 1024 calls);
 *  - truth values are 32-bit integers, 0 false and anything else true (the
 *    host passes -1 or 1), so test for non-zero;
 *  - records are packed: no padding, pointers 8 bytes; every size and offset
 *    below is checked when this header is compiled;
 *  - video inlets, outlets and the frame services count from 1.
 *
 * Plain C (C11) or C++; no other header of Tarvo is needed.
 */
#ifndef TARVO_SDK_H
#define TARVO_SDK_H

#include <stddef.h>
#include <stdint.h>

#define TSDK_CALL
#ifdef __cplusplus
/* Tarvo binds entry points by their plain names, so a C++ library needs this linkage: without it
   the compiler would mangle the function's name and the lookup by name would not find it. */
#define TSDK_EXTERN_C extern "C"
/* C++ has static_assert as a keyword since C++11, with the same two arguments as the C form, so
   the checks at the end of the header read alike in both languages. */
#define TSDK_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define TSDK_EXTERN_C
/* In C11 the keyword is _Static_assert. Using it directly spares the header an include of
   assert.h, where the static_assert spelling is a macro. */
#define TSDK_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
/* Put before each exported entry point of a library. */
#define TSDK_EXPORT TSDK_EXTERN_C __attribute__((visibility("default")))

/* The text of a failing check is built from the record's name: for TSDKMIDI it reads "TSDKMIDI
   size". The macro ends without a semicolon, so each use supplies its own. */
#define TSDK_CHECK_SIZE(rec, size) TSDK_STATIC_ASSERT(sizeof(rec) == (size), #rec " size")
/* The compiler joins the three adjacent literals into one message, such as
   "TSDKModuleInfo.CheckCode", so a broken layout names the exact field. It checks the position
   alone: a field whose type changes at the same size and place still passes. */
#define TSDK_CHECK_OFFSET(rec, field, off) TSDK_STATIC_ASSERT(offsetof(rec, field) == (off), #rec "." #field)

#ifdef __cplusplus
extern "C" {
#endif

/* Alive marker that the host writes into TSDKModuleInfo.CheckCode. */
#define TSDK_CHECK_CODE 0xABC123
/* Lowest SDK version the host accepts from GetSDKVersion. */
#define TSDK_MIN_VERSION 5
/* Message id of a control's value change (TMessage.Msg). */
#define TSDK_MSG_VALUE_CHANGE 0xFAB679

/* TSDKModuleInfo.ModuleType. Values from 3 up are device kinds. */
enum {
    /* The enumeration has no name, and the record fields that hold these values are int32_t. That
       fixes their width at 4 bytes, whatever integer type a compiler would choose for an
       enumeration. */
    mtModule = 0, /* plain module */
    /* ProcessVideo has its own worker, so data that it shares with entry points called on other
       threads needs a guard inside the library. The numbers of inlets and outlets come from
       nbVideoInputs and nbVideoOutputs in TSDKModuleInfo. */
    mtVideo = 1,  /* video inlets and outlets, ProcessVideo on the video worker */
    mtPanel = 2,  /* module with its own panel control */
    mtAudioDevice = 3,
    mtMIDIDevice = 4,
    /* The numbering jumps from 4 to 6. A table indexed by ModuleType therefore needs ten places
       for 0..9, with place 5 left empty. */
    mtHiddenDevice = 6,
    mtPlugInLister = 7,
    mtDMXDevice = 8,
    mtLaserDevice = 9
};

/* TSDKParamInfo.ParamType. */
enum {
    ptTextField = 0,
    ptColor = 1,
    ptMIDI = 2,
    ptGainFader = 3,
    ptAudio = 4,
    ptDataField = 5,
    ptDataFader = 6,
    ptButton = 7,
    ptListBox = 8,
    ptSwitch = 9,
    ptArray = 10,
    ptIpAddress = 11,
    /* This value and the next name are the same number, 12. A switch that lists both as cases does
       not compile, and code that prints a type from its number can't tell which of the two names
       was used. */
    ptTimecode = 12,
    ptSmpte = 12,
    ptMIDINoteFader = 13,
    ptPointerBitMap = 14,
    ptPointer = 15,
    ptLed = 16,
    ptChooseFolder = 17,
    ptRightLed = 18,
    ptTriggerLed = 19,
    ptFileName = 20,
    /* The highest type, so a table indexed by ParamType needs 22 entries (0..21). */
    ptBitwise = 21
};

/* TSDKParamInfo.Scale. */
enum { lsLinear = 0, lsLog = 1, lsExp = 2 };

/* TSDKParamInfo.CallBackType: how a change reaches CallBack. */
enum { cbMainQueue = 0, cbDirect = 1, cbAsyncQueue = 2 };

/* Priority of CreateThread. */
enum { sdktpIDLE = 0, sdktpSlow = 1, sdktpMedium = 2, sdktpRealTime = 3, sdktpTimeCritical = 4 };

/* Shift state of the mouse entry points, bit n for member n. */
enum {
    /* These constants are ready-made masks, so test them directly, as in Shift & ssCtrl. Several
       can be set at once: shift, control and the left button together give 1 + 4 + 8 = 13. */
    ssShift = 1 << 0,
    ssAlt = 1 << 1,
    ssCtrl = 1 << 2,
    ssLeft = 1 << 3,
    ssRight = 1 << 4,
    ssMiddle = 1 << 5,
    ssDouble = 1 << 6,
    ssTouch = 1 << 7,
    ssPen = 1 << 8,
    ssCommand = 1 << 9,
    ssHorizontal = 1 << 10
};
/* Sixteen bits hold the masks up to ssHorizontal (1 << 10 = 1024) and leave bits 11 to 15 without
   a name here. Test single bits instead of comparing the whole value, since several states can be
   present together. */
typedef uint16_t TSDKShiftState;

/* An event of the host (the value a wire carries); only reached through the host table. */
typedef struct TSDKEVT TSDKEVT;
/* The structure is declared but not defined here, so a library can hold and pass this pointer but
   can't read through it, copy the structure or take its size. New events come from CreateEVT, and
   contents are reached through the Get and Set entries of the host table. */
typedef TSDKEVT* PTSDKEVT;

/* One MIDI message. */
typedef struct TSDKMIDI {
    uint8_t Channel;
    uint8_t Msg; /* status byte */
    uint8_t Data1;
    uint8_t Data2;
} TSDKMIDI;

typedef struct TSDKPointF {
    /* Declared with natural alignment, before the packing starts. Two 4-byte floats still leave no
       gap, so an array of points has its elements 8 bytes apart, as the polyline services expect. */
    float X, Y;
} TSDKPointF;

typedef struct TSDKRectF {
    /* The last two members are edges, not a width and a height. A rectangle at (10, 20) that is
       100 wide and 50 high is written 10, 20, 110, 70. */
    float Left, Top, Right, Bottom;
} TSDKRectF;

#pragma pack(push, 1)

/* Filled by the library in GetModuleInfo; the host writes TarvoUserModule and CheckCode first. */
typedef struct TSDKModuleInfo {
    /* The text members of this record are addresses, not buffers. Point them at literals or at
       storage that belongs to the module; a buffer local to GetModuleInfo is gone as soon as that
       function returns. */
    const char* Name;
    const char* Description;
    int32_t ModuleType;
    /* Alpha lies in the top byte, so a colour written without it, such as 0x00102030, is fully
       transparent; 0xFF102030 is the opaque one. */
    uint32_t BackColor; /* ARGB */
    int32_t NumberOfParams;
    float DefaultWidth;
    float DefaultHeight;
    /* Truth values in this record take four bytes each. Writing only one byte, through a cast to a
       C++ bool for example, would leave the other three as they were. */
    int32_t DoNotProcess;
    int32_t CanRecord;
    int32_t DoNotCreateAddCtrl;
    /* Already set when GetModuleInfo is entered. Clearing the whole record there, with memset for
       example, would wipe this pointer and CheckCode, and the host services could no longer find
       the module. Fill the library's own members one by one. */
    void* TarvoUserModule; /* host's; the host services find the module through it */
    /* Comes right after an 8-byte pointer and takes 4 bytes, so the next pointer starts at 60.
       Under natural alignment it would move to 64, and all later members with it. */
    int32_t CheckCode;     /* host's: TSDK_CHECK_CODE while the module lives */
    const char* QueryListString;
    const char* QueryListValues;
    int32_t QueryListDefaultIdx;
    const char* Version;
    int32_t CanBeRandomized;
    int32_t nbVideoInputs;
    int32_t nbVideoOutputs;
    int32_t CanBeReset;
    int32_t CanBeSavedInPreset;
    int32_t TransparentBackground;
    const char* QueryLabel1;
    /* The order here is default, maximum, minimum, while TSDKParamInfo has minimum, maximum,
       default. All three are int32_t, so an initialiser written in the wrong order compiles;
       assign by member name. */
    int32_t QueryDefaultValue1;
    int32_t QueryMaxValue1;
    int32_t QueryMinValue1;
    const char* QueryLabel2;
    /* Same order as for the first query: default, maximum, minimum. The values chosen reach the
       library as QIdx1 and QIdx2 in GetNumberOfParams and AfterQuery. */
    int32_t QueryDefaultValue2;
    int32_t QueryMaxValue2;
    int32_t QueryMinValue2;
} TSDKModuleInfo;

/* One parameter, filled by the library in GetParamInfo after the host zeroed
   it and set CallbackID -1, DisplayOrder -1, VisibleByDefault true, MaxValue 1. */
typedef struct TSDKParamInfo {
    /* At 4 bytes, this member puts the Caption pointer after it at offset 4. Bindings in other
       languages must switch off their own alignment, or each member from Caption on is read from
       the wrong place. */
    int32_t ParamType;
    /* As in TSDKModuleInfo, the record carries the address of the text and not the characters, so
       the text has to live longer than the GetParamInfo call. */
    const char* Caption;
    int32_t IsInput;
    int32_t IsOutput;
    int32_t Scale;
    uint32_t Color;
    uint32_t OffColor;
    /* The float range is used for integer parameters too. A float holds whole numbers exactly up
       to 16777216 (2 to the power 24); above that, neighbouring integers start to share one value. */
    float MinValue;
    /* The host presets this to 1 and, through the zeroing, MinValue to 0. A parameter that sets
       neither therefore has the range 0..1. */
    float MaxValue;
    float DefaultValue;
    const char* Symbol;
    const char* Format; /* "%.0f" makes the value an integer */
    const char* ListBoxStrings;
    const char* TextValue;
    int32_t ReadOnly;
    int32_t CallBackType;
    int32_t DontSave;
    /* Since the host writes -1 beforehand, 0 is a value that the library chose and not the sign of
       an untouched member. */
    int32_t DisplayOrder;
    int32_t IsSeparator;
    int32_t IsInvisible;
    int32_t IsStoredInPreset;
    const char* SavedName;
    const char* SeparatorCaption;
    /* Pointer-sized, so on this platform it takes 8 bytes. Setting it to 0 is not the same as
       leaving it: 0 is an id of its own, and only -1 asks for the derived one. */
    intptr_t CallbackID; /* -1: the id derived from the position */
    /* Preset to true by the host. A library that wants the parameter hidden at first must write 0
       explicitly; leaving it alone shows it. */
    int32_t VisibleByDefault;
    int32_t IsShared;
    int32_t Translate;
    /* Holds the address of a PTSDKEVT variable of the library, into which the host writes. That
       variable must belong to the module and live as long as it does: a local variable would leave
       the host writing to a dead stack slot. Null, as the host's zeroing leaves it, asks for
       nothing. */
    PTSDKEVT* EventPtr; /* when set, the host stores the address of the control's event there */
    const char* FileNameFilter;
} TSDKParamInfo;

/* Argument of CallBack. */
typedef struct TMessage {
    /* Compare this with TSDK_MSG_VALUE_CHANGE before reading WParam as a parameter number, because
       the meaning of the other members depends on the message. */
    intptr_t Msg;    /* TSDK_MSG_VALUE_CHANGE for a value change */
    intptr_t WParam; /* the parameter number */
    /* Pointer-sized, so it can carry either a number or an address. Reading it through a 32-bit
       integer would cut an address in half. */
    intptr_t LParam; /* value or argument of the change */
    intptr_t Result; /* not read */
} TMessage;

/* A frame of the host's frame pool, as the frame services hand it over. */
typedef struct TSDKUserModuleFrame {
    /* Width and Height together take 8 bytes, so Pixels starts at offset 8 with or without
       packing. */
    int32_t Width;
    int32_t Height;
    /* With no gaps between rows, pixel (x, y) counted from 0 is Pixels[y * Width + x]. At Width
       640, pixel (10, 2) is element 2 * 640 + 10 = 1290, and a whole frame of 640 x 480 takes 640
       * 480 * 4 = 1228800 bytes. */
    uint32_t* Pixels; /* rows without gaps, 4 bytes a pixel */
    /* A truth value: test it for non-zero before touching Pixels. The width, height and address
       describe a frame only when there is one. */
    int32_t valid;
    /* Fills offsets 20..23, so that Intern starts at 24. With the packing on, the compiler would
       not insert these four bytes itself. */
    int32_t gap;  /* alignment; the host neither reads nor writes it */
    /* The link between this record and the frame in the host. Hand the record back to the frame
       services with this member unchanged; a record built by hand around a pixel address has no
       such link. */
    void* Intern; /* the host's frame */
    void* notUsed1;
    void* notUsed2;
} TSDKUserModuleFrame;

/* Musical time of the synchro that the module's patch follows. */
typedef struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double PpqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    /* The time signature and the SMPTE members are 64-bit integers here. A structure taken from
       another plug-in interface with 32-bit members would not overlay this record. */
    int64_t timeSigNumerator;
    int64_t timeSigDenominator;
    int64_t smpteOffset;
    int64_t smpteFrameRate;
    int64_t samplesToNextClock;
    /* Each position or tempo may be meaningful only when its bit is set, so test first: the bit
       for the tempo is 1 << vtiTempoValid, which is 1 << 10 = 1024. */
    uint16_t flags; /* bit n for TVstTimeInfoFlag n */
    /* Follows the 2-byte flags directly and so starts at 106, which is no multiple of 8. Read it
       through the record; a double pointer to it would be misaligned. */
    double cyclePpqPos;
} VstTimeInfo;

enum {
    /* These are bit numbers, not masks, unlike the ss constants of the mouse entry points. Write
       flags & (1 << vtiTransportPlaying); flags & vtiTransportPlaying would test bit 0, which is
       vtiTransportChanged. */
    vtiTransportChanged = 0,
    vtiTransportPlaying = 1,
    vtiTransportCycleActive = 2,
    vtiTransportRecording = 3,
    vtiTransportUnused1 = 4,
    vtiTransportUnused2 = 5,
    vtiAutomationWriting = 6,
    vtiAutomationReading = 7,
    vtiNanosValid = 8,
    vtiPpqPosValid = 9,
    vtiTempoValid = 10,
    vtiBarsValid = 11,
    vtiCyclePosValid = 12,
    vtiTimeSigValid = 13,
    vtiSmpteValid = 14,
    /* Bit 15 is the last one that fits the 16-bit flags member, and the names fill all sixteen, so
       a further flag would need a wider field and with it a new layout. */
    vtiClockValid = 15
};

/* Callback of a thread made with CreateThread: (the library's module, the thread). */
typedef void(TSDK_CALL* TSDKProcessThreadProc)(void* Module, void* TH);

/* The procedure types of the host table. */
typedef void(TSDK_CALL* TSDKRepaintPanelProc)(void* PMasterInfo);
typedef uintptr_t(TSDK_CALL* TSDKGetHandleProc)(void);
typedef void*(TSDK_CALL* TSDKGetPointerProc)(void);
typedef void(TSDK_CALL* TSDKAddSettingsLineCaption)(void* PModuleInfo, const char* tab, const char* Capt,
                                                    uint32_t Color, int32_t Translate);
typedef void(TSDK_CALL* TSDKAddSettingsLineColor)(void* PModuleInfo, const char* tab, uint32_t* Pval,
                                                  const char* Capt, int32_t Translate);
/* Pval points to a 32-bit integer. Do not pass the address of a C++ bool or of a byte through a
   cast: a 4-byte write would spill over the three bytes that follow it. */
typedef void(TSDK_CALL* TSDKAddSettingsLineBoolean)(void* PModuleInfo, const char* tab, int32_t* Pval,
                                                    const char* Capt, int32_t Translate);
/* The settings services take the address of the library's variable and not its value, so keep the
   variable in the module's own data. A local variable of CreateSettings would be gone once that
   function returns. */
typedef void(TSDK_CALL* TSDKAddSettingsLineInteger)(void* ModuleInfo, const char* tab, int32_t* Pval,
                                                    const char* Capt, int32_t min, int32_t max, int32_t scale,
                                                    const char* symbol, int32_t defaultValue,
                                                    int32_t Translate);
typedef uint32_t(TSDK_CALL* TSDKGetTarvoColor)(int32_t Num);
typedef void(TSDK_CALL* TSDKSendMessage)(void* PModuleInfo, const char* Msg);
/* The source comes first and the destination second, the reverse of memcpy. Both are the same
   type, so swapped arguments compile and overwrite the event that was meant to be read. */
typedef void(TSDK_CALL* TSDKCopyEVT)(PTSDKEVT src, PTSDKEVT dest);
/* The result is one byte, not one of the interface's 32-bit truth values. A binding that declares
   a 32-bit result would also read register bits that the callee need not have set. */
typedef uint8_t(TSDK_CALL* TSDKCompareEVT)(PTSDKEVT ev1, PTSDKEVT ev2);
typedef void(TSDK_CALL* TSDKConcatEVT)(PTSDKEVT ev1, PTSDKEVT ev2, PTSDKEVT evout);
typedef void(TSDK_CALL* TSDKShiftEVT)(PTSDKEVT src, PTSDKEVT dest, int32_t N);
typedef void(TSDK_CALL* TSDKSetEVTSize)(PTSDKEVT ev, int32_t size);
typedef void(TSDK_CALL* TSDKSetEVTMaxSize)(PTSDKEVT ev, int32_t size);
/* Takes the address of the library's event pointer and not the pointer itself: pass &ev. It
   matches CreateEVT, which gets the same kind of argument. */
typedef void(TSDK_CALL* TSDKDestroyEVT)(PTSDKEVT* ev);
/* The new event comes back through ev, as the function returns nothing. Initialise the pointer
   variable to null beforehand, so that a later test can tell whether an event was stored. */
typedef void(TSDK_CALL* TSDKCreateEVT)(PTSDKEVT* ev, int32_t Originalsize);
typedef int32_t(TSDK_CALL* TSDKGetEVTSize)(PTSDKEVT ev);
typedef void(TSDK_CALL* TSDKSetEVTData)(PTSDKEVT ev, float value);
typedef float(TSDK_CALL* TSDKGetEVTData)(PTSDKEVT ev);
typedef void(TSDK_CALL* TSDKSetEVTArrayData)(PTSDKEVT ev, int32_t idx, float value);
typedef float(TSDK_CALL* TSDKGetEVTArrayData)(PTSDKEVT ev, int32_t idx);
/* value is the address of the pointer variable whose pointer is stored. */
typedef void(TSDK_CALL* TSDKSetEVTPointer)(PTSDKEVT ev, void* value);
/* Returns the pointer directly, while the setter wants the address of a variable: store with
   SetEVTPointer(ev, &p), then read with p = GetEVTPointer(ev). The setter's argument is a void*,
   so passing p instead of &p compiles without a warning. */
typedef void*(TSDK_CALL* TSDKGetEVTPointer)(const TSDKEVT* Pev);
typedef void(TSDK_CALL* TSDKSetEVTArrayMIDI)(PTSDKEVT ev, int32_t idx, TSDKMIDI midi);
/* The message is returned by value, so changing the result does not change the event; write it
   back with SetEVTArrayMIDI. */
typedef TSDKMIDI(TSDK_CALL* TSDKGetEVTArrayMIDI)(PTSDKEVT ev, int32_t idx);
typedef void(TSDK_CALL* TSDKSetEVTPAnsiChar)(PTSDKEVT ev, const char* S);
/* Copy the text if it must outlive the calls that follow. The returned address belongs to the host
   and must not be freed by the library. */
typedef const char*(TSDK_CALL* TSDKGetEVTPAnsiChar)(PTSDKEVT ev);
/* The address carries no length with it. Take the bound for a loop from GetEVTSize on the same
   event. */
typedef float*(TSDK_CALL* TSDKGetEVTDataAddr)(PTSDKEVT ev);
/* Source before destination again, as in CopyEVT. The arguments are plain float addresses without
   a capacity, so the caller must make sure that both blocks hold size elements. */
typedef void(TSDK_CALL* TSDKMoveBLOC)(float* src, float* dest, int32_t size);
/* In this family the digit at the end of the name counts the event arguments. With three, the
   result has an event of its own and the order is first input, second input, output. */
typedef void(TSDK_CALL* TSDKAddEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
/* With two events and no return value, the result can go only into one of the arguments. Copy an
   input beforehand if its old contents are still needed. */
typedef void(TSDK_CALL* TSDKAddEVT2)(PTSDKEVT in1, PTSDKEVT in2);
typedef void(TSDK_CALL* TSDKSubEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
/* Subtraction depends on the order of its operands, and the two arguments have the same type, so
   the compiler does not notice a swap. */
typedef void(TSDK_CALL* TSDKSubEVT2)(PTSDKEVT in1, PTSDKEVT in2);
typedef void(TSDK_CALL* TSDKMultEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
typedef void(TSDK_CALL* TSDKMultEVT2)(PTSDKEVT in1, PTSDKEVT in2);
/* The factor comes first and the event second, unlike the other entries of the group, which begin
   with an event. */
typedef void(TSDK_CALL* TSDKMultEVT1)(float m, PTSDKEVT in1);
typedef void(TSDK_CALL* TSDKDivEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
typedef void(TSDK_CALL* TSDKModEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
typedef void(TSDK_CALL* TSDKPowerEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
typedef void(TSDK_CALL* TSDKExpEVT1)(PTSDKEVT in1);
typedef void(TSDK_CALL* TSDKSqrtEVT1)(PTSDKEVT in1);
/* The one-event maximum and minimum return a single float, while MaxEVT3 and MinEVT3 write an
   event. */
typedef float(TSDK_CALL* TSDKMaxEVT1)(PTSDKEVT in1);
typedef float(TSDK_CALL* TSDKMinEVT1)(PTSDKEVT in1);
typedef void(TSDK_CALL* TSDKMaxEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
typedef void(TSDK_CALL* TSDKMinEVT3)(PTSDKEVT in1, PTSDKEVT in2, PTSDKEVT Out1);
/* The input and output come before the limits. ThreshEVT1 has the same limits but one event, which
   is then both input and output. */
typedef void(TSDK_CALL* TSDKThreshEVT2)(PTSDKEVT in1, PTSDKEVT out1, float min, float max);
typedef void(TSDK_CALL* TSDKThreshEVT1)(PTSDKEVT in1, float min, float max);
typedef void(TSDK_CALL* TSDKMixMIDIEVT3)(PTSDKEVT TMIDI1, PTSDKEVT TMIDI2, PTSDKEVT TMIDIR);
/* The order of the parameter names differs from the three-event form: TMIDIR stands first here and
   last there. Check the order when changing a call from one form to the other. */
typedef void(TSDK_CALL* TSDKMixMIDIEVT2)(PTSDKEVT TMIDIR, PTSDKEVT TMIDI2);
typedef void(TSDK_CALL* TSDKFadeInAudioEVT)(PTSDKEVT TPCMin);
typedef void(TSDK_CALL* TSDKFadeOutAudioEVT)(PTSDKEVT TPCMin);
typedef void(TSDK_CALL* TSDKClearAudioEVT)(PTSDKEVT in1);
/* Audio files. A handle from CreateAudioFile stays valid until DestroyAudioFile;
   a bad or freed handle reads the default and changes nothing. Channels count
   from 1 and positions are frames from 0: outside the sample, reads give 0 and
   writes are ignored. */
typedef void*(TSDK_CALL* TSDKCreateAudioFile)(void);
/* Takes the handle by value, so the library's own variable still holds the old address afterwards.
   Set it to null after the call, so that it is not used by mistake. */
typedef void(TSDK_CALL* TSDKDestroyAudioFile)(void* E);
typedef float(TSDK_CALL* TSDKGetSampleAudioFile)(void* E, int32_t channel, int32_t pos);
typedef void(TSDK_CALL* TSDKGetBlocSampleAudioFile)(void* E, int32_t channel, int32_t pos, PTSDKEVT AEVT);
typedef int32_t(TSDK_CALL* TSDKGetSizeAudioFile)(void* E);
typedef int32_t(TSDK_CALL* TSDKGetChannelsAudioFile)(void* E);
typedef int32_t(TSDK_CALL* TSDKGetSampleRateAudioFile)(void* E);
typedef int32_t(TSDK_CALL* TGetBitPerSampleAudioFile)(void* E);
typedef void(TSDK_CALL* TSDKLoadInMemoryAudioFile)(void* E, const char* name);
typedef void(TSDK_CALL* TSDKLoadStayOnDiskAudioFile)(void* E, const char* name);
typedef void(TSDK_CALL* TSDKGetPeaksAudioFile)(void* E, PTSDKEVT AEVT);
/* The number of channels comes after the name, and nothing is returned, so the caller has no
   direct answer about whether the file was written. */
typedef void(TSDK_CALL* TSDKSaveToDiskAudioFile)(void* E, const char* name, int32_t nbChannels);
typedef void(TSDK_CALL* TSDKSetChannelsAudioFile)(void* E, int32_t channels);
typedef void(TSDK_CALL* TSDKSetSizeAudioFile)(void* E, int32_t size);
typedef void(TSDK_CALL* TSDKSetSampleAudioFile)(void* E, int32_t channel, int32_t pos, float sample);
typedef void(TSDK_CALL* TSDKClearAudioFile)(void* E);
typedef float(TSDK_CALL* TSDKLinearInterpolation)(float f, float a, float b);
/* Has the same signature as SplineInterpolation, so one function pointer in the library can hold
   either and switch the method without changing the calls. LinearInterpolation has two sample
   arguments instead of four. */
typedef float(TSDK_CALL* TSDKCubicInterpolation)(float fr, float inm1, float inp, float inp1, float inp2);
typedef float(TSDK_CALL* TSDKSplineInterpolation)(float fr, float inm1, float inp, float inp1, float inp2);
/* The chosen name comes back through filename, which is the address of a text pointer and not a
   character buffer. Test the one-byte result first, then copy the text; do not free it. */
typedef uint8_t(TSDK_CALL* TSDKProcessOpenDialog)(const char** filename, const char* initialDir,
                                                  const char* filter);
typedef uint8_t(TSDK_CALL* TSDKProcessSaveDialog)(const char** filename, const char* initialDir,
                                                  const char* filter);
/* Returns the text directly, unlike the two dialogs, which deliver it through a pointer argument
   and report success separately. */
typedef const char*(TSDK_CALL* TSDKFindFileProc)(const char* filename, const char* initialDir);
typedef void(TSDK_CALL* TSDKsTrace)(const char* s);
typedef void(TSDK_CALL* TSDKiTrace)(int64_t i);
typedef void(TSDK_CALL* TSDKfTrace)(float f);
typedef void(TSDK_CALL* TSDKTraceLogPAnsiChar)(const char* s, int32_t showInProgressForm);
typedef void(TSDK_CALL* TSDKTraceErrorPAnsiChar)(const char* s);
typedef void(TSDK_CALL* TSDKSmoothTprecision)(float* vOld, PTSDKEVT New, float factor);
/* vOld is a pointer to a float of the library, so the state between calls lies with the caller.
   Use a separate variable for each smoothed value: sharing one would mix their histories. */
typedef void(TSDK_CALL* TSDKSmoothEvent)(float* vOld, PTSDKEVT Curr, float Targ, float factor);
typedef void(TSDK_CALL* TSDKMultEVT2Audio)(PTSDKEVT in1, PTSDKEVT in2);
typedef void(TSDK_CALL* TSDKSetListBoxCommatext)(void* PModuleInfo, int32_t numParam, const char* CommaText);
/* Called by an audio device library, with one pointer a channel, so a sample is addressed as
   inputChannelData[channel][sample]. The const applies to the table of pointers, which must not be
   changed, and not to the samples. */
typedef void(TSDK_CALL* TSDKAudioDeviceIOCallback)(float* const* inputChannelData, int32_t numInputChannels,
                                                   float* const* outputChannelData, int32_t numOutputChannels,
                                                   int32_t numSamples);
typedef void(TSDK_CALL* TSDKMIDIInDeviceCallback)(int32_t deviceID, double TimeStamp, TSDKMIDI Code);
/* A system exclusive message has no fixed length and can't fit the two data bytes of a TSDKMIDI,
   so it travels as an address with a size. */
typedef void(TSDK_CALL* TSDKMIDIInSysexDeviceCallback)(int32_t deviceID, double ATimeStamp, uint8_t* ASysEx,
                                                       int32_t ASize);
/* Serves two entries of the host table, SetParamCaption and SetParamValueText. The types are
   identical, so calling the wrong one compiles and changes the wrong text. */
typedef void(TSDK_CALL* TSDKSetParamCaption)(void* PModuleInfo, int32_t numParam, const char* caption);
typedef const char*(TSDK_CALL* TSDKGetTranslationSDK)(const char* StrID);
typedef void(TSDK_CALL* TSDKSetParamVisible)(void* PModuleInfo, int32_t numParam, int32_t visible);
typedef void(TSDK_CALL* TSDKRepaintParam)(void* PModuleInfo, int32_t numParam);
typedef double(TSDK_CALL* TSDKGetSampleRate)(void);
/* Returns an address into a record of the host. Check it for null, and test the valid bits in
   flags before using the members that they cover. */
typedef VstTimeInfo*(TSDK_CALL* TSDKGetVstTimeInfo)(void* PModuleInfo);
typedef int32_t(TSDK_CALL* TSDKCreatePlugInsTree)(void);
/* Target, Msg and both parameters are pointer-sized and of the same type, so neither a swapped
   order nor a truncated address is caught by the compiler. */
typedef void(TSDK_CALL* TSDKNotifyTarvo)(void* ModuleInfo, intptr_t Target, intptr_t Msg, intptr_t Param1,
                                         intptr_t Param2, int32_t Delay);
typedef void(TSDK_CALL* TSDKTraceSplashAnsi)(const char* s, int32_t AutoClose);
/* One type for four dialogs. The buttons depend on the table entry that is called and not on an
   argument, so choosing another dialog means calling another entry. */
typedef int32_t(TSDK_CALL* TSDKDialogBox)(const char* msg);
typedef void(TSDK_CALL* TSDKDrawPoint)(void* ModuleInfo, TSDKPointF APt, uint32_t AColor, float ASize,
                                       int32_t ARounded);
typedef void(TSDK_CALL* TSDKDrawLine)(void* ModuleInfo, TSDKPointF APt1, TSDKPointF APt2, uint32_t AColor,
                                      float AStrokeThickness);
/* The points are passed as an address with a count. The array is const, so the service does not
   change it. */
typedef void(TSDK_CALL* TSDKDrawPolyLine)(void* ModuleInfo, const TSDKPointF* APtArr, int32_t size,
                                          uint32_t AColor, float AStrokeThickness);
/* The rectangle is passed by value as its four edges. The colour after the corner radius is the
   border's; the one before it fills the area, and since both are uint32_t a swap goes unnoticed. */
typedef void(TSDK_CALL* TSDKFillRect)(void* ModuleInfo, TSDKRectF R, uint32_t AColor, float ARaduis,
                                      uint32_t ABorderColor, float ABorderWidth);
typedef void(TSDK_CALL* TSDKFillText)(void* ModuleInfo, TSDKRectF R, const char* Text, uint32_t AColor,
                                      float ASize, int32_t AIsBold, int32_t WordWrap, int32_t AAlignH,
                                      int32_t AAlignV, int32_t AVertical);
/* The order differs from the integer version: here scale and symbol come before min and max, there
   they come after. Numbers convert silently between int32_t and float, so copying an argument list
   from one to the other needs care. */
typedef void(TSDK_CALL* TSDKAddSettingsLineFloat)(void* ModuleInfo, const char* tab, float* Pval,
                                                  const char* Capt, int32_t scale, const char* symbol,
                                                  float min, float max, float defaultValue,
                                                  const char* format, int32_t Translate);
typedef void(TSDK_CALL* TSDKSetEVTColor)(PTSDKEVT ev, uint32_t value);
typedef uint32_t(TSDK_CALL* TSDKGetEVTColor)(PTSDKEVT ev);
/* Has no stroke thickness, unlike DrawPolyLine, which otherwise takes the same arguments. */
typedef void(TSDK_CALL* TSDKFillPolyLine)(void* ModuleInfo, const TSDKPointF* APtArr, int32_t size,
                                          uint32_t AColor);
typedef void(TSDK_CALL* TSDKStopRecord)(void* ModuleInfo);
typedef void(TSDK_CALL* TSDKProcessRecord)(void* ModuleInfo, float X, float Y, float Z);
typedef void(TSDK_CALL* TSDKAddCommand)(void* PModuleInfo, const char* Caption, intptr_t CallbackID,
                                        int32_t Translate);
typedef void(TSDK_CALL* TSDKAddCommandSeparator)(void* PModuleInfo, const char* Caption, int32_t Translate);
typedef void(TSDK_CALL* TSDKAddSettingsLineCombobox)(void* ModuleInfo, const char* tab, int32_t* Pval,
                                                     const char* Capt, const char* Commatext,
                                                     int32_t Translate);
typedef void(TSDK_CALL* TSDKNeedRemoteUpdate)(void* PModuleInfo, int32_t numParam);
typedef double(TSDK_CALL* TSDKGetTimeMs)(void);
typedef void(TSDK_CALL* TSDKSetWindowClientSize)(void* PModuleInfo, int32_t width, int32_t height);
typedef void*(TSDK_CALL* TSDKCreateWindow)(void* PModuleInfo);
typedef void(TSDK_CALL* TSDKDestroyWindow)(void* PModuleInfo);
typedef void*(TSDK_CALL* TSDKShowWindow)(void* PModuleInfo);
typedef void(TSDK_CALL* TSDKSetWindowCaption)(void* PModuleInfo, const char* caption);
typedef int32_t(TSDK_CALL* TSDKAudioQueryToNbChannels)(int32_t QIndex);
typedef const char*(TSDK_CALL* TSDKGetAudioQueryChannelNamesAnsi)(const char* prefix, int32_t i,
                                                                  int32_t QIndex);
/* The path services share a path that the host keeps between calls, since each call passes at most
   a few coordinates. Clear it first, then move, add lines or curves, close it if wanted, and
   finally draw or fill. Without the clear, segments from an earlier paint could still be in it. */
typedef void(TSDK_CALL* TSDKPathClear)(void* ModuleInfo);
typedef void(TSDK_CALL* TSDKPathMoveTo)(void* ModuleInfo, TSDKPointF APt);
typedef void(TSDK_CALL* TSDKPathLineTo)(void* ModuleInfo, TSDKPointF APt);
/* Receives no points: it strokes what the previous path calls have built, so it belongs after
   them. */
typedef void(TSDK_CALL* TSDKPathDraw)(void* ModuleInfo, uint32_t AColor, float AStrokeThickness);
typedef void(TSDK_CALL* TSDKPathFill)(void* ModuleInfo, uint32_t AColor);
typedef void(TSDK_CALL* TSDKPathClose)(void* ModuleInfo);
typedef void(TSDK_CALL* TSDKSetEVTNbLines)(PTSDKEVT ev, int32_t nbLines);
typedef int32_t(TSDK_CALL* TSDKBooleanFunction)(void* PModuleInfo);
typedef void(TSDK_CALL* TSDKPathQuadCurveTo)(void* ModuleInfo, TSDKPointF APtc, TSDKPointF APtf);
typedef int32_t(TSDK_CALL* TSDKGetEVTNbLines)(PTSDKEVT ev);
typedef void(TSDK_CALL* TSDKSetModuleUserName)(void* ModuleInfo, const char* AUserName);
typedef const char*(TSDK_CALL* TSDKGetModuleUserName)(void* ModuleInfo);
/* Unlike the other settings lines, this one takes a const text, so the host can't change the
   library's copy through it. A changed text is read back with GetSettingValue, under its name. */
typedef void(TSDK_CALL* TSDKAddSettingsLineString)(void* ModuleInfo, const char* tab, const char* Pvalstr,
                                                   const char* Capt, int32_t Translate);
typedef void(TSDK_CALL* TSDKSetSettingValue)(void* ModuleInfo, const char* ASettingName, PTSDKEVT EVT);
/* The value travels in an event for reading as well as for writing. Here the event is the
   destination, so the library must own one, made with CreateEVT, before it calls. */
typedef void(TSDK_CALL* TSDKGetSettingValue)(void* ModuleInfo, const char* ASettingName, PTSDKEVT EVT);
/* APFrame is a record supplied by the library and filled by the host. Inlets count from 1, so a
   loop runs from 1 to nbVideoInputs inclusive; check valid afterwards. */
typedef void(TSDK_CALL* TSDKGetInputFrame)(void* ModuleInfo, int32_t ANumber, TSDKUserModuleFrame* APFrame);
/* The new frame's size is requested here, but use Width and Height from the filled record for the
   pixel loops, and check valid before writing. */
typedef void(TSDK_CALL* TSDKGetNewFrame)(void* ModuleInfo, int32_t AWidth, int32_t AHeight,
                                         int32_t APermanent, TSDKUserModuleFrame* APFrame);
typedef void(TSDK_CALL* TSDKClearFrame)(void* ModuleInfo, uint32_t AColor, TSDKUserModuleFrame* APFrame);
/* ANumber counts from 1 as for the inlets, up to nbVideoOutputs. Starting at 0 would miss the last
   outlet. */
typedef void(TSDK_CALL* TSDKSetOutputFrame)(void* ModuleInfo, int32_t ANumber, TSDKUserModuleFrame* APFrame);
/* Source first, destination second, as in CopyEVT. Both records have the same type, so a swap
   overwrites the source picture without any diagnostic. */
typedef void(TSDK_CALL* TTSDKCopyFrame)(TSDKUserModuleFrame* APSrcFrame, TSDKUserModuleFrame* APDestFrame);
/* A colour and a pixel are both uint32_t, but their bytes can be ordered differently.
   AlphaColorToPixel in uPixelOps.h, for instance, swaps the red and blue bytes: 0xFF102030 becomes
   0xFF302010, and a second pass restores it. Convert each value once, because a forgotten or
   repeated conversion exchanges red and blue. */
typedef uint32_t(TSDK_CALL* TSDKColorToPixel)(uint32_t AColor);
typedef uint32_t(TSDK_CALL* TSDKPixelToColor)(uint32_t APixel);
typedef void(TSDK_CALL* TSDKReleaseFrame)(void* ModuleInfo, TSDKUserModuleFrame* APFrame);
typedef void(TSDK_CALL* TSDKSetDimmerFrame)(void* ModuleInfo, float ADimmer, TSDKUserModuleFrame* APFrame);
typedef const char*(TSDK_CALL* TSDKDialogInputBoxAnsi)(const char* ACaption, const char* APrompt,
                                                       const char* ADefault);
/* Takes the record that GetParamInfo fills, but here the library supplies it. The presets that the
   host writes before GetParamInfo must then be set by hand: a record that is only zeroed has
   CallbackID 0 instead of -1, MaxValue 0 instead of 1 and VisibleByDefault false. */
typedef void(TSDK_CALL* TSDKRecreateParam)(void* PModuleInfo, int32_t numParam, TSDKParamInfo* PParamInfo);
typedef int32_t(TSDK_CALL* TSDKLoading)(void* PModuleInfo);
/* The address of the channel's first sample, NULL when there is none. Valid
   until the next SetSizeAudioFile, SetChannelsAudioFile, ClearAudioFile,
   ResampleAudioFile, load or DestroyAudioFile on the same handle. */
typedef float*(TSDK_CALL* TSDKGetSampleArrayAudioFile)(void* E, int32_t channel);
/* One type serves both halves of two pairs: LockPatch with unLockPatch, and LockTarvoEngine with
   UnLockTarvoEngine. Make sure that each way out of the locked section, including early returns,
   goes through the matching unlock. */
typedef void(TSDK_CALL* TSDKLockSimple)(void* ModuleInfo);
typedef void(TSDK_CALL* TSDKResampleAudioFile)(void* E, float factor);
typedef void(TSDK_CALL* TSDKDenormalizeAudioEVT)(PTSDKEVT in1);
/* Turns a name into the number that the other global array services take. Keep the result, so that
   the text need not be hashed again for each element access. */
typedef uint64_t(TSDK_CALL* TSDKGlobalArrayGetHash)(const char* GAname);
/* AErrorMsg is const input: a text that the library passes in, not a buffer in which it receives a
   message. */
typedef void(TSDK_CALL* TSDKGlobalArraySetValueFloat)(uint64_t AHash, int32_t Aindex, float AValue,
                                                      const char* AErrorMsg);
typedef void(TSDK_CALL* TSDKGlobalArraySetValueColor)(uint64_t AHash, int32_t Aindex, uint32_t AValue,
                                                      const char* AErrorMsg);
typedef void(TSDK_CALL* TSDKGlobalArraySetValueAnsiChar)(uint64_t AHash, int32_t Aindex, const char* AValue,
                                                         const char* AErrorMsg);
typedef void(TSDK_CALL* TSDKGlobalArraySetValueEVT)(uint64_t AHash, PTSDKEVT EVT, const char* AErrorMsg);
typedef float(TSDK_CALL* TSDKGlobalArrayGetValueFloat)(uint64_t AHash, int32_t Aindex, const char* AErrorMsg);
typedef uint32_t(TSDK_CALL* TSDKGlobalArrayGetValueColor)(uint64_t AHash, int32_t Aindex,
                                                          const char* AErrorMsg);
typedef const char*(TSDK_CALL* TSDKGlobalArrayGetValueAnsiChar)(uint64_t AHash, int32_t Aindex,
                                                                const char* AErrorMsg);
/* The result event stands last here, after the message, while the setter has the event before the
   message. */
typedef void(TSDK_CALL* TSDKGlobalArrayGetValueEVT)(uint64_t AHash, const char* AErrorMsg, PTSDKEVT AResult);
typedef const char*(TSDK_CALL* TSDKGlobalArrayGetAllNames)(void);
typedef void(TSDK_CALL* TSDKTarvoObjectSetFloat)(void* PModuleInfo, const char* name, float v);
typedef void(TSDK_CALL* TSDKTarvoObjectSetInteger)(void* PModuleInfo, const char* name, int32_t v);
/* These object services look the target up by name in each call. The index comes before the value;
   both are numbers, so a swap converts silently. */
typedef void(TSDK_CALL* TSDKTarvoObjectSetArray)(void* PModuleInfo, const char* name, int32_t index, float v);
typedef void(TSDK_CALL* TSDKTarvoObjectSetMIDI)(void* PModuleInfo, const char* name, int32_t index,
                                                TSDKMIDI midi);
typedef void(TSDK_CALL* TSDKTarvoObjectSetColor)(void* PModuleInfo, const char* name, uint32_t c);
typedef void(TSDK_CALL* TSDKTarvoObjectSetArrayColor)(void* PModuleInfo, const char* name, int32_t index,
                                                      uint32_t c);
typedef void(TSDK_CALL* TSDKTarvoObjectSetTrigger)(void* PModuleInfo, const char* name);
typedef void(TSDK_CALL* TSDKTarvoObjectSetString)(void* PModuleInfo, const char* name, const char* v);
typedef float(TSDK_CALL* TSDKTarvoObjectGetFloat)(void* PModuleInfo, const char* name);
typedef int32_t(TSDK_CALL* TSDKTarvoObjectGetInteger)(void* PModuleInfo, const char* name);
typedef float(TSDK_CALL* TSDKTarvoObjectGetArray)(void* PModuleInfo, const char* name, int32_t index);
/* Returned by value like GetEVTArrayMIDI, so a change needs a call of TarvoObjectSetMIDI to take
   effect. */
typedef TSDKMIDI(TSDK_CALL* TSDKTarvoObjectGetMIDI)(void* PModuleInfo, const char* name, int32_t index);
typedef uint32_t(TSDK_CALL* TSDKTarvoObjectGetColor)(void* PModuleInfo, const char* name);
typedef uint32_t(TSDK_CALL* TSDKTarvoObjectGetArrayColor)(void* PModuleInfo, const char* name, int32_t index);
typedef const char*(TSDK_CALL* TSDKTarvoObjectGetString)(void* PModuleInfo, const char* name);
typedef int32_t(TSDK_CALL* TSDKTarvoObjectGetLength)(void* PModuleInfo, const char* name);
typedef void(TSDK_CALL* TSDKTarvoObjectSetLength)(void* PModuleInfo, const char* name, int32_t l);
typedef const char*(TSDK_CALL* TSDKTarvoObjectFind)(void* PModuleInfo, const char* name);
typedef int32_t(TSDK_CALL* TSDKTarvoObjectExists)(void* PModuleInfo, const char* name);
typedef const char*(TSDK_CALL* TSDKTarvoObjectListHash)(void* PModuleInfo);
/* Nothing is returned, so the call does not report how the wait with its timeout ended.
   TryLockCriticalSection takes no timeout and answers with a truth value, which must be tested
   before entering the section. */
typedef void(TSDK_CALL* TSDKLockCriticalSection)(void* PModuleInfo, void* CS, uint32_t timeout);
typedef int32_t(TSDK_CALL* TSDKTryLockCriticalSection)(void* PModuleInfo, void* CS);
typedef void(TSDK_CALL* TSDKUnLockCriticalSection)(void* PModuleInfo, void* CS);
/* The handle is a plain void*, as are those of threads and events. The compiler can't tell them
   apart, so name the variables clearly and release each with its own destroy entry. */
typedef void*(TSDK_CALL* TSDKCreateCriticalSection)(void* PModuleInfo, const char* name, int32_t Ashared);
typedef void(TSDK_CALL* TSDKDestroyCriticalSection)(void* PModuleInfo, void* CS);
/* The callback receives the library's module and the thread. Since it runs on another thread,
   finish setting up the data it reads before this call, and destroy the thread before freeing that
   data. */
typedef void*(TSDK_CALL* TSDKCreateThread)(void* PModuleInfo, const char* name,
                                           TSDKProcessThreadProc AProcessProc, int32_t APriority,
                                           uint32_t ATimeOut);
typedef void(TSDK_CALL* TSDKDestroyThread)(void* TH);
typedef void(TSDK_CALL* TSDKRestartThread)(void* TH);
typedef void(TSDK_CALL* TSDKSetTimeOutThread)(void* TH, uint32_t ATimeOut);
/* Makes a thread event, which has nothing to do with the TSDKEVT values: it is a void* for
   SetEvent, ResetEvent, WaitForEvent and DestroyEvent. */
typedef void*(TSDK_CALL* TSDKCreateEvent)(void);
typedef void(TSDK_CALL* TSDKSetEvent)(void* EV);
/* Returns a 32-bit value, so the caller can tell a signalled event from one that was not. Ignoring
   it would treat both outcomes alike. */
typedef int32_t(TSDK_CALL* TSDKWaitForEvent)(void* EV, uint32_t ATimeOut);
typedef int32_t(TSDK_CALL* TSDKGetEVTMaxSize)(PTSDKEVT ev);
/* Takes bare pixels with a width and a height instead of a frame record, so the buffer must hold W
   * H elements: 320 x 200 needs 64000. */
typedef void(TSDK_CALL* TSDKBitBlit)(void* ModuleInfo, uint32_t* APixels, int32_t W, int32_t H,
                                     TSDKRectF DestRec);

/* The host table: one per process, handed to Create, GetModuleInfo, InitModule
   and AfterQuery. Keep the pointer; the host refills it in place. */
typedef struct TSDKMasterInfo {
    /* The host refills the table, so read this when it is needed or follow OnBlocSizeChange; an
       old copy may no longer match. Its 4 bytes also put the pointers after it at offsets that are
       not multiples of 8. */
    int32_t BlocSize;                                             /* 0 */
    uintptr_t NSApplication;                                      /* 4 */
    TSDKRepaintPanelProc RepaintPanel;                            /* 12 */
    TSDKGetHandleProc GetTarvoMainWindow;                         /* 20 */
    TSDKGetPointerProc GetNSView;                                 /* 28 */
    TSDKAddSettingsLineCaption AddSettingsLineCaption;            /* 36 */
    TSDKAddSettingsLineColor AddSettingsLineColor;                /* 44 */
    TSDKAddSettingsLineBoolean AddSettingsLineBoolean;            /* 52 */
    TSDKAddSettingsLineInteger AddSettingsLineInteger;            /* 60 */
    TSDKGetTarvoColor GetTarvoColor;                              /* 68 */
    TSDKSendMessage SendTarvoMsg;                                 /* 76 */
    TSDKCopyEVT CopyEVT;                                          /* 84 */
    TSDKCompareEVT CompareEVT;                                    /* 92 */
    TSDKConcatEVT ConcatEvents;                                   /* 100 */
    TSDKShiftEVT ShiftEvent;                                      /* 108 */
    TSDKSetEVTSize SetEVTSize;                                    /* 116 */
    TSDKSetEVTMaxSize SetEVTMaxSize;                              /* 124 */
    TSDKDestroyEVT DestroyEVT;                                    /* 132 */
    TSDKCreateEVT CreateEVT;                                      /* 140 */
    TSDKGetEVTSize GetEVTSize;                                    /* 148 */
    TSDKSetEVTData SetEVTData;                                    /* 156 */
    TSDKGetEVTData GetEVTData;                                    /* 164 */
    TSDKSetEVTArrayData SetEVTArrayData;                          /* 172 */
    TSDKGetEVTArrayData GetEVTArrayData;                          /* 180 */
    TSDKSetEVTPointer SetEVTPointer;                              /* 188 */
    TSDKGetEVTPointer GetEVTPointer;                              /* 196 */
    /* These two unused slots hold 16 bytes. Removing them would move SetEVTArrayMIDI from 220 to
       204 and shift every later entry, and a library that was already built would call the wrong
       functions. */
    void* NotUsed_SetEVTArrayPointer;                             /* 204 */
    void* NotUsed_GetEVTArrayPointer;                             /* 212 */
    TSDKSetEVTArrayMIDI SetEVTArrayMIDI;                          /* 220 */
    TSDKGetEVTArrayMIDI GetEVTArrayMIDI;                          /* 228 */
    TSDKSetEVTPAnsiChar SetEVTPAnsiChar;                          /* 236 */
    TSDKGetEVTPAnsiChar GetEVTPAnsiChar;                          /* 244 */
    TSDKGetEVTDataAddr GetEVTDataAddr;                            /* 252 */
    TSDKMoveBLOC MoveBLOC;                                        /* 260 */
    TSDKAddEVT3 AddEVT3;                                          /* 268 */
    TSDKAddEVT2 AddEVT2;                                          /* 276 */
    TSDKSubEVT3 SubEVT3;                                          /* 284 */
    TSDKSubEVT2 SubEVT2;                                          /* 292 */
    TSDKMultEVT3 MultEVT3;                                        /* 300 */
    TSDKMultEVT2 MultEVT2;                                        /* 308 */
    TSDKMultEVT1 MultEVT1;                                        /* 316 */
    TSDKDivEVT3 DivEVT3;                                          /* 324 */
    TSDKModEVT3 ModEVT3;                                          /* 332 */
    TSDKPowerEVT3 PowerEVT3;                                      /* 340 */
    TSDKExpEVT1 ExpEVT1;                                          /* 348 */
    TSDKSqrtEVT1 SqrtEVT1;                                        /* 356 */
    TSDKMaxEVT1 MaxEVT1;                                          /* 364 */
    TSDKMinEVT1 MinEVT1;                                          /* 372 */
    TSDKMaxEVT3 MaxEVT3;                                          /* 380 */
    TSDKMinEVT3 MinEVT3;                                          /* 388 */
    TSDKThreshEVT2 ThreshEVT2;                                    /* 396 */
    TSDKThreshEVT1 ThreshEVT1;                                    /* 404 */
    TSDKMixMIDIEVT3 MixMIDIEVT3;                                  /* 412 */
    TSDKMixMIDIEVT2 MixMIDIEVT2;                                  /* 420 */
    TSDKFadeInAudioEVT FadeInAudioEVT;                            /* 428 */
    TSDKFadeOutAudioEVT FadeOutAudioEVT;                          /* 436 */
    TSDKClearAudioEVT ClearAudioEVT;                              /* 444 */
    TSDKCreateAudioFile CreateAudioFile;                          /* 452 */
    TSDKDestroyAudioFile DestroyAudioFile;                        /* 460 */
    TSDKGetSampleAudioFile GetSampleAudioFile;                    /* 468 */
    TSDKGetBlocSampleAudioFile GetBlocSampleAudioFile;            /* 476 */
    TSDKGetSizeAudioFile GetSizeAudioFile;                        /* 484 */
    TSDKGetChannelsAudioFile GetChannelsAudioFile;                /* 492 */
    TSDKGetSampleRateAudioFile GetSampleRateAudioFile;            /* 500 */
    TGetBitPerSampleAudioFile GetBitPerSampleAudioFile;           /* 508 */
    TSDKLoadInMemoryAudioFile LoadInMemoryAudioFile;              /* 516 */
    TSDKLoadStayOnDiskAudioFile LoadStayOnDiskAudioFile;          /* 524 */
    TSDKGetPeaksAudioFile GetPeaksAudioFile;                      /* 532 */
    TSDKSaveToDiskAudioFile SaveToDiskAudioFile;                  /* 540 */
    TSDKSetChannelsAudioFile SetChannelsAudioFile;                /* 548 */
    TSDKSetSizeAudioFile SetSizeAudioFile;                        /* 556 */
    TSDKSetSampleAudioFile SetSampleAudioFile;                    /* 564 */
    TSDKClearAudioFile ClearAudioFile;                            /* 572 */
    TSDKLinearInterpolation LinearInterpolation;                  /* 580 */
    TSDKCubicInterpolation CubicInterpolation;                    /* 588 */
    TSDKSplineInterpolation SplineInterpolation;                  /* 596 */
    TSDKProcessOpenDialog OpenDialog;                             /* 604 */
    TSDKProcessSaveDialog SaveDialog;                             /* 612 */
    TSDKFindFileProc FindFile;                                    /* 620 */
    const char* SoundPathAnsi;                                    /* 628 */
    const char* UserLibraryPathAnsi;                              /* 636 */
    const char* CurrentWorkspacePathAnsiDummy;                    /* 644 */
    const char* CurrentPatchPathAnsiDummy;                        /* 652 */
    const char* RecordPathAnsi;                                   /* 660 */
    TSDKsTrace sTrace;                                            /* 668 */
    TSDKiTrace iTrace;                                            /* 676 */
    TSDKfTrace fTrace;                                            /* 684 */
    TSDKTraceLogPAnsiChar TraceLogAnsi;                           /* 692 */
    TSDKTraceErrorPAnsiChar TraceErrorAnsi;                       /* 700 */
    TSDKSmoothTprecision SmoothTPrecision;                        /* 708 */
    TSDKSmoothEvent SmoothEvent;                                  /* 716 */
    TSDKMultEVT2Audio MultEVT2Audio;                              /* 724 */
    /* Four 4-byte integers, 16 bytes together, so the pointer after them is again at an offset of
       4 modulo 8 (748). */
    int32_t MAX_AUDIO_INPUTS;                                     /* 732 */
    int32_t MAX_AUDIO_OUTPUTS;                                    /* 736 */
    int32_t MAX_MIDI_DEVICES;                                     /* 740 */
    int32_t MAX_AUDIO_CHANNELS;                                   /* 744 */
    TSDKSetListBoxCommatext SetListBoxCommatext;                  /* 748 */
    const char* TempPathAnsi;                                     /* 756 */
    /* This and the two MIDI callbacks run from the library to the host: a device library calls
       them to deliver what its hardware received. The way out is through exported entry points
       such as MidiSendOut. */
    TSDKAudioDeviceIOCallback AudioDeviceIOCallback;              /* 764 */
    TSDKMIDIInDeviceCallback midiDeviceCallback;                  /* 772 */
    TSDKMIDIInSysexDeviceCallback midiSysexDeviceCallback;        /* 780 */
    TSDKSetParamCaption SetParamCaption;                          /* 788 */
    TSDKGetTranslationSDK GetTranslation;                         /* 796 */
    TSDKTraceErrorPAnsiChar TraceWarningAnsi;                     /* 804 */
    TSDKSetParamVisible SetParamVisible;                          /* 812 */
    TSDKRepaintParam RepaintParam;                                /* 820 */
    TSDKGetSampleRate GetSamplerate;                              /* 828 */
    TSDKGetVstTimeInfo GetVStTimeInfo;                            /* 836 */
    const char* GloballApplicationPathAnsi;                       /* 844 */
    TSDKCreatePlugInsTree CreatePlugInsTree;                      /* 852 */
    TSDKNotifyTarvo NotifyTarvo;                                  /* 860 */
    TSDKTraceSplashAnsi TraceSplashAnsi;                          /* 868 */
    TSDKDialogBox DialogConfirmationYesNoCancel;                  /* 876 */
    TSDKDialogBox DialogConfirmationYesNo;                        /* 884 */
    TSDKDialogBox DialogInformationOk;                            /* 892 */
    TSDKDialogBox DialogConfirmationOKCancel;                     /* 900 */
    /* A pointer to the integer and not the integer itself. Read through it each time the state
       matters; copying the value once would freeze it. */
    int32_t* NeedAllNotesOff;                                     /* 908 */
    PTSDKEVT AllNoteOffEvent;                                     /* 916 */
    TSDKDrawPoint DrawPoint;                                      /* 924 */
    TSDKDrawLine DrawLine;                                        /* 932 */
    TSDKDrawPolyLine DrawPolyLine;                                /* 940 */
    TSDKFillRect FillRect;                                        /* 948 */
    TSDKFillText FillText;                                        /* 956 */
    TSDKAddSettingsLineFloat AddSettingsLineFloat;                /* 964 */
    const char* PlugInsPathAnsi;                                  /* 972 */
    TSDKSetEVTColor SetEVTColor;                                  /* 980 */
    TSDKGetEVTColor GetEVTColor;                                  /* 988 */
    TSDKFillPolyLine FillPolyLine;                                /* 996 */
    TSDKStopRecord StopRecord;                                    /* 1004 */
    TSDKProcessRecord ProcessRecord;                              /* 1012 */
    TSDKAddCommand AddCommand;                                    /* 1020 */
    TSDKAddCommandSeparator AddCommandSeparator;                  /* 1028 */
    TSDKAddSettingsLineCombobox AddSettingsLineCombobox;          /* 1036 */
    TSDKNeedRemoteUpdate NeedRemoteUpdate;                        /* 1044 */
    const char* TarvoVersionAnsi;                                 /* 1052 */
    TSDKSetParamCaption SetParamValueText;                        /* 1060 */
    TSDKGetTimeMs GetTimeMs;                                      /* 1068 */
    TSDKSetWindowClientSize SetWindowClientSize;                  /* 1076 */
    TSDKCreateWindow CreateWindow;                                /* 1084 */
    TSDKDestroyWindow DestroyWindow;                              /* 1092 */
    TSDKShowWindow ShowWindow;                                    /* 1100 */
    /* Reuses the type of DestroyWindow, as both take just the module. A mix-up of the two entries
       compiles, but their effects differ. */
    TSDKDestroyWindow HideWindow;                                 /* 1108 */
    TSDKSetWindowCaption SetWindowCaption;                        /* 1116 */
    TSDKAudioQueryToNbChannels AudioQueryToNbChannels;            /* 1124 */
    TSDKGetAudioQueryChannelNamesAnsi AudioQueryChannelNamesAnsi; /* 1132 */
    const char* AudioQueryChannelListAnsi;                        /* 1140 */
    /* A single 4-byte member among pointers: it moves the entries that follow to multiples of 8,
       starting with PathClear at 1152. */
    int32_t TarvoSaveVersion;                                     /* 1148 */
    TSDKPathClear PathClear;                                      /* 1152 */
    TSDKPathMoveTo PathMoveTo;                                    /* 1160 */
    TSDKPathLineTo PathLineTo;                                    /* 1168 */
    TSDKPathDraw PathDraw;                                        /* 1176 */
    TSDKPathFill PathFill;                                        /* 1184 */
    TSDKPathClose PathClose;                                      /* 1192 */
    TSDKSetEVTNbLines SetEVTNbLines;                              /* 1200 */
    TSDKBooleanFunction PatchIsRunning;                           /* 1208 */
    TSDKPathQuadCurveTo PathQuadCurveTo;                          /* 1216 */
    TSDKGetEVTNbLines GetEVTNbLines;                              /* 1224 */
    /* Another lone 4-byte member, which shifts the following pointers back to 4 modulo 8, from
       1236 on. */
    uint32_t TarvoVersionType;                                    /* 1232 */
    const char* TarvoLanguageAnsi;                                /* 1236 */
    const char* AudioQueryTitleAnsi;                              /* 1244 */
    const char* BlocSizeListAnsi;                                 /* 1252 */
    /* The last 4-byte member. From SetModuleUserName at 1264 to the end, the rest are 8-byte
       entries at multiples of 8. */
    int32_t BlocSizeDefaultIndex;                                 /* 1260 */
    TSDKSetModuleUserName SetModuleUserName;                      /* 1264 */
    TSDKGetModuleUserName GetModuleUserName;                      /* 1272 */
    TSDKAddSettingsLineString AddSettingsLineString;              /* 1280 */
    TSDKSetSettingValue SetSettingValue;                          /* 1288 */
    TSDKGetSettingValue GetSettingValue;                          /* 1296 */
    TSDKGetInputFrame GetInputFrame;                              /* 1304 */
    TSDKGetNewFrame GetNewFrame;                                  /* 1312 */
    TSDKClearFrame ClearFrame;                                    /* 1320 */
    TSDKSetOutputFrame SetOutputFrame;                            /* 1328 */
    TTSDKCopyFrame CopyFrame;                                     /* 1336 */
    TSDKColorToPixel ColorToPixel;                                /* 1344 */
    TSDKPixelToColor PixelToColor;                                /* 1352 */
    TSDKReleaseFrame ReleaseFrame;                                /* 1360 */
    TSDKSetDimmerFrame SetDimmerFrame;                            /* 1368 */
    TSDKDialogInputBoxAnsi DialogInputBoxAnsi;                    /* 1376 */
    TSDKRecreateParam RecreateParam;                              /* 1384 */
    TSDKLoading PatchLoading;                                     /* 1392 */
    TSDKGetSampleArrayAudioFile GetSampleArrayAudioFile;          /* 1400 */
    TSDKLockSimple LockPatch;                                     /* 1408 */
    TSDKLockSimple unLockPatch;                                   /* 1416 */
    TSDKResampleAudioFile ResampleAudioFile;                      /* 1424 */
    TSDKDenormalizeAudioEVT DenormalizeAudioEVT;                  /* 1432 */
    TSDKBooleanFunction PatchJustActivated;                       /* 1440 */
    TSDKBooleanFunction RefreshSpeedClock;                        /* 1448 */
    TSDKBooleanFunction SlowClock;                                /* 1456 */
    TSDKGlobalArrayGetHash GlobalArrayGetHash;                    /* 1464 */
    TSDKGlobalArraySetValueFloat GlobalArraySetValueFloat;        /* 1472 */
    TSDKGlobalArraySetValueColor GlobalArraySetValueColor;        /* 1480 */
    TSDKGlobalArraySetValueAnsiChar GlobalArraySetValueAnsiChar;  /* 1488 */
    TSDKGlobalArraySetValueEVT GlobalArraySetValueEVT;            /* 1496 */
    TSDKGlobalArrayGetValueFloat GlobalArrayGetValueFloat;        /* 1504 */
    TSDKGlobalArrayGetValueColor GlobalArrayGetValueColor;        /* 1512 */
    TSDKGlobalArrayGetValueAnsiChar GlobalArrayGetValueAnsiChar;  /* 1520 */
    TSDKGlobalArrayGetValueEVT GlobalArrayGetValueEVT;            /* 1528 */
    TSDKGlobalArrayGetAllNames GlobalArrayGetAllNames;            /* 1536 */
    TSDKTarvoObjectSetFloat TarvoObjectSetFloat;                  /* 1544 */
    TSDKTarvoObjectSetInteger TarvoObjectSetInteger;              /* 1552 */
    TSDKTarvoObjectSetArray TarvoObjectSetArray;                  /* 1560 */
    TSDKTarvoObjectSetMIDI TarvoObjectSetMIDI;                    /* 1568 */
    TSDKTarvoObjectSetColor TarvoObjectSetColor;                  /* 1576 */
    TSDKTarvoObjectSetArrayColor TarvoObjectSetArrayColor;        /* 1584 */
    TSDKTarvoObjectSetTrigger TarvoObjectSetTrigger;              /* 1592 */
    TSDKTarvoObjectSetString TarvoObjectSetString;                /* 1600 */
    TSDKTarvoObjectGetFloat TarvoObjectGetFloat;                  /* 1608 */
    TSDKTarvoObjectGetInteger TarvoObjectGetInteger;              /* 1616 */
    TSDKTarvoObjectGetArray TarvoObjectGetArray;                  /* 1624 */
    TSDKTarvoObjectGetMIDI TarvoObjectGetMIDI;                    /* 1632 */
    TSDKTarvoObjectGetColor TarvoObjectGetColor;                  /* 1640 */
    TSDKTarvoObjectGetArrayColor TarvoObjectGetArrayColor;        /* 1648 */
    TSDKTarvoObjectGetString TarvoObjectGetString;                /* 1656 */
    TSDKTarvoObjectGetLength TarvoObjectGetLength;                /* 1664 */
    TSDKTarvoObjectSetLength TarvoObjectSetLength;                /* 1672 */
    TSDKTarvoObjectFind TarvoObjectFind;                          /* 1680 */
    TSDKTarvoObjectExists TarvoObjectExists;                      /* 1688 */
    TSDKTarvoObjectListHash TarvoObjectListHash;                  /* 1696 */
    TSDKLockCriticalSection LockCriticalSection;                  /* 1704 */
    TSDKTryLockCriticalSection TryLockCriticalSection;            /* 1712 */
    TSDKUnLockCriticalSection UnLockCriticalSection;              /* 1720 */
    TSDKCreateCriticalSection CreateCriticalSection;              /* 1728 */
    TSDKDestroyCriticalSection DestroyCriticalSection;            /* 1736 */
    TSDKCreateThread CreateThread;                                /* 1744 */
    TSDKDestroyThread DestroyThread;                              /* 1752 */
    TSDKRestartThread RestartThread;                              /* 1760 */
    TSDKSetTimeOutThread SetTimeOutThread;                        /* 1768 */
    TSDKCreateEvent CreateEvent;                                  /* 1776 */
    /* Destroying, setting and resetting an event share one procedure type, so only the member name
       keeps them apart. Make sure that no thread still waits on an event before it is destroyed. */
    TSDKSetEvent DestroyEvent;                                    /* 1784 */
    TSDKSetEvent SetEvent;                                        /* 1792 */
    TSDKSetEvent ResetEvent;                                      /* 1800 */
    TSDKWaitForEvent WaitForEvent;                                /* 1808 */
    TSDKGetEVTMaxSize GetEVTMaxSize;                              /* 1816 */
    TSDKBitBlit BitBlit;                                          /* 1824 */
    TSDKLockSimple LockTarvoEngine;                               /* 1832 */
    /* The last entry: it starts at 1840, and its 8 bytes end the table at 1848. A new entry
       belongs after it, since one inserted earlier would move those that existing libraries reach
       by offset. */
    TSDKLockSimple UnLockTarvoEngine;                             /* 1840 */
} TSDKMasterInfo;

#pragma pack(pop)

/* The entry points a library may export (only Create is required). */
typedef void(TSDK_CALL* TSDKCreate)(void** Module, const char* OptionalString1, int32_t CompatibiltyFlag,
                                    TSDKMasterInfo* PMasterInfo, const char* OptionalString2);
/* Module is the pointer that the library stored through the void** argument of Create. The other
   entry points, except GetSDKVersion, receive the same pointer as their first argument, so it must
   stay valid until this call. */
typedef void(TSDK_CALL* TSDKDestroy)(void* Module);
typedef void(TSDK_CALL* TSDKGetParamInfo)(void* Module, int32_t n, TSDKParamInfo* PParamInfo);
typedef void(TSDK_CALL* TSDKProcess)(void* Module);
typedef void(TSDK_CALL* TSDKProcessVideo)(void* Module);
/* Gives the library the event for parameter n. Keep the pointer for processing, but do not destroy
   the event: the library did not create it. EventPtr in TSDKParamInfo is another way to get a
   control's event. */
typedef void(TSDK_CALL* TSDKSetEventAddress)(void* Module, int32_t n, PTSDKEVT P);
/* The length must match what GetChunk writes for the same Preset. Compute both from the same data,
   so that they can't drift apart. */
typedef int32_t(TSDK_CALL* TSDKGetChunkLen)(void* Module, int32_t Preset);
/* No buffer size is passed, so the only bound is the length reported by GetChunkLen. Writing more
   would run past the end of the host's buffer. */
typedef void(TSDK_CALL* TSDKGetChunk)(void* Module, void* chunk, int32_t Preset);
/* Here the size does come along. Check it before reading, since the saved data may have another
   length than the library's present layout. The block is const, so copy out what is to be kept. */
typedef void(TSDK_CALL* TSDKSetChunk)(void* Module, const void* chunk, int32_t Preset, int32_t Size);
typedef void(TSDK_CALL* TSDKPaint)(void* Module);
typedef void(TSDK_CALL* TSDKAfterLoading)(void* Module);
typedef void(TSDK_CALL* TSDKInitModule)(void* Module, TSDKMasterInfo* PMasterInfo,
                                        TSDKModuleInfo* PModuleInfo);
typedef void(TSDK_CALL* TSDKGetModuleInfo)(void* Module, TSDKMasterInfo* PMasterInfo,
                                           TSDKModuleInfo* PModuleInfo);
/* The record arrives by address; copy the members that are needed later rather than keeping the
   pointer. */
typedef void(TSDK_CALL* TSDKCallBack)(void* Module, TMessage* mess);
typedef void(TSDK_CALL* TSDKMouseMove)(void* Module, TSDKShiftState Shift, float X, float Y);
/* The button comes as a number of its own, and Shift carries state bits beside it. The position
   follows as two floats. */
typedef void(TSDK_CALL* TSDKMouseDown)(void* Module, int32_t Button, TSDKShiftState Shift, float X, float Y);
typedef void(TSDK_CALL* TSDKMouseUp)(void* Module, int32_t Button, TSDKShiftState Shift, float X, float Y);
typedef void(TSDK_CALL* TSDKMouseWheel)(void* Module, TSDKShiftState Shift, int32_t WheelDelta);
/* The multi-touch forms carry the coordinates and the pressed states in events instead of single
   floats. Read them element by element with GetEVTArrayData, up to GetEVTSize. */
typedef void(TSDK_CALL* TSDKMouseMoveMulti)(void* Module, TSDKShiftState Shift, PTSDKEVT X, PTSDKEVT Y,
                                            PTSDKEVT Pressed);
typedef void(TSDK_CALL* TSDKMouseDownMulti)(void* Module, int32_t Button, TSDKShiftState Shift, PTSDKEVT X,
                                            PTSDKEVT Y, PTSDKEVT Pressed);
typedef void(TSDK_CALL* TSDKMouseUpMulti)(void* Module, int32_t Button, TSDKShiftState Shift, PTSDKEVT X,
                                          PTSDKEVT Y, PTSDKEVT Pressed);
/* Receives the two query values, so the count can depend on the user's choice, whereas
   NumberOfParams in TSDKModuleInfo is one fixed number. */
typedef int32_t(TSDK_CALL* TSDKGetNumberOfParams)(void* Module, int32_t QIdx1, int32_t QIdx2);
typedef void(TSDK_CALL* TSDKAfterQuery)(void* Module, TSDKMasterInfo* PMasterInfo,
                                        TSDKModuleInfo* PModuleInfo, int32_t QIdx1, int32_t QIdx2);
typedef void(TSDK_CALL* TSDKSetRecordedValue)(void* Module, float X, float Y, float Z);
typedef void(TSDK_CALL* TSDKResize)(void* Module, float W, float H);
/* Takes no module, so it can be called before one exists and must not rely on state that Create
   sets up. An answer below TSDK_MIN_VERSION, 5, is not accepted. */
typedef int32_t(TSDK_CALL* TSDKGetSDKVersion)(void);
typedef void(TSDK_CALL* TSDKSettingsHasChanged)(void* Module);
typedef void(TSDK_CALL* TSDKCreateSettings)(void* Module);
typedef void(TSDK_CALL* TSDKCreateCommands)(void* Module);
/* The place to resize buffers that depend on the block length, so that processing need not
   allocate memory. */
typedef void(TSDK_CALL* TSDKOnBlocSizeChange)(void* Module, int32_t BlocSize);
typedef void(TSDK_CALL* TSDKOnSampleRateChange)(void* Module, double SampleRate);
/* The outgoing counterpart of midiDeviceCallback: one message by value, with the device number in
   front, but without a time stamp. */
typedef void(TSDK_CALL* TSDKMidiSendOut)(void* Module, int32_t deviceID, TSDKMIDI Code);
typedef void(TSDK_CALL* TSDKLaserSendOut)(void* Module, int32_t deviceID, void* ArrayPoint, int32_t size,
                                          int32_t speedPPS);
/* Optional exports of laser devices: the engine calls LaserKeepAlive once
 * per block (a library blanks its outputs when the calls stop), and
 * LaserEmergencyStop from any thread, at once, to latch (1) or release (0) a
 * stop that blanks every output. */
typedef void(TSDK_CALL* TSDKLaserKeepAlive)(void* Module);
/* Because it can come from any thread, it may overlap LaserSendOut. Keep the latched state in an
   atomic variable and check it on each path that drives an output, so that points sent afterwards
   can't light the beam again before the release. */
typedef void(TSDK_CALL* TSDKLaserEmergencyStop)(void* Module, int32_t Latched);
/* The bytes come with a length. Read no more than len of them, and do not assume a full universe. */
typedef void(TSDK_CALL* TSDKDMXSendOut)(void* Module, int32_t numID, void* ByteArray, int32_t len,
                                        int32_t UniverseNum);
/* The messages lie 4 bytes apart, which the size check on TSDKMIDI below guarantees, so the array
   can be walked with an ordinary TSDKMIDI pointer. */
typedef void(TSDK_CALL* TSDKMidiSendOutArray)(void* Module, int32_t deviceID, TSDKMIDI* ArrayCode,
                                              int32_t size);
typedef void(TSDK_CALL* TSDKMidiSysexSendOut)(void* Module, int32_t deviceID, uint8_t* SysEx,
                                              int32_t SysExSize);
typedef void(TSDK_CALL* TSDKOpenEditor)(void* Module);
typedef void(TSDK_CALL* TSDKBringToFront)(void* Module);
typedef void(TSDK_CALL* TSDKCloseEditor)(void* Module);
typedef void(TSDK_CALL* TSDKResizeEditor)(void* Module, int32_t Width, int32_t Height);
typedef void(TSDK_CALL* TSDKRandomize)(void* Module);
typedef void(TSDK_CALL* TSDKReset)(void* Module);
typedef void(TSDK_CALL* TSDKSetQuickColor)(void* Module, uint32_t AColor);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layout is the contract: every size and offset is checked here. */
TSDK_CHECK_SIZE(TSDKMIDI, 4);
/* Points and rectangles are declared outside the packed region, so this proves that natural
   alignment adds nothing to their floats either. */
TSDK_CHECK_SIZE(TSDKPointF, 8);
TSDK_CHECK_SIZE(TSDKRectF, 16);

/* The size check catches a member added or removed at the end, which the offsets of the earlier
   members would not show. */
TSDK_CHECK_SIZE(TSDKModuleInfo, 152);
/* Offsets are checked as well because two swapped members of equal size, such as two text
   pointers, leave the total unchanged. */
TSDK_CHECK_OFFSET(TSDKModuleInfo, Name, 0);
TSDK_CHECK_OFFSET(TSDKModuleInfo, Description, 8);
TSDK_CHECK_OFFSET(TSDKModuleInfo, ModuleType, 16);
TSDK_CHECK_OFFSET(TSDKModuleInfo, BackColor, 20);
TSDK_CHECK_OFFSET(TSDKModuleInfo, NumberOfParams, 24);
TSDK_CHECK_OFFSET(TSDKModuleInfo, DefaultWidth, 28);
TSDK_CHECK_OFFSET(TSDKModuleInfo, DefaultHeight, 32);
TSDK_CHECK_OFFSET(TSDKModuleInfo, DoNotProcess, 36);
TSDK_CHECK_OFFSET(TSDKModuleInfo, CanRecord, 40);
TSDK_CHECK_OFFSET(TSDKModuleInfo, DoNotCreateAddCtrl, 44);
TSDK_CHECK_OFFSET(TSDKModuleInfo, TarvoUserModule, 48);
TSDK_CHECK_OFFSET(TSDKModuleInfo, CheckCode, 56);
/* The first offset that depends on packing: CheckCode ends at 60, and natural alignment would
   place this pointer at 64. */
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryListString, 60);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryListValues, 68);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryListDefaultIdx, 76);
TSDK_CHECK_OFFSET(TSDKModuleInfo, Version, 80);
TSDK_CHECK_OFFSET(TSDKModuleInfo, CanBeRandomized, 88);
TSDK_CHECK_OFFSET(TSDKModuleInfo, nbVideoInputs, 92);
TSDK_CHECK_OFFSET(TSDKModuleInfo, nbVideoOutputs, 96);
TSDK_CHECK_OFFSET(TSDKModuleInfo, CanBeReset, 100);
TSDK_CHECK_OFFSET(TSDKModuleInfo, CanBeSavedInPreset, 104);
TSDK_CHECK_OFFSET(TSDKModuleInfo, TransparentBackground, 108);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryLabel1, 112);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryDefaultValue1, 120);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryMaxValue1, 124);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryMinValue1, 128);
/* Another unaligned pointer: the first query's three integers fill 120..131, so this one starts at
   132. */
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryLabel2, 132);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryDefaultValue2, 140);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryMaxValue2, 144);
TSDK_CHECK_OFFSET(TSDKModuleInfo, QueryMinValue2, 148);

/* 156 is no multiple of 8, so in an array of these records the alignment of the pointers would
   change from one element to the next. Access them through the packed type. */
TSDK_CHECK_SIZE(TSDKParamInfo, 156);
TSDK_CHECK_OFFSET(TSDKParamInfo, ParamType, 0);
TSDK_CHECK_OFFSET(TSDKParamInfo, Caption, 4);
TSDK_CHECK_OFFSET(TSDKParamInfo, IsInput, 12);
TSDK_CHECK_OFFSET(TSDKParamInfo, IsOutput, 16);
TSDK_CHECK_OFFSET(TSDKParamInfo, Scale, 20);
TSDK_CHECK_OFFSET(TSDKParamInfo, Color, 24);
TSDK_CHECK_OFFSET(TSDKParamInfo, OffColor, 28);
TSDK_CHECK_OFFSET(TSDKParamInfo, MinValue, 32);
TSDK_CHECK_OFFSET(TSDKParamInfo, MaxValue, 36);
TSDK_CHECK_OFFSET(TSDKParamInfo, DefaultValue, 40);
TSDK_CHECK_OFFSET(TSDKParamInfo, Symbol, 44);
TSDK_CHECK_OFFSET(TSDKParamInfo, Format, 52);
TSDK_CHECK_OFFSET(TSDKParamInfo, ListBoxStrings, 60);
TSDK_CHECK_OFFSET(TSDKParamInfo, TextValue, 68);
TSDK_CHECK_OFFSET(TSDKParamInfo, ReadOnly, 76);
TSDK_CHECK_OFFSET(TSDKParamInfo, CallBackType, 80);
TSDK_CHECK_OFFSET(TSDKParamInfo, DontSave, 84);
TSDK_CHECK_OFFSET(TSDKParamInfo, DisplayOrder, 88);
TSDK_CHECK_OFFSET(TSDKParamInfo, IsSeparator, 92);
TSDK_CHECK_OFFSET(TSDKParamInfo, IsInvisible, 96);
TSDK_CHECK_OFFSET(TSDKParamInfo, IsStoredInPreset, 100);
TSDK_CHECK_OFFSET(TSDKParamInfo, SavedName, 104);
TSDK_CHECK_OFFSET(TSDKParamInfo, SeparatorCaption, 112);
TSDK_CHECK_OFFSET(TSDKParamInfo, CallbackID, 120);
TSDK_CHECK_OFFSET(TSDKParamInfo, VisibleByDefault, 128);
TSDK_CHECK_OFFSET(TSDKParamInfo, IsShared, 132);
TSDK_CHECK_OFFSET(TSDKParamInfo, Translate, 136);
TSDK_CHECK_OFFSET(TSDKParamInfo, EventPtr, 140);
TSDK_CHECK_OFFSET(TSDKParamInfo, FileNameFilter, 148);

TSDK_CHECK_SIZE(TMessage, 32);
TSDK_CHECK_OFFSET(TMessage, Msg, 0);
TSDK_CHECK_OFFSET(TMessage, WParam, 8);
TSDK_CHECK_OFFSET(TMessage, LParam, 16);
TSDK_CHECK_OFFSET(TMessage, Result, 24);

TSDK_CHECK_SIZE(TSDKUserModuleFrame, 48);
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, Width, 0);
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, Height, 4);
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, Pixels, 8);
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, valid, 16);
/* Also pins the member gap, which has no check of its own: valid ends at 20, so exactly four bytes
   must lie before this one. */
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, Intern, 24);
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, notUsed1, 32);
TSDK_CHECK_OFFSET(TSDKUserModuleFrame, notUsed2, 40);

/* Thirteen 8-byte members, the 2-byte flags and one more double: 104 + 2 + 8 = 114. With natural
   alignment it would be 120. */
TSDK_CHECK_SIZE(VstTimeInfo, 114);
TSDK_CHECK_OFFSET(VstTimeInfo, samplePos, 0);
TSDK_CHECK_OFFSET(VstTimeInfo, sampleRate, 8);
TSDK_CHECK_OFFSET(VstTimeInfo, nanoSeconds, 16);
TSDK_CHECK_OFFSET(VstTimeInfo, PpqPos, 24);
TSDK_CHECK_OFFSET(VstTimeInfo, tempo, 32);
TSDK_CHECK_OFFSET(VstTimeInfo, barStartPos, 40);
TSDK_CHECK_OFFSET(VstTimeInfo, cycleStartPos, 48);
TSDK_CHECK_OFFSET(VstTimeInfo, cycleEndPos, 56);
TSDK_CHECK_OFFSET(VstTimeInfo, timeSigNumerator, 64);
TSDK_CHECK_OFFSET(VstTimeInfo, timeSigDenominator, 72);
TSDK_CHECK_OFFSET(VstTimeInfo, smpteOffset, 80);
TSDK_CHECK_OFFSET(VstTimeInfo, smpteFrameRate, 88);
TSDK_CHECK_OFFSET(VstTimeInfo, samplesToNextClock, 96);
TSDK_CHECK_OFFSET(VstTimeInfo, flags, 104);
TSDK_CHECK_OFFSET(VstTimeInfo, cyclePpqPos, 106);

/* The sum is eight 4-byte members and 227 entries of 8 bytes: 32 + 1816 = 1848. Any further entry
   changes this number and needs its own offset line below. */
TSDK_CHECK_SIZE(TSDKMasterInfo, 1848);
TSDK_CHECK_OFFSET(TSDKMasterInfo, BlocSize, 0);
TSDK_CHECK_OFFSET(TSDKMasterInfo, NSApplication, 4);
TSDK_CHECK_OFFSET(TSDKMasterInfo, RepaintPanel, 12);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetTarvoMainWindow, 20);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetNSView, 28);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineCaption, 36);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineColor, 44);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineBoolean, 52);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineInteger, 60);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetTarvoColor, 68);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SendTarvoMsg, 76);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CopyEVT, 84);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CompareEVT, 92);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ConcatEvents, 100);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ShiftEvent, 108);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTSize, 116);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTMaxSize, 124);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DestroyEVT, 132);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreateEVT, 140);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTSize, 148);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTData, 156);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTData, 164);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTArrayData, 172);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTArrayData, 180);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTPointer, 188);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTPointer, 196);
/* The unused slots are checked like the others, because the place of each later entry depends on
   them. */
TSDK_CHECK_OFFSET(TSDKMasterInfo, NotUsed_SetEVTArrayPointer, 204);
TSDK_CHECK_OFFSET(TSDKMasterInfo, NotUsed_GetEVTArrayPointer, 212);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTArrayMIDI, 220);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTArrayMIDI, 228);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTPAnsiChar, 236);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTPAnsiChar, 244);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTDataAddr, 252);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MoveBLOC, 260);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddEVT3, 268);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddEVT2, 276);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SubEVT3, 284);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SubEVT2, 292);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MultEVT3, 300);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MultEVT2, 308);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MultEVT1, 316);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DivEVT3, 324);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ModEVT3, 332);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PowerEVT3, 340);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ExpEVT1, 348);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SqrtEVT1, 356);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MaxEVT1, 364);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MinEVT1, 372);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MaxEVT3, 380);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MinEVT3, 388);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ThreshEVT2, 396);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ThreshEVT1, 404);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MixMIDIEVT3, 412);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MixMIDIEVT2, 420);
TSDK_CHECK_OFFSET(TSDKMasterInfo, FadeInAudioEVT, 428);
TSDK_CHECK_OFFSET(TSDKMasterInfo, FadeOutAudioEVT, 436);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ClearAudioEVT, 444);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreateAudioFile, 452);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DestroyAudioFile, 460);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetSampleAudioFile, 468);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetBlocSampleAudioFile, 476);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetSizeAudioFile, 484);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetChannelsAudioFile, 492);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetSampleRateAudioFile, 500);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetBitPerSampleAudioFile, 508);
TSDK_CHECK_OFFSET(TSDKMasterInfo, LoadInMemoryAudioFile, 516);
TSDK_CHECK_OFFSET(TSDKMasterInfo, LoadStayOnDiskAudioFile, 524);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetPeaksAudioFile, 532);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SaveToDiskAudioFile, 540);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetChannelsAudioFile, 548);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetSizeAudioFile, 556);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetSampleAudioFile, 564);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ClearAudioFile, 572);
TSDK_CHECK_OFFSET(TSDKMasterInfo, LinearInterpolation, 580);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CubicInterpolation, 588);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SplineInterpolation, 596);
TSDK_CHECK_OFFSET(TSDKMasterInfo, OpenDialog, 604);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SaveDialog, 612);
TSDK_CHECK_OFFSET(TSDKMasterInfo, FindFile, 620);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SoundPathAnsi, 628);
TSDK_CHECK_OFFSET(TSDKMasterInfo, UserLibraryPathAnsi, 636);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CurrentWorkspacePathAnsiDummy, 644);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CurrentPatchPathAnsiDummy, 652);
TSDK_CHECK_OFFSET(TSDKMasterInfo, RecordPathAnsi, 660);
TSDK_CHECK_OFFSET(TSDKMasterInfo, sTrace, 668);
TSDK_CHECK_OFFSET(TSDKMasterInfo, iTrace, 676);
TSDK_CHECK_OFFSET(TSDKMasterInfo, fTrace, 684);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TraceLogAnsi, 692);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TraceErrorAnsi, 700);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SmoothTPrecision, 708);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SmoothEvent, 716);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MultEVT2Audio, 724);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MAX_AUDIO_INPUTS, 732);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MAX_AUDIO_OUTPUTS, 736);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MAX_MIDI_DEVICES, 740);
TSDK_CHECK_OFFSET(TSDKMasterInfo, MAX_AUDIO_CHANNELS, 744);
/* Confirms that the four limits before it take 16 bytes: 732 + 16 = 748. */
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetListBoxCommatext, 748);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TempPathAnsi, 756);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AudioDeviceIOCallback, 764);
TSDK_CHECK_OFFSET(TSDKMasterInfo, midiDeviceCallback, 772);
TSDK_CHECK_OFFSET(TSDKMasterInfo, midiSysexDeviceCallback, 780);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetParamCaption, 788);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetTranslation, 796);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TraceWarningAnsi, 804);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetParamVisible, 812);
TSDK_CHECK_OFFSET(TSDKMasterInfo, RepaintParam, 820);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetSamplerate, 828);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetVStTimeInfo, 836);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GloballApplicationPathAnsi, 844);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreatePlugInsTree, 852);
TSDK_CHECK_OFFSET(TSDKMasterInfo, NotifyTarvo, 860);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TraceSplashAnsi, 868);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DialogConfirmationYesNoCancel, 876);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DialogConfirmationYesNo, 884);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DialogInformationOk, 892);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DialogConfirmationOKCancel, 900);
TSDK_CHECK_OFFSET(TSDKMasterInfo, NeedAllNotesOff, 908);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AllNoteOffEvent, 916);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DrawPoint, 924);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DrawLine, 932);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DrawPolyLine, 940);
TSDK_CHECK_OFFSET(TSDKMasterInfo, FillRect, 948);
TSDK_CHECK_OFFSET(TSDKMasterInfo, FillText, 956);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineFloat, 964);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PlugInsPathAnsi, 972);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTColor, 980);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTColor, 988);
TSDK_CHECK_OFFSET(TSDKMasterInfo, FillPolyLine, 996);
TSDK_CHECK_OFFSET(TSDKMasterInfo, StopRecord, 1004);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ProcessRecord, 1012);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddCommand, 1020);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddCommandSeparator, 1028);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineCombobox, 1036);
TSDK_CHECK_OFFSET(TSDKMasterInfo, NeedRemoteUpdate, 1044);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoVersionAnsi, 1052);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetParamValueText, 1060);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetTimeMs, 1068);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetWindowClientSize, 1076);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreateWindow, 1084);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DestroyWindow, 1092);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ShowWindow, 1100);
TSDK_CHECK_OFFSET(TSDKMasterInfo, HideWindow, 1108);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetWindowCaption, 1116);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AudioQueryToNbChannels, 1124);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AudioQueryChannelNamesAnsi, 1132);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AudioQueryChannelListAnsi, 1140);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoSaveVersion, 1148);
/* Shows the shift caused by the lone integer before it: 1148 + 4 = 1152. */
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathClear, 1152);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathMoveTo, 1160);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathLineTo, 1168);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathDraw, 1176);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathFill, 1184);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathClose, 1192);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEVTNbLines, 1200);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PatchIsRunning, 1208);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PathQuadCurveTo, 1216);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTNbLines, 1224);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoVersionType, 1232);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoLanguageAnsi, 1236);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AudioQueryTitleAnsi, 1244);
TSDK_CHECK_OFFSET(TSDKMasterInfo, BlocSizeListAnsi, 1252);
TSDK_CHECK_OFFSET(TSDKMasterInfo, BlocSizeDefaultIndex, 1260);
/* 1260 + 4 = 1264; from here on, each offset is the previous one plus 8. */
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetModuleUserName, 1264);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetModuleUserName, 1272);
TSDK_CHECK_OFFSET(TSDKMasterInfo, AddSettingsLineString, 1280);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetSettingValue, 1288);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetSettingValue, 1296);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetInputFrame, 1304);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetNewFrame, 1312);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ClearFrame, 1320);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetOutputFrame, 1328);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CopyFrame, 1336);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ColorToPixel, 1344);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PixelToColor, 1352);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ReleaseFrame, 1360);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetDimmerFrame, 1368);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DialogInputBoxAnsi, 1376);
TSDK_CHECK_OFFSET(TSDKMasterInfo, RecreateParam, 1384);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PatchLoading, 1392);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetSampleArrayAudioFile, 1400);
TSDK_CHECK_OFFSET(TSDKMasterInfo, LockPatch, 1408);
TSDK_CHECK_OFFSET(TSDKMasterInfo, unLockPatch, 1416);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ResampleAudioFile, 1424);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DenormalizeAudioEVT, 1432);
TSDK_CHECK_OFFSET(TSDKMasterInfo, PatchJustActivated, 1440);
TSDK_CHECK_OFFSET(TSDKMasterInfo, RefreshSpeedClock, 1448);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SlowClock, 1456);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArrayGetHash, 1464);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArraySetValueFloat, 1472);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArraySetValueColor, 1480);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArraySetValueAnsiChar, 1488);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArraySetValueEVT, 1496);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArrayGetValueFloat, 1504);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArrayGetValueColor, 1512);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArrayGetValueAnsiChar, 1520);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArrayGetValueEVT, 1528);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GlobalArrayGetAllNames, 1536);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetFloat, 1544);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetInteger, 1552);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetArray, 1560);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetMIDI, 1568);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetColor, 1576);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetArrayColor, 1584);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetTrigger, 1592);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetString, 1600);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetFloat, 1608);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetInteger, 1616);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetArray, 1624);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetMIDI, 1632);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetColor, 1640);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetArrayColor, 1648);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetString, 1656);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectGetLength, 1664);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectSetLength, 1672);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectFind, 1680);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectExists, 1688);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TarvoObjectListHash, 1696);
TSDK_CHECK_OFFSET(TSDKMasterInfo, LockCriticalSection, 1704);
TSDK_CHECK_OFFSET(TSDKMasterInfo, TryLockCriticalSection, 1712);
TSDK_CHECK_OFFSET(TSDKMasterInfo, UnLockCriticalSection, 1720);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreateCriticalSection, 1728);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DestroyCriticalSection, 1736);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreateThread, 1744);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DestroyThread, 1752);
TSDK_CHECK_OFFSET(TSDKMasterInfo, RestartThread, 1760);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetTimeOutThread, 1768);
TSDK_CHECK_OFFSET(TSDKMasterInfo, CreateEvent, 1776);
TSDK_CHECK_OFFSET(TSDKMasterInfo, DestroyEvent, 1784);
TSDK_CHECK_OFFSET(TSDKMasterInfo, SetEvent, 1792);
TSDK_CHECK_OFFSET(TSDKMasterInfo, ResetEvent, 1800);
TSDK_CHECK_OFFSET(TSDKMasterInfo, WaitForEvent, 1808);
TSDK_CHECK_OFFSET(TSDKMasterInfo, GetEVTMaxSize, 1816);
TSDK_CHECK_OFFSET(TSDKMasterInfo, BitBlit, 1824);
TSDK_CHECK_OFFSET(TSDKMasterInfo, LockTarvoEngine, 1832);
/* Together with the size check, this fixes the end of the table. These checks cover positions but
   not parameter lists: changing the signature of a procedure type still compiles, yet breaks
   libraries built with the old one. */
TSDK_CHECK_OFFSET(TSDKMasterInfo, UnLockTarvoEngine, 1840);

#endif /* TARVO_SDK_H */
