#include "inipropstorage.h"

#include <QMainWindow>

TIniPropStorage::TIniPropStorage(QMainWindow* form)
    : QObject(form)
    , m_form(form)
{
}

void TIniPropStorage::RestoreSession()
{
    m_restored = true;
}

void TIniPropStorage::SaveSession()
{
    if (!m_restored)
        return;
}
