#pragma once
// "Color Arr to ArtNet": a colour array packed pixel by pixel into
// consecutive 512-byte universes in one of the LED pixel layouts and sent as
// Art-Net through the workspace's light master, then an ArtSync. A pixel is
// never split over two universes: when its bytes would pass byte 512 the
// universe goes out and the pixel starts the next one.
//
// Threads: it sends in CallBack (the thread that changed a control) and in
// Process once the patch was just activated; the fill and send run under
// LockDirectDMX, which also guards the universe buffer.
#include <vector>

#include "core/model/uLightPackets.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

inline constexpr intptr_t idPixelTypeChanged = 64001;

class TpgLight_Color_Array_To_ArtNet : public TpgArrayModule {
  public:
    using TpgArrayModule::TpgArrayModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    // Packs the colour array and sends it, unless off, in kiosk "nolight" or
    // outside a workspace with a light master.
    void SendColors();

    TDMXByteArray bytes{};
    TuPixel pixtmp{};
    TuFader *ColorArray = nullptr, *PlotNum = nullptr, *UniverseBase = nullptr, *startChannel = nullptr,
            *nbpixels = nullptr;
    TuListBox* pixelType = nullptr;

  private:
    void PixelTypeChanged();
};

void LightColorArrayKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
