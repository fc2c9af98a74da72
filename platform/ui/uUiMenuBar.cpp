/*
 * Builds a window's menu bar from Qt menus and actions, addressed by index while building and by
 * caption in Click and ShortCutOf. Menus and submenus share one list in order of creation; an
 * index is a position in it and holds until Clear empties the list. A mouse click, a shortcut
 * matched by DialogKey and an item chosen by Click all trigger the same action, whose handler runs
 * under UiApplication::Guard. Items placed on the bar itself are not in that list, so the searches
 * by caption or key do not reach them.
 */
#include "platform/ui/uUiMenuBar.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <vector>

#include "platform/ui/uUiApplication.h"
#include "platform/ui/uUiForm.h"
#include "platform/ui/uUiKeys.h"
#include "platform/ui/uUiPrivate.h"

namespace tarvo {

namespace {
// Gives the caption as the user sees it: "&File" becomes "File" and "Save && Exit" becomes "Save &
// Exit". A single "&" at the very end is kept.
QString WithoutAccessKey(const QString& S) {
    QString out;
    for (qsizetype i = 0; i < S.size(); ++i) {
        if (S[i] == '&' && i + 1 < S.size()) {
            out += S[++i]; // "&&" stands for one "&"
            continue;
        }
        out += S[i];
    }
    return out;
}
} // namespace

struct TMenuBar::Impl {
    QPointer<QMenuBar> Bar;
    // A destroyed menu leaves a null entry instead of being removed, so the indexes of the others
    // do not shift.
    std::vector<QPointer<QMenu>> Menus;

    // The first match in order of creation wins. Submenus are listed under their own titles, so an
    // item inside one is found by the submenu's caption, not by that of the menu above it. Null
    // when nothing matches.
    QAction* Find(const std::string& Menu, const std::string& Item) const {
        const QString m = QString::fromStdString(Menu), it = QString::fromStdString(Item);
        for (const QPointer<QMenu>& menu : Menus) {
            if (!menu || WithoutAccessKey(menu->title()) != m) continue;
            for (QAction* a : menu->actions())
                if (WithoutAccessKey(a->text()) == it) return a;
        }
        return nullptr;
    }
};

TMenuBar::TMenuBar(TForm* AParent) : FParent(AParent), FImpl(std::make_unique<Impl>()) {
    UiApplication::Initialize();
    FImpl->Bar = new QMenuBar(AParent ? NativeWindowOf(*AParent) : nullptr);
    // Inside the window on every desktop, never moved to a global bar.
    FImpl->Bar->setNativeMenuBar(false);
    Layout();
    FImpl->Bar->show();
}

TMenuBar::~TMenuBar() {
    delete FImpl->Bar.data();
}

int32_t TMenuBar::AddMenu(const std::string& Caption, std::function<void()> OnOpen) {
    if (!FImpl->Bar) return -1;
    QMenu* menu = FImpl->Bar->addMenu(ToQString(Caption));
    FImpl->Menus.emplace_back(menu);
    if (OnOpen)
        QObject::connect(menu, &QMenu::aboutToShow, [F = std::move(OnOpen)] { UiApplication::Guard([&] { F(); }); });
    // A new caption can change the bar's size hint, so the geometry is set again.
    Layout();
    return int32_t(FImpl->Menus.size()) - 1;
}

void TMenuBar::AddItem(int32_t Menu, const std::string& Caption, const std::string& ShortCut,
                       std::function<void()> OnClick) {
    if (Menu < 0 || size_t(Menu) >= FImpl->Menus.size() || !FImpl->Menus[size_t(Menu)]) return;
    QAction* a = FImpl->Menus[size_t(Menu)]->addAction(ToQString(Caption));
    if (!ShortCut.empty()) {
        a->setShortcut(QKeySequence(ToQString(ShortCut)));
        a->setShortcutContext(Qt::WindowShortcut);
    }
    // ShortCutOf reads this text back, so it returns the shortcut as it was given, not as
    // QKeySequence would write it.
    a->setData(ToQString(ShortCut));
    // OnClick may be empty; the item then does nothing when chosen.
    QObject::connect(a, &QAction::triggered, [F = std::move(OnClick)] {
        if (F) UiApplication::Guard([&] { F(); });
    });
}

void TMenuBar::AddBarItem(const std::string& Caption, std::function<void()> OnClick) {
    if (!FImpl->Bar) return;
    QAction* a = FImpl->Bar->addAction(ToQString(Caption));
    QObject::connect(a, &QAction::triggered, [F = std::move(OnClick)] {
        if (F) UiApplication::Guard([&] { F(); });
    });
    Layout();
}

// With File at 0 and Edit at 1, a submenu added to File gets index 2. It can take items or further
// submenus like any other menu. A bad index gives -1, which the adding methods ignore.
int32_t TMenuBar::AddSubMenu(int32_t Menu, const std::string& Caption) {
    if (Menu < 0 || size_t(Menu) >= FImpl->Menus.size() || !FImpl->Menus[size_t(Menu)]) return -1;
    QMenu* sub = FImpl->Menus[size_t(Menu)]->addMenu(ToQString(Caption));
    FImpl->Menus.emplace_back(sub);
    return int32_t(FImpl->Menus.size()) - 1;
}

void TMenuBar::AddCheckItem(int32_t Menu, const std::string& Caption, const std::string& ShortCut,
                            bool AChecked, std::function<void()> OnClick) {
    // AddItem makes the same test but reports nothing, and back() below needs a menu that holds at
    // least one action.
    if (Menu < 0 || size_t(Menu) >= FImpl->Menus.size() || !FImpl->Menus[size_t(Menu)]) return;
    AddItem(Menu, Caption, ShortCut, std::move(OnClick));
    // New actions are appended, so the last one is the item just added.
    QAction* a = FImpl->Menus[size_t(Menu)]->actions().back();
    a->setCheckable(true);
    a->setChecked(AChecked);
}

void TMenuBar::AddSeparator(int32_t Menu) {
    if (Menu < 0 || size_t(Menu) >= FImpl->Menus.size() || !FImpl->Menus[size_t(Menu)]) return;
    FImpl->Menus[size_t(Menu)]->addSeparator();
}

void TMenuBar::Clear() {
    if (FImpl->Bar) FImpl->Bar->clear();
    // The bar's menus are its children, and a submenu its menu's: the clear
    // only takes their entries off the bar.
    for (const QPointer<QMenu>& m : FImpl->Menus)
        if (m && m->parent() == FImpl->Bar.data()) delete m.data();
    // Submenus were destroyed together with the menus that own them, and their entries had turned
    // null. Indexes handed out earlier must not be used after this.
    FImpl->Menus.clear();
}

bool TMenuBar::Click(const std::string& Menu, const std::string& Item) {
    if (Item.empty()) {
        for (const QPointer<QMenu>& menu : FImpl->Menus)
            if (menu && WithoutAccessKey(menu->title()) == QString::fromStdString(Menu)) {
                // Sends just the signal, which runs OnOpen; no popup appears. The loop must end
                // here, because OnOpen may add menus and so invalidate the iteration.
                emit menu->aboutToShow();
                return true;
            }
        return false;
    }
    QAction* a = FImpl->Find(Menu, Item);
    if (!a) return false;
    a->trigger();
    return true;
}

std::string TMenuBar::ShortCutOf(const std::string& Menu, const std::string& Item) const {
    QAction* a = FImpl->Find(Menu, Item);
    return a ? FromQString(a->data().toString()) : std::string();
}

bool TMenuBar::DialogKey(uint16_t Key, uint32_t Shift) {
    const int qtKey = QtKeyOf(Key);
    if (qtKey == Qt::Key_unknown) return false;
    // Key 83 with ssCtrl becomes Ctrl+S and equals a shortcut given as "Ctrl+S". The comparison is
    // exact: with Shift held as well it does not match.
    const QKeySequence pressed(QKeyCombination(ModifiersOf(Shift), Qt::Key(qtKey)));
    for (const QPointer<QMenu>& menu : FImpl->Menus) {
        if (!menu) continue;
        for (QAction* a : menu->actions())
            if (a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut() == pressed) {
                // The handler may rebuild the menus, so the search returns straight after it.
                a->trigger();
                return true;
            }
    }
    return false;
}

float TMenuBar::Height() const {
    // Layout sets the bar's height from the same size hint, so contents placed from here on start
    // at its lower edge.
    return FImpl->Bar ? float(FImpl->Bar->sizeHint().height()) : 0.0f;
}

void TMenuBar::Layout() {
    QMenuBar* b = FImpl->Bar.data();
    if (!b) return;
    // Without a parent window the bar takes its own preferred width.
    const int w = b->parentWidget() ? b->parentWidget()->width() : b->sizeHint().width();
    b->setGeometry(0, 0, w, b->sizeHint().height());
}

} // namespace tarvo
