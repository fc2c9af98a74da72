// The code editor's text component over QScintilla, built as a library of its
// own (see platform/ui/uUiCodeEditorEngine.h): only Qt, QScintilla and the
// engine's interface.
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
#include <cstring>

#include "platform/ui/uUiCodeEditorEngine.h"

namespace tarvo {

namespace {

// The byte count is passed along, so a NUL inside the text does not cut it short. Bytes that are
// not valid UTF-8 come out as replacement characters.
QString Q(const std::string& S) {
    return QString::fromUtf8(S.data(), qsizetype(S.size()));
}

using TLexerMaker = QsciLexer* (*)();
// Gives every lexer class the same plain function signature, so that a table row can hold it. The
// lexer is made without a Qt parent, so whoever calls the maker must delete it.
template <class L> QsciLexer* Make() {
    return new L();
}

// C++ colouring with the words of GLSL (types, qualifiers, built-ins) as the second keyword set.
class TGLSLLexer : public QsciLexerCPP {
  public:
    const char* keywords(int set) const override {
        // Only set 2 is replaced. The other sets stay those of C++, so words the two languages
        // share, such as "float" and "const", are still coloured from set 1.
        if (set != 2) return QsciLexerCPP::keywords(set);
        return "attribute varying uniform in out inout flat smooth layout precision highp mediump lowp "
               "vec2 vec3 vec4 ivec2 ivec3 ivec4 bvec2 bvec3 bvec4 mat2 mat3 mat4 sampler2D sampler3D "
               "samplerCube texture texture2D textureSize mix clamp smoothstep step fract mod min max abs "
               "sign floor ceil sqrt pow exp log sin cos tan asin acos atan length distance dot cross "
               "normalize reflect refract discard gl_FragColor gl_FragCoord gl_Position";
    }
};

// Several names may share one maker: "objectivec" is coloured as C++, "typescript" as JavaScript,
// "mysql" and "pgsql" as SQL.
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

// The match is exact and case-sensitive, and the name must not be null. The row returned lies in
// the static table, so it is never freed.
const TLanguageRow* FindLanguage(const char* ALowerName) {
    for (const TLanguageRow& r : Languages)
        if (std::strcmp(ALowerName, r.Name) == 0) return &r;
    return nullptr;
}

// High contrast replaces only the paper and the ink. The caret line, selection and margins keep
// these colours in both dark looks.
const QColor DarkPaper(30, 30, 30), DarkInk(212, 212, 212), DarkCaretLine(40, 40, 40),
    DarkSelection(38, 79, 120), DarkMargin(37, 37, 38), DarkMarginInk(133, 133, 133);

// Keys reach OnKey before the editor takes them.
class TKeyFilter : public QObject {
  public:
    TKeyFilter(QObject* AParent, TCodeEditorEngine& AOwner) : QObject(AParent), Owner(AOwner) {}
    // Returning true swallows the key press, so the editor never sees it; false lets it through.
    // Other events, and all keys while no OnKey is set, pass untouched.
    bool eventFilter(QObject*, QEvent* Ev) override {
        if (Ev->type() != QEvent::KeyPress || !Owner.OnKey) return false;
        return Owner.OnKey(*static_cast<QKeyEvent*>(Ev));
    }
    TCodeEditorEngine& Owner;
};

// Wraps one QsciScintilla widget. The text lives in the widget alone, while the look is also kept
// here, because each new lexer brings its own fonts and colours: SetLanguage and SetLook therefore
// both end in ApplyLook.
class TScintillaEngine final : public TCodeEditorEngine {
  public:
    explicit TScintillaEngine(QWidget* AParent) : Edit(new QsciScintilla(AParent)) {
        QsciScintilla* e = Edit.data();
        // An explicit hide keeps the widget hidden even when its parent is shown, until someone
        // shows it.
        e->hide();
        // With UTF-8 on, Scintilla's positions are byte offsets into the UTF-8 text, which
        // MarkText relies on.
        e->setUtf8(true);
        e->setEolMode(QsciScintilla::EolUnix);
        e->setMarginType(0, QsciScintilla::NumberMargin);
        e->setMarginLineNumbers(0, true);
        e->setFolding(QsciScintilla::BoxedTreeFoldStyle);
        e->setCaretLineVisible(true);
        e->setBraceMatching(QsciScintilla::SloppyBraceMatch);
        e->setAutoIndent(true);
        e->setWrapMode(QsciScintilla::WrapNone);
        // Changes made by the program through SetText and Append are reported here too, not only
        // typing.
        QObject::connect(e, &QsciScintilla::textChanged, [this] {
            if (OnChange) OnChange();
        });
        // A chosen completion replaces the word before the caret.
        QObject::connect(e, &QsciScintilla::userListActivated, e, [e](int, const QString& Item) {
            const long pos = e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            // The last argument restricts the search to word characters. With "foo.ba" and the
            // caret at 6 the start is 4, so only "ba" is replaced; right after the dot the start
            // equals the caret and the item is simply inserted. Text after the caret stays.
            const long start = e->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, pos, long(true));
            e->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, pos);
            e->replaceSelectedText(Item);
        });
        // The filter is a child of the widget and is deleted with it.
        e->installEventFilter(new TKeyFilter(e, *this));
        auto* complete = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), e);
        // The shortcut fires only while this widget itself has the focus, so several editors in
        // one window do not compete for the same keys.
        complete->setContext(Qt::WidgetShortcut);
        QObject::connect(complete, &QShortcut::activated, [this] {
            if (OnCompletionKey) OnCompletionKey();
        });
        SetLook(TCodeEditorLook{});
    }
    // The lexer has no parent, so deleting the widget would not free it. It is detached first, so
    // that the widget never holds a pointer to a deleted lexer.
    ~TScintillaEngine() override {
        if (QsciScintilla* e = Edit.data()) {
            QsciLexer* l = e->lexer();
            e->setLexer(nullptr);
            delete l;
            delete e;
        }
    }

    QWidget* Widget() const override { return Edit.data(); }
    std::string Text() const override { return Edit ? Edit->text().toStdString() : std::string(); }
    void SetText(const std::string& S) override {
        if (Edit) Edit->setText(Q(S));
    }
    bool SetLanguage(const std::string& ALowerName) override {
        const TLanguageRow* row = FindLanguage(ALowerName.c_str());
        if (QsciScintilla* e = Edit.data()) {
            // The old lexer is fetched before the switch and deleted only after it, when the
            // editor no longer uses it.
            QsciLexer* old = e->lexer();
            e->setLexer(row ? row->Maker() : nullptr);
            delete old;
            ApplyLook();
        }
        // An unknown name removes the colouring and returns false; the text stays, shown plain.
        return row != nullptr;
    }
    void SetLook(const TCodeEditorLook& L) override {
        // Stored first, because ApplyLook and Font read it from the member.
        Look = L;
        if (Edit) Edit->setMarginLineNumbers(0, Look.LineNumbers);
        ApplyLook();
    }
    void SetWordWrap(bool W) override {
        if (Edit) Edit->setWrapMode(W ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    }
    void SetReadOnly(bool R) override {
        if (Edit) Edit->setReadOnly(R);
    }
    bool ReadOnly() const override { return Edit && Edit->isReadOnly(); }
    void MarkText(const std::string& S) override {
        QsciScintilla* e = Edit.data();
        if (!e) return;
        // An indicator of its own, above the lexers' styles.
        constexpr int indicator = 9;
        e->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, indicator, QsciScintilla::INDIC_ROUNDBOX);
        e->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, indicator, 110);
        // Clearing and filling act on the current indicator, so this must come before both.
        e->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, indicator);
        // The search runs on UTF-8 bytes because indicator ranges are counted in bytes: in "é="
        // the equals sign is at byte 2, though it is character 1.
        const QByteArray text = e->text().toUtf8();
        e->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0, text.size());
        // Empty text just removes the old marks. It must not reach the loop below, where an empty
        // needle would match everywhere and the search would never advance.
        if (S.empty()) return;
        const QByteArray needle = QByteArray::fromStdString(S);
        // Matches are case-sensitive and do not overlap: "aa" in "aaaa" is marked at 0 and 2, in
        // "aaa" only at 0.
        for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + needle.size()))
            e->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, at, needle.size());
    }
    void SetFolding(bool On) override {
        if (Edit) Edit->setFolding(On ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle);
    }
    int32_t LinesOnScreen() const override {
        return Edit ? int32_t(Edit->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)) : 0;
    }
    void SetFirstVisibleLine(int32_t Line) override {
        if (Edit) Edit->setFirstVisibleLine(Line);
    }
    int32_t ComponentLines() const override { return Edit ? Edit->lines() : 0; }
    // Counted in bytes with the line end included, and -1 for a line that does not exist. Caret
    // columns are characters instead: a line "é" followed by a newline has length 3, but its last
    // column is 1.
    int32_t LineLength(int32_t Line) const override { return Edit ? Edit->lineLength(Line) : 0; }
    void SetCaret(int32_t Line, int32_t Column) override {
        if (Edit) Edit->setCursorPosition(Line, Column);
    }
    void Caret(int32_t& Line, int32_t& Column) const override {
        // Both outputs are set in every case; without a widget they are 0.
        int l = 0, c = 0;
        if (Edit) Edit->getCursorPosition(&l, &c);
        Line = l;
        Column = c;
    }
    void Append(const std::string& S) override {
        if (Edit) Edit->append(Q(S));
    }
    void ShowList(const std::vector<std::string>& Items) override {
        if (!Edit) return;
        QStringList list;
        for (const std::string& i : Items)
            list << Q(i);
        // Scintilla wants a list number above zero. It comes back with userListActivated, whose
        // handler ignores it, as there is only one kind of list.
        Edit->showUserList(1, list);
    }
    bool ListShown() const override { return Edit && Edit->isListActive(); }

  private:
    QFont Font() const {
        QFont f =
            Look.Family.empty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(Q(Look.Family));
        // The hint steers Qt to a fixed-width substitute when the named family is not installed.
        f.setStyleHint(QFont::Monospace);
        f.setPointSizeF(Look.FontSize);
        return f;
    }
    // Colours and font of the editor and of its lexer's styles.
    void ApplyLook() {
        QsciScintilla* e = Edit.data();
        if (!e) return;
        const bool dark = Look.Dark;
        const QFont f = Font();
        // Paper and ink are used only in the dark branches below, so HighContrast changes nothing
        // while Dark is off.
        const QColor paper = Look.HighContrast ? QColor(Qt::black) : DarkPaper;
        const QColor ink = Look.HighContrast ? QColor(Qt::white) : DarkInk;
        e->setFont(f);
        e->setMarginsFont(f);
        // The width is measured from five digits in the margin's font, so it has to follow
        // setMarginsFont and be set again whenever the font changes.
        e->setMarginWidth(0, Look.LineNumbers ? QString("00000") : QString());
        if (QsciLexer* l = e->lexer()) {
            // Style -1 means every style of the lexer.
            l->setFont(f, -1);
            l->setDefaultFont(f);
            if (dark) {
                l->setPaper(paper, -1);
                l->setDefaultPaper(paper);
                l->setDefaultColor(ink);
                // Only style 0 takes the ink; the other styles keep the foreground colours of
                // their lexer.
                l->setColor(ink, 0);
            } else {
                l->setPaper(QColor(Qt::white), -1);
                l->setDefaultPaper(QColor(Qt::white));
            }
        }
        // These two colour the text when there is no lexer.
        e->setPaper(dark ? paper : QColor(Qt::white));
        e->setColor(dark ? ink : QColor(Qt::black));
        e->setCaretForegroundColor(dark ? ink : QColor(Qt::black));
        e->setCaretLineBackgroundColor(dark ? DarkCaretLine : QColor(232, 242, 254));
        e->setSelectionBackgroundColor(dark ? DarkSelection : QColor(173, 214, 255));
        e->setMarginsBackgroundColor(dark ? DarkMargin : QColor(240, 240, 240));
        e->setMarginsForegroundColor(dark ? DarkMarginInk : QColor(110, 110, 110));
        e->setFoldMarginColors(dark ? DarkMargin : QColor(240, 240, 240),
                               dark ? DarkMargin : QColor(240, 240, 240));
    }

    // Becomes null by itself when the Qt parent deletes the widget before the engine goes. That is
    // why every method checks it, and then does nothing or returns an empty value.
    QPointer<QsciScintilla> Edit;
    TCodeEditorLook Look;
};

} // namespace

} // namespace tarvo

// C linkage keeps the exported name unmangled. The caller owns the engine, and deleting it deletes
// the widget as well. A standard exception during construction becomes null instead of leaving the
// library.
extern "C" __attribute__((visibility("default"))) tarvo::TCodeEditorEngine*
tarvo_code_editor_create(QWidget* AParent) {
    try {
        return new tarvo::TScintillaEngine(AParent);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// Answers from the same table as SetLanguage, without needing an editor. "cpp" gives true, "CPP"
// and null give false.
extern "C" __attribute__((visibility("default"))) bool tarvo_code_editor_colours(const char* ALowerName) {
    return ALowerName && tarvo::FindLanguage(ALowerName) != nullptr;
}
