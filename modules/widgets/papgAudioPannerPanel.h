#pragma once
// TuAudioPannerPanel: the panel of the surround panner and the meta surface.
// Its ordinary objects are the module's sources; a second list holds the
// speakers (TuSpeakerShape), each with its 3-D position, area factor, gain
// and enabled state. Around each speaker the panel draws its zone, a circle
// whose strength is the share of the signal the speaker receives.
//
// The captions of the panel's settings and commands start with its prefix
// ("speakers" for the panner, "zones" for the meta surface).
//
// Threads: main thread only, except SpeakerCoeffs: the module's processing
// thread writes them after each gain computation, the painting reads them.
#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "modules/widgets/papgDrawXYZPanel.h"

namespace tarvo {

class TuAudioPannerPanel;

inline constexpr int32_t PannerMaxSpeakers = 64;
// From the panel (and the speakers) to the module: the gains must be recomputed.
inline constexpr intptr_t idPannerRecalc = 1027002;

class TuSpeakerShape : public TuShapeDrawXYZPanel {
  public:
    TuSpeakerShape(TuAudioPannerPanel* AOwner, float L, float T, float W, float H);
    std::string ClassName() const override { return "TuSpeakerShape"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    // Size from the panel's ObjectsSize, then the centre as the 3-D position.
    void RetrieveSpeakersPosition();
    // GainFactor from GaindB: 1 at 0 dB, 10^(dB/20) above -84 dB, 0 below.
    void GainChanged();

    float AreaFactor = 1, GaindB = 0, GainFactor = 1;
    TuAudioPannerPanel* Owner;
};

class TuAudioPannerPanel : public TuDrawXYZPanel {
  public:
    TuAudioPannerPanel(TuComponent* AOwner, float L, float T, float W, float H,
                       const std::string& AOverrideCaption, bool Amode3D);
    ~TuAudioPannerPanel() override;
    std::string ClassName() const override { return "TuAudioPannerPanel"; }
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void TestAndCreateCtrl() override;
    void SetQuickColor(TAlphaColor Col) override;
    void CreateSettings() override;
    void CreateCommands() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SetNumObjects(int32_t N) override;
    void viewChanged() override;
    void UpdateAllSizeAndPos() override;
    void SetWidth(float W) override;
    void SetHeight(float H) override;

    // ---- speakers (a bad index does nothing) ----
    int32_t GetNumSpeakers() const { return int32_t(Speakers.size()); }
    TuSpeakerShape* Speaker(int32_t i) const;
    // Grows (every speaker back to its default place) or shrinks to N
    // (at most 64); the module then hears of an object move.
    void SetNumSpeakers(int32_t N);
    void SetSpeakersPosition(int32_t N, float X, float Y, float Z);
    void ResetOneSpeakerPosition(int32_t AOrganisation, int32_t i);
    void RandomizeOneSpeakerPosition(int32_t i);
    void ResetSpeakersPosition();
    void RandomizeSpeakersPosition();
    void SetRealOneSpeakerPosition(int32_t i);
    void SetRealSpeakersPosition();
    void LockSpeakers();
    void UnlockSpeakers();
    void LockUnlockSpeakers();
    void SetSpeakersSize();
    void SetSpeakersShowCaption();
    void SetSpeakersFontSizeFactor();
    void SetSpeakersColor();
    void ResetSpeakersOpacity();
    // The drawn share of speaker i (0 past the speakers).
    float SpeakerCoeff(int32_t i) const;

    std::string overrideCaption;
    TAlphaColor SpeakersColor = 0;
    TLongBool SpeakersMultiColor = 0, ShowSpeakersCaption = LongBoolTrue, DrawModeFill = 0;
    float SpeakersOpacity = 0.1f, SpeakersFontSizeFactor = 0.82f, ObjectsSize = 0.12f;
    std::atomic<bool> DistanceMode{false};
    int32_t ObjectOrganisation = 0;
    std::vector<TuSpeakerShape*> Speakers; // owned; list position = speaker index
    std::array<std::atomic<float>, PannerMaxSpeakers> SpeakerCoeffs{};

  private:
    void Built();
};

} // namespace tarvo
