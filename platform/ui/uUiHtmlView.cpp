#include "platform/ui/uUiHtmlView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <QUrl>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {

// A text browser that reads only local files of its page's folder.
class TPageBrowser : public QTextBrowser {
  public:
    QVariant loadResource(int AType, const QUrl& AName) override {
        if (AName.scheme().isEmpty() || AName.isLocalFile()) return QTextBrowser::loadResource(AType, AName);
        return {};
    }
};

// Kept for the whole run: freeing them after the application object would crash.
QWidget* gWindow = nullptr;
TPageBrowser* gView = nullptr;
std::function<void(const std::string&)> gOnLink;

TPageBrowser& View() {
    if (!gView) {
        UiApplication::Initialize();
        // A close button of its own and Escape: without a window manager the
        // window has no title bar to close it by.
        gWindow = new QWidget(nullptr, Qt::Window);
        gWindow->resize(750, 700);
        auto* column = new QVBoxLayout(gWindow);
        gView = new TPageBrowser();
        gView->setOpenLinks(false);
        gView->setOpenExternalLinks(false);
        column->addWidget(gView, 1);
        auto* close = new QPushButton(QStringLiteral("Close"), gWindow);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        row->addWidget(close);
        column->addLayout(row);
        QObject::connect(close, &QPushButton::clicked, gWindow, &QWidget::hide);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), gWindow);
        escape->setContext(Qt::WindowShortcut);
        QObject::connect(escape, &QShortcut::activated, gWindow, &QWidget::hide);
        QObject::connect(gView, &QTextBrowser::anchorClicked, [](const QUrl& U) {
            if (gOnLink) gOnLink(FromQString(U.toString()));
        });
    }
    return *gView;
}

// Beside the window that asked for the page (right of it, else left of it),
// on its screen; the screen's middle when none is known.
void PlaceBesideActive(QWidget& AWindow) {
    QWidget* from = QApplication::activeWindow();
    if (from == &AWindow) return; // already placed, kept where the person moved it
    QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = AWindow.size().boundedTo(area.size());
    QPoint at = area.center() - QPoint(size.width() / 2, size.height() / 2);
    if (from) {
        const QRect f = from->frameGeometry();
        if (f.right() + 1 + size.width() <= area.right() + 1)
            at = QPoint(f.right() + 1, f.top());
        else if (f.left() - size.width() >= area.left())
            at = QPoint(f.left() - size.width(), f.top());
        else
            at = QPoint(area.right() + 1 - size.width(), f.top() + 40);
    }
    at.setX(std::clamp(at.x(), area.left(), area.right() + 1 - size.width()));
    at.setY(std::clamp(at.y(), area.top(), area.bottom() + 1 - size.height()));
    AWindow.move(at);
}

} // namespace

namespace UiHtmlView {

void Show(const std::string& ATitle, const std::string& AHtml, const std::string& ABaseFolder) {
    TPageBrowser& v = View();
    v.setSearchPaths({ToQString(ABaseFolder)});
    v.setHtml(ToQString(AHtml));
    gWindow->setWindowTitle(ToQString(ATitle));
    if (!gWindow->isVisible()) PlaceBesideActive(*gWindow);
    gWindow->show();
    gWindow->raise();
    gWindow->activateWindow();
}

void SetLinkHandler(std::function<void(const std::string&)> AOnLink) {
    gOnLink = std::move(AOnLink);
}

bool Visible() {
    return gWindow && gWindow->isVisible();
}

void Close() {
    if (gWindow) gWindow->hide();
}

std::string ShownText() {
    return gView ? FromQString(gView->toPlainText()) : std::string();
}

std::string ShownTitle() {
    return gWindow ? FromQString(gWindow->windowTitle()) : std::string();
}

} // namespace UiHtmlView

} // namespace tarvo
