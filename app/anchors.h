#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps child controls at fixed distances from the edges of their parent that they
// are anchored to, measured against the parent's size in the window layout.
class Anchors final : public QObject
{
    Q_OBJECT
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };

    Anchors(QWidget* parent, QSize designSize);

    // Takes the control's current geometry as its layout geometry.
    void anchor(QWidget* control, int edges);

    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item
    {
        QWidget* control;
        QRect design;
        int edges;
    };
    QWidget* m_parent;
    QSize m_design;
    QList<Item> m_items;
};
