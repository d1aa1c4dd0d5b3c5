#pragma once

#include <QWidget>

// The About window. (First cut: an empty window; its layout follows.)
class TFormAbout final : public QWidget
{
    Q_OBJECT
public:
    explicit TFormAbout(QWidget* parent = nullptr);

    // Hides a visible window, shows a hidden one.
    void toggle();
};
