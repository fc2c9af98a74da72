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
    void SetFontFamily(const std::string& Family); // empty: a fixed-pitch family of the system
    void SetFontSize(float S);
    void SetWordWrap(bool W);

    void SetBounds(const TRectF& R); // client coordinates of the parent window
    TRectF Bounds() const;
    void Show();
    void Hide();
    bool Visible() const;
    void SetFocus();

    std::function<void(TCodeEditor*)> OnChange; // after every change of the text

    struct Impl;
    Impl* Internal() const { return FImpl.get(); }

  private:
    TForm* FParent;
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
