#pragma once
// TuPanelForm: the window a floating panel lives in, a base form that the
// panel drives through TuFloatingFormIntf. The panel is its content: the
// window's keys and its closing go to it, and it frees the window when it
// docks again or goes. InstallPanelForms lets every panel float in one.
//
// Threads: main thread only.
#include <string>

#include "app/form/uForm.h"
#include "controls/panels/uFloatingForm.h"

namespace tarvo {

class TuPanelForm : public TuForm, public TuFloatingFormIntf {
  public:
    // Hidden, a normal window that belongs to the main window (when there
    // is one), with the system menu only, centred on the main window when
    // first shown.
    TuPanelForm();

    TuControlBase* FormBackPanel() const override;
    void SetContentPanel(TuPanel* APanel) override;
    void SetFormBorderStyle(TFmxFormBorderStyle AStyle) override;
    void SetFormAutoFocus(bool V) override { AutoFocus = V; }
    void SetFormTitle(const std::string& ATitle) override;
    TPointF FormPosition() const override;
    void SetFormPosition(float ALeft, float ATop) override;
    TSizeF FormClientSize() const override;
    void SetFormClientSize(float AWidth, float AHeight) override;
    bool FormShown() const override;
    void ShowForm() override { SetVisible(); }
    void HideForm() override { SetInVisible(); }
    void BringFormToFront() override;
    void SetFormFullScreen(bool V) override { Form().SetFullScreen(V); }
    bool FormFullScreen() const override { return Form().FullScreen(); }
    void KeepFormOnScreen() override { tarvo::KeepFormOnScreen(this); }
    void SaveForm(TuMemIniFile& AIniFile, const std::string& AName) override { SaveData(AIniFile, AName); }
    // The loaded place and size are where the window shows next, whatever
    // it remembered or would choose for a first show.
    void LoadForm(TuMemIniFile& AIniFile, const std::string& AName) override;
    // Escape closes the window as a window manager's close does: without
    // one, a window has no title bar to close it by.
    void CancelEsc() override { Form().Close(); }
};

// Fills the panels' floating-window services (windows of this class, the main
// window's back panel, the pointer position) and the bounds check that keeps
// a panel inside its parent. SetApplicationMainForm calls it.
void InstallPanelForms();

} // namespace tarvo
