/*
 * Packs a color array into DMX slots and sends it as consecutive Art-Net universes, closed by one
 * sync. CallBack sends the whole array again after any message; Process sends only when the patch
 * was just activated. Both go through SendColors, which packs into member buffers under the direct
 * DMX lock and does nothing until nbpixels, the last control, exists.
 */
#include "modules/light/pgLightColorArray.h"

#include <algorithm>

#include "controls/standard/uSwitch.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "modules/light/uLightMaster.h"
#include "modules/light/uPixelLayouts.h"
#include "primitives/uPixelOps.h"

namespace tarvo {

void TpgLight_Color_Array_To_ArtNet::CreateControls() {
    Begin(true);
    SetBackColor(Palette(clFixtureModuleColor));
    CreateOnOff();
    ColorArray = TuFader::CreateColorFader(this, "color array", 0, 0);
    TArrTerm(*this, ColorArray, true, false).Unbounded().TakesEmpty().NoSave().Direct().Id(0);
    PlotNum = TArrTerm(*this, IntSlider(*this, "plot num"), true, false)
                  .Range(1, 20)
                  .ValueDefault(1)
                  .Direct()
                  .Id(1);
    UniverseBase = TArrTerm(*this, IntSlider(*this, "universe base"), true, false)
                       .Range(0, 32767)
                       .ValueDefault(0)
                       .Direct()
                       .Id(2);
    startChannel = TArrTerm(*this, IntSlider(*this, "start channel"), true, false)
                       .Range(1, 512)
                       .ValueDefault(1)
                       .Direct()
                       .Id(3);
    pixelType = ComboBox(*this, "pixel type", PixelTypeNames());
    TArrTerm(*this, pixelType, true, false).Direct().Id(idPixelTypeChanged);
    pixelType->ForceItemIndexNoCallBack(0);
    // At three bytes a pixel, 170 pixels fill 510 of the 512 slots.
    nbpixels = TArrTerm(*this, IntSlider(*this, "nb pix per universe"), true, false)
                   .Range(0, 512)
                   .ValueDefault(170)
                   .Direct()
                   .Id(4);
}

void TpgLight_Color_Array_To_ArtNet::PixelTypeChanged() {
    // The pixel type box is made before nbpixels, so a change reported in between has no limit to
    // adjust.
    if (!nbpixels) return;
    const int32_t most = PixelTypeMaxPixels(pixelType->getItemIndex());
    // Lowered through SetValue first, so that its callback runs; SetMinMax alone would clip silently.
    if (nbpixels->EVT->GetIntegerValue() > most) nbpixels->SetValue(float(most), false);
    nbpixels->SetMinMax(0, float(most));
}

void TpgLight_Color_Array_To_ArtNet::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    TuModule::CallBack(Sender, Msg, WParam, LParam);
    // The limit is adjusted before the send below, so that the send already uses it.
    if (WParam == idPixelTypeChanged) PixelTypeChanged();
    SendColors();
}

void TpgLight_Color_Array_To_ArtNet::Process() {
    if (TuModuleOwner* p = Patch(); p && p->PatchJustActivated()) SendColors();
}

void TpgLight_Color_Array_To_ArtNet::SendColors() {
    if (!nbpixels || KioskPolicy.ModeNoLight.IsOn() || (OnOff && !OnOff->IsOn())) return;
    TuMasterLightPanel* master = LightMasterOf(this);
    if (!master) return;
    const int32_t plot = PlotNum->EVT->GetIntegerValue() - 1;
    const int32_t base = UniverseBase->EVT->GetIntegerValue();
    const int32_t t = pixelType->getItemIndex();
    const int32_t first = std::clamp(startChannel->EVT->GetIntegerValue(), 1, int32_t(DMXSlots)) - 1;
    // Held to the end of the function: bytes and pixtmp are members, and a second send in between
    // would mix two frames.
    TLockedScope lock(Lockers.LockDirectDMX);
    bytes.fill(0);
    int32_t P = nbpixels->EVT->GetIntegerValue();
    // c starts at the whole pixels that the start channel skips. Start channel 31 at three bytes
    // gives 30 / 3 = 10, so a limit of 170 leaves room for 160 in the first universe. Later
    // universes start at slot 0.
    int32_t index = first, u = 0, c = first / PixelTypeByteCount(t);
    auto sendUniverse = [&] {
        master->SendArtnetByteArray(plot, base + u, bytes, false);
        bytes.fill(0);
        P = nbpixels->EVT->GetIntegerValue();
        ++u;
        index = 0;
        c = 0;
    };
    const TEVT& colors = *ColorArray->EVT;
    for (int32_t i = 0; i < colors.Flen; ++i) {
        pixtmp.I = AlphaColorToPixel(colors.RawCell(i));
        // A pixel that does not fit in what is left goes whole into the next universe.
        if (!PixelToDMXBytes(index, t, pixtmp, bytes) && index > 0) {
            sendUniverse();
            PixelToDMXBytes(index, t, pixtmp, bytes);
        }
        // With 200 pixels of three bytes, a limit of 170 and start channel 1, base gets 170 and
        // base + 1 gets 30. A limit of 0 acts like 1, one pixel to a universe.
        if (++c >= P) sendUniverse();
    }
    // sendUniverse sets index to 0, so a last universe that was just sent full is not sent twice.
    if (index > 0) master->SendArtnetByteArray(plot, base + u, bytes, false);
    // Comes after all the data, since an Art-Net sync tells the nodes to output the universes they
    // have received together.
    master->SendArtnetSync(plot);
}

void LightColorArrayKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgLight_Color_Array_To_ArtNet>(Out, {583, "TpgLight_Color_Array_To_ArtNet", "Color Arr to ArtNet", "Light"});
}

} // namespace tarvo
