#pragma once

#include <QWidget>

class QLabel;

namespace Ui {
class FormAbout;
}

// Where a window of the given size is centred on the desktop: halves rounded toward zero.
QPoint desktopCenterPosition(const QRect& desktop, const QSize& size);

QRect desktopRect();

// The About window: the product's name, version and release date over a picture. It
// lives as long as the program and is only shown and hidden.
class TFormAbout final : public QWidget
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);
    ~TFormAbout() override;

    void toggle();

    void Image1Click();
    void Panel2Click();

    // Every show centres the window again, wherever the user had moved it.
    void setVisible(bool visible) override;

    Ui::FormAbout* ui;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* m_pressed = nullptr;
};
