#include "app/uModuleFamilies.h"

#include <mutex>
#include <vector>

#include "app/grid/pgGridModules.h"
#include "app/mainform/pgMasterSection.h"
#include "app/mainform/pgSettingsModules.h"
#include "app/panels/pgComment.h"
#include "app/panels/pgMasterLightSettings.h"
#include "app/panels/pgInfoEditor.h"
#include "app/toolbox/pgToolBoxModules.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uUserModuleTypes.h"
#include "engine/structure/uAudioDeviceModules.h"
#include "engine/structure/uBusModules.h"
#include "engine/structure/uBusRegistry.h"
#include "engine/structure/uClusterRegistry.h"
#include "engine/structure/uMIDIBusModules.h"
#include "engine/structure/uMIDIPortModules.h"
#include "engine/structure/uPortBase.h"
#include "engine/structure/uPortModules.h"
#include "engine/structure/uPortModulesVideo.h"
#include "engine/structure/uProcedure.h"
#include "engine/structure/uQuickLink.h"
#include "engine/structure/uSubPatch.h"
#include "modules/arrays/pgArrays.h"
#include "modules/audio/pgAudioOperators.h"
#include "modules/controls/pgCluster.h"
#include "modules/controls/pgControls.h"
#include "modules/data/pgData.h"
#include "modules/flow/pgFlowControl.h"
#include "modules/generators/pgSyncedGenerators.h"
#include "modules/hid/pgHid.h"
#include "modules/laser/pgLaser.h"
#include "modules/light/pgLight.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/midi/pgMIDIOperators.h"
#include "modules/mixing/pgMixing.h"
#include "modules/modular/pgModularTlet.h"
#include "modules/modular/uModularWire.h"
#include "modules/network/pgNetwork.h"
#include "modules/operators/pgOperators.h"
#include "modules/presets/pgPreset.h"
#include "modules/script/pgScript.h"
#include "modules/texts/pgTexts.h"
#include "modules/threed/pg3DPoints.h"
#include "modules/timecode/pgTimecode.h"
#include "modules/utility/pgUtility.h"
#include "modules/video/pgVideo.h"
#include "modules/widgets/pgWidgets.h"

namespace tarvo {

namespace {

// Every family's registration, in the order the program runs them.
const std::vector<TModuleTypeTable::TFamily>& Families() {
    static const std::vector<TModuleTypeTable::TFamily> families = {
        // structure: ports, buses, sub-patches, procedures, quick links, strips
        &RegisterPortBaseModules,
        &RegisterBusModules,
        &RegisterMIDIBusModules,
        &RegisterSubPatchModules,
        &RegisterProcedureModules,
        &RegisterQuickLinkModules,
        &RegisterAudioPortModules,
        &RegisterMIDIPortModules,
        &RegisterVideoPortModules,
        &RegisterAudioDeviceModules,
        // user modules
        &RegisterUserModules,
        // families of modules/
        &RegisterOperatorModules,
        &RegisterFlowControlModules,
        &RegisterArrayModules,
        &RegisterDataModules,
        &RegisterUtilityModules,
        &RegisterTextModules,
        &RegisterMixingModules,
        &RegisterScriptModules,
        &RegisterSyncedGeneratorModules,
        &RegisterAudioOperatorModules,
        &RegisterMIDIOperatorModules,
        &RegisterPresetModules,
        &RegisterControlModules,
        &RegisterGlobalArrayModules,
        &RegisterModularModules,
        &RegisterNetworkModules,
        &RegisterVideoModules,
        &RegisterLightModules,
        &RegisterLaserModules,
        &RegisterTimecodeModules,
        &RegisterHidModules,
        &RegisterThreeDModules,
        &RegisterWidgetModules,
        // workspace panels: the patch comment
        &RegisterCommentModule,
        // the workspace's light master in a patch
        &RegisterMasterLightSettingsModule,
        &RegisterInfoEditorModule,
        // the main window: the master section in a patch
        &RegisterMasterSectionModules,
        // the main window's objects in a patch: a rack's and the own patch's settings
        &RegisterSettingsModules,
        // the main window's panels driven from a patch: tool box, browser, trash
        &RegisterToolBoxModules,
        // the workspace's grid driven from a patch
        &RegisterGridModules,
        // the cluster module: the controls of a named cluster, anywhere
        &RegisterClusterModules,
    };
    return families;
}

void AddModuleFamilies() {
    for (TModuleTypeTable::TFamily family : Families())
        TModuleTypeTable::AddFamily(family);
}

} // namespace

void StartModuleFamilies() {
    static std::once_flag once;
    std::call_once(once, [] {
        TModuleTypeTable::AddFamiliesMeanwhile(&AddModuleFamilies);
        // The services read no family: they are installed meanwhile.
        InstallBusServices();
        InstallClusterServices();
        InstallModularWireServices();
        InstallModularVisuals();
    });
}

void RegisterModuleFamilies() {
    StartModuleFamilies();
    TModuleTypeTable::WaitForFamilies();
}

void RegisterModuleFamiliesInto(TModuleTypeTable& Table) {
    for (TModuleTypeTable::TFamily family : Families())
        family(Table);
}

} // namespace tarvo
