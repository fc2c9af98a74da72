#pragma once
// TuForm: the base of every window of the program. It adds to a window that
// holds controls: a process-wide registry of forms, a back panel that fills
// the client area, saved and restored geometry, show and hide that remember
// the size, placement on a display, key forwarding to the shortcut dispatcher
// and to the hosted panel, and the routines that keep forms and controls
// inside their display or parent.
//
// Threads: main thread only. Other threads reach a form through the posted
// message queues.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/visual/uVisualForm.h"
#include "core/base/uPointTypes.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TuControlBase;
class TuPanel;
class TuMemIniFile;
class TControl;

// The alive marker of a form (checkcode) and of every live object.
inline constexpr int32_t FormCheckCode = 0xABC123;
// The margin kept between a form and the edge of its display.
inline constexpr int32_t LayoutMargin = 2;
// Largest client size LoadData applies.
inline constexpr int32_t MaxLoadedClientSize = 4096;
// WParam of the request that runs AutoFocusWindow.
inline constexpr intptr_t IdAutoFocusWindow = 0xFABD007;

class TuForm : public TuVisualForm {
  public:
    // Creates the window without a form resource and runs AfterCreate (the
    // base version: a descendant's own start-up runs from its constructor).
    explicit TuForm(TuComponent* AOwner = nullptr);
    // Leaves FormsList and VisibleFormsList; checkcode becomes 0.
    ~TuForm() override;

    // Back panel, fill, close handler, alive marker, entry in FormsList.
    void AfterCreate();
    void createBackPanel();

    // "LEFT", "TOP", "CLIENTWIDTH", "CLIENTHEIGHT" of section AName, each
    // defaulting to the current value; sizes at most 4096; then kept on screen.
    virtual void LoadData(TuMemIniFile& AIniFile, const std::string& AName);
    virtual void SaveData(TuMemIniFile& AIniFile, const std::string& AName);

    // 0xFABD007 runs AutoFocusWindow; anything else goes to the back panel.
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Escape was pressed (after the window's own key handling).
    virtual void CancelEsc() {}
    // The window is closing: geometry remembered, hosted panel told, hidden.
    virtual void doOnClose(TCloseAction& Action);
    virtual void SetVisible();
    void SetInVisible();
    void AnimateVisible(bool V);
    void SetFloating() {}
    void doActivate() {}

    // Places the form on display AIndex of GetUiScreens (centred when it
    // fits, else taking the display's bounds); nothing for a bad index.
    void SetScreen(int32_t AIndex);
    // The first display whose bounds hold the form's top-left corner; -1 when none.
    int32_t GetScreen() const;
    // Focus follows the mouse among the visible forms that ask for it.
    void AutoFocusWindow();

    // Shows the form modally with a loop of its own that keeps processing
    // events (and so the queue pump) until a modal result is set or the form
    // is hidden; DialogShowing stays raised for the whole call.
    TModalResult uShowModal();

    // Pointer entry of the window (client coordinates): records the mouse
    // state of the settings record and the form's own pointer position; a
    // move also asks for AutoFocusWindow 400 ms later.
    void MouseInput(TForm::TMouseInputKind AKind, TMouseButton AButton, TShiftState AShift, const TPointF& P,
                    int32_t AWheelDelta);

    // Key entry of the window (Key and KeyChar as the window received them).
    void KeyDown(uint16_t Key, char32_t KeyChar, TShiftState Shift);
    void KeyUp(uint16_t Key, char32_t KeyChar, TShiftState Shift);

    bool firstShow = true;
    TuPanel* backPanel = nullptr;          // the panel that fills the client area
    TuControlBase* contentPanel = nullptr; // set by a panel floating in the form
    std::string HelpKeyWord;
    int32_t WidthBeforeMaximize = 0, HeightBeforeMaximize = 0;
    int32_t OldWidth = -1, OldHeight = -1; // client size at hide or close; -1 none
    int32_t OldTop = -1;
    float MousePosX = 0, MousePosY = 0;
    bool MouseLeftDown = false;
    void* ModuleParent = nullptr;
    bool AutoFocus = false;
    std::function<void(TuForm*)> FOnDblClick; // a double-click press
    int32_t checkcode = 0;
};

// Every form from AfterCreate until destruction, the most recently shown last.
std::vector<TuForm*>& FormsList();
// The shown forms, each once, in the order they were shown.
std::vector<TuForm*>& VisibleFormsList();

// The application's main form, when one is registered (main thread).
void SetApplicationMainForm(TuForm* AForm);
TuForm* ApplicationMainForm();

// The keyboard-shortcut dispatch for keys no focused control took; installed
// by the shortcut tables when they exist.
using TShortCutProc = std::function<void(int32_t Key, TShiftState Shift)>;
void SetShortCutHandlers(TShortCutProc ADown, TShortCutProc AUp);

// Geometry of a form in screen pixels: position and client size.
struct TFormGeometry {
    int32_t Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TFormGeometry&) const = default;
};
// The display that holds a form whose top-left corner is (ALeft, ATop): the
// first that contains the corner, else the nearest one (a form saved on a
// display that is gone comes back to the closest one left); -1 without displays.
int32_t DisplayOfPoint(const std::vector<TRectF>& ADisplays, float ALeft, float ATop);
// G kept inside display R with LayoutMargin: size cut to the display, then
// moved left and up past the right and bottom edges, then right and down
// past the left and top edges.
TFormGeometry KeepGeometryOnDisplay(const TFormGeometry& G, const TRectF& R);
// Keeps a form inside the display that holds it.
void KeepFormOnScreen(TuForm* AForm);
// KeepFormOnScreen for every live form but the main form.
void KeepAllFormsOnScreen();
// Keeps a node inside W x H.
void KeepControlInBounds(TControl* AControl, float W, float H);
// Keeps a control (scaled by its zoom) inside its parent with LayoutMargin.
void KeepControlInParent(TuControlBase* AControl);
// Schedules a repaint of every visible form.
void InvalidateAllForms();

} // namespace tarvo
