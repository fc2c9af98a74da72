/*
 * Wraps a Qt OpenGL window so that painting, mouse and key events reach the owner through its
 * callbacks, while the owner's methods steer the window. Qt drives the flow: RequestPaint only
 * schedules a paint, and paintGL later runs the callback with the context current. The frame
 * program lives beside the window and has to be released while that context still exists.
 */
#include "platform/gl/uGLWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLWindow>
#include <QScreen>

#include <algorithm>
#include <cstring>

#include "platform/gl/uGLPrivate.h"

namespace tarvo {

struct TGLWindow::Impl : public QOpenGLWindow {
    explicit Impl(TGLWindow& AOwner) : Owner(AOwner) {
        // The format must be set before Qt creates the context; a later change would not reach it.
        setFormat(GLSurfaceFormat(TGLProfile::Compatibility));
    }
    void paintGL() override {
        const float scale = static_cast<float>(devicePixelRatio());
        const auto pw = static_cast<int32_t>(width() * scale), ph = static_cast<int32_t>(height() * scale);
        if (Owner.OnPaint)
            Owner.OnPaint(pw, ph, scale);
        else
            Owner.DrawFrame(nullptr, 0, 0, pw, ph, scale);
        // Counted after the drawing, so Grab still refuses during the very first paint.
        ++Paints;
    }
    void Mouse(QMouseEvent* E) {
        // The size check also keeps the divisions below from dividing by zero.
        if (!Owner.OnMouse || width() <= 0 || height() <= 0) return;
        const QPointF p = E->position();
        // While a button is held, Qt reports positions outside the window too. In a window 800
        // wide, x = -20 becomes 0 and x = 900 becomes 1. On a release buttons() no longer holds
        // the released button, so letting go of the last one reports false.
        Owner.OnMouse(std::clamp(static_cast<float>(p.x() / width()), 0.0f, 1.0f),
                      std::clamp(static_cast<float>(p.y() / height()), 0.0f, 1.0f),
                      E->buttons() != Qt::NoButton);
    }
    void mouseMoveEvent(QMouseEvent* E) override { Mouse(E); }
    void mousePressEvent(QMouseEvent* E) override { Mouse(E); }
    void mouseReleaseEvent(QMouseEvent* E) override { Mouse(E); }
    void mouseDoubleClickEvent(QMouseEvent* E) override {
        // Qt delivers the second press of a double click as this event, so it must be passed on as
        // a press as well.
        Mouse(E);
        if (Owner.OnDoubleClick) Owner.OnDoubleClick();
    }
    void keyPressEvent(QKeyEvent* E) override {
        if (Owner.OnKey) Owner.OnKey(E->text().toStdString());
    }

    TGLWindow& Owner;
    TGLFrameProgram Program;
    int64_t Paints = 0;
};

TGLWindow::TGLWindow() : FImpl(std::make_unique<Impl>(*this)) {}

TGLWindow::~TGLWindow() {
    // A window that Qt has not initialised yet has no context, and then there is nothing to
    // release. Otherwise the context is made current first, because GL objects can only be deleted
    // in a current context.
    if (FImpl->context()) {
        FImpl->makeCurrent();
        FImpl->Program.Release(FImpl->context()->extraFunctions());
        FImpl->doneCurrent();
    }
}

void TGLWindow::SetTitle(const std::string& ATitle) {
    FImpl->setTitle(QString::fromStdString(ATitle));
}

void TGLWindow::SetClientSize(int32_t W, int32_t H) {
    FImpl->resize(W, H);
}

int32_t TGLWindow::ClientWidth() const {
    return FImpl->width();
}

int32_t TGLWindow::ClientHeight() const {
    return FImpl->height();
}

void TGLWindow::Show(bool AFullScreen, int32_t AScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // An index outside the list, -1 included, leaves the window on the screen it already has.
    if (AScreen >= 0 && AScreen < screens.size()) FImpl->setScreen(screens[AScreen]);
    if (AFullScreen)
        FImpl->showFullScreen();
    else
        FImpl->showNormal();
}

void TGLWindow::Hide() {
    FImpl->hide();
}

bool TGLWindow::Shown() const {
    return FImpl->isVisible();
}

void TGLWindow::SetGeometry(int32_t X, int32_t Y, int32_t W, int32_t H) {
    FImpl->setGeometry(X, Y, W, H);
}

int32_t TGLWindow::Left() const {
    return FImpl->x();
}

int32_t TGLWindow::Top() const {
    return FImpl->y();
}

void TGLWindow::SetFullScreen(bool AFullScreen) {
    if (AFullScreen)
        FImpl->showFullScreen();
    else
        FImpl->showNormal();
}

bool TGLWindow::FullScreen() const {
    return FImpl->windowStates().testFlag(Qt::WindowFullScreen);
}

void TGLWindow::SetStayOnTop(bool AOnTop) {
    FImpl->setFlag(Qt::WindowStaysOnTopHint, AOnTop);
}

void TGLWindow::SetCursorVisible(bool AVisible) {
    FImpl->setCursor(AVisible ? Qt::ArrowCursor : Qt::BlankCursor);
}

void TGLWindow::RequestPaint() {
    FImpl->update();
}

int64_t TGLWindow::Paints() const {
    return FImpl->Paints;
}

void TGLWindow::DrawFrame(const uint8_t* ARGBA, int32_t W, int32_t H, int32_t AViewW, int32_t AViewH,
                          float AZoom) {
    // Without a context the call does nothing.
    if (QOpenGLContext* c = FImpl->context())
        FImpl->Program.Draw(c->extraFunctions(), ARGBA, W, H, AViewW, AViewH, AZoom);
}

bool TGLWindow::Grab(std::vector<uint8_t>& AOut, int32_t& W, int32_t& H) {
    // On failure the output arguments keep their old values.
    if (FImpl->Paints == 0) return false;
    const QImage image = FImpl->grabFramebuffer().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return false;
    W = image.width();
    H = image.height();
    AOut.resize(static_cast<size_t>(W) * H * 4);
    for (int32_t y = 0; y < H; ++y)
        std::memcpy(AOut.data() + static_cast<size_t>(y) * W * 4, image.constScanLine(y),
                    static_cast<size_t>(W) * 4);
    return true;
}

} // namespace tarvo
