/*
 * Keeps light modules that work by name in step with the rig. Each constructor installs the same
 * rig-changed hook and enters its module in a static list; the hook then refreshes all entries.
 * For sending, ResolveNames turns text into tokens, FindFixtures turns tokens into fixture
 * pointers, and Process or ProcessGrid passes each channel to ApplyChannelValue. The tokens, start
 * values and pointers are parallel vectors, replaced together, so one index means one channel in
 * all of them and in the value and fade arrays.
 */
#include "modules/light/pgLightChannels.h"

#include <algorithm>
#include <cctype>

#include "controls/standard/uFader.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleEditGuard.h"

namespace tarvo {

namespace {

// A static inside the function is built at first use, so the list exists before the first module
// enters it.
std::vector<TpgLight_Plot_Channels_List*>& ListModules() {
    static std::vector<TpgLight_Plot_Channels_List*> l;
    return l;
}
std::vector<TpgLight_Send_Channel_Name*>& SendModules() {
    static std::vector<TpgLight_Send_Channel_Name*> l;
    return l;
}
template <class T> void Forget(std::vector<T*>& L, T* M) {
    L.erase(std::remove(L.begin(), L.end(), M), L.end());
}

// Each module assigns the same function, so repeating it changes nothing. The hook stays after the
// last module is gone and then finds two empty lists.
void InstallRefresh() {
    FixtureWatchers.RigChanged = &RefreshLightListModules;
}

TArrTerm TextTerm(TuModule& M, const std::string& Capt, bool In) {
    return std::move(TArrTerm(M, TuFader::CreateTextField(&M, Capt, "", 0, 0), In, !In).Unbounded());
}

// A leading plot number and "-": the plot (from 1) and the rest; else plot 1 and the whole item.
void SplitPlotPrefix(const std::string& AItem, int32_t& APlot, std::string& AKey) {
    // At most nine digits are read, so stoi cannot overflow an int. "2-par1-dimmer" gives plot 2
    // and "par1-dimmer"; "12" has no dash and stays whole under plot 1. The cast is needed because
    // isdigit is undefined for negative char values.
    size_t i = 0;
    while (i < AItem.size() && i < 9 && std::isdigit(uint8_t(AItem[i])))
        ++i;
    if (i > 0 && i < AItem.size() && AItem[i] == '-') {
        APlot = std::stoi(AItem.substr(0, i));
        AKey = AItem.substr(i + 1);
    } else {
        APlot = 1;
        AKey = AItem;
    }
}

} // namespace

// ---- the channels list ----

TpgLight_Plot_Channels_List::TpgLight_Plot_Channels_List(TuComponent* AOwner, float L, float T, int32_t Q1,
                                                         int32_t Q2, bool AAbstract)
    : TpgArrayModule(AOwner, L, T, Q1, Q2, AAbstract) {
    InstallRefresh();
    ListModules().push_back(this);
}

TpgLight_Plot_Channels_List::~TpgLight_Plot_Channels_List() {
    // Must leave the list here, or the next rig change would call RefreshLists on a destroyed
    // module.
    Forget(ListModules(), this);
}

void TpgLight_Plot_Channels_List::CreateControls() {
    Begin();
    SetBackColor(Palette(clFixtureModuleColor));
    // "all plots" takes index 0, so each other item's index equals its plot number, as
    // RefreshLists expects.
    std::vector<std::string> items{"all plots"};
    for (int i = 1; i <= LightPlotsMax; ++i)
        items.push_back(std::to_string(i));
    PlotNum = ComboBox(*this, "plot", items);
    TArrTerm(*this, PlotNum, true, false).Direct().Id(idChannelsListRefresh);
    PlotNum->setItemIndex(0);
    fixturesNames = TextTerm(*this, "fixtures names", false).NoSave().NoCallBack();
    groupsNames = TextTerm(*this, "groups names", false).NoSave().NoCallBack();
    channelFixturesNames = TextTerm(*this, "channels fixtures names", false).NoSave().NoCallBack();
    channelGroupsNames = TextTerm(*this, "channels groups names", false).NoSave().NoCallBack();
    channels = TArrTerm(*this, ArrayField(*this, "channels fixtures", "%.0f"), false, true)
                   .Range(1, 512)
                   .NoSave()
                   .NoCallBack()
                   .Len(0);
    refresh = TArrTerm(*this, Button(*this, "refresh"), true, false).Direct().Id(idChannelsListRefresh);
    // The first fill has to wait until here: RefreshLists writes to all the outlets and returns
    // early while refresh is null.
    RefreshLists();
}

void TpgLight_Plot_Channels_List::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    // The plot box and the refresh button share this id, so a new choice and a click both rebuild
    // the lists.
    if (WParam == idChannelsListRefresh && LParam == 0) {
        RefreshLists();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgLight_Plot_Channels_List::RefreshLists() {
    if (KioskPolicy.ModeNoLight.IsOn()) return;
    TuMasterLightPanel* m = LightMasterOf(this);
    if (!m || !refresh) return; // refresh is made last
    TModuleEditGuard g(this);
    const int32_t inUse = TuMasterLightPanel::ActivePlots();
    int32_t first = 1, last = inUse;
    // Index 0 keeps the range over all plots in use. With two plots in use, choosing 3 is traced
    // and plot 2 is listed instead.
    if (const int32_t k = PlotNum->getItemIndex(); k >= 1) {
        first = last = k;
        if (k > inUse) {
            TraceErrorModule("invalid plot number in light-plot-channels-list module", "");
            first = last = inUse;
        }
    }
    std::vector<std::string> fixtures, groups, fixtureChannels, groupChannels;
    std::vector<float> numbers;
    for (int32_t n = first; n <= last; ++n) {
        TuPlot& p = m->Plot(n - 1);
        p.CreateChannelsListSettings();
        for (const TSortedFixturesListToken& t : p.SortedFixturesList())
            (t.isGroup ? groups : fixtures).push_back(t.caption);
        for (const TSortedChannelsListToken& t : p.SortedChannelsList()) {
            if (t.isGroup) {
                groupChannels.push_back(t.caption);
            } else {
                fixtureChannels.push_back(t.caption);
                // Pushed together with the caption, so number i belongs to name i of the channel
                // names outlet. Group channels add no number.
                numbers.push_back(float(t.channel));
            }
        }
    }
    fixturesNames->EVT->SetText(JoinCommaText(fixtures, true));
    groupsNames->EVT->SetText(JoinCommaText(groups, true));
    channelFixturesNames->EVT->SetText(JoinCommaText(fixtureChannels, true));
    channelGroupsNames->EVT->SetText(JoinCommaText(groupChannels, true));
    TEVT& c = *channels->EVT;
    // The length is set before the copy, which writes straight into Pvalue.
    c.verifyLen(int32_t(numbers.size()));
    c.setLen(int32_t(numbers.size()));
    std::copy(numbers.begin(), numbers.end(), c.Pvalue);
}

// ---- sending by name ----

TpgLight_Send_Channel_Name::TpgLight_Send_Channel_Name(TuComponent* AOwner, float L, float T, int32_t Q1,
                                                       int32_t Q2, bool AAbstract)
    : TpgArrayModule(AOwner, L, T, Q1, Q2, AAbstract) {
    InstallRefresh();
    SendModules().push_back(this);
}

TpgLight_Send_Channel_Name::~TpgLight_Send_Channel_Name() {
    Forget(SendModules(), this);
}

void TpgLight_Send_Channel_Name::CreateControls() {
    Begin(true);
    SetBackColor(Palette(clFixtureModuleColor));
    name = TextTerm(*this, "channels fixtures names", true).Direct().Id(idSendNames);
    value = TArrTerm(*this, ArrayField(*this, "values", "%.3f"), true, false).Range(0, 1).NoCallBack();
    // The default of 1 means no fade: ApplyChannelValue then sets the target at once.
    fadeCoeff = TArrTerm(*this, ArrayField(*this, "fade coeff", "%.3f"), true, false)
                    .Range(0, 1)
                    .ValueDefault(1)
                    .NoSave()
                    .NoCallBack();
}

void TpgLight_Send_Channel_Name::CreateSettings() {
    TpgArrayModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "names comma text", 0);
    // Saved with the names inlet, not as a line of its own.
    AddLineCommaText(t, &namesCommaText, "names", 160, false);
    SetLastSettingNotSaved();
    SetLastSettingCallback(this, MakeCallBack<&TpgLight_Send_Channel_Name::CallBack>(this),
                           idSendNamesEdited);
}

void TpgLight_Send_Channel_Name::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                          intptr_t LParam) {
    if (LParam == 0 && (WParam == idSendNames || WParam == idSendNamesEdited)) {
        // The edited text goes to the inlet first, because ResolveNames reads the inlet and
        // overwrites namesCommaText with what it finds there.
        if (WParam == idSendNamesEdited) name->EVT->SetText(namesCommaText);
        ResolveNames();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// Rebuilds the resolved channels from the inlet's text. Names are looked up in upper case, while
// namesCommaText keeps the text as typed. Empty items are skipped; a name that is not found is
// traced and left out, and without a light master that is every name.
void TpgLight_Send_Channel_Name::ResolveNames() {
    if (KioskPolicy.ModeNoLight.IsOn() || !name) return;
    TuMasterLightPanel* m = LightMasterOf(this);
    namesCommaText = name->EVT->GetText();
    std::vector<TSortedChannelsListToken> found;
    for (const std::string& item : SplitCommaText(UpperCaseASCII(namesCommaText), true)) {
        const std::string t = TrimControls(item);
        if (t.empty()) continue;
        int32_t plot = 0;
        std::string key;
        SplitPlotPrefix(t, plot, key);
        // The plot range is tested before Plot is called, so "0-x" counts as not found instead of
        // indexing plot -1.
        const TSortedChannelsListToken* c =
            m && plot >= 1 && plot <= LightPlotsMax ? m->Plot(plot - 1).GetChannelListByName(key) : nullptr;
        if (!c) {
            TraceErrorModule("Fixture not found in light-sensd-channel-name : " + item, "");
            continue;
        }
        // Values are matched to the resolved channels, not to the typed names. With "a,a,b" the
        // second a is dropped and b takes value 1, counted from 0; a name not found shifts the
        // later ones in the same way.
        if (std::find(found.begin(), found.end(), *c) == found.end()) found.push_back(*c);
    }
    std::vector<float> initial(found.size(), 0.f);
    std::vector<TuFixture*> fixtures(found.size(), nullptr);
    // Everything is built before the lock, so only the swaps run under it. The lock is declared
    // last and released first, so the old contents are freed after it.
    TPatchLock lock(*this);
    TargetFixturesList.swap(found);
    InitialGridValues.swap(initial);
    FFixtures.swap(fixtures);
    // FFixtures holds only nulls now; this value makes the next FindFixtures look them up even
    // though the rig has not changed.
    FRigGeneration = ~uint64_t(0);
}

// Looks the fixtures up only when the rig generation differs from the stored one, so an ordinary
// block costs one comparison. A fixture that is gone leaves null, which the callers skip.
void TpgLight_Send_Channel_Name::FindFixtures() {
    const uint64_t gen = FixtureRigGeneration();
    if (gen == FRigGeneration) return;
    FRigGeneration = gen;
    TuMasterLightPanel* m = LightMasterOf(this);
    for (size_t i = 0; i < TargetFixturesList.size(); ++i) {
        const TSortedChannelsListToken& t = TargetFixturesList[i];
        TuFixture* f = m ? m->GetFixtureByID(t.fixtureID) : nullptr;
        // The group flag must match as well: ApplyChannelValue casts to TuFixtureGroup on the
        // strength of the token's isGroup.
        FFixtures[i] = f && f->IsGroup == t.isGroup ? f : nullptr;
    }
}

// Takes the parameters' present values as the start of a fade. A channel without a fixture or
// parameter keeps its stored value.
void TpgLight_Send_Channel_Name::ActivateGrid() {
    FindFixtures();
    for (size_t i = 0; i < TargetFixturesList.size(); ++i) {
        const TuFixture* f = FFixtures[i];
        const auto j = size_t(TargetFixturesList[i].parameterIndex);
        if (f && j < f->Params().size()) InitialGridValues[i] = f->Params()[j]->Value();
    }
}

void TpgLight_Send_Channel_Name::Process() {
    FindFixtures();
    // A module last run in block 11 keeps its start values in block 12, but reads them again if it
    // next runs in block 15.
    const uint64_t now = TarvoSettings.EngineCount;
    const TEVT& coeff = *fadeCoeff->EVT;
    for (size_t i = 0; i < TargetFixturesList.size(); ++i) {
        if (!FFixtures[i]) continue;
        TSortedChannelsListToken& t = TargetFixturesList[i];
        // The module did not run in the previous block: start from where the channels are.
        if (t.lastEngineCount + 1 != now) ActivateGrid();
        t.lastEngineCount = now;
        ApplyChannelValue(i, ValueAt(coeff, int64_t(i)));
    }
}

// One coefficient serves all channels here, in place of the fade array. The start values are those
// stored by ActivateGrid; the two pointer arguments are not used.
void TpgLight_Send_Channel_Name::ProcessGrid(float AGridFadeCoeff, TEVT* /*APInitialValues*/,
                                             TLongBool* /*APFades*/) {
    FindFixtures();
    for (size_t i = 0; i < TargetFixturesList.size(); ++i)
        if (FFixtures[i]) ApplyChannelValue(i, AGridFadeCoeff);
}

void TpgLight_Send_Channel_Name::ApplyChannelValue(size_t I, float ACoeff) {
    TuFixture* f = FFixtures[I];
    const TSortedChannelsListToken& t = TargetFixturesList[I];
    // A negative index becomes huge as size_t, so the single size test below rejects it too.
    const auto j = size_t(t.parameterIndex);
    if (!f || j >= f->Params().size()) return;
    const float init = InitialGridValues[I];
    const float target = ValueAt(*value->EVT, int64_t(I));
    float next = target;
    // State tells the setter the direction: 0 for no fade, 1 rising, 2 falling. It stays 0 when
    // the coefficient is 1 or the target equals the start value, and next is then the target.
    int32_t state = 0;
    if (ACoeff != 1) {
        if (target > init) {
            next = target * ACoeff;
            state = 1;
        } else if (init > target) {
            // Moves from the start value towards the target: from 0.8 to 0.2 at 0.5 gives 0.8 -
            // 0.5 * 0.6 = 0.5.
            next = init - ACoeff * (init - target);
            state = 2;
        }
    }
    if (t.isGroup)
        static_cast<TuFixtureGroup*>(f)->SetGroupParameterValue(t.parameterIndex, state, next, target);
    else
        f->Params()[j]->SetSingleValue(state, next, target, 1, 1);
}

// Loops over copies, so a module entering a list meanwhile does not invalidate the iteration. An
// exception ends the pass for the modules still to come and is traced, not passed to the caller.
void RefreshLightListModules() {
    try {
        for (TpgLight_Plot_Channels_List* m : std::vector(ListModules()))
            m->RefreshLists();
        for (TpgLight_Send_Channel_Name* m : std::vector(SendModules()))
            m->ResolveNames();
    } catch (const std::exception& E) {
        TraceExceptionProc("RefreshLightListModules", E);
    }
}

void LightChannelsKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgLight_Plot_Channels_List>(Out, {849, "TpgLight_Plot_Channels_List", "Plot Channels List", "Light"});
    AddKind<TpgLight_Send_Channel_Name>(Out, {850, "TpgLight_Send_Channel_Name", "Send Channel Name", "Light"});
}

} // namespace tarvo
