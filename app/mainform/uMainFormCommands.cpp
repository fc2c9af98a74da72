/*
 * Keeps the main window's commands as one constant table and answers questions about it. The table
 * is built on first use, and the lookup hands out pointers into it, so callers share the same rows
 * and must not expect copies. Whether a command exists is a separate test against the kiosk
 * switches: neither the lookup nor the switch builder makes it, so a caller that cares has to ask
 * first.
 */
#include "app/mainform/uMainFormCommands.h"

#include "controls/standard/uSwitch.h"
#include "core/ini/uTranslate.h"
#include "core/model/uGlobals.h"

namespace tarvo {

// The vector is a function-local static, built on the first call and constant afterwards, so
// references and pointers to its rows stay valid until the program's statics are destroyed.
const std::vector<TMainCommand>& MainFormCommands() {
    using K = TMainCommandKind;
    using C = TMainCommandCondition;
    // Rows are filled by position, so their values must follow the member order of TMainCommand.
    // Shortcuts add up from modifier and key: 0x3053 is 0x1000 + 0x2000 + 0x53, command and shift
    // with S. The arrows are written in decimal when plain and in hex with a modifier: 238 is
    // 0xEE, which comes back in 0x20EE and 0x40EE. Absent texts are "" and not null, because the
    // code below dereferences them.
    static const std::vector<TMainCommand> commands = {
        {"ShowStartPage", K::Button, "cmd_show_start_page", "arrow left.png", "", 0xFF7, 0, false, C::Always,
         "SHOWSTARTPAGE"},
        {"ShowBrowserBtn", K::Button, "cmd_show_browser", "show browser.png", "", 0xFF18, 0x1042, false,
         C::Always, "BROWSERBUTTON"},
        {"ShowDevicesBtn", K::Button, "cmd_show_devices", "show devices.png", "", 0xFF19, 0, false,
         C::NotNoDevice, "DEVICESBUTTON"},
        {"ShowGridNew", K::Button, "cmd_show_grid", "grid.png", "", 0xFF14, 0x1047, false, C::NotNoGrid,
         "SHOWGRID"},
        {"ShowIB", K::Switch, "cmd_show_ib", "ib.png", "ib on.png", 0xFF21, 0x1049, false, C::Always,
         "SHOWIB"},
        {"ShowSettings", K::Button, "cmd_show_settings", "settings.png", "", 0xFF16, 0, false, C::Always,
         "SETTINGSBUTTON"},
        {"ShowInspector", K::Button, "cmd_show_inspector", "magnifying glass.png", "", 0xFF22, 0x1057, false,
         C::Always, "SEARCHBUTTON"},
        {"HideAll", K::Button, "cmd_hide_all", "", "", 0xFF10, 9, true, C::Always, "HIDEALL"},
        {"ArrowUp", K::Button, "cmd_arrow_up", "", "", 0xEFF101, 238, true, C::Always, "ARROWUP"},
        {"ArrowLeft", K::Button, "cmd_arrow_left", "", "", 0xEFF10, 237, true, C::Always, "ARROWLEFT"},
        {"ArrowRight", K::Button, "cmd_arrow_right", "", "", 0xEFF11, 239, true, C::Always, "ARROWRIGHT"},
        {"ArrowDown", K::Button, "cmd_arrow_down", "", "", 0xEFF111, 240, true, C::Always, "ARROWDOWN"},
        {"ShiftArrowUp", K::Button, "cmd_shift_arrow_up", "", "", 0xEFF12, 0x20EE, true, C::Always,
         "SARROWUP"},
        {"ShiftArrowDown", K::Button, "cmd_shift_arrow_down", "", "", 0xEFF13, 0x20F0, true, C::Always,
         "SARROWDOWN"},
        {"ShiftArrowLeft", K::Button, "cmd_shift_arrow_left", "", "", 0xEFF14, 0x20ED, true, C::Always,
         "SARROWLEFT"},
        {"ShiftArrowRight", K::Button, "cmd_shift_arrow_right", "", "", 0xEFF15, 0x20EF, true, C::Always,
         "SARROWRIGHT"},
        {"CtrlArrowUp", K::Button, "cmd_ctrl_arrow_up", "", "", 0xEFF16, 0x40EE, true, C::Always, ""},
        {"CtrlArrowDown", K::Button, "cmd_ctrl_arrow_down", "", "", 0xEFF17, 0x40F0, true, C::Always, ""},
        {"SaveWorkspaceBtn", K::Button, "cmd_save_workspace", "save.png", "", 0xAFF2, 0x1053, false, C::Always,
         ""},
        {"OpenWorkspaceBtn", K::Button, "cmd_open_workspace", "open.png", "", 0xAFF1, 0x104F, false, C::Always,
         ""},
        {"LearnSwitch", K::Switch, "cmd_learn", "remote main.png", "remote main on.png", 0xFABD087, 0x104D,
         false, C::NotNoLearn, "LEARNSWITCH"},
        {"OnOff", K::PlaySwitch, "on-off", "", "", 0xAFF10, 32, false, C::Always, "ONOFF"},
        {"LockSwitch", K::Switch, "cmd_lock", "lock.png", "lock on.png", 0xFABD088, 0x104C, false, C::Always,
         "LOCKSWITCH"},
        {"RecAutomationSwitch", K::Switch, "cmd_rec_automation", "rec automation.png",
         "rec automation on.png", 0xFABD089, 0, false, C::NotNoRecAutomation, "RECSWITCH"},
        {"FullScreenBtn", K::Button, "cmd_fullscreen", "fullscreen.png", "", 0xEDFF4B, 0x1046, false,
         C::Always, "FULLSCREEN"},
        {"ZoomPlusBtn", K::Button, "cmd_zoom_plus", "plus.png", "", 0xFF8B, 0, false, C::Always, "ZOOMPLUS"},
        {"ZoomMoinsBtn", K::Button, "cmd_zoom_moins", "moins.png", "", 0xFF8C, 0, false, C::Always,
         "ZOOMMOINS"},
        {"ResetZoomBtn", K::Button, "cmd_reset_zoom", "reset zoom.png", "", 0xFF8A, 0, false, C::Always,
         "RESETSCALE"},
        {"ShowSetupBtn", K::Button, "cmd_show_setup", "setup.png", "", 0xFF6, 0x1055, false, C::Always,
         "SHOWSETUP"},
        {"showConsoleBtn", K::Button, "cmd_show_console", "", "", 0xFFA, 0, true, C::Always, ""},
        {"HelpModeSwitch", K::Switch, "cmd_show_help", "help.png", "help on.png", 0xFF26, 0x1070, false,
         C::Always, "SHOWHELP"},
        // The other workspace file commands: reached by their keys.
        {"SaveWorkspaceAsBtn", K::Button, "cmd_save_workspace_as", "", "", 0xAFF3, 0x3053, true, C::Always, ""},
        {"ReloadWorkspaceBtn", K::Button, "cmd_reload_workspace", "", "", 0xAFF4, 0x1052, true, C::Always, ""},
        {"ClearWorkspaceBtn", K::Button, "cmd_clear_workspace", "", "", 0xAFF0, 0x104E, true, C::Always, ""},
        // Ctrl+Q quits as the window's close does.
        {"QuitBtn", K::Button, "cmd_quit_tarvo", "", "", 0xFABD018, 0x1051, true, C::Always, ""},
    };
    return commands;
}

// The policy is read at each call, so the answer follows the switches as they are now. The
// conditions are negative: with ModeNoGrid on, ShowGridNew does not exist; with it off, it does.
bool MainCommandExists(const TMainCommand& ACommand) {
    switch (ACommand.Condition) {
    case TMainCommandCondition::Always:
        return true;
    case TMainCommandCondition::NotNoDevice:
        return !KioskPolicy.ModeNoDevice.IsOn();
    case TMainCommandCondition::NotNoGrid:
        return !KioskPolicy.ModeNoGrid.IsOn();
    case TMainCommandCondition::NotNoLearn:
        return !KioskPolicy.ModeNoLearn.IsOn();
    case TMainCommandCondition::NotNoRecAutomation:
        return !KioskPolicy.ModeNoRecAutomation.IsOn();
    }
    // Reached only by a value outside the enumerators; such a command counts as absent.
    return false;
}

const TMainCommand* FindMainCommand(const std::string& AField) {
    // The rows are taken by reference because the address of one is returned; a copy would be gone
    // after the return. The comparison is by content and case-sensitive, so "showConsoleBtn" is
    // found but "ShowConsoleBtn" is not.
    for (const TMainCommand& c : MainFormCommands())
        if (AField == c.Field) return &c;
    return nullptr;
}

// Kind is not looked at: a row of another kind would become a switch too.
TuSwitch* CreateMenuCommandSwitch(TuComponent* AOwner, const TMainCommand& ACommand) {
    auto* s = TuSwitch::CreateBigMenuSwitch(AOwner, ACommand.CaptionKey, 0, 0, ACommand.Image, true);
    // Tests the first character, so "" leaves the second picture unset; LearnSwitch passes "remote
    // main on.png".
    if (*ACommand.ImageOn) s->SetUserBackGroundBitmapName2(ACommand.ImageOn);
    // Both states get the same colour, which leaves the picture to tell on from off.
    s->FOnColor = s->FOffColor;
    s->SavedInPreset = 0;
    s->SetCaption(Translate(ACommand.CaptionKey));
    // Read back from the switch, so it has to follow SetCaption to hold the translated text.
    s->MouseOverHint = s->GetCaption();
    // Field is a plain char pointer; without the std::string, == would compare addresses instead
    // of text.
    if (std::string(ACommand.Field) == "HelpModeSwitch") {
        s->CanBeSelected = 0;
        s->HelpDisabled = LongBoolTrue;
    }
    return s;
}

} // namespace tarvo
