#include "aboutwindow.h"

TFormAbout::TFormAbout(QWidget* parent)
    : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("FormAbout"));
    setWindowTitle(QStringLiteral("About"));
}

void TFormAbout::toggle()
{
    setVisible(!isVisible());
}
