/*
 * Puts a tree of controls into a Qt top-level window. TNativeWindow turns Qt's events into
 * Dispatch calls on its TForm, which picks the control concerned, converts the point to that
 * control's coordinates and calls it through UiApplication::Guard. The pointers to captured,
 * hovered, focused, pressed, touched and drag-target controls are shared by all this routing; a
 * handler may destroy controls, so NodeRemoved clears them and the routing rechecks before going
 * on. Touch is also played as a left-button mouse while one finger is down, and a drag may cross
 * from one form to another.
 */
#include "platform/ui/uUiForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiBitmap.h"
#include "platform/ui/uUiKeys.h"
#include "platform/ui/uUiPrivate.h"
#include "platform/ui/uUiTablet.h"

namespace tarvo {

namespace {

// The existing forms in order of construction: the constructor appends, the destructor erases.
// Being in this list is the test for whether a stored form pointer may still be used.
std::vector<TForm*> AllForms;

// Side buttons and other extra buttons come out as the left one; only right and middle are told
// apart.
TMouseButton ButtonOf(Qt::MouseButton B) {
    return B == Qt::RightButton    ? TMouseButton::mbRight
           : B == Qt::MiddleButton ? TMouseButton::mbMiddle
                                   : TMouseButton::mbLeft;
}

// The buttons held down, as shift flags. Extra buttons set no flag here, unlike in ButtonOf.
TShiftState ButtonsOf(Qt::MouseButtons B) {
    TShiftState s = 0;
    if (B & Qt::LeftButton) s |= ssLeft;
    if (B & Qt::RightButton) s |= ssRight;
    if (B & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// The flag of a single button; a press adds it to the shift state and a release takes it out.
TShiftState ButtonFlag(TMouseButton B) {
    return B == TMouseButton::mbRight ? ssRight : B == TMouseButton::mbMiddle ? ssMiddle : ssLeft;
}

TPointF PointOf(const QPointF& P) {
    return {float(P.x()), float(P.y())};
}

// The native window of a form: it hands every event to the form's routing.
class TNativeWindow : public QWidget {
  public:
    // Mouse tracking makes moves arrive with no button held, which hovering depends on. With
    // WA_OpaquePaintEvent Qt clears nothing beforehand, so paintEvent has to fill the exposed area
    // itself.
    explicit TNativeWindow(TForm* F) : FForm(F) {
        setMouseTracking(true);
        setAcceptDrops(true);
        setAttribute(Qt::WA_AcceptTouchEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::StrongFocus);
    }
    TForm* FForm;
    // QWidget::destroy is protected; this opens it to HideAndRelease. The system window goes,
    // while the widget object stays for the form to use.
    void Release() { destroy(true, true); }

  protected:
    void paintEvent(QPaintEvent* E) override;
    void resizeEvent(QResizeEvent*) override { FForm->DoResized(); }
    void mousePressEvent(QMouseEvent* E) override {
        FForm->DispatchMouseDown(ButtonOf(E->button()), ShiftOf(E->modifiers()) | ButtonsOf(E->buttons()),
                                 PointOf(E->position()), false);
    }
    void mouseDoubleClickEvent(QMouseEvent* E) override {
        FForm->DispatchMouseDown(ButtonOf(E->button()), ShiftOf(E->modifiers()) | ButtonsOf(E->buttons()),
                                 PointOf(E->position()), true);
    }
    void mouseMoveEvent(QMouseEvent* E) override {
        FForm->DispatchMouseMove(ShiftOf(E->modifiers()) | ButtonsOf(E->buttons()), PointOf(E->position()));
    }
    void mouseReleaseEvent(QMouseEvent* E) override {
        FForm->DispatchMouseUp(ButtonOf(E->button()), ShiftOf(E->modifiers()) | ButtonsOf(E->buttons()),
                               PointOf(E->position()));
    }
    void leaveEvent(QEvent*) override { FForm->DispatchMouseLeaveWindow(); }
    void wheelEvent(QWheelEvent* E) override {
        // The two wheels are two events: a horizontal turn never scrolls vertically.
        TShiftState shift = ShiftOf(E->modifiers()) | ButtonsOf(E->buttons());
        QPoint delta = E->angleDelta();
        // Delta keeps Qt's unit, eighths of a degree: one notch of a common wheel is 120. A
        // diagonal turn gives two dispatches, the vertical one first.
        if (delta.y()) FForm->DispatchWheel(shift, delta.y(), PointOf(E->position()));
        if (delta.x()) FForm->DispatchWheel(shift | ssHorizontal, delta.x(), PointOf(E->position()));
        E->accept();
    }
    void keyPressEvent(QKeyEvent* E) override { Key(true, *E); }
    void keyReleaseEvent(QKeyEvent* E) override { Key(false, *E); }
    void closeEvent(QCloseEvent* E) override;
    void dragEnterEvent(QDragEnterEvent* E) override {
        bool ok = false;
        FForm->DispatchExternalDrag(0, DragObjectOf(E->mimeData()), PointOf(E->position()), ok);
        E->acceptProposedAction(); // enter is always taken so that moves arrive
    }
    void dragMoveEvent(QDragMoveEvent* E) override {
        bool ok = false;
        FForm->DispatchExternalDrag(1, DragObjectOf(E->mimeData()), PointOf(E->position()), ok);
        if (ok)
            E->acceptProposedAction();
        else
            E->ignore();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override {
        bool ok = false;
        // A leave event carries neither data nor position, so empty ones are passed; the form
        // works from what it stored on enter.
        FForm->DispatchExternalDrag(2, {}, {}, ok);
    }
    void dropEvent(QDropEvent* E) override {
        bool ok = false;
        FForm->DispatchExternalDrag(3, DragObjectOf(E->mimeData()), PointOf(E->position()), ok);
        if (ok) E->acceptProposedAction();
    }
    bool event(QEvent* E) override {
        switch (E->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* te = static_cast<QTouchEvent*>(E);
            std::vector<TTouch> pts;
            // The native window is top-level: window coordinates are its own.
            for (const auto& p : te->points())
                pts.push_back({PointOf(p.scenePosition()), p.id()});
            TTouchAction a = E->type() == QEvent::TouchBegin    ? TTouchAction::Down
                             : E->type() == QEvent::TouchUpdate ? TTouchAction::Move
                             : E->type() == QEvent::TouchEnd    ? TTouchAction::Up
                                                                : TTouchAction::Cancel;
            FForm->DispatchTouch(pts, a, double(te->timestamp()));
            // Accepting the begin is what makes Qt send the later updates and the end, and it
            // keeps Qt from making mouse events of the same touch. DispatchTouch plays the mouse
            // itself.
            E->accept();
            return true;
        }
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: {
            // Taken by the tablet receiver when there is one; otherwise left
            // unaccepted, and Qt delivers the pen as a mouse.
            if (!IsTabletActive()) break;
            auto* t = static_cast<QTabletEvent*>(E);
            // On release the tip is reported as up, whatever buttons() still holds.
            const bool release = E->type() == QEvent::TabletRelease;
            const QPointF g = t->globalPosition();
            const TTabletPoint p =
                TabletPointOf(g.x(), g.y(), t->z(), t->pressure(), t->tangentialPressure(), t->rotation(),
                              t->xTilt(), t->yTilt(), !release && (t->buttons() & Qt::LeftButton),
                              bool(t->buttons() & Qt::RightButton), bool(t->buttons() & Qt::MiddleButton));
            UiApplication::Guard([&] { DeliverTabletPoint(p); });
            E->accept();
            return true;
        }
        case QEvent::WindowActivate:
            // The four window handlers run before QWidget::event gets the event, and the event is
            // passed on to it in each case.
            if (FForm->OnActivate) UiApplication::Guard([&] { FForm->OnActivate(FForm); });
            break;
        case QEvent::WindowDeactivate:
            if (FForm->OnDeactivate) UiApplication::Guard([&] { FForm->OnDeactivate(FForm); });
            break;
        case QEvent::Show:
            if (FForm->OnShow) UiApplication::Guard([&] { FForm->OnShow(FForm); });
            break;
        case QEvent::Hide:
            if (FForm->OnHide) UiApplication::Guard([&] { FForm->OnHide(FForm); });
            break;
        default:
            break;
        }
        return QWidget::event(E);
    }

  private:
    void Key(bool Down, QKeyEvent& E) {
        uint16_t key;
        char32_t ch;
        TShiftState shift;
        TranslateKey(E, key, ch, shift);
        FForm->DispatchKey(Down, key, ch, shift);
    }
    // Takes the local files and the text out of dropped data. Links that are not local files are
    // left out of Files, and null data gives an empty object.
    static TDragObject DragObjectOf(const QMimeData* M) {
        TDragObject d;
        if (!M) return d;
        for (const QUrl& u : M->urls())
            if (u.isLocalFile()) d.Files.push_back(FromQString(u.toLocalFile()));
        if (M->hasText()) d.Data = FromQString(M->text());
        return d;
    }
};

} // namespace

// The state behind a form that needs Qt types or serves only the routing: the window, the drag in
// progress and the touch in progress.
struct TForm::Impl {
    // Becomes null by itself when Qt deletes the widget, so SetOwner, CancelDrag and the
    // destructor can still test it.
    QPointer<TNativeWindow> Window;
    TCanvas Canvas;
    bool Shown = false; // shown at least once (placement applied)
    bool Closing = false;
    // Internal drag.
    bool Dragging = false;
    // The drag came in through the window's Qt drag events. Such a drag is moved and ended by
    // those events, so the mouse and Escape routes leave it alone.
    bool External = false;
    TDragObject Drag;
    // Expires with the source control. Drag.Source is a plain pointer and is called at the end of
    // a drag only while this token lives.
    std::weak_ptr<int> DragSourceAlive;
    TDragOperation DragOperation = TDragOperation::None;
    TUiBitmap DragImage;
    TPointF DragPos;
    // The form under the pointer during an internal drag (a drag leaves the
    // window it began in for another one), and the pointer in its client area.
    TForm* DragOver = nullptr;
    TPointF DragOverPos;
    TPointF LastPointer; // last pointer position seen by the window
    // Touch and gestures.
    std::weak_ptr<int> TouchTargetAlive;
    TControl* TouchTarget = nullptr;
    double TouchStart = 0;
    TPointF TouchStartPos;
    // The largest number of fingers seen in this touch, not the number now down; gestures report
    // it.
    int TouchFingers = 0;
    // The finger distance a zoom is measured from; 0 means that no two fingers have been measured
    // yet.
    float ZoomStartDistance = 0;
    bool Panning = false, Zooming = false, TouchMoved = false, TouchAsMouse = false;
    // The last two positions of a single finger, for the speed it lets go with.
    TPointF PanLast, PanPrev;
    double PanLastMs = 0, PanPrevMs = 0;
};

// Fills, then paints the tree, then the drag image over it. The painter lives only for this call,
// so the canvas is attached to it at the start and must be detached before it goes.
void TNativeWindow::paintEvent(QPaintEvent* E) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.fillRect(E->rect(), ToQColor(FForm->FillColor));
    TCanvas& c = FForm->Internal()->Canvas;
    AttachPainter(c, &p);
    // Tells the canvas which area is being painted; it is emptied again below so that it does not
    // outlast this paint.
    c.Internal()->Dirty = QRectF(E->rect());
    FForm->Root()->PaintTree(c, TMatrix::Identity());
    auto* impl = FForm->Internal();
    if (impl->Dragging && !impl->DragImage.IsEmpty()) {
        // What the canvas still holds back has to come out before the transform and opacity
        // change, or it would be drawn with the drag image's settings and on top of it.
        c.Internal()->Pending.Flush();
        p.resetTransform();
        p.setOpacity(0.75);
        // The image hangs 4 pixels right of and below the pointer; DragMoveTo's repaint areas
        // allow for this offset.
        p.drawImage(QPointF(impl->DragPos.X + 4, impl->DragPos.Y + 4), impl->DragImage.Internal()->Image());
    }
    c.Internal()->Dirty = QRectF();
    DetachPainter(c);
}

// Asks in two steps: OnCloseQuery may refuse, and only if it does not does OnClose choose the
// action, starting from caHide. A form without handlers is therefore hidden and stays alive.
void TNativeWindow::closeEvent(QCloseEvent* E) {
    bool canClose = true;
    if (FForm->OnCloseQuery) UiApplication::Guard([&] { FForm->OnCloseQuery(FForm, canClose); });
    if (!canClose) {
        E->ignore();
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    if (FForm->OnClose) UiApplication::Guard([&] { FForm->OnClose(FForm, action); });
    switch (action) {
    case TCloseAction::caNone:
        E->ignore();
        break;
    case TCloseAction::caMinimize:
        E->ignore();
        showMinimized();
        break;
    case TCloseAction::caFree: {
        E->accept();
        TForm* f = FForm; // forms that free themselves were created with new
        // The deletion waits in the main thread's queue because the window is still inside its own
        // close event. By the time it runs something else may have deleted the form, hence the
        // lookup in AllForms first.
        QueueOnMainThread([f] {
            if (std::find(AllForms.begin(), AllForms.end(), f) != AllForms.end()) delete f;
        });
        break;
    }
    default:
        E->accept();
        break;
    }
}

// --- form ---

TForm::TForm(TForm* AOwner)
    : FOwner(AOwner), FRoot(std::make_unique<TControl>()), FImpl(std::make_unique<Impl>()) {
    // Qt needs its application object before the first widget is made, so this has to stay ahead
    // of the window.
    UiApplication::Initialize();
    FImpl->Window = new TNativeWindow(this);
    FRoot->FForm = this;
    FRoot->SetHitTest(false);
    FRoot->Name = "Root";
    AllForms.push_back(this);
    // Also gives the new window its flags from the border style, icons and form style; the size
    // that follows lays out the root.
    SetOwner(AOwner);
    SetClientSize(640, 480);
}

// The order matters: the drag ends while its controls still exist, other forms then let go of this
// one, the control tree goes next and the native window last.
TForm::~TForm() {
    CancelDrag();
    // A drag begun in another form may be over this one; its target then lies in the tree about to
    // be destroyed.
    for (TForm* f : AllForms)
        if (f->FImpl->DragOver == this) {
            f->FImpl->DragOver = nullptr;
            f->FDragTarget = nullptr;
        }
    // Qt deletes child widgets with their parent. Owned forms are detached first, or their windows
    // would vanish while the forms still use them.
    for (TForm* f : AllForms)
        if (f->FOwner == this) f->SetOwner(nullptr);
    AllForms.erase(std::remove(AllForms.begin(), AllForms.end(), this), AllForms.end());
    // Cleared before the tree goes, so that code run while it is torn down finds no control here,
    // and once more afterwards in case such code set one.
    FCaptured = FHovered = FFocused = FPressed = FDragTarget = nullptr;
    FRoot.reset();
    FCaptured = FHovered = FFocused = FPressed = FDragTarget = nullptr;
    FImpl->TouchTarget = nullptr;
    // Deleting null does nothing, so a window that Qt has already destroyed is fine here.
    delete FImpl->Window.data();
}

const std::vector<TForm*>& TForm::Forms() {
    return AllForms;
}

QWidget* NativeWindowOf(const TForm& F) {
    return F.Internal()->Window.data();
}

namespace {
// Builds the window flags from scratch, so a change of one property needs the others too. A
// ToolWindow with every icon gets a tool window with title, close and minimize, but no maximize:
// that needs a sizeable border.
Qt::WindowFlags FlagsOf(TForm* Owner, TFormBorderStyle B, TBorderIcons I, TFormStyle S) {
    Qt::WindowFlags f =
        (B == TFormBorderStyle::ToolWindow || B == TFormBorderStyle::SizeToolWin) ? Qt::Tool : Qt::Window;
    // Replaces the kind chosen above instead of adding to it: a pop-up is a frameless tool window
    // whatever its border style.
    if (S == TFormStyle::Popup) f = Qt::Tool | Qt::FramelessWindowHint;
    if (B == TFormBorderStyle::None)
        f |= Qt::FramelessWindowHint;
    else {
        // CustomizeWindowHint switches off Qt's default decorations, so the title bar shows only
        // what is asked for here.
        f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (I & biSystemMenu) f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (I & biMinimize) f |= Qt::WindowMinimizeButtonHint;
        if ((I & biMaximize) && (B == TFormBorderStyle::Sizeable || B == TFormBorderStyle::SizeToolWin))
            f |= Qt::WindowMaximizeButtonHint;
    }
    if (S == TFormStyle::StayOnTop) f |= Qt::WindowStaysOnTopHint;
    (void)Owner;
    return f;
}
} // namespace

// Also the way to apply changed window flags: the style setters call it with the owner they
// already have. Qt hides a window whose parent or flags are set, and may move it, so position and
// visibility are noted before and restored after.
void TForm::SetOwner(TForm* AOwner) {
    FOwner = AOwner;
    QWidget* w = FImpl->Window;
    if (!w) return;
    bool vis = w->isVisible();
    QPoint pos = w->pos();
    // An owned window stays above its owner and goes with it.
    w->setParent(AOwner ? AOwner->FImpl->Window.data() : nullptr,
                 FlagsOf(AOwner, FBorderStyle, FBorderIcons, FFormStyle));
    w->move(pos);
    if (vis) w->show();
}

std::string TForm::Caption() const {
    return FromQString(FImpl->Window->windowTitle());
}
void TForm::SetCaption(const std::string& S) {
    FImpl->Window->setWindowTitle(ToQString(S));
}

// The size is set again because the new style decides whether it is fixed; SetClientSize puts on
// or lifts the limits.
void TForm::SetBorderStyle(TFormBorderStyle S) {
    FBorderStyle = S;
    SetOwner(FOwner);
    SetClientSize(ClientWidth(), ClientHeight());
}

void TForm::SetBorderIcons(TBorderIcons I) {
    FBorderIcons = I;
    SetOwner(FOwner);
}

void TForm::SetFormStyle(TFormStyle S) {
    FFormStyle = S;
    SetOwner(FOwner);
}

// An empty bitmap is ignored and the former icon stays.
void TForm::SetIcon(const TUiBitmap& Icon) {
    if (!Icon.IsEmpty()) FImpl->Window->setWindowIcon(QIcon(QPixmap::fromImage(Icon.Internal()->Image())));
}

// Left and Top include the window frame, whereas ClientWidth and ClientHeight leave it out.
int32_t TForm::Left() const {
    return FImpl->Window->pos().x();
}
int32_t TForm::Top() const {
    return FImpl->Window->pos().y();
}
void TForm::SetPosition(int32_t L, int32_t T) {
    FImpl->Window->move(L, T);
}
int32_t TForm::ClientWidth() const {
    return FImpl->Window->width();
}
int32_t TForm::ClientHeight() const {
    return FImpl->Window->height();
}

// Sizes below 1 become 1. For a sizeable window the limits are opened first, since an earlier
// fixed style has set minimum and maximum to one size and resize would be held to it.
void TForm::SetClientSize(int32_t W, int32_t H) {
    QWidget* w = FImpl->Window;
    W = std::max(1, W), H = std::max(1, H);
    bool fixed = FBorderStyle == TFormBorderStyle::Single || FBorderStyle == TFormBorderStyle::ToolWindow;
    if (fixed)
        w->setFixedSize(W, H);
    else {
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(W, H);
    }
    DoResized(); // hidden windows get their resize event only when shown
}

// A visible window can come here twice for one change, from the resize event and from
// SetClientSize, so OnResize must bear being called again with the same size.
void TForm::DoResized() {
    FRoot->SetBounds(0, 0, float(ClientWidth()), float(ClientHeight()));
    if (OnResize) UiApplication::Guard([&] { OnResize(this); });
}

TPointF TForm::ScreenToClient(const TPointF& P) const {
    return PointOf(FImpl->Window->mapFromGlobal(QPointF(P.X, P.Y)));
}

TPointF TForm::ClientToScreen(const TPointF& P) const {
    return PointOf(FImpl->Window->mapToGlobal(QPointF(P.X, P.Y)));
}

// Places the window only on its first showing; later ones leave it where it is. If the wanted
// reference is missing (no main form, no owner, the form itself), no area results and the window
// is not moved.
void TForm::Show() {
    QWidget* w = FImpl->Window;
    if (!FImpl->Shown) {
        FImpl->Shown = true;
        QRect area;
        if (PositionKind == TFormPosition::ScreenCenter) {
            if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry();
        } else if (PositionKind == TFormPosition::MainFormCenter ||
                   PositionKind == TFormPosition::OwnerFormCenter) {
            TForm* ref = PositionKind == TFormPosition::OwnerFormCenter ? FOwner : UiApplication::MainForm();
            // Without a main form the owner serves as reference.
            if (!ref) ref = FOwner;
            if (ref && ref != this) area = ref->FImpl->Window->frameGeometry();
        }
        if (!area.isEmpty()) {
            // Centres by the client size: on a free area of 1920 by 1080 at 0,0 the centre is
            // 959,539, so a 640 by 480 window goes to 639,299.
            QPoint at = area.center() - QPoint(w->width() / 2, w->height() / 2);
            if (PositionKind != TFormPosition::ScreenCenter) {
                int x = at.x(), y = at.y();
                PlaceBesideOthers(x, y);
                at = QPoint(x, y);
            }
            w->move(at);
        }
    }
    w->show();
    KeepStayOnTopFormsAbove(this);
}

// Takes the centred place in AX and AY and changes them only if another window is in the way.
void TForm::PlaceBesideOthers(int& AX, int& AY) const {
    const QPoint ACentred(AX, AY);
    // A window that opens where another one shows goes beside it instead
    // (right, below, left, above, on the screen), else a step down and right
    // of it: two windows never open at one spot.
    QWidget* w = FImpl->Window;
    // The main form's screen sets the limits, so that new windows open where the program is;
    // without a main form it is the primary screen.
    QScreen* screen = nullptr;
    if (TForm* m = UiApplication::MainForm(); m && m != this) screen = m->FImpl->Window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    // Only other visible forms of normal style count as obstacles. The main form is left out, as
    // windows are meant to open over it.
    std::vector<QRect> taken;
    for (TForm* F : AllForms)
        if (F != this && F != UiApplication::MainForm() && F->FFormStyle == TFormStyle::Normal && F->Visible())
            taken.push_back(F->FImpl->Window->frameGeometry());
    // Before the first showing the frame size may not be known yet; the size used is at least the
    // client size.
    const QSize size = w->frameGeometry().size().expandedTo(w->size());
    // A place fits when it lies wholly on the screen and touches none of the taken rectangles.
    // With no screen known, only the second condition counts.
    const auto fits = [&](QPoint P) {
        const QRect r(P, size);
        if (!desk.isEmpty() && !desk.contains(r)) return false;
        return std::none_of(taken.begin(), taken.end(), [&](const QRect& t) { return t.intersects(r); });
    };
    const auto take = [&](QPoint P) {
        AX = P.x();
        AY = P.y();
    };
    if (taken.empty() || fits(ACentred)) return;
    // Along each side of a window, level with it, else as near the first
    // place as the screen lets.
    const auto nearX = [&](int X) {
        // Keeps the left edge where the whole window shows: 640 wide on a desk of 1920 gives at
        // most 1280. The inner max keeps the range valid for a window wider than the desk, which
        // then starts at its left edge.
        return desk.isEmpty() ? X : std::clamp(X, desk.left(), std::max(desk.left(), desk.right() + 1 - size.width()));
    };
    const auto nearY = [&](int Y) {
        return desk.isEmpty() ? Y : std::clamp(Y, desk.top(), std::max(desk.top(), desk.bottom() + 1 - size.height()));
    };
    // The first fitting place wins. With a 400 by 300 window at 600,300 on a desk of 1920 by 1040,
    // a 640 by 480 one goes to 1000,300, right beside it. The first four places line up with that
    // window's corner, the other four stay near the centred place.
    for (const QRect& t : taken)
        for (QPoint p : {QPoint(t.right() + 1, t.top()), QPoint(t.left(), t.bottom() + 1),
                         QPoint(t.left() - size.width(), t.top()), QPoint(t.left(), t.top() - size.height()),
                         QPoint(t.right() + 1, nearY(ACentred.y())), QPoint(nearX(ACentred.x()), t.bottom() + 1),
                         QPoint(t.left() - size.width(), nearY(ACentred.y())),
                         QPoint(nearX(ACentred.x()), t.top() - size.height())})
            if (fits(p)) return take(p);
    QPoint p = ACentred;
    // Repeats because a step may land on the corner of a window already checked. Windows at
    // 639,299 and 671,331 send a third one to 703,363. It ends because the place only moves down
    // and right and so meets each corner at most once.
    for (bool moved = true; moved;) {
        moved = false;
        for (const QRect& t : taken)
            if (t.topLeft() == p) {
                p += QPoint(32, 32);
                moved = true;
            }
    }
    take(p);
}

void TForm::KeepStayOnTopFormsAbove(TForm* ARaised) {
    // Without a window manager nothing honours the stay-on-top hint: the
    // window mapped or raised last covers the others. So a window that came
    // up lifts the stay-on-top ones back over it. Pop-ups stay above all.
    if (UiApplication::IsHeadless() || !ARaised || ARaised->FFormStyle != TFormStyle::Normal) return;
    // Each raise goes above the one before, so among several stay-on-top forms the one created
    // last ends up highest.
    for (TForm* F : AllForms)
        if (F != ARaised && F->FFormStyle == TFormStyle::StayOnTop && F->Visible()) F->FImpl->Window->raise();
}

void TForm::Hide() {
    FImpl->Window->hide();
}
// Hides first, then gives up the system window; the form, its controls and the widget object live
// on.
void TForm::HideAndRelease() {
    FImpl->Window->hide();
    static_cast<TNativeWindow*>(FImpl->Window)->Release();
}
bool TForm::Visible() const {
    return FImpl->Window->isVisible();
}

// Changes only the full-screen bit, so a maximized window is maximized again when it leaves full
// screen.
void TForm::SetFullScreen(bool V) {
    QWidget* w = FImpl->Window;
    w->setWindowState(V ? (w->windowState() | Qt::WindowFullScreen)
                        : (w->windowState() & ~Qt::WindowFullScreen));
}

bool TForm::FullScreen() const {
    return (FImpl->Window->windowState() & Qt::WindowFullScreen) != 0;
}

bool TForm::Minimized() const {
    return (FImpl->Window->windowState() & Qt::WindowMinimized) != 0;
}

// Full screen would win over maximized, so it is taken off in the same step.
void TForm::Maximize() {
    QWidget* w = FImpl->Window;
    w->setWindowState((w->windowState() & ~Qt::WindowFullScreen) | Qt::WindowMaximized);
}

void TForm::BringToFront() {
    if (UiApplication::IsHeadless()) return; // the offscreen platform only complains
    FImpl->Window->raise();
    KeepStayOnTopFormsAbove(this);
}

void TForm::Activate() {
    FImpl->Window->activateWindow();
    FImpl->Window->setFocus();
}

bool TForm::Active() const {
    return FImpl->Window->isActiveWindow();
}

// Runs through closeEvent, so the form's handlers are asked and the window may still be open
// afterwards.
void TForm::Close() {
    FImpl->Window->close();
}

void TForm::Invalidate() {
    FImpl->Window->update();
}

void TForm::InvalidateRect(const TRectF& R) {
    // Widened to whole pixels so that no edge is left stale: 10.2 to 20.5 becomes 10 to 21. An
    // empty area asks for nothing.
    QRect r = ToQRect(R).toAlignedRect();
    if (!r.isEmpty()) FImpl->Window->update(r);
}

void TForm::RepaintNow() {
    // The window's pending update, not a repaint of all of it: only the
    // areas asked for are painted.
    QCoreApplication::sendPostedEvents(FImpl->Window, QEvent::UpdateRequest);
}

// Paints the form into a bitmap of its client size, without the drag image. If the scene cannot
// begin, the bitmap has the new size but nothing of the form in it.
void TForm::PaintTo(TUiBitmap& Bitmap) {
    Bitmap.SetSize(ClientWidth(), ClientHeight());
    TCanvas& c = Bitmap.Canvas();
    if (!c.BeginScene()) return;
    c.Clear(FillColor);
    FRoot->PaintTree(c, TMatrix::Identity());
    c.EndScene();
}

// --- routing ---

void TForm::NodeHidden(TControl* C) {
    // A hidden control still exists and can be told that the pointer left, which NodeRemoved does
    // not do. While a control holds the capture no leave is sent; the pointers are just dropped.
    bool inside = false;
    for (TControl* p = FHovered; p && !inside; p = p->Parent())
        inside = p == C;
    if (inside && !FCaptured) {
        // Hover is cleared before the handler runs, so that code in it already sees the new state.
        TControl* old = std::exchange(FHovered, nullptr);
        old->SetMouseOverInternal(false);
        UiApplication::Guard([&] { old->DoMouseLeave(); });
    }
    NodeRemoved(C);
}

// Forgets every pointer to C or to a control below it and calls no handler. The search climbs the
// parent links, so it has to run while C's subtree is still linked.
void TForm::NodeRemoved(TControl* C) {
    auto inside = [C](TControl* N) {
        for (TControl* p = N; p; p = p->Parent())
            if (p == C) return true;
        return false;
    };
    if (inside(FCaptured)) FCaptured = nullptr;
    if (inside(FHovered)) FHovered = nullptr;
    if (inside(FFocused)) FFocused = nullptr;
    if (inside(FPressed)) FPressed = nullptr;
    // A drag begun in another window may be over this one.
    for (TForm* f : AllForms)
        if (f->FImpl->DragOver == this && inside(f->FDragTarget)) f->FDragTarget = nullptr;
    if (inside(FImpl->TouchTarget)) FImpl->TouchTarget = nullptr;
    // The drag itself goes on without its source; only the pointer is dropped.
    if (FImpl->Dragging && inside(FImpl->Drag.Source)) FImpl->Drag.Source = nullptr;
}

void TForm::SetCaptured(TControl* C) {
    FCaptured = C;
}

// FFocused changes before either control hears of it. The one losing focus may move the focus
// again or destroy C, so C is told only if it still has the focus then.
void TForm::SetFocused(TControl* C) {
    if (C == FFocused) return;
    TControl* old = FFocused;
    FFocused = C;
    if (old) UiApplication::Guard([&] { old->FocusChanged(false); });
    if (C && FFocused == C) UiApplication::Guard([&] { C->FocusChanged(true); });
}

// The nearest control from the captured or hovered one upwards that names a cursor decides; if
// none does, the default shows. A drag overrides them all, with crNo where nothing would take the
// drop.
void TForm::UpdateCursor() {
    TCursor c = TCursor::crDefault;
    for (TControl* n = FCaptured ? FCaptured : FHovered; n; n = n->Parent())
        if (n->Cursor() != TCursor::crDefault) {
            c = n->Cursor();
            break;
        }
    if (FImpl->Dragging) c = FImpl->DragOperation == TDragOperation::None ? TCursor::crNo : TCursor::crDrag;
    // The window's cursor is touched only on a change, as this runs on every mouse move.
    if (c != FCurrentCursor) {
        FCurrentCursor = c;
        FImpl->Window->setCursor(ToQtCursor(c));
    }
}

// While a control holds the capture, hover is frozen; the release catches up with it. The old
// control hears of the leave before the new one hears of the enter.
void TForm::UpdateHover(const TPointF& P) {
    if (FCaptured) return;
    TControl* n = FRoot->ObjectAtPoint(P);
    if (n == FHovered) return;
    TControl* old = FHovered;
    FHovered = n;
    if (old) {
        old->SetMouseOverInternal(false);
        UiApplication::Guard([&] { old->DoMouseLeave(); });
    }
    // The leave handler may have destroyed the new node.
    if (n && FHovered == n) {
        n->SetMouseOverInternal(true);
        UiApplication::Guard([&] { n->DoMouseEnter(); });
    }
}

TControl* TForm::PressTargetAt(TControl* Hit, const TPointF& P) {
    // The nearest node that redirects presses may send this one elsewhere.
    for (TControl* f = Hit; f; f = f->Parent()) {
        // Each control asked gets the point in its own coordinates. Naming Hit itself counts as no
        // answer, and the climb goes on.
        const TPointF l = f->AbsoluteToLocal(P);
        TControl* r = f->PressTarget(Hit, l.X, l.Y);
        if (r && r != Hit) return r;
    }
    return Hit;
}

void TForm::DispatchMouseDown(TMouseButton Button, TShiftState Shift, const TPointF& P, bool DoubleClick) {
    // OnMouseInput sees presses in window coordinates before any routing, even those a drag
    // swallows below.
    if (OnMouseInput)
        UiApplication::Guard([&] {
            OnMouseInput(this, TMouseInputKind::Down, Button,
                         Shift | (DoubleClick ? TShiftState(ssDouble) : TShiftState(0)), P, 0);
        });
    if (FImpl->Dragging) return;
    FImpl->LastPointer = P;
    UpdateHover(P);
    // A captured control gets the press wherever it falls, and redirection is skipped for it.
    TControl* t = FCaptured ? FCaptured : FRoot->ObjectAtPoint(P);
    if (!t) return;
    if (!FCaptured) t = PressTargetAt(t, P);
    // Lets the code below notice when a focus or mouse handler has destroyed the control.
    auto alive = t->AliveToken();
    // Captured before MouseDown runs, so that the handler can still give the capture up or hand it
    // on.
    if (t->AutoCapture()) FCaptured = t;
    FPressed = t;
    // Focus goes to the nearest focusable control from the target upwards. If there is none, the
    // focus stays where it was.
    for (TControl* f = t; f; f = f->Parent())
        if (f->CanFocus) {
            SetFocused(f);
            break;
        }
    if (alive.expired()) return;
    TPointF l = t->AbsoluteToLocal(P);
    // The pressed button is added here because callers need not pass it: touch sends only ssTouch.
    Shift |= ButtonFlag(Button);
    if (DoubleClick) Shift |= ssDouble;
    UiApplication::Guard([&] { t->MouseDown(Button, Shift, l.X, l.Y); });
    // Qt sends the double click in place of the second press, so the control gets MouseDown for it
    // first and then DblClick.
    if (DoubleClick && !alive.expired()) UiApplication::Guard([&] { t->DblClick(); });
    UpdateCursor();
}

TPointF TForm::PointerPosition() const {
    return FImpl->LastPointer;
}

void TForm::DispatchMouseMove(TShiftState Shift, const TPointF& P) {
    if (OnMouseInput)
        UiApplication::Guard(
            [&] { OnMouseInput(this, TMouseInputKind::Move, TMouseButton::mbLeft, Shift, P, 0); });
    FImpl->LastPointer = P;
    // An internal drag takes every move; no control gets MouseMove until it ends.
    if (FImpl->Dragging && !FImpl->External) {
        DragMoveTo(P);
        return;
    }
    UpdateHover(P);
    TControl* t = FCaptured ? FCaptured : FHovered;
    if (t) {
        TPointF l = t->AbsoluteToLocal(P);
        UiApplication::Guard([&] { t->MouseMove(Shift, l.X, l.Y); });
    }
    UpdateCursor();
}

void TForm::DispatchMouseUp(TMouseButton Button, TShiftState Shift, const TPointF& P) {
    if (OnMouseInput)
        UiApplication::Guard([&] { OnMouseInput(this, TMouseInputKind::Up, Button, Shift, P, 0); });
    if (FImpl->Dragging && !FImpl->External) {
        // Brings the drag to the point of release if no move did, so that target and operation
        // belong to that point.
        if (!(P == FImpl->DragPos)) DragMoveTo(P);
        // Target, data and verdict are copied and the drag is marked as over before any handler
        // runs; a CancelDrag called from one of them then does nothing.
        TControl* target = FDragTarget;
        TDragObject data = FImpl->Drag;
        bool accepted = FImpl->DragOperation != TDragOperation::None;
        FImpl->Dragging = false;
        FDragTarget = nullptr;
        if (target && accepted) {
            // The target may lie in another form, so the point in that form's client area is used
            // and not P, which belongs to this window.
            TPointF l = target->AbsoluteToLocal(FImpl->DragOverPos);
            UiApplication::Guard([&] { target->DragDrop(data, l); });
        } else if (target)
            UiApplication::Guard([&] { target->DragLeave(); });
        // The source hears last, after the drop. NodeRemoved does not reach the copied pointer, so
        // the token tells whether the source survived the drop.
        if (data.Source && !FImpl->DragSourceAlive.expired())
            UiApplication::Guard([&] { data.Source->DragEnd(); });
        FImpl->DragImage.SetSize(0, 0);
        // Any form may have shown signs of the drag, not only the one it ended in.
        for (TForm* f : AllForms)
            f->Invalidate();
        FCaptured = nullptr;
        UpdateHover(P);
        UpdateCursor();
        return;
    }
    // The captured control gets its release even when the pointer is outside it. Capture and press
    // are cleared first, so MouseUp runs without them.
    TControl* t = FCaptured ? FCaptured : FRoot->ObjectAtPoint(P);
    FCaptured = nullptr;
    FPressed = nullptr;
    if (t) {
        TPointF l = t->AbsoluteToLocal(P);
        // The shift state of a release describes what is still held, so the released button is
        // taken out.
        UiApplication::Guard([&] { t->MouseUp(Button, Shift & ~ButtonFlag(Button), l.X, l.Y); });
    }
    UpdateHover(P);
    UpdateCursor();
}

void TForm::DispatchMouseLeaveWindow() {
    // A captured control or a drag keeps following the pointer outside the window, so nothing is
    // left yet.
    if (FCaptured || FImpl->Dragging) return;
    if (TControl* old = FHovered) {
        FHovered = nullptr;
        old->SetMouseOverInternal(false);
        UiApplication::Guard([&] { old->DoMouseLeave(); });
    }
    UpdateCursor();
}

void TForm::DispatchWheel(TShiftState Shift, int32_t Delta, const TPointF& P) {
    if (OnMouseInput)
        UiApplication::Guard(
            [&] { OnMouseInput(this, TMouseInputKind::Wheel, TMouseButton::mbLeft, Shift, P, Delta); });
    TControl* t = FRoot->ObjectAtPoint(P);
    bool handled = false;
    // Not handled by the node under the pointer: its parents get the turn.
    while (t && !handled) {
        auto alive = t->AliveToken();
        // Read before the call, since t may be gone after it. If it is, the climb stops rather
        // than trust a parent that may have gone with it.
        TControl* parent = t->Parent();
        UiApplication::Guard([&] { t->MouseWheel(Shift, Delta, handled); });
        if (alive.expired()) break;
        t = parent;
    }
}

void TForm::DispatchKey(bool Down, uint16_t Key, char32_t KeyChar, TShiftState Shift) {
    // Escape (27) ends an internal drag and goes no further: neither the focused control nor
    // OnKeyDown sees it.
    if (Down && Key == 27 && FImpl->Dragging && !FImpl->External) {
        CancelDrag();
        return;
    }
    TControl* t = FFocused;
    // The key climbs from the focused control through its parents as long as Key or KeyChar is
    // non-zero, and then reaches the form's own handler on the same condition. An event with
    // neither reaches nobody.
    while (t && (Key || KeyChar)) {
        auto alive = t->AliveToken();
        TControl* parent = t->Parent();
        UiApplication::Guard([&] { Down ? t->KeyDown(Key, KeyChar, Shift) : t->KeyUp(Key, KeyChar, Shift); });
        if (alive.expired()) return;
        t = parent;
    }
    if (Down && (Key || KeyChar) && OnKeyDown)
        UiApplication::Guard([&] { OnKeyDown(this, Key, KeyChar, Shift); });
    if (!Down && (Key || KeyChar) && OnKeyUp)
        UiApplication::Guard([&] { OnKeyUp(this, Key, KeyChar, Shift); });
}

// --- touch and gestures ---

namespace {
// The interactive-gesture flag a node must hold to take a gesture; 0: every node takes it.
TInteractiveGestures GestureFlagOf(TInteractiveGesture G) {
    switch (G) {
    case TInteractiveGesture::Pan:
        return igPan;
    case TInteractiveGesture::Zoom:
        return igZoom;
    case TInteractiveGesture::LongHold:
        return igLongTap;
    case TInteractiveGesture::DoubleTap:
        return igDoubleTap;
    default:
        return 0;
    }
}
} // namespace

// Offers the gesture to the touched control and then to its parents until one handles it. Controls
// without the needed flag are passed over, so a pan on a button can reach the scrolling area
// around it if only that has igPan.
void TForm::DeliverGesture(const TGestureEventInfo& AbsInfo, const TPointF& AbsPoint) {
    TControl* t = FImpl->TouchTarget;
    const TInteractiveGestures need = GestureFlagOf(AbsInfo.GestureID);
    bool handled = false;
    while (t && !handled) {
        TControl* parent = t->Parent();
        if (need && !(t->InteractiveGestures & need)) {
            t = parent;
            continue;
        }
        // A fresh copy for each control, so that neither the local point nor a handler's changes
        // carry over to the parent.
        TGestureEventInfo info = AbsInfo;
        info.Location = t->AbsoluteToLocal(AbsPoint);
        auto alive = t->AliveToken();
        UiApplication::Guard([&] { t->DoGesture(info, handled); });
        if (alive.expired()) break;
        t = parent;
    }
}

// Serves one touch event in three ways, in this order: as a left-button mouse while only one
// finger has been used, as raw points to the touched control, and as gestures through
// DeliverGesture. Down sets up the state, Move recognises pan and zoom, and Up or Cancel closes
// and resets it. The target stays the control first touched, wherever the fingers go.
void TForm::DispatchTouch(const std::vector<TTouch>& Touches, TTouchAction Action, double TimeMs) {
    constexpr float MoveSlop = 10;     // pixels before a touch counts as moving
    constexpr double LongHoldMs = 500; // a still touch held this long is a long hold
    auto& s = *FImpl;
    if (Touches.empty()) return;
    TPointF first = Touches[0].Location;
    if (Action == TTouchAction::Down) {
        // Fingers and their gestures go where a press there would go.
        s.TouchTarget = FRoot->ObjectAtPoint(first);
        if (s.TouchTarget) s.TouchTarget = PressTargetAt(s.TouchTarget, first);
        s.TouchStart = TimeMs;
        s.TouchStartPos = first;
        s.TouchFingers = int(Touches.size());
        s.Panning = s.Zooming = s.TouchMoved = false;
        // One finger doubles as the left button. The flag goes off with the second finger and does
        // not come back within this touch.
        s.TouchAsMouse = Touches.size() == 1;
        s.PanLast = s.PanPrev = first;
        s.PanLastMs = s.PanPrevMs = TimeMs;
        if (s.TouchAsMouse) DispatchMouseDown(TMouseButton::mbLeft, ssTouch, first, false);
    }
    s.TouchFingers = std::max<int>(s.TouchFingers, int(Touches.size()));
    if (Touches.size() > 1 && s.TouchAsMouse) {
        // A second finger turns the press into a gesture: the pointer lets go.
        s.TouchAsMouse = false;
        DispatchMouseUp(TMouseButton::mbLeft, ssTouch, first);
    }
    // Read again here because the mouse handlers just called may have destroyed the target, in
    // which case NodeRemoved has cleared it.
    if (TControl* t = s.TouchTarget) {
        std::vector<TTouch> local = Touches;
        for (auto& p : local)
            p.Location = t->AbsoluteToLocal(p.Location);
        UiApplication::Guard([&] { t->Touch(local, Action); });
    }
    auto dist = [](TPointF a, TPointF b) { return std::hypot(a.X - b.X, a.Y - b.Y); };
    TGestureEventInfo g;
    g.Fingers = s.TouchFingers;
    if (Action == TTouchAction::Move) {
        if (s.TouchAsMouse) DispatchMouseMove(ssTouch | ssLeft, first);
        if (Touches.size() >= 2) {
            float d = dist(Touches[0].Location, Touches[1].Location);
            TPointF mid{(Touches[0].Location.X + Touches[1].Location.X) / 2,
                        (Touches[0].Location.Y + Touches[1].Location.Y) / 2};
            // The first move with two fingers only sets the starting distance. From 100 pixels,
            // 108 is still no zoom; 111 differs by more than 10 and begins one, with gfBegin on
            // that event alone.
            if (!s.Zooming && s.ZoomStartDistance == 0) s.ZoomStartDistance = d;
            if (!s.Zooming && std::fabs(d - s.ZoomStartDistance) > MoveSlop) {
                s.Zooming = s.TouchMoved = true;
                g.Flags = gfBegin;
            }
            if (s.Zooming) {
                g.GestureID = TInteractiveGesture::Zoom;
                // The distance between the fingers now, not its change; the angle is that of the
                // line from first to second finger, in radians.
                g.Distance = int32_t(std::lround(d));
                g.Angle = std::atan2(Touches[1].Location.Y - Touches[0].Location.Y,
                                     Touches[1].Location.X - Touches[0].Location.X);
                DeliverGesture(g, mid);
            }
        } else if (dist(first, s.TouchStartPos) > MoveSlop || s.Panning) {
            // Reached with one finger past the slop, or once panning. From 100,100 a move to
            // 106,108 is exactly 10 away and does nothing; 109,112 is 15 away and begins the pan.
            // After that every move counts, even back near the start.
            s.PanPrev = s.PanLast, s.PanPrevMs = s.PanLastMs;
            s.PanLast = first, s.PanLastMs = TimeMs;
            if (!s.Panning) g.Flags = gfBegin;
            s.Panning = s.TouchMoved = true;
            g.GestureID = TInteractiveGesture::Pan;
            g.Distance = int32_t(std::lround(dist(first, s.TouchStartPos)));
            DeliverGesture(g, first);
        }
    } else if (Action == TTouchAction::Up || Action == TTouchAction::Cancel) {
        if (s.TouchAsMouse) DispatchMouseUp(TMouseButton::mbLeft, ssTouch, first);
        // A cancelled touch lets the mouse button go above but sends no gesture.
        if (Action == TTouchAction::Up) {
            if (s.Panning || s.Zooming) {
                g.GestureID = s.Zooming ? TInteractiveGesture::Zoom : TInteractiveGesture::Pan;
                if (s.Panning && !s.Zooming) {
                    // A finger that lets go while moving hands its speed on, so
                    // that what it dragged can glide on.
                    constexpr float InertiaMinSpeed = 50; // pixels per second
                    // Speed comes from the last two positions only: 12 pixels in 16 ms are 750
                    // pixels per second, well over the limit. Two positions with the same time
                    // give no speed and no inertia event.
                    double dt = (s.PanLastMs - s.PanPrevMs) / 1000;
                    if (dt > 0) {
                        g.InertiaVector = {float((s.PanLast.X - s.PanPrev.X) / dt),
                                           float((s.PanLast.Y - s.PanPrev.Y) / dt)};
                        if (std::hypot(g.InertiaVector.X, g.InertiaVector.Y) >= InertiaMinSpeed) {
                            g.Flags = gfInertia;
                            g.Distance = int32_t(std::lround(dist(first, s.TouchStartPos)));
                            DeliverGesture(g, first);
                        }
                    }
                }
                // The end is sent after any inertia event, so a control hears of the speed while
                // the gesture is still open.
                g.Flags = gfEnd;
                DeliverGesture(g, first);
            } else if (!s.TouchMoved) {
                // Told apart only when the finger lifts: 180 ms gives a short hold, 620 ms a long
                // one. It is delivered at the point first touched. Two still fingers end here too;
                // Fingers then says 2.
                g.GestureID = TimeMs - s.TouchStart >= LongHoldMs ? TInteractiveGesture::LongHold
                                                                  : TInteractiveGesture::ShortHold;
                DeliverGesture(g, s.TouchStartPos);
            }
        }
        // Back to the resting state; the zero distance lets the next zoom measure its own start.
        s.TouchTarget = nullptr;
        s.ZoomStartDistance = 0;
        s.TouchFingers = 0;
        s.TouchAsMouse = false;
    }
}

// --- drag and drop ---

bool TForm::IsDragging() const {
    return FImpl->Dragging;
}

// A drag whose only content is the control itself.
void TForm::BeginInternalDrag(TControl* Source, const TUiBitmap* Image) {
    if (!Source) return;
    TDragObject d;
    d.Source = Source;
    BeginDrag(d, Image);
}

void TForm::BeginDrag(const TDragObject& Data, const TUiBitmap* Image) {
    // A form carries one drag at a time; a second request is ignored and the first goes on.
    if (FImpl->Dragging) return;
    FImpl->Dragging = true;
    FImpl->External = false;
    FImpl->Drag = Data;
    FImpl->DragSourceAlive = Data.Source ? Data.Source->AliveToken() : std::weak_ptr<int>();
    FImpl->DragOperation = TDragOperation::None;
    FImpl->DragImage.SetSize(0, 0);
    if (Image && !Image->IsEmpty()) FImpl->DragImage.Assign(*Image);
    // The drag takes over the pointer, so the control that began it gets no more mouse moves and
    // no MouseUp; DragEnd tells it that the drag is over.
    FCaptured = nullptr;
    FDragTarget = nullptr;
    // Starts at the last known pointer position. A release on that very spot finds no target yet,
    // so nothing is dropped and only the source is told.
    FImpl->DragPos = FImpl->LastPointer;
}

// Ends a drag without a drop: the target gets DragLeave and a living source of an internal drag
// gets DragEnd. The flag is cleared first, so a call from one of these handlers returns at once.
// External is left set; the leave phase clears it.
void TForm::CancelDrag() {
    if (!FImpl->Dragging) return;
    FImpl->Dragging = false;
    if (TControl* t = FDragTarget) {
        FDragTarget = nullptr;
        UiApplication::Guard([&] { t->DragLeave(); });
    }
    if (!FImpl->External && FImpl->Drag.Source && !FImpl->DragSourceAlive.expired())
        UiApplication::Guard([&] { FImpl->Drag.Source->DragEnd(); });
    FImpl->DragImage.SetSize(0, 0);
    if (FImpl->Window) FImpl->Window->update();
}

void TForm::DragMoveTo(const TPointF& P) {
    if (!FImpl->DragImage.IsEmpty()) {
        // Repaints where the image was and where it will be. Drawn 4 pixels off the pointer, an
        // image 32 wide at x 100 covers 104 to 136; the area from 100 to 140 holds it with room to
        // spare.
        TRectF old{FImpl->DragPos.X, FImpl->DragPos.Y, FImpl->DragPos.X + FImpl->DragImage.Width() + 8,
                   FImpl->DragPos.Y + FImpl->DragImage.Height() + 8};
        InvalidateRect(old);
        InvalidateRect({P.X, P.Y, P.X + FImpl->DragImage.Width() + 8, P.Y + FImpl->DragImage.Height() + 8});
    }
    FImpl->DragPos = P;
    // The pointer stays grabbed by this window; the window under it takes
    // the drag: outside this window, or inside it where another window (a
    // floating panel) lies over it.
    TForm* over = this;
    TPointF at = P;
    // Looking up the widget at a point needs a full QApplication and a window on screen; otherwise
    // the drag stays within this form.
    if (FImpl->Window && FImpl->Window->isVisible() && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QPoint g = FImpl->Window->mapToGlobal(QPointF(P.X, P.Y)).toPoint();
        // The widget found may be a child, so the climb goes to the first native window. Its form
        // is taken only if it is in AllForms; failing that, this form keeps the drag.
        for (QWidget* w = QApplication::widgetAt(g); w; w = w->parentWidget())
            if (auto* n = dynamic_cast<TNativeWindow*>(w)) {
                const auto f = std::find_if(AllForms.begin(), AllForms.end(),
                                            [n](TForm* F) { return F->FImpl->Window == n; });
                if (f != AllForms.end()) {
                    over = *f;
                    at = PointOf(n->mapFromGlobal(QPointF(g)));
                }
                break;
            }
    }
    // Set before any handler runs: NodeRemoved in the other form finds this drag's target through
    // DragOver.
    FImpl->DragOver = over;
    FImpl->DragOverPos = at;
    TControl* t = over->FRoot->ObjectAtPoint(at);
    // On a change of control the old one gets DragLeave before the new one gets DragEnter, and the
    // old verdict is dropped so that it cannot count for the new target.
    if (t != FDragTarget) {
        if (TControl* old = FDragTarget) {
            FDragTarget = nullptr;
            UiApplication::Guard([&] { old->DragLeave(); });
        }
        FDragTarget = t;
        FImpl->DragOperation = TDragOperation::None;
        if (t) UiApplication::Guard([&] { t->DragEnter(FImpl->Drag, t->AbsoluteToLocal(at)); });
    }
    // Read anew, since DragEnter may have removed the target.
    if ((t = FDragTarget)) {
        // Starts as None on every move, so a control has to accept again each time; staying silent
        // means no drop.
        TDragOperation op = TDragOperation::None;
        TPointF l = t->AbsoluteToLocal(at);
        UiApplication::Guard([&] { t->DragOver(FImpl->Drag, l, op); });
        FImpl->DragOperation = op;
    } else
        FImpl->DragOperation = TDragOperation::None;
    UpdateCursor();
}

// The phases of a drag that Qt reports: 0 enter, 1 move, 2 leave, 3 drop. Accepted tells Qt
// whether a drop would be taken, or after phase 3 whether it was. Moves, leaves and drops count
// only after an enter was taken.
void TForm::DispatchExternalDrag(int32_t Phase, const TDragObject& Data, const TPointF& P, bool& Accepted) {
    Accepted = false;
    switch (Phase) {
    case 0: // enter
        // While a drag is already running here, an entering one is refused and its later phases
        // are ignored unless External is set.
        if (FImpl->Dragging) return;
        FImpl->Dragging = FImpl->External = true;
        FImpl->Drag = Data;
        FImpl->DragOperation = TDragOperation::None;
        FDragTarget = nullptr;
        DragMoveTo(P);
        break;
    case 1: // move
        if (!FImpl->External) return;
        DragMoveTo(P);
        break;
    case 2: // leave
        if (!FImpl->External) return;
        CancelDrag();
        FImpl->External = false;
        return;
    case 3: { // drop
        if (!FImpl->External) return;
        // The data of the drop replaces that of the enter, so a late DragMoveTo already shows the
        // target what will be dropped.
        FImpl->Drag = Data;
        if (!(P == FImpl->DragPos)) DragMoveTo(P);
        TControl* t = FDragTarget;
        // The verdict of the last DragOver decides between DragDrop and DragLeave; the flags are
        // cleared before either runs.
        bool ok = FImpl->DragOperation != TDragOperation::None;
        FImpl->Dragging = FImpl->External = false;
        FDragTarget = nullptr;
        if (t && ok)
            UiApplication::Guard([&] { t->DragDrop(Data, t->AbsoluteToLocal(P)); });
        else if (t)
            UiApplication::Guard([&] { t->DragLeave(); });
        Accepted = t && ok;
        UpdateCursor();
        return;
    }
    }
    // Enter and move answer with the verdict that DragMoveTo has just obtained.
    Accepted = FImpl->DragOperation != TDragOperation::None;
}

} // namespace tarvo
