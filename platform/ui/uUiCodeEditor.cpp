#include "platform/ui/uUiCodeEditor.h"

#include <algorithm>

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <Qsci/qscilexerbash.h>
#include <Qsci/qscilexerbatch.h>
#include <Qsci/qscilexercoffeescript.h>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercsharp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjava.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexerlua.h>
#include <Qsci/qscilexermarkdown.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerproperties.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexerruby.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexertcl.h>
#include <Qsci/qscilexerverilog.h>
#include <Qsci/qscilexerxml.h>
#include <Qsci/qscilexeryaml.h>
#include <Qsci/qsciscintilla.h>

#include "core/base/uStringsUtils.h"
#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiKeys.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {

using TLexerMaker = QsciLexer* (*)();
template <class L> QsciLexer* Make() {
    return new L();
}

// C++ colouring with the words of GLSL (types, qualifiers, built-ins) as the second keyword set.
class TGLSLLexer : public QsciLexerCPP {
  public:
    const char* keywords(int set) const override {
        if (set != 2) return QsciLexerCPP::keywords(set);
        return "attribute varying uniform in out inout flat smooth layout precision highp mediump lowp "
               "vec2 vec3 vec4 ivec2 ivec3 ivec4 bvec2 bvec3 bvec4 mat2 mat3 mat4 sampler2D sampler3D "
               "samplerCube texture texture2D textureSize mix clamp smoothstep step fract mod min max abs "
               "sign floor ceil sqrt pow exp log sin cos tan asin acos atan length distance dot cross "
               "normalize reflect refract discard gl_FragColor gl_FragCoord gl_Position";
    }
};

struct TLanguageRow {
    const char* Name; // lower case
    TLexerMaker Maker;
};

// The languages of the editor's list that have a colouring here.
const TLanguageRow Languages[] = {
    {"bat", &Make<QsciLexerBatch>},
    {"c", &Make<QsciLexerCPP>},
    {"coffeescript", &Make<QsciLexerCoffeeScript>},
    {"cpp", &Make<QsciLexerCPP>},
    {"csharp", &Make<QsciLexerCSharp>},
    {"css", &Make<QsciLexerCSS>},
    {"glsl", &Make<TGLSLLexer>},
    {"html", &Make<QsciLexerHTML>},
    {"ini", &Make<QsciLexerProperties>},
    {"java", &Make<QsciLexerJava>},
    {"javascript", &Make<QsciLexerJavaScript>},
    {"json", &Make<QsciLexerJSON>},
    {"lua", &Make<QsciLexerLua>},
    {"markdown", &Make<QsciLexerMarkdown>},
    {"mysql", &Make<QsciLexerSQL>},
    {"objectivec", &Make<QsciLexerCPP>},
    {"pascal", &Make<QsciLexerPascal>},
    {"perl", &Make<QsciLexerPerl>},
    {"pgsql", &Make<QsciLexerSQL>},
    {"python", &Make<QsciLexerPython>},
    {"ruby", &Make<QsciLexerRuby>},
    {"shell", &Make<QsciLexerBash>},
    {"sql", &Make<QsciLexerSQL>},
    {"systemverilog", &Make<QsciLexerVerilog>},
    {"tcl", &Make<QsciLexerTCL>},
    {"typescript", &Make<QsciLexerJavaScript>},
    {"verilog", &Make<QsciLexerVerilog>},
    {"xml", &Make<QsciLexerXML>},
    {"yaml", &Make<QsciLexerYAML>},
};

const TLanguageRow* FindLanguage(const std::string& Name) {
    const std::string n = LowerCaseASCII(Name);
    for (const TLanguageRow& r : Languages)
        if (n == r.Name) return &r;
    return nullptr;
}

const QColor DarkPaper(30, 30, 30), DarkInk(212, 212, 212), DarkCaretLine(40, 40, 40),
    DarkSelection(38, 79, 120), DarkMargin(37, 37, 38), DarkMarginInk(133, 133, 133);

} // namespace

struct TCodeEditor::Impl {
    QPointer<QsciScintilla> Edit;
    std::string Language = "PlainText";
    std::string Highlight;
    std::string Family;
    float FontSize = 10;
    bool Dark = false;
    bool HighContrast = false;
    bool LineNumbers = true;
    QObject* KeyFilter = nullptr;

    QFont Font() const {
        QFont f = Family.empty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont)
                                 : QFont(QString::fromStdString(Family));
        f.setStyleHint(QFont::Monospace);
        f.setPointSizeF(FontSize);
        return f;
    }
    // Colours and font of the editor and of its lexer's styles.
    void ApplyLook() {
        QsciScintilla* e = Edit.data();
        if (!e) return;
        const QFont f = Font();
        const QColor paper = HighContrast ? QColor(Qt::black) : DarkPaper;
        const QColor ink = HighContrast ? QColor(Qt::white) : DarkInk;
        e->setFont(f);
        e->setMarginsFont(f);
        e->setMarginWidth(0, LineNumbers ? QString("00000") : QString());
        if (QsciLexer* l = e->lexer()) {
            l->setFont(f, -1);
            l->setDefaultFont(f);
            if (Dark) {
                l->setPaper(paper, -1);
                l->setDefaultPaper(paper);
                l->setDefaultColor(ink);
                l->setColor(ink, 0);
            } else {
                l->setPaper(QColor(Qt::white), -1);
                l->setDefaultPaper(QColor(Qt::white));
            }
        }
        e->setPaper(Dark ? paper : QColor(Qt::white));
        e->setColor(Dark ? ink : QColor(Qt::black));
        e->setCaretForegroundColor(Dark ? ink : QColor(Qt::black));
        e->setCaretLineBackgroundColor(Dark ? DarkCaretLine : QColor(232, 242, 254));
        e->setSelectionBackgroundColor(Dark ? DarkSelection : QColor(173, 214, 255));
        e->setMarginsBackgroundColor(Dark ? DarkMargin : QColor(240, 240, 240));
        e->setMarginsForegroundColor(Dark ? DarkMarginInk : QColor(110, 110, 110));
        e->setFoldMarginColors(Dark ? DarkMargin : QColor(240, 240, 240),
                               Dark ? DarkMargin : QColor(240, 240, 240));
    }
};

TCodeEditor::TCodeEditor(TForm* AParent) : FParent(AParent), FImpl(std::make_unique<Impl>()) {
    UiApplication::Initialize();
    auto* e = new QsciScintilla(AParent ? NativeWindowOf(*AParent) : nullptr);
    FImpl->Edit = e;
    e->hide();
    e->setUtf8(true);
    e->setEolMode(QsciScintilla::EolUnix);
    e->setMarginType(0, QsciScintilla::NumberMargin);
    e->setMarginLineNumbers(0, true);
    e->setFolding(QsciScintilla::BoxedTreeFoldStyle);
    e->setCaretLineVisible(true);
    e->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    e->setAutoIndent(true);
    e->setWrapMode(QsciScintilla::WrapNone);
    QObject::connect(e, &QsciScintilla::textChanged, [this] {
        if (OnChange) UiApplication::Guard([this] { OnChange(this); });
    });
    // Keys reach OnKeyDown before the editor takes them.
    struct TKeyFilter : QObject {
        TCodeEditor* Owner;
        TKeyFilter(QObject* P, TCodeEditor* O) : QObject(P), Owner(O) {}
        bool eventFilter(QObject*, QEvent* Ev) override {
            if (Ev->type() != QEvent::KeyPress || !Owner->OnKeyDown) return false;
            auto* ke = static_cast<QKeyEvent*>(Ev);
            uint16_t key = 0;
            char32_t ch = 0;
            TShiftState shift = 0;
            TranslateKey(*ke, key, ch, shift);
            if (key == 0) return false;
            UiApplication::Guard([&] { Owner->OnKeyDown(Owner, key, ch, shift); });
            return key == 0;
        }
    };
    // A chosen completion replaces the word before the caret.
    QObject::connect(e, &QsciScintilla::userListActivated, e, [e](int, const QString& Item) {
        const long pos = e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const long start = e->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, pos, long(true));
        e->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, pos);
        e->replaceSelectedText(Item);
    });
    FImpl->KeyFilter = new TKeyFilter(e, this);
    e->installEventFilter(FImpl->KeyFilter);
    auto* complete = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), e);
    complete->setContext(Qt::WidgetShortcut);
    QObject::connect(complete, &QShortcut::activated,
                     [this] { UiApplication::Guard([this] { RequestCompletion(); }); });
    FImpl->ApplyLook();
}

TCodeEditor::~TCodeEditor() {
    if (QsciScintilla* e = FImpl->Edit.data()) {
        QsciLexer* l = e->lexer();
        e->setLexer(nullptr);
        delete l;
        delete e;
    }
}

#define TARVO_EDIT                                                                                           \
    QsciScintilla* e = FImpl->Edit.data();                                                                   \
    if (!e) return

std::string TCodeEditor::Text() const {
    return FImpl->Edit ? FromQString(FImpl->Edit->text()) : std::string();
}

void TCodeEditor::SetText(const std::string& S) {
    TARVO_EDIT;
    e->setText(ToQString(S));
}

std::vector<std::string> TCodeEditor::Lines() const {
    return SplitLines(Text());
}

void TCodeEditor::SetLines(const std::vector<std::string>& L) {
    std::string s;
    for (const std::string& line : L)
        s += line + "\n";
    SetText(s);
}

bool TCodeEditor::SetLanguage(const std::string& Name) {
    QsciScintilla* e = FImpl->Edit.data();
    const TLanguageRow* row = FindLanguage(Name);
    FImpl->Language = Name.empty() ? std::string("PlainText") : Name;
    if (!e) return row != nullptr;
    QsciLexer* old = e->lexer();
    e->setLexer(row ? row->Maker() : nullptr);
    delete old;
    FImpl->ApplyLook();
    return row != nullptr;
}

std::string TCodeEditor::Language() const {
    return FImpl->Language;
}

bool TCodeEditor::ColoursLanguage(const std::string& Name) {
    return FindLanguage(Name) != nullptr;
}

void TCodeEditor::SetDarkTheme(bool Dark) {
    FImpl->Dark = Dark;
    FImpl->ApplyLook();
}

void TCodeEditor::SetHighContrastTheme(bool On) {
    FImpl->HighContrast = On;
    FImpl->Dark = FImpl->Dark || On;
    FImpl->ApplyLook();
}

void TCodeEditor::SetFontFamily(const std::string& Family) {
    FImpl->Family = Family;
    FImpl->ApplyLook();
}

void TCodeEditor::SetFontSize(float S) {
    FImpl->FontSize = S;
    FImpl->ApplyLook();
}

void TCodeEditor::SetWordWrap(bool W) {
    TARVO_EDIT;
    e->setWrapMode(W ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
}

void TCodeEditor::SetReadOnly(bool R) {
    TARVO_EDIT;
    e->setReadOnly(R);
}

bool TCodeEditor::ReadOnly() const {
    return FImpl->Edit && FImpl->Edit->isReadOnly();
}

void TCodeEditor::SetHighlightText(const std::string& S) {
    FImpl->Highlight = S;
    TARVO_EDIT;
    // An indicator of its own, above the lexers' styles.
    constexpr int indicator = 9;
    e->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, indicator, QsciScintilla::INDIC_ROUNDBOX);
    e->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, indicator, 110);
    e->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
    const QByteArray text = e->text().toUtf8();
    e->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, text.size());
    if (S.empty()) return;
    const QByteArray needle = QByteArray::fromStdString(S);
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        e->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, at, needle.size());
}

std::string TCodeEditor::HighlightText() const {
    return FImpl->Highlight;
}

int32_t TCodeEditor::HighlightCount() const {
    if (!FImpl->Edit || FImpl->Highlight.empty()) return 0;
    const QByteArray text = FImpl->Edit->text().toUtf8();
    const QByteArray needle = QByteArray::fromStdString(FImpl->Highlight);
    int32_t n = 0;
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
        ++n;
    return n;
}

void TCodeEditor::SetLineNumbers(bool On) {
    FImpl->LineNumbers = On;
    TARVO_EDIT;
    e->setMarginLineNumbers(0, On);
    FImpl->ApplyLook();
}

void TCodeEditor::SetFolding(bool On) {
    TARVO_EDIT;
    e->setFolding(On ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle);
}

int32_t TCodeEditor::LineCount() const {
    return int32_t(Lines().size());
}

void TCodeEditor::CentreLine(int32_t Line) {
    TARVO_EDIT;
    const int visible = int(e->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN));
    e->setFirstVisibleLine(std::max(0, Line - visible / 2));
}

void TCodeEditor::SetCaretPosition(int32_t Line, int32_t Column) {
    TARVO_EDIT;
    Line = std::clamp(Line, 0, std::max(0, e->lines() - 1));
    Column = std::clamp(Column, 0, std::max(0, e->lineLength(Line)));
    e->setCursorPosition(Line, Column);
    CentreLine(Line);
}

void TCodeEditor::CaretPosition(int32_t& Line, int32_t& Column) const {
    int l = 0, c = 0;
    if (FImpl->Edit) FImpl->Edit->getCursorPosition(&l, &c);
    Line = l;
    Column = c;
}

void TCodeEditor::AppendLine(const std::string& S) {
    TARVO_EDIT;
    const QString t = e->text();
    e->append((t.isEmpty() || t.endsWith('\n') ? QString() : QStringLiteral("\n")) + ToQString(S) +
              QStringLiteral("\n"));
    CentreLine(std::max(0, LineCount() - 1));
}

std::vector<std::string> TCodeEditor::RequestCompletion() {
    std::vector<std::string> items;
    if (OnGetCompletion) OnGetCompletion(this, items);
    QsciScintilla* e = FImpl->Edit.data();
    if (!e || items.empty()) return items;
    QStringList list;
    for (const std::string& i : items)
        list << ToQString(i);
    e->showUserList(1, list);
    return items;
}

bool TCodeEditor::CompletionShown() const {
    return FImpl->Edit && FImpl->Edit->isListActive();
}

void TCodeEditor::SetBounds(const TRectF& R) {
    TARVO_EDIT;
    e->setGeometry(ToQRect(R).toAlignedRect());
}

TRectF TCodeEditor::Bounds() const {
    if (!FImpl->Edit) return {};
    const QRect g = FImpl->Edit->geometry();
    return {float(g.left()), float(g.top()), float(g.left() + g.width()), float(g.top() + g.height())};
}

void TCodeEditor::Show() {
    TARVO_EDIT;
    e->show();
}

void TCodeEditor::Hide() {
    TARVO_EDIT;
    e->hide();
}

bool TCodeEditor::Visible() const {
    return FImpl->Edit && FImpl->Edit->isVisible();
}

void TCodeEditor::PaintTo(TUiBitmap& Bitmap) {
    TARVO_EDIT;
    const QImage shot = e->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    Bitmap.SetSize(shot.width(), shot.height());
    Bitmap.Internal()->Image = shot;
}

QWidget* NativeWidgetOf(const TCodeEditor& E) {
    return E.Internal() ? E.Internal()->Edit.data() : nullptr;
}

void TCodeEditor::SetFocus() {
    TARVO_EDIT;
    e->setFocus(Qt::OtherFocusReason);
}

} // namespace tarvo
