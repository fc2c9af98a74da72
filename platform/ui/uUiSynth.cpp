/*
 * Builds Qt input events and hands them to the native widget with sendEvent, so the handlers have
 * run by the time a call returns. The mouse functions share HeldButtons: a press or release
 * changes the widget's entry first, then SendMouse copies that entry into the event, and moves and
 * wheel turns read it too. A drag is therefore MouseDown, MouseMove and MouseUp on the same form.
 * Pen, touch and file drags leave that state alone and take theirs from the arguments or fixed
 * values.
 */
#include "platform/ui/uUiSynth.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <map>

#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiKeys.h"
#include "platform/ui/uUiMemo.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo::UiSynth {

namespace {

// Buttons held per window, as the windowing system would track them; a
// window that goes away takes its entry along (a later window may get its address).
std::map<const QWidget*, Qt::MouseButtons> HeldButtons;

// The destroyed handler is connected only when the entry is created, so a widget has one handler
// per entry however often this is called. The reference stays valid while other widgets' entries
// come and go, because std::map does not move its elements.
Qt::MouseButtons& HeldOf(QWidget* W) {
    auto it = HeldButtons.find(W);
    if (it != HeldButtons.end()) return it->second;
    QObject::connect(W, &QObject::destroyed, [W] { HeldButtons.erase(W); });
    return HeldButtons[W];
}

Qt::MouseButton QtButton(TMouseButton B) {
    return B == TMouseButton::mbRight    ? Qt::RightButton
           : B == TMouseButton::mbMiddle ? Qt::MiddleButton
                                         : Qt::LeftButton;
}

// The event's set of held buttons comes from HeldOf, so callers update it before sending: as in
// Qt's own events, a press already lists its button and a release no longer does. Pressing left,
// then right sends Left, then Left and Right; releasing left then sends Right alone.
void SendMouse(QWidget* W, QEvent::Type T, Qt::MouseButton B, const TPointF& P, TShiftState Shift) {
    QPointF local(P.X, P.Y);
    QMouseEvent e(T, local, W->mapToGlobal(local), B, HeldOf(W), ModifiersOf(Shift));
    QCoreApplication::sendEvent(W, &e);
}

const QPointingDevice* TouchDevice() {
    // Created on the first call and kept for the rest of the program, so the pointer in an event
    // stays valid. It allows 10 points at once and has no buttons.
    static QPointingDevice* dev = new QPointingDevice(
        QStringLiteral("synthesised touch"), 0x7a55, QInputDevice::DeviceType::TouchScreen,
        QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    return dev;
}

const QPointingDevice* PenDevice() {
    static QPointingDevice* dev =
        new QPointingDevice(QStringLiteral("synthesised pen"), 0x7a56, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
                                QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt |
                                QInputDevice::Capability::Rotation,
                            1, 3);
    return dev;
}

} // namespace

bool Tablet(TForm& F, TTouchAction Action, const TPointF& P, double Pressure, double TiltXDeg,
            double TiltYDeg, double RotationDeg, bool Button1, bool Button2) {
    QWidget* w = NativeWindowOf(F);
    const QEvent::Type t = Action == TTouchAction::Down ? QEvent::TabletPress
                           : Action == TTouchAction::Up ? QEvent::TabletRelease
                                                        : QEvent::TabletMove;
    Qt::MouseButtons held;
    // The tip counts as the left button: held on Down, on Move only with pressure above 0, never
    // on Up. A Move at pressure 0 is thus a hovering pen, and one at 0.4 a stroke.
    if (Action != TTouchAction::Up && (Action == TTouchAction::Down || Pressure > 0)) held |= Qt::LeftButton;
    if (Button1) held |= Qt::RightButton;
    if (Button2) held |= Qt::MiddleButton;
    const Qt::MouseButton b = Action == TTouchAction::Move ? Qt::NoButton : Qt::LeftButton;
    const QPointF local(P.X, P.Y);
    // Tangential pressure and height above the tablet are sent as 0, and no keyboard modifiers are
    // set.
    QTabletEvent e(t, PenDevice(), local, w->mapToGlobal(local), Pressure, float(TiltXDeg), float(TiltYDeg),
                   0.0f, RotationDeg, 0.0f, Qt::NoModifier, b, held);
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}

void MouseDown(TForm& F, TMouseButton B, const TPointF& P, TShiftState Shift) {
    QWidget* w = NativeWindowOf(F);
    HeldOf(w) |= QtButton(B);
    SendMouse(w, QEvent::MouseButtonPress, QtButton(B), P, Shift);
}

void MouseMove(TForm& F, const TPointF& P, TShiftState Shift) {
    SendMouse(NativeWindowOf(F), QEvent::MouseMove, Qt::NoButton, P, Shift);
}

void MouseUp(TForm& F, TMouseButton B, const TPointF& P, TShiftState Shift) {
    QWidget* w = NativeWindowOf(F);
    HeldOf(w) &= ~QtButton(B);
    SendMouse(w, QEvent::MouseButtonRelease, QtButton(B), P, Shift);
}

// Follows Qt's order for a double click: press, release, double-click press, release. The second
// press is sent by hand because MouseDown would send a plain press; the held button is set first,
// as MouseDown does.
void DoubleClick(TForm& F, TMouseButton B, const TPointF& P, TShiftState Shift) {
    QWidget* w = NativeWindowOf(F);
    MouseDown(F, B, P, Shift);
    MouseUp(F, B, P, Shift);
    HeldOf(w) |= QtButton(B);
    SendMouse(w, QEvent::MouseButtonDblClick, QtButton(B), P, Shift);
    MouseUp(F, B, P, Shift);
}

// The held buttons stay as they are, so a drag can leave the window and go on with further moves.
void MouseLeave(TForm& F) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(NativeWindowOf(F), &e);
}

void Wheels(TForm& F, const TPointF& P, int32_t DeltaX, int32_t DeltaY, TShiftState Shift) {
    QWidget* w = NativeWindowOf(F);
    QPointF local(P.X, P.Y);
    // The deltas go in as Qt's angle delta, counted in eighths of a degree: 120 is 15 degrees, one
    // notch of a common mouse wheel. The pixel delta stays null.
    QWheelEvent e(local, w->mapToGlobal(local), QPoint(), QPoint(DeltaX, DeltaY), HeldOf(w),
                  ModifiersOf(Shift), Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

void Wheel(TForm& F, const TPointF& P, int32_t Delta, TShiftState Shift) {
    Wheels(F, P, 0, Delta, Shift);
}

namespace {
void SendKey(QWidget* W, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    // KeyChar decides the text when it is given, and a character above U+FFFF becomes a surrogate
    // pair. Without it, key 13 carries a carriage return and other keys carry no text, so an
    // editor sees them as plain key presses.
    QString text = KeyChar ? QString::fromUcs4(&KeyChar, 1) : Key == 13 ? QStringLiteral("\r") : QString();
    QKeyEvent down(QEvent::KeyPress, QtKeyOf(Key), ModifiersOf(Shift), text);
    QCoreApplication::sendEvent(W, &down);
    QKeyEvent up(QEvent::KeyRelease, QtKeyOf(Key), ModifiersOf(Shift), text);
    QCoreApplication::sendEvent(W, &up);
}
} // namespace

void Key(TForm& F, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    SendKey(NativeWindowOf(F), Key, KeyChar, Shift);
}

// The keys go straight to the memo's own widget, whichever widget has the focus; without a native
// widget nothing is sent.
void MemoKey(TMemo& M, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    if (QWidget* w = NativeWidgetOf(M)) SendKey(w, Key, KeyChar, Shift);
}

void MemoDoubleClickLine(TMemo& M, int32_t ALine) {
    auto* e = qobject_cast<QPlainTextEdit*>(NativeWidgetOf(M));
    if (!e) return;
    // A number below 0 or past the last block gives an invalid block, and then no event is sent.
    const QTextBlock b = e->document()->findBlockByNumber(ALine);
    if (!b.isValid()) return;
    QTextCursor c(b);
    // cursorRect answers in viewport coordinates, so the events below go to the viewport and not
    // to the editor itself. The point lies 2 pixels right of the line's start, at half the
    // cursor's height.
    const QRect r = e->cursorRect(c);
    QWidget* v = e->viewport();
    const TPointF p{float(r.left() + 2), float(r.center().y())};
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // Assigned outright, not merged as in MouseDown: the four events carry Left, none, Left,
        // none, whatever was held on the viewport before.
        HeldOf(v) = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        SendMouse(v, t, Qt::LeftButton, p, 0);
    }
}

void CodeEditorKey(TCodeEditor& E, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    if (QWidget* w = NativeWidgetOf(E)) SendKey(w, Key, KeyChar, Shift);
}

void Touch(TForm& F, const std::vector<TTouch>& Points, TTouchAction Action, uint64_t TimeMs) {
    QWidget* w = NativeWindowOf(F);
    // One action sets both the state of every point and the type of the event, so the fingers go
    // down and up together: Down with two points is a single TouchBegin holding two pressed
    // points.
    QEventPoint::State st = Action == TTouchAction::Down ? QEventPoint::State::Pressed
                            : Action == TTouchAction::Up ? QEventPoint::State::Released
                                                         : QEventPoint::State::Updated;
    QList<QEventPoint> pts;
    for (auto& p : Points) {
        QPointF local(p.Location.X, p.Location.Y);
        pts.append(QEventPoint(p.Id, st, local, w->mapToGlobal(local)));
    }
    QEvent::Type t = Action == TTouchAction::Down     ? QEvent::TouchBegin
                     : Action == TTouchAction::Up     ? QEvent::TouchEnd
                     : Action == TTouchAction::Cancel ? QEvent::TouchCancel
                                                      : QEvent::TouchUpdate;
    QTouchEvent e(t, TouchDevice(), Qt::NoModifier, pts);
    e.setTimestamp(TimeMs);
    QCoreApplication::sendEvent(w, &e);
}

bool FileDrag(TForm& F, const TPointF& P, const std::vector<std::string>& Files, bool Drop) {
    QWidget* w = NativeWindowOf(F);
    // The drag events only point to this local object, so a receiver must copy what it wants to
    // keep after the call.
    QMimeData mime;
    QList<QUrl> urls;
    for (auto& f : Files)
        urls.append(QUrl::fromLocalFile(ToQString(f)));
    mime.setUrls(urls);
    QPointF local(P.X, P.Y);
    QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    QDragMoveEvent move(local.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &move);
    // The answer is taken from the move, not from the enter before it. With Drop, both the move
    // and the drop must be accepted for true.
    bool accepted = move.isAccepted();
    if (Drop) {
        QDropEvent drop(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &drop);
        return drop.isAccepted() && accepted;
    }
    return accepted;
}

} // namespace tarvo::UiSynth
