#pragma once
// The tool-bar commands of the main window, in creation order: each is a big
// menu button or switch on the left menu with its caption key, image, the
// main form's callback id, its shortcut code (key in the low byte, 0x1000
// command, 0x2000 shift, 0x4000 control) and the section under which its
// remote assignments are saved. The buttons themselves come with the standard
// controls; the table is complete now.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuComponent;
class TuSwitch;

enum class TMainCommandKind : int32_t { Button, Switch, PlaySwitch };
enum class TMainCommandCondition : int32_t { Always, NotNoDevice, NotNoGrid, NotNoLearn, NotNoRecAutomation };

struct TMainCommand {
    const char* Field;
    TMainCommandKind Kind;
    const char* CaptionKey;
    const char* Image;   // "" when none
    const char* ImageOn; // switches: the image when on
    intptr_t CallBackId;
    int32_t ShortCut; // 0 when none
    bool Hidden;
    TMainCommandCondition Condition;
    const char* SaveKey; // "" when not saved
};

// The 31 commands in creation order.
const std::vector<TMainCommand>& MainFormCommands();
// True when the kiosk switches let the command exist.
bool MainCommandExists(const TMainCommand& ACommand);
// The command whose field is AField, or null.
const TMainCommand* FindMainCommand(const std::string& AField);
// A switch command's image switch for a left menu: its translated caption,
// shown under the mouse as well (the icon alone does not say what it does),
// lit by its "on" image. The help switch also takes the click that ends help
// mode, which help mode would otherwise turn into a help request.
TuSwitch* CreateMenuCommandSwitch(TuComponent* AOwner, const TMainCommand& ACommand);

} // namespace tarvo
