/*
 * Runs the real main window, finds its widgets by object name and compares what they show with
 * fixed expectations, from start-up layout and menu through keyboard handling to monitoring,
 * logging, commands and dialogs. The window is built anew before a test body starts, and a derived
 * fixture adds a watched file plus a helper that carries one check to its end, so the verdict can
 * be read straight afterwards. Error boxes are answered by a substitute or collected as text,
 * except in the test that opens a real one. Modal dialogs block their caller, so the code that
 * answers them is queued before they open.
 */
#include "app/aboutwindow.h"
#include "app/guard.h"
#include "app/logview/logview.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "common/exception.h"
#include "tests/formfixture.h"
#include "tests/testutil.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A fresh main window per test on a folder of its own.
class MainWindowTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        form = newForm();
    }

    // Searches all descendants of the window for an exact object name and the type T. The result
    // is null when either does not match, and many tests use it without a check, so renaming a
    // widget means changing the names here too.
    template <typename T>
    T* find(const char* name) const
    {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
};

TEST_F(MainWindowTest, FirstStartShowsTheLayout)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("Growmeter")));
    // Position and size are read before show(), while the window manager has had no chance to move
    // or resize the window.
    EXPECT_EQ(form->pos(), QPoint(691, 142));
    EXPECT_EQ(form->size(), QSize(535, 458));

    struct Control
    {
        const char* name;
        QRect geometry;
    };
    // The numbers interlock: Edit1 ends at 96 + 401 = 497, just before Button1 at 498, and Button1
    // ends at 498 + 28 = 526, the same right edge as the log view's 7 + 519.
    const Control controls[] = {
        { "Edit1", { 96, 8, 401, 23 } },
        { "Button1", { 498, 8, 28, 23 } },
        { "Edit2", { 96, 38, 399, 23 } },
        { "SpinEdit1", { 119, 72, 120, 23 } },
    };
    // Shown before the log view is measured, because the central widget's height depends on the
    // laid out menu bar. The 138 is the view's top, 128, plus the gap of 10: with a menu bar of 20
    // the view is 458 - 20 - 138 = 300 high.
    form->show();
    // The log view keeps 10 pixels to the bottom of the client area, whatever the
    // menu bar's height on this desktop (20 in the layout).
    EXPECT_EQ(find<QWidget>("Memo1")->geometry(), QRect(7, 128, 519, form->centralWidget()->height() - 138));
    for (const Control& c : controls) {
        QWidget* w = find<QWidget>(c.name);
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
    }
    // The first entry spells out std::tuple because the element type of the braced list is deduced
    // from it; the other entries are then converted to that type.
    for (const auto& [name, x, y] : { std::tuple { "Label1", 8, 15 }, { "Label4", 8, 45 }, { "Label2", 8, 75 },
             { "Label3", 8, 104 }, { "CheckBox1", 255, 72 }, { "CheckBox2", 381, 72 } })
        EXPECT_EQ(find<QWidget>(name)->pos(), QPoint(x, y)) << name;

    EXPECT_EQ(find<QLabel>("Label1")->text(), QStringLiteral("File to monitor:"));
    EXPECT_EQ(find<QLabel>("Label4")->text(), QStringLiteral("Command:"));
    EXPECT_EQ(find<QLabel>("Label2")->text(), QStringLiteral("Time interval (sec.):"));
    EXPECT_EQ(find<QLabel>("Label3")->text(), QStringLiteral("Status log:"));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), QString());
    EXPECT_EQ(find<QLineEdit>("Edit2")->text(), QStringLiteral("notepad.exe"));
    EXPECT_EQ(find<QPushButton>("Button1")->text(), QStringLiteral("..."));
    auto* spin = find<QSpinBox>("SpinEdit1");
    EXPECT_EQ(spin->value(), 1);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->maximum(), 100000);
    EXPECT_EQ(find<QCheckBox>("CheckBox1")->text(), QStringLiteral("Log results to file"));
    EXPECT_EQ(find<QCheckBox>("CheckBox2")->text(), QStringLiteral("Execute command"));
    EXPECT_FALSE(find<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("CheckBox2")->isChecked());
    auto* memo = find<LogView>("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->document().text().isEmpty());
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_FALSE(find<QTimer>("Timer1")->isActive());
}

TEST_F(MainWindowTest, MenuItemsCaptionsAndPlainFunctionKeys)
{
    QMenu* menu = find<QMenu>("MenuItem1");
    ASSERT_NE(menu, nullptr);
    // Its access key is M: Alt+M opens it, and the desktop may underline the M.
    EXPECT_EQ(menu->title(), QStringLiteral("&Menu"));
    ASSERT_EQ(form->menuBar()->actions().size(), 1);
    const QList<QAction*> items = menu->actions();
    const std::tuple<const char*, const char*, int> expected[] = {
        { "MenuItem4", "About", Qt::Key_F1 },
        { "MenuItem2", "Start Monitoring", Qt::Key_F2 },
        { "MenuItem5", "Execute Command", Qt::Key_F3 },
        { "MenuItem7", "Put In Tray", Qt::Key_F4 },
        { "MenuItem3", "Exit (halt)", Qt::Key_F10 },
    };
    // Stops the test on a wrong count, since the loop indexes both lists up to 5.
    ASSERT_EQ(items.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const auto& [name, caption, key] = expected[i];
        EXPECT_EQ(items[i]->objectName(), QString::fromLatin1(name));
        EXPECT_EQ(items[i]->text(), QString::fromLatin1(caption));
        EXPECT_EQ(items[i]->shortcut(), QKeySequence(key)) << name;
        // The application-wide context is what lets a key act while another window of the program
        // is active; the default context would tie it to the window that owns the menu.
        EXPECT_EQ(items[i]->shortcutContext(), Qt::ApplicationShortcut) << name;
    }
}

TEST_F(MainWindowTest, AnchorsOnResize)
{
    form->show();
    const QPoint label1 = find<QWidget>("Label1")->pos();
    const QRect spin = find<QWidget>("SpinEdit1")->geometry();
    const QRect box2 = find<QWidget>("CheckBox2")->geometry();
    // One step grows the window and one shrinks it, each counted from 535 x 458 and not from the
    // step before. For 200 more pixels of width Edit1 becomes 601 wide and Button1 moves to 698;
    // for 100 fewer they are at 301 and 398.
    for (const QSize delta : { QSize(200, 100), QSize(-100, -50) }) {
        form->resize(QSize(535, 458) + delta);
        EXPECT_EQ(find<QWidget>("Edit1")->geometry(), QRect(96, 8, 401 + delta.width(), 23));
        EXPECT_EQ(find<QWidget>("Edit2")->geometry(), QRect(96, 38, 399 + delta.width(), 23));
        EXPECT_EQ(find<QWidget>("Button1")->geometry(), QRect(498 + delta.width(), 8, 28, 23));
        EXPECT_EQ(find<QWidget>("Memo1")->geometry(),
            QRect(7, 128, 519 + delta.width(), form->centralWidget()->height() - 138));
        EXPECT_EQ(form->centralWidget()->height(), 458 + delta.height() - form->menuBar()->height());
        EXPECT_EQ(find<QWidget>("Label1")->pos(), label1);
        EXPECT_EQ(find<QWidget>("SpinEdit1")->geometry(), spin);
        EXPECT_EQ(find<QWidget>("CheckBox2")->geometry(), box2);
    }
}

TEST_F(MainWindowTest, TabOrder)
{
    form->show();
    form->activateWindow();
    // Without an active window QApplication::focusWidget() is null and Tab has nothing to move.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    find<QWidget>("Edit1")->setFocus();
    QStringList visited;
    // Seven fields take the focus, so the eighth entry has to be the first field again, which
    // proves that the order closes into a ring. The log view must pass Tab on for this; if it kept
    // the key, Memo1 would repeat in the list.
    for (int i = 0; i < 8; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The spin field's inner line edit stands for the field.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        visited << focus->objectName();
        // Goes to the widget that really has the focus, not to the named ancestor the loop above
        // may have climbed to.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(
        visited, QStringList({ "Edit1", "Button1", "SpinEdit1", "Memo1", "CheckBox1", "Edit2", "CheckBox2", "Edit1" }));
}

TEST_F(MainWindowTest, IntervalFollowsTheTypedText)
{
    auto* spin = find<QSpinBox>("SpinEdit1");
    form->show();
    struct Case
    {
        const char* typed;
        int value;
    };
    // The order matters, because text that gives no number keeps the value of the case before:
    // "abc" stays at the 100000 left by "250000", and the empty text at the 42 typed before it.
    // Numbers outside 1 to 100000 are pulled to the nearer end, and "2.6" rounds to 3.
    const Case cases[] = { { "7", 7 }, { "0", 1 }, { "-5", 1 }, { "250000", 100000 }, { "abc", 100000 }, { "42", 42 },
        { "", 42 }, { "2.6", 3 } };
    for (const Case& c : cases) {
        spin->setFocus();
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, QString::fromLatin1(c.typed));
        // Read right after the last key, with no Enter and no change of focus, so the value has to
        // follow the text while it is being typed.
        EXPECT_EQ(spin->value(), c.value) << c.typed;
    }
}

TEST_F(MainWindowTest, BrowseButtonIsNamedForScreenReaders)
{
    auto* button = find<QPushButton>("Button1");
    EXPECT_EQ(button->text(), QStringLiteral("..."));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Browse for the file to monitor"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Browse for the file to monitor"));
}

TEST_F(MainWindowTest, AltWithALetterTypesIntoNoField)
{
    form->show();
    auto* memo = find<LogView>("Memo1");
    memo->document().appendEntry(QStringLiteral("entry"));
    auto* spin = find<QSpinBox>("SpinEdit1");
    // Pairs each field with a way to read its text, as the line edits, the spin field and the log
    // view's document offer different calls. The log view belongs here because it accepts typed
    // text too.
    const std::pair<QWidget*, std::function<QString()>> fields[] = {
        { find<QLineEdit>("Edit1"), [this] { return find<QLineEdit>("Edit1")->text(); } },
        { find<QLineEdit>("Edit2"), [this] { return find<QLineEdit>("Edit2")->text(); } },
        { spin, [spin] { return spin->text(); } },
        { memo, [memo] { return memo->document().text(); } },
    };
    for (const auto& [field, text] : fields) {
        field->setFocus();
        const QString before = text();
        const Qt::KeyboardModifiers alts[] = { Qt::AltModifier, Qt::AltModifier | Qt::ShiftModifier };
        for (const Qt::KeyboardModifiers alt : alts) {
            QTest::keyClick(field, Qt::Key_F, alt);
            QTest::keyClick(field, Qt::Key_E, alt);
            // A digit as well as letters, since in the number field a letter alone would prove
            // little.
            QTest::keyClick(field, Qt::Key_5, alt);
        }
        EXPECT_EQ(text(), before) << field->objectName().toStdString();
        // Without Alt, and with AltGr as Windows reports it, the same keys type.
        QTest::keyClick(field, Qt::Key_7);
        QTest::keyClick(field, Qt::Key_7, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_NE(text(), before) << field->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, F2StartsAndStopsWithTheIntervalReadAtStart)
{
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto* timer = find<QTimer>("Timer1");
    find<QSpinBox>("SpinEdit1")->setValue(3);
    // A value that no check produced, planted so that the 0 expected after the key can only come
    // from the start itself. The same is done again before the stop.
    form->LastSize = 99;
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(find<QAction>("MenuItem2")->text(), QStringLiteral("Stop Monitoring"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    EXPECT_EQ(form->LastSize, 0);
    // A running timer keeps the interval it was started with: 3 seconds gave 3000 ms, and the 9
    // would count only from the next start.
    find<QSpinBox>("SpinEdit1")->setValue(9);
    EXPECT_EQ(timer->interval(), 3000);
    form->LastSize = 99;
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(find<QAction>("MenuItem2")->text(), QStringLiteral("Start Monitoring"));
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(form->LastSize, 0);
}

// An answer of the file system that comes after F2 stopped monitoring belongs to the run
// that ended: neither that run nor the next one shows it.
TEST_F(MainWindowTest, AnAnswerOutWhenMonitoringStopsIsDropped)
{
    struct Case
    {
        const char* name;
        int pressesWhileOut; // F2 while the query is out
        QString log;
        qint64 lastSize;
    };
    // With no press the answer is shown, and 42 against a last size of 0 gives delta 42. One press
    // leaves monitoring stopped, two leave a new run going, and in both cases the old answer must
    // leave the log empty and the last size at 0.
    const Case cases[] = {
        { "same run", 0, QStringLiteral("size:42 delta:42"), 42 },
        { "stopped", 1, QString(), 0 },
        { "stopped and started again", 2, QString(), 0 },
    };
    for (const Case& c : cases) {
        auto gate = std::make_shared<Gate>();
        // Destroys the old window before the new one is built; the assignment alone would
        // construct the second while the first still exists.
        form.reset();
        // Stands in for the file system: the query blocks at the gate, then reports an existing
        // file of 42 bytes. The lambda shares ownership of the gate, so the gate lives as long as
        // a query may still be waiting on it, even if an assertion leaves the test early.
        form = std::make_unique<TForm1>(files(), nullptr, [gate](const QString&) {
            gate->wait();
            return FileState { true, 42 };
        });
        form->MenuItem2Click();
        form->Timer1Timer();
        // The query has to wait on another thread: this one goes on to press F2 and open the gate,
        // which it could not do if the tick itself were blocked. Asserting the waiter makes sure
        // the presses fall while the query is out.
        ASSERT_TRUE(gate->hasWaiter()) << c.name;
        for (int i = 0; i < c.pressesWhileOut; ++i)
            form->MenuItem2Click();
        gate->open();
        ASSERT_TRUE(waitUntil([this] { return !form->checkPending(); })) << c.name;
        // Delivers what is still queued, so that an answer wrongly let through would be in the log
        // before it is read.
        QCoreApplication::processEvents();
        const QString log = find<LogView>("Memo1")->document().text();
        // Cuts off the time stamp. The date fills positions 0 to 9 and a space follows at 10, so
        // the search from 11 finds the space after the time, at 23, and the message starts at 24.
        // For an empty log indexOf gives -1, and mid(0) is the empty text.
        EXPECT_EQ(log.mid(log.indexOf(QLatin1Char(' '), 11) + 1), c.log) << c.name;
        EXPECT_EQ(form->LastSize, c.lastSize) << c.name;
    }
}

TEST_F(MainWindowTest, FunctionKeysActWhileTheAboutWindowIsActiveAndTheMainWindowHidden)
{
    TFormAbout about;
    form->setAboutWindow(&about);
    form->show();
    form->hide();
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    // The key goes to the about window while the main window is hidden, so its effect is read from
    // the caption of the menu item.
    QTest::keyClick(&about, Qt::Key_F2);
    EXPECT_EQ(find<QAction>("MenuItem2")->text(), QStringLiteral("Stop Monitoring"));
    QTest::keyClick(&about, Qt::Key_F2);
    EXPECT_EQ(find<QAction>("MenuItem2")->text(), QStringLiteral("Start Monitoring"));
}

// Adds a watched file and a way to run single checks on it. The file does not exist until the
// first resize(), so a tick before that reports it as missing.
class Verdicts : public MainWindowTest
{
protected:
    // Can use dir because the base class, which holds it, is constructed before this member is
    // initialised.
    QString file = dir.filePath(QStringLiteral("watched.dat"));
    // Append mode creates a missing file and does not truncate an existing one; the length is then
    // set outright, so the file can grow or shrink.
    void resize(qint64 size)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append) && f.resize(size));
    }
    // One tick, and the check's end when the file system answers, with what it shows.
    void tick()
    {
        // Calls the timer's handler directly, so one call is one check and no test has to wait for
        // the real interval.
        guarded([this] { form->Timer1Timer(); });
        // The handler returns before the file system has answered. Reading the title or the log
        // without this wait would show the state of the check before.
        ASSERT_TRUE(waitUntil([this] { return !form->checkPending(); }));
        QCoreApplication::processEvents();
    }
    QStringList memoLines() const { return find<LogView>("Memo1")->document().text().split(QLatin1Char('\n')); }
    // Samples a spot of bare form. With a menu bar of 20 pixels, y 130 in the window is 110 in the
    // client area, below SpinEdit1, which ends at 95, and above the log view, which starts at 128.
    // A widget placed there would change the colour read.
    QColor background() const { return form->grab().toImage().pixelColor(300, 130); }
};

TEST_F(Verdicts, ColourTitleAndLogLineFollowEachCheck)
{
    form->show();
    find<QLineEdit>("Edit1")->setText(file);
    // Nothing has created the file yet, which accounts for the first "File Not Found" line. The
    // last size stays 0, so the next check finds 10 - 0 = 10 and is good, and the one after finds
    // 10 - 10 = 0 and is bad.
    tick();
    resize(10);
    tick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("GOOD :)"));
    EXPECT_EQ(background(), QColor(0, 128, 0));
    tick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("BAD :("));
    EXPECT_EQ(background(), QColor(255, 0, 0));
    QFile::remove(file);
    tick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("BAD :("));
    // A missing file does not touch the last size: it is still the 10 of the last successful
    // check.
    EXPECT_EQ(form->LastSize, 10);
    // Stopping keeps the last verdict on show.
    form->MenuItem2Click();
    // The ticks above were direct calls and monitoring was off, so the first click started it and
    // this one stops it. The verdict has to survive both.
    form->MenuItem2Click();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("BAD :("));
    EXPECT_EQ(background(), QColor(255, 0, 0));

    // Any regional separators: this test does not set the locale.
    const QRegularExpression stamp(QStringLiteral("^\\d{4}\\D\\d\\d\\D\\d\\d \\d\\d\\D\\d\\d\\D\\d\\d\\D\\d{3} "));
    const QStringList lines = memoLines();
    const QStringList messages
        = { "File Not Found", "size:10 delta:10", "size:10 delta:0 - Could be a problem here!!!", "File Not Found" };
    ASSERT_EQ(lines.size(), messages.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(stamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
        // The stamp takes 10 characters of date, a space, 12 of time and another space, 24 in all,
        // so the message begins at index 24.
        EXPECT_EQ(lines[i].mid(24), messages[i]);
    }
    EXPECT_FALSE(QFile::exists(logFile));
}

TEST_F(Verdicts, LogFileGetsTheSameLinesWhileTicked)
{
    resize(5);
    find<QLineEdit>("Edit1")->setText(file);
    tick();
    find<QCheckBox>("CheckBox1")->setChecked(true);
    tick();
    tick();
    find<QCheckBox>("CheckBox1")->setChecked(false);
    tick();
    // Has to succeed before the file is read, so that lines handed over but not yet written are
    // included in the comparison.
    ASSERT_TRUE(form->flushLogFile(5000));
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = memoLines();
    EXPECT_EQ(f.readAll(), (lines[1] + "\r\n" + lines[2] + "\r\n").toUtf8());
}

TEST_F(Verdicts, CommandRunsOnBadVerdictsOnlyWhenTicked)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "its command is a POSIX shell command line; on Windows commands go to CreateProcessW (the real "
                    "program's test under Wine starts a Windows program instead)";
#endif
    const QString marker = dir.filePath(QStringLiteral("ran"));
    resize(5);
    find<QLineEdit>("Edit1")->setText(file);
    // The command leaves a file behind, and the existence of that file shows whether it ran.
    find<QLineEdit>("Edit2")->setText(QStringLiteral("touch ") + marker);
    tick(); // good
    tick(); // bad, not ticked
    find<QCheckBox>("CheckBox2")->setChecked(true);
    // One more byte gives delta 1, a good verdict with the box ticked. The tick after the pause
    // finds delta 0, and only that one may run the command.
    resize(6);
    tick(); // good, ticked
    QTest::qWait(200); // give a wrongly started command a moment to leave its mark
    EXPECT_FALSE(QFile::exists(marker));
    tick(); // bad, ticked
    // The command is a process of its own and may finish after tick() has returned, so the marker
    // is waited for.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(marker); }));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(Verdicts, FailedLaunchShowsTheVerdictReportsAndKeepsTheLastSize)
{
    resize(5);
    find<QLineEdit>("Edit1")->setText(file);
    find<QLineEdit>("Edit2")->setText(QStringLiteral("no-such-program-4711"));
    find<QCheckBox>("CheckBox2")->setChecked(true);
    // Makes the very first check bad: 5 - 9 = -4.
    form->LastSize = 9;
    tick();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("BAD :("));
    // The new size, 5, is not taken over when the launch fails, so the next check would measure
    // against 9 again.
    EXPECT_EQ(form->LastSize, 9);
    ASSERT_EQ(boxes.size(), 1);
    // An entry in boxes is the caption, a bar and the text of the box.
    EXPECT_TRUE(boxes[0].startsWith(TApplication::instance()->Title()
        + QStringLiteral("|Failed to execute no-such-program-4711 : 2.\r\n\r\nPress OK")));
    EXPECT_TRUE(memoLines().last().endsWith(QStringLiteral("size:5 delta:-4 - Could be a problem here!!!")));
}

TEST_F(Verdicts, ChecksGoOnWhileTheErrorBoxIsOpen)
{
    resize(5);
    find<QLineEdit>("Edit1")->setText(file);
    find<QLineEdit>("Edit2")->setText(QStringLiteral("no-such-program-4711"));
    find<QCheckBox>("CheckBox2")->setChecked(true);
    auto* memo = find<LogView>("Memo1");
    // The file stays at 5 bytes, so the first check is good and the second bad; its command fails
    // to start and the box opens. The timer is started directly because the interval field cannot
    // go below one second.
    QEventLoop loop;
    int shown = 0;
    bool ticksWentOn = false;
    // Plays an open box: it does not return until three more log lines have arrived, which needs
    // the timer to keep ticking meanwhile. Those checks are bad as well and their launches fail
    // too, yet the count must stay at 1. It is declared after the variables it captures, so it is
    // gone before they are.
    const ScopedMessageBox answer([&](const QString&, const QString&) {
        ++shown;
        const qint64 before = memo->document().lineCount();
        ticksWentOn = waitUntil([&] { return memo->document().lineCount() >= before + 3; });
        loop.quit();
        return QMessageBox::Ok;
    });
    // The real timer, ticking fast, inside a running event loop as in the program.
    QTimer::singleShot(0, form.get(), [this] { find<QTimer>("Timer1")->start(5); });
    // Ends the loop after 20 seconds if no box ever opens, so the test then fails on the counts
    // below instead of hanging.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    find<QTimer>("Timer1")->stop();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ticksWentOn);
}

TEST_F(MainWindowTest, LogLinesFollowALocaleChangeAndTheViewShowsTheNewest)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "it names the regional settings through LC_ALL; Windows keeps them as settings of their own, which "
                    "the platform layer's tests change";
#endif
    auto* memo = find<LogView>("Memo1");
    form->show();
    // The desktop announces new regional settings: first none, then German ones.
    QEvent change(QEvent::LocaleChange);
    {
        const ScopedEnv none("LC_ALL", "C");
        // sendEvent() delivers before it returns, so the message logged next already uses the new
        // settings. The variable must still be set at that moment, which is why both calls sit
        // inside the block.
        QApplication::sendEvent(form.get(), &change);
        form->LogMessage(QStringLiteral("before the change"));
    }
    {
        const ScopedEnv german("LC_ALL", "de_DE.UTF-8");
        QApplication::sendEvent(form.get(), &change);
        // Enough lines to overflow the view; with no scroll range the test for the newest line
        // would hold trivially.
        for (int i = 0; i < 200; ++i)
            form->LogMessage(QStringLiteral("after"));
    }

    const QStringList lines = memo->document().text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 201);
    // Index 4 is the character after the four digits of the year, index 7 the one after the month.
    // The first line keeps its slash, so lines already logged are not rewritten when the settings
    // change.
    EXPECT_EQ(lines.first().mid(4, 1), QStringLiteral("/")) << lines.first().toStdString();
    EXPECT_EQ(lines.last().mid(4, 1), QStringLiteral(".")) << lines.last().toStdString();
    EXPECT_EQ(lines.last().mid(7, 1), QStringLiteral("."));
    EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
    EXPECT_GT(memo->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(memo->document().caret(), (TextPosition { 200, lines.last().size() }));

    // The user put the caret at the top and scrolled up: the next line still shows.
    memo->document().setCaret({ 0, 0 });
    memo->verticalScrollBar()->setValue(0);
    form->LogMessage(QStringLiteral("newest"));
    EXPECT_EQ(memo->document().caret().line, 201);
    EXPECT_EQ(memo->document().caret().column, memo->document().text().split(QLatin1Char('\n')).last().size());
    EXPECT_EQ(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());
}

TEST_F(MainWindowTest, ExecuteCommandF3RaisesForAnEmptyLine)
{
    find<QLineEdit>("Edit2")->clear();
    // An empty command is an error that ends in a box, not a click without effect.
    guarded([this] { form->MenuItem5Click(); });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("|Cannot execute empty command-line.\r\n")));
}

TEST_F(MainWindowTest, BrowseFillsTheFieldRemembersTheFolderAndCancelChangesNothing)
{
    // Leaves an empty file for the dialog to pick; the temporary QFile closes it at the end of the
    // statement.
    QFile(dir.filePath(QStringLiteral("picked.log"))).open(QIODevice::WriteOnly);
    const QString cwd = QDir::currentPath();
    find<QLineEdit>("Edit1")->setText(QStringLiteral("before"));
    // What the dialog showed when it opened, then the user's answer.
    struct Seen
    {
        QString name, title, folder;
    };
    // Button1Click() does not return while the dialog is open. The single shot is queued first and
    // runs in the dialog's own event loop, where it notes what the dialog shows and then answers
    // it. That also makes the captures by reference sound, as browse() returns only after the
    // click has.
    const auto browse = [this](const std::function<void(QFileDialog*)>& answer) {
        Seen seen;
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = { dialog->objectName(), dialog->windowTitle(), dialog->directory().absolutePath() };
            answer(dialog);
        });
        form->Button1Click();
        return seen;
    };

    const Seen first = browse([&](QFileDialog* dialog) {
        dialog->setDirectory(dir.path());
        dialog->selectFile(dir.filePath(QStringLiteral("picked.log")));
        // accept() is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(first.name, QStringLiteral("OpenDialog1"));
    EXPECT_EQ(first.title, QStringLiteral("Open existing file"));
    EXPECT_EQ(first.folder, cwd);
    // The path as the system writes it: backslashes on Windows.
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("picked.log"))));
    // The folder picked is remembered for the next dialog only; the working directory of the
    // process must not follow it.
    EXPECT_EQ(QDir::currentPath(), cwd);
    // Nothing of the dialog outlives its closing.
    EXPECT_EQ(form->findChild<QFileDialog*>(), nullptr);

    const Seen second = browse([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(second.folder, dir.path());
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), QDir::toNativeSeparators(dir.filePath(QStringLiteral("picked.log"))));
}

TEST_F(MainWindowTest, FieldsTakeTextsLongerThanALineEditsDefaultLimit)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "its command is a POSIX shell command line; on Windows commands go to CreateProcessW (the real "
                    "program's test under Wine starts a Windows program instead)";
#endif
    // The command writes its one argument to a file: what arrives is what was typed.
    const QString out = dir.filePath(QStringLiteral("arrived"));
    // QLineEdit cuts text at 32767 characters unless told otherwise, so 40000 would not fit under
    // the default.
    const QString argument(40000, QLatin1Char('x'));
    // After sh -c the first word behind the script becomes $0 and the second $1, so the output
    // path is $0 and the long argument $1. printf %s adds no newline, which lets the file size be
    // compared with the argument's length exactly.
    const QString command = QStringLiteral("sh -c \"printf %s $1 > $0\" ") + out + QLatin1Char(' ') + argument;
    find<QLineEdit>("Edit2")->setText(command);
    EXPECT_EQ(find<QLineEdit>("Edit2")->text(), command);
    guarded([this] { form->MenuItem5Click(); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).left(200).toStdString();
    QFile arrived(out);
    EXPECT_TRUE(waitUntil([&] { return arrived.size() == argument.size(); })) << arrived.size();

    const QString path = QStringLiteral("/data/") + QString(40000, QLatin1Char('p'));
    find<QLineEdit>("Edit1")->setText(path);
    // The old window must be gone before the new one is built, so that what it keeps on closing is
    // there to be read. Both texts have to come back uncut.
    form.reset();
    form = newForm();
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), path);
    EXPECT_EQ(find<QLineEdit>("Edit2")->text(), command);
}

TEST(ErrorBox, RealBoxShowsTextCaptionIconAndButtons)
{
    TApplication* app = TApplication::instance();
    QString seenText, seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons seenButtons;
    Qt::TextFormat seenFormat = Qt::AutoText;
    int nested = 0;
    // The real box, whatever answered it before; put back at the end.
    const ScopedMessageBox real(nullptr);
    // Queued beforehand because handleError() below blocks until the box is answered; this runs in
    // the box's event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenFormat = box->textFormat();
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        seenButtons = box->standardButtons();
        // A second error while the box is open shows no second box.
        handleError(Exception(QStringLiteral("second")));
        // The count takes in the box already open, so 1 means that the second error added none.
        for (QWidget* w : QApplication::topLevelWidgets())
            nested += qobject_cast<QMessageBox*>(w) && w->isVisible();
        // Ends the box and lets the outer handleError() return.
        box->button(QMessageBox::Ok)->click();
    });
    handleError(Exception(QStringLiteral("<b>boom</b> & more")));
    // A full stop is added to the message, and the tags arrive as typed because the box is set to
    // plain text.
    EXPECT_EQ(seenText,
        QStringLiteral("<b>boom</b> & more.\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the "
                       "program."));
    EXPECT_EQ(seenFormat, Qt::PlainText);
    EXPECT_EQ(seenTitle, app->Title());
    EXPECT_EQ(seenIcon, QMessageBox::Critical);
    EXPECT_EQ(seenButtons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(nested, 1);
    // OK lets the program go on.
    EXPECT_FALSE(app->halting());
}

TEST(ErrorBox, SilentErrorsShowNoBox)
{
    int shown = 0;
    const ScopedMessageBox answer([&](const QString&, const QString&) {
        ++shown;
        return QMessageBox::Ok;
    });
    handleError(EAbort(QStringLiteral("quiet")));
    EXPECT_EQ(shown, 0);
    // An exception with no text still shows a box, so it is the EAbort type that keeps an error
    // silent, not an empty message.
    handleError(Exception(QString()));
    EXPECT_EQ(shown, 1);
}

} // namespace
