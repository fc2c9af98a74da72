#pragma once
// One fuzz input as a sampler bank: the bytes read as the bank of a MIDI
// sampler (a bank file, a patch's module data and a preset), a chord played
// on what was built, and the bank saved again and exported.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/ini/uMemIniFile.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "fuzz/posted_messages.h"
#include "engine/patch/uPatch.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/audio/pgMIDISampler.h"

namespace tarvo {

struct TSamplerBankFuzzRig {
    TuPatch* patch = nullptr;
    TpgAudio_Sampler_MIDI* sampler = nullptr;
    std::string root;
};

// The folder (made by the caller) and the sampler, made once.
inline TSamplerBankFuzzRig& SamplerBankFuzzRig(const std::string& ARoot) {
    static TSamplerBankFuzzRig* r = [&] {
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        if (!MessagesHandler(qtMain)) CreateMessagesHandlers();
        TModuleTypeTable::AddFamily(RegisterAudioOperatorModules);
        auto* rig = new TSamplerBankFuzzRig;
        rig->root = ARoot;
        rig->patch = new TuPatch(nullptr);
        rig->sampler =
            dynamic_cast<TpgAudio_Sampler_MIDI*>(rig->patch->AddModule(406, 0, 0, "", "", false, 2));
        return rig;
    }();
    return *r;
}

inline void FuzzSamplerBankOnce(TSamplerBankFuzzRig& R, const uint8_t* data, size_t size) {
    TpgAudio_Sampler_MIDI* s = R.sampler;
    if (!s) return;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string bank = R.root + "/fuzz.samplerbank";
    {
        std::ofstream f(bank, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // The messages the loads post are never run here. A load builds its
    // elements before it frees those of the bank before: the bank the file
    // built goes first, with the messages dropped, so that no freed control
    // searches a queue full of the new elements' messages.
    s->OpenName(bank, true);
    FuzzDropPostedMessages();
    s->ClearBank(true);
    TuMemIniFile ini("");
    ini.Items().SetText(bytes);
    s->LoadData(ini, "BANK");
    FuzzDropPostedMessages();
    s->LoadPreset(ini, "BANK", 0, 0, 0);
    FuzzDropPostedMessages();
    TEVT& midi = *s->MIDIIn->EVT;
    midi.setLen(4);
    for (int32_t i = 0; i < 4; ++i)
        midi.SetMIDIArrayValue(i, TMIDI{0, 0x90, uint8_t(size > size_t(i) ? data[i] & 0x7F : 60), 100});
    s->Process();
    midi.setLen(0);
    s->Process();
    TuMemIniFile out("");
    s->SaveBank(out, "BANK");
    ExportSamplerBankSamples(bank, R.root + "/export/");
    FuzzDropPostedMessages();
    s->ClearBank(true);
    FuzzDropPostedMessages();
}

} // namespace tarvo
