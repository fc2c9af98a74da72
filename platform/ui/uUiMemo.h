#pragma once
// A multi-line text editor shown over a window (in-place editing of captions
// and values). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;

class TMemo {
  public:
    explicit TMemo(TForm* AParent);
    ~TMemo();
    TMemo(const TMemo&) = delete;
    TMemo& operator=(const TMemo&) = delete;

    TForm* Parent() const { return FParent; }
    std::string Text() const;
    void SetText(const std::string& S);
    void SelectAll();
    void ResetSelection(); // caret at the end, nothing selected
    std::string SelectedText() const;
    void SetBounds(const TRectF& R); // client coordinates of the parent window
    TRectF Bounds() const;
    void SetFontSize(float S);
    void SetFontFamily(const std::string& Family); // empty: the application's default family
    void SetFontStyle(TFontStyles S);
    void SetWordWrap(bool W);
    void SetEnabled(bool E);
    void Show();
    void Hide();
    bool Visible() const;
    void BringToFront();
    void SetFocus();
    bool Focused() const;

    // Key pressed in the editor: setting Key and KeyChar to 0 swallows it.
    std::function<void(TMemo*, uint16_t& Key, char32_t& KeyChar, TShiftState Shift)> OnKeyDown;
    std::function<void(TMemo*)> OnChangeTracking; // after every change of the text
    std::function<void(TMemo*)> OnExit;           // the editor lost the focus
    // A double click on a line: its whole text.
    std::function<void(TMemo*, const std::string& ALine)> OnDblClickLine;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

  private:
    TForm* FParent;
    std::unique_ptr<Impl> FImpl;
};

// Virtual key codes used by key events (the rest are character keys).
inline constexpr uint16_t vkBack = 8, vkTab = 9, vkReturn = 13, vkEscape = 27, vkSpace = 32, vkLeft = 37,
                          vkUp = 38, vkRight = 39, vkDown = 40, vkDelete = 46;

} // namespace tarvo
