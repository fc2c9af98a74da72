#pragma once
// Test support of the file lists: a sampler-like module that plays an audio
// list, WAV files written on the spot, and a fixture with a temporary folder,
// a dialog responder and the list clipboard file inside it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "controls/standard/uListbox.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"
#include "modules/filelists/uFileCollectionWave.h"
#include "platform/ui/uUiDialogs.h"
#include "tests/modules/ModulesTestSupport.h"

namespace tarvo::testing {

// Two saves line for line; each differing line is reported with its twin.
inline void ExpectSameSaves(TuMemIniFile& AFirst, TuMemIniFile& ASecond) {
    TStringList a, b;
    AFirst.GetStrings(a);
    ASecond.GetStrings(b);
    EXPECT_EQ(a.size(), b.size());
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            ADD_FAILURE() << (i < a.size() ? a[i] : "") << " | " << (i < b.size() ? b[i] : "");
}

// Plays an audio list: what the list asked of it.
class TpgTestSamplerModule : public TpgTestModule, public TuWaveFileListOwner {
  public:
    using TpgTestModule::TpgTestModule;
    TWaveFormMode GetWaveFormMode() const override { return twmNone; }
    void AffectFileNum(int32_t n) override { Current = n; }
    void SetWaveForm() override { ++WaveForms; }
    void UpdateLength() override { ++Lengths; }
    int32_t Current = -2;
    int WaveForms = 0, Lengths = 0;
    // The list notices received (list changed, selection changed).
    int Notices(intptr_t AId) const {
        int n = 0;
        for (const TReceived& r : Own)
            n += r.WParam == AId ? 1 : 0;
        return n;
    }
};

// A 16-bit PCM WAV of AFrames frames whose frame i holds AFrame(i, c) in channel c.
inline void WriteWavChannels(const std::string& APath, int32_t AFrames, int32_t ARate, int16_t AChannels,
                             const std::function<int16_t(int32_t, int32_t)>& AFrame) {
    FILE* f = std::fopen(APath.c_str(), "wb");
    ASSERT_NE(f, nullptr) << APath;
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    const uint32_t bytes = static_cast<uint32_t>(AFrames) * AChannels * 2;
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(AChannels);
    u32(ARate);
    u32(ARate * AChannels * 2);
    u16(AChannels * 2);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(bytes);
    std::vector<int16_t> s(static_cast<size_t>(AFrames) * AChannels);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = AFrame(int32_t(i / size_t(AChannels)), int32_t(i % size_t(AChannels)));
    if (!s.empty()) std::fwrite(s.data(), 2, s.size(), f); // an empty vector's data may be null
    std::fclose(f);
}

// A 16-bit PCM WAV of AFrames frames whose frame i holds AFrame(i) in every channel.
inline void WriteWavShape(const std::string& APath, int32_t AFrames, int32_t ARate, int16_t AChannels,
                          const std::function<int16_t(int32_t)>& AFrame) {
    WriteWavChannels(APath, AFrames, ARate, AChannels, [&](int32_t i, int32_t) { return AFrame(i); });
}

// A 16-bit PCM WAV of AFrames frames of a constant level.
inline void WriteWav(const std::string& APath, int32_t AFrames, int32_t ARate = 44100, int16_t AChannels = 1,
                     int16_t ALevel = 1000) {
    WriteWavShape(APath, AFrames, ARate, AChannels, [ALevel](int32_t) { return ALevel; });
}

class FileListTest : public ModulesTest {
  public:
    void SetUp() override {
        ModulesTest::SetUp();
        ASSERT_TRUE(Dir.Made());
        SavedClipboard = TarvoSettings.ListClipBoardFileName;
        TarvoSettings.ListClipBoardFileName = Dir.Root + "/List.tmp";
        SavedSoundPath = TarvoSettings.LastSoundPath;
        TarvoSettings.LastSoundPath = Dir.Root;
        UiDialogs::SetResponder([this](const TDialogRequest& R) {
            Asked.push_back(R);
            TDialogAnswer a;
            if (Answers.empty()) return a;
            a = Answers.front();
            Answers.pop_front();
            return a;
        });
        Sampler = NewModule<TpgTestSamplerModule>(Patch, 10, 20, -1, -1, false);
    }
    void TearDown() override {
        UiDialogs::SetResponder(nullptr);
        TarvoSettings.ListClipBoardFileName = SavedClipboard;
        TarvoSettings.LastSoundPath = SavedSoundPath;
        ModulesTest::TearDown();
    }
    std::string File(const std::string& AName, int32_t AFrames = 4410) {
        const std::string p = Dir.Root + "/" + AName;
        WriteWav(p, AFrames);
        return p;
    }
    TuWaveFileCollection* NewList() {
        auto* c = new TuWaveFileCollection(Sampler, 0, 0, 500, 300);
        return c;
    }
    // A list of the given files, entry 0 selected.
    TuWaveFileCollection* ListOf(std::initializer_list<std::string> AFiles) {
        auto* l = NewList();
        for (std::string f : AFiles) {
            l->addItem(f);
            l->addWave(f, false);
        }
        l->ListDisplay->setItemIndex(0);
        return l;
    }
    // Answers the next dialog: a confirmation or a file panel's choice.
    void Answer(TModalResult R, std::vector<std::string> AFiles = {}) {
        TDialogAnswer a;
        a.Result = R;
        a.Files = std::move(AFiles);
        Answers.push_back(a);
    }
    static void Serve() {
        for (int i = 0; i < 3; ++i)
            Drain(qtMain);
    }
    // Element i belongs to entry i, for every entry (a file that could not be
    // loaded leaves an element without a name).
    static void ExpectInStep(const TuWaveFileCollection& L) {
        ASSERT_EQ(L.waves.size(), static_cast<size_t>(L.Count()));
        EXPECT_EQ(L.filesCount, L.Count());
        for (int32_t i = 0; i < L.Count(); ++i)
            if (L.waves[i]->EstCharge) {
                EXPECT_EQ(L.waves[i]->FileName, L.Items()[i]) << i;
            }
    }

    TTempDocuments Dir{"filelist"};
    TpgTestSamplerModule* Sampler = nullptr;
    std::deque<TDialogAnswer> Answers;
    std::vector<TDialogRequest> Asked;
    std::string SavedClipboard, SavedSoundPath;
};

} // namespace tarvo::testing
