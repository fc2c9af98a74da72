#pragma once
// A code editor shown over a window: line numbers, folding, the caret's line
// highlighted, syntax colouring by language name and a light or dark look.
// The text editor module's window uses it; any editor of scripts or shaders
// can. Main thread only.
//
// Lines follow the string list's rule: each line ends with a line feed, so
// SetLines and Lines give back the same list, an empty one included.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;
class TUiBitmap;

class TCodeEditor {
  public:
    explicit TCodeEditor(TForm* AParent);
    ~TCodeEditor();
    TCodeEditor(const TCodeEditor&) = delete;
    TCodeEditor& operator=(const TCodeEditor&) = delete;

    TForm* Parent() const { return FParent; }
    std::string Text() const; // lines separated by "\n"
    void SetText(const std::string& S);
    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& L);

    // Syntax colouring for a language of the editor's list (case ignored);
    // false, and plain text, for a language it does not colour.
    bool SetLanguage(const std::string& Name);
    std::string Language() const; // the name given, or "PlainText"
    static bool ColoursLanguage(const std::string& Name);

    void SetDarkTheme(bool Dark);
    // Black paper and white ink (a dark theme of higher contrast).
    void SetHighContrastTheme(bool On);
    void SetFontFamily(const std::string& Family); // empty: a fixed-pitch family of the system
    void SetFontSize(float S);
    void SetWordWrap(bool W);
    void SetReadOnly(bool R);
    bool ReadOnly() const;
    void SetLineNumbers(bool On);
    // Every occurrence of S (case kept) marked in the text; empty: none.
    void SetHighlightText(const std::string& S);
    std::string HighlightText() const;
    int32_t HighlightCount() const;
    void SetFolding(bool On);

    // Caret by line and column, both from 0; the line is scrolled to the
    // middle of the view.
    void SetCaretPosition(int32_t Line, int32_t Column);
    void CaretPosition(int32_t& Line, int32_t& Column) const;
    void CentreLine(int32_t Line);
    int32_t LineCount() const; // lines of the text (the empty last one after a final line feed not counted)
    // Adds a line at the end and centres it.
    void AppendLine(const std::string& S);

    // The completion list: OnGetCompletion fills it on every request
    // (Ctrl+Space in the editor, or RequestCompletion); an empty list shows nothing.
    std::function<void(TCodeEditor*, std::vector<std::string>& Items)> OnGetCompletion;
    // The items shown; empty when none were.
    std::vector<std::string> RequestCompletion();
    bool CompletionShown() const;

    // Renders the editor as it shows into Bitmap (sized to the editor).
    void PaintTo(TUiBitmap& Bitmap);

    void SetBounds(const TRectF& R); // client coordinates of the parent window
    TRectF Bounds() const;
    void Show();
    void Hide();
    bool Visible() const;
    void SetFocus();

    std::function<void(TCodeEditor*)> OnChange; // after every change of the text
    // A key pressed in the editor that no shortcut of the window took; set
    // Key to 0 to keep it from the editor.
    std::function<void(TCodeEditor*, uint16_t& Key, char32_t KeyChar, TShiftState Shift)> OnKeyDown;

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

  private:
    TForm* FParent;
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
