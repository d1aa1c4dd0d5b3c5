#include "checkcycle.h"

#include <QTimer>

CheckCycle::CheckCycle(QTimer* timer, QObject* parent, FileQuery::Probe probe)
    : QObject(parent)
    , m_timer(timer)
    , m_query(new FileQuery(this, std::move(probe)))
{
    connect(m_query, &FileQuery::answered, this, &CheckCycle::found);
}

void CheckCycle::start(std::chrono::milliseconds interval)
{
    m_query->abandon();
    m_timer->start(interval);
}

void CheckCycle::stop()
{
    m_query->abandon();
    m_timer->stop();
}

void CheckCycle::check(const QString& path)
{
    if (!m_query->ask(path))
        Q_EMIT found(FileState());
}
