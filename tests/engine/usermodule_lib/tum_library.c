/* A small user-module library for the host's tests, written against the
   contract header alone, in plain C. One source, several builds:
     TUM_KIND          0 plain module, 1 video module (2 inputs, 1 output),
                       2 panel module (a fourth parameter "level", an audio meter)
     TUM_SDK_VERSION   what GetSDKVersion answers
     TUM_NO_VERSION    no GetSDKVersion at all
     TUM_FIRST_CAPTION caption of parameter 0 (the plug-in wrapper says "invalid")
     TUM_UNDERSCORE    every entry exported with a leading "_", "ResetModule" for "Reset"
   Parameters: 0 "gain" (fader, input), 1 "result" (number, output),
   2 "mode" (list, input, reports with CallbackID 1000 when TUM_CALLBACK_ID);
   "gain" and "mode" take part in presets.
   Process: result := 2 * gain, through the host table. The chunk is 5 bytes,
   "abcde" until SetChunk gives it others. tum_probe answers the tests. */
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>

#include "sdk/TarvoSDK.h"
#include "tum_probes.h"

#ifndef TUM_KIND
#define TUM_KIND 0
#endif
#define TUM_PARAMS (TUM_KIND == 2 ? 4 : 3)
#ifndef TUM_FIRST_CAPTION
#define TUM_FIRST_CAPTION " gain "
#endif
#ifndef TUM_SDK_VERSION
#define TUM_SDK_VERSION 701007
#endif
#ifdef TUM_UNDERSCORE
#define ENTRY(name) _##name
#define RESET_ENTRY _ResetModule
#else
#define ENTRY(name) name
#define RESET_ENTRY Reset
#endif

typedef struct TumModule {
    TSDKMasterInfo* host;
    TSDKModuleInfo* info;
    PTSDKEVT ev[4];
    char chunk[64];
    int32_t chunkLen;
    /* Bound to settings lines. */
    int32_t size;
    int32_t choice;
    char name[4];
} TumModule;

/* Written on whichever thread calls the library (video jobs run on a worker)
   and read by the tests on theirs: atomic cells. */
static _Atomic int64_t gProbe[PROBE_COUNT];
static TumModule* gLast;

TSDK_EXPORT int64_t tum_probe(int32_t what) {
    return what >= 0 && what < PROBE_COUNT ? gProbe[what] : -1;
}
TSDK_EXPORT const char* tum_chunk(void) {
    return gLast ? gLast->chunk : "";
}
/* The state a user gives the last module made (what its chunk saves). */
TSDK_EXPORT void tum_set_chunk(const char* text) {
    size_t n = strlen(text);
    if (!gLast || n >= sizeof(gLast->chunk)) return;
    memcpy(gLast->chunk, text, n + 1);
    gLast->chunkLen = (int32_t)n;
}

/* The object-access entries of the host table, driven by the tests through the
   last module made: op is the entry's place in the table (0 SetFloat ... 19
   ListHash); numbers go in v (MIDI and colours as their 32 bits), texts in
   text, and a text result comes back in *textOut. */
TSDK_EXPORT double tum_object(int32_t op, const char* name, int32_t index, double v, const char* text,
                              const char** textOut) {
    TSDKMasterInfo* h = gLast ? gLast->host : NULL;
    void* mi = gLast ? (void*)gLast->info : NULL;
    uint32_t bits = (uint32_t)(int64_t)v;
    TSDKMIDI midi;
    if (!h) return -999;
    memcpy(&midi, &bits, 4);
    switch (op) {
    case 0: h->TarvoObjectSetFloat(mi, name, (float)v); return 0;
    case 1: h->TarvoObjectSetInteger(mi, name, (int32_t)v); return 0;
    case 2: h->TarvoObjectSetArray(mi, name, index, (float)v); return 0;
    case 3: h->TarvoObjectSetMIDI(mi, name, index, midi); return 0;
    case 4: h->TarvoObjectSetColor(mi, name, bits); return 0;
    case 5: h->TarvoObjectSetArrayColor(mi, name, index, bits); return 0;
    case 6: h->TarvoObjectSetTrigger(mi, name); return 0;
    case 7: h->TarvoObjectSetString(mi, name, text); return 0;
    case 8: return h->TarvoObjectGetFloat(mi, name);
    case 9: return h->TarvoObjectGetInteger(mi, name);
    case 10: return h->TarvoObjectGetArray(mi, name, index);
    case 11: midi = h->TarvoObjectGetMIDI(mi, name, index); memcpy(&bits, &midi, 4); return bits;
    case 12: return h->TarvoObjectGetColor(mi, name);
    case 13: return h->TarvoObjectGetArrayColor(mi, name, index);
    case 14: *textOut = h->TarvoObjectGetString(mi, name); return 0;
    case 15: return h->TarvoObjectGetLength(mi, name);
    case 16: h->TarvoObjectSetLength(mi, name, index); return 0;
    case 17: *textOut = h->TarvoObjectFind(mi, name); return 0;
    case 18: return h->TarvoObjectExists(mi, name);
    case 19: *textOut = h->TarvoObjectListHash(mi); return 0;
    default: return -998;
    }
}

#ifndef TUM_NO_VERSION
TSDK_EXPORT int32_t ENTRY(GetSDKVersion)(void) {
    return TUM_SDK_VERSION;
}
#endif

TSDK_EXPORT void ENTRY(Create)(void** Module, const char* OptionalString1, int32_t CompatibiltyFlag,
                               TSDKMasterInfo* PMasterInfo, const char* OptionalString2) {
    (void)OptionalString1;
    (void)OptionalString2;
    (void)CompatibiltyFlag;
    TumModule* m = (TumModule*)calloc(1, sizeof(TumModule));
    m->host = PMasterInfo;
    memcpy(m->chunk, "abcde", 6);
    m->chunkLen = 5;
    m->size = 7;
    memcpy(m->name, "abc", 4);
    for (int i = 0; i < PROBE_COUNT; ++i)
        atomic_store(&gProbe[i], 0);
    gLast = m;
    *Module = m;
}

TSDK_EXPORT void ENTRY(Destroy)(void* Module) {
    if (gLast == Module) gLast = NULL;
    free(Module);
    gProbe[PROBE_DESTROYED]++;
}

TSDK_EXPORT void ENTRY(GetModuleInfo)(void* Module, TSDKMasterInfo* PMasterInfo,
                                      TSDKModuleInfo* PModuleInfo) {
    (void)PMasterInfo;
    /* The host writes its two fields before asking. */
    if (PModuleInfo->CheckCode != TSDK_CHECK_CODE || !PModuleInfo->TarvoUserModule) return;
    ((TumModule*)Module)->info = PModuleInfo;
    PModuleInfo->Name = TUM_KIND == 1 ? "  tum video  " : TUM_KIND == 2 ? "  tum panel  " : "  tum plain  ";
    PModuleInfo->Description = "test module";
    PModuleInfo->ModuleType = TUM_KIND;
    PModuleInfo->NumberOfParams = TUM_PARAMS;
    PModuleInfo->nbVideoInputs = TUM_KIND == 1 ? 2 : 0;
    PModuleInfo->nbVideoOutputs = TUM_KIND == 1 ? 1 : 0;
    PModuleInfo->CanBeSavedInPreset = 0;
    PModuleInfo->Version = "1.0";
}

TSDK_EXPORT void ENTRY(GetParamInfo)(void* Module, int32_t n, TSDKParamInfo* PParamInfo) {
    (void)Module;
    /* The host's presets, before the library changes anything. */
    if (n == 0)
        gProbe[PROBE_INFO_PRESET] = PParamInfo->CallbackID == -1 && PParamInfo->DisplayOrder == -1 &&
                                    PParamInfo->VisibleByDefault != 0 && PParamInfo->MaxValue == 1.0f &&
                                    PParamInfo->ParamType == 0 && PParamInfo->Caption == NULL;
    switch (n) {
    case 0:
        PParamInfo->ParamType = ptDataFader;
        PParamInfo->Caption = TUM_FIRST_CAPTION;
        PParamInfo->IsInput = -1;
        PParamInfo->MinValue = 0;
        PParamInfo->MaxValue = 10;
        PParamInfo->DefaultValue = 1.5f;
        PParamInfo->Format = "%.2f";
        PParamInfo->CallBackType = cbDirect;
        PParamInfo->IsStoredInPreset = -1;
        break;
    case 1:
        PParamInfo->ParamType = ptDataField;
        PParamInfo->Caption = "result";
        PParamInfo->IsOutput = -1;
        break;
    case 3:
        PParamInfo->ParamType = ptAudio;
        PParamInfo->Caption = "level";
        PParamInfo->IsOutput = -1;
        break;
    default:
        PParamInfo->ParamType = ptListBox;
        PParamInfo->Caption = "mode";
        PParamInfo->IsInput = -1;
        PParamInfo->ListBoxStrings = "a,b,c";
        PParamInfo->DefaultValue = 1.5f; /* rounds half to even: "c" */
        PParamInfo->IsStoredInPreset = -1;
#ifdef TUM_CALLBACK_ID
        PParamInfo->CallbackID = 1000;
#endif
        break;
    }
}

TSDK_EXPORT void ENTRY(SetEventAddress)(void* Module, int32_t n, PTSDKEVT P) {
    TumModule* m = (TumModule*)Module;
    if (n >= 0 && n < TUM_PARAMS) {
        m->ev[n] = P;
        gProbe[PROBE_EVENTS_SET] |= 1 << n;
    }
}

TSDK_EXPORT void ENTRY(InitModule)(void* Module, TSDKMasterInfo* PMasterInfo, TSDKModuleInfo* PModuleInfo) {
    (void)Module;
    (void)PModuleInfo;
    gProbe[PROBE_INIT] = PMasterInfo->BlocSize;
}

TSDK_EXPORT void ENTRY(Process)(void* Module) {
    TumModule* m = (TumModule*)Module;
    float gain = m->host->GetEVTData(m->ev[0]);
    m->host->SetEVTData(m->ev[1], 2.0f * gain);
    gProbe[PROBE_PROCESSED]++;
}

/* The host's typical job: input 1 copied into a new frame, dimmed to half,
   sent to output 1. */
TSDK_EXPORT void ENTRY(ProcessVideo)(void* Module) {
    TumModule* m = (TumModule*)Module;
    TSDKUserModuleFrame in, in2, out;
    m->host->GetInputFrame(m->info, 1, &in);
    m->host->GetInputFrame(m->info, 2, &in2);
    gProbe[PROBE_INPUT1_WIDTH] = in.valid ? in.Width : 0;
    gProbe[PROBE_INPUT2_VALID] = in2.valid;
    if (in.valid) {
        m->host->GetNewFrame(m->info, in.Width, in.Height, 0, &out);
        m->host->CopyFrame(&in, &out);
        m->host->SetDimmerFrame(m->info, 0.5f, &out);
        m->host->SetOutputFrame(m->info, 1, &out);
        gProbe[PROBE_OUTPUT_VALID_AFTER_SEND] = out.valid;
    }
    gProbe[PROBE_VIDEO_JOBS]++;
}

TSDK_EXPORT void ENTRY(CallBack)(void* Module, TMessage* mess) {
    TumModule* m = (TumModule*)Module;
    gProbe[PROBE_CALLBACKS]++;
    gProbe[PROBE_WPARAM] = mess->WParam;
    gProbe[PROBE_LPARAM] = mess->LParam;
    gProbe[PROBE_GAIN_AT_CALLBACK] = (int64_t)(m->host->GetEVTData(m->ev[0]) * 100.0f);
}

TSDK_EXPORT int32_t ENTRY(GetChunkLen)(void* Module, int32_t Preset) {
    (void)Preset;
    return ((TumModule*)Module)->chunkLen;
}

TSDK_EXPORT void ENTRY(GetChunk)(void* Module, void* chunk, int32_t Preset) {
    (void)Preset;
    TumModule* m = (TumModule*)Module;
    memcpy(chunk, m->chunk, (size_t)m->chunkLen);
}

TSDK_EXPORT void ENTRY(SetChunk)(void* Module, const void* chunk, int32_t Preset, int32_t Size) {
    (void)Preset;
    TumModule* m = (TumModule*)Module;
    gProbe[PROBE_CHUNK_SIZE] = Size;
    if (Size < 0 || Size >= (int32_t)sizeof(m->chunk)) return;
    memcpy(m->chunk, chunk, (size_t)Size);
    m->chunk[Size] = 0;
    m->chunkLen = Size;
}

TSDK_EXPORT void ENTRY(AfterLoading)(void* Module) {
    (void)Module;
    gProbe[PROBE_AFTER_LOADING]++;
}

TSDK_EXPORT void RESET_ENTRY(void* Module) {
    (void)Module;
    gProbe[PROBE_RESETS]++;
}

TSDK_EXPORT void ENTRY(OnBlocSizeChange)(void* Module, int32_t BlocSize) {
    TumModule* m = (TumModule*)Module;
    /* The table is refilled before the library hears of the change. */
    gProbe[PROBE_BLOC_SIZE] = m->host->BlocSize == BlocSize ? BlocSize : -1;
}

/* ---- Host services, called as a library would from its entries ---- */

/* The module's settings: an integer in "Size ", a choice and a three-letter name. */
TSDK_EXPORT void ENTRY(CreateSettings)(void* Module) {
    TumModule* m = (TumModule*)Module;
    m->host->AddSettingsLineCaption(m->info, "properties", "tum", 0xFF000000u, 0);
    m->host->AddSettingsLineInteger(m->info, "Size ", &m->size, " tum size ", 0, 100, 0, "px", 7, 0);
    m->host->AddSettingsLineCombobox(m->info, "Extra", &m->choice, "tum choice", " x,y,z ", 0);
    m->host->AddSettingsLineString(m->info, "extra", m->name, "tum name", 0);
}

TSDK_EXPORT void ENTRY(SettingsHasChanged)(void* Module) {
    (void)Module;
    gProbe[PROBE_SETTINGS_CHANGED]++;
}

TSDK_EXPORT void ENTRY(CreateCommands)(void* Module) {
    TumModule* m = (TumModule*)Module;
    m->host->AddCommandSeparator(m->info, " tum ", 0);
    m->host->AddCommand(m->info, " tum command ", 77, 0);
}

TSDK_EXPORT const char* tum_name(void) {
    return gLast ? gLast->name : "";
}
TSDK_EXPORT int32_t tum_size(void) {
    return gLast ? gLast->size : -1;
}

/* Patch state, musical time and messages of the last module made. */
TSDK_EXPORT void tum_state(void) {
    TumModule* m = gLast;
    VstTimeInfo* t;
    if (!m) return;
    gProbe[PROBE_PATCH_LOADING] = m->host->PatchLoading(m->info);
    gProbe[PROBE_PATCH_RUNNING] = m->host->PatchIsRunning(m->info);
    t = m->host->GetVStTimeInfo(m->info);
    gProbe[PROBE_TIME_SAMPLE_RATE] = t ? (int64_t)t->sampleRate : -1;
    m->host->SendTarvoMsg(m->info, "SET_VALUE tum 1");
    m->host->NotifyTarvo(m->info, 3, TSDK_MSG_VALUE_CHANGE, 4242, 5, 0);
}

/* Holds the engine's lock for a while. */
TSDK_EXPORT void tum_lock_engine(void (*wait)(void)) {
    TumModule* m = gLast;
    if (!m) return;
    m->host->LockTarvoEngine(m->info);
    wait();
    m->host->UnLockTarvoEngine(m->info);
}

/* The parameter services: a caption, list items (a fader takes none), one out of range, a re-made parameter.
 */
TSDK_EXPORT void tum_params(void) {
    TumModule* m = gLast;
    TSDKParamInfo p;
    if (!m) return;
    m->host->SetParamCaption(m->info, 0, "GAIN");
    m->host->SetParamCaption(m->info, TUM_PARAMS, "none");
    m->host->SetListBoxCommatext(m->info, 2, "x,y");
    m->host->SetListBoxCommatext(m->info, 0, "q,r");
    m->host->SetParamValueText(m->info, 0, "six");
    memset(&p, 0, sizeof p);
    p.ParamType = ptSwitch;
    p.Caption = "result on";
    p.IsOutput = -1;
    p.CallbackID = -1;
    p.VisibleByDefault = -1;
    p.MaxValue = 1;
    m->host->RecreateParam(m->info, 1, &p);
    m->host->SetModuleUserName(m->info, "tum one");
}

TSDK_EXPORT const char* tum_user_name(void) {
    return gLast ? gLast->host->GetModuleUserName(gLast->info) : "";
}

/* Window services; returns the handles of two creations and a show. */
TSDK_EXPORT void tum_window(void** first, void** second, void** shownBefore, void** shown) {
    TumModule* m = gLast;
    if (!m) return;
    *shownBefore = m->host->ShowWindow(m->info);
    *first = m->host->CreateWindow(m->info);
    *second = m->host->CreateWindow(m->info);
    m->host->SetWindowCaption(m->info, "tum editor");
    m->host->SetWindowClientSize(m->info, 320, 200);
    *shown = m->host->ShowWindow(m->info);
}

TSDK_EXPORT void tum_destroy_window(void) {
    if (gLast) gLast->host->DestroyWindow(gLast->info);
}

TSDK_EXPORT void ENTRY(ResizeEditor)(void* Module, int32_t Width, int32_t Height) {
    (void)Module;
    gProbe[PROBE_EDITOR_SIZE] = Width * 10000 + Height;
}

/* Frames the library keeps: a permanent one given back, and a forged record the host must refuse. */
TSDK_EXPORT void tum_frames(void) {
    TumModule* m = gLast;
    TSDKUserModuleFrame kept, forged;
    uint32_t junk[64];
    if (!m) return;
    m->host->GetNewFrame(m->info, 8, 4, -1, &kept);
    if (kept.valid) {
        m->host->ClearFrame(m->info, 0xFF00FF00u, &kept);
        m->host->ReleaseFrame(m->info, &kept);
        gProbe[PROBE_PERMANENT_RELEASED] = 1;
    }
    memset(junk, 0x5A, sizeof junk);
    memset(&forged, 0, sizeof forged);
    forged.Width = 4;
    forged.Height = 4;
    forged.Pixels = junk;
    forged.valid = -1;
    forged.Intern = junk; /* not a frame of the pool */
    m->host->ClearFrame(m->info, 0xFFFFFFFFu, &forged);
    m->host->SetDimmerFrame(m->info, 0.5f, &forged);
    m->host->CopyFrame(&forged, &kept);
    gProbe[PROBE_FORGED_FRAME_KEPT] = junk[0] == 0x5A5A5A5Au && junk[63] == 0x5A5A5A5Au;
}

#if TUM_KIND == 2
/* The panel: its left half red, a blue 4 x 4 point at (0.75, 0.5), a green
   2 x 2 block blitted into the top right corner. */
TSDK_EXPORT void ENTRY(Paint)(void* Module) {
    TumModule* m = (TumModule*)Module;
    TSDKRectF left = {0, 0, 0.5f, 1};
    TSDKRectF corner = {0.75f, 0, 1, 0.25f};
    TSDKPointF pt = {0.75f, 0.5f};
    uint32_t green[4];
    int i;
    for (i = 0; i < 4; ++i)
        green[i] = m->host->ColorToPixel(0xFF00FF00u);
    m->host->FillRect(m->info, left, 0xFFFF0000u, 0, 0, 0);
    m->host->DrawPoint(m->info, pt, 0xFF0000FFu, 4, 0);
    m->host->BitBlit(m->info, green, 2, 2, corner);
    m->host->FillText(m->info, left, " ", 0xFF000000u, 0.5f, 0, 0, 0, 0, 0); /* blank: nothing */
    gProbe[PROBE_PAINTS]++;
}

TSDK_EXPORT void ENTRY(MouseDown)(void* Module, int32_t Button, TSDKShiftState Shift, float X, float Y) {
    (void)Module;
    (void)Shift;
    gProbe[PROBE_MOUSE_DOWN_X] = (int64_t)(X * 1000.0f + 0.5f);
    gProbe[PROBE_MOUSE_DOWN_Y] = (int64_t)(Y * 1000.0f + 0.5f);
    gProbe[PROBE_MOUSE_BUTTON] = Button;
}

TSDK_EXPORT void ENTRY(MouseDownMulti)(void* Module, int32_t Button, TSDKShiftState Shift, PTSDKEVT X,
                                       PTSDKEVT Y, PTSDKEVT Pressed) {
    (void)Module;
    (void)Button;
    (void)Shift;
    if (X && Y && Pressed) gProbe[PROBE_MOUSE_MULTI]++;
}

TSDK_EXPORT void ENTRY(MouseWheel)(void* Module, TSDKShiftState Shift, int32_t WheelDelta) {
    (void)Module;
    (void)Shift;
    gProbe[PROBE_WHEEL] = WheelDelta;
}
#endif

/* Creates, loads, reads, resizes and saves a sample through the host table
   (in: a stereo file of 500 frames; out: written with 4 channels and 1000
   frames, 0.5 in the last frame of channel 4), then hands the entries bad
   handles, channels and positions. 0 when every answer was the expected one,
   else the number of the first check that failed. */
TSDK_EXPORT int32_t tum_audio_file(const char* in, const char* out) {
    TSDKMasterInfo* h = gLast ? gLast->host : NULL;
    if (!h) return 1;
    void* E = h->CreateAudioFile();
    if (!E) return 2;
    if (h->GetSizeAudioFile(E) != 0 || h->GetSampleRateAudioFile(E) != 44100 ||
        h->GetBitPerSampleAudioFile(E) != 16)
        return 3;
    if (h->GetSampleArrayAudioFile(E, 1) != NULL) return 4;
    h->SetSizeAudioFile(E, 10); /* no sample yet: a bad pointer */
    h->LoadInMemoryAudioFile(E, in);
    if (h->GetSizeAudioFile(E) != 500 || h->GetChannelsAudioFile(E) != 2 ||
        h->GetBitPerSampleAudioFile(E) != 16)
        return 5;
    const float* a = h->GetSampleArrayAudioFile(E, 2);
    if (!a || a[7] != h->GetSampleAudioFile(E, 2, 7) || a[7] == 0) return 6;
    h->SetChannelsAudioFile(E, 4);
    if (h->GetChannelsAudioFile(E) != 4) return 7;
    h->SetSizeAudioFile(E, 1000);
    if (h->GetSizeAudioFile(E) != 1000) return 8;
    h->SetSampleAudioFile(E, 4, 999, 0.5f);
    if (h->GetSampleAudioFile(E, 4, 999) != 0.5f) return 9;
    /* Outside the sample: reads give 0, writes change nothing. */
    if (h->GetSampleAudioFile(E, 0, 1) != 0 || h->GetSampleAudioFile(E, 145, 1) != 0 ||
        h->GetSampleAudioFile(E, 1, -1) != 0 || h->GetSampleAudioFile(E, 1, 1000) != 0)
        return 10;
    h->SetSampleAudioFile(E, 0, 1, 1.0f);
    h->SetSampleAudioFile(E, 145, 1, 1.0f);
    h->SetSampleAudioFile(E, 1, -1, 1.0f);
    h->SetSampleAudioFile(E, 1, 1000, 1.0f);
    if (h->GetSampleArrayAudioFile(E, 0) != NULL || h->GetSampleArrayAudioFile(E, 145) != NULL) return 11;
    h->SaveToDiskAudioFile(E, out, 4);
    /* Not a handle the host made. */
    void* bad = (void*)&gProbe[0];
    if (h->GetSizeAudioFile(bad) != 0 || h->GetChannelsAudioFile(bad) != 0 ||
        h->GetSampleRateAudioFile(bad) != 44100 || h->GetBitPerSampleAudioFile(bad) != 16 ||
        h->GetSampleArrayAudioFile(bad, 1) != NULL || h->GetSampleAudioFile(bad, 1, 0) != 0)
        return 12;
    h->SetSizeAudioFile(bad, 5);
    h->SetChannelsAudioFile(bad, 2);
    h->SetSampleAudioFile(bad, 1, 0, 1.0f);
    h->ClearAudioFile(bad);
    h->LoadInMemoryAudioFile(bad, in);
    h->ResampleAudioFile(bad, 2.0f);
    h->SaveToDiskAudioFile(bad, out, 1);
    h->DestroyAudioFile(bad);
    h->DestroyAudioFile(E);
    /* A freed handle is a bad one. */
    if (h->GetSizeAudioFile(E) != 0 || h->GetChannelsAudioFile(E) != 0) return 13;
    h->DestroyAudioFile(E);
    return 0;
}

/* Drives the ten global-array entries of the host table h: NUM names a data
   array of at least 4 values, COPY another data array, STR a string array,
   NAMES what the list of all names must be. 0 when every answer was the
   expected one, else the number of the first check that failed. */
TSDK_EXPORT int32_t tum_global_arrays(TSDKMasterInfo* h, const char* num, const char* copy, const char* str,
                                      const char* names, PTSDKEVT scratch) {
    if (!h || !h->GlobalArrayGetHash) return 1;
    uint64_t k = h->GlobalArrayGetHash(num);
    uint64_t c = h->GlobalArrayGetHash(copy);
    uint64_t s = h->GlobalArrayGetHash(str);
    if (k == 0 || k == c || s == 0) return 2;
    h->GlobalArraySetValueFloat(k, 2, 0.5f, "num");
    if (h->GlobalArrayGetValueFloat(k, 2, "num") != 0.5f) return 3;
    h->GlobalArraySetValueColor(k, 3, 0xFF00FF00u, "num");
    if (h->GlobalArrayGetValueColor(k, 3, "num") != 0xFF00FF00u) return 4;
    /* Outside the array: nothing written, 0 read. */
    h->GlobalArraySetValueFloat(k, 16384, 1.0f, "num");
    h->GlobalArraySetValueFloat(k, -1, 1.0f, "num");
    if (h->GlobalArrayGetValueFloat(k, 16384, "num") != 0 || h->GlobalArrayGetValueFloat(k, -1, "num") != 0)
        return 5;
    /* The whole array read and written into another. */
    h->GlobalArrayGetValueEVT(k, "num", scratch);
    h->GlobalArraySetValueEVT(c, scratch, "copy");
    if (h->GlobalArrayGetValueFloat(c, 2, "copy") != 0.5f) return 6;
    h->GlobalArraySetValueAnsiChar(s, 2, "zz", "str");
    const char* got = h->GlobalArrayGetValueAnsiChar(s, 2, "str");
    if (!got || strcmp(got, "zz") != 0) return 7;
    got = h->GlobalArrayGetValueAnsiChar(s, 40, "str");
    if (!got || got[0] != 0) return 8;
    h->GlobalArraySetValueAnsiChar(s, -1, "neg", "str");
    /* Not registered: empty answers. */
    if (h->GlobalArrayGetValueFloat(12345, 0, "MISSING_GA") != 0 ||
        h->GlobalArrayGetValueAnsiChar(12345, 0, "x") != NULL)
        return 9;
    h->GlobalArraySetValueFloat(0, 0, 1.0f, "zero");
    got = h->GlobalArrayGetAllNames();
    if (!got || strcmp(got, names) != 0) return 10;
    return 0;
}
