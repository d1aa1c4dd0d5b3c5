#include "app/aboutwindow.h"
#include "app/mainwindow.h"
#include "app/tapplication.h"
#include "app/trayicon.h"
#include "tests/formfixture.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

// Stands in for the widget that Qt's XEmbed tray icon shows inside the tray host: the
// icon knows it by this class name.
class QSystemTrayIconSys final : public QWidget
{
    Q_OBJECT
};

namespace {

class TrayAboutTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        form = newForm();
        about = std::make_unique<TFormAbout>();
        form->setAboutWindow(about.get());
        tray = form->TrayIcon1;
        // The offscreen platform has no notification area; here one takes the icon.
        tray->setAreaCheck([] { return true; });
        form->show();
    }
    void TearDown() override
    {
        about.reset();
        FormTest::TearDown();
    }

    void setFileField(const QString& text) { form->findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(text); }
    template <typename T = QWidget>
    T* aboutChild(const char* name) const
    {
        return about->findChild<T*>(QString::fromLatin1(name));
    }

    std::unique_ptr<TFormAbout> about;
    TTrayIcon* tray = nullptr;
};

TEST(TrayToolTip, KeepsTheFirst127CodeUnits)
{
    const QString long130 = QString(130, QLatin1Char('a'));
    const QString exactly127 = QString(127, QLatin1Char('b'));
    // An emoji whose two code units would straddle the cut: the whole character goes.
    const QString straddling = QString(126, QLatin1Char('c')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "d";
    const struct
    {
        QString hint;
        QString tip;
    } cases[] = {
        { QString(), QString() },
        { "[]", "[]" },
        { exactly127, exactly127 },
        { long130, long130.left(127) },
        { straddling, straddling.left(126) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TTrayIcon::toolTipFor(c.hint), c.tip) << c.hint.size();
}

TEST_F(TrayAboutTest, PutInTrayTooltipComesFromTheFileField)
{
    const QString path = QStringLiteral("/var/log/") + QString(126, QLatin1Char('x'));
    const struct
    {
        QString field;
        QString tip;
    } cases[] = {
        { QString(), QStringLiteral("[]") },
        { QStringLiteral(" spaced.log "), QStringLiteral("[ spaced.log ]") },
        // Longer than 125 characters: the closing bracket and the end of the path are cut.
        { path, (QLatin1Char('[') + path).left(127) },
        // A path is no markup: shown exactly, tags, ampersands and blanks included.
        { QStringLiteral("/srv/<b>rec</b>  &amp; a.log"), QStringLiteral("[/srv/<b>rec</b>  &amp; a.log]") },
    };
    auto* area = form->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1Area"));
    ASSERT_NE(area, nullptr);
    for (const auto& c : cases) {
        setFileField(c.field);
        form->MenuItem7Click();
        EXPECT_EQ(tray->toolTip(), c.tip);
        EXPECT_EQ(tray->hint(), QLatin1Char('[') + c.field + QLatin1Char(']'));
        // What the notification area is given reads as the tip, whether taken as plain
        // text or as markup, the way Qt decides it.
        QTextDocument shown;
        if (Qt::mightBeRichText(area->toolTip()))
            shown.setHtml(area->toolTip());
        else
            shown.setPlainText(area->toolTip());
        EXPECT_EQ(shown.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')), c.tip);
    }
}

TEST_F(TrayAboutTest, StateTableThroughTheHandlers)
{
    // Start-up: window visible, icon shown without a tooltip.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(tray->isVisible());
    EXPECT_TRUE(tray->toolTip().isEmpty());

    // Start-up, Put In Tray: the same icon gets the tooltip, the window goes.
    setFileField(QStringLiteral("/tmp/data.log"));
    form->MenuItem7Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), QStringLiteral("[/tmp/data.log]"));

    // In the tray, icon click: window back, icon gone, tooltip text kept.
    form->TrayIcon1Click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_EQ(tray->hint(), QStringLiteral("[/tmp/data.log]"));

    // Normal, Put In Tray: the icon comes back with the new tooltip.
    setFileField(QStringLiteral("/tmp/other.log"));
    form->MenuItem7Click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(tray->isVisible());
    EXPECT_EQ(tray->toolTip(), QStringLiteral("[/tmp/other.log]"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(TrayAboutTest, RefusedIconMinimisesTheWindowInstead)
{
    // With no notification area a hidden window could not be reached again: it is
    // minimised, and monitoring goes on as in the tray.
    form->MenuItem2Click();
    tray->setAreaCheck([] { return false; });
    form->MenuItem7Click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_TRUE(form->Timer1->isActive());

    // Restored from the taskbar: normal again, the icon stays away even once an area
    // shows up.
    tray->setAreaCheck([] { return true; });
    form->showNormal();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(tray->isVisible());

    // An area that came while minimised: its icon brings the window back.
    tray->setAreaCheck([] { return false; });
    form->MenuItem7Click();
    ASSERT_TRUE(form->isMinimized());
    tray->setAreaCheck([] { return true; });
    form->TrayIcon1Click();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(TrayAboutTest, OnlyTheLeftReleaseOverTheIconActs)
{
    using Press = std::tuple<QEvent::Type, Qt::MouseButton, QPoint>;
    const QPoint in(5, 5);
    const QPoint out(40, 40);
    const struct
    {
        const char* what;
        std::vector<Press> events;
        bool restores;
    } cases[] = {
        { "left click",
            { { QEvent::MouseButtonPress, Qt::LeftButton, in }, { QEvent::MouseButtonRelease, Qt::LeftButton, in } },
            true },
        { "left press only", { { QEvent::MouseButtonPress, Qt::LeftButton, in } }, false },
        { "left released elsewhere",
            { { QEvent::MouseButtonPress, Qt::LeftButton, in }, { QEvent::MouseButtonRelease, Qt::LeftButton, out } },
            false },
        { "right click",
            { { QEvent::MouseButtonPress, Qt::RightButton, in }, { QEvent::MouseButtonRelease, Qt::RightButton, in } },
            false },
        { "middle click",
            { { QEvent::MouseButtonPress, Qt::MiddleButton, in },
                { QEvent::MouseButtonRelease, Qt::MiddleButton, in } },
            false },
        { "double click",
            { { QEvent::MouseButtonPress, Qt::LeftButton, in }, { QEvent::MouseButtonRelease, Qt::LeftButton, in },
                { QEvent::MouseButtonDblClick, Qt::LeftButton, in },
                { QEvent::MouseButtonRelease, Qt::LeftButton, in } },
            true },
    };
    for (const auto& c : cases) {
        QSystemTrayIconSys icon;
        icon.resize(22, 22);
        form->MenuItem7Click();
        ASSERT_FALSE(form->isVisible());
        int clicks = 0;
        const auto counter = QObject::connect(tray, &TTrayIcon::Click, [&clicks] { ++clicks; });
        for (const auto& [type, button, pos] : c.events) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
            QMouseEvent event(type, pos, icon.mapToGlobal(pos), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&icon, &event);
        }
        // The click comes through the event loop; nothing else is waited for.
        QCoreApplication::processEvents();
        QObject::disconnect(counter);
        EXPECT_EQ(form->isVisible(), c.restores) << c.what;
        EXPECT_EQ(tray->isVisible(), !c.restores) << c.what;
        // A double click restores once, at its first release.
        EXPECT_EQ(clicks, c.restores ? 1 : 0) << c.what;
        form->TrayIcon1Click();
    }
}

TEST_F(TrayAboutTest, TrayAndIconShareTheSixApplicationImages)
{
    const QList<QSize> sizes { { 16, 16 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 128, 128 }, { 256, 256 } };
    QList<QSize> app = QApplication::windowIcon().availableSizes();
    std::sort(app.begin(), app.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(app, sizes);
    auto* area = form->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1Area"));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->icon().cacheKey(), QApplication::windowIcon().cacheKey());
    const QImage picture(QStringLiteral(":/about.bmp"));
    EXPECT_EQ(picture.size(), QSize(400, 230));
    EXPECT_FALSE(picture.hasAlphaChannel());
}

TEST(DesktopCenter, HalvesRoundTowardZero)
{
    const struct
    {
        QRect desktop;
        QSize window;
        QPoint expected;
    } cases[] = {
        { { 0, 0, 1600, 1000 }, { 399, 232 }, { 600, 384 } },
        { { 0, 0, 1601, 1001 }, { 400, 232 }, { 600, 384 } },
        { { 100, -50, 800, 600 }, { 399, 233 }, { 300, 133 } },
        // Two monitors side by side, the left one at negative coordinates.
        { { -1280, 0, 3200, 1080 }, { 399, 232 }, { 120, 424 } },
        // Larger than the desktop: -99 / 2 is -49, not -50.
        { { 0, 0, 300, 200 }, { 399, 233 }, { -49, -16 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopCenterPosition(c.desktop, c.window), c.expected) << c.desktop.x() << "," << c.window.width();
}

TEST_F(TrayAboutTest, AboutLayout)
{
    EXPECT_EQ(about->objectName(), QStringLiteral("FormAbout"));
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->size(), QSize(399, 232));
    const Qt::WindowFlags flags = about->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(about->isModal());

    // The contents come with the first show.
    form->MenuItem4Click();
    ASSERT_TRUE(about->isVisible());
    EXPECT_EQ(aboutChild("Panel2")->geometry(), QRect(0, 0, 399, 232));
    EXPECT_EQ(aboutChild("Panel2")->palette().color(QPalette::Window), QColor(Qt::black));
    auto* image = aboutChild<QLabel>("Image1");
    EXPECT_EQ(image->geometry(), QRect(2, 2, 400, 228));
    EXPECT_EQ(image->pixmap().size(), QSize(400, 230));
    EXPECT_FALSE(image->hasScaledContents());
    EXPECT_EQ(image->alignment(), Qt::AlignLeft | Qt::AlignTop);

    const struct
    {
        const char* name;
        QString text;
        QPoint pos;
        QColor color;
    } labels[] = {
        { "Label8", QStringLiteral("Growmeter v0.9"), { 8, 8 }, QColor(0xF9, 0xF9, 0xF9) },
        { "Label11", QStringLiteral("release date: 29 July 2015"), { 8, 32 }, Qt::white },
        { "Label9", QStringLiteral("created by the Growmeter team"), { 8, 192 }, Qt::white },
        { "Label10", QStringLiteral("growmeter@example.org"), { 8, 208 }, Qt::white },
    };
    for (const auto& l : labels) {
        auto* label = aboutChild<QLabel>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text) << l.name;
        EXPECT_EQ(label->pos(), l.pos) << l.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), l.color) << l.name;
        EXPECT_FALSE(label->autoFillBackground()) << l.name;
        EXPECT_GE(label->width(), label->sizeHint().width()) << l.name;
    }
    const QFont title = aboutChild<QLabel>("Label8")->font();
    EXPECT_TRUE(title.bold());
    EXPECT_EQ(title.pixelSize(), 17);

    // Enlarged by the user: black panel all over, the picture area grows in height only.
    about->show();
    about->resize(600, 350);
    EXPECT_EQ(aboutChild("Panel2")->geometry(), QRect(0, 0, 600, 350));
    EXPECT_EQ(image->geometry(), QRect(2, 2, 400, 346));
}

TEST_F(TrayAboutTest, FirstF1AfterStartShowsThePicture)
{
    // Nothing of the contents exists before the first show, so this is the path that
    // builds them.
    EXPECT_EQ(aboutChild("Image1"), nullptr);
    form->MenuItem4Click();
    ASSERT_TRUE(about->isVisible());
    EXPECT_EQ(about->size(), QSize(399, 232));
    auto* image = aboutChild<QLabel>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(about->childAt(300, 120), image);
    // The picture as the resource holds it, pixel for pixel.
    const QImage expected = QImage(QStringLiteral(":/about.bmp")).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(expected.size(), QSize(400, 230));
    EXPECT_EQ(image->pixmap().toImage().convertToFormat(QImage::Format_RGB32), expected);

    // Shown again, the window is the same: built once.
    form->MenuItem4Click();
    form->MenuItem4Click();
    EXPECT_EQ(aboutChild<QLabel>("Image1"), image);
    EXPECT_EQ(about->findChildren<QLabel*>(QStringLiteral("Image1")).size(), 1);
}

TEST_F(TrayAboutTest, AboutTogglesAndIsCentredAtEveryShow)
{
    form->MenuItem4Click();
    ASSERT_TRUE(about->isVisible());
    EXPECT_EQ(about->pos(), desktopCenterPosition(desktopRect(), QSize(399, 232)));
    form->MenuItem4Click();
    EXPECT_FALSE(about->isVisible());

    // Moved and resized by the user: the next show centres it again, at its new size.
    about->move(5, 7);
    about->resize(451, 300);
    form->MenuItem4Click();
    EXPECT_EQ(about->pos(), desktopCenterPosition(desktopRect(), QSize(451, 300)));

    // The close button only hides; F1 brings the same window back.
    EXPECT_TRUE(about->close());
    EXPECT_FALSE(about->isVisible());
    form->MenuItem4Click();
    EXPECT_TRUE(about->isVisible());
}

TEST_F(TrayAboutTest, TrayModeLeavesAboutAsItWas)
{
    form->MenuItem4Click();
    form->MenuItem7Click();
    EXPECT_TRUE(about->isVisible());
    form->TrayIcon1Click();
    EXPECT_TRUE(about->isVisible());
    form->MenuItem4Click();
    form->MenuItem7Click();
    form->TrayIcon1Click();
    EXPECT_FALSE(about->isVisible());
}

TEST_F(TrayAboutTest, PictureAndMarginHideLabelsDoNot)
{
    const struct
    {
        QPoint at; // in the window
        Qt::MouseButton button;
        const char* hits;
        bool hides;
    } cases[] = {
        { { 300, 120 }, Qt::LeftButton, "Image1", true },
        { { 1, 1 }, Qt::LeftButton, "Panel2", true },
        { { 200, 231 }, Qt::LeftButton, "Panel2", true },
        { { 300, 120 }, Qt::RightButton, "Image1", false },
        { { 12, 14 }, Qt::LeftButton, "Label8", false },
        { { 12, 38 }, Qt::LeftButton, "Label11", false },
        { { 12, 198 }, Qt::LeftButton, "Label9", false },
        { { 12, 214 }, Qt::LeftButton, "Label10", false },
    };
    for (const auto& c : cases) {
        about->show();
        QWidget* target = about->childAt(c.at);
        ASSERT_NE(target, nullptr) << c.hits;
        EXPECT_EQ(target->objectName(), QString::fromLatin1(c.hits));
        QTest::mouseClick(target, c.button, {}, target->mapFrom(about.get(), c.at));
        EXPECT_EQ(about->isVisible(), !c.hides) << c.hits;
    }
}

} // namespace

#include "test_tray_about.moc"
