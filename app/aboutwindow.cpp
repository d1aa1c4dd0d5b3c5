#include "aboutwindow.h"
#include "ui_formabout.h"

#include "app/anchors.h"
#include "app/guard.h"
#include "app/pictures.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace {

// FormAbout's size in resources/formabout.ui (its geometry's width and height): the
// window has it from the start, before its layout is loaded at the first show.
constexpr QSize designSize(399, 232);

} // namespace

QPoint desktopCenterPosition(const QRect& desktop, const QSize& size)
{
    // Integer division truncates toward zero, also when the window is wider than the desktop.
    return QPoint(
        desktop.left() + (desktop.width() - size.width()) / 2, desktop.top() + (desktop.height() - size.height()) / 2);
}

QRect desktopRect()
{
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        desktop = desktop.united(screen->geometry());
    return desktop;
}

TFormAbout::TFormAbout(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    // What the window is without its contents: what the layout gives it and what can be
    // asked of it before its first show.
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    resize(designSize);
}

void TFormAbout::buildContents()
{
    ui = std::make_unique<Ui::FormAbout>();
    // The layout also gives the window its size, which the user may have changed since.
    const QSize current = size();
    ui->setupUi(this);
    ui->Image1->setPixmap(aboutPicture());
    ui->Panel2->setPalette(palette());

    QFont titleFont = ui->Label8->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(17);
    ui->Label8->setFont(titleFont);
    const QColor labelColors[] = { QColor(0xF9, 0xF9, 0xF9), Qt::white, Qt::white, Qt::white };
    QLabel* const labels[] = { ui->Label8, ui->Label11, ui->Label9, ui->Label10 };
    for (int i = 0; i < 4; ++i) {
        QPalette text = labels[i]->palette();
        text.setColor(QPalette::WindowText, labelColors[i]);
        labels[i]->setPalette(text);
        labels[i]->adjustSize();
        // A click on a label stays with the label: it must not reach the panel behind it.
        labels[i]->installEventFilter(this);
    }
    ui->Image1->installEventFilter(this);
    ui->Panel2->installEventFilter(this);

    // The panel fills the window; the picture area grows in height only.
    auto* windowAnchors = new Anchors(this, designSize);
    windowAnchors->anchor(ui->Panel2, Anchors::Left | Anchors::Top | Anchors::Right | Anchors::Bottom);
    auto* panelAnchors = new Anchors(ui->Panel2, designSize);
    panelAnchors->anchor(ui->Image1, Anchors::Left | Anchors::Top | Anchors::Bottom);

    resize(current);
}

// Here, where Ui::FormAbout is complete.
TFormAbout::~TFormAbout() = default;

void TFormAbout::toggle()
{
    if (isVisible()) {
        hide();
        return;
    }
    show();
    raise();
    activateWindow();
}

void TFormAbout::Image1Click() { hide(); }

void TFormAbout::Panel2Click() { hide(); }

void TFormAbout::setVisible(bool visible)
{
    if (visible && !ui)
        buildContents();
    if (visible && !isVisible())
        move(desktopCenterPosition(desktopRect(), size()));
    QWidget::setVisible(visible);
}

bool TFormAbout::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return true;
    if (type != QEvent::MouseButtonRelease) {
        m_pressed = watched;
        return true;
    }
    // A click is a press and a release of the left button on the same control.
    const bool click
        = m_pressed == watched && static_cast<QWidget*>(watched)->rect().contains(mouse->position().toPoint());
    m_pressed = nullptr;
    if (click && watched == ui->Image1)
        guarded([this] { Image1Click(); });
    else if (click && watched == ui->Panel2)
        guarded([this] { Panel2Click(); });
    return true;
}
