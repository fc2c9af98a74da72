#pragma once
// One fuzz input as a sampler bank: the bytes read as the bank of a MIDI
// sampler (a bank file, a patch's module data or a preset), a chord played
// on what was built, and the bank saved again (and a bank file's samples
// exported).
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

// What an input's first byte (modulo 3) makes of the bytes after it: the
// bank file a wire names, the module data of a patch, or a preset. Each
// input builds one bank; the three readers share the corpus.
enum class TSamplerBankFuzzReader { BankFile, ModuleData, Preset };

inline TSamplerBankFuzzReader SamplerBankFuzzReaderOf(uint8_t AFirst) {
    return static_cast<TSamplerBankFuzzReader>(AFirst % 3);
}

inline void FuzzSamplerBankOnce(TSamplerBankFuzzRig& R, const uint8_t* data, size_t size) {
    TpgAudio_Sampler_MIDI* s = R.sampler;
    if (!s || size == 0) return;
    const TSamplerBankFuzzReader reader = SamplerBankFuzzReaderOf(data[0]);
    ++data;
    --size;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string bank = R.root + "/fuzz.samplerbank";
    if (reader == TSamplerBankFuzzReader::BankFile) {
        {
            std::ofstream f(bank, std::ios::binary | std::ios::trunc);
            f.write(bytes.data(), std::streamsize(bytes.size()));
        }
        s->OpenName(bank, true);
    } else {
        TuMemIniFile ini("");
        ini.Items().SetText(bytes);
        if (reader == TSamplerBankFuzzReader::ModuleData)
            s->LoadData(ini, "BANK");
        else
            s->LoadPreset(ini, "BANK", 0, 0, 0);
    }
    // The messages the loads post are never run here.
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
    // The export reads the bank file again, as the export of an opened bank does.
    if (reader == TSamplerBankFuzzReader::BankFile) ExportSamplerBankSamples(bank, R.root + "/export/");
    FuzzDropPostedMessages();
    s->ClearBank(true);
    FuzzDropPostedMessages();
}

} // namespace tarvo
