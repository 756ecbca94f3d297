/*
 * Drives the user interface as a user would and reads back what the screen shows. Lookups start at
 * the key window and descend through modal, tab and navigation controllers to the front screen,
 * while alerts and action sheets are found separately through the visible panels. Taps and typing
 * first check with reachable() that the target can be touched, then send Qt test events and call
 * settle() so that the consequences have run before the test looks. Lookups give null or empty
 * values when nothing is there, and actions give false. prepare() belongs before the first window.
 */
#include "UserActions.h"

#include "platform/ui/ActionSheet.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/OverlayLayer.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTest>

using namespace platform;

namespace UserActions {

namespace {

// Only logs the reason. The test itself fails through the false its caller returns, so tests have
// to check that result.
void fail(const QString &why) {
    qWarning().noquote() << "UserActions:" << why;
}

// A widget counts as its own descendant, which reachable() relies on when the hit is the widget
// itself.
bool isDescendant(const QWidget *w, const QWidget *ancestor) {
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p == ancestor)
            return true;
    return false;
}

// Whether a finger at the widget's centre would touch it.
bool reachable(QWidget *widget, QString *why) {
    // Null is allowed here so that callers can pass the result of a lookup straight on.
    if (!widget) {
        *why = QStringLiteral("no such widget");
        return false;
    }
    if (!widget->isVisible() || !widget->isEnabled()) {
        *why = QStringLiteral("%1 is hidden or disabled").arg(widget->objectName());
        return false;
    }
    QWidget *top = widget->window();
    const QPoint centre = widget->mapTo(top, widget->rect().center());
    // childAt() gives the deepest visible child at the point, and null where only the window
    // itself is.
    QWidget *hit = top->childAt(centre);
    if (!hit)
        hit = top;
    // Both directions count as reached. The hit may lie inside the widget, such as a label in a
    // cell, or be an ancestor, as when the widget lets mouse events pass through. A hit in another
    // branch, such as a panel lying on top, means the widget is covered.
    if (!isDescendant(hit, widget) && !isDescendant(widget, hit)) {
        *why = QStringLiteral("%1 is covered by %2 (%3)")
                   .arg(widget->objectName(), hit->objectName(),
                        QString::fromLatin1(hit->metaObject()->className()));
        return false;
    }
    return true;
}

// A click as the window would deliver it: to the deepest widget under the
// point, from where it travels up to whoever takes it.
void clickAt(QWidget *widget, const QPoint &pos) {
    // The test click goes directly to the widget it is given, so the deepest child is looked up
    // here and the point converted to that child's coordinates.
    QWidget *target = widget->childAt(pos);
    QPoint local = pos;
    if (target)
        local = target->mapFrom(widget, pos);
    else
        target = widget;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, local);
    settle();
}

// A modal screen wins over the container's own content, since it lies in front. For a tab bar
// whose selected tab holds a navigation stack, the walk goes from the tab controller to the stack
// to its top screen, then on to any modal of that screen. An empty container is returned itself,
// and null stays null.
ViewController *descend(ViewController *c) {
    while (c) {
        if (c->modalViewController()) {
            c = c->modalViewController();
        } else if (auto *tab = qobject_cast<TabBarController *>(c)) {
            if (!tab->selectedViewController())
                break;
            c = tab->selectedViewController();
        } else if (auto *nav = qobject_cast<NavigationController *>(c)) {
            if (!nav->topViewController())
                break;
            c = nav->topViewController();
        } else {
            break;
        }
    }
    return c;
}

NavigationBar *topBar() {
    NavigationController *nav = topNavigationController();
    return nav ? nav->navigationBar() : nullptr;
}

// The placeholders let a test tell a spinner or another custom view from an empty side of the bar,
// which gives an empty string.
QString itemTitle(QWidget *view) {
    if (!view)
        return QString();
    if (auto *b = qobject_cast<BarButton *>(view))
        return b->text();
    if (qobject_cast<ActivityIndicatorView *>(view))
        return QStringLiteral("<spinner>");
    return QStringLiteral("<view>");
}

QWidget *screenRoot(QWidget *within) {
    if (within)
        return within;
    ViewController *top = topScreen();
    return top ? top->view() : nullptr;
}

// Returns root itself if it has the type, otherwise the first match that nothing between it and
// root hides. When root is not visible, visibility is not asked for and the first match is taken.
template <class T> T *findShown(QWidget *root) {
    if (!root)
        return nullptr;
    if (auto *self = qobject_cast<T *>(root))
        return self;
    for (T *t : root->findChildren<T *>())
        if (t->isVisibleTo(root) || !root->isVisible())
            return t;
    return nullptr;
}

} // namespace

// Animations are off so that a test need not wait for transitions, which settle() does not do.
void prepare() {
    setAnimationsEnabled(false);
    Application::setUp();
}

// The fixed clock text keeps pictures of the window from changing with the time of day. Making the
// window key is what lets window(), and with it the other lookups, find it. The caller has to
// delete both the window and root; a null root gives an empty window.
Window *showInWindow(ViewController *root) {
    auto *w = new Window;
    w->statusBar()->setClockText(QStringLiteral("9:41"));
    if (root)
        w->addSubview(root->view());
    w->makeKeyAndVisible();
    settle();
    return w;
}

Window *window() {
    return Application::sharedApplication()->keyWindow();
}

// Deferred deletions are sent explicitly because processEvents() alone does not carry them out
// when called outside a running event loop. Handling one event can post another, hence several
// rounds. Timers that are not yet due are not waited for. Widgets given to deleteLater() are gone
// afterwards, so look pointers up again after an action.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Follows controllers only; an open alert or action sheet does not change the result.
ViewController *topScreen() {
    Window *w = window();
    if (!w)
        return nullptr;
    return descend(w->topViewController());
}

// The top screen can be a navigation controller itself, because descend() stops at an empty stack.
NavigationController *topNavigationController() {
    ViewController *top = topScreen();
    if (!top)
        return nullptr;
    if (auto *nav = qobject_cast<NavigationController *>(top))
        return nav;
    return top->navigationController();
}

// The window's root controller is tried first, so the tab bar is found even while a modal screen
// is in front. Otherwise the top screen is asked for the one it belongs to.
TabBarController *tabBarController() {
    Window *w = window();
    if (!w)
        return nullptr;
    for (ViewController *c = w->rootViewController(); c;) {
        if (auto *tab = qobject_cast<TabBarController *>(c))
            return tab;
        break;
    }
    ViewController *top = topScreen();
    return top ? top->tabBarController() : nullptr;
}

QString navigationTitle() {
    NavigationBar *bar = topBar();
    return bar ? bar->titleText() : QString();
}

QString backButtonTitle() {
    NavigationBar *bar = topBar();
    return bar && bar->backButton() ? bar->backButton()->text() : QString();
}

QString leftBarButtonTitle() {
    NavigationBar *bar = topBar();
    return bar ? itemTitle(bar->leftView()) : QString();
}

QString rightBarButtonTitle() {
    NavigationBar *bar = topBar();
    return bar ? itemTitle(bar->rightView()) : QString();
}

bool isNavigationBarVisible() {
    NavigationController *nav = topNavigationController();
    return nav && !nav->isNavigationBarHidden();
}

QStringList tabTitles() {
    QStringList out;
    if (TabBarController *tab = tabBarController())
        for (ViewController *c : tab->viewControllers())
            out.append(c->tabBarItem()->title());
    return out;
}

// -1 tells a missing tab bar from the first tab, which is 0.
int selectedTab() {
    TabBarController *tab = tabBarController();
    return tab ? tab->selectedIndex() : -1;
}

// The last visible panel is taken as the front one. Titles, buttons and presses concern only this
// panel, so one beneath it can be examined only after the front one has closed.
OverlayPanel *topPanel() {
    const QList<OverlayPanel *> panels = OverlayPanel::visiblePanels();
    return panels.isEmpty() ? nullptr : panels.last();
}

// Null when an action sheet is in front, even if an alert is open beneath it.
AlertView *topAlert() {
    return qobject_cast<AlertView *>(topPanel());
}
ActionSheet *topActionSheet() {
    return qobject_cast<ActionSheet *>(topPanel());
}
int panelCount() {
    return OverlayPanel::visiblePanels().size();
}

// Works for both kinds of panel, while alertMessage() is empty for an action sheet.
QString alertTitle() {
    if (AlertView *a = topAlert())
        return a->title();
    if (ActionSheet *s = topActionSheet())
        return s->title();
    return QString();
}

QString alertMessage() {
    AlertView *a = topAlert();
    return a ? a->message() : QString();
}

QStringList alertButtons() {
    OverlayPanel *p = topPanel();
    return p ? p->buttonTitles() : QStringList();
}

TableView *findTable(QWidget *within) {
    return findShown<TableView>(screenRoot(within));
}
SearchBar *findSearchBar(QWidget *within) {
    return findShown<SearchBar>(screenRoot(within));
}
Slider *findSlider(QWidget *within) {
    return findShown<Slider>(screenRoot(within));
}

// Moves the table as a side effect. rowTexts() puts the position back, but rowText() and the row
// taps leave the table where it was scrolled to.
TableViewCell *cellAt(TableView *table, const IndexPath &ip) {
    if (!table)
        return nullptr;
    table->scrollToRowAtIndexPath(ip);
    return table->cellForRowAtIndexPath(ip);
}

QString rowText(TableView *table, const IndexPath &ip) {
    TableViewCell *cell = cellAt(table, ip);
    if (!cell)
        return QString();
    QList<QLabel *> labels;
    for (QLabel *l : cell->findChildren<QLabel *>())
        if (l->isVisibleTo(cell) && !l->text().isEmpty())
            labels.append(l);
    // Puts the labels in reading order, with positions mapped to the cell because labels may have
    // different parents. With heights 20 and 16 the limit is 16 / 2 = 8: tops at 10 and 15 differ
    // by 5 and share a line, ordered by x, while tops at 10 and 20 differ by 10 and are ordered by
    // y.
    std::sort(labels.begin(), labels.end(), [cell](QLabel *a, QLabel *b) {
        const QPoint pa = a->mapTo(cell, QPoint(0, 0));
        const QPoint pb = b->mapTo(cell, QPoint(0, 0));
        // Same line when their vertical ranges overlap by half.
        if (qAbs(pa.y() - pb.y()) < qMin(a->height(), b->height()) / 2)
            return pa.x() < pb.x();
        return pa.y() < pb.y();
    });
    QStringList texts;
    for (QLabel *l : labels)
        texts.append(l->text());
    return texts.join(QStringLiteral(" | "));
}

QStringList rowTexts(TableView *table, int section) {
    QStringList out;
    if (!table)
        return out;
    settle();
    // Reading a row scrolls to it, so the position is kept here and restored after the loop. A
    // test can then read the rows without changing what is on screen.
    const int offset = table->contentOffset();
    for (int r = 0; r < table->numberOfRowsInSection(section); ++r)
        out.append(rowText(table, {section, r}));
    table->setContentOffset(offset);
    return out;
}

QStringList rowTexts(int section) {
    return rowTexts(findTable(), section);
}

QStringList headerTexts(TableView *table) {
    if (!table)
        table = findTable();
    QStringList out;
    if (!table)
        return out;
    settle();
    // One entry per section, so an index in the result is the section number.
    for (int s = 0; s < table->numberOfSections(); ++s)
        out.append(table->headerTitleForSection(s));
    return out;
}

bool tap(QWidget *widget) {
    QString why;
    if (!reachable(widget, &why)) {
        fail(QStringLiteral("cannot tap: ") + why);
        return false;
    }
    // A button gets the click itself, at its centre. Other widgets go through clickAt(), where a
    // child may take it. True means that the click was sent, not that anything reacted, and the
    // widget may already be deleted by then.
    if (auto *b = qobject_cast<QAbstractButton *>(widget)) {
        QTest::mouseClick(b, Qt::LeftButton);
        settle();
        return true;
    }
    clickAt(widget, widget->rect().center());
    return true;
}

bool tapRow(TableView *table, const IndexPath &ip) {
    if (!table) {
        fail(QStringLiteral("no table on screen"));
        return false;
    }
    // Pending reloads run first, since they could replace the cell between the lookup and the
    // click.
    settle();
    TableViewCell *cell = cellAt(table, ip);
    if (!cell) {
        fail(QStringLiteral("no row %1 in section %2").arg(ip.row).arg(ip.section));
        return false;
    }
    QString why;
    if (!reachable(cell, &why)) {
        fail(QStringLiteral("cannot tap the row: ") + why);
        return false;
    }
    // Tap the row's left part, clear of accessory buttons.
    const QPoint p =
        cell->mapTo(table->viewport(), QPoint(qMin(60, cell->width() / 2), cell->height() / 2));
    // For a row 320 wide and 44 high the point is x = min(60, 160) = 60 and y = 22; a row 100 wide
    // gives x = 50. The click starts at the viewport so that clickAt() finds the deepest widget at
    // that place.
    clickAt(table->viewport(), p);
    return true;
}

bool tapRow(int section, int row) {
    return tapRow(findTable(), {section, row});
}

bool tapRowWithText(const QString &text, TableView *table) {
    if (!table)
        table = findTable();
    if (!table) {
        fail(QStringLiteral("no table on screen"));
        return false;
    }
    settle();
    for (int s = 0; s < table->numberOfSections(); ++s)
        for (int r = 0; r < table->numberOfRowsInSection(s); ++r)
            if (rowText(table, {s, r}).contains(text))
                return tapRow(table, {s, r});
    fail(QStringLiteral("no row shows \"%1\"").arg(text));
    return false;
}

bool tapBarButton(const QString &title) {
    NavigationBar *bar = topBar();
    if (!bar) {
        fail(QStringLiteral("no navigation bar"));
        return false;
    }
    // The back button comes first, then left, then right, and the title must match exactly.
    // Missing items and views that are not bar buttons are passed over by the cast;
    // tapLeftBarButton() and tapRightBarButton() reach those views.
    for (QWidget *w :
         {static_cast<QWidget *>(bar->backButton()), bar->leftView(), bar->rightView()})
        if (auto *b = qobject_cast<BarButton *>(w))
            if (b->text() == title)
                return tap(b);
    fail(QStringLiteral("no bar button \"%1\"").arg(title));
    return false;
}

bool tapBackButton() {
    NavigationBar *bar = topBar();
    if (!bar || !bar->backButton()) {
        fail(QStringLiteral("no back button"));
        return false;
    }
    return tap(bar->backButton());
}

// A missing bar or item becomes null, which tap() reports as "no such widget".
bool tapRightBarButton() {
    NavigationBar *bar = topBar();
    return tap(bar ? bar->rightView() : nullptr);
}

bool tapLeftBarButton() {
    NavigationBar *bar = topBar();
    return tap(bar ? bar->leftView() : nullptr);
}

bool tapTab(int index) {
    TabBarController *tab = tabBarController();
    if (!tab) {
        fail(QStringLiteral("no tab bar"));
        return false;
    }
    TabBar *bar = tab->tabBar();
    // A tab is an area of the bar, so the click goes to the bar at the centre of that area. A null
    // rectangle is taken to mean that there is no tab with this index.
    const QRect r = bar->tabRect(index);
    if (r.isNull()) {
        fail(QStringLiteral("no tab %1").arg(index));
        return false;
    }
    QString why;
    if (!reachable(bar, &why)) {
        fail(QStringLiteral("cannot tap the tab bar: ") + why);
        return false;
    }
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, r.center());
    settle();
    return true;
}

bool pressAlertButton(const QString &title) {
    OverlayPanel *panel = topPanel();
    if (!panel) {
        fail(QStringLiteral("no alert or action sheet is shown"));
        return false;
    }
    // The first button with exactly this title is pressed, and through tap(), so a disabled or
    // covered button is refused. On a miss the message lists the titles the panel does have.
    for (int i = 0; i < panel->numberOfButtons(); ++i)
        if (panel->buttonTitleAtIndex(i) == title)
            return tap(panel->buttonAtIndex(i));
    fail(QStringLiteral("the alert has no button \"%1\" (it has %2)")
             .arg(title, panel->buttonTitles().join(QStringLiteral(", "))));
    return false;
}

bool typeInto(QLineEdit *field, const QString &text, bool clear) {
    QString why;
    if (!reachable(field, &why)) {
        fail(QStringLiteral("cannot type: ") + why);
        return false;
    }
    // The click near the right edge puts the cursor behind a text that fits the field, so typing
    // without clear appends to it. Focus is then set explicitly and does not depend on the click
    // alone.
    field->window()->activateWindow();
    QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier,
                      QPoint(field->width() - 4, field->height() / 2));
    field->setFocus(Qt::MouseFocusReason);
    // Select and backspace clear the field as a user does, so code listening for edits sees it.
    // clear() is used only if text is left over.
    if (clear) {
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        if (!field->text().isEmpty())
            field->clear();
    }
    // Latin letters come from the keyboard, Chinese through the input method
    // (QTest can only press keys of the ASCII set).
    for (const QChar c : text) {
        // Printable ASCII, from space (0x20) to '~' (0x7e), is pressed as keys. Any other
        // character is committed one at a time.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(field, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(field, &commit);
        }
    }
    settle();
    // Compares the end only, because earlier text may stand in front when clear is false. False
    // means the field dropped or changed something, for example through a length limit. The field
    // must survive settle(), as it is read here.
    return field->text().endsWith(text);
}

bool typeInto(SearchBar *searchBar, const QString &text, bool clear) {
    if (!searchBar) {
        fail(QStringLiteral("no search bar"));
        return false;
    }
    return typeInto(searchBar->textField(), text, clear);
}

bool pressReturn(QLineEdit *field) {
    QString why;
    if (!reachable(field, &why)) {
        fail(QStringLiteral("cannot press return: ") + why);
        return false;
    }
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    return true;
}

// A null search bar gives false without a logged reason.
bool pressReturn(SearchBar *searchBar) {
    return searchBar && pressReturn(searchBar->textField());
}

bool moveSlider(Slider *slider, float value) {
    QString why;
    if (!reachable(slider, &why)) {
        fail(QStringLiteral("cannot move the slider: ") + why);
        return false;
    }
    // Pressing and releasing around the move makes the control report a whole drag, so code that
    // acts only on the release runs too.
    QSlider *control = slider->control();
    control->setSliderDown(true);
    slider->moveTo(value);
    control->setSliderDown(false);
    settle();
    return true;
}

QImage grabWindow() {
    Window *w = window();
    if (!w)
        return {};
    settle();
    // A fixed ratio makes the picture size independent of the display: a window of 320 by 480
    // gives 640 by 960 pixels. As the image carries the ratio, the window is still drawn in its
    // own coordinates.
    const qreal dpr = 2;
    QImage img(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    // A new image has undefined content, so areas the window does not paint would otherwise vary.
    img.fill(Qt::black);
    QPainter p(&img);
    w->render(&p);
    // The painter has to let go of the image before it is returned.
    p.end();
    return img;
}

namespace {
QString savePicture(const QString &folder, const QString &name) {
    const QString build = qEnvironmentVariable("QV_BUILD_DIR", QDir::currentPath());
    const QString dir = build + QLatin1Char('/') + folder;
    if (!QDir().mkpath(dir))
        return {};
    // An existing picture of the same name is replaced. The path is returned only if saving
    // worked; without a key window the image is null, saving fails and the result is empty.
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    return grabWindow().save(path) ? path : QString();
}
} // namespace

QString saveScreenshot(const QString &name) {
    return savePicture(QStringLiteral("screenshots"), name);
}

QString saveShellPicture(const QString &name) {
    return savePicture(QStringLiteral("shell-screenshots"), name);
}

} // namespace UserActions
