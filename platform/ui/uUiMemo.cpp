/*
 * Puts a plain text edit widget behind TMemo: the widget's key, double click, focus and change
 * events reach the owner's callbacks through UiApplication::Guard, and the memo's methods forward
 * to the widget. Given a form, the widget is a child of its native window, so it can be destroyed
 * before the memo. The QPointer in Impl turns null then, and the methods do nothing or return
 * empty values.
 */
#include "platform/ui/uUiMemo.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiKeys.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {
class TNativeMemo : public QPlainTextEdit {
  public:
    TNativeMemo(QWidget* Parent, TMemo* M) : QPlainTextEdit(Parent), FMemo(M) {}
    TMemo* FMemo;

  protected:
    void keyPressEvent(QKeyEvent* E) override {
        uint16_t key;
        char32_t ch;
        TShiftState shift;
        TranslateKey(*E, key, ch, shift);
        if (FMemo->OnKeyDown) {
            // The handler may delete the memo, and this widget with it. FMemo and the base class
            // must not be touched after that, which this pointer makes detectable.
            QPointer<TNativeMemo> self(this);
            UiApplication::Guard([&] { FMemo->OnKeyDown(FMemo, key, ch, shift); });
            if (!self) return; // the handler closed the editor
            // Zeroing just one of the two still lets the event through, and other new values do
            // not change what the editor receives, since E itself is passed on.
            if (key == 0 && ch == 0) return;
        }
        QPlainTextEdit::keyPressEvent(E);
    }
    void mouseDoubleClickEvent(QMouseEvent* E) override {
        // Read before the base class handles the click. A block is a whole paragraph, so a wrapped
        // line yields its full text, not just the visible part.
        const std::string line = cursorForPosition(E->position().toPoint()).block().text().toStdString();
        QPlainTextEdit::mouseDoubleClickEvent(E);
        if (FMemo->OnDblClickLine) UiApplication::Guard([&] { FMemo->OnDblClickLine(FMemo, line); });
    }
    void focusOutEvent(QFocusEvent* E) override {
        QPlainTextEdit::focusOutEvent(E);
        if (FMemo->OnExit) UiApplication::Guard([&] { FMemo->OnExit(FMemo); });
    }
};
} // namespace

// Size, family and style are kept here because each font change builds a new font from all three.
struct TMemo::Impl {
    QPointer<TNativeMemo> Edit;
    TFontStyles Style = 0;
    float FontSize = 11;
    std::string Family;
};

TMemo::TMemo(TForm* AParent) : FParent(AParent), FImpl(std::make_unique<Impl>()) {
    UiApplication::Initialize();
    FImpl->Edit = new TNativeMemo(AParent ? NativeWindowOf(*AParent) : nullptr, this);
    FImpl->Edit->hide();
    FImpl->Edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The signal also fires for SetText, so OnChangeTracking runs for changes made by code as well
    // as for typing.
    QObject::connect(FImpl->Edit.data(), &QPlainTextEdit::textChanged, [this] {
        if (OnChangeTracking) UiApplication::Guard([this] { OnChangeTracking(this); });
    });
    SetFontSize(11);
}

TMemo::~TMemo() {
    // The pointer is null when the window has already destroyed the widget, and deleting null does
    // nothing.
    delete FImpl->Edit.data();
}

QWidget* NativeWidgetOf(const TMemo& M) {
    return M.Internal()->Edit.data();
}

// Declares e for the rest of the method and leaves early when the widget is gone. The bare return
// fits void methods only.
#define TARVO_EDIT                                                                                           \
    TNativeMemo* e = FImpl->Edit.data();                                                                     \
    if (!e) return

std::string TMemo::Text() const {
    return FImpl->Edit ? FromQString(FImpl->Edit->toPlainText()) : std::string();
}

void TMemo::SetText(const std::string& S) {
    TARVO_EDIT;
    e->setPlainText(ToQString(S));
}

void TMemo::SelectAll() {
    TARVO_EDIT;
    e->selectAll();
}

void TMemo::ResetSelection() {
    TARVO_EDIT;
    QTextCursor c = e->textCursor();
    // Moves the anchor along with the caret, which is what drops the selection.
    c.movePosition(QTextCursor::End);
    e->setTextCursor(c);
}

std::string TMemo::SelectedText() const {
    if (!FImpl->Edit) return {};
    // The toolkit separates paragraphs of a selection with U+2029.
    return FromQString(FImpl->Edit->textCursor().selectedText().replace(QChar(0x2029), QChar('\n')));
}

void TMemo::SetBounds(const TRectF& R) {
    TARVO_EDIT;
    // Rounds outward to whole pixels: edges 10.4 and 20.2 become 10 and 21, so Bounds may return a
    // larger area than was set.
    e->setGeometry(ToQRect(R).toAlignedRect());
}

TRectF TMemo::Bounds() const {
    if (!FImpl->Edit) return {};
    QRect g = FImpl->Edit->geometry();
    // QRect::right() is one less than left plus width: left 10 and width 5 must give 15, not 14.
    return {float(g.left()), float(g.top()), float(g.left() + g.width()), float(g.top() + g.height())};
}

void TMemo::SetFontSize(float S) {
    FImpl->FontSize = S;
    TARVO_EDIT;
    e->setFont(ToQFont(TFont{FImpl->Family, S, FImpl->Style}));
}

void TMemo::SetFontFamily(const std::string& Family) {
    FImpl->Family = Family;
    SetFontSize(FImpl->FontSize);
}

void TMemo::SetFontStyle(TFontStyles S) {
    FImpl->Style = S;
    SetFontSize(FImpl->FontSize);
}

void TMemo::SetWordWrap(bool W) {
    TARVO_EDIT;
    e->setLineWrapMode(W ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TMemo::SetEnabled(bool E) {
    TARVO_EDIT;
    e->setEnabled(E);
}

void TMemo::Show() {
    TARVO_EDIT;
    e->show();
}

void TMemo::Hide() {
    TARVO_EDIT;
    e->hide();
}

bool TMemo::Visible() const {
    return FImpl->Edit && FImpl->Edit->isVisible();
}

void TMemo::BringToFront() {
    TARVO_EDIT;
    e->raise();
}

void TMemo::SetFocus() {
    TARVO_EDIT;
    e->setFocus(Qt::OtherFocusReason);
}

bool TMemo::Focused() const {
    return FImpl->Edit && FImpl->Edit->hasFocus();
}

} // namespace tarvo
