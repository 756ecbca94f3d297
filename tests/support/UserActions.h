#pragma once

// Acts on the app as a user would and reads back what the user would see.
//
// Every action goes through the real widgets: a tap is a mouse click on the
// widget under the finger, and it only happens when that widget can be
// reached (shown, in the window, not covered by an alert, an action sheet or
// a modal screen). An action that cannot be done returns false and says why
// on the test log, so write QVERIFY(UserActions::tapRowWithText("线路站点")).
//
// Typical screen test:
//
//   UserActions::prepare();                         // animations off, look, clock
//   auto *nav = new platform::NavigationController(new MyScreen);
//   UserActions::showInWindow(nav);                 // window 320 x 480, appearance calls
//   QVERIFY(UserActions::tapRowWithText("搜索站点"));
//   QCOMPARE(UserActions::navigationTitle(), "搜索站点 - (北京)");
//   QVERIFY(UserActions::typeInto(UserActions::findSearchBar(), "西"));
//   QCOMPARE(UserActions::rowTexts(), QStringList{"1. 西单 | 1号线", ...});
//   QCOMPARE(UserActions::alertTitle(), "网络不可用");
//   QVERIFY(UserActions::pressAlertButton("确定"));
//   UserActions::saveScreenshot("search_results");   // build/screenshots/search_results.png
//
// "Top screen" means what the user looks at: the newest modal presentation,
// else the window's front root view; inside a tab bar its selected tab, inside
// a navigation stack its top screen.

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace platform {
class ActionSheet;
class AlertView;
class NavigationController;
class OverlayPanel;
class SearchBar;
class Slider;
class TabBarController;
class TableView;
class TableViewCell;
class ViewController;
class Window;
struct IndexPath;
} // namespace platform

namespace UserActions {

// --- Setting up -----------------------------------------------------------

// Once per test (initTestCase): animations off, the shell's fonts and style
// sheet, a fixed status-bar clock ("9:41") for reproducible screenshots.
void prepare();
// A new key window (deleted by the caller, or left to the end of the test)
// with the root controller's view added, so it gets its appearance calls.
platform::Window *showInWindow(platform::ViewController *root);
// The key window (null when none).
platform::Window *window();
// Runs pending events (queued calls, deferred deletes, table loads).
void settle();

// --- Reading the screen ---------------------------------------------------

platform::ViewController *topScreen();
// The navigation stack the top screen lives in (null when none).
platform::NavigationController *topNavigationController();
platform::TabBarController *tabBarController();

// Navigation bar of the top screen: its title, the back button's title (null
// when there is none), the left and right items' titles. A bar item that is a
// custom view (the small spinner) reads as "<spinner>" when it is an
// activity indicator, else "<view>".
QString navigationTitle();
QString backButtonTitle();
QString leftBarButtonTitle();
QString rightBarButtonTitle();
bool isNavigationBarVisible();

// Tabs: titles in order, and the selected index (-1 without a tab bar).
QStringList tabTitles();
int selectedTab();

// Alerts and action sheets: the one on top (the newest shown), their count.
platform::OverlayPanel *topPanel();
platform::AlertView *topAlert();         // null when the top panel is a sheet
platform::ActionSheet *topActionSheet(); // null when the top panel is an alert
int panelCount();
// Of the top panel; null strings when no panel is shown.
QString alertTitle();
QString alertMessage();
QStringList alertButtons();

// Tables: the first table shown on the top screen (or inside `within`).
platform::TableView *findTable(QWidget *within = nullptr);
platform::SearchBar *findSearchBar(QWidget *within = nullptr);
platform::Slider *findSlider(QWidget *within = nullptr);
// What a row shows: the texts of its visible labels, left to right then top
// to bottom, joined by " | " (a default cell: just its text).
QString rowText(platform::TableView *table, const platform::IndexPath &indexPath);
// Every row of a section (rows off screen are scrolled to and read).
QStringList rowTexts(platform::TableView *table, int section = 0);
QStringList rowTexts(int section = 0);
QStringList headerTexts(platform::TableView *table = nullptr);
// The cell of a row, scrolled on screen first.
platform::TableViewCell *cellAt(platform::TableView *table, const platform::IndexPath &indexPath);

// --- Acting ---------------------------------------------------------------

bool tap(QWidget *widget);
bool tapRow(platform::TableView *table, const platform::IndexPath &indexPath);
bool tapRow(int section, int row);
// Taps the first row (any section) whose rowText contains text.
bool tapRowWithText(const QString &text, platform::TableView *table = nullptr);
// A bar button of the top screen's navigation bar by its title (the back
// button included).
bool tapBarButton(const QString &title);
bool tapBackButton();
bool tapRightBarButton();
bool tapLeftBarButton();
bool tapTab(int index);
// A button of the top alert or action sheet, by its title.
bool pressAlertButton(const QString &title);
// Focuses the field and types text (after clearing it when clear is true).
bool typeInto(QLineEdit *field, const QString &text, bool clear = true);
bool typeInto(platform::SearchBar *searchBar, const QString &text, bool clear = true);
bool pressReturn(QLineEdit *field);
bool pressReturn(platform::SearchBar *searchBar);
// Drags the slider's thumb to value.
bool moveSlider(platform::Slider *slider, float value);

// --- Pictures -------------------------------------------------------------

// The whole window at twice its size (crisp on high-density screens).
QImage grabWindow();
// Writes grabWindow() to <build>/screenshots/<name>.png, the gallery of the
// real app: only real screens on real data go there, named after the screen
// and its state. Returns the path (empty on failure).
QString saveScreenshot(const QString &name);
// Pictures of stand-in screens (shell tests) go to <build>/shell-screenshots
// instead, never into the gallery.
QString saveShellPicture(const QString &name);

} // namespace UserActions
