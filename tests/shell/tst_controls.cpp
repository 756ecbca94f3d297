/*
 * Checks the basic controls one behaviour at a time, through the calls a program makes and through
 * the simulated actions of a user. A fresh screen and window are made before each test function
 * and the window is deleted after it, so no control carries over from one to the next. A test that
 * needs the window puts its control on that screen's view, acts on it through UserActions, then
 * compares what the control now holds with what it told its delegate or signal spy. Changes made
 * by code and by the user are kept apart, because a slider must report the second and stay silent
 * on the first.
 */
#include "support/UserActions.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>

#include <cmath>

using namespace platform;

// Turns each delegate call into one string, so a test can check both the content and the order of
// the calls with plain list comparisons.
struct SearchLog : SearchBarDelegate {
    QStringList events;
    void searchBarTextDidChange(SearchBar *, const QString &t) override { events << "change:" + t; }
    void searchBarSearchButtonClicked(SearchBar *) override { events << "search"; }
    void searchBarTextDidBeginEditing(SearchBar *) override { events << "begin"; }
    void searchBarTextDidEndEditing(SearchBar *) override { events << "end"; }
};

class TestControls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UserActions::prepare(); }
    void init() {
        // Runs before every test function and every data row, so the three slider rows each get
        // their own window and slider.
        m_screen = new ViewController;
        m_window = UserActions::showInWindow(m_screen);
    }
    void cleanup() { delete m_window; }

    void searchBarTellsItsDelegateEveryChange() {
        SearchLog log;
        auto *bar = new SearchBar(m_screen->view());
        bar->setGeometry(0, 0, 320, 44);
        bar->setDelegate(&log);
        bar->show();
        QVERIFY(UserActions::typeInto(bar, "西单"));
        QVERIFY(log.events.contains("begin"));
        // Takes the last change, so the check holds whether the text arrives as one change or one
        // per character.
        QCOMPARE(log.events.filter("change:").last(), QString("change:西单"));
        QVERIFY(UserActions::pressReturn(bar));
        // Being last also shows that Return does not end the editing: "end" comes after
        // resignFirstResponder() below.
        QCOMPARE(log.events.last(), QString("search"));
        bar->resignFirstResponder();
        QCOMPARE(log.events.last(), QString("end"));
        QVERIFY(!bar->isFirstResponder());
        QVERIFY(UserActions::typeInto(bar, "")); // cleared: an empty text, not null
        QCOMPARE(log.events.filter("change:").last(), QString("change:"));
        QVERIFY(!bar->text().isNull());
        bar->setDelegate(nullptr); // delegates are not owned: unset before going away
    }

    void textFieldsTypeAndKeepTheirText() {
        auto *field = new TextField(m_screen->view());
        field->setGeometry(110, 82, 182, 40);
        field->show();
        QSignalSpy began(field, &TextField::editingDidBegin);
        // Spaces at both ends and the characters &, =, + and % must come back as typed, neither
        // trimmed nor encoded.
        QVERIFY(UserActions::typeInto(field, "  a&b=c+d%  "));
        QCOMPARE(field->text(), QString("  a&b=c+d%  "));
        // One signal for the whole edit, not one for each character.
        QCOMPARE(began.count(), 1);
        // Ends the first edit, so that the typing below begins a new one and would clear the text
        // if the field did so by default.
        field->resignFirstResponder();
        // Not cleared on the next edit unless asked.
        QVERIFY(UserActions::typeInto(field, "x", false));
        QCOMPARE(field->text(), QString("  a&b=c+d%  x"));
        field->setClearsOnBeginEditing(true);
        // The field is still being edited when the option is set, so it has to leave and re-enter
        // editing before the clearing can show.
        field->resignFirstResponder();
        field->becomeFirstResponder();
        QCOMPARE(field->text(), QString(""));
    }

    // The slider runs from 0.1 to 5: a move to 0.5 stays as it is, 9 stops at 5 and -1 stops at
    // 0.1.
    void sliderMovesReportValues_data() {
        QTest::addColumn<float>("target");
        QTest::addColumn<float>("expected");
        QTest::newRow("inside") << 0.5f << 0.5f;
        QTest::newRow("above the maximum") << 9.0f << 5.0f;
        QTest::newRow("below the minimum") << -1.0f << 0.1f;
    }
    void sliderMovesReportValues() {
        QFETCH(float, target);
        QFETCH(float, expected);
        auto *slider = new Slider(m_screen->view());
        slider->setGeometry(20, 60, 220, 30);
        slider->setMinimumValue(0.1f);
        slider->setMaximumValue(5);
        slider->setValue(2.5f);
        slider->show();
        // Attached after the set-up above, so the initial value cannot count as a report.
        QSignalSpy moved(slider, &Slider::valueChanged);
        slider->setValue(1.0f);
        QCOMPARE(moved.count(), 0); // set by code: no event
        QVERIFY(UserActions::moveSlider(slider, target));
        QCOMPARE(moved.count(), 1);
        // The first argument of the first signal. QCOMPARE on floats allows for small rounding
        // differences.
        QCOMPARE(moved.first().first().toFloat(), expected);
        QCOMPARE(slider->value(), expected);
    }

    void progressIsClamped() {
        ProgressView bar;
        bar.setProgress(0.25f);
        QCOMPARE(bar.progress(), 0.25f);
        bar.setProgress(-3);
        QCOMPARE(bar.progress(), 0.0f);
        // NaN compares false with every number, so a plain range check could let it through. It
        // has to end as 0.
        bar.setProgress(std::nanf(""));
        QCOMPARE(bar.progress(), 0.0f);
        bar.setProgress(7);
        QCOMPARE(bar.progress(), 1.0f);
    }

    void scrollViewContentAndButtons() {
        auto *scroll = new ScrollView(m_screen->view());
        scroll->setGeometry(0, 0, 320, 367);
        auto *content = new Label("map", scroll->contentView());
        content->setGeometry(0, 0, 2000, 1500);
        scroll->setContentSize(QSize(2000, 1500));
        scroll->show();
        scroll->setContentOffset(QPoint(600, 400));
        QCOMPARE(scroll->contentOffset(), QPoint(600, 400));
        scroll->setContentOffset(QPoint(99999, 99999));
        // The offset stops where the content's far corner meets the view's: 2000 - 320 = 1680
        // across and 1500 - 367 = 1133 down.
        QCOMPARE(scroll->contentOffset(), QPoint(2000 - 320, 1500 - 367));

        // Lies within the scroll view's area but is made later, so it is stacked above it and the
        // tap has to reach the button.
        auto *button = new Button(Button::Type::Custom, m_screen->view());
        button->setGeometry(270, 320, 40, 40);
        button->setImage(QImage(40, 40, QImage::Format_ARGB32));
        button->show();
        QSignalSpy tapped(button, &QPushButton::clicked);
        QVERIFY(UserActions::tap(button));
        QCOMPARE(tapped.count(), 1);
        button->hide();
        QVERIFY(!UserActions::tap(button));
    }

    // A style sheet sits only on the controls it draws: every widget under one
    // goes through the style-sheet style, which costs it time at polish and
    // paint. Plain widgets stay out, and a screen's ground is painted without
    // passing its colour on to the palettes of the widgets lying on it.
    void onlyControlsCarryStyleSheets() {
        QWidget *view = m_screen->view();
        // The slider appears in both lists: its inner QSlider draws with a style sheet, while the
        // widget around it must stay plain.
        auto *slider = new Slider(view);
        const QList<QWidget *> controls{new Button(Button::Type::RoundedRect, view),
                                        new TextField(view),
                                        new SearchBar(view),
                                        new ProgressView(ProgressView::Style::Default, view),
                                        slider->findChild<QSlider *>(),
                                        new ScrollView(view)};
        controls.last()->setGeometry(0, 0, 50, 50);
        auto *plain = new Label("西单", view);
        plain->setGeometry(0, 300, 100, 30);
        // Direct children only, since calling show() on the inner widgets would also reveal parts
        // that a control keeps hidden.
        for (QWidget *w : view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->show();
        QTest::qWait(0);
        // Qt gives this style to a widget that has a style sheet itself or lies under one. The
        // class is internal to Qt, hence the test by name.
        const auto styled = [](QWidget *w) { return w->style()->inherits("QStyleSheetStyle"); };
        for (QWidget *c : controls)
            QVERIFY2(styled(c), c->metaObject()->className());
        // The window and the view come first because a style sheet on either would reach
        // everything below it.
        const QList<QWidget *> plainOnes{m_window.data(), view, plain, slider};
        for (QWidget *w : plainOnes)
            QVERIFY2(!styled(w), w->metaObject()->className());

        const QColor ground(0xec, 0xef, 0xf3);
        const QImage shot = UserActions::grabWindow();
        // Samples a point four pixels in from the lower right corner, which the controls above
        // leave free.
        QCOMPARE(shot.pixelColor(shot.width() - 4, shot.height() - 4), ground);
        QVERIFY(plain->palette().color(QPalette::Window) != ground);
        QVERIFY(plain->palette().color(QPalette::Base) != ground);
    }

private:
    ViewController *m_screen = nullptr;
    // Becomes null when the window is deleted, so a second delete would do nothing.
    QPointer<Window> m_window;
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
