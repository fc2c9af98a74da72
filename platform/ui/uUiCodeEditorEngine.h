#pragma once
// The text component behind TCodeEditor (uUiCodeEditor.h). It lives in a
// library of its own in the bundle's Frameworks folder, opened by the first
// editor, so that a start that shows no editor never maps the component's
// libraries. Only Qt and this interface: the library calls nothing of the
// program. Main thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;
class QWidget;

namespace tarvo {

struct TCodeEditorLook {
    std::string Family; // empty: a fixed-pitch family of the system
    float FontSize = 10;
    bool Dark = false;
    bool HighContrast = false;
    bool LineNumbers = true;
};

class TCodeEditorEngine {
  public:
    virtual ~TCodeEditorEngine() = default;
    // The editor's widget (a child of the parent given): placed, shown and
    // grabbed by the caller.
    virtual QWidget* Widget() const = 0;
    virtual std::string Text() const = 0; // lines separated by "\n"
    virtual void SetText(const std::string& S) = 0;
    // ALowerName in lower case; false, and plain text, for a language it does not colour.
    virtual bool SetLanguage(const std::string& ALowerName) = 0;
    virtual void SetLook(const TCodeEditorLook& L) = 0;
    virtual void SetWordWrap(bool W) = 0;
    virtual void SetReadOnly(bool R) = 0;
    virtual bool ReadOnly() const = 0;
    // Every occurrence of S (case kept) marked; empty: none.
    virtual void MarkText(const std::string& S) = 0;
    virtual void SetFolding(bool On) = 0;
    virtual int32_t LinesOnScreen() const = 0;
    virtual void SetFirstVisibleLine(int32_t Line) = 0;
    // The lines of the component's own count and the length of one.
    virtual int32_t ComponentLines() const = 0;
    virtual int32_t LineLength(int32_t Line) const = 0;
    virtual void SetCaret(int32_t Line, int32_t Column) = 0;
    virtual void Caret(int32_t& Line, int32_t& Column) const = 0;
    virtual void Append(const std::string& S) = 0;
    // The completion list; a chosen item replaces the word before the caret.
    virtual void ShowList(const std::vector<std::string>& Items) = 0;
    virtual bool ListShown() const = 0;

    std::function<void()> OnChange;
    // A key pressed in the editor: true keeps it from the editor.
    std::function<bool(const QKeyEvent&)> OnKey;
    // Ctrl+Space.
    std::function<void()> OnCompletionKey;
};

// The library's entries: an editor over AParent (null when the component
// cannot make one), and whether a language (lower case) is coloured.
using TCodeEditorCreate = TCodeEditorEngine* (*)(QWidget* AParent);
using TCodeEditorColours = bool (*)(const char* ALowerName);
inline constexpr const char* CodeEditorLibraryName = "libtarvo_codeeditor.so";

} // namespace tarvo

// Defined by the library, and by test programs that link the engine in (they
// run from the build tree, outside any bundle); the program itself leaves them
// undefined and opens the library.
extern "C" tarvo::TCodeEditorEngine* tarvo_code_editor_create(QWidget* AParent) __attribute__((weak));
extern "C" bool tarvo_code_editor_colours(const char* ALowerName) __attribute__((weak));
