#include "platform/ui/uUiHtmlView.h"

#include <QTextBrowser>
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

// Kept for the whole run: freeing it after the application object would crash.
TPageBrowser* gView = nullptr;
std::function<void(const std::string&)> gOnLink;

TPageBrowser& View() {
    if (!gView) {
        UiApplication::Initialize();
        gView = new TPageBrowser();
        gView->setOpenLinks(false);
        gView->setOpenExternalLinks(false);
        gView->resize(750, 700);
        QObject::connect(gView, &QTextBrowser::anchorClicked, [](const QUrl& U) {
            if (gOnLink) gOnLink(FromQString(U.toString()));
        });
    }
    return *gView;
}

} // namespace

namespace UiHtmlView {

void Show(const std::string& ATitle, const std::string& AHtml, const std::string& ABaseFolder) {
    TPageBrowser& v = View();
    v.setSearchPaths({ToQString(ABaseFolder)});
    v.setHtml(ToQString(AHtml));
    v.setWindowTitle(ToQString(ATitle));
    v.show();
    v.raise();
}

void SetLinkHandler(std::function<void(const std::string&)> AOnLink) {
    gOnLink = std::move(AOnLink);
}

bool Visible() {
    return gView && gView->isVisible();
}

void Close() {
    if (gView) gView->hide();
}

std::string ShownText() {
    return gView ? FromQString(gView->toPlainText()) : std::string();
}

std::string ShownTitle() {
    return gView ? FromQString(gView->windowTitle()) : std::string();
}

} // namespace UiHtmlView

} // namespace tarvo
