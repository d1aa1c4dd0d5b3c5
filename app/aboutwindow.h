#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace Ui {
class FormAbout;
}

// Where a window of the given size is centred on the desktop: halves rounded toward zero.
QPoint desktopCenterPosition(const QRect& desktop, const QSize& size);

QRect desktopRect();

// The About window: the product's name, version and release date over a picture. It
// lives as long as the program and is only shown and hidden. Its contents (the picture,
// the labels and their bold font) are built when it is first shown: most runs never
// show it, and the start-up need not pay for them.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContents();

    // Null until the first show.
    std::unique_ptr<Ui::FormAbout> ui;

    QObject* m_pressed = nullptr;
};
