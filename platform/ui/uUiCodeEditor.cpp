/*
 * Passes the calls of an editor on to a text component reached through two C entries, which are
 * looked up once for the process. The constructor asks the first entry for an engine and hooks its
 * callbacks to the editor's own events. Without an engine the editor still exists: changes to the
 * text do nothing and queries give empty or zero values. The language name, highlight text and
 * look are kept on this side, so they can be read or changed either way. Geometry, visibility,
 * focus and painting go straight to the engine's Qt widget.
 */
#include "platform/ui/uUiCodeEditor.h"

#include <QKeyEvent>
#include <algorithm>

#include "core/base/uStringsUtils.h"
#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiCodeEditorEngine.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiKeys.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {

// The engine library's entries: linked in (test programs) or opened once, by the first editor.
struct TEngineEntries {
    // Both entries are set or both are null, so testing one of them is enough.
    TCodeEditorCreate Create = nullptr;
    TCodeEditorColours Colours = nullptr;
};

// The static is filled on the first call and kept, a failure included: a missing library is not
// looked for again and is traced once.
const TEngineEntries& Engine() {
    static const TEngineEntries entries = [] {
        TEngineEntries e;
        // The entries are weak symbols, whose addresses are null unless the engine is linked in.
        if (&tarvo_code_editor_create && &tarvo_code_editor_colours) {
            e.Create = &tarvo_code_editor_create;
            e.Colours = &tarvo_code_editor_colours;
            return e;
        }
        if (TLibHandle h = LoadDynamicLibrary(CodeEditorLibraryName))
            if (!BindLibraryEntry(e.Create, "tarvo_code_editor_create", h) ||
                !BindLibraryEntry(e.Colours, "tarvo_code_editor_colours", h))
                e = {};
        if (!e.Create)
            TraceError(std::string("the code editor library ") + CodeEditorLibraryName +
                           " is not installed: editors show no text",
                       true);
        return e;
    }();
    return entries;
}

} // namespace

struct TCodeEditor::Impl {
    // Null when the library or the component is not available; test it before use.
    std::unique_ptr<TCodeEditorEngine> Edit;
    std::string Language = "PlainText";
    std::string Highlight;
    TCodeEditorLook Look;
};

TCodeEditor::TCodeEditor(TForm* AParent) : FParent(AParent), FImpl(std::make_unique<Impl>()) {
    UiApplication::Initialize();
    const TEngineEntries& engine = Engine();
    if (!engine.Create) return;
    FImpl->Edit.reset(engine.Create(AParent ? NativeWindowOf(*AParent) : nullptr));
    TCodeEditorEngine* e = FImpl->Edit.get();
    if (!e) return;
    // The callbacks hold this, so the editor must stay at its address; its copying is deleted.
    e->OnChange = [this] {
        if (OnChange) UiApplication::Guard([this] { OnChange(this); });
    };
    e->OnKey = [this](const QKeyEvent& K) {
        if (!OnKeyDown) return false;
        uint16_t key = 0;
        char32_t ch = 0;
        TShiftState shift = 0;
        TranslateKey(K, key, ch, shift);
        // A key that does not translate goes to the editor without asking the handler. After the
        // handler, 0 means that it took the key.
        if (key == 0) return false;
        UiApplication::Guard([&] { OnKeyDown(this, key, ch, shift); });
        return key == 0;
    };
    e->OnCompletionKey = [this] { UiApplication::Guard([this] { RequestCompletion(); }); };
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
TCodeEditor::~TCodeEditor() = default;

// Declares e and leaves the method when there is no engine. The bare return limits it to void
// methods, and anything that must happen without an engine has to come before it.
#define TARVO_EDIT                                                                                           \
    TCodeEditorEngine* e = FImpl->Edit.get();                                                                \
    if (!e) return

std::string TCodeEditor::Text() const {
    return FImpl->Edit ? FImpl->Edit->Text() : std::string();
}

void TCodeEditor::SetText(const std::string& S) {
    TARVO_EDIT;
    e->SetText(S);
}

std::vector<std::string> TCodeEditor::Lines() const {
    return SplitLines(Text());
}

void TCodeEditor::SetLines(const std::vector<std::string>& L) {
    // {"a", "b"} becomes "a\nb\n", an empty list the empty text.
    std::string s;
    for (const std::string& line : L)
        s += line + "\n";
    SetText(s);
}

bool TCodeEditor::SetLanguage(const std::string& Name) {
    // The name is kept in its given case even when the language is not coloured.
    FImpl->Language = Name.empty() ? std::string("PlainText") : Name;
    if (FImpl->Edit) return FImpl->Edit->SetLanguage(LowerCaseASCII(Name));
    return ColoursLanguage(Name);
}

std::string TCodeEditor::Language() const {
    return FImpl->Language;
}

// Needs no editor, but the first call may open the library.
bool TCodeEditor::ColoursLanguage(const std::string& Name) {
    const TEngineEntries& engine = Engine();
    return engine.Colours && engine.Colours(LowerCaseASCII(Name).c_str());
}

// Expands to two statements, so it needs braces under an if. The engine is handed the whole look
// after every change.
#define TARVO_LOOK(change)                                                                                   \
    change;                                                                                                  \
    if (FImpl->Edit) FImpl->Edit->SetLook(FImpl->Look)

void TCodeEditor::SetDarkTheme(bool Dark) {
    TARVO_LOOK(FImpl->Look.Dark = Dark);
}

void TCodeEditor::SetHighContrastTheme(bool On) {
    // High contrast turns Dark on; switching it off leaves Dark as it is.
    TARVO_LOOK(FImpl->Look.HighContrast = On; FImpl->Look.Dark = FImpl->Look.Dark || On);
}

void TCodeEditor::SetFontFamily(const std::string& Family) {
    TARVO_LOOK(FImpl->Look.Family = Family);
}

void TCodeEditor::SetFontSize(float S) {
    TARVO_LOOK(FImpl->Look.FontSize = S);
}

void TCodeEditor::SetLineNumbers(bool On) {
    TARVO_LOOK(FImpl->Look.LineNumbers = On);
}

void TCodeEditor::SetWordWrap(bool W) {
    TARVO_EDIT;
    e->SetWordWrap(W);
}

void TCodeEditor::SetReadOnly(bool R) {
    TARVO_EDIT;
    e->SetReadOnly(R);
}

bool TCodeEditor::ReadOnly() const {
    return FImpl->Edit && FImpl->Edit->ReadOnly();
}

void TCodeEditor::SetHighlightText(const std::string& S) {
    FImpl->Highlight = S;
    TARVO_EDIT;
    e->MarkText(S);
}

std::string TCodeEditor::HighlightText() const {
    return FImpl->Highlight;
}

int32_t TCodeEditor::HighlightCount() const {
    // An empty needle would match without advancing, and the loop below would not end.
    if (!FImpl->Edit || FImpl->Highlight.empty()) return 0;
    const std::string text = Text();
    const std::string& needle = FImpl->Highlight;
    int32_t n = 0;
    // Matches do not overlap: "aa" is found twice in "aaaa".
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

void TCodeEditor::SetFolding(bool On) {
    TARVO_EDIT;
    e->SetFolding(On);
}

int32_t TCodeEditor::LineCount() const {
    return int32_t(Lines().size());
}

void TCodeEditor::CentreLine(int32_t Line) {
    TARVO_EDIT;
    e->SetFirstVisibleLine(std::max(0, Line - e->LinesOnScreen() / 2));
}

void TCodeEditor::SetCaretPosition(int32_t Line, int32_t Column) {
    TARVO_EDIT;
    // The inner max keeps the upper bound from falling below 0 for an empty component, which clamp
    // does not allow. The line is limited first, since its length bounds the column.
    Line = std::clamp(Line, 0, std::max(0, e->ComponentLines() - 1));
    Column = std::clamp(Column, 0, std::max(0, e->LineLength(Line)));
    e->SetCaret(Line, Column);
    CentreLine(Line);
}

void TCodeEditor::CaretPosition(int32_t& Line, int32_t& Column) const {
    Line = Column = 0;
    if (FImpl->Edit) FImpl->Edit->Caret(Line, Column);
}

void TCodeEditor::AppendLine(const std::string& S) {
    TARVO_EDIT;
    const std::string t = e->Text();
    // Text "a" gets "\nb\n" for a new line "b", while "a\n" gets just "b\n".
    e->Append((t.empty() || t.back() == '\n' ? std::string() : std::string("\n")) + S + "\n");
    CentreLine(std::max(0, LineCount() - 1));
}

std::vector<std::string> TCodeEditor::RequestCompletion() {
    std::vector<std::string> items;
    if (OnGetCompletion) OnGetCompletion(this, items);
    TCodeEditorEngine* e = FImpl->Edit.get();
    if (!e || items.empty()) return items;
    e->ShowList(items);
    return items;
}

bool TCodeEditor::CompletionShown() const {
    return FImpl->Edit && FImpl->Edit->ListShown();
}

QWidget* NativeWidgetOf(const TCodeEditor& E) {
    return E.Internal() && E.Internal()->Edit ? E.Internal()->Edit->Widget() : nullptr;
}

void TCodeEditor::SetBounds(const TRectF& R) {
    // Rounds outwards to whole pixels: edges 10.4 and 20.2 become 10 and 21, so Bounds may return
    // a larger rectangle.
    if (QWidget* w = NativeWidgetOf(*this)) w->setGeometry(ToQRect(R).toAlignedRect());
}

TRectF TCodeEditor::Bounds() const {
    const QWidget* w = NativeWidgetOf(*this);
    if (!w) return {};
    const QRect g = w->geometry();
    // QRect::right() is one less than left plus width, hence the sums.
    return {float(g.left()), float(g.top()), float(g.left() + g.width()), float(g.top() + g.height())};
}

void TCodeEditor::Show() {
    if (QWidget* w = NativeWidgetOf(*this)) w->show();
}

void TCodeEditor::Hide() {
    if (QWidget* w = NativeWidgetOf(*this)) w->hide();
}

bool TCodeEditor::Visible() const {
    const QWidget* w = NativeWidgetOf(*this);
    // Qt reports false while a parent window is hidden, even after Show.
    return w && w->isVisible();
}

void TCodeEditor::PaintTo(TUiBitmap& Bitmap) {
    QWidget* w = NativeWidgetOf(*this);
    if (!w) return;
    // The grab is in device pixels: at a ratio of 2, a widget 300 wide gives a bitmap 600 wide.
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Bitmap.SetSize(shot.width(), shot.height());
    Bitmap.Internal()->SetImage(QImage(shot));
}

void TCodeEditor::SetFocus() {
    if (QWidget* w = NativeWidgetOf(*this)) w->setFocus(Qt::OtherFocusReason);
}

} // namespace tarvo
