#pragma once
// The window a panel floats in, as the panel drives it. Program windows belong
// to the application's form layer, above the control framework, so a panel
// asks that layer for one through FloatingFormServices(); with no maker
// installed a floating panel gets no window and shows where it is.
//
// The window is a TuFormBase that also implements TuFloatingFormIntf. The
// panel owns it: it frees it when it docks again or goes, and finds it again
// through the id registry before every use, so a window freed elsewhere is
// simply forgotten.
//
// Threads: main thread only (windows are touched only there).
#include <cstdint>
#include <functional>
#include <string>

#include "core/base/uPointTypes.h"

namespace tarvo {

class TuControlBase;
class TuFormBase;
class TuMemIniFile;
class TuPanel;
enum class TFmxFormBorderStyle : int32_t;

class TuFloatingFormIntf {
  public:
    virtual ~TuFloatingFormIntf() = default;
    // The panel that hosts the floating content (the window's back panel).
    virtual TuControlBase* FormBackPanel() const = 0;
    // The panel the window shows: it hears the window's keys and its closing.
    virtual void SetContentPanel(TuPanel* APanel) = 0;
    virtual void SetFormBorderStyle(TFmxFormBorderStyle AStyle) = 0;
    virtual void SetFormAutoFocus(bool V) = 0;
    virtual void SetFormTitle(const std::string& ATitle) = 0;
    // Screen position of the window, and its client size, in pixels.
    virtual TPointF FormPosition() const = 0;
    virtual void SetFormPosition(float ALeft, float ATop) = 0;
    virtual TSizeF FormClientSize() const = 0;
    virtual void SetFormClientSize(float AWidth, float AHeight) = 0;
    virtual bool FormShown() const = 0;
    // Shows the window with its remembered geometry; hides it remembering it.
    virtual void ShowForm() = 0;
    virtual void HideForm() = 0;
    virtual void BringFormToFront() = 0;
    // Full screen on the window's display, or back to a normal window.
    virtual void SetFormFullScreen(bool V) = 0;
    virtual bool FormFullScreen() const = 0;
    virtual void KeepFormOnScreen() = 0;
    // Position and client size in section AName.
    virtual void SaveForm(TuMemIniFile& AIniFile, const std::string& AName) = 0;
    virtual void LoadForm(TuMemIniFile& AIniFile, const std::string& AName) = 0;
    // Called after the user (or the system) changed the client size.
    std::function<void()> OnFormResize;
};

struct TFloatingFormServices {
    // A new hidden window without owner that belongs to the main window;
    // null when none can be made. The result implements TuFloatingFormIntf.
    std::function<TuFormBase*()> CreateForm;
    // The main window's back panel: where a panel goes when it docks again.
    std::function<TuControlBase*()> MainBackPanel;
    // The pointer in screen coordinates, and a screen point in the main
    // window's client coordinates.
    std::function<TPointF()> CursorPos;
    std::function<TPointF(const TPointF&)> MainScreenToClient;
};

TFloatingFormServices& FloatingFormServices();

} // namespace tarvo
