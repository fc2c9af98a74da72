#pragma once
// Commands: the entries of a control's command menu. Each has a caption (a
// translation key unless DontTranslate), an optional picture, the callback and
// identifier it runs, an optional keyboard shortcut and display flags. The
// list is rebuilt from scratch every time the menu opens for a control.
//
// Threads: built and read on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uColors.h"
#include "core/services/uComponent.h"

namespace tarvo {

enum TCommandLineType : uint8_t {
    ctButton, // a push entry
    ctSwitch, // an on/off entry with its own colour
    ctNone    // a deleted entry, not shown
};

// Shortcut codes: the key code in the low byte plus these modifier bits.
inline constexpr int32_t scCommand = 0x1000, scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

struct TCommandType {
    std::string BitmapName;
    std::string Caption;    // title text of a separator
    TCallBackProc CallBack; // null marks a separator (a title)
    intptr_t CallbackID = 0;
    int32_t ShortCut = 0;
    bool Permanent = false; // the shortcut stays bound while the menu is not shown
    bool DontTranslate = false;
    bool BigTitle = false;
    TCommandLineType CmdType = ctButton;
    TAlphaColor Color = 0;
    bool Invisible = false;
};
using TCommandLineArray = std::vector<TCommandType>;

} // namespace tarvo
