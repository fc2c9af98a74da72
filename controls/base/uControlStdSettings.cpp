// TuControlBase: the standard settings lines every control builds before its
// own (design, global, preset options, focus, hint, help and description).
#include "controls/base/uControlBase.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {
constexpr const char* TabProperties = "tab_properties";
constexpr const char* TabSize = "tab_size";
constexpr const char* TabDesign = "tab_design";
constexpr const char* TabMouse = "tab_mouse";
constexpr const char* TabRemote = "tab_remote";
constexpr const char* TabInfo = "tab_info";
// Used with both signs as the limits of the eight IB and location lines, so these accept negative
// coordinates as well as positive ones.
constexpr float IBCoordinateMax = 32345;
} // namespace

// Builds the whole list from nothing, so it can run again whenever a capability flag or policy has
// changed; the flags are read only while building. Lines are appended in call order, so moving a
// call moves its lines. The properties tab is asked for first, which gives it its place even if
// the preset and hint builders add nothing. The randomize, reset, VCA and description builders are
// not called directly here.
void TuControlBase::CreateSettings() {
    // Both lists are emptied before the first tab is added; without this a second run would append
    // the same lines after the old ones.
    ClearSettings();
    ClearSettingsTabs();
    AddSettingsTab(TabProperties);
    CreateBasicDesignSettings();
    CreatePresetOptionsSettings();
    CreateRemoteSettings();
    CreateMouseOverSettings();
    CreateSelectedSettings();
    CreateHintStringSettings();
    CreateInfoEditorSettings();
}

// Capability flags choose the blocks: global lines first, then the size tab, then the design tab.
// Each block asks for its tab by name again and uses the index it gets back, so none depends on an
// earlier block having run.
void TuControlBase::CreateBasicDesignSettings() {
    // One callback serves several lines of this control; the id given next to it tells the handler
    // which line has changed.
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    CreateGloabBasicDesignSettings();
    if (CanResize && HasZoomSettings) CreateZoomSettings();
    if (CanResize) {
        const int32_t t = AddSettingsTab(TabSize);
        // The screen size is read once per build and sets the ranges. With a main screen 1920
        // wide, left runs from -9600 to 9600 and width from 0 to 9600, so a control may lie off
        // screen but cannot get a negative size. A later change of screen size reaches these
        // ranges at the next build.
        const float sw = TarvoSettings.MainScreenWidth, sh = TarvoSettings.MainScreenHeight;
        AddLineCaption(t, "size & position", 0);
        AddPropertySingle(t, &FLeft, "Left", "left", 0, -5 * sw, 5 * sw, 0, "pix", "%.0f");
        AddPropertySingle(t, &FTop, "Top", "top", 0, -5 * sh, 5 * sh, 0, "pix", "%.0f");
        AddPropertySingle(t, &FWidth, "Width", "width", 0, 0, 5 * sw, 0, "pix", "%.0f");
        // There is no field address here, unlike the three lines above, so the height can be
        // reached only through the property named "Height".
        AddPropertySingle(t, nullptr, "Height", "height", 0, 0, 5 * sh, 0, "pix", "%.0f");
        AddLineCaption(t, "percent", 0);
        // This table and pcNames are read with the same index and must keep the same order: i = 2
        // joins FWidthpc and "Widthpc" with the line name "widthpc".
        const std::pair<float*, const char*> pcs[] = {
            {&FLeftpc, "Leftpc"}, {&FToppc, "Toppc"}, {&FWidthpc, "Widthpc"}, {&FHeightpc, "Heightpc"}};
        const char* pcNames[] = {"position x", "position y", "widthpc", "heightpc"};
        for (int i = 0; i < 4; ++i) {
            AddPropertySingle(t, pcs[i].first, pcs[i].second, pcNames[i], 0, 0, 1, 0, "", "%.4f");
            // The SetLastSetting calls act on the line added last, so this one belongs inside the
            // loop; after the loop it would mark only "heightpc" and the other three would be
            // saved.
            SetLastSettingNotSaved();
        }
        AddLineCaption(t, "resize grip", 0);
        AddLineLongBool(t, &ResizeGripEnabled, "resize grip enabled");
    }
    // Both flags are needed: a control that can show in the IB but cannot be resized gets the
    // "also visible in IB" choice without these position lines.
    if (CanBeAlsoVisibleInIB && CanResize) {
        const int32_t t = AddSettingsTab(TabSize);
        // Taken by reference because the lines are given addresses of fields inside this object; a
        // copy would leave them pointing at a local that ends with the block.
        TExtras& x = EditExtras();
        AddLineCaption(t, "IB Position", 0);
        // The order carries meaning: the first four entries stay visible and the last four are
        // hidden by the index test in the loop. A new entry also needs the loop's count of 8
        // changed.
        const std::pair<float*, const char*> ib[] = {{&x.MemoIBLeft, "IB left"},
                                                     {&x.MemoIBTop, "IB top"},
                                                     {&x.MemoIBWidth, "IB width"},
                                                     {&x.MemoIBHeight, "IB height"},
                                                     {&x.MemoLocationLeft, "location left"},
                                                     {&x.MemoLocationTop, "location top"},
                                                     {&x.MemoLocationWidth, "location width"},
                                                     {&x.MemoLocationHeight, "location height"}};
        // A control may sit left of or above its home's origin (a scrolled
        // panel, a builder scrolled right): a placement is any coordinate up to
        // the never-placed mark, so that it comes back where it was.
        for (int i = 0; i < 8; ++i) {
            // The unit comes before the range in this call, whereas AddPropertySingle takes the
            // range first and the unit after it; arguments cannot be copied from one to the other
            // unchanged.
            AddLineFloat(t, ib[i].first, ib[i].second, 0, "pix", -IBCoordinateMax, IBCoordinateMax, 0, "%.0f");
            // Splits the table at "location left": i = 3, "IB height", remains visible, while i =
            // 4 to 7 are created but hidden, both in the module and in the list.
            if (i >= 4) {
                SetLastSettingHiddenInModule();
                SetLastSettingInvisible();
            }
        }
        // The three memo lines from here on exist without being shown, each with its own pair of
        // marks; "memo reduced" is also read-only.
        AddLineInteger(t, &x.MemoIBMinimized, "memo minimized in IB", 0, 2, 0, "", 0);
        SetLastSettingHiddenInModule();
        SetLastSettingInvisible();
        AddLineInteger(t, &x.MemoMinimized, "memo minimized", 0, 2, 0, "", 0);
        SetLastSettingHiddenInModule();
        SetLastSettingInvisible();
        AddLineLongBool(t, &x.MemoReduced, "memo reduced");
        SetLastSettingHiddenInModule();
        SetLastSettingInvisible();
        SetLastSettingReadOnly();
    }
    if (HasFloatingSettings) {
        const int32_t t = AddSettingsTab(TabSize);
        AddLineCaption(t, "floating panel", 0);
        AddLineLongBool(t, &FloatingPanelX, "floating x");
        AddLineLongBool(t, &FloatingPanelY, "floating y");
        AddLineLongBool(t, &FloatingContentParentX, "floating content parent X");
        AddLineLongBool(t, &FloatingContentParentY, "floating content parent Y");
    }
    if (HasResizeSettings) {
        const int32_t t = AddSettingsTab(TabSize);
        AddLineCaption(t, "resizable panel", 0);
        AddLineLongBool(t, &CanResizeLeft, "resizable left");
        AddLineLongBool(t, &CanResizeRight, "resizable right");
        AddLineLongBool(t, &CanResizeTop, "resizable top");
        AddLineLongBool(t, &CanResizeBottom, "resizable bottom");
    }
    // The floating flag is tested a second time so that the resizable panel lines fall between
    // "floating panel" and "physics". Merging the two blocks would change the order of the lines.
    if (HasFloatingSettings) {
        const int32_t t = AddSettingsTab(TabSize);
        AddLineCaption(t, "physics", 0);
        AddLineLongBool(t, &IgnoredInPhysicalEngine, "ignored in physical engine");
        AddLineLongBoolTrigger(t, &FCollide, "collide");
        AddLineInteger(t, &FCollideInfo, "collide info", 0, 1004, 0, "", 0);
        SetLastSettingReadOnly();
        AddLineFloat(t, &SpeedX, "speed x", 0, "", -10, 10, 0, "%.4f");
        AddLineFloat(t, &SpeedY, "speed y", 0, "", -10, 10, 0, "%.4f");
        AddLineFloat(t, &AngularSpeed, "angular speed", 0, "", -10, 10, 0, "%.4f");
    }
    // This flag covers background, border and caption together; HasBorderSettings or
    // HasCaptionSettings has no effect here while it is off.
    if (CanEditDesign) {
        CreateBackgroundSettings();
        if (HasBorderSettings) {
            const int32_t t = AddSettingsTab(TabDesign);
            AddLineCaption(t, "border", 0);
            AddPropertyLongBool(t, &FShowBorder, "ShowBorder", "show border");
            AddPropertyColor(t, &FBorderColor, "BorderColor", "border color");
            AddPropertySingle(t, &FBorderWidth, "BorderWidth", "border width", 1, 0, 100, 0, "pix", "%.0f");
            AddPropertySingle(t, &FRoundSize, "RoundSize", "round size", 1, 0, 800, 2, "pix", "%.0f");
            AddLineLongBool(t, &dontDrawSelected, "don't draw selection border");
        }
        if (HasCaptionSettings) {
            const int32_t t = AddSettingsTab(TabDesign);
            AddLineCaption(t, "caption", 0);
            AddPropertyLongBool(t, &FShowCaption, "ShowCaption", "show caption");
            AddLineColor(t, &FCaptionFontColor, "caption font color");
            AddLineFloat(t, &CaptionFontSizeFactor, "caption font size factor", 0, "", 0, 2, 0.6f, "%.4f");
            AddLineComboBox(t, &CaptionHAlignment, "caption align", "center,left,right");
            AddLineComboBox(t, &CaptionVAlignment, "caption V align", "center,top,bottom");
            // The font names are joined with a comma before each one except the first, so two
            // fonts A and B give "A,B". Without a font list the string stays empty and the line is
            // still created.
            std::string fonts;
            if (const TStringList* list = TarvoFontList())
                for (size_t i = 0; i < list->size(); ++i)
                    fonts += (i ? "," : "") + (*list)[i];
            // An index has meaning only against the font list present at this build, so it is not
            // saved. The font name line below has no such mark and is merely hidden, and the
            // callback tells the control when another index is picked.
            AddLineComboBox(t, &FCaptionFontIndex, "caption font", fonts);
            SetLastSettingCallback(this, own, idCaptionFontIndexChanged);
            SetLastSettingNotSaved();
            AddLineString(t, &FCaptionFontName, "caption font name");
            SetLastSettingInvisible();
            AddLineLongBool(t, &CaptionFontBold, "caption font bold");
            AddLineLongBool(t, &CaptionFontItalic, "caption font italic");
            AddLineLongBool(t, &CaptionFontUnderline, "caption font underline");
            // The order of the tests matters: the module must be live before PatchParent is read,
            // and the IsSubpatch service may be unset, so it is checked before it is called. If
            // one test fails, the line is left out.
            TuControlBase* m = GetModuleParent();
            TControlServices& svc = ControlServices();
            if (IsLive(m) && m->PatchParent && svc.IsSubpatch && svc.IsSubpatch(m->PatchParent))
                AddLineLongBool(t, &ShowPolyOrderCaption, "show poly order");
        }
    }
    // Runs last and outside the CanEditDesign test, so its lines follow the standard ones and are
    // built even when the design cannot be edited.
    CreateOptionalDesignSettings();
}

void TuControlBase::CreateGloabBasicDesignSettings() {
    const TCallBackProc own = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // Read once per build, like the Shift key below; a change in either shows only after the
    // settings are built again.
    const bool god = ExpertPolicy.GodMode.IsOn();
    // Several blocks share the "global" heading and any of them may be switched off, so the first
    // of its callers to run adds it and later ones find it by name. With no enabled or edit lines,
    // for example, the "is visible" block adds it and the color block does not.
    auto globalCaptionWhenMissing = [this](int32_t t) {
        if (!SettingNameExists("global")) AddLineCaption(t, "global", 0);
    };
    CreateAlsoInIBSettings();
    if (HasEnabledSettings) {
        const int32_t t = AddSettingsTab(TabDesign);
        // When the enabled line is to be hidden, no heading is added for it; a later block with a
        // visible line brings its own.
        if (DisableSettingIsVisible) AddLineCaption(t, "global", 0);
        AddPropertyLongBool(t, nullptr, "Enabled", "enabled");
        // Keeps the state out of snapshots, so applying one for its look does not also enable or
        // disable the control. The edit, visible and zoom lines carry the same mark.
        SetLastSettingNotSavedInSnapshot();
        if (!DisableSettingIsVisible) SetLastSettingInvisible();
    }
    if (HasEditEnabledSettings && CanEditDesign) {
        const int32_t t = AddSettingsTab(TabDesign);
        AddLineCaption(t, "global", 0);
        AddPropertyLongBool(t, &FEditEnabled, "EditEnabled", "edition enabled");
        SetLastSettingNotSavedInSnapshot();
    }
    if (HasVisibleSettings) {
        const int32_t t = AddSettingsTab(TabDesign);
        globalCaptionWhenMissing(t);
        // A module's panel the line hid stays hidden when its rack shows
        // again; other controls are shown or hidden by what holds them (a
        // grid shows its elements), and the line follows what shows.
        AddPropertyLongBool(t, nullptr, GetModuleParent() ? "Shown" : "Visible", "is visible");
        SetLastSettingNotSavedInSnapshot();
    }
    if (CanChangeGlobalColor) {
        const int32_t t = AddSettingsTab(TabDesign);
        globalCaptionWhenMissing(t);
        AddLineColor(t, &globalColor, "global color");
        // Ordinary saving and snapshots are excluded by separate marks, so a color that is not to
        // be kept needs both.
        if (!globalColorIsSaved) {
            SetLastSettingNotSaved();
            SetLastSettingNotSavedInSnapshot();
        }
        // Still refers to the color line, saved or not, because no line was added in between; it
        // has to stay above the "ignored in parent global color" line.
        SetLastSettingCallback(this, own, idApplyGlobalColor);
        AddLineLongBool(t, &ignoredInParentGlobalColor, "ignored in parent global color");
    }
    if (CanEditDesign) {
        const int32_t t = AddSettingsTab(TabDesign);
        globalCaptionWhenMissing(t);
        // The name stays out of snapshots, so a snapshot being applied does not replace the name
        // it was chosen by.
        AddPropertyString(t, "SnapshotName", "snapshot name");
        SetLastSettingNotSavedInSnapshot();
        // Outside god mode the line is still created, only without display and outlet, so the
        // property remains part of the settings.
        if (!god) {
            SetLastSettingInvisible();
            SetLastSettingInOutletMode(siomNone);
        }
        AddLineButton(t, "refresh snapshot", own, idRefreshSnapshotFile);
        // The button shows only if god mode is on and Shift is held while the settings are being
        // built; god mode alone leaves it hidden. Its id leads to the refresh of the snapshot
        // file.
        if (!(god && TarvoSettings.ShiftPressed)) SetLastSettingInvisible();
        SetLastSettingHiddenInModule();
        SetLastSettingInOutletMode(siomNone);
        AddLineComboBox(t, &IsOnTop, "on top", "\"normal\",\"on top\",\"backward\"");
        AddPropertySingle(t, nullptr, "Opacity", "opacity", 0, 0, 1, 1, "", "%.4f");
        if (CanBlur)
            AddPropertySingle(t, &FBlurSoftness, "BlurSoftness", "blur softness", 0, 0, 5, 0, "", "%.4f");
    }
    // Independent of CanEditDesign and CanResize: a control that can rotate gets these lines on
    // the size tab even if both are off.
    if (CanRotate) {
        const int32_t t = AddSettingsTab(TabSize);
        AddLineCaption(t, "orientation", 0);
        AddPropertyLongBool(t, &FVertical, "Vertical", "vertical");
        AddPropertySingle(t, &FRotationAngle, "RotationAngle", "rotation angle", 0, 0, 1, 0, "", "%.4f");
    }
}

std::string TuControlBase::GetAlsoInIBSettingsList() const {
    return "\"no\",\"always\",\"if patch ON\"";
}

void TuControlBase::CreateAlsoInIBSettings() {
    if (!CanBeAlsoVisibleInIB) return;
    const int32_t t = AddSettingsTab(TabDesign);
    AddLineComboBox(t, &AlsoVisibleInIB, "also visible in IB", GetAlsoInIBSettingsList());
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idAlsoVisibleInIBChanged);
    SetLastSettingNotSavedInSnapshot();
}

// Tests no flag itself; CreateBasicDesignSettings calls it only for a control that can be resized
// and has zoom settings. The range starts at 0.2, which keeps a scale of zero out of the line.
void TuControlBase::CreateZoomSettings() {
    const int32_t t = AddSettingsTab(TabSize);
    AddLineCaption(t, "zoom", 0);
    AddPropertySingle(t, &FZoomScale, "ZoomScale", "zoom scale", 1, 0.2f, 5, 1, "", "%.4f");
    SetLastSettingNotSavedInSnapshot();
    AddLineLongBool(t, &CanZoom, "can zoom");
    SetLastSettingNotSavedInSnapshot();
}

void TuControlBase::CreateBackgroundSettings() {
    if (!HasBackgroundSettings) return;
    const int32_t t = AddSettingsTab(TabDesign);
    AddLineCaption(t, "background", 0);
    AddLineLongBool(t, &TransparentBackground, "transparent");
    AddPropertyColor(t, nullptr, "BackColor", "background color");
    AddLineColor(t, &HilitedColor, "hilited color");
    AddPropertyFileName(t, "UserBackGroundBitmapName1", "image file", this, "");
    // LastSetting() is the line just added, so this must directly follow the file name line;
    // another line in between would receive the image type instead.
    LastSetting().SettingFileNameType = sfntImage;
    if (HasBackgroundFramesSettings) {
        // The count starts at 1, so the line does not offer zero frames.
        AddLineInteger(t, &BackGroundBitmapFramesCount, "frames count", 1, 256, 1, "frames", 1);
        AddLineComboBox(t, &BackGroundBitmapFramesAlignment, "frames alignment", "vertical,horizontal");
    }
    AddLineComboBox(t, &BackGroundBitmapFitSize, "fit size",
                    "proportional,scaled,original,clipped,scaled with borders");
}

void TuControlBase::CreatePresetOptionsSettings() {
    if (!HasSaveInPresetOptions) return;
    const int32_t t = AddSettingsTab(TabProperties);
    AddLineCaption(t, "preset options", 0);
    AddLineLongBool(t, &SavedInPreset, "saved in preset");
    // Changes only the text shown; the line keeps the name "saved in preset", whatever caption the
    // control supplies.
    SetLastSettingDisplayedCaption(getSavedInPresetCaption());
    if (HasFadePresetOptions) AddLineLongBool(t, &FadePresets, "fade preset");
}

// The flag is tested inside, as in the reset builder, so a caller can call it unconditionally and
// gets no tab or caption when the option is off.
void TuControlBase::CreateRandomizeOptionsSettings() {
    if (!HasRandomizeOption) return;
    const int32_t t = AddSettingsTab(TabProperties);
    AddLineCaption(t, "global randomize", 0);
    AddLineLongBool(t, &CanRandomize, "can be randomized");
}

void TuControlBase::CreateResetOptionsSettings() {
    if (!HasResetOption) return;
    const int32_t t = AddSettingsTab(TabProperties);
    AddLineCaption(t, "global reset", 0);
    AddLineLongBool(t, &CanReset, "can be reset");
}

void TuControlBase::CreateHintStringSettings() {
    if (HasHintStringOptions) doCreateHintStringSettings();
}

// Adds the hint lines without looking at HasHintStringOptions; the test is made only in
// CreateHintStringSettings, so a direct call bypasses it.
void TuControlBase::doCreateHintStringSettings() {
    const int32_t t = AddSettingsTab(TabProperties);
    AddLineCaption(t, "hint string", 0);
    AddLineString(t, &MouseOverHint, "hint");
    SetLastSettingInOutletMode(siomIn);
}

void TuControlBase::CreateMouseOverSettings() {
    if (!hasMouseOverSetting) return;
    const int32_t t = AddSettingsTab(TabMouse);
    AddLineCaption(t, "focus", 0);
    AddLineLongBool(t, &FMouseOver, "mouse over");
    // The line reports a state held by the control: the user cannot edit it, and its outlet mode
    // is siomOut, where the hint line uses siomIn. The "selected" line follows the same rule.
    SetLastSettingReadOnly();
    SetLastSettingInOutletMode(siomOut);
}

void TuControlBase::CreateSelectedSettings() {
    if (!hasSelectedSetting) return;
    const int32_t t = AddSettingsTab(TabMouse);
    AddLineCaption(t, "focus", 0);
    AddLineLongBool(t, &FSelected, "selected");
    SetLastSettingReadOnly();
    SetLastSettingInOutletMode(siomOut);
}

void TuControlBase::CreateVCASettings() {
    // Tested before EditRemoteLine() is called, so a control without VCA, or one built while the
    // no-mixer kiosk mode is on, does not touch its remote line here.
    if (!CanVCA || KioskPolicy.ModeNoMixer.IsOn()) return;
    const int32_t t = AddSettingsTab(TabRemote);
    AddLineCaption(t, "VCA settings", 0);
    AddLineString(t, &EditRemoteLine().VCAString, "VCA");
    SetLastSettingCallback(this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                           idUpdateVCA);
}

void TuControlBase::CreateInfoEditorSettings() {
    if (!CanShowInfo) return;
    const int32_t t = AddSettingsTab(TabInfo);
    AddLineCaption(t, "help", 0);
    AddLineButton(t, "show manual", MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                  idShowInfo);
    SetLastSettingInOutletMode(siomNone);
}

// Has no capability test, unlike the help builder on the same tab, so whoever calls it decides
// whether the control gets a description.
void TuControlBase::CreateDescriptionSettings() {
    const int32_t t = AddSettingsTab(TabInfo);
    AddLineCaption(t, "description", 0);
    AddLineCommaText(t, &FDescription, "description", 160, false);
    SetLastSettingInOutletMode(siomNone);
}

} // namespace tarvo
